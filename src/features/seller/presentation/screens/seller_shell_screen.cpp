/*
 * Sets up the seller's workspace by handing a fixed list of destinations and the home scroll
 * controller to the shared shell; the class itself adds just its object name.
 */
#include "features/seller/presentation/screens/seller_shell_screen.h"

#include "features/seller/presentation/seller_texts.h"
#include "shared/widgets/shared_pieces.h"

SellerShellScreen::SellerShellScreen(NavigationShell *shell, QWidget *parent)
    : WorkspaceShellScreen(shell, destinations(), sellerHomeScrollControllerProvider, nullptr, parent) {
    setObjectName(QStringLiteral("SellerShellScreen"));
}

// Static because the constructor calls it while building the base class, before this object's own
// part exists. Each entry gives an outlined icon, a rounded icon and the label.
QList<AppNavDestination> SellerShellScreen::destinations() {
    return {
        {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), SellerTexts::navHome},
        {QStringLiteral("groups_outlined"), QStringLiteral("groups_rounded"), SellerTexts::navCustomers},
        {QStringLiteral("swap_horiz_outlined"), QStringLiteral("swap_horiz_rounded"), SellerTexts::navTransactions},
        {QStringLiteral("bar_chart_outlined"), QStringLiteral("bar_chart_rounded"), SellerTexts::navReports},
        {QStringLiteral("settings_outlined"), QStringLiteral("settings_rounded"), SellerTexts::navSettings},
    };
}
