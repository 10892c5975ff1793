/*
 * Tracks the keys of running actions and brings the bound widgets in line after each change.
 * Whether a key is added, removed or the whole set replaced, the path ends in refreshBindings(),
 * which applies the bindings and then calls actionBusyChanged(). An action may outlive its screen,
 * so the end of a run reaches the mixin only through a weak pointer.
 */
#include "shared/widgets/action_busy_mixin.h"

#include "shared/widgets/action_button_stack.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_buttons.h"

// The mixin holds the lasting strong reference, so lock() fails once it is destroyed.
ActionBusyMixin::ActionBusyMixin() : m_alive(std::make_shared<ActionBusyMixin *>(this)) {}

ActionBusyMixin::~ActionBusyMixin() = default;

bool ActionBusyMixin::isActionBusy(const std::optional<QString> &key) const {
    return key ? m_busy.contains(*key) : !m_busy.isEmpty();
}

QCoro::Task<bool> ActionBusyMixin::runActionBusy(QString key, std::function<QCoro::Task<void>()> action) {
    if (m_busy.contains(key)) co_return false;
    const std::weak_ptr<ActionBusyMixin *> alive = m_alive;
    beginAction(key);
    try {
        QCoro::Task<void> task = action();
        co_await std::move(task);
    } catch (...) {
        if (const auto self = alive.lock()) (*self)->endAction(key);
        throw;
    }
    if (const auto self = alive.lock()) (*self)->endAction(key);
    co_return true;
}

void ActionBusyMixin::beginAction(const QString &key) {
    m_busy.insert(key);
    refreshBindings();
}

void ActionBusyMixin::endAction(const QString &key) {
    m_busy.remove(key);
    refreshBindings();
}

void ActionBusyMixin::showBusyActions(const QSet<QString> &keys) {
    // An unchanged set triggers no refresh; a different one replaces the old keys instead of
    // adding to them.
    if (keys == m_busy) return;
    m_busy = keys;
    refreshBindings();
}

void ActionBusyMixin::bind(QWidget *widget, std::function<void(QWidget *, const ActionBusyMixin &)> apply) {
    // Applied once now, so a button bound during a run starts out right.
    apply(widget, *this);
    m_bindings.append(Binding{widget, std::move(apply)});
}

void ActionBusyMixin::bindActionButton(AppButton *button, const QString &key, std::function<void()> onPressed) {
    bind(button, [key, onPressed = std::move(onPressed)](QWidget *w, const ActionBusyMixin &busy) {
        auto *b = static_cast<AppButton *>(w);
        b->setLoading(busy.isActionBusy(key));
        // Asked without a key: any running action blocks the press, while the spinner follows this
        // key alone.
        b->setOnPressed(busy.isActionBusy() ? std::function<void()>() : onPressed);
    });
}

void ActionBusyMixin::bindActionButton(GlassFilledButton *button, const QString &key, std::function<void()> onPressed) {
    bind(button, [key, onPressed = std::move(onPressed)](QWidget *w, const ActionBusyMixin &busy) {
        auto *b = static_cast<GlassFilledButton *>(w);
        b->setLoading(busy.isActionBusy(key));
        b->setOnTap(busy.isActionBusy() ? std::function<void()>() : onPressed);
    });
}

void ActionBusyMixin::bindActionStack(ActionButtonStack *stack) {
    bind(stack, [](QWidget *w, const ActionBusyMixin &busy) {
        static_cast<ActionButtonStack *>(w)->setBusy(busy.isActionBusy());
    });
}

void ActionBusyMixin::refreshBindings() {
    // Bindings of buttons that are gone drop out.
    m_bindings.removeIf([](const Binding &b) { return b.widget.isNull(); });
    // Iterates over a copy, so a callback that binds another widget does not disturb the loop. The
    // pointer is tested again because an earlier callback may have deleted the widget.
    const QList<Binding> bindings = m_bindings;
    for (const Binding &b : bindings) {
        if (b.widget) b.apply(b.widget, *this);
    }
    actionBusyChanged();
}
