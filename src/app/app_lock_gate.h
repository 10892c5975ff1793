#pragma once

#include "app/app_lock_screen.h"

#include <QList>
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
// beneath it; the wrapped content stays built underneath and keeps its state. Everything
// else in the window is disabled meanwhile (so no press of assistive technology reaches it)
// and the kit tells assistive technology nothing of it, not even through a description it
// kept from before the lock (a focused field's would read and set its text). The screen
// stands for the whole application (ApplicationCover): its other windows (a file dialog, a
// message box) are held out of sight, out of reach of input and of assistive technology, and
// one that would show during the lock waits; open popup menus close. The unlock gives
// everything back as it was, the keyboard focus where it stood.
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
    // Disables what stands beside the lock screen in its window (again for anything added
    // while locked); the unlock enables what it disabled.
    void coverWindow();
    void uncoverWindow();

    std::shared_ptr<AppLockNotifier> m_lock;
    QPointer<AppLockScreen> m_screen;
    bool m_initializeScheduled = false;
    // The application left the foreground; its next activation locks.
    bool m_away = false;
    QPointer<QWidget> m_watchedWindow;
    // While locked: what the lock disabled, and where the keyboard focus stood before.
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focusBefore;
    // The dialog on top when the lock came: one opened over it during the lock has the
    // keyboard after the unlock.
    QPointer<QWidget> m_routeBefore;
    bool m_coverPending = false;
    std::unique_ptr<SessionLockMonitor> m_session;
};
