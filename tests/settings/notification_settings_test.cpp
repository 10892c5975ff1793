/*
 * Checks how the notification settings, the bot connection page and the SMS price lookup turn
 * server answers into switches, labels and requests. NotificationsFixture answers the routes from
 * its own members, so a test prepares a case by changing a member and then acts on the page.
 * Signing in picks the role, which decides whether the seller's section exists, and comes before
 * the page opens. Answers arrive through the event loop, hence the retrying checks. Two
 * data-driven tests need no page: one calls the parser directly, the other fetches a price from a
 * bare server.
 */
#include "settings_fixture.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/notifications/data/seller_sms_copy_api.h"
#include "features/notifications/presentation/providers/notification_settings_providers.h"
#include "features/notifications/presentation/screens/notification_settings_screen.h"
#include "features/settings/presentation/providers/bot_providers.h"
#include "features/settings/presentation/screens/bot_connection_screen.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

// Shared by the routes below and, for kCopies, by the checks on recorded requests, so both look at
// the same path.
const QString kCopies = QStringLiteral("/api/v1/notifications/seller-sms-copies");
const QString kAccounts = QStringLiteral("/api/v1/bots/accounts");

QJsonObject account(const char *messenger, bool verified) {
    return QJsonObject{{"messenger", messenger}, {"is_verified", verified}};
}

// A directory entry. The label is left empty so that a card has to fall back to the id, and
// "coming_soon" is added only when true, so ordinary entries lack the key altogether.
QJsonObject entry(const char *id, bool soon = false) {
    QJsonObject o{
        {"id", id}, {"label", QString()}, {"bot_username", "tessaro_bot"}, {"deep_link_base", "https://x.example/"}};
    if (soon) o.insert("coming_soon", true);
    return o;
}

// Registers its routes in the constructor, before a test signs in or opens a page. The lambdas
// capture `this` and read the members when a request arrives, so a change made in the middle of a
// test affects the next answer. For the same reason the object must stay where it was built.
struct NotificationsFixture : SettingsFixture {
    // Only "reminders" is sent, as off. The other categories are absent and must show as on.
    QJsonObject copies{{"copies", QJsonObject{{"reminders", false}}}};
    QJsonObject pricing{{"sms_cost", 4999}};
    // Two of the three are verified, so the page is expected to count 2 linked messengers.
    QJsonArray accounts{account("bale", true), account("telegram", false), account("rubika", true)};
    // Status of the answer to a changed copy switch; 500 makes the change fail while the GET
    // routes keep working.
    int putStatus = 200;

    NotificationsFixture() {
        server.on("GET", kCopies, [this](const RecordedRequest &) { return ScriptedResponse::json(copies); });
        server.on("PUT", kCopies,
                  [this](const RecordedRequest &) { return ScriptedResponse::json(QJsonObject{}, putStatus); });
        server.on("GET", QStringLiteral("/api/v1/wallet/pricing"),
                  [this](const RecordedRequest &) { return ScriptedResponse::json(pricing); });
        server.on("GET", kAccounts, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{"accounts", accounts}});
        });
        server.on("GET", QStringLiteral("/api/v1/bots/directory"), [](const RecordedRequest &) {
            return ScriptedResponse::json(
                QJsonObject{{"messengers", QJsonArray{entry("bale"), entry("rubika"), entry("telegram"), entry("eitaa"),
                                                      entry("gap", true), entry("whatsapp", true)}}});
        });
        server.on("PUT", QStringLiteral("/api/v1/bots/direct-link"), ScriptedResponse::json(QJsonObject{}));
        server.on("POST", QStringLiteral("/api/v1/bots/link"), [this](const RecordedRequest &) {
            return ScriptedResponse::json(
                QJsonObject{{"code", "482913"},
                            {"expires_at", clock.now().toUTC().addSecs(95).toString(Qt::ISODate)},
                            {"bot_username", "@tessaro_bot"}});
        });
    }
    // The handlers read this fixture's members: a request still in flight while the base class
    // tears the window down must not reach them once they are gone.
    ~NotificationsFixture() { server.clearRoutes(); }
    NotificationSettingsScreen *settings() const { return screen<NotificationSettingsScreen>(); }
    QString text(const QString &name) const {
        auto *t = router->currentScreen()->findChild<StyledText *>(name);
        return t ? t->text() : QStringLiteral("<none>");
    }
};

