#pragma once

#include "features/seller/presentation/screens/seller_transactions_screen.h"

// The buyer's transactions branch: the ledger transactions shared with his sellers, seen from
// his side without the add button, the CSV menu and the receipt action, and his own quick
// records, under two tabs.
class BuyerTransactionsHubScreen : public SellerTransactionsHubScreen {
    Q_OBJECT
public:
    explicit BuyerTransactionsHubScreen(bool initialQuick, ProviderContainer *container = nullptr,
                                        QWidget *parent = nullptr);

    static HubOptions buyerOptions(bool initialQuick);
};
