/*
 * Sends the buyer's answers to deletion requests and keeps the set of sellers whose answer is
 * still running. An answer puts its key in the set, calls the server, invalidates what the answer
 * changed and takes the key out again, ending in a text to show. The sending part is static and
 * reaches the notifier only through a guarded pointer, so it can finish after the notifier is
 * gone.
 */
#include "features/buyer/presentation/providers/buyer_seller_list_state.h"

#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/user_refresh.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"

BuyerSellerListNotifier::BuyerSellerListNotifier(ProviderContainer *container, QObject *parent)
    : Notifier(BuyerSellerListState{}, parent), m_container(container) {}

QString BuyerSellerListNotifier::counterpartyKey(const BuyerSellerEntry &entry) {
    // An empty user hash counts as a missing one. The same key marks the entry as busy and names
    // the seller to the server, so both must come from here.
    if (entry.userHash && !entry.userHash->isEmpty()) return *entry.userHash;
    return entry.sellerHash;
}

void BuyerSellerListNotifier::setActing(const QString &key, bool acting) {
    BuyerSellerListState s = state();
    if (acting)
        s.acting.insert(key);
    else
        s.acting.remove(key);
    setState(std::move(s));
}

QCoro::Task<std::optional<QString>> BuyerSellerListNotifier::act(BuyerSellerEntry entry, bool approve) {
    const QString key = counterpartyKey(entry);
    if (state().acting.contains(key)) co_return std::nullopt;
    // Marked before the first wait, so that a second press for this seller stops at the test
    // above; other sellers can still be answered meanwhile.
    setActing(key, true);
    QPointer<BuyerSellerListNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    auto flow = actFlow(self, container, key, approve);
    co_return co_await std::move(flow);
}

namespace {

QCoro::Task<void> answer(std::shared_ptr<UserRelationsApi> api, QString key, bool approve) {
    if (approve)
        co_await api->approveRelationDeletion(std::move(key));
    else
        co_await api->rejectRelationDeletion(std::move(key));
}

} // namespace

QCoro::Task<std::optional<QString>> BuyerSellerListNotifier::actFlow(QPointer<BuyerSellerListNotifier> self,
                                                                     QPointer<ProviderContainer> container, QString key,
                                                                     bool approve) {
    QString message;
    try {
        // Thrown inside the try so that a missing container also ends as a message and the key is
        // still released below.
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        std::shared_ptr<UserRelationsApi> api = container->read(userRelationsApiProvider);
        auto answering = answer(std::move(api), key, approve);
        co_await std::move(answering);
        if (container) {
            container->invalidate(buyerPendingDeletionsProvider);
            container->invalidate(buyerSellerListProvider);
            // The dashboard is asked to reload only if it already exists in the container.
            if (container->exists(buyerDashboardProvider)) buyerDashboardProvider.notifier(*container)->reload();
            container->invalidate(myRelationStatsProvider);
        }
        message = approve ? BuyerTexts::deletionApproved : BuyerTexts::deletionRejected;
    } catch (const std::exception &error) {
        if (container) container->invalidate(buyerPendingDeletionsProvider);
        message = mutationErrorMessage(error);
    }
    // Reached after success and after a reported error alike; without it the seller would stay
    // busy and further answers would be ignored.
    if (self) self->setActing(key, false);
    co_return message;
}

QCoro::Task<void> BuyerSellerListNotifier::refresh() {
    QPointer<ProviderContainer> container(m_container);
    if (!container) co_return;
    ProviderContainer *registry = container.data();
    auto refreshing = triggerUserRefreshSync(registry);
    // The invalidations wait for the sync, so that the providers read again what it brought.
    co_await std::move(refreshing);
    if (!container) co_return;
    container->invalidate(buyerSellerListProvider);
    container->invalidate(myRelationStatsProvider);
    container->invalidate(buyerPendingDeletionsProvider);
}

QString buyerSellerListTitle(const std::optional<int> &count) {
    // Presence is tested, not value: a known count of zero still gets its brackets.
    if (!count) return BuyerTexts::mySellers;
    return BuyerTexts::mySellers + QStringLiteral(" (") + formatAmount(qint64(*count)) + QLatin1Char(')');
}
