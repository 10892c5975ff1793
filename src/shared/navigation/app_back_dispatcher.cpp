/*
 * Turns a back request into one step, tried in a fixed order: close an overlay, pop a page, step
 * back in the sign-in flow, ask about leaving on a home page, or else go to that home. The event
 * filter recognises the key or mouse button and starts the coroutine that does this work. The
 * coroutine returns true whichever step applied, and while the exit question is open a flag makes
 * further requests do nothing.
 */
#include "shared/navigation/app_back_dispatcher.h"

#include "core/async/detached.h"
#include "shared/navigation/nav_texts.h"
#include "shared/navigation/router.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The dialog's constructor looks the buttons up by these object names, so both places must change
// together.
QList<QWidget *> exitActions() {
    auto *stayButton = new QPushButton(NavTexts::stayInApp);
    stayButton->setObjectName(QStringLiteral("stayButton"));
    stayButton->setFlat(true);
    auto *leaveButton = new QPushButton(NavTexts::exitAction);
    leaveButton->setObjectName(QStringLiteral("exitButton"));
    leaveButton->setStyleSheet(
        QStringLiteral("QPushButton{background:#0047AB;color:white;border:none;border-radius:10px;padding:8px 18px}"));
    return {stayButton, leaveButton};
}

void closeRouteOf(QWidget *body, bool result) {
    if (GlassModalRoute *route = GlassModalRoute::of(body)) route->close(result);
}

} // namespace

ExitConfirmDialog::ExitConfirmDialog(QWidget *parent)
    : GlassAlertDialog(NavTexts::exitTitle, NavTexts::exitQuestion, exitActions(), parent) {
    setObjectName(QStringLiteral("exitConfirmDialog"));
    // The buttons went straight into the base constructor's argument, so they are found again by
    // name; this relies on the base having made them descendants of the dialog.
    m_stay = findChild<QAbstractButton *>(QStringLiteral("stayButton"));
    m_exit = findChild<QAbstractButton *>(QStringLiteral("exitButton"));
    Q_ASSERT(m_stay && m_exit);
    connect(m_stay, &QAbstractButton::clicked, this, [this] { closeRouteOf(this, false); });
    connect(m_exit, &QAbstractButton::clicked, this, [this] { closeRouteOf(this, true); });
}

AppBackDispatcher::AppBackDispatcher(Router *router, QObject *parent) : QObject(parent), m_router(router) {
    m_exit = [] { QCoreApplication::quit(); };
}

// Seller is tested first, so it wins when path and role disagree: "/buyer/orders" with role
// "seller" gives "/seller/home". An absent role equals neither name and leaves the path to decide.
QString AppBackDispatcher::roleHome(const QString &path, const std::optional<QString> &role) {
    if (path.startsWith(QStringLiteral("/seller/")) || role == QStringLiteral("seller"))
        return QStringLiteral("/seller/home");
    if (path.startsWith(QStringLiteral("/buyer/")) || role == QStringLiteral("buyer"))
        return QStringLiteral("/buyer/home");
    return QStringLiteral("/landing");
}

// Compares whole paths, so the query must be cut off beforehand: "/login?signup=1" as it stands
// would match nothing.
std::optional<QString> AppBackDispatcher::signInStepBack(const QString &path) {
    if (path == QStringLiteral("/profile-setup")) return QStringLiteral("/role-selection");
    if (path == QStringLiteral("/role-selection")) return QStringLiteral("/login?signup=1");
    if (path == QStringLiteral("/otp")) return QStringLiteral("/login");
    if (path == QStringLiteral("/login")) return QStringLiteral("/landing");
    return std::nullopt;
}

QCoro::Task<bool> AppBackDispatcher::invokeCallback(bool) { return handle(QPointer<AppBackDispatcher>(this)); }

bool AppBackDispatcher::closeTopOverlay() {
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    // The window's glass dialogs and sheets: back closes the top one (one that may not be
    // dismissed stays, and the request is still taken so the page beneath stays too).
    QWidget *view = m_router ? m_router->view() : nullptr;
    if (view) {
        if (GlassModalRoute *top = OverlayHost::of(view)->topRoute()) {
            if (top->isDismissible()) top->dismiss();
            return true;
        }
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }
    return false;
}

// Static, with the guarded pointer kept in the coroutine's frame, because the dispatcher may be
// destroyed while the exit question waits; self is therefore tested again after the wait.
QCoro::Task<bool> AppBackDispatcher::handle(QPointer<AppBackDispatcher> self) {
    if (!self || self->m_exitDialogOpen) co_return true;
    // The default handling first: an open dialog or sheet, then the top page.
    if (self->closeTopOverlay()) co_return true;
    if (!self->m_router) co_return true;
    if (self->m_router->pop()) co_return true;

    const QString path = locations::pathOf(self->m_router->currentLocation());
    const std::optional<QString> role = self->m_role ? self->m_role() : std::nullopt;
    const QString home = roleHome(path, role);
    if (const auto step = signInStepBack(path)) {
        self->m_router->go(*step);
        co_return true;
    }
    // roleHome() never gives "/", so that path is tested apart. On "/landing" without a role the
    // question appears; with role "seller" the home is "/seller/home", and the user is taken there
    // instead.
    if (path == home || path == QStringLiteral("/")) {
        QWidget *view = self->m_router->view();
        if (!view || !view->isVisible()) co_return true;
        self->m_exitDialogOpen = true;
        auto *dialog = new ExitConfirmDialog;
        self->m_dialog = dialog;
        std::optional<bool> leave;
        try {
            leave = co_await showGlassDialog<bool>(view, dialog);
        } catch (...) {
            // Without this reset a dialog that failed would leave the flag set, and every later
            // request would be dropped at the top.
            if (self) self->m_exitDialogOpen = false;
            throw;
        }
        if (!self) co_return true;
        self->m_exitDialogOpen = false;
        // A dismissed dialog (a tap outside) counts as staying.
        if (leave.value_or(false) && self->m_exit) self->m_exit();
        co_return true;
    }
    self->m_router->go(home);
    co_return true;
}

void AppBackDispatcher::watch(QWidget *window) {
    m_window = window;
    // The filter sits on the application because key events go to the focused widget first, and a
    // filter on the window alone would miss those a child accepts.
    qApp->installEventFilter(this);
}

bool AppBackDispatcher::eventFilter(QObject *watched, QEvent *event) {
    if (!m_window) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // isAncestorOf() holds only within one window, so events of separate top-level dialogs pass
    // through untouched.
    if (!w || (w != m_window && !m_window->isAncestorOf(w))) return false;
    bool back = false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        back = key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        back = static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    }
    if (!back) return false;
    // A filter cannot wait for a coroutine, so the request runs detached and the event is consumed
    // at once.
    runDetached(invokeCallback(), QStringLiteral("back"));
    return true;
}
