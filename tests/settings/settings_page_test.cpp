/*
 * Opens the settings page through the application's router in a shown window and checks its rows:
 * their titles, the places they lead to, the confirmation before local data is wiped, the queue
 * count and the layout. The tests each build their own SettingsFixture, sign an account in and
 * only then open the page, so the page starts with an active account. From there a test taps rows
 * or writes straight to the account's database, and waits for the location, a snack bar or the row
 * itself to follow. The waits poll while events run, because the page answers through the event
 * loop and not within the tap.
 */
#include "settings_fixture.h"

#include "core/account/account_providers.h"
#include "core/database/app_database.h"
#include "features/settings/presentation/settings_texts.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QTest>

namespace {

// Writes one row into the account's table without going through the page or the server, so count()
// alone tells whether a wipe ran. The caller gives the id.
void addTransaction(AppDatabase &db, qint64 id) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    db.localTransactions().insert(LocalTransactionsCompanion::insert(QStringLiteral("debit"), 1000, QStringLiteral("p"),
                                                                     now, now, now, {}, QStringLiteral("synced"), {},
                                                                     {}, {}, id));
}

// Only the status differs between calls, so a difference in what the queue row shows comes from
// the status and from nothing else in the action.
void addQueued(AppDatabase &db, const QString &status) {
    db.offlineActionsQueue().insert(OfflineActionsQueueCompanion{.actionType = QStringLiteral("syncLedger"),
                                                                 .payload = QStringLiteral("{}"),
                                                                 .endpoint = QStringLiteral("/api/v1/x"),
                                                                 .method = QStringLiteral("POST"),
                                                                 .retryCount = qint64(0),
                                                                 .createdAt = QDateTime::currentDateTimeUtc(),
                                                                 .nextRetryAt = QDateTime::currentDateTimeUtc(),
                                                                 .status = status});
}

} // namespace

