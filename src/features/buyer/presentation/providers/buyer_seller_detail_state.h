#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/notifier.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class ProviderContainer;

// What the buyer owes one seller and is owed by him, in Toman.
struct SellerBalanceSummary {
    double myDebt = 0;  // his credit transactions still open
    double myClaim = 0; // his debit transactions still open

    double net() const { return myDebt - myClaim; }
    // The net's size with " تومان".
    QString netText() const;
    // Red while he owes, green while he is owed, white at 70% when even.
    QColor netColor() const;
    // The net as a screen reader hears it: netText() and, unless even, the side its colour
    // shows ("بدهکار" while he owes, "بستانکار" while he is owed).
    QString spokenNet() const;
    bool showsBreakdown() const { return myDebt > 0 || myClaim > 0; }

    static SellerBalanceSummary of(const LedgerTotals &totals);
    bool operator==(const SellerBalanceSummary &) const = default;
};

struct BuyerSellerDetailState {
    bool transactionsNewestFirst = true;
    bool installmentsNewestFirst = true;
    bool openingChat = false;

    bool operator==(const BuyerSellerDetailState &) const = default;
};

// Where opening the chat ended: a message to show, or the room's location with its extra.
struct SellerChatOpening {
    std::optional<QString> message;
    QString location;
    QVariantMap extra;
};

// The buyer's page of one seller: the order of its two lists, the chat with the seller and
// the refresh.
class BuyerSellerDetailNotifier : public Notifier<BuyerSellerDetailState> {
    Q_OBJECT
public:
    BuyerSellerDetailNotifier(ProviderContainer *container, QString sellerHash, std::optional<QString> sellerName,
                              QObject *parent = nullptr);

    const QString &sellerHash() const { return m_hash; }
    const std::optional<QString> &sellerName() const { return m_name; }

    void setTransactionsNewestFirst(bool newestFirst);
    void setInstallmentsNewestFirst(bool newestFirst);
    QList<Transaction> sortedTransactions(QList<Transaction> list) const;
    QList<InstallmentWithTransaction> sortedInstallments(QList<InstallmentWithTransaction> list) const;

    // The seller must be verified and have a user hash: as stored on the device, else as the
    // server lists him among the buyer's relations (before the account's first sync, or when
    // the stored row says less); then the room with him is found or made. Nothing is done
    // while an opening runs.
    QCoro::Task<SellerChatOpening> openChat();
    // The user's full refresh, then both lists of the seller read again.
    QCoro::Task<void> refresh();

private:
    static QCoro::Task<SellerChatOpening> chatFlow(QPointer<BuyerSellerDetailNotifier> self,
                                                   QPointer<ProviderContainer> container, QString hash,
                                                   std::optional<QString> name);
    void setOpening(bool opening);

    QPointer<ProviderContainer> m_container;
    QString m_hash;
    std::optional<QString> m_name;
};
