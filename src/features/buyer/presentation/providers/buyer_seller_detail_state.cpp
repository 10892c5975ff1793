/*
 * Turns a seller's ledger totals into the net shown to the buyer, and holds the state of that
 * seller's page: the direction of two lists and whether a chat is being opened. The sort methods
 * read the directions from the state, so a list follows whatever the setters last stored. Opening
 * a chat looks the seller up on the device, then if needed among the server's relations, and ends
 * with a room location or a message. Work that spans a wait keeps guarded pointers and copies, and
 * checks the pointers again before using them.
 */
#include "features/buyer/presentation/providers/buyer_seller_detail_state.h"

#include "core/domain/ledger_order.h"
#include "core/errors/error_messages.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/user_refresh.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/seller/domain/contact_repository.h"
#include "features/seller/presentation/providers/seller_data_providers.h"

#include <algorithm>
#include <cmath>

QString SellerBalanceSummary::netText() const {
    // The sign is dropped, so a net of 300 and one of -300 read the same; the side has to come
    // from netColor() or spokenNet().
    return formatAmount(std::abs(net())) + QLatin1Char(' ') + BuyerTexts::toman;
}

QString SellerBalanceSummary::spokenNet() const {
    if (net() == 0) return netText();
    return netText() + QLatin1Char(' ') + (net() > 0 ? BuyerTexts::netDebtor : BuyerTexts::netCreditor);
}

QColor SellerBalanceSummary::netColor() const {
    if (net() > 0) return QColor::fromRgba(0xFFE74C3C);
    if (net() < 0) return QColor::fromRgba(0xFF22C55E);
    QColor white(Qt::white);
    white.setAlphaF(0.7);
    return white;
}

SellerBalanceSummary SellerBalanceSummary::of(const LedgerTotals &totals) {
    // The braces fill the fields in declaration order: credit becomes myDebt, debit becomes
    // myClaim. Credit 500 and debit 200 give a net of 300, shown red; swapping the two would turn
    // the debtor into the creditor.
    return SellerBalanceSummary{totals.totalCredit, totals.totalDebit};
}

BuyerSellerDetailNotifier::BuyerSellerDetailNotifier(ProviderContainer *container, QString sellerHash,
                                                     std::optional<QString> sellerName, QObject *parent)
    : Notifier(BuyerSellerDetailState{}, parent), m_container(container), m_hash(std::move(sellerHash)),
      m_name(std::move(sellerName)) {}

void BuyerSellerDetailNotifier::setTransactionsNewestFirst(bool newestFirst) {
    if (state().transactionsNewestFirst == newestFirst) return;
    BuyerSellerDetailState s = state();
    s.transactionsNewestFirst = newestFirst;
    setState(s);
}

void BuyerSellerDetailNotifier::setInstallmentsNewestFirst(bool newestFirst) {
    if (state().installmentsNewestFirst == newestFirst) return;
    BuyerSellerDetailState s = state();
    s.installmentsNewestFirst = newestFirst;
    setState(s);
}

namespace {

template<typename Item, typename Compare>
QList<Item> ordered(QList<Item> list, bool newestFirst, Compare compare) {
    // A negative result puts a first when the newest lead. Oldest first flips the test instead of
    // reversing the list, so rows that compare equal keep their incoming order in both directions.
    // Both tests are strict because stable_sort requires that equal items are not less than each
    // other.
    std::stable_sort(list.begin(), list.end(), [&](const Item &a, const Item &b) {
        const int order = compare(a, b);
        return newestFirst ? order < 0 : order > 0;
    });
    return list;
}

} // namespace

QList<Transaction> BuyerSellerDetailNotifier::sortedTransactions(QList<Transaction> list) const {
    return ordered(std::move(list), state().transactionsNewestFirst, compareTransactionsNewestFirst);
}

QList<InstallmentWithTransaction> BuyerSellerDetailNotifier::sortedInstallments(
    QList<InstallmentWithTransaction> list) const {
    return installmentRowsInLedgerOrder(std::move(list), state().installmentsNewestFirst);
}

void BuyerSellerDetailNotifier::setOpening(bool opening) {
    BuyerSellerDetailState s = state();
    s.openingChat = opening;
    setState(s);
}

QCoro::Task<SellerChatOpening> BuyerSellerDetailNotifier::openChat() {
    if (state().openingChat) co_return SellerChatOpening{};
    // Raised before the first wait, so a second press already finds it and gets the empty opening
    // above.
    setOpening(true);
    QPointer<BuyerSellerDetailNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    // Copied because the notifier may be destroyed during the wait; after it, only locals and the
    // guarded self are touched.
    const QString hash = m_hash;
    const std::optional<QString> name = m_name;
    auto flow = chatFlow(self, container, hash, name);
    SellerChatOpening opening = co_await std::move(flow);
    if (self) self->setOpening(false);
    co_return opening;
}

