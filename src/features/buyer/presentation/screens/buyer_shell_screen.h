#pragma once

#include "shared/navigation/workspace_shell_screen.h"

// The buyer's workspace: home, sellers, transactions, credit, settings.
class BuyerShellScreen : public WorkspaceShellScreen {
    Q_OBJECT
public:
    explicit BuyerShellScreen(NavigationShell *shell, QWidget *parent = nullptr);
    static QList<AppNavDestination> destinations();
};
