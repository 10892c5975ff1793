#include "buyer_kit.h"

#include "core/crypto/account_data_cipher.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/report_seller_support.h"
#include "features/buyer/presentation/widgets/report_seller_dialog.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "shared/widgets/glass_overlay.h"
#include "support/account_store_fixture.h"

#include "support/test_registry.h"

#include <QTest>

using namespace buyertest;

namespace {

const QString kRoomPath = QStringLiteral("/api/v1/chat/support/room");
const QString kMessagesPath = QStringLiteral("/api/v1/chat/support/room/messages");
const QString kPartyPath = QStringLiteral("/api/v1/users/invoice-party");

// An empty text is still an answer, a report sent without extra words; cancelling is nullopt
// instead. The text is taken by value so that the coroutine frame owns its copy.
QCoro::Task<std::optional<QString>> answerWith(QString text) { co_return std::optional<QString>(text); }

// The buyer "B" signed in, his support room on the stand-in, and the seller's phones.
struct ReportFixture : BuyerKit {
    // Declared before the cipher, which is built on its secret storage: members die in reverse
    // order, so the cipher goes first.
    AccountStoreFixture accounts;
    // Read by the invoice-party handler at each request, so a test can change the server's answer
    // after construction.
    QString serverPhone = QStringLiteral("09121234567");
    std::unique_ptr<AccountDataCipher> cipher;
    QWidget page;

    ReportFixture() {
        // The cipher below is built for this same id "B"; change the two together.
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("خریدار"), QStringLiteral("B"),
                                                        QStringLiteral("2233"), QStringLiteral("buyer")));
        server.on("GET", kRoomPath, [](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("room_id"), 77},
                                                      {QStringLiteral("seller_hash"), QStringLiteral("support")},
                                                      {QStringLiteral("buyer_hash"), QStringLiteral("b")}});
        });
        // Echoes the posted body back as the stored message, so the reply agrees with whatever the
        // test sent.
        server.on("POST", kMessagesPath, [](const RecordedRequest &r) {
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("id"), 5},
                            {QStringLiteral("sender_hash"), QStringLiteral("b")},
                            {QStringLiteral("body"), r.json().toObject().value(QStringLiteral("body"))},
                            {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T10:00:00Z")}},
                201);
        });
        // Captures the fixture itself, not a copy of the phone, so the fixture must stay at one
        // address while the server can call this.
        server.on("GET", kPartyPath, [this](const RecordedRequest &) {
            const QJsonObject side{{QStringLiteral("display_name"), QStringLiteral("فروشگاه")},
                                   {QStringLiteral("phone"), serverPhone}};
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("seller"), side}, {QStringLiteral("buyer"), QJsonObject{}}});
        });
        cipher =
            std::make_unique<AccountDataCipher>(accounts.secrets.storage(), db.userSettingsDao(), QStringLiteral("B"));
        AccountDataCipher *raw = cipher.get();
        // The shared_ptr has a deleter that does nothing, because the unique_ptr member stays the
        // sole owner; an ordinary deleter would free the cipher twice.
        container.overrideWith(accountDataCipherProvider, [raw](Ref &) {
            return std::shared_ptr<AccountDataCipher>(raw, [](AccountDataCipher *) {});
        });
        page.resize(400, 600);
        page.show();
    }
    // Done in the destructor because a failing QCOMPARE returns from the test at once; the next
    // test would otherwise inherit this one's dialog.
    ~ReportFixture() { setReportSellerDialogForTesting({}); }

    QString sentBody() const {
        return server.requestsTo(kMessagesPath, "POST")
            .first()
            .json()
            .toObject()
            .value(QStringLiteral("body"))
            .toString();
    }
};

} // namespace