namespace {

// Between what did not happen and why.
const QString kWhy = QStringLiteral(" — ");

QCoro::Task<std::optional<domain::Contact>> buyerSellerDetailContactOf(std::shared_ptr<ContactRepository> repo,
                                                                       QString hash) {
    if (!repo) co_return std::nullopt;
    auto reading = repo->getByHash(std::move(hash));
    co_return co_await std::move(reading);
}

// The seller as the server lists him among the buyer's relations (by hash id or user hash),
// for a seller the device has not stored yet.
QCoro::Task<std::optional<domain::Contact>> sellerFromRelations(std::shared_ptr<UserRelationsApi> api, QString hash) {
    if (!api) co_return std::nullopt;
    const QList<UserRelationItem> relations = co_await api->fetchAllMyRelations();
    for (const UserRelationItem &relation : relations) {
        // A row is skipped only when both ids differ: for the hash "b", a row with hash id "a" and
        // user hash "b" matches. The first match wins.
        if (relation.hashId != hash && relation.userHash.value_or(QString()) != hash) continue;
        domain::Contact contact;
        contact.hashId = relation.hashId;
        contact.userHash = relation.userHash;
        contact.isVerified = relation.isVerified;
        contact.name = relation.displayName;
        co_return contact;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> roomWith(ProviderContainer *container, domain::Contact contact) {
    auto resolving = resolveChatRoomForCounterparty(container, std::move(contact));
    co_return co_await std::move(resolving);
}

} // namespace

QCoro::Task<SellerChatOpening> BuyerSellerDetailNotifier::chatFlow(QPointer<BuyerSellerDetailNotifier>,
                                                                   QPointer<ProviderContainer> container, QString hash,
                                                                   std::optional<QString> name) {
    SellerChatOpening opening;
    if (!container) co_return opening;
    std::optional<domain::Contact> contact;
    try {
        // A failed read is swallowed and leaves contact empty, so it is handled like a seller the
        // device has not stored.
        std::shared_ptr<ContactRepository> repo = container->read(contactRepoProvider);
        auto reading = buyerSellerDetailContactOf(std::move(repo), hash);
        contact = co_await std::move(reading);
    } catch (...) {
    }
    // The container may go away during any wait, so it is tested after each lookup; the opening
    // then stays empty, without a message.
    if (!container) co_return opening;
    // A stored row that does not let the buyer write is not the last word: an account just
    // added has not pulled its counterparties yet, and a row kept only for the seller's name
    // says nothing of his identity. The server's relations then decide.
    if (!contact || !contact->canMessage()) {
        std::optional<domain::Contact> listed;
        try {
            std::shared_ptr<UserRelationsApi> relations = container->read(userRelationsApiProvider);
            auto listing = sellerFromRelations(std::move(relations), hash);
            listed = co_await std::move(listing);
        } catch (...) {
        }
        if (!container) co_return opening;
        // A seller the server does not list keeps his stored row, so the message below can say
        // that he is unverified rather than unknown.
        if (listed) contact = listed;
    }
    if (!contact || !contact->canMessage()) {
        opening.message = BuyerTexts::cannotChat + kWhy +
                          (contact ? BuyerTexts::chatSellerUnverified : BuyerTexts::chatSellerUnknown);
        co_return opening;
    }
    try {
        ProviderContainer *registry = container.data();
        const domain::Contact found = *contact;
        auto resolving = roomWith(registry, found);
        const std::optional<qint64> room = co_await std::move(resolving);
        if (!room) {
            opening.message = BuyerTexts::cannotOpenChat + kWhy + BuyerTexts::chatNoRoom;
            co_return opening;
        }
        // Room 42 gives "/chat/42". The location is set only once a room is known, so a failed
        // lookup leaves it empty beside its message.
        opening.location = QStringLiteral("/chat/") + QString::number(*room);
        // A missing or blank name is left out of the extra, while the hash is passed on as the
        // page got it.
        const QString trimmed = name.value_or(QString()).trimmed();
        if (!trimmed.isEmpty()) opening.extra.insert(QStringLiteral("name"), trimmed);
        opening.extra.insert(QStringLiteral("hash"), hash);
    } catch (...) {
        opening.message = BuyerTexts::chatFailed + kWhy + userFacingErrorMessage(std::current_exception());
    }
    co_return opening;
}

QCoro::Task<void> BuyerSellerDetailNotifier::refresh() {
    QPointer<ProviderContainer> container(m_container);
    const QString hash = m_hash;
    if (!container) co_return;
    ProviderContainer *registry = container.data();
    auto refreshing = refreshUserData(registry);
    // The sync has to finish before the two lists are invalidated; the other way round they could
    // be read again from data that is still old.
    co_await std::move(refreshing);
    if (!container) co_return;
    buyerSellerTransactionsProvider.invalidate(*container, hash);
    buyerSellerInstallmentsProvider.invalidate(*container, hash);
}
