#include "app/tessaro_app.h"
#include "shared/widgets/progress_ring.h"

#include "app/app_lock_gate.h"
#include "app/app_redirect.h"
#include "app/app_router.h"
#include "app/app_texts.h"
#include "app/global_layers.h"
#include "core/account/account_database.h"
#include "core/account/account_events.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/unsent_work_guard.h"
#include "core/async/detached.h"
#include "core/async/outcome.h"
#include "core/config/remote_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/deeplink/deep_link_service.h"
#include "core/device/frame_budget_monitor.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/theme_mode_store.h"
#include "core/sync/ledger_refresh_coordinator.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/app_back_dispatcher.h"
#include "shared/navigation/page_snack_bars.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/unsent_work_prompt.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Calls `onInput` at each key or button the user presses anywhere in the application.
class UserInputWatch : public QObject {
public:
    explicit UserInputWatch(std::function<void()> onInput) : m_onInput(std::move(onInput)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (event->spontaneous() && m_onInput) m_onInput();
            break;
        default: break;
        }
        return false;
    }

private:
    std::function<void()> m_onInput;
};

// A layer stack: every child fills the whole area, later children on top.
class LayerStack : public QWidget {
public:
    explicit LayerStack(QWidget *parent = nullptr) : QWidget(parent) {
        m_layout = new QStackedLayout(this);
        m_layout->setStackingMode(QStackedLayout::StackAll);
        m_layout->setContentsMargins(0, 0, 0, 0);
    }
    void addLayer(QWidget *w) {
        m_layout->addWidget(w);
        w->raise();
    }

private:
    QStackedLayout *m_layout;
};

// The start-up splash's icon: a fixed square that paints its picture once it has one. Its
// size never depends on a font, so laying out the splash does not start the font database
// (fontconfig reads its whole configuration the first time text is measured), which waits
// until after the first frame.
class StartupSplashIcon : public QWidget {
public:
    explicit StartupSplashIcon(QWidget *parent) : QWidget(parent) {
        setFixedSize(112, 112);
        KitAccessibility::setDecorative(this);
    }
    void setPicture(const QPixmap &picture) {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (m_picture.isNull()) return;
        QPainter painter(this);
        const QSize size = m_picture.deviceIndependentSize().toSize();
        painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                           m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

StartupSplash::StartupSplash(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StartupSplash"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *icon = new StartupSplashIcon(this);
    icon->setObjectName(QStringLiteral("splashIcon"));
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    // The icon is decoded once the navy page is on screen: reading an image is the costliest
    // step of the first frame. The 128 px copy spares decoding 512 px.
    connect(
        this, &StartupSplash::firstPainted, icon,
        [icon] {
            const QPixmap pm(QStringLiteral(":/icon/splash_icon_128.png"));
            if (!pm.isNull()) icon->setPicture(pm.scaled(112, 112, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        },
        Qt::QueuedConnection);
    outer->addSpacing(28);
    outer->addWidget(new ProgressRing(QColor(255, 255, 255, 178), 22, this), 0, Qt::AlignHCenter);
    outer->addStretch();
}

void StartupSplash::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), QColor(0xFF002B5B));
    if (m_painted) return;
    m_painted = true;
    Q_EMIT firstPainted();
}

TessaroApp::TessaroApp(ProviderContainer *container, std::shared_ptr<RemoteConfig> remoteConfig,
                       DeepLinkSource *deepLinks, QWidget *parent)
    : QWidget(parent), m_container(container), m_remoteConfig(std::move(remoteConfig)) {
    setObjectName(QStringLiteral("TessaroApp"));
    setWindowTitle(AppTexts::appTitle);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The redirect guards every navigation from the first, a launch link's included.
    appRouter().setGlobalRedirect(appRedirect);
    WalletRefreshCoordinator::instance().setContainer(m_container);
    LedgerRefreshCoordinator::instance();
    runDetached(bootstrap(QPointer<TessaroApp>(this), m_remoteConfig), QStringLiteral("bootstrap"));
    // The start-up splash stands in only while the bootstrap still waits; when it has finished
    // at once, the routed splash is already the first page.
    if (!m_ready) {
        m_splash = new StartupSplash(this);
        m_stack->addWidget(m_splash);
    }
    listenConnectivity();
    startDeepLinks(deepLinks);
    watchTheme();
    new UnsentWorkPrompt(this);
    window()->installEventFilter(this);
#if QT_CONFIG(sessionmanager)
    // The session manager waits for the slot's return: a direct call, whatever the thread.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &TessaroApp::commitSessionData, Qt::DirectConnection);
#endif
    // The user back in the application: a session end that let the unsent work go did not
    // happen after all (another application cancelled it), and a close asks again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) forgetSessionEndLetGo();
    });
    // A message of one account never stands over the next account's pages.
    m_snackAccount = AccountManager::instance().activeAccountId();
    connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, this, [this] {
        const std::optional<QString> now = AccountManager::instance().activeAccountId();
        if (now == m_snackAccount) return;
        m_snackAccount = now;
        OverlayHost::of(this)->clearSnackBars();
    });
}