// The page's rows: what they show, where they lead and what they leave alone.
class SettingsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resizes one open page instead of opening it three times, so the row has to go and come back
    // on a live page.
    void mobileRowFollowsTheWidth() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings"), QSize(1280, 820)));
        QVERIFY(f.page());
        // The comparison is of whole lists, so the order of the rows counts as well as their
        // presence.
        const QStringList wide{SettingsTexts::update,      SettingsTexts::share, SettingsTexts::mobileApp,
                               SettingsTexts::about,       SettingsTexts::terms, SettingsTexts::privacy,
                               SettingsTexts::creditPolicy};
        QCOMPARE(f.page()->rowTitles(QStringLiteral("sectionInfo")), wide);
        f.router->view()->resize(390, 820);
        QCoreApplication::processEvents();
        QVERIFY(!f.page()->rowTitles(QStringLiteral("sectionInfo")).contains(SettingsTexts::mobileApp));
        // 900 is narrower than the 1280 of the start, yet the mobile row has to be back, and in
        // its old place between share and about.
        f.router->view()->resize(900, 820);
        QCoreApplication::processEvents();
        QCOMPARE(f.page()->rowTitles(QStringLiteral("sectionInfo")), wide);
    }

    // The two SMS rows tap the same widget name and differ only by role, which shows that the role
    // picks the target. The products row leads a buyer to the seller's path on purpose.
    void rowsLeadWhereTheySay_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("location");
        QTest::newRow("buyer's sms logs") << "buyer"
                                          << "rowSmsLogs"
                                          << "/buyer/sms-logs";
        QTest::newRow("seller's sms logs") << "seller"
                                           << "rowSmsLogs"
                                           << "/seller/sms-logs";
        QTest::newRow("products for a buyer too") << "buyer"
                                                  << "rowProducts"
                                                  << "/seller/products";
        QTest::newRow("terms") << "buyer"
                               << "rowTerms"
                               << "/settings/terms";
        QTest::newRow("offline queue") << "seller"
                                       << "rowOfflineQueue"
                                       << "/settings/offline-queue";
        QTest::newRow("wallet") << "buyer"
                                << "rowWallet"
                                << "/settings/wallet";
    }
    void rowsLeadWhereTheySay() {
        QFETCH(QString, role);
        QFETCH(QString, row);
        QFETCH(QString, location);
        SettingsFixture f;
        f.signIn(QStringLiteral("acc-1"), role);
        QVERIFY(f.open(QStringLiteral("/settings")));
        // The role is read when the row is tapped.
        QVERIFY(processEventsUntil([&f] { return f.container.read(activeAccountHashProvider).has_value(); }));
        QVERIFY(f.tapRow(row));
        // Navigation may end after the tap returns, so the location is polled and not compared at
        // once.
        QVERIFY(processEventsUntil([&f, location] { return f.location() == location; }));
    }

    void exportRowOnlyTellsItIsComing() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(f.tapRow(QStringLiteral("rowExport")));
        QCOMPARE(f.awaitSnack(), SettingsTexts::exportSoon);
        // Compared after the snack bar has come up, when the tap has already been handled; a row
        // that also navigated would show here.
        QCOMPARE(f.location(), QStringLiteral("/settings"));
    }

    // Only a confirmed dialog empties the database; a cancel or a tap outside leaves it.
    void clearingLocalDataNeedsConfirmation() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        AppDatabase &db = f.database(QStringLiteral("b-1"));
        // Has to come after signIn, which wipes this account's database.
        addTransaction(db, 1);
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(f.tapRow(QStringLiteral("rowClearData")));
        // answerConfirm returns once the dialog has closed, so the next tap opens a new dialog and
        // the test doesn't answer the old one twice.
        QVERIFY(f.answerConfirm(false));
        QVERIFY(f.tapRow(QStringLiteral("rowClearData")));
        QVERIFY(f.awaitDialog());
        // Closes the dialog without choosing either action, as a tap outside does.
        f.dialog()->dismiss();
        QCoreApplication::processEvents();
        // One count covers both refusals: had the cancel or the dismissal wiped the table, it
        // would be 0 here.
        QCOMPARE(db.localTransactions().count(), qint64(1));
        // Also makes sure that the message awaited below comes from the confirmed wipe and not
        // from an earlier step.
        QVERIFY(f.snack().isEmpty());

        QVERIFY(f.tapRow(QStringLiteral("rowClearData")));
        QVERIFY(f.answerConfirm(true));
        QCOMPARE(f.awaitSnack(), SettingsTexts::cleared);
        // Read as soon as the message is there, so the message may not come before the table is
        // empty.
        QCOMPARE(db.localTransactions().count(), qint64(0));
        // The tokens saved by signIn outlive the wipe: clearing local data doesn't sign the
        // account out.
        QVERIFY(awaitTask(AccountManager::instance().accessToken(QStringLiteral("b-1"))).has_value());
    }

    void queueRowCountsPendingRequests() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        AppDatabase &db = f.database(QStringLiteral("b-1"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(processEventsUntil([&f] { return f.page()->row(QStringLiteral("rowOfflineQueue")) != nullptr; }));
        ListRow *row = f.page()->row(QStringLiteral("rowOfflineQueue"));
        // With an empty queue the row has neither a subtitle nor the badge; a zero isn't written
        // out.
        QVERIFY(!row->subtitleText());
        QVERIFY(!row->trailing()->objectName().contains(QStringLiteral("queueBadge")));
        for (int i = 0; i < 3; ++i) addQueued(db, QStringLiteral("pending"));
        // A fourth action that must not count: with it the subtitle would read four and not three.
        addQueued(db, QStringLiteral("failed_permanent"));
        QVERIFY(processEventsUntil([&f] {
            ListRow *r = f.page()->row(QStringLiteral("rowOfflineQueue"));
            return r && r->subtitleText();
        }));
        // Looked up again after the change, so the test doesn't lean on the earlier pointer should
        // the page have rebuilt the row.
        row = f.page()->row(QStringLiteral("rowOfflineQueue"));
        QCOMPARE(row->subtitleText()->text(), QStringLiteral("۳ ") + SettingsTexts::inQueue);
        QCOMPARE(row->trailing()->objectName(), QStringLiteral("queueBadge"));
    }

    // The page at a phone's width and on the desktop, in the application's fonts: every row's
    // texts whole (a long subtitle wraps), nothing over anything else. (Last: the fonts stay.)
    void fitsItsWindow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void fitsItsWindow() {
        QFETCH(int, width);
        // Set before the fixture builds the page, so the widgets are measured with these fonts
        // from the start.
        layoutcheck::useApplicationLook();
        SettingsFixture f;
        f.signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        QVERIFY(f.open(QStringLiteral("/settings"), QSize(width, 844)));
        QVERIFY(f.page());
        layoutcheck::settleLayout();
        // Saved before the check, so that there is a picture to look at when the check below
        // fails.
        saveWindowShot(f.page(), QStringLiteral("settings-%1").arg(width));
        const QStringList found = layoutcheck::faults(f.page());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

TESSARO_TEST(SettingsPageTest)
#include "settings_page_test.moc"
