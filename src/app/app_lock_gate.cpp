#include "app/app_lock_gate.h"

#include "app/app_lock_screen.h"
#include "core/async/detached.h"
#include "core/device/session_lock_monitor.h"
#include "core/providers/provider_container.h"
#include "core/security/app_lock_provider.h"
#include "shared/widgets/application_cover.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

AppLockGate::AppLockGate(ProviderContainer *container, QWidget *child, QWidget *parent)
    : QWidget(parent), m_lock(appLockProvider.notifier(*container)) {
    setObjectName(QStringLiteral("AppLockGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    connect(m_lock.get(), &NotifierBase::changed, this, &AppLockGate::follow);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppLockGate::applicationStateChanged);
    // A locked desktop session has left the application; its unlock is the return.
    m_session = SessionLockMonitor::create();
    connect(m_session.get(), &SessionLockMonitor::locked, this, [this] { m_away = true; });
    connect(m_session.get(), &SessionLockMonitor::unlocked, this, &AppLockGate::cameBack);
}

AppLockGate::~AppLockGate() {
    if (m_screen) {
        qApp->removeEventFilter(this);
        if (OverlayHost::of(m_screen)->cover() == m_screen) OverlayHost::of(m_screen)->setCover(nullptr);
        delete m_screen; // which lowers the application cover once the window is gone too
    }
}

void AppLockGate::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (window() != this && m_watchedWindow != window()) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    if (m_initializeScheduled) return;
    m_initializeScheduled = true;
    // The lock is evaluated once, after the first frame.
    QPointer<AppLockGate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) runDetached(self->m_lock->initialize(), QStringLiteral("app lock"));
    });
}

void AppLockGate::applicationStateChanged(Qt::ApplicationState state) {
    // On a desktop the application turns inactive whenever another window takes the focus;
    // only a hidden or suspended application (or a minimised or hidden window) has left
    // the foreground, and its next activation is the return.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        m_away = true;
    else if (state == Qt::ApplicationActive)
        cameBack();
}

void AppLockGate::cameBack() {
    if (!m_away) return;
    m_away = false;
    runDetached(m_lock->lockOnResume(), QStringLiteral("app lock"));
}

void AppLockGate::watchWindow(QObject *watched, QEvent *event) {
    QWidget *top = window();
    if (watched != top || top == this) return;
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (top->windowState() & Qt::WindowMinimized)
            m_away = true;
        else if (top->isVisible())
            cameBack();
        break;
    case QEvent::Hide:
        if (event->spontaneous()) m_away = true;
        break;
    case QEvent::Show:
        if (!(top->windowState() & Qt::WindowMinimized)) cameBack();
        break;
    default: break;
    }
}

void AppLockGate::follow() {
    const AppLockState state = m_lock->state();
    const bool show = state.initialized && state.locked;
    if (show && !m_screen) {
        // The screen covers the whole window, above the pages' dialogs and snack bars.
        QWidget *host = window();
        QWidget *focus = QApplication::focusWidget();
        m_focusBefore = focus && focus->window() == host ? focus : nullptr;
        m_routeBefore = OverlayHost::of(host)->topRoute();
        m_screen = new AppLockScreen(m_lock, host);
        m_screen->setLayoutDirection(layoutDirection());
        m_screen->setLocale(locale());
        OverlayHost::of(host)->setCover(m_screen);
        m_screen->show();
        // The application's other windows (file dialogs, message boxes) are held until the
        // unlock, popup menus close.
        ApplicationCover::instance().raise(m_screen);
        m_screen->setFocus(Qt::OtherFocusReason);
        qApp->installEventFilter(this);
        coverWindow();
    } else if (!show && m_screen) {
        qApp->removeEventFilter(this);
        AppLockScreen *screen = m_screen;
        m_screen = nullptr;
        OverlayHost *overlays = OverlayHost::of(screen);
        if (overlays->cover() == screen) overlays->setCover(nullptr);
        screen->hide();
        screen->deleteLater();
        uncoverWindow();
        // The held windows come back over the window, the one that had the keyboard with it.
        ApplicationCover::instance().lower(screen);
    }
}

void AppLockGate::coverWindow() {
    m_coverPending = false;
    if (!m_screen) return;
    QWidget *host = m_screen->parentWidget();
    if (!host) return;
    // What the toolkit told assistive technology of the page goes (a field's description reads
    // and sets its text, even to one that kept it from before): the kit describes it as covered.
    KitAccessibility::forgetDescriptionsBeneath(m_screen);
    for (QObject *child : host->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == m_screen || widget->isWindow() || !widget->isEnabled()) continue;
        widget->setEnabled(false);
        m_disabled.append(widget);
        // Assistive technology that holds the page is told it is gone from view.
        if (QAccessible::isActive()) {
            QAccessibleEvent hidden(widget, QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&hidden);
        }
    }
}

void AppLockGate::uncoverWindow() {
    // The page's stand-in descriptions go before assistive technology is told it is back.
    KitAccessibility::forgetStandIns();
    const QList<QPointer<QWidget>> disabled = std::exchange(m_disabled, {});
    for (const QPointer<QWidget> &widget : disabled) {
        if (!widget) continue;
        widget->setEnabled(true);
        if (QAccessible::isActive() && widget->isVisible()) {
            QAccessibleEvent shown(widget.data(), QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        }
    }
    // The keyboard goes back where it was, unless a dialog opened over it during the lock (the
    // unsent sales' question of a quit): that dialog asks now, and has it.
    const QPointer<QWidget> focus = std::exchange(m_focusBefore, nullptr);
    const QPointer<QWidget> routeBefore = std::exchange(m_routeBefore, nullptr);
    GlassModalRoute *top = OverlayHost::of(this)->topRoute();
    if (top && top != routeBefore && !(focus && top->isAncestorOf(focus)))
        top->setFocus(Qt::OtherFocusReason);
    else if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

bool AppLockGate::eventFilter(QObject *watched, QEvent *event) {
    watchWindow(watched, event);
    if (!m_screen || !watched->isWidgetType()) return false;
    // A page, dialog or snack bar added to the window while it is locked is covered too, once
    // it is built.
    if (event->type() == QEvent::ChildAdded && watched == m_screen->parentWidget() && !m_coverPending) {
        m_coverPending = true;
        QMetaObject::invokeMethod(this, &AppLockGate::coverWindow, Qt::QueuedConnection);
    }
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != m_screen->window()) return false;
    const bool onScreen = target == m_screen || m_screen->isAncestorOf(target);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        // The locked application reads no keys: only moving between the lock screen's own
        // keys and pressing them passes. A key meant for something beneath (a dialog opened
        // later took the focus) brings the focus back to the screen; Tab then goes on there.
        // The PIN's own keys (digits, Backspace, Enter) go to the screen wherever they were aimed.
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        const bool moves = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        const bool pin = AppLockScreen::isPinKey(keyEvent);
        if (!onScreen) {
            if (event->type() == QEvent::KeyPress) {
                m_screen->setFocus(Qt::OtherFocusReason);
                if (moves || pin) QCoreApplication::sendEvent(m_screen, event);
            }
            return true;
        }
        const bool allowed = moves || pin || key == Qt::Key_Space;
        return !allowed;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu: return !onScreen;
    default: return false;
    }
}
