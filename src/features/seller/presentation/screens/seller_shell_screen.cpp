#include "features/seller/presentation/screens/seller_shell_screen.h"

#include "shared/widgets/shared_pieces.h"

SellerShellScreen::SellerShellScreen(NavigationShell *shell, QWidget *parent)
    : WorkspaceShellScreen(shell, destinations(), sellerHomeScrollControllerProvider, nullptr, parent) {
    setObjectName(QStringLiteral("SellerShellScreen"));
}

QList<AppNavDestination> SellerShellScreen::destinations() {
    return {
        {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), QStringLiteral("خانه")},
        {QStringLiteral("people_outline"), QStringLiteral("people_rounded"), QStringLiteral("مشتریان")},
        {QStringLiteral("receipt_long_outlined"), QStringLiteral("receipt_long_rounded"), QStringLiteral("تراکنشها")},
        {QStringLiteral("bar_chart_outlined"), QStringLiteral("bar_chart_rounded"), QStringLiteral("گزارشها")},
        {QStringLiteral("settings_outlined"), QStringLiteral("settings_rounded"), QStringLiteral("تنظیمات")},
    };
}
