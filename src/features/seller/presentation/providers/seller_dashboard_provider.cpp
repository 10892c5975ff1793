/*
 * Loads the seller dashboard's figures from the transaction repository and publishes them as an
 * asynchronous state. The first load, a reload and the full refresh all pass through loadGuarded,
 * which turns a thrown failure into a value, and setLoaded, which puts the outcome into the state.
 * The flows are static coroutines that hold the notifier weakly and check it again after waiting,
 * since it can be dropped meanwhile. At the end the provider ties a holder to its repository, and
 * an invalidator registered at start-up lets a cache flush reload it.
 */
#include "features/seller/presentation/providers/seller_dashboard_provider.h"

#include "core/account/account_scope.h"
#include "core/async/detached.h"
#include "core/async/outcome.h"
#include "core/exceptions/app_exceptions.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/user_refresh.h"
#include "core/wallet/wallet_caches.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

namespace {

// This and the next two wrappers take the repository by value, so each coroutine's own frame keeps
// it alive while the read is suspended.
QCoro::Task<TransactionSummary> summaryOf(std::shared_ptr<TransactionRepository> repo) {
    co_return co_await repo->getSummary();
}
QCoro::Task<DutyInstallmentsOverview> dutyOf(std::shared_ptr<TransactionRepository> repo) {
    co_return co_await repo->getDutyInstallmentsOverview(SellerDashboardNotifier::kDutyLimit);
}
QCoro::Task<QList<Transaction>> recentOf(std::shared_ptr<TransactionRepository> repo) {
    co_return co_await repo->getRecent(SellerDashboardNotifier::kRecentLimit);
}

// Swallows a failed pull so that refreshFlow still goes on to clear the caches and load what the
// repository has.
QCoro::Task<void> pullQuietly(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return;
    try {
        co_await service->pullAndMerge();
    } catch (...) {
    }
}

} // namespace

SellerDashboardNotifier::SellerDashboardNotifier(ProviderContainer *container,
                                                 std::shared_ptr<TransactionRepository> repository, QObject *parent)
    : Notifier(AsyncValue<DashboardData>::loading(), parent), m_container(container),
      m_repository(std::move(repository)) {}

// Being a coroutine, it reports a null repository through the awaited task; loadGuarded then makes
// it the state's error.
QCoro::Task<DashboardData> SellerDashboardNotifier::load(std::shared_ptr<TransactionRepository> repository) {
    if (!repository) throw StateError(QStringLiteral("ledger_sync_unavailable"));
    // All three start before the first is awaited.
    auto summary = std::make_shared<async_detail::Outcome<TransactionSummary>>();
    auto duty = std::make_shared<async_detail::Outcome<DutyInstallmentsOverview>>();
    auto recent = std::make_shared<async_detail::Outcome<QList<Transaction>>>();
    async_detail::driveInto<TransactionSummary>(summaryOf(repository), summary);
    async_detail::driveInto<DutyInstallmentsOverview>(dutyOf(repository), duty);
    async_detail::driveInto<QList<Transaction>>(recentOf(repository), recent);
    // The reads run side by side, so the waits together last about as long as the slowest read. No
    // result is taken until all three waits are over, so load does not move on with a read still
    // under way.
    co_await async_detail::waitUntilDone<TransactionSummary>(summary);
    co_await async_detail::waitUntilDone<DutyInstallmentsOverview>(duty);
    co_await async_detail::waitUntilDone<QList<Transaction>>(recent);
    const TransactionSummary s = summary->take();
    const DutyInstallmentsOverview d = duty->take();
    const QList<Transaction> r = recent->take();
    DashboardData data;
    data.totalCredit = s.totalCredit;
    data.totalDebit = s.totalDebit;
    data.customers = s.customers.value_or(0);
    data.dutyTotal = d.total;
    data.dutyItems = d.items;
    // Cuts the list again, so the limit of five holds even if the repository returns more.
    data.recent = r.mid(0, kRecentLimit);
    co_return data;
}

