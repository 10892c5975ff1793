#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActionButtonStack;
class AppButton;
class GlassFilledButton;

// Runs a screen's named actions one at a time per name and keeps the screen's action
// buttons in step: while any action runs every bound button takes no presses, and the
// button of the running action shows its spinner. A screen mixes it in next to its widget
// base (class DetailScreen : public QWidget, public ActionBusyMixin) and binds its buttons;
// it may override actionBusyChanged() to refresh anything else.
class ActionBusyMixin {
public:
    ActionBusyMixin();
    virtual ~ActionBusyMixin();
    ActionBusyMixin(const ActionBusyMixin &) = delete;
    ActionBusyMixin &operator=(const ActionBusyMixin &) = delete;

    // With a key, whether that action runs; without one, whether any action runs.
    bool isActionBusy(const std::optional<QString> &key = std::nullopt) const;
    QSet<QString> busyActionKeys() const { return m_busy; }

    // Runs `action` under `key`. When the key already runs, completes at once with nothing
    // and the action is not started. Otherwise the key is busy until the action ends;
    // completes with its result, or passes its error on after the key is freed. When the
    // screen is gone by then, only the result or the error travels on.
    template<typename T>
    QCoro::Task<std::optional<T>> runActionBusy(QString key, std::function<QCoro::Task<T>()> action) {
        if (m_busy.contains(key)) co_return std::nullopt;
        const std::weak_ptr<ActionBusyMixin *> alive = m_alive;
        beginAction(key);
        std::optional<T> result;
        try {
            QCoro::Task<T> task = action();
            result = co_await std::move(task);
        } catch (...) {
            if (const auto self = alive.lock()) (*self)->endAction(key);
            throw;
        }
        if (const auto self = alive.lock()) (*self)->endAction(key);
        co_return result;
    }
    // The same for an action without a result: completes with whether the action ran.
    QCoro::Task<bool> runActionBusy(QString key, std::function<QCoro::Task<void>()> action);

    // For a screen whose state holder runs the actions: the running keys as the holder's
    // state has them (the bound buttons follow).
    void showBusyActions(const QSet<QString> &keys);

    // Keeps a button in step: it presses `onPressed` only while no action runs, and shows
    // its spinner while `key` runs.
    void bindActionButton(AppButton *button, const QString &key, std::function<void()> onPressed);
    void bindActionButton(GlassFilledButton *button, const QString &key, std::function<void()> onPressed);
    // Dims the stack while any action runs.
    void bindActionStack(ActionButtonStack *stack);

protected:
    // Called after the set of running keys changed and the bound buttons followed.
    virtual void actionBusyChanged() {}

private:
    void beginAction(const QString &key);
    void endAction(const QString &key);
    void refreshBindings();

    struct Binding {
        QPointer<QWidget> widget;
        std::function<void(QWidget *, const ActionBusyMixin &)> apply;
    };
    void bind(QWidget *widget, std::function<void(QWidget *, const ActionBusyMixin &)> apply);

    QSet<QString> m_busy;
    QList<Binding> m_bindings;
    std::shared_ptr<ActionBusyMixin *> m_alive;
};
