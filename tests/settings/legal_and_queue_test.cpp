/*
 * Drives the legal document pages and the offline queue page in a test window and checks the
 * widgets found there by object name. The legal tests compare the numbered section badges and
 * measure the texts at a phone's width. The queue tests put rows straight into the signed-in
 * user's database, or make the server hang, and wait for the page to follow, so signing in comes
 * before the database is used and before the page opens. Loading is asynchronous, so these tests
 * pump events until a condition holds.
 */
#include "settings_fixture.h"

#include "core/async/detached.h"
#include "core/utils/number_format.h"
#include "features/settings/presentation/offline_queue_texts.h"
#include "features/settings/presentation/providers/offline_queue_page.h"
#include "features/settings/presentation/screens/legal_document_screen.h"
#include "features/settings/presentation/screens/offline_queue_screen.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/test_registry.h"

#include <QScrollArea>
#include <QTest>

namespace {

// Inserts one queue row directly, without going through the app's own enqueueing. Only the status
// differs between calls. The two timestamps come from the system clock, not from the fixture's
// clock.
qint64 queueAddQueued(AppDatabase &db, const QString &status) {
    return db.offlineActionsQueue().insert(
        OfflineActionsQueueCompanion{.actionType = QStringLiteral("syncTransaction"),
                                     .payload = QStringLiteral("{\"local_id\":7}"),
                                     .endpoint = QStringLiteral("/api/v1/sync/ledger/transactions"),
                                     .method = QStringLiteral("POST"),
                                     .retryCount = qint64(0),
                                     .createdAt = QDateTime::currentDateTimeUtc(),
                                     .nextRetryAt = QDateTime::currentDateTimeUtc(),
                                     .status = status});
}

// Status texts of the tiles in child order. A tile without a status label adds nothing, so the
// size of the list counts labelled tiles. Hidden tiles are not filtered out.
QStringList statuses(OfflineQueueScreen *page) {
    QStringList out;
    for (auto *tile : page->findChildren<QWidget *>(QStringLiteral("queueTile")))
        if (auto *s = tile->findChild<StyledText *>(QStringLiteral("queueStatus"))) out << s->text();
    return out;
}

// First widget of that name and type that would be visible if the page is, or null. A null
// therefore covers both a control that was never built and one that is hidden, which is what the
// negated checks rely on.
template<typename W>
W *shown(QWidget *page, const QString &name) {
    for (W *w : page->findChildren<W *>(name))
        if (!w->isHidden() && w->isVisibleTo(page)) return w;
    return nullptr;
}

} // namespace

