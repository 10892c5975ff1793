#include "shared/navigation/workspace_shell_screen.h"

#include "shared/navigation/router.h"

#include <QVBoxLayout>

WorkspaceShellScreen::WorkspaceShellScreen(NavigationShell *shell, QList<AppNavDestination> destinations,
                                           QWidget *parent)
    : QWidget(parent), m_shell(shell) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_nav = new AdaptiveNavShell(std::move(destinations), shell->currentIndex(), [this](int i) { onTap(i); },
                                 shell->branchContainer(), this);
    layout->addWidget(m_nav);
    connect(shell, &NavigationShell::currentIndexChanged, this, [this](int i) { m_nav->setCurrentIndex(i); });
}

void WorkspaceShellScreen::onTap(int index) {
    if (!m_shell) return;
    const bool same = index == m_shell->currentIndex();
    m_shell->goBranch(index, same);
    if (same && index == 0 && m_onHomeReselected) m_onHomeReselected();
}