// The visible texts under `root` (StyledText and QLabel, and the accessible names of the
// painted number badges) that still hold an ASCII digit. Grade codes such as "A3" are names,
// not numbers; widgets named in `codes` show codes the user passes on as they are.
QStringList latinDigitTexts(QWidget *root, const QStringList &codes = {}) {
    // The word boundaries keep the exception narrow: "A3" is dropped before digits are looked for,
    // but "A12" does not match and is still reported.
    static const QRegularExpression grade(QStringLiteral("\\b[A-E][1-3]\\b"));
    // Matches ASCII digits only, so a text such as "۲" passes.
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    QStringList found;
    // Takes the text by value because it strips the grades from it. The object name goes into the
    // result so that a failed comparison shows which widget is at fault.
    const auto check = [&](QWidget *w, QString text) {
        if (!w->isVisibleTo(root) || codes.contains(w->objectName())) return;
        text.remove(grade);
        if (text.contains(digit)) found << w->objectName() + QStringLiteral(": ") + text;
    };
    for (StyledText *t : root->findChildren<StyledText *>()) check(t, t->text());
    for (QLabel *l : root->findChildren<QLabel *>()) check(l, l->text());
    for (QWidget *badge : root->findChildren<QWidget *>(QStringLiteral("legalNumber")))
        check(badge, badge->accessibleName());
    return found;
}

} // namespace

class NotificationSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesDefaultToOn_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QList<bool>>("values");
        QTest::newRow("no copies") << QJsonObject{} << QList<bool>{true, true, true, true, true};
        QTest::newRow("a string keeps it on")
            << QJsonObject{{"copies", QJsonObject{{"transactions", "false"}, {"installments", false}}}}
            << QList<bool>{true, true, false, true, true};
    }
    void copiesDefaultToOn() {
        QFETCH(QJsonObject, body);
        QFETCH(QList<bool>, values);
        const QMap<QString, bool> copies = seller_sms_copies::fromBody(body);
        QList<bool> got;
        // QMap::value() gives false for a missing key, so a category that fromBody() left out
        // shows up as a mismatch instead of passing as on.
        for (const SellerSmsCopyCategory &c : seller_sms_copies::categories()) got << copies.value(c.key);
        QCOMPARE(got, values);
    }

    void smsPrice_data() {
        QTest::addColumn<QJsonObject>("pricing");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<int>("toman");
        // The key for the role wins over the common one: 5000 rials give 500 Toman, not the 900 of
        // "sms_cost".
        QTest::newRow("seller key") << QJsonObject{{"sms_cost_seller", 5000}, {"sms_cost", 9000}} << true << 500;
        // Ten rials make a Toman and the rest is dropped: 4999 gives 499, not 500.
        QTest::newRow("only the common key") << QJsonObject{{"sms_cost", 4999}} << false << 499;
        QTest::newRow("no key") << QJsonObject{} << true << 0;
        QTest::newRow("under 10 rials") << QJsonObject{{"sms_cost_buyer", 9}} << false << 0;
        // A price sent as a string is not parsed; it counts as no price and gives 0.
        QTest::newRow("not a number") << QJsonObject{{"sms_cost", "5000"}} << false << 0;
    }
    void smsPrice() {
        QFETCH(QJsonObject, pricing);
        QFETCH(bool, seller);
        QFETCH(int, toman);
        // Server and client are built by hand because the price lookup needs neither a window nor
        // a signed-in user.
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/api/v1/wallet/pricing"), ScriptedResponse::json(pricing));
        auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        QCOMPARE(awaitTask(fetchSmsCostToman(client, seller)), toman);
    }

    void sellerSeesTheSwitchesBuyerDoesNot() {
        NotificationsFixture f;
        f.signIn(QStringLiteral("buyer1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings/notifications")));
        QVERIFY(f.settings());
        // findChild() also finds hidden widgets, so this proves that the section was not built for
        // a buyer, rather than merely hidden.
        QVERIFY(!f.settings()->findChild<QWidget *>(QStringLiteral("sellerCopySection")));
        // "sms_cost" 4999 rials: 499 Toman.
        QTRY_COMPARE(f.text(QStringLiteral("smsChannelSubtitle")),
                     QStringLiteral("با هر اعلان، پیامک ارسال می‌شود — ") +
                         formatPriceCoinsFromToman(499));
        // Linked but unverified accounts are not counted.
        QTRY_COMPARE(
            f.text(QStringLiteral("chatChannelSubtitle")),
            QStringLiteral("۲ پیام‌رسان متصل — اعلان‌ها ارسال می‌شوند"));
        // One row for each verified account, bale and rubika. No retry is needed, as the subtitle
        // checked above already waited for the accounts.
        QCOMPARE(f.settings()->findChildren<QWidget *>(QStringLiteral("platformRow")).size(), 2);
        f.shot(QStringLiteral("notification_settings_buyer"));
    }

    // The note over the seller's copies reads whole at a phone's width.
    void theCopiesNoteReadsWholeOnAPhone() {
        NotificationsFixture f;
        f.signIn(QStringLiteral("seller1"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/settings/notifications"), QSize(390, 844)));
        StyledText *note = nullptr;
        // The assignment sits inside the retried condition, so the note is looked up afresh on
        // each attempt until the page has built it.
        QTRY_VERIFY((note = f.settings()->findChild<StyledText *>(QStringLiteral("sellerCopyNote"))));
        QTRY_VERIFY(note->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!note->isElided());
        QVERIFY(note->height() >= note->heightForWidth(note->width()));
        // At the largest possible width the text takes a single line. Being taller than that
        // proves the note really wrapped, so the two checks above were made on a multi-line text.
        QVERIFY(note->height() > note->heightForWidth(QWIDGETSIZE_MAX));
        // A note reaching outside its parent would be clipped even if its own height were
        // sufficient.
        QVERIFY(note->parentWidget()->rect().contains(note->geometry()));
    }

    void aFailedChangePutsTheSwitchBack() {
        NotificationsFixture f;
        // 5 rials round down to 0 Toman, and the subtitle then names the wallet instead of an
        // amount.
        f.pricing = QJsonObject{{"sms_cost", 5}};
        f.signIn(QStringLiteral("seller1"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/settings/notifications")));
        QVERIFY(f.settings()->findChild<QWidget *>(QStringLiteral("sellerCopySection")));
        QTRY_VERIFY(f.settings()->copySwitch(QStringLiteral("reminders")));
        // Off is the value sent by the server, while on is the default. Waiting for it shows that
        // the answer has arrived before the other switch is read.
        QTRY_VERIFY(!f.settings()->copySwitch(QStringLiteral("reminders"))->isOn());
        QVERIFY(f.settings()->copySwitch(QStringLiteral("transactions"))->isOn());
        QTRY_COMPARE(
            f.text(QStringLiteral("smsChannelSubtitle")),
            QStringLiteral("با هر اعلان، پیامک ارسال می‌شود — از کیف‌پول"));
        f.shot(QStringLiteral("notification_settings_seller"));
        // Set after loading and before the click: the route reads it when the PUT arrives.
        f.putStatus = 500;
        AppSwitch *toggle = f.settings()->copySwitch(QStringLiteral("transactions"));
        toggle->click();
        // It moves at once and cannot move again while the change is on its way.
        QVERIFY(!f.settings()->switches()->state().value(QStringLiteral("transactions")).value);
        QVERIFY(!toggle->isEnabled());
        // Asks for the opposite value while the first change is still on its way. It must not send
        // a request of its own, which the count and the body checked below confirm.
        awaitTask(f.settings()->switches()->change(QStringLiteral("transactions"), true));
        QCOMPARE(f.awaitSnack(), QStringLiteral("خطا در اتصال به اینترنت"));
        // The switch is fetched again instead of using `toggle`, which the page may have replaced.
        QTRY_VERIFY(f.settings()->copySwitch(QStringLiteral("transactions"))->isOn());
        QCOMPARE(f.server.countOf(kCopies, "PUT"), 1);
        // Exactly one PUT, carrying the value from the click. The body is compared byte for byte,
        // so key order and spacing matter too.
        QCOMPARE(f.server.requestsTo(kCopies, "PUT").first().body,
                 QByteArray("{\"category\":\"transactions\",\"enabled\":false}"));
    }

    // Counts, expiry seconds and section numbers the app shows are in Persian digits.
    void shownNumbersUsePersianDigits() {
        NotificationsFixture f;
        f.signIn(QStringLiteral("seller1"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/settings/notifications")));
        // Waits for the accounts first; scanning earlier could pass merely because the numbers
        // were not on the page yet.
        QTRY_COMPARE(
            f.text(QStringLiteral("chatChannelSubtitle")),
            QStringLiteral("۲ پیام‌رسان متصل — اعلان‌ها ارسال می‌شوند"));
        // Scans the router's whole view, not just the current screen.
        QCOMPARE(latinDigitTexts(f.router->view()), QStringList());

        QVERIFY(f.open(QStringLiteral("/settings/bots")));
        auto *page = f.screen<BotConnectionScreen>();
        QVERIFY(page);
        QTRY_COMPARE(page->shownState(), QStringLiteral("list"));
        BotLinkSheet *sheet = page->openLinkSheet(QStringLiteral("telegram"));
        QVERIFY(sheet && f.awaitDialog());
        QVERIFY(f.pressInDialog(QStringLiteral("botGetCode")));
        // linkStart is filled in once the code request has been answered, and the expiry label is
        // looked for after that.
        QTRY_VERIFY(sheet->session()->state().linkStart);
        QTRY_VERIFY(sheet->findChild<StyledText *>(QStringLiteral("botExpiry")));
        QCOMPARE(sheet->findChild<StyledText *>(QStringLiteral("botExpiry"))->text(),
                 QStringLiteral("انقضا: ۹۵ ثانیه"));
        // The one-time code is sent to the bot exactly as the server gave it.
        QCOMPARE(latinDigitTexts(f.dialog(), {QStringLiteral("botCode")}), QStringList());
        f.clearSnack();

        // These pages are scanned from the current screen down, which for the terms includes the
        // accessible names of the painted section badges.
        for (const char *location : {"/settings/terms", "/settings/credit-policy"}) {
            QVERIFY(f.open(QLatin1String(location)));
            QVERIFY(processEventsUntil([&f] { return f.router->currentScreen() != nullptr; }));
            QCOMPARE(latinDigitTexts(f.router->currentScreen()), QStringList());
        }
    }

    void botScreenShowsEveryMessenger() {
        NotificationsFixture f;
        f.signIn(QStringLiteral("seller1"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/settings/bots")));
        auto *page = f.screen<BotConnectionScreen>();
        QVERIFY(page);
        QTRY_COMPARE(page->shownState(), QStringLiteral("list"));
        for (const char *id : {"bale", "rubika", "telegram", "eitaa", "gap", "whatsapp"})
            QVERIFY2(page->findChild<QWidget *>(QStringLiteral("botCard-") + QLatin1String(id)), id);
        // Messengers still to come keep their card, dimmed and with a pill, but offer neither
        // linking nor unlinking.
        for (const char *id : {"gap", "whatsapp"}) {
            QWidget *card = page->findChild<QWidget *>(QStringLiteral("botCard-") + QLatin1String(id));
            auto *dim = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
            // The effect is tested for null first, since a card without one would otherwise crash
            // the test instead of failing it.
            QVERIFY(dim && qFuzzyCompare(dim->opacity(), 0.55));
            QCOMPARE(card->findChild<StyledText *>(QStringLiteral("botPill"))->text(),
                     QStringLiteral("به‌زودی"));
            QVERIFY(!card->findChild<QWidget *>(QStringLiteral("botLink")));
            QVERIFY(!card->findChild<QWidget *>(QStringLiteral("botUnlink")));
        }
        // An unverified telegram account is not linked; an empty label shows the id.
        QWidget *telegram = page->findChild<QWidget *>(QStringLiteral("botCard-telegram"));
        QCOMPARE(telegram->findChild<StyledText *>(QStringLiteral("botState"))->text(), QStringLiteral("متصل نیست"));
        QCOMPARE(telegram->findChild<StyledText *>(QStringLiteral("botName"))->text(), QStringLiteral("telegram"));
        QVERIFY(telegram->findChild<QWidget *>(QStringLiteral("botLink")));
        // The bale account is verified, so its card offers unlinking, in contrast to telegram's.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("botCard-bale"))->findChild<QWidget *>("botUnlink"));

        f.shot(QStringLiteral("bot_connection"));
        // Persian digits typed into the id field go out as ASCII digits.
        BotLinkSheet *sheet = page->openLinkSheet(QStringLiteral("telegram"));
        QVERIFY(sheet);
        QVERIFY(f.awaitDialog());
        QVERIFY(f.pressInDialog(QStringLiteral("botGetCode")));
        QTRY_VERIFY(sheet->session()->state().linkStart);
        f.shot(QStringLiteral("bot_link_sheet_code"));
        // The id is entered on the second tab, so the switch comes before the typing.
        sheet->session()->selectTab(1);
        SettingsFixture::typeText(sheet->idField()->lineEdit(), QStringLiteral("۱۲۳۴"));
        // The digits are already converted in the field itself, not just when the request is
        // built.
        QCOMPARE(sheet->idField()->text(), QStringLiteral("1234"));
        f.shot(QStringLiteral("bot_link_sheet_id"));
        QVERIFY(f.pressInDialog(QStringLiteral("botSaveId")));
        QTRY_COMPARE(f.server.countOf(QStringLiteral("/api/v1/bots/direct-link"), "PUT"), 1);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/bots/direct-link"), "PUT").first().body,
                 QByteArray("{\"messenger\":\"telegram\",\"chat_id\":\"1234\"}"));
        // The sheet closes 800 ms after the id is saved.
        QTRY_VERIFY(sheet->session()->state().idSaved);
        // idSaved has to be seen before the clock moves: the delay starts with the save, and time
        // advanced earlier would not count toward it.
        f.clock.advance(std::chrono::milliseconds(800));
        QTRY_VERIFY(!f.dialog());
    }
};

TESSARO_TEST(NotificationSettingsTest)
#include "notification_settings_test.moc"
