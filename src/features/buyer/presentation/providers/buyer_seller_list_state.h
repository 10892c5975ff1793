#pragma once

#include "core/providers/notifier.h"
#include "features/buyer/presentation/providers/buyer_providers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class ProviderContainer;

// The decisions of the buyer's sellers list that are on their way: the counterparty keys
// whose deletion request is being approved or rejected.
struct BuyerSellerListState {
    QSet<QString> acting;

    bool operator==(const BuyerSellerListState &) const = default;
};

// The buyer's sellers list: his answers to the sellers' deletion requests and the pull to
// refresh. One answer per request at a time: a second press while one runs sends nothing.
class BuyerSellerListNotifier : public Notifier<BuyerSellerListState> {
    Q_OBJECT
public:
    explicit BuyerSellerListNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // The hash that names the seller to the server and to the name lookup: the relation's
    // user hash, else its hash id.
    static QString counterpartyKey(const BuyerSellerEntry &entry);

    bool isActing(const BuyerSellerEntry &entry) const { return state().acting.contains(counterpartyKey(entry)); }
    // Approves or rejects the seller's deletion request and completes with the text to show
    // ("حذف تأیید شد", "درخواست حذف رد شد" or the error's); nothing when an answer for this
    // seller is already on its way. Success reloads the requests, the sellers, the dashboard
    // and the count; a failure reloads only the requests.
    QCoro::Task<std::optional<QString>> act(BuyerSellerEntry entry, bool approve);
    // The user's refresh, then the sellers, the count and the requests read again.
    QCoro::Task<void> refresh();

private:
    static QCoro::Task<std::optional<QString>> actFlow(QPointer<BuyerSellerListNotifier> self,
                                                       QPointer<ProviderContainer> container, QString key,
                                                       bool approve);
    void setActing(const QString &key, bool acting);

    QPointer<ProviderContainer> m_container;
};

// The title of the list: "فروشندگان من", and " (count)" once the count is known.
QString buyerSellerListTitle(const std::optional<int> &count);
