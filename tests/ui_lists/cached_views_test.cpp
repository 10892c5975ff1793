/*
 * Tests a view that shows a provider's result and keeps old rows on screen while it reloads, and a
 * page wrapper that schedules a sync when it is shown. A manual clock replaces real waiting: each
 * test moves time forward itself and then lets queued events run. The provider reads a file-level
 * source that counts loads and can make the next one fail. That source and the page keys outlive a
 * single test, so the tests reset what they use.
 */
#include "core/providers/provider.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/page_auto_sync.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// What the next load of the ledger entry gives: a text, or a failure.
struct LedgerSource {
    int loads = 0;
    bool failNext = false;
};
LedgerSource source;

// Parameters are taken by value, since the coroutine outlives the provider function that called
// it. The error is thrown after the wait, so a failing load also stays in the loading state for
// one second.
QCoro::Task<QString> loadLedger(int load, bool fail) {
    co_await sleepFor(1s);
    if (fail) throw std::runtime_error("offline");
    co_return QStringLiteral("rows %1").arg(load);
}

FutureProvider<QString> ledgerRowsProvider("ledgerRowsProvider", [](Ref &) {
    const int load = source.loads++;
    const bool fail = source.failNext;
    // Cleared as the load starts, so the failure hits that load alone. A failed load still uses up
    // a number: after rows 1 and a failure comes rows 3.
    source.failNext = false;
    return loadLedger(load, fail);
});

QString shownText(CachedAsyncViewBase &view) {
    auto *label = qobject_cast<QLabel *>(view.currentView());
    return label ? label->text() : QString();
}

} // namespace

class CachedViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whenCachedChoosesTheBuilder_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first load") << 0 << QStringLiteral("loading");
        QTest::newRow("data") << 1 << QStringLiteral("data:a");
        QTest::newRow("reloading keeps the data") << 2 << QStringLiteral("data:a");
        QTest::newRow("error without data") << 3 << QStringLiteral("error");
        QTest::newRow("error after data") << 4 << QStringLiteral("error");
    }
    void whenCachedChoosesTheBuilder() {
        QFETCH(int, state);
        QFETCH(QString, shown);
        const auto error = std::make_exception_ptr(std::runtime_error("x"));
        // The state column is an index into this list, so the order here must match the rows
        // above. In the last entry the error wins although data is held; in the third, loading
        // does not.
        const QList<AsyncValue<QString>> values = {
            AsyncValue<QString>::loading(),
            AsyncValue<QString>::data(QStringLiteral("a")),
            AsyncValue<QString>::loading(QStringLiteral("a")),
            AsyncValue<QString>::failure(error),
            AsyncValue<QString>::failure(error, QStringLiteral("a")),
        };
        const QString chosen = whenCached(
            values.at(state), [](const QString &d) { return QStringLiteral("data:") + d; },
            [](std::exception_ptr) { return QStringLiteral("error"); }, [] { return QStringLiteral("loading"); });
        QCOMPARE(chosen, shown);
    }

    void skeletonOnlyOnFirstLoadAndOldDataWhileReloading() {
        ManualClock clock;
        source = {};
        ProviderContainer container;
        int skeletons = 0;
        CachedAsyncView<QString> view(
            &container, ledgerRowsProvider, [](const QString &rows) { return new QLabel(rows); },
            [](std::exception_ptr) { return new QLabel(QStringLiteral("error")); },
            [&skeletons] {
                ++skeletons;
                return new QLabel(QStringLiteral("skeleton"));
            });
        QSignalSpy replaced(&view, &CachedAsyncViewBase::viewReplaced);
        QCOMPARE(view.currentKind(), AsyncViewKind::loading);
        QCOMPARE(shownText(view), QStringLiteral("skeleton"));

        clock.advance(1s);
        QTRY_COMPARE(shownText(view), QStringLiteral("rows 0"));
        QWidget *firstData = view.currentView();

        // A sync makes the entry load again: the rows already shown stay, the same widget.
        container.invalidate(ledgerRowsProvider);
        // The count of 2 shows that the second load has begun, while its one-second wait still
        // runs. The events processed next give the view a chance to swap its widget, which it must
        // not take.
        QTRY_COMPARE(source.loads, 2);
        processEventsFor(0);
        QCOMPARE(view.currentView(), firstData);
        QCOMPARE(view.currentKind(), AsyncViewKind::data);
        clock.advance(1s);
        QTRY_COMPARE(shownText(view), QStringLiteral("rows 1"));

        // A failed reload shows the error; the next reload shows the last data again while it runs.
        source.failNext = true;
        // The failure flag has to be set before this, because the provider reads it as the load
        // starts.
        container.invalidate(ledgerRowsProvider);
        QTRY_COMPARE(source.loads, 3);
        clock.advance(1s);
        QTRY_COMPARE(view.currentKind(), AsyncViewKind::error);
        container.invalidate(ledgerRowsProvider);
        QTRY_COMPARE(source.loads, 4);
        // The clock has not moved since the reload began, so this text comes from data kept
        // through the failure.
        QTRY_COMPARE(shownText(view), QStringLiteral("rows 1"));
        clock.advance(1s);
        QTRY_COMPARE(shownText(view), QStringLiteral("rows 3"));
        QCOMPARE(skeletons, 1);
        QVERIFY(replaced.size() >= 4);
    }

    void pageKeySchedulesOncePerProcess() {
        ManualClock clock;
        const QString key = QStringLiteral("seller.contact.abc123");
        auto open = [](const std::optional<QString> &pageKey) {
            // The spy is connected before show(), since the signal comes with the first showing.
            // The page travels back with the count and is closed when the caller's temporary dies
            // at the end of the statement.
            auto page = std::make_unique<PageAutoSync>(new QLabel(QStringLiteral("page")), pageKey);
            auto spy = std::make_unique<QSignalSpy>(page.get(), &PageAutoSync::syncScheduled);
            page->show();
            processEventsFor(0);
            return std::make_pair(std::move(page), spy->size());
        };
        QVERIFY(!PageAutoSync::isPageKeyScheduled(key));
        QCOMPARE(open(key).second, 1);
        QVERIFY(PageAutoSync::isPageKeyScheduled(key));
        // The same customer opened again does not schedule.
        QCOMPARE(open(key).second, 0);
        // Another key and a page without key do.
        QCOMPARE(open(QStringLiteral("seller.contact.other")).second, 1);
        // A page without a key has nothing to be remembered by, so each opening schedules again.
        QCOMPARE(open(std::nullopt).second, 1);
        QCOMPARE(open(std::nullopt).second, 1);
        PageAutoSync::resetPageKey(key);
        QCOMPARE(open(key).second, 1);
        PageAutoSync::resetPageKey(key);
        PageAutoSync::resetPageKey(QStringLiteral("seller.contact.other"));
    }

    void scheduledStepRunsAfter450msOnlyWhileThePageIsShown() {
        ManualClock clock;
        auto page = std::make_unique<PageAutoSync>(new QLabel(QStringLiteral("page")));
        QSignalSpy scheduled(page.get(), &PageAutoSync::syncScheduled);
        QSignalSpy reached(page.get(), &PageAutoSync::syncStepReached);
        // Nothing happens before the first frame.
        clock.advance(1s);
        QCOMPARE(scheduled.size(), 0);
        page->show();
        QTRY_COMPARE(scheduled.size(), 1);
        // 449 + 1 = 450 ms: just before the limit nothing has fired, and the last millisecond
        // brings the step.
        clock.advance(449ms);
        QCOMPARE(reached.size(), 0);
        clock.advance(1ms);
        QCOMPARE(reached.size(), 1);
        // Showing it again later does not schedule a second time.
        page->hide();
        page->show();
        processEventsFor(0);
        QCOMPARE(scheduled.size(), 1);

        // A page closed before the delay leaves no timer behind.
        auto closed = std::make_unique<PageAutoSync>(new QLabel(QStringLiteral("page")));
        closed->show();
        processEventsFor(0);
        // The first page's timer has already fired, so the single timer counted belongs to the
        // page about to be closed.
        QCOMPARE(clock.activeTimers(), 1);
        closed.reset();
        QCOMPARE(clock.activeTimers(), 0);
    }
};

TESSARO_TEST(CachedViewsTest)
#include "cached_views_test.moc"
