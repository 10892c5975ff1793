#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "shared/widgets/glass_overlay.h"

#include <functional>
#include <optional>

class Router;

// The confirmation shown before the application is left from a home page: the body of a
// glass dialog whose stay button closes it with false and whose exit button with true.
class ExitConfirmDialog : public GlassAlertDialog {
    Q_OBJECT
public:
    explicit ExitConfirmDialog(QWidget *parent = nullptr);
    // The glass dialog showing this body, while it is open.
    GlassModalRoute *route() const { return GlassModalRoute::of(this); }
    QAbstractButton *stayButton() const { return m_stay; }
    QAbstractButton *exitButton() const { return m_exit; }

private:
    QAbstractButton *m_stay = nullptr;
    QAbstractButton *m_exit = nullptr;
};

// Gives the system's back request a meaning everywhere: open dialogs and pushed pages close
// first, the sign-in flow steps back page by page, any other page returns to the home of
// the active role, and a home page asks whether to leave the application (one question at
// a time).
class AppBackDispatcher : public QObject {
    Q_OBJECT
public:
    explicit AppBackDispatcher(Router *router, QObject *parent = nullptr);

    // The active local account's role ("seller", "buyer"), none without an active account.
    void setActiveRoleSource(std::function<std::optional<QString>()> source) { m_role = std::move(source); }
    // What leaving the application does (quits the event loop unless replaced).
    void setExitHandler(std::function<void()> handler) { m_exit = std::move(handler); }

    // Handles one back request; always completes with true (the request is taken).
    QCoro::Task<bool> invokeCallback(bool defaultValue = false);

    // Routes the back key, the mouse's back button and Alt+Left inside `window` here.
    void watch(QWidget *window);

    bool isExitDialogOpen() const { return m_exitDialogOpen; }
    ExitConfirmDialog *exitDialog() const { return m_dialog; }

    // The home of a path and role: the seller's for a seller path or role, else the
    // buyer's for a buyer path or role, else the landing page.
    static QString roleHome(const QString &path, const std::optional<QString> &role);
    // The previous step of the sign-in flow, for its four pages.
    static std::optional<QString> signInStepBack(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<bool> handle(QPointer<AppBackDispatcher> self);
    bool closeTopOverlay();

    QPointer<Router> m_router;
    std::function<std::optional<QString>()> m_role;
    std::function<void()> m_exit;
    bool m_exitDialogOpen = false;
    QPointer<ExitConfirmDialog> m_dialog;
    QPointer<QWidget> m_window;
};