// The buyer's report of a seller to support.
class SellerReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The empty dialog answer adds no line of its own, so the body ends with the id lines. The
    // name goes in with spaces around it and must come out trimmed, ids 12 and 3 come out as ۱۲
    // and ۳, and the phone is the one the server gave.
    void anInstallmentReportEndsWithItsIds() {
        ReportFixture f;
        setReportSellerDialogForTesting([](QWidget *, std::optional<QString>) { return answerWith(QString()); });
        awaitTask(reportSellerNotUpdatingStatus(&f.page, &f.container, QStringLiteral("S"),
                                                QStringLiteral(" فروشگاه آلفا "), 12, 3));
        const QList<RecordedRequest> rooms = f.server.requestsTo(kRoomPath, "GET");
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms.first().query.queryItemValue(QStringLiteral("category")), QStringLiteral("report"));
        const QList<RecordedRequest> sent = f.server.requestsTo(kMessagesPath, "POST");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("category")).toString(), QStringLiteral("report"));
        const QStringList lines = body.value(QStringLiteral("body")).toString().split(QLatin1Char('\n'));
        // People read the report: its words carry their half-spaces and its figures are Persian;
        // only the header keeps the spelling the support team sorts by.
        QCOMPARE(lines, (QStringList{QStringLiteral("[گزارش عدم بهروزرسانی وضعیت]"), QString(),
                                     QStringLiteral(u"فروشنده وضعیت تراکنش/اقساط را به\u200Cروز نمی\u200Cکند و "
                                                    u"به\u200Cخاطر این موضوع مورد انتقاد قرار گرفته\u200Cام."),
                                     QString(), QStringLiteral("شماره فروشنده: ۰۹۱۲۱۲۳۴۵۶۷"),
                                     QStringLiteral("نام فروشنده: فروشگاه آلفا"), QStringLiteral("شناسه تراکنش: ۱۲"),
                                     QStringLiteral("شناسه قسط: ۳")}));
        GlassSnackBar *bar = OverlayHost::of(&f.page)->currentSnackBar();
        QVERIFY(bar);
        QCOMPARE(bar->message(), BuyerTexts::reportSent);
        QCOMPARE(bar->data().actionLabel, BuyerTexts::viewSupportChat);
        QCOMPARE(bar->data().duration, std::chrono::milliseconds(4000)); // it ends on its time-out too
    }

    // The support chat's room entry is dropped after a report, so the chat reads its room
    // again and shows the report; a cancelled report keeps it.
    void aSentReportDropsTheSupportRoom() {
        ReportFixture f;
        // The report and the chat read the same room path, but the report adds a category query.
        // Counting only requests without it leaves the chat's own reads.
        const auto plainRoomReads = [&f] {
            int count = 0;
            for (const RecordedRequest &r : f.server.requestsTo(kRoomPath, "GET"))
                if (!r.query.hasQueryItem(QStringLiteral("category"))) ++count;
            return count;
        };
        // This first read fills the provider's entry; the later counts are measured against it.
        QCOMPARE(awaitTask(supportRoomProvider.future(f.container)).roomId, 77);
        QCOMPARE(plainRoomReads(), 1);
        setReportSellerDialogForTesting([](QWidget *, std::optional<QString>) {
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        });
        awaitTask(reportSellerNotUpdatingStatus(&f.page, &f.container, QStringLiteral("S"), std::nullopt));
        // After the cancel the entry is still held, so this read is served without a request and
        // the count stays at 1.
        awaitTask(supportRoomProvider.future(f.container));
        QCOMPARE(plainRoomReads(), 1);

        setReportSellerDialogForTesting([](QWidget *, std::optional<QString>) { return answerWith(QString()); });
        awaitTask(reportSellerNotUpdatingStatus(&f.page, &f.container, QStringLiteral("S"), std::nullopt, 12, 3));
        QCOMPARE(f.server.countOf(kMessagesPath, "POST"), 1);
        // The sent report dropped the entry, so the same call now goes to the server and the count
        // rises from 1 to 2.
        QCOMPARE(awaitTask(supportRoomProvider.future(f.container)).roomId, 77);
        QCOMPARE(plainRoomReads(), 2);
    }

    // The server gives 02188776655 first, so the sealed +989351112233 is used and returned in its
    // local form, 09351112233. Once the server has a mobile number, that one wins although the
    // sealed phone is still there.
    void aServerPhoneThatIsNoMobileGivesWayToTheLocalOne() {
        ReportFixture f;
        f.serverPhone = QStringLiteral("02188776655");
        awaitTask(f.cipher->sealContactPhone(QStringLiteral("S"), QStringLiteral("+989351112233")));
        QCOMPARE(awaitTask(resolveSellerPhone(&f.container, QStringLiteral("S"))), QStringLiteral("09351112233"));
        f.serverPhone = QStringLiteral("0912 123 4567");
        // The seller id has spaces around it and must still resolve. Four characters are enough to
        // tell the server's 0912 number from the sealed 0935 one, and value_or turns a missing
        // phone into a mismatch.
        QCOMPARE(awaitTask(resolveSellerPhone(&f.container, QStringLiteral(" S "))).value_or(QString()).left(4),
                 QStringLiteral("0912"));
    }

    void theBodyKeepsItsLinesAndItsLimit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("length");
        // A length of -1 skips the length check. The blank line between the two lines must
        // survive, while the spaces and break after the last word must go.
        QTest::newRow("inner breaks kept")
            << QStringLiteral("  خط یک\n\nخط دو  \n") << QStringLiteral("خط یک\n\nخط دو") << -1;
        // The limit covers the whole body, header and fixed sentence included, so fewer than 512
        // of the 600 letters remain. Ending in ten of them shows that the cut falls on the tail of
        // the buyer's text.
        QTest::newRow("cut at 512") << QString(600, QChar(0x0628)) << QString(10, QChar(0x0628)) << 512;
    }
    void theBodyKeepsItsLinesAndItsLimit() {
        QFETCH(QString, text);
        QFETCH(QString, ending);
        QFETCH(int, length);
        const SellerReport report{QStringLiteral("S"), std::nullopt, std::nullopt, std::nullopt, text};
        const QString body = buildSellerReportBody(report, std::nullopt);
        QVERIFY(body.startsWith(QStringLiteral("[گزارش عدم بهروزرسانی وضعیت]\n\n")));
        QVERIFY(body.endsWith(ending));
        // Counts Unicode code points, not UTF-16 units, so a character stored as a surrogate pair
        // would count once.
        if (length > 0) QCOMPARE(int(body.toUcs4().size()), length);
        // With no phone passed in, its line is left out altogether, label included.
        QVERIFY(!body.contains(QStringLiteral("شماره فروشنده")));
    }

    void aFailedSendShowsItsErrorAndACancelSendsNothing() {
        ReportFixture f;
        setReportSellerDialogForTesting([](QWidget *, std::optional<QString>) {
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        });
        awaitTask(reportSellerNotUpdatingStatus(&f.page, &f.container, QStringLiteral("S"), std::nullopt));
        // A cancel ends the flow before the room is even asked for, so no request and no snack bar
        // may appear. The missing bar also proves that the one found later comes from the failed
        // send.
        QCOMPARE(f.server.countOf(kRoomPath), 0);
        QVERIFY(!OverlayHost::of(&f.page)->currentSnackBar());

        // Takes the place of the fixture's room answer. With the room failing there is nowhere to
        // post, so the message path must stay untouched and the bar must say something other than
        // success.
        f.server.on("GET", kRoomPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("خطای سرور")}}, 500));
        setReportSellerDialogForTesting(
            [](QWidget *, std::optional<QString>) { return answerWith(QStringLiteral("x")); });
        awaitTask(reportSellerNotUpdatingStatus(&f.page, &f.container, QStringLiteral("S"), std::nullopt));
        QCOMPARE(f.server.countOf(kMessagesPath), 0);
        GlassSnackBar *bar = OverlayHost::of(&f.page)->currentSnackBar();
        QVERIFY(bar);
        QVERIFY(bar->message() != BuyerTexts::reportSent);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// full class definition.
TESSARO_TEST(SellerReportTest)
#include "seller_report_test.moc"
