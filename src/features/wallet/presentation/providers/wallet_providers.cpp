/*
 * Reads the wallet balance from the server and offers it, with the configured prices, through
 * providers. fetchWalletBalanceToman throws on failure, for callers that must tell an error from
 * an empty wallet; loadOverview turns the same failure into 0 for the dashboards. The balance
 * provider derives from the overview provider, so both share one request. The fee and inquiry
 * prices come from the remote configuration and send no balance request.
 */
#include "features/wallet/presentation/providers/wallet_providers.h"

#include "core/account/account_work.h"
#include "core/async/with_timeout.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/utils/json_fields.h"
#include "features/wallet/data/wallet_service_fees.h"

#include <chrono>

namespace {

QCoro::Task<HttpResponse> balanceRequest(std::shared_ptr<HttpClient> client) {
    co_return co_await client->get(QStringLiteral("/api/v1/wallet/balance"));
}

QCoro::Task<WalletOverview> loadOverview(std::shared_ptr<HttpClient> client) {
    WalletOverview overview;
    try {
        overview.balanceToman = co_await fetchWalletBalanceToman(client);
    } catch (...) {
        overview.balanceToman = 0;
    }
    co_return overview;
}

QCoro::Task<int> balanceOf(QCoro::Task<WalletOverview> overview) {
    // The task can be moved but not copied, hence the std::move; awaiting it here lets the balance
    // follow the overview's result.
    const WalletOverview value = co_await std::move(overview);
    co_return value.balanceToman;
}

} // namespace

QCoro::Task<int> fetchWalletBalanceToman(std::shared_ptr<HttpClient> client) {
    if (!client) throw StateError(QStringLiteral("wallet_client_unavailable"));
    const std::optional<HttpResponse> response =
        co_await withTimeout(balanceRequest(client), std::chrono::milliseconds(8000));
    // No response means the 8 seconds ran out; it is thrown so that callers handle it like a
    // failed request.
    if (!response) throw StateError(QStringLiteral("wallet_balance_timeout"));
    const QJsonObject body = response->data.toObject();
    // The fields are tried in order and the first one present wins, even when it is 0.
    if (const auto toman = json_fields::optionalTruncatedInt(body, QStringLiteral("balance_toman")))
        co_return int(*toman);
    if (const auto toman = json_fields::optionalTruncatedInt(body, QStringLiteral("balance"))) co_return int(*toman);
    const qint64 rials = json_fields::optionalTruncatedInt(body, QStringLiteral("balance_rials")).value_or(0);
    // Ten Rials make one Toman and the division drops the rest: 12,345 gives 1,234. A body with
    // none of the three fields gives 0.
    co_return int(rials / 10);
}

FutureProvider<WalletOverview> walletOverviewProvider("walletOverviewProvider", [](Ref &ref) {
    return loadOverview(AccountWork::ofEntry(ref).client(ref));
});

// Watches the overview instead of reading it once, so the balance is computed again when the
// overview is invalidated.
FutureProvider<int> walletBalanceProvider("walletBalanceProvider",
                                          [](Ref &ref) { return balanceOf(walletOverviewProvider.watchFuture(ref)); });

FutureProvider<QList<ServiceFeeItem>> walletServiceFeesProvider("walletServiceFeesProvider", [](Ref &ref) {
    return wallet_prices::loadServiceFees(ref.read(remoteConfigProvider));
});

FutureProvider<QMap<AdvancedInquiryType, int>> inquiryCostMapProvider("inquiryCostMapProvider", [](Ref &ref) {
    return wallet_prices::loadInquiryCosts(ref.read(remoteConfigProvider));
});

namespace {

// The initialiser runs at start-up and registers one invalidator for each of the two cached
// balance views; the price providers are not registered here.
const bool kWalletInvalidatorsInstalled = [] {
    setCachedViewInvalidator(CachedView::walletOverview,
                             [](ProviderContainer &c, const CachedViewKey &) { c.invalidate(walletOverviewProvider); });
    setCachedViewInvalidator(CachedView::walletBalance,
                             [](ProviderContainer &c, const CachedViewKey &) { c.invalidate(walletBalanceProvider); });
    return true;
}();

} // namespace
