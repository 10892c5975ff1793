#include "shared/navigation/app_back_dispatcher.h"

#include "core/async/detached.h"
#include "shared/navigation/nav_texts.h"
#include "shared/navigation/router.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

ExitConfirmDialog::ExitConfirmDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("exitConfirmDialog"));
    setWindowTitle(NavTexts::exitTitle);
    setLayoutDirection(Qt::RightToLeft);
    setFixedWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto *title = new QLabel(NavTexts::exitTitle, this);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    auto *content = new QLabel(NavTexts::exitQuestion, this);
    QFont cf = content->font();
    cf.setPixelSize(14);
    content->setFont(cf);
    content->setWordWrap(true);
    column->addWidget(content);
    auto *row = new QHBoxLayout();
    row->addStretch();
    auto *stay = new QPushButton(NavTexts::stayInApp, this);
    stay->setObjectName(QStringLiteral("stayButton"));
    stay->setFlat(true);
    auto *leave = new QPushButton(NavTexts::exitAction, this);
    leave->setObjectName(QStringLiteral("exitButton"));
    leave->setStyleSheet(
        QStringLiteral("QPushButton{background:#0047AB;color:white;border:none;border-radius:10px;padding:8px 18px}"));
    row->addWidget(stay);
    row->addWidget(leave);
    column->addLayout(row);
    m_stay = stay;
    m_exit = leave;
    connect(stay, &QPushButton::clicked, this, &QDialog::reject);
    connect(leave, &QPushButton::clicked, this, &QDialog::accept);
}

AppBackDispatcher::AppBackDispatcher(Router *router, QObject *parent) : QObject(parent), m_router(router) {
    m_exit = [] { QCoreApplication::quit(); };
}

QString AppBackDispatcher::roleHome(const QString &path, const std::optional<QString> &role) {
    if (path.startsWith(QStringLiteral("/seller/")) || role == QStringLiteral("seller")) return QStringLiteral("/seller/home");
    if (path.startsWith(QStringLiteral("/buyer/")) || role == QStringLiteral("buyer")) return QStringLiteral("/buyer/home");
    return QStringLiteral("/landing");
}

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
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal)) dialog->reject();
        else modal->close();
        return true;
    }
    return false;
}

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
    if (path == home || path == QStringLiteral("/")) {
        QWidget *view = self->m_router->view();
        if (!view || !view->isVisible()) co_return true;
        self->m_exitDialogOpen = true;
        auto *dialog = new ExitConfirmDialog(view->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        self->m_dialog = dialog;
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (!self) co_return true;
        self->m_exitDialogOpen = false;
        if (result == QDialog::Accepted && self->m_exit) self->m_exit();
        co_return true;
    }
    self->m_router->go(home);
    co_return true;
}

void AppBackDispatcher::watch(QWidget *window) {
    m_window = window;
    qApp->installEventFilter(this);
}

bool AppBackDispatcher::eventFilter(QObject *watched, QEvent *event) {
    if (!m_window) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || (w != m_window && !m_window->isAncestorOf(w))) return false;
    bool back = false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        back = key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        back = static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    }
    if (!back) return false;
    runDetached(invokeCallback(), QStringLiteral("back"));
    return true;
}