// Fills exactly one of the two fields: the data on success, the exception otherwise. Callers can
// thus check that the holder still exists before they deal with a failure.
QCoro::Task<SellerDashboardNotifier::Loaded> SellerDashboardNotifier::loadGuarded(
    std::shared_ptr<TransactionRepository> repository) {
    Loaded out;
    try {
        out.data = co_await load(repository);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Without data, `error` must be set, as loadGuarded ensures. The failure takes along the value the
// state holds at that moment, so figures already shown are not lost.
void SellerDashboardNotifier::setLoaded(const Loaded &loaded) {
    setState(loaded.data ? AsyncValue<DashboardData>::data(*loaded.data)
                         : AsyncValue<DashboardData>::failure(loaded.error, state().value()));
}

// Sets no loading state, unlike reload, because the constructor already put the holder in one.
void SellerDashboardNotifier::build() { runDetached(loadFlow(QPointer(this)), QStringLiteral("seller dashboard")); }

void SellerDashboardNotifier::reload() {
    if (!m_alive) return;
    setState(AsyncValue<DashboardData>::loading(state().value()));
    runDetached(loadFlow(QPointer(this)), QStringLiteral("seller dashboard"));
}

// The repository is passed on by value, so the read can finish after the holder is gone.
// Afterwards two things are checked: the object may have been destroyed, or it may still be
// referenced somewhere but disposed.
QCoro::Task<void> SellerDashboardNotifier::loadFlow(QPointer<SellerDashboardNotifier> self) {
    if (!self) co_return;
    const Loaded loaded = co_await loadGuarded(self->m_repository);
    if (!self || !self->m_alive) co_return;
    self->setLoaded(loaded);
}

QCoro::Task<void> SellerDashboardNotifier::refresh() { return refreshFlow(QPointer(this)); }

// The order matters: the ledger cache is dropped before the sync, and the installment, name and
// wallet caches only after the pull, so that the load comes after all of them. No loading state is
// set here, so the shown figures stay until the outcome is in.
QCoro::Task<void> SellerDashboardNotifier::refreshFlow(QPointer<SellerDashboardNotifier> self) {
    if (!self || !self->m_container) co_return;
    // A pointer of its own to the container, because the container too can go away during a wait;
    // both are checked before the next step uses them.
    QPointer<ProviderContainer> container = self->m_container;
    if (const auto service = container->read(ledgerSyncServiceProvider)) service->invalidateLedgerCache();
    co_await triggerUserRefreshSync(container.data());
    if (!self || !container) co_return;
    // The service is read from the container again rather than kept from before the sync, so the
    // pull uses the one that is current now.
    co_await pullQuietly(container->read(ledgerSyncServiceProvider));
    if (!self || !container) co_return;
    if (const auto repo = container->read(transactionRepoProvider)) repo->clearAllServerInstallmentCaches();
    container->invalidate(currentDisplayNameProvider);
    invalidateWalletCaches(*container);
    const Loaded loaded = co_await loadGuarded(self->m_repository);
    if (!self || !self->m_alive) co_return;
    self->setLoaded(loaded);
}

NotifierProvider<SellerDashboardNotifier> sellerDashboardProvider("sellerDashboardProvider", [](Ref &ref) {
    std::shared_ptr<TransactionRepository> repository = ref.watch(transactionRepoProvider);
    auto notifier = std::make_shared<SellerDashboardNotifier>(&ref.container(), repository);
    // The dispose callback holds the notifier weakly; a shared pointer there would keep the holder
    // alive for as long as the callback is kept.
    std::weak_ptr<SellerDashboardNotifier> weak = notifier;
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    notifier->build();
    return notifier;
});

namespace {

// The cache flush and the account switch reload the dashboard in place: the data shown
// stays until the new data arrives. A new account gives a new repository, hence a new holder.
const bool kDashboardInvalidatorInstalled = [] {
    setCachedViewInvalidator(CachedView::sellerDashboard, [](ProviderContainer &container, const CachedViewKey &) {
        // A dashboard nobody has opened has nothing to reload, and asking for its notifier could
        // create one just for this.
        if (!container.exists(sellerDashboardProvider)) return;
        sellerDashboardProvider.notifier(container)->reload();
    });
    // The value only gives the constant something to hold; its initialisation is what runs the
    // registration, before the program's own code asks for a reload.
    return true;
}();

} // namespace

// Another account gets a new holder that starts loading, never the last account's figures.
[[maybe_unused]] static const bool sellerDashboardScoped = AccountScope::registerPerAccount(sellerDashboardProvider);
