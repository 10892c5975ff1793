/*
 * Configures the shared workspace shell for the buyer by handing the base class a fixed list of
 * destinations and the buyer's home scroll controller provider; navigation itself stays in the
 * base.
 */
#include "features/buyer/presentation/screens/buyer_shell_screen.h"

#include "features/buyer/presentation/buyer_texts.h"
#include "shared/widgets/shared_pieces.h"

BuyerShellScreen::BuyerShellScreen(NavigationShell *shell, QWidget *parent)
    : WorkspaceShellScreen(shell, destinations(), buyerHomeScrollControllerProvider, nullptr, parent) {
    setObjectName(QStringLiteral("BuyerShellScreen"));
}

// Static because the constructor calls it to build a base class argument, before this object
// exists.
QList<AppNavDestination> BuyerShellScreen::destinations() {
    return {
        {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), BuyerTexts::home},
        {QStringLiteral("storefront_outlined"), QStringLiteral("storefront_rounded"), BuyerTexts::sellers},
        {QStringLiteral("swap_horiz_outlined"), QStringLiteral("swap_horiz_rounded"), BuyerTexts::transactions},
        {QStringLiteral("analytics_outlined"), QStringLiteral("analytics_rounded"), BuyerTexts::credit},
        {QStringLiteral("settings_outlined"), QStringLiteral("settings_rounded"), BuyerTexts::settings},
    };
}
