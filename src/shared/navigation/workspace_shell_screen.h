#pragma once

#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/router.h"

#include <QPointer>
#include <QWidget>

#include <functional>


// A workspace of five branches framed by the adaptive shell. Tapping another destination
// switches to its branch; tapping the one shown returns it to its first page (and runs
// `onHomeReselected` for the home branch).
class WorkspaceShellScreen : public QWidget {
    Q_OBJECT
public:
    WorkspaceShellScreen(NavigationShell *shell, QList<AppNavDestination> destinations, QWidget *parent = nullptr);

    void setOnHomeReselected(std::function<void()> callback) { m_onHomeReselected = std::move(callback); }
    AdaptiveNavShell *navShell() const { return m_nav; }
    NavigationShell *navigationShell() const { return m_shell; }

private:
    void onTap(int index);

    QPointer<NavigationShell> m_shell;
    AdaptiveNavShell *m_nav = nullptr;
    std::function<void()> m_onHomeReselected;
};
