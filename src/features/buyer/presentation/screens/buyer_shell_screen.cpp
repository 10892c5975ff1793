#include "features/buyer/presentation/screens/buyer_shell_screen.h"

#include "shared/widgets/shared_pieces.h"

BuyerShellScreen::BuyerShellScreen(NavigationShell *shell, QWidget *parent)
    : WorkspaceShellScreen(shell, destinations(), buyerHomeScrollControllerProvider, nullptr, parent) {
    setObjectName(QStringLiteral("BuyerShellScreen"));
}

QList<AppNavDestination> BuyerShellScreen::destinations() {
    return {
        {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), QStringLiteral("خانه")},
        {QStringLiteral("storefront_outlined"), QStringLiteral("storefront_rounded"), QStringLiteral("فروشندگان")},
        {QStringLiteral("receipt_long_outlined"), QStringLiteral("receipt_long_rounded"),
         QStringLiteral("تراکنش‌ها")},
        {QStringLiteral("speed_outlined"), QStringLiteral("speed_rounded"), QStringLiteral("اعتبار")},
        {QStringLiteral("settings_outlined"), QStringLiteral("settings_rounded"), QStringLiteral("تنظیمات")},
    };
}
