#include "import_kit.h"
#include "support/account_store_fixture.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"
#include "support/widgets/text_placement.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/url_launcher.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/seller/presentation/chat_sms_texts.h"
#include "features/seller/presentation/widgets/contact_chat_tab.h"
#include "features/seller/presentation/widgets/customer_chat_sms_tab.h"
#include "shared/widgets/styled_text.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace importtest;

namespace {

const QString kLogs = QStringLiteral("/api/v1/notifications/sms/logs");
// Lists rooms on GET and creates one on POST. An SMS is posted to a path below it, "/7/sms" for
// the room id the fixture gives out.
const QString kRooms = QStringLiteral("/api/v1/chat/rooms");

// Remembers the links it is asked to open.
class RecordingLauncher final : public UrlLauncher {
public:
    // Installs itself as the shared instance, so the tab reaches it without being handed it. It
    // has to outlive the tab that may call it, which is why the test declares it before the
    // fixture.
    RecordingLauncher() { UrlLauncher::setInstance(this); }
    ~RecordingLauncher() override { UrlLauncher::setInstance(nullptr); }
    QCoro::Task<bool> open(QUrl url) override {
        opened << url;
        co_return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

// A log of `total` SMS between the seller "S" and the customer "u-B", served twenty a page.
struct TabFixture {
    // The clock that delayed answers wait on; it stands still until a test calls advance().
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    AccountStoreFixture accounts;
    StandInServer server;
    ProviderContainer container;
    Window ui;
    // At twenty a page, 41 records make pages of 20, 20 and 1, so the last page is short and ends
    // exactly at the total.
    int total = 41;
    // A page answered this much later (on the manual clock); 0 answers at once.
    QHash<int, int> delaySeconds;
    // The server's memory of rooms: GET lists them and POST adds to them. It starts empty, so a
    // first send has to create its room.
    QList<QJsonObject> rooms;
    // Put over every record served (a preview, a description, an event type).
    QJsonObject recordFields;
    // Null until open() runs.
    CustomerChatSmsTab *tab = nullptr;
    domain::Contact contact;

    // Sets up the server, the chat API override, the seller's account and the contact, but no tab,
    // which leaves a test free to change the fields first.
    TabFixture() {
        // The base URL is read on the next line, so the server has to be listening by then.
        // Without a server no test here means anything, so the whole run ends.
        if (!server.listen()) qFatal("the stand-in server did not start");
        auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        // The lambda holds its own shared pointer, which keeps the HTTP client alive after this
        // constructor returns.
        container.overrideWith(chatApiProvider, [client](Ref &) { return std::make_shared<ChatApi>(client); });
        // The spaces around the name are intended: the composer test expects the sender name to
        // arrive without them.
        awaitTask(AccountManager::instance().addAccount(QStringLiteral(" فروشگاه نمونه "), QStringLiteral("S"),
                                                        QString(), QStringLiteral("seller")));
        // The two hashes differ on purpose. Requests are checked for "u-B", so a tab that sent
        // hashId by mistake would be caught.
        contact.hashId = QStringLiteral("B");
        contact.userHash = QStringLiteral("u-B");
        contact.isVerified = true;
        contact.name = QStringLiteral("علی");
        contact.phone = QStringLiteral("0912 345 6789");
        // Builds one page of the log from the current total. Capturing this lets a test change
        // total, delaySeconds or recordFields after construction and still have them take effect.
        server.on("GET", kLogs, [this](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            QJsonArray items;
            // Page 2 covers i from 20 to 39. Page 3 starts at 40 and stops at the total of 41,
            // giving one record.
            for (int i = (page - 1) * 20; i < total && i < page * 20; ++i) {
                // The preview carries the page and the index, "p2-20" for the first record of page
                // 2, so a test can tell which page a row came from.
                QJsonObject item{{QStringLiteral("id"), i + 1},
                                 {QStringLiteral("sender_hash"), QStringLiteral("S")},
                                 {QStringLiteral("recipient_hash"), QStringLiteral("u-B")},
                                 {QStringLiteral("status"), QStringLiteral("SENT")},
                                 {QStringLiteral("payload_preview"), QStringLiteral("p%1-%2").arg(page).arg(i)},
                                 {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}};
                // Inserting under an existing key replaces its value, so recordFields wins over
                // the defaults above.
                for (auto field = recordFields.begin(); field != recordFields.end(); ++field)
                    item.insert(field.key(), field.value());
                items.append(item);
            }
            ScriptedResponse answer = ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                                         {QStringLiteral("total"), total},
                                                                         {QStringLiteral("page"), page},
                                                                         {QStringLiteral("page_size"), 20}});
            // A page with no entry in the hash reads as 0 and is answered without delay.
            return answer.after(std::chrono::seconds(delaySeconds.value(page)));
        });
        server.on("GET", kRooms, [this](const RecordedRequest &) {
            QJsonArray list;
            for (const QJsonObject &room : std::as_const(rooms)) list.append(room);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("rooms"), list}});
        });
        // Echoes the posted room with id 7 added and remembers it. The id is fixed, so smsPosts()
        // can count on the path "/7/sms".
        server.on("POST", kRooms, [this](const RecordedRequest &r) {
            QJsonObject room = r.json().toObject();
            room.insert(QStringLiteral("room_id"), 7);
            rooms.append(room);
            return ScriptedResponse::json(room, 201);
        });
        // Accepts a POST to a path below the rooms, which is where the SMS itself goes.
        server.on("POST", kRooms + QStringLiteral("/*"), ScriptedResponse::json(QJsonObject{}));
    }
    // Runs before the members are destroyed, so the tab goes while its container and parent window
    // still exist. Deleting it also takes it off the window's child list, so the window does not
    // delete it again.
    ~TabFixture() { delete tab; }

    // Builds the tab and waits until its first load has ended, whether with rows or an error.
    // Fields that shape the first page, and the contact, must be set before this call. A failed
    // QVERIFY leaves only this helper, not the test that called it.
    void open(int width = 700) {
        tab = new CustomerChatSmsTab(
            &container, contact, [] {}, false, &ui.window);
        ui.window.resize(width, 900);
        tab->resize(width, 600);
        tab->show();
        QVERIFY(processEventsUntil([this] { return !tab->isLoading(); }));
    }
    // Page numbers in the order the server got them, repeats included: a refresh after page 2
    // gives 1, 2, 1.
    QList<int> pagesAsked() const {
        QList<int> out;
        for (const RecordedRequest &r : server.requestsTo(kLogs, "GET"))
            out << r.query.queryItemValue(QStringLiteral("page")).toInt();
        return out;
    }
    // The scroll range comes from the layout, which needs events to run. With a maximum still at 0
    // the bar would not move and no further page would be asked for. The wait's result is ignored,
    // so a list that fits simply stays where it is.
    void scrollToEnd() {
        QScrollBar *bar = tab->historyArea()->verticalScrollBar();
        processEventsUntil([bar] { return bar->maximum() > 0; }, 2000);
        bar->setValue(bar->maximum());
    }
    int smsPosts() const { return server.countOf(kRooms + QStringLiteral("/7/sms"), "POST"); }
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row. The tests that need a tab build their own fixture, so no server record or
// room carries over.
class CustomerChatSmsTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesLoadAsTheListScrollsAndStopAtTheTotal() {
        TabFixture f;
        f.open();
        QCOMPARE(f.tab->items().size(), 20);
        const QUrlQuery first = f.server.requestsTo(kLogs, "GET").first().query;
        QCOMPARE(first.queryItemValue(QStringLiteral("scope")), QStringLiteral("all"));
        QCOMPARE(first.queryItemValue(QStringLiteral("page_size")), QStringLiteral("20"));
        QCOMPARE(first.queryItemValue(QStringLiteral("peer_hash")), QStringLiteral("u-B"));
        // Two scrolls take the list from 20 to 40 and then 41 rows. Waiting for isLoadingMore() to
        // clear as well means the next scroll starts from a settled tab.
        for (int shown : {40, 41}) {
            f.scrollToEnd();
            QVERIFY(processEventsUntil([&] { return f.tab->items().size() == shown && !f.tab->isLoadingMore(); }));
        }
        // One more scroll at the very end must not ask for page 4; the events run here give such a
        // request its chance to start.
        f.scrollToEnd();
        QCoreApplication::processEvents();
        QCOMPARE(f.pagesAsked(), (QList<int>{1, 2, 3}));
        QVERIFY(!f.tab->hasMore());
    }

    void aRefreshSupersedesALoadMoreOnItsWay() {
        TabFixture f;
        // Page 2 is held for five seconds of the manual clock, which do not pass until the test
        // advances it.
        f.delaySeconds.insert(2, 5);
        f.open();
        f.scrollToEnd();
        // Waits on the server's record instead of the rows, since page 2 has been asked for but
        // cannot arrive yet.
        QVERIFY(processEventsUntil([&] { return f.pagesAsked() == QList<int>{1, 2}; }));
        QVERIFY(f.tab->isLoadingMore());
        // Attached after open(), so the first load is not counted: answer 0 belongs to the refresh
        // and answer 1 to the late page 2.
        QSignalSpy answers(f.tab, &CustomerChatSmsTab::historyAnswered);
        awaitTask(f.tab->refresh());
        QCOMPARE(f.pagesAsked(), (QList<int>{1, 2, 1}));
        // The late page 2 arrives after the refreshed page 1 and is dropped.
        f.clock.advance(std::chrono::seconds(6));
        QVERIFY(processEventsUntil([&] { return answers.size() == 2; }));
        // The signal carries the page and whether its answer was used; here page 2 was not.
        QCOMPARE(answers.at(1), (QVariantList{2, false}));
        QCOMPARE(f.tab->items().size(), 20);
        QCOMPARE(f.tab->page(), 1);
        // Both pages hold twenty records, so the count alone would not show which one is listed;
        // the "p1-" prefix does.
        QVERIFY(f.tab->items().last().payloadPreview.startsWith(QStringLiteral("p1-")));
    }

    void rowsShowStatusAndLocalTime() {
        TabFixture f;
        f.total = 1;
        f.open();
        // With a single record there is one row, so the lookup by object name cannot pick the
        // wrong one.
        const auto *status = f.tab->findChild<StyledText *>(QStringLiteral("sms-status"));
        const auto *time = f.tab->findChild<StyledText *>(QStringLiteral("sms-time"));
        QVERIFY(status && time);
        QCOMPARE(status->text(), ChatSmsTexts::statusSent);
        // 05:35 UTC is 09:05 in Tehran.
        QVERIFY2(time->text().endsWith(QStringLiteral(" — ۰۹:۰۵")), qPrintable(time->text()));
        QVERIFY(!f.tab->hasMore());
        QCOMPARE(f.pagesAsked(), QList<int>{1});
    }

    // An SMS reads in Persian digits on this tab as in the SMS logs, its text or (without
    // one) its description, in a phone's window as on the desktop.
    void smsTextsReadInPersianDigits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("body");
        const QJsonObject preview{{QStringLiteral("payload_preview"), QStringLiteral("قسط 26 شما سررسید شده است")},
                                  {QStringLiteral("description"), QStringLiteral("یادآوری قسط")}};
        // An empty preview makes the row fall back to the description, whereas the case above has
        // both and expects the preview.
        const QJsonObject description{{QStringLiteral("payload_preview"), QString()},
                                      {QStringLiteral("description"), QStringLiteral("یادآوری قسط 3 از 12")}};
        // Two widths with two records each give four rows, named by record and width.
        for (const int width : {390, 1280}) {
            QTest::addRow("preview at %d", width) << width << preview << QStringLiteral("قسط ۲۶ شما سررسید شده است");
            QTest::addRow("description at %d", width) << width << description << QStringLiteral("یادآوری قسط ۳ از ۱۲");
        }
    }
    void smsTextsReadInPersianDigits() {
        QFETCH(int, width);
        QFETCH(QJsonObject, fields);
        QFETCH(QString, body);
        TabFixture f;
        f.total = 1;
        // Set before open(), because the first page is served during that call.
        f.recordFields = fields;
        f.open(width);
        const auto *text = f.tab->findChild<StyledText *>(QStringLiteral("sms-body"));
        QVERIFY(text);
        QCOMPARE(text->text(), body);
    }

    void statusLabels_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<uint>("color");
        // The inputs vary in case on purpose: "SENT", "failed" and "Pending" must each find their
        // label. An unknown status keeps its own text and gets the grey colour. Colours are
        // written as 0xAARRGGBB.
        QTest::newRow("sent in capitals") << "SENT" << ChatSmsTexts::statusSent << 0xFF388E3Cu;
        QTest::newRow("failed") << "failed" << ChatSmsTexts::statusFailed << 0xFFD32F2Fu;
        QTest::newRow("pending") << "Pending" << ChatSmsTexts::statusPending << 0xFFF57C00u;
        QTest::newRow("anything else as received") << "queued"
                                                   << "queued" << 0xFF757575u;
    }
    void statusLabels() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(uint, color);
        QCOMPARE(CustomerChatSmsTab::statusLabel(status), label);
        QCOMPARE(CustomerChatSmsTab::statusColor(status), QRgb(color));
    }

    void composerSendsTrimmedTextThroughOneRoom() {
        TabFixture f;
        f.open();
        // Blank text sends nothing.
        f.tab->composer()->setPlainText(QStringLiteral("   "));
        awaitTask(f.tab->sendSms());
        // Counted over both methods: blank text must neither look up a room nor create one.
        QCOMPARE(f.server.countOf(kRooms), 0);
        // 70 code points typed (emoji included) keep their first 64.
        for (int i = 0; i < 35; ++i) {
            f.tab->composer()->insertPlainText(QStringLiteral("a"));
            f.tab->composer()->insertPlainText(QString::fromUcs4(U"\U0001F600"));
        }
        // Each round adds two code points but three UTF-16 units, as the emoji is a surrogate
        // pair. The limit has to count code points: stopping at 64 units would keep only 21 pairs
        // and one letter, 43 code points.
        QCOMPARE(f.tab->composer()->toPlainText().toUcs4().size(), 64);

        f.tab->composer()->setPlainText(QStringLiteral("  سلام  "));
        // Remembered so that the check below sees just the pages asked for by the send, which
        // reloads page 1.
        const int pagesBefore = f.pagesAsked().size();
        awaitTask(f.tab->sendSms());
        QCOMPARE(f.smsPosts(), 1);
        const QJsonObject body =
            f.server.requestsTo(kRooms + QStringLiteral("/7/sms"), "POST").first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("text")).toString(), QStringLiteral("سلام"));
        QCOMPARE(body.value(QStringLiteral("sender_name")).toString(), QStringLiteral("فروشگاه نمونه"));
        // No room was listed, so the first send creates one from the seller's account hash and the
        // customer's user hash.
        const QJsonObject created = f.server.requestsTo(kRooms, "POST").first().json().toObject();
        QCOMPARE(created.value(QStringLiteral("seller_hash")).toString(), QStringLiteral("S"));
        QCOMPARE(created.value(QStringLiteral("buyer_hash")).toString(), QStringLiteral("u-B"));
        QCOMPARE(f.ui.snackMessages(), QStringList{ChatSmsTexts::sent});
        // A successful send empties the composer; a send that finds no room leaves the text in
        // place, as another test checks.
        QCOMPARE(f.tab->composer()->toPlainText(), QString());
        QCOMPARE(f.pagesAsked().mid(pagesBefore), QList<int>{1});

        // The second send does not look the room up again.
        f.tab->composer()->setPlainText(QStringLiteral("دوباره"));
        awaitTask(f.tab->sendSms());
        QCOMPARE(f.smsPosts(), 2);
        QCOMPARE(f.server.countOf(kRooms, "GET"), 1);
        QCOMPARE(f.server.countOf(kRooms, "POST"), 1);
    }

    // Persian typed into the composer stands at its right edge, in a phone's window and on
    // the desktop.
    void theComposerKeepsPersianAtTheRight_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390 px") << 390;
        QTest::newRow("1280 px") << 1280;
    }
    void theComposerKeepsPersianAtTheRight() {
        QFETCH(int, width);
        TabFixture f;
        // Set on the window before open(), so the tab created inside it takes over the
        // right-to-left direction.
        f.ui.window.setLayoutDirection(Qt::RightToLeft);
        f.open(width);
        QPlainTextEdit *composer = f.tab->composer();
        composer->setFocus();
        textplace::typeInto(composer, QStringLiteral("قسط دوم فردا سررسید می‌شود"));
        const int gap = textplace::typedTextRightGap(composer);
        QVERIFY2(gap < 12, qPrintable(QStringLiteral("%1 px from the right").arg(gap)));
    }

    void aCustomerWithoutAccountIsNeverAsked() {
        TabFixture f;
        // Without a user hash there is no peer to ask about, so the tab must show its empty notice
        // without a request.
        f.contact.userHash.reset();
        f.open();
        QCOMPARE(f.pagesAsked(), QList<int>{});
        QCOMPARE(f.tab->findChild<StyledText *>(QStringLiteral("sms-notice"))->text(), ChatSmsTexts::empty);
        f.tab->composer()->setPlainText(QStringLiteral("سلام"));
        awaitTask(f.tab->sendSms());
        QCOMPARE(f.server.countOf(kRooms), 0);
        QCOMPARE(f.ui.snackMessages(), QStringList{ChatSmsTexts::roomUnavailable});
        // The unsent text stays, so the user does not have to type it again.
        QCOMPARE(f.tab->composer()->toPlainText(), QStringLiteral("سلام"));
    }

    void theCustomerPageShowsThisTab() {
        TabFixture f;
        bool opened = false;
        // This tab is owned here, not by the fixture, whose own tab stays null. Declared after the
        // fixture and the flag, it is destroyed before both, so its container and callback stay
        // valid.
        std::unique_ptr<QWidget> tab(createContactChatTab(
            &f.container, f.contact, [&opened] { opened = true; }, false));
        auto *sms = qobject_cast<CustomerChatSmsTab *>(tab.get());
        QVERIFY(sms);
        QVERIFY(processEventsUntil([&] { return !sms->isLoading(); }));
        sms->findChild<GlassFilledButton *>(QStringLiteral("sms-open-chat"))->tap();
        QVERIFY(opened);
        // While the page resolves the room the button does nothing.
        opened = false;
        sms->setOpeningChat(true);
        sms->findChild<GlassFilledButton *>(QStringLiteral("sms-open-chat"))->tap();
        QVERIFY(!opened);
    }

    void aFailedFirstPageOffersRetry() {
        TabFixture f;
        // The queued 400 is used up by the first request; the refresh later gets the normal page
        // from the fixture's handler.
        f.server.enqueue("GET", kLogs,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 400));
        f.open();
        QCOMPARE(f.tab->error(), std::optional<QString>(ChatSmsTexts::loadError));
        awaitTask(f.tab->refresh());
        QCOMPARE(f.tab->items().size(), 20);
        QVERIFY(!f.tab->error());
    }

    void callOpensOnlyAnAcceptedMobileNumber_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        // The spaces go and the leading 0 gives way to +98, so 0912 345 6789 becomes
        // +989123456789. Persian digits must lead to the same link.
        QTest::newRow("local form with spaces") << "0912 345 6789"
                                                << "tel:+989123456789";
        QTest::newRow("Persian digits") << "۰۹۱۲۳۴۵۶۷۸۹"
                                        << "tel:+989123456789";
        // Something that is no mobile number never becomes a link.
        QTest::newRow("not a number") << "0912;rm -rf"
                                      << "";
        QTest::newRow("landline") << "02188776655"
                                  << "";
    }
    void callOpensOnlyAnAcceptedMobileNumber() {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        // Declared before the fixture so that it is destroyed after the tab.
        RecordingLauncher launcher;
        TabFixture f;
        f.contact.phone = phone;
        f.open();
        awaitTask(f.tab->callContact());
        // An empty link in the table means the number must be refused: nothing is opened and a
        // snack bar says so.
        if (link.isEmpty()) {
            QVERIFY(launcher.opened.isEmpty());
            QCOMPARE(f.ui.snackMessages(), QStringList{ChatSmsTexts::noPhone});
        } else {
            QCOMPARE(launcher.opened, QList<QUrl>{QUrl(link)});
            QCOMPARE(launcher.opened.first().scheme(), QStringLiteral("tel"));
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// here, after it.
TESSARO_TEST(CustomerChatSmsTabTest)
#include "customer_chat_sms_tab_test.moc"
