#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>

#include <memory>

class HttpClient;

// What the home dashboards show of the wallet.
struct WalletOverview {
    int balanceToman = 0;

    bool operator==(const WalletOverview &) const = default;
};

// GET /api/v1/wallet/balance (at most 8 s): "balance_toman", else "balance", else
// "balance_rials" / 10, each truncated. Failures reach the caller.
QCoro::Task<int> fetchWalletBalanceToman(std::shared_ptr<HttpClient> client);

// The wallet's balance in Toman; any failure gives 0, never an error. Kept until the
// wallet caches are dropped (invalidateWalletCaches).
extern FutureProvider<WalletOverview> walletOverviewProvider;
extern FutureProvider<int> walletBalanceProvider;
