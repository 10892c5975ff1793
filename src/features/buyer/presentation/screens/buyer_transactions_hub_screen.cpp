/*
 * Turns the seller's transactions hub into the buyer's by changing options alone; tabs and lists
 * come from the base class.
 */
#include "features/buyer/presentation/screens/buyer_transactions_hub_screen.h"

// Static, as its result feeds the base constructor; options not set here keep the base's defaults.
SellerTransactionsHubScreen::HubOptions BuyerTransactionsHubScreen::buyerOptions(bool initialQuick) {
    HubOptions o;
    o.tabKeys = {QStringLiteral("buyer-shared-transactions-tab"), QStringLiteral("buyer-quick-transactions-tab")};
    o.list.perspective = BalancePerspective::buyer;
    o.list.showFab = false;
    o.list.showExport = false;
    o.list.showReceipt = false;
    o.initialKind = initialQuick ? TxKind::quick : TxKind::normal;
    return o;
}

BuyerTransactionsHubScreen::BuyerTransactionsHubScreen(bool initialQuick, ProviderContainer *container, QWidget *parent)
    : SellerTransactionsHubScreen(buyerOptions(initialQuick), container, parent) {
    setObjectName(QStringLiteral("BuyerTransactionsHubScreen"));
}
