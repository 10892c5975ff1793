/*
 * Checks that an action run under a key keeps every bound button from being pressed until it ends,
 * and that its result or error reaches whoever awaits it. Each action stops at a Gate that the
 * test opens, so the busy state can be looked at in between. The double-click test goes through
 * the buttons of ReviewScreen, while the others call runActionBusy themselves and hold the
 * returned task. An action keeps a bare pointer to its gate, so the gate has to outlive the run.
 */
#include "control_test_kit.h"

#include "core/async/completion_signal.h"
#include "core/async/detached.h"
#include "shared/widgets/action_busy_mixin.h"
#include "shared/widgets/action_button_stack.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/strings.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTest>

#include <stdexcept>

namespace {

// Something an action waits for, opened by the test.
struct Gate {
    // Awaiting a signal resumes on an emission that comes after the wait began, so the tests fire
    // this only once the action has started.
    CompletionSignal opened;
    // Read after the wait, so it decides the outcome at the moment the gate opens.
    bool failing = false;
    // Counted before the wait, so a refused run shows as an unchanged number while the first is
    // still suspended.
    int started = 0;
};

// QCoro tasks start at once: the call itself runs up to the co_await, which is why `started` can
// be checked without turning the event loop.
QCoro::Task<int> waitAtGate(Gate *gate, int value) {
    ++gate->started;
    co_await qCoro(&gate->opened, &CompletionSignal::fired);
    if (gate->failing) throw std::runtime_error("payment_review_failed");
    co_return value;
}

QCoro::Task<void> nothingToDo() { co_return; }

// A review screen with a confirm and a reject button in a stack, as the installment
// detail builds them.
class ReviewScreen : public QWidget, public ActionBusyMixin {
public:
    explicit ReviewScreen(Gate *gate) : m_gate(gate) {
        confirm = new AppButton({.label = S::confirmPayment, .tooltip = S::confirmPaymentTooltip});
        reject = new BusyOutlinedButton({.label = S::rejectPayment, .tooltip = S::rejectPaymentTooltip});
        stack = new ActionButtonStack({confirm, reject});
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(stack);
        bindActionButton(confirm, QStringLiteral("confirm"), [this] { start(QStringLiteral("confirm")); });
        bindActionButton(reject, QStringLiteral("reject"), [this] { start(QStringLiteral("reject")); });
        bindActionStack(stack);
    }

    // A click handler cannot await, so the run is detached and `run` deals with its errors itself.
    void start(const QString &key) { runDetached(run(this, key), QStringLiteral("ReviewScreen")); }
    // The key is taken by value because the coroutine frame outlives the caller's temporary
    // string; a reference would dangle after the first suspension.
    static QCoro::Task<void> run(ReviewScreen *self, QString key) {
        Gate *gate = self->m_gate;
        std::function<QCoro::Task<int>()> action = [gate] { return waitAtGate(gate, 7); };
        try {
            co_await self->runActionBusy<int>(key, action);
        } catch (const std::exception &) {
            // The screen would show the error's message here.
        }
    }

    // Goes up once when a run begins and once when it ends.
    int changes = 0;
    AppButton *confirm;
    BusyOutlinedButton *reject;
    ActionButtonStack *stack;

protected:
    void actionBusyChanged() override { ++changes; }

private:
    Gate *m_gate;
};

} // namespace

class ActionBusyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doubleClickStartsOneActionAndDisablesEveryButton() {
        Gate gate;
        auto *screen = new ReviewScreen(&gate);
        auto host = activeHost(screen);
        QVERIFY(screen->confirm->isPressable());
        QVERIFY(screen->reject->isTappable());
        QTest::mouseClick(screen->confirm->glassButton(), Qt::LeftButton);
        // The first run is still suspended at the gate, so this click meets a busy screen and must
        // not call the action again.
        QTest::mouseClick(screen->confirm->glassButton(), Qt::LeftButton);
        QCOMPARE(gate.started, 1);
        QVERIFY(screen->isActionBusy(QStringLiteral("confirm")));
        QVERIFY(screen->isActionBusy());
        QVERIFY(!screen->isActionBusy(QStringLiteral("reject")));
        // The running button spins; every button takes no presses; the stack is dimmed.
        QVERIFY(screen->confirm->isLoading());
        QVERIFY(!screen->confirm->isPressable());
        QVERIFY(!screen->reject->isTappable());
        QVERIFY(!screen->reject->isLoading());
        QVERIFY(screen->stack->isBusy());
        QVERIFY(screen->stack->veil()->isVisible());
        // Mouse events pass through the veil, so it is the buttons' own state that refuses a
        // press, not the veil covering them.
        QVERIFY(screen->stack->veil()->testAttribute(Qt::WA_TransparentForMouseEvents));
        gate.opened.fire();
        QVERIFY(processEventsUntil([&] { return !screen->isActionBusy(); }));
        QVERIFY(screen->confirm->isPressable());
        QVERIFY(screen->reject->isTappable());
        QVERIFY(!screen->confirm->isLoading());
        QVERIFY(!screen->stack->veil()->isVisible());
        // One change for the start and one for the end; the refused click adds none.
        QCOMPARE(screen->changes, 2);
    }

    void aSecondRunUnderTheSameKeyCompletesAtOnceWithNothing() {
        Gate gate;
        ReviewScreen screen(&gate);
        std::function<QCoro::Task<int>()> action = [&gate] { return waitAtGate(&gate, 7); };
        // Held rather than awaited: the gate is still shut, so awaiting here would not finish.
        QCoro::Task<std::optional<int>> first = screen.runActionBusy<int>(QStringLiteral("confirm"), action);
        QVERIFY(screen.isActionBusy(QStringLiteral("confirm")));
        QCOMPARE(awaitTask(screen.runActionBusy<int>(QStringLiteral("confirm"), action)), std::nullopt);
        // Another key may run beside it; any running key makes the screen busy.
        std::function<QCoro::Task<void>()> other = [] { return nothingToDo(); };
        // An action without a result reports true when it ran, which tells it from a refused one.
        QVERIFY(awaitTask(screen.runActionBusy(QStringLiteral("request_delete"), other)));
        QCOMPARE(gate.started, 1);
        gate.opened.fire();
        QCOMPARE(awaitTask(std::move(first)), std::optional<int>(7));
        QVERIFY(!screen.isActionBusy());
    }

    void aFailingActionFreesItsKeyAndReachesTheCaller() {
        Gate gate;
        gate.failing = true;
        ReviewScreen screen(&gate);
        std::function<QCoro::Task<int>()> action = [&gate] { return waitAtGate(&gate, 7); };
        QCoro::Task<std::optional<int>> run = screen.runActionBusy<int>(QStringLiteral("reject"), action);
        QVERIFY(!screen.reject->isTappable());
        gate.opened.fire();
        // The error comes out of the awaited task, and the checks below show that the key was
        // released on this path too.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(std::move(run)));
        QVERIFY(screen.busyActionKeys().isEmpty());
        QVERIFY(screen.reject->isTappable());
        QVERIFY(screen.confirm->isPressable());
    }

    void anActionOutlivingItsScreenStillDeliversItsResult() {
        Gate gate;
        auto *screen = new ReviewScreen(&gate);
        std::function<QCoro::Task<int>()> action = [&gate] { return waitAtGate(&gate, 9); };
        QCoro::Task<std::optional<int>> run = screen->runActionBusy<int>(QStringLiteral("confirm_tx"), action);
        // The screen goes while the run is suspended. The coroutine frame belongs to the task in
        // `run`, not to the screen, so the 9 can still be delivered.
        delete screen;
        gate.opened.fire();
        QCOMPARE(awaitTask(std::move(run)), std::optional<int>(9));
    }
};

TESSARO_TEST(ActionBusyTest)
#include "action_busy_test.moc"
