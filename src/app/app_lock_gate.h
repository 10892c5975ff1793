#pragma once

#include "app/app_lock_screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppLockNotifier;
class ProviderContainer;
class SessionLockMonitor;

// Holds every page under the app lock. After its first frame it asks the lock to evaluate
// itself once; every return of the application to the foreground is reported to the
// lock: an activation after the application was hidden or suspended, after its window was
// minimised or hidden, or the unlock of the user's desktop session; not a mere change of
// focus between windows. While the lock is evaluated and locked, an AppLockScreen covers
// the whole window (dialogs and snack bars too) and the keyboard and pointer reach nothing
// beneath it; the wrapped content stays built underneath and keeps its state.
class AppLockGate : public QWidget {
    Q_OBJECT
public:
    AppLockGate(ProviderContainer *container, QWidget *child, QWidget *parent = nullptr);
    ~AppLockGate() override;

    // The lock screen while it is shown.
    AppLockScreen *lockScreen() const { return m_screen; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void watchWindow(QObject *watched, QEvent *event);
    void cameBack();
    void follow();

    std::shared_ptr<AppLockNotifier> m_lock;
    QPointer<AppLockScreen> m_screen;
    bool m_initializeScheduled = false;
    // The application left the foreground; its next activation locks.
    bool m_away = false;
    QPointer<QWidget> m_watchedWindow;
    std::unique_ptr<SessionLockMonitor> m_session;
};
