/*
 * Exercises the coroutine helpers for time limits, shared results and detached tasks, together
 * with the manual clock they are tested on. Small coroutines play the work: some wait for a signal
 * the test fires, others sleep until the test advances the clock. A Work object counts starts and
 * ends, which shows whether work was shared, left running or started again. Most tests start a
 * waiter, move the clock or fire the gate, and then look at what the waiter recorded.
 */
#include "core/async/detached.h"
#include "core/async/shared_result.h"
#include "core/async/with_timeout.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Work that completes when the test fires `gate`, counting how often it started and ended.
struct Work {
    // The coroutines keep a plain pointer to their Work, so it must outlive them.
    CompletionSignal gate;
    int started = 0;
    int finished = 0;
    // Read only after the gate has fired, so it can be set at any time before that.
    bool fail = false;
};

// Runs up to the first co_await as soon as it is called, so started rises before any event is
// processed. Work that fails has already been counted as finished.
QCoro::Task<int> gatedWork(Work *w, int value) {
    ++w->started;
    co_await qCoro(&w->gate, &CompletionSignal::fired);
    ++w->finished;
    if (w->fail) throw std::runtime_error("work failed");
    co_return value;
}

QCoro::Task<int> sleepingWork(Work *w, std::chrono::milliseconds d, int value) {
    ++w->started;
    co_await sleepFor(d);
    ++w->finished;
    co_return value;
}

QCoro::Task<void> throwingWork() {
    co_await sleepFor(1ms);
    // The sleep before this makes the failure arrive after runDetached has returned, not during
    // the call.
    throw std::logic_error("boom");
}

} // namespace

class AsyncHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withTimeoutReturnsValueInTime() {
        ManualClock clock;
        Work w;
        auto task = withTimeout(sleepingWork(&w, 3s, 7), 4s);
        clock.advance(3s);
        QCOMPARE(QCoro::waitFor(task), std::optional<int>(7));
        // The work ended after 3 of the 4 seconds. The timer of the limit must be gone too, or it
        // would still be counted here.
        QCOMPARE(clock.activeTimers(), 0);
    }

    void withTimeoutLetsLateWorkRunToItsEnd() {
        ManualClock clock;
        Work w;
        // Starts at -1 so that the empty result below can only have come from withTimeout.
        std::optional<int> result{-1};
        bool returned = false;
        // The lambda needs a name: its coroutine reaches the captures through the lambda object,
        // which must live until the coroutine ends.
        auto waiter = [&]() -> QCoro::Task<void> {
            result = co_await withTimeout(sleepingWork(&w, 25s, 9), 20s);
            returned = true;
        };
        auto task = waiter();
        clock.advance(19s);
        QVERIFY(!returned);
        // 19 s plus 1 s reaches the limit of 20 s, while the work needs 25 s and goes on without
        // its waiter.
        clock.advance(1s);
        QVERIFY(returned);
        QCOMPARE(result, std::nullopt);
        QCOMPARE(w.finished, 0);
        clock.advance(5s); // the work was not cancelled
        QCOMPARE(w.finished, 1);
    }

    void withTimeoutPassesEarlyFailureOn() {
        ManualClock clock;
        Work w;
        w.fail = true;
        bool caught = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            try {
                co_await withTimeout(gatedWork(&w, 1), 4s);
            } catch (const std::runtime_error &) {
                caught = true;
            }
        };
        auto task = waiter();
        w.gate.fire();
        // The exception has to pass through withTimeout to the waiter as its own type, not turn
        // into an empty result.
        QVERIFY(processEventsUntil([&] { return caught; }));
    }

    void withTimeoutForVoidWork() {
        ManualClock clock;
        bool inTime = true;
        // Work without a value gives a bool: true if it ended in time, false if the limit came
        // first.
        auto waiter = [&]() -> QCoro::Task<void> { inTime = co_await withTimeout(sleepFor(10s), 4s); };
        auto task = waiter();
        clock.advance(4s);
        QVERIFY(!inTime);
        clock.advance(6s); // let the late work end before the clock goes
    }

    void sharedResultJoinsConcurrentCallers() {
        Work w;
        SharedResult<int> shared;
        std::vector<int> results;
        auto caller = [&]() -> QCoro::Task<void> {
            results.push_back(co_await shared.run([&] { return gatedWork(&w, 42); }));
        };
        auto a = caller();
        auto b = caller();
        QVERIFY(shared.isPending());
        // The second caller found a run pending, so its own function was not called and both wait
        // for the first one's value.
        QCOMPARE(w.started, 1);
        w.gate.fire();
        QVERIFY(processEventsUntil([&] { return results.size() == 2; }));
        QCOMPARE(results, (std::vector<int>{42, 42}));
        QVERIFY(!shared.isPending());

        // After completion the next call starts afresh.
        auto c = caller();
        QCOMPARE(w.started, 2);
        w.gate.fire();
        QVERIFY(processEventsUntil([&] { return results.size() == 3; }));
    }

    void sharedResultFailureReachesEveryWaiter() {
        Work w;
        w.fail = true;
        SharedResult<int> shared;
        int failures = 0;
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                co_await shared.run([&] { return gatedWork(&w, 1); });
            } catch (const std::runtime_error &) {
                ++failures;
            }
        };
        auto a = caller();
        auto b = caller();
        w.gate.fire();
        QVERIFY(processEventsUntil([&] { return failures == 2; }));
        // Both callers saw the exception of one and the same run; the failure did not make the
        // second one try again.
        QCOMPARE(w.started, 1);
    }

    void detachedTaskHandsFailureToHook() {
        ManualClock clock;
        QString seenContext;
        QString seenWhat;
        setDetachedErrorHook([&](std::exception_ptr e, const QString &context) {
            seenContext = context;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                seenWhat = QString::fromUtf8(ex.what());
            }
        });
        runDetached(throwingWork(), QStringLiteral("test"));
        // The task is still in its 1 ms sleep, so the hook cannot have been called yet.
        QVERIFY(seenWhat.isEmpty());
        clock.advance(1ms);
        QCOMPARE(seenContext, QStringLiteral("test"));
        QCOMPARE(seenWhat, QStringLiteral("boom"));
        // The hook holds references to local variables of this test and must be removed before
        // they go.
        setDetachedErrorHook({});
    }

    void manualClockFiresTimersInDeadlineOrder() {
        ManualClock clock;
        QStringList order;
        auto a = clock.createTimer();
        auto b = clock.createTimer();
        // Each entry records the clock's time inside the callback. It has to be the timer's own
        // deadline, 2 or 5, and not the 10 that advance() is heading for.
        connect(a.get(), &ClockTimer::timeout, this,
                [&] { order << QStringLiteral("a@") + QString::number(clock.now().time().second()); });
        connect(b.get(), &ClockTimer::timeout, this,
                [&] { order << QStringLiteral("b@") + QString::number(clock.now().time().second()); });
        a->start(5s);
        b->start(2s);
        clock.advance(10s);
        QCOMPARE(order, (QStringList{QStringLiteral("b@2"), QStringLiteral("a@5")}));
        QCOMPARE(clock.now().time().second(), 10);
    }
};

TESSARO_TEST(AsyncHelpersTest)
#include "async_helpers_test.moc"
