#pragma once

#include "core/providers/provider.h"
#include "features/credit/data/advanced_inquiry_type.h"
#include "features/wallet/data/wallet_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>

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

// The 52 service fees of the configuration, in table order, zero prices included. Read once
// per run: the wallet caches leave it alone.
extern FutureProvider<QList<ServiceFeeItem>> walletServiceFeesProvider;
// The price in Toman of each advanced inquiry kind (at least 2,000), in declaration order.
extern FutureProvider<QMap<AdvancedInquiryType, int>> inquiryCostMapProvider;
