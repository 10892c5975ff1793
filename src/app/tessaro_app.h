#pragma once

#include "core/account/unsent_work_guard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppBackDispatcher;
class DeepLinkService;
class DeepLinkSource;
class ProviderContainer;
class QSessionManager;
class QStackedLayout;
class RemoteConfig;

// The plain splash shown until the remote configuration's box is open: the application
// icon and a progress ring on navy.
class StartupSplash : public QWidget {
    Q_OBJECT
public:
    explicit StartupSplash(QWidget *parent = nullptr);

    bool hasPainted() const { return m_painted; }

Q_SIGNALS:
    // Once, when the splash has been painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_painted = false;
};

// The root view: starts the process-wide background work (the wallet and ledger refresh
// coordinators, the remote-configuration bootstrap, the connectivity listener that
// schedules a background sync, the deep-link listener, which also brings the window to the
// front when the application is launched again, the frame-budget monitor after the first
// frame) and shows the splash, then the routed application with every page wrapped
// right to left → lock gate → realtime listener → backdrop, banner, page, realtime watcher
// and forced-update overlay. It follows the theme controller: a new theme mode applies the
// theme again. It shows the checks of unsent work (UnsentWorkPrompt) and runs one before its
// window closes.
class TessaroApp : public QWidget {
    Q_OBJECT
public:
    // `deepLinks` is the platform's link source (not owned; none means no links arrive).
    TessaroApp(ProviderContainer *container, std::shared_ptr<RemoteConfig> remoteConfig,
               DeepLinkSource *deepLinks = nullptr, QWidget *parent = nullptr);
    ~TessaroApp() override;

    bool isReady() const { return m_ready; }
    AppBackDispatcher *backDispatcher() const { return m_back.get(); }

    // Shows the window restored from the task bar, raised and active (a later launch of the
    // application asks for this through the link source).
    void bringToFront();

    // The desktop session is about to end (the user logs out or shuts the machine down): the
    // active account's unsent work passes UnsentWorkGuard::mayEndSession with the session
    // manager's `allowsInteraction` and `cancel`, and this returns once it has decided (the
    // session manager waits for the answer, so the check runs in a loop of its own). When the
    // session may end, the window's close that follows from it (the toolkit closes the windows
    // as the application quits) is not asked about again; a close the user asks for himself,
    // or any close after he used the application again (the session's end was cancelled by
    // another application), asks again.
    // True when the session may end. The application's session-management signal
    // (commitDataRequest) comes here.
    bool checkSessionEnd(std::function<bool()> allowsInteraction, std::function<void()> cancel);

Q_SIGNALS:
    void readyChanged();

protected:
    bool event(QEvent *event) override;
    // Closing the window (also the application's quit, which closes it first) waits while the
    // active account holds unsent work: it is pushed, and what is left put to the user, whose
    // cancel keeps the application open (UnsentWorkGuard). While the account is held (a
    // restore still sending what it wrote), the window stays and says why.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> bootstrap(QPointer<TessaroApp> self, std::shared_ptr<RemoteConfig> config);
    static QCoro::Task<void> checkBeforeQuit(QPointer<TessaroApp> self);
    // A snack bar saying why the window or the session stays (a restore holds the account).
    void tellWhyItStays(const QString &refusal);
    // Whether the window may close at once: nothing of the active account is unsent, nor
    // anything kept outside the databases that the quit would lose.
    bool nothingUnsent() const;
    // The active account and what it has not sent (the empty id and nothing without one).
    std::pair<QString, UnsentWork> unsentNow() const;
#if QT_CONFIG(sessionmanager)
    void commitSessionData(QSessionManager &manager);
#endif
    void becomeReady();
    void listenConnectivity();
    void startDeepLinks(DeepLinkSource *source);
    void watchTheme();
    QWidget *buildRoutedApplication();

    ProviderContainer *m_container;
    std::shared_ptr<RemoteConfig> m_remoteConfig;
    bool m_ready = false;
    bool m_firstFrameSeen = false;
    std::optional<QString> m_snackAccount; // the active account the snack bars were shown for
    QStackedLayout *m_stack = nullptr;
    QWidget *m_splash = nullptr;
    QWidget *m_routed = nullptr;
    std::unique_ptr<AppBackDispatcher> m_back;
    QMetaObject::Connection m_connectivity;
    DeepLinkService *m_deepLinks = nullptr;
    bool m_quitChecking = false; // a check before closing the window runs
    bool m_quitAllowed = false;  // the check let the window close
    // What the end of the desktop session let go: the toolkit's close of the window after it,
    // with nothing more unsent, closes without a question. Dropped at the user's next key,
    // click or return to the application.
    std::optional<std::pair<QString, UnsentWork>> m_sessionEndLetGo;
    void forgetSessionEndLetGo();
    std::unique_ptr<QObject> m_userInputWatch;
};