// The legal pages and the offline queue page.
class LegalAndQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void legalPagesOpenSignedOut_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("sections");
        QTest::newRow("terms") << "/settings/terms" << 16;
        QTest::newRow("privacy") << "/settings/privacy" << 10;
    }
    // No signIn() call comes before open(): the pages must be reachable without an account.
    void legalPagesOpenSignedOut() {
        QFETCH(QString, location);
        QFETCH(int, sections);
        SettingsFixture f;
        QVERIFY(f.open(location));
        auto *page = f.screen<LegalDocumentScreen>();
        QVERIFY(page);
        QStringList numbers;
        for (QWidget *badge : page->findChildren<QWidget *>(QStringLiteral("legalNumber")))
            numbers << badge->accessibleName();
        // Comparing whole lists checks count and order together. For privacy the expected list
        // runs from ۱ to ۱۰, so a missing, repeated or misplaced section fails.
        QStringList expected;
        for (int i = 1; i <= sections; ++i) expected << formatPersianInt(i);
        QCOMPARE(numbers, expected);
    }

    // At a phone's width every text of the page is shown whole, one below the other.
    void legalPagesReadAtPhoneWidth_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("terms") << "/settings/terms";
        QTest::newRow("privacy") << "/settings/privacy";
    }
    void legalPagesReadAtPhoneWidth() {
        QFETCH(QString, location);
        SettingsFixture f;
        QVERIFY(f.open(location, QSize(390, 800)));
        auto *page = f.screen<LegalDocumentScreen>();
        QVERIFY(page);
        // Lets posted layout events run, since the sizes read below would otherwise be stale.
        QCoreApplication::processEvents();
        // The scroll area's content widget, not its viewport: texts scrolled out of view are
        // measured too.
        QWidget *list = page->findChild<QScrollArea *>(QStringLiteral("legalList"))->widget();
        QList<StyledText *> texts;
        for (StyledText *t : list->findChildren<StyledText *>())
            if (t->isVisibleTo(list)) texts << t;
        // Without this the loops below would pass on a page that has no texts.
        QVERIFY(texts.size() > 30);
        for (StyledText *t : texts) {
            QVERIFY2(!t->isElided(), qPrintable(t->text()));
            // heightForWidth() gives the height the text needs when wrapped at its present width;
            // a smaller widget would cut lines off.
            QVERIFY2(t->height() >= t->heightForWidth(t->width()), qPrintable(t->text()));
            // The right edge is mapped into the list's coordinates because texts sit in nested
            // parents. In a list 390 wide, a text starting at 20 may be at most 370 wide.
            QVERIFY2(t->mapTo(list, QPoint(t->width(), 0)).x() <= list->width(), qPrintable(t->text()));
        }
        // Texts of one column never overlap.
        for (StyledText *a : texts)
            for (StyledText *b : texts) {
                // geometry() is relative to the parent, so only siblings can be compared.
                if (a == b || a->parentWidget() != b->parentWidget()) continue;
                QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->text() + " / " + b->text()));
            }
    }

    void anEmptyQueueOffersASync() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings/offline-queue")));
        auto *page = f.screen<OfflineQueueScreen>();
        QVERIFY(page);
        // The empty text shows up some time after opening, so it is awaited before being read.
        QVERIFY(processEventsUntil([page] { return shown<StyledText>(page, QStringLiteral("queueEmptyText")); }));
        QCOMPARE(shown<StyledText>(page, QStringLiteral("queueEmptyText"))->text(), OfflineQueueTexts::empty);
        QVERIFY(shown<QWidget>(page, QStringLiteral("queueEmptySync")));
    }

    void onlyFailedItemsCanBeRetried() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        AppDatabase &db = f.database(QStringLiteral("b-1"));
        queueAddQueued(db, QStringLiteral("pending"));
        QVERIFY(f.open(QStringLiteral("/settings/offline-queue")));
        auto *page = f.screen<OfflineQueueScreen>();
        QVERIFY(processEventsUntil([page] { return statuses(page).size() == 1; }));
        QCOMPARE(statuses(page), QStringList{OfflineQueueTexts::waiting});
        QVERIFY(!shown<QWidget>(page, QStringLiteral("queueRetryAll")));
        QVERIFY(!shown<QWidget>(page, QStringLiteral("queueRetry")));

        // Added while the page is open and with no reload call: the page has to notice the change
        // in the table by itself.
        queueAddQueued(db, QStringLiteral("failed_permanent"));
        QVERIFY(processEventsUntil([page] { return statuses(page).size() == 2; }));
        QVERIFY(shown<QWidget>(page, QStringLiteral("queueRetryAll")));
        auto *retry = shown<TextActionButton>(page, QStringLiteral("queueRetry"));
        QVERIFY(retry);
        retry->click();
        // Both entries must read as waiting, so the order of the two tiles does not matter here.
        QVERIFY(processEventsUntil([page] {
            return statuses(page) == QStringList{OfflineQueueTexts::waiting, OfflineQueueTexts::waiting};
        }));
    }

    void aCancelNeedsConfirmation() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        AppDatabase &db = f.database(QStringLiteral("b-1"));
        queueAddQueued(db, QStringLiteral("pending"));
        QVERIFY(f.open(QStringLiteral("/settings/offline-queue")));
        auto *page = f.screen<OfflineQueueScreen>();
        QVERIFY(processEventsUntil([page] { return statuses(page).size() == 1; }));
        shown<TextActionButton>(page, QStringLiteral("queueCancel"))->click();
        QVERIFY(f.awaitDialog());
        f.dialog()->dismiss();
        // Gives a removal that was wrongly started by the dismissal a chance to run before the row
        // is counted.
        QCoreApplication::processEvents();
        QCOMPARE(db.offlineActionsQueue().count(), qint64(1));
        // The button is looked up again rather than kept from before, as the page may have rebuilt
        // its tiles.
        shown<TextActionButton>(page, QStringLiteral("queueCancel"))->click();
        QVERIFY(f.pressInDialog(QStringLiteral("cancelConfirm")));
        QVERIFY(processEventsUntil([page] { return statuses(page).isEmpty(); }));
        // The tile disappearing is not enough; the row must be gone from the table as well.
        QCOMPARE(db.offlineActionsQueue().count(), qint64(0));
    }

    // A sync that has not ended after 20 s is reported as failed and the controls come back.
    void aSlowSyncEndsAsFailed() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        // Set before the page opens, so that the sync below can end only by running out of time.
        f.server.injectFault(ServerFault::hang);
        QVERIFY(f.open(QStringLiteral("/settings/offline-queue")));
        auto *page = f.screen<OfflineQueueScreen>();
        QVERIFY(processEventsUntil([page] { return shown<QWidget>(page, QStringLiteral("queueEmptySync")); }));
        page->syncNow();
        // Read before events are processed: syncNow() must mark the state as syncing at once. The
        // widgets follow after the next event pass.
        QVERIFY(page->pageState()->state().syncing);
        QCoreApplication::processEvents();
        QVERIFY(shown<QWidget>(page, QStringLiteral("queueSyncing")));
        QVERIFY(!shown<QWidget>(page, QStringLiteral("queueEmptySync"))->isEnabled());
        // Moves the test clock in one-second steps, up to 21, one past the 20 s limit, and stops
        // at the first snack. Events run between the steps so that work released by one step is
        // done before the next. No real time is waited out.
        for (int i = 0; i < 21 && f.snack().isEmpty(); ++i) {
            f.clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        QCOMPARE(f.awaitSnack(), OfflineQueueTexts::syncFailed);
        QVERIFY(!page->pageState()->state().syncing);
        QVERIFY(shown<QWidget>(page, QStringLiteral("queueSync")));
        QVERIFY(shown<QWidget>(page, QStringLiteral("queueEmptySync"))->isEnabled());
    }
};

TESSARO_TEST(LegalAndQueueTest)
#include "legal_and_queue_test.moc"
