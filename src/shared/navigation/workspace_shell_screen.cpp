/*
 * Ties the navigation shell to the adaptive bar in both directions: a tap goes through onTap to
 * goBranch, and the shell's currentIndexChanged signal sets the index the bar shows. The screen
 * also listens to the home scroll provider, which onTap reads to scroll the home page up.
 */
#include "shared/navigation/workspace_shell_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "shared/navigation/router.h"
#include "shared/widgets/shared_pieces.h"

#include <QVBoxLayout>

// The shell must not be null, since its index and branch container are read here. The provider is
// held by reference and must outlive this screen.
WorkspaceShellScreen::WorkspaceShellScreen(NavigationShell *shell, QList<AppNavDestination> destinations,
                                           const HomeScrollProvider &homeScroll, ProviderContainer *container,
                                           QWidget *parent)
    : QWidget(parent), m_shell(shell), m_homeScroll(homeScroll),
      m_container(container ? container : AppContainer::instance().container) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_nav = new AdaptiveNavShell(
        std::move(destinations), shell->currentIndex(), [this](int i) { onTap(i); }, shell->branchContainer(), this);
    layout->addWidget(m_nav);
    connect(shell, &NavigationShell::currentIndexChanged, this, [this](int i) { m_nav->setCurrentIndex(i); });
    // The home page attaches its scroll view to the controller; the shell keeps it alive.
    if (m_container) m_container->listen(m_homeScroll, this, [](const std::shared_ptr<HomeScrollController> &) {});
}

void WorkspaceShellScreen::onTap(int index) {
    if (!m_shell) return;
    // Compared before goBranch, which can change the current index. goBranch is called in either
    // case and gets the result as its second argument.
    const bool same = index == m_shell->currentIndex();
    if (same && index == 0 && m_container) {
        runDetached(animateHomeScrollToTop(m_container->read(m_homeScroll).get()), QStringLiteral("home scroll"));
    }
    m_shell->goBranch(index, same);
}
