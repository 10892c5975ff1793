#pragma once

#include "core/providers/provider.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/router.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class HomeScrollController;
class ProviderContainer;

// A workspace of five branches framed by the adaptive shell. Tapping another destination
// switches to its branch (which keeps its own page stack); tapping the one shown returns it
// to its first page, and for the home branch first scrolls the home page back to the top
// through the workspace's home scroll controller.
class WorkspaceShellScreen : public QWidget {
    Q_OBJECT
public:
    using HomeScrollProvider = Provider<std::shared_ptr<HomeScrollController>>;

    // `container` defaults to the application's registry.
    WorkspaceShellScreen(NavigationShell *shell, QList<AppNavDestination> destinations,
                         const HomeScrollProvider &homeScroll, ProviderContainer *container = nullptr,
                         QWidget *parent = nullptr);

    AdaptiveNavShell *navShell() const { return m_nav; }
    NavigationShell *navigationShell() const { return m_shell; }

private:
    void onTap(int index);

    QPointer<NavigationShell> m_shell;
    AdaptiveNavShell *m_nav = nullptr;
    const HomeScrollProvider &m_homeScroll;
    QPointer<ProviderContainer> m_container;
};