TessaroApp::~TessaroApp() {
    disconnect(m_connectivity);
    if (m_deepLinks) m_deepLinks->dispose();
}

void TessaroApp::startDeepLinks(DeepLinkSource *source) {
    if (!source) return;
    connect(source, &DeepLinkSource::activationRequested, this, &TessaroApp::bringToFront);
    m_deepLinks = new DeepLinkService([](const QString &location) { appRouter().go(location); }, source, this);
    runDetached(m_deepLinks->start(), QStringLiteral("deep links"));
}

void TessaroApp::bringToFront() {
    // The application may stand inside the window that showed the start-up splash.
    QWidget *top = window();
    if (top->isMinimized()) top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
}

void TessaroApp::watchTheme() {
    if (!m_container) return;
    // Every routed page reads the one application theme; a new mode applies it again.
    m_container->listen(themeProvider, this, [](ThemeMode) {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) applyApplicationTheme(*app);
    });
}

QCoro::Task<void> TessaroApp::bootstrap(QPointer<TessaroApp> self, std::shared_ptr<RemoteConfig> config) {
    // Opens the remote configuration's box, with no time limit; an error still ends the splash.
    try {
        if (config) co_await config->init();
    } catch (...) {
    }
    if (self) self->becomeReady();
}

void TessaroApp::listenConnectivity() {
    ProviderContainer *container = m_container;
    m_connectivity = connect(&ConnectivityService::instance(), &ConnectivitySource::changed, this,
                             [container](const QList<ConnectivityKind> &kinds) {
                                 if (ConnectivitySource::isConnected(kinds)) scheduleBackgroundSync(container);
                             });
}

void TessaroApp::becomeReady() {
    if (m_ready) return;
    m_ready = true;
    Router &router = appRouter();
    m_back = std::make_unique<AppBackDispatcher>(&router);
    m_back->setActiveRoleSource([]() -> std::optional<QString> {
        const auto account = AccountManager::instance().activeAccount();
        if (!account) return std::nullopt;
        return account->role;
    });
    m_back->watch(this);
    AppBackButton::installAsAppBarLeading();
    m_routed = buildRoutedApplication();
    m_stack->addWidget(m_routed);
    m_stack->setCurrentWidget(m_routed);
    bindSnackBarsToPages(&router, this);
    if (m_splash) m_splash->deleteLater();
    m_splash = nullptr;
    if (router.currentLocation().isEmpty()) router.go(QStringLiteral("/"));
    Q_EMIT readyChanged();
}

