#pragma once

#include "shared/navigation/workspace_shell_screen.h"

// The seller's workspace: home, customers, transactions, reports, settings.
class SellerShellScreen : public WorkspaceShellScreen {
    Q_OBJECT
public:
    explicit SellerShellScreen(NavigationShell *shell, QWidget *parent = nullptr);
    static QList<AppNavDestination> destinations();
};
