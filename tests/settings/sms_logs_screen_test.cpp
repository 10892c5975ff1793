/*
 * Runs the SMS log screen against a scripted server and checks its tabs, paging, spoken text,
 * entry sheet and resend. LogsFixture answers the list request with pages cut from `total` entries
 * and accepts resend posts; a test that needs particular entries registers its own answer for the
 * same path, before it opens the screen. The screen is then read through its cards, its spinner
 * and the sheet that an entry opens. Cards come only after the answer has arrived, so tests wait
 * for their number or for the list state before they touch one.
 */
#include "settings_fixture.h"

#include "features/notifications/presentation/screens/sms_logs_screen.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/row_readout.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Serves both as the address of the list and as the stem of the resend address, which adds the
// entry's id, as in "/2/resend".
const QString kLogs = QStringLiteral("/api/v1/notifications/sms/logs");

// A failed entry that may be resent, with no description, preview or event type; tests add what
// they need. Id 1 costs 0 and other ids cost 5000 rials, which the screen shows as 500 Toman, so
// the id also decides whether a cost appears.
QJsonObject smsLogsScreenEntry(int id, const QString &sender) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sender_hash"), sender},
                       {QStringLiteral("recipient_hash"), QStringLiteral("peer")},
                       {QStringLiteral("status"), QStringLiteral("FAILED")},
                       {QStringLiteral("can_resend"), true},
                       {QStringLiteral("cost_rials"), id == 1 ? 0 : 5000},
                       {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}};
}

// A log of `total` entries sent by "me", 20 a page.
struct LogsFixture : SettingsFixture {
    // Read by the handler at each request and not when it is registered, so a test can change it
    // after construction.
    int total = 45;
    LogsFixture() {
        server.on("GET", kLogs, [this](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            QJsonArray items;
            // Pages count from 1. With 45 entries page 1 gives ids 1 to 20, page 2 gives 21 to 40,
            // and page 3 starts at index 40 and stops at `total`, giving the five ids 41 to 45.
            for (int i = (page - 1) * 20; i < total && i < page * 20; ++i)
                items.append(smsLogsScreenEntry(i + 1, "me"));
            // `total` is the size of the whole log and not of this page; it is what tells the
            // screen whether more is left.
            return ScriptedResponse::json(QJsonObject{
                {QStringLiteral("items"), items}, {QStringLiteral("total"), total}, {QStringLiteral("page"), page}});
        });
        server.on("POST", kLogs + QStringLiteral("/*"), ScriptedResponse::json(QJsonObject{}));
    }
    SmsLogsScreen *logs() const { return screen<SmsLogsScreen>(); }
    // Uses the screen without a null check, so call it only after open has succeeded.
    QList<QWidget *> cards() const { return logs()->findChildren<QWidget *>(QStringLiteral("smsCard")); }
    // isHidden looks at the widget's own state, so a spinner under a hidden parent still counts as
    // shown; a missing one counts as not shown.
    bool spinnerShown() const {
        auto *spinner = logs()->findChild<QWidget *>(QStringLiteral("smsLogsMore"));
        return spinner && !spinner->isHidden();
    }
    // Waits for the sheet. The marker sets a missing text apart from an empty one when a
    // comparison fails.
    QString sheetText(const QString &name) {
        auto *text = inDialog<StyledText>(name);
        return text ? text->text() : QStringLiteral("<none>");
    }
};

} // namespace

class SmsLogsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheRolesTab_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("scope");
        QTest::newRow("seller") << "seller"
                                << "sent";
        QTest::newRow("buyer") << "buyer"
                               << "received";
    }
    void opensOnTheRolesTab() {
        QFETCH(QString, role);
        QFETCH(QString, scope);
        LogsFixture f;
        f.signIn(QStringLiteral("me"), role);
        // The role is also the first part of the path, so each data row opens its own role's
        // route.
        QVERIFY(f.open(QStringLiteral("/") + role + QStringLiteral("/sms-logs")));
        QTRY_COMPARE(f.logs()->shownState(), QStringLiteral("list"));
        // The first request is the one made on opening; a later one with the right scope wouldn't
        // make up for a wrong start.
        QCOMPARE(f.server.requestsTo(kLogs, "GET").first().query.queryItemValue(QStringLiteral("scope")), scope);
        QCOMPARE(f.logs()->tabBar()->selectedIndex(), scope == QLatin1String("sent") ? 1 : 2);
    }

    // The 45 entries arrive as 20, 20 and 5, so the spinner has to stay after two pages and go
    // after the third.
    void pagesWhileTheServerHasMore() {
        LogsFixture f;
        f.signIn(QStringLiteral("me"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/seller/sms-logs")));
        QTRY_COMPARE(f.cards().size(), 20);
        QVERIFY(f.spinnerShown()); // 1 × 20 < 45
        f.shot(QStringLiteral("sms_logs_seller_sent"));
        QScrollBar *bar = f.logs()->list()->verticalScrollBar();
        // The cards can exist before the layout has given the bar a range, and with a maximum of 0
        // the next line would scroll nowhere.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(f.cards().size(), 40);
        QVERIFY(f.spinnerShown()); // 2 × 20 < 45
        // The list grows under the scroll bar: scroll to its new end.
        QTRY_VERIFY((bar->setValue(bar->maximum()), f.cards().size() == 45));
        // 3 × 20 = 60 is past 45, so nothing is left to load.
        QVERIFY(!f.spinnerShown());
    }

    // Tab on an entry says what its card shows, the message itself too, at a phone's width as
    // on the desktop.
    void anEntryIsHeardWithWhatItsCardShows_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("390") << QSize(390, 844);
        QTest::newRow("1280") << QSize(1280, 820);
    }
    void anEntryIsHeardWithWhatItsCardShows() {
        QFETCH(QSize, window);
        LogsFixture f;
        const QString body =
            QStringLiteral("مشتری گرامی، قسط دوم شما فردا سررسید می‌شود.");
        // Takes the place of the fixture's paged answer, and gives this single entry whatever page
        // or scope is asked for.
        f.server.on("GET", kLogs, [body](const RecordedRequest &) {
            // Id 2 and not 1, because id 1 has no cost and the test expects one to be spoken.
            QJsonObject entry = smsLogsScreenEntry(2, QStringLiteral("me"));
            entry.insert(QStringLiteral("description"), QStringLiteral("یادآوری قسط"));
            entry.insert(QStringLiteral("payload_preview"), body);
            entry.insert(QStringLiteral("error_summary"), QStringLiteral("request timed out"));
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), QJsonArray{entry}}, {QStringLiteral("total"), 1}});
        });
        f.signIn(QStringLiteral("me"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/seller/sms-logs"), window));
        QTRY_COMPARE(f.cards().size(), 1);
        QWidget *card = f.cards().first();
        QAccessibleInterface *target = readout::target(card);
        QVERIFY(target);
        const QString heard = readout::heard(target);
        for (const QString &said : {QStringLiteral("یادآوری قسط"), body, QStringLiteral("۵۰۰ تومان")})
            QVERIFY2(heard.contains(said), qPrintable(heard));
        // The other direction: besides the three texts above, nothing that the card shows may be
        // missing from what is heard.
        QVERIFY2(readout::unheard(card, target).isEmpty(), qPrintable(readout::unheard(card, target).join(" | ")));
        // Pressed, it opens the entry's sheet.
        target->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The entry has both a description and a preview, and the sheet's message is the preview.
        QCOMPARE(f.sheetText(QStringLiteral("smsMessage")), body);
    }

    void sheetAndResend() {
        LogsFixture f;
        f.total = 2;
        // Two entries that differ in what they leave out: the first has neither description nor
        // cost, the second has both. Neither has a preview, so the sheet has to fall back to other
        // text.
        f.server.on("GET", kLogs, [](const RecordedRequest &) {
            QJsonObject bare = smsLogsScreenEntry(1, QStringLiteral("me"));
            QJsonObject described = smsLogsScreenEntry(2, QStringLiteral("me"));
            described.insert(QStringLiteral("description"), QStringLiteral("یادآوری قسط"));
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), QJsonArray{bare, described}}, {QStringLiteral("total"), 2}});
        });
        f.signIn(QStringLiteral("me"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/seller/sms-logs")));
        QTRY_COMPARE(f.cards().size(), 2);
        // No description and no event type: "پیامک"; a cost of 0 shows no cost.
        QCOMPARE(f.cards().at(0)->findChild<StyledText *>(QStringLiteral("smsTitle"))->text(), QStringLiteral("پیامک"));
        QVERIFY(!f.cards().at(0)->findChild<StyledText *>(QStringLiteral("smsCost")));
        // A cost of 5,000 rials reads in Toman, on the card and in the sheet.
        QCOMPARE(f.cards().at(1)->findChild<StyledText *>(QStringLiteral("smsCost"))->text(),
                 QStringLiteral("۵۰۰ تومان"));
        // openEntry takes the position in the list and not the id: 0 opens id 1, and 1 opens id 2.
        f.logs()->openEntry(0);
        QCOMPARE(f.sheetText(QStringLiteral("smsMessage")), QStringLiteral("متن پیامک موجود نیست"));
        QVERIFY(!f.inDialog<QWidget>(QStringLiteral("smsCost")));
        f.dialog()->dismiss();
        // The first sheet has to be gone before the next opens, or the texts below could be read
        // from the old one.
        QTRY_VERIFY(!f.dialog());
        f.logs()->openEntry(1);
        // Without a preview the description stands in as the message.
        QCOMPARE(f.sheetText(QStringLiteral("smsMessage")), QStringLiteral("یادآوری قسط"));
        QCOMPARE(f.sheetText(QStringLiteral("smsCost")), QStringLiteral("هزینه: ۵۰۰ تومان"));
        f.shot(QStringLiteral("sms_log_sheet_resend"));
        // One press: the sheet closes before the request, one POST, then page 1 again.
        const int gets = f.server.countOf(kLogs, "GET");
        QVERIFY(f.pressInDialog(QStringLiteral("smsResend")));
        QTRY_VERIFY(!f.dialog());
        QCOMPARE(f.awaitSnack(), QStringLiteral("درخواست ارسال مجدد ثبت شد"));
        QCOMPARE(f.server.countOf(kLogs + QStringLiteral("/2/resend"), "POST"), 1);
        QCOMPARE(f.server.countOf(kLogs, "GET"), gets + 1);
        // The received tab never offers a resend.
        f.logs()->setScope(SmsLogScope::received);
        QTRY_COMPARE(f.logs()->shownState(), QStringLiteral("list"));
        // The server gives the same entries for both scopes, so this one still says it can be
        // resent; only the tab can be the reason for the missing button.
        f.logs()->openEntry(1);
        QVERIFY(f.awaitDialog());
        QVERIFY(!f.dialog()->findChild<QWidget *>(QStringLiteral("smsResend")));
        f.shot(QStringLiteral("sms_log_sheet_received"));
    }
};

TESSARO_TEST(SmsLogsScreenTest)
#include "sms_logs_screen_test.moc"
