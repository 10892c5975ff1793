/*
 * Loads what the wallet screen shows: the low-balance threshold from the configuration, then the
 * balance, then the first history page. Both the first load and a refresh go through the static
 * load, which turns request failures into zeros and empty rows, so the state set afterwards is
 * data and not an error. Each flow ties its work to the active account and checks after every wait
 * that the notifier still exists. A completed refresh also invalidates the dashboards' balance
 * providers.
 */
#include "features/wallet/presentation/providers/wallet_data_notifier.h"

#include "core/account/account_work.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/config/remote_config.h"
#include "core/network/http_client.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/utils/json_fields.h"
#include "features/wallet/data/wallet_records.h"
#include "features/wallet/presentation/providers/wallet_providers.h"

#include <algorithm>
#include <limits>

namespace {

QCoro::Task<HttpResponse> firstHistoryPage(std::shared_ptr<HttpClient> client) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(WalletDataNotifier::kFirstPageSize));
    co_return co_await client->get(QStringLiteral("/api/v1/wallet/history"), query);
}

// Both go: walletBalanceProvider takes its number from walletOverviewProvider, so dropping the
// balance alone would compute it again from the overview still held.
void dropDashboardBalance(ProviderContainer &container) {
    container.invalidate(walletOverviewProvider);
    container.invalidate(walletBalanceProvider);
}

} // namespace

WalletDataNotifier::WalletDataNotifier(ProviderContainer *container, std::shared_ptr<HttpClient> client,
                                       std::shared_ptr<RemoteConfig> config, QObject *parent)
    : Notifier(AsyncValue<WalletData>::loading(), parent), m_container(container), m_client(std::move(client)),
      m_config(std::move(config)) {}

WalletPricing WalletDataNotifier::loadPricing(const RemoteConfig *config) {
    WalletPricing pricing;
    constexpr qint64 fallback = 10000;
    const qint64 threshold =
        config ? config->getInt(QStringLiteral("wallet.low_balance_threshold"), fallback) : fallback;
    // Clamped as qint64 before the narrowing: -5 becomes 0, and 3,000,000,000 becomes
    // 2,147,483,647 instead of wrapping.
    pricing.lowBalanceThreshold = int(std::clamp<qint64>(threshold, 0, std::numeric_limits<int>::max()));
    return pricing;
}

QCoro::Task<WalletData> WalletDataNotifier::load(std::shared_ptr<HttpClient> client,
                                                 std::shared_ptr<RemoteConfig> config) {
    WalletData data;
    data.pricing = loadPricing(config.get());
    try {
        data.balanceToman = co_await fetchWalletBalanceToman(client);
    } catch (...) {
        data.balanceToman = 0;
        // Returns before the history request, so an unreadable balance leaves the rows empty and
        // sends nothing more.
        co_return data;
    }
    try {
        const HttpResponse response = co_await firstHistoryPage(client);
        const QDateTime parsedAt = Clock::instance().now();
        QList<WalletTx> items = wallet_records::parseItems(response.data, parsedAt);
        const std::optional<qint64> total =
            json_fields::optionalTruncatedInt(response.data.toObject(), QStringLiteral("total"));
        // Without a "total" the count falls back to the rows received, so 7 rows give 7. The size
        // is read before items is moved on the next line.
        data.total = total ? int(std::clamp<qint64>(*total, 0, std::numeric_limits<int>::max())) : int(items.size());
        data.items = std::move(items);
    } catch (...) {
        // The balance already read is kept; only the history part goes back to empty.
        data.items.clear();
        data.total = 0;
    }
    co_return data;
}

void WalletDataNotifier::build() { runDetached(loadFlow(QPointer(this)), QStringLiteral("wallet data")); }

QCoro::Task<void> WalletDataNotifier::loadFlow(QPointer<WalletDataNotifier> self) {
    if (!self) co_return;
    // Balance and history are the account's active now; an answer that comes after another
    // account became active is not shown.
    const AccountWork work = co_await AccountWork::begin();
    // Waiting for the account work may outlast the notifier, and the next line reads its members.
    if (!self) co_return;
    const WalletData data = co_await load(work.client(self->m_client), self->m_config);
    // m_alive is checked besides the pointer because a shared_ptr held elsewhere can keep the
    // object in existence after dispose().
    if (!self || !self->m_alive || !work.isCurrent()) co_return;
    self->setState(AsyncValue<WalletData>::data(data));
}

QCoro::Task<void> WalletDataNotifier::refresh() { return refreshFlow(QPointer(this)); }

QCoro::Task<void> WalletDataNotifier::refreshFlow(QPointer<WalletDataNotifier> self) {
    if (!self || !self->m_alive) co_return;
    // The previous value is carried into the loading state, so the screen can go on showing it
    // during the reload.
    self->setState(AsyncValue<WalletData>::loading(self->state().value()));
    const AccountWork work = co_await AccountWork::begin();
    if (!self || !self->m_alive) co_return;
    const WalletData data = co_await load(work.client(self->m_client), self->m_config);
    if (!self || !self->m_alive || !work.isCurrent()) co_return;
    self->setState(AsyncValue<WalletData>::data(data));
    // Last, after the new data is set; m_container is a QPointer and is null once the container is
    // destroyed.
    if (self->m_container) dropDashboardBalance(*self->m_container);
}

NotifierProvider<WalletDataNotifier> walletDataProvider("walletDataProvider", [](Ref &ref) {
    auto notifier = std::make_shared<WalletDataNotifier>(&ref.container(), AccountWork::ofEntry(ref).client(ref),
                                                         ref.read(remoteConfigProvider));
    // Held weakly so that the dispose callback does not itself keep the notifier alive.
    std::weak_ptr<WalletDataNotifier> weak = notifier;
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    notifier->build();
    return notifier;
});

void refreshWalletData(ProviderContainer &container) {
    if (container.exists(walletDataProvider)) {
        // The refresh runs detached and drops the dashboards' balance itself at its end, so this
        // branch does not do it.
        runDetached(walletDataProvider.notifier(container)->refresh(), QStringLiteral("wallet data"));
        return;
    }
    container.read(walletDataProvider); // builds it, which loads
    dropDashboardBalance(container);
}

namespace {

// Initialising this constant runs the lambda, which registers the invalidator before anything asks
// for the view to be dropped by its CachedView key; the value true itself carries no meaning.
const bool kWalletDataInvalidatorInstalled = [] {
    setCachedViewInvalidator(CachedView::walletData,
                             [](ProviderContainer &c, const CachedViewKey &) { c.invalidate(walletDataProvider); });
    return true;
}();

} // namespace