QWidget *TessaroApp::buildRoutedApplication() {
    Router &router = appRouter();
    auto *layers = new LayerStack();
    auto *backdrop = new LiquidGlassBackground(layers);
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    layers->addLayer(backdrop);
    auto *column = new QWidget(layers);
    column->setObjectName(QStringLiteral("pageColumn"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new GlobalAnnouncementBanner(m_container, column));
    columnLayout->addWidget(new UnsentWorkLossNotice(column));
    columnLayout->addWidget(router.view(), 1);
    layers->addLayer(column);
    auto *watcher = new QWidget(layers); // keeps the realtime connection in step with the active account
    watcher->setObjectName(QStringLiteral("RealtimeWatcher"));
    watcher->setAttribute(Qt::WA_TransparentForMouseEvents);
    watcher->hide();
    if (m_container) m_container->listen(realtimeLifecycleProvider, watcher, [](std::monostate) {});
    layers->addLayer(watcher);
    layers->addLayer(new ForceUpdateOverlay(m_container, layers));
    auto *gate = new AppLockGate(m_container, new RealtimeNoticeListener(m_container, layers));
    gate->setLayoutDirection(Qt::RightToLeft);
    gate->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    return gate;
}

std::pair<QString, UnsentWork> TessaroApp::unsentNow() const {
    const AccountManager &manager = AccountManager::instance();
    const std::optional<QString> active = manager.isOpen() ? manager.activeAccountId() : std::nullopt;
    if (!active || active->isEmpty()) return {};
    return {*active, UnsentWork::in(AccountDatabase::forAccount(*active))};
}

bool TessaroApp::nothingUnsent() const {
    return unsentNow().second.isEmpty() && UnsentWorkGuard::unsentElsewhere(AccountLeaving::quit).isEmpty();
}

#if QT_CONFIG(sessionmanager)
void TessaroApp::commitSessionData(QSessionManager &manager) {
    QPointer<QSessionManager> session(&manager);
    checkSessionEnd([session] { return session && session->allowsInteraction(); },
                    [session] {
                        if (session) session->cancel();
                    });
}
#endif

bool TessaroApp::checkSessionEnd(std::function<bool()> allowsInteraction, std::function<void()> cancel) {
    QPointer<TessaroApp> self(this);
    forgetSessionEndLetGo();
    QCoro::Task<bool> checking =
        UnsentWorkGuard::instance().mayEndSession(m_container, std::move(allowsInteraction), std::move(cancel));
    auto outcome = std::make_shared<async_detail::Outcome<bool>>();
    async_detail::driveInto<bool>(std::move(checking), outcome);
    if (!outcome->done) {
        // Until the check answers: at most the guard's short push, then the user's answer.
        QEventLoop loop;
        connect(&outcome->signal, &CompletionSignal::fired, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A loop ended by the application's own end leaves no answer: nothing is cancelled then.
    const bool mayEnd = !outcome->done || outcome->error || outcome->value.value_or(true);
    if (!self) return mayEnd;
    if (mayEnd) {
        m_sessionEndLetGo = unsentNow();
        // The user at work in the application again: the session did not end after all.
        m_userInputWatch = std::make_unique<UserInputWatch>([self] {
            if (self) self->forgetSessionEndLetGo();
        });
        qApp->installEventFilter(m_userInputWatch.get());
    } else if (const std::optional<QString> refusal = AccountHold::refusal()) {
        // The session stays for a restore that still sends what it wrote: say so, as a close does.
        tellWhyItStays(*refusal);
    }
    return mayEnd;
}

void TessaroApp::forgetSessionEndLetGo() {
    m_sessionEndLetGo.reset();
    // Deleted later: this may run inside the watch's own filter.
    if (m_userInputWatch) m_userInputWatch.release()->deleteLater();
}

void TessaroApp::tellWhyItStays(const QString &refusal) {
    SnackBarData why;
    why.message = refusal;
    OverlayHost::of(this)->showSnackBar(why);
}

bool TessaroApp::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Close || watched != window() || m_quitAllowed)
        return QWidget::eventFilter(watched, event);
    // The end of the desktop session let this go, and nothing more is unsent since: the toolkit
    // closes the window as the session ends. A close the user asks of the window himself (the
    // window system's, spontaneous) means the session goes on, and asks again.
    if (m_sessionEndLetGo && !event->spontaneous() && *m_sessionEndLetGo == unsentNow())
        return QWidget::eventFilter(watched, event);
    if (event->spontaneous()) forgetSessionEndLetGo();
    // A restore holds the account while what it wrote is not on the server yet, and those
    // rows are not counted as unsent until their push fails: the window waits for its end.
    if (const std::optional<QString> refusal = AccountHold::refusal()) {
        event->ignore();
        tellWhyItStays(*refusal);
        return true;
    }
    if (nothingUnsent()) return QWidget::eventFilter(watched, event);
    event->ignore();
    if (!m_quitChecking) runDetached(checkBeforeQuit(QPointer<TessaroApp>(this)), QStringLiteral("quit check"));
    return true;
}

QCoro::Task<void> TessaroApp::checkBeforeQuit(QPointer<TessaroApp> self) {
    self->m_quitChecking = true;
    QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(self->m_container, AccountLeaving::quit);
    const bool mayQuit = co_await std::move(asking);
    if (!self) co_return;
    self->m_quitChecking = false;
    if (!mayQuit) co_return;
    // The last window closing ends the application.
    self->m_quitAllowed = true;
    self->window()->close();
    if (self) self->m_quitAllowed = false;
}

bool TessaroApp::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    // A top-level widget draws its whole frame while it handles the update request (its
    // children may cover it entirely, so its own paint event is not a reliable sign).
    const bool drawn = event->type() == QEvent::Paint || (event->type() == QEvent::UpdateRequest && isVisible());
    if (drawn && !m_firstFrameSeen) {
        // The frame-budget monitor starts after the first frame has been drawn.
        m_firstFrameSeen = true;
        QTimer::singleShot(0, this, [] { FrameBudgetMonitor::start(); });
    }
    return handled;
}
