#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class HttpClient;
class LedgerSyncService;
class ProviderContainer;
class TransactionRepository;
class UserRelationsApi;

// ---- the buyer's dashboard ---------------------------------------------------------------

// One open installment on the buyer's home.
struct BuyerInstallmentItem {
    QString sellerName; // "فروشنده" when no usable local name is known
    QString sellerHash;
    double amount = 0; // Toman
    QDateTime dueDate;
    QString status; // a server status text, read through InstallmentStatusUtil::fromWire
    int installmentNumber = 1;
    std::optional<qint64> serverInstallmentId;
    qint64 localTransactionId = 0; // the seller's local id on the ledger; 0 when none
    qint64 localInstallmentId = 0;
    bool isCredit = false; // the buyer owes the amount

    bool operator==(const BuyerInstallmentItem &) const = default;
};
Q_DECLARE_METATYPE(BuyerInstallmentItem)

// How many installments of each list the buyer's home shows.
inline constexpr qsizetype kBuyerHomeItems = 3;

// What the buyer's home shows. Of the open installments due it keeps how many there are and
// the first kBuyerHomeItems of them: a ledger of ten thousand transactions has thousands due,
// and the lists behind "view all" read their own.
struct BuyerDashboard {
    double totalCredit = 0; // what the buyer must pay, Toman
    double totalDebit = 0;  // what he is to receive, Toman
    int sellerCount = 0;
    int creditScore = 0;
    QString creditGrade;
    qsizetype priorityCount = 0;               // due before tomorrow
    QList<BuyerInstallmentItem> priorityItems; // the first of them
    qsizetype upcomingCount = 0;               // due within the next seven days
    QList<BuyerInstallmentItem> upcomingItems; // the first of them

    bool operator==(const BuyerDashboard &) const = default;
};

namespace BuyerDashboardTexts {
inline const QString unknownSeller = QStringLiteral("فروشنده");
inline const QString scoreSetting = QStringLiteral("credit.score.local");
inline const QString gradeSetting = QStringLiteral("credit.grade.local");
} // namespace BuyerDashboardTexts

// The status text a dashboard item carries for a ledger status.
QString buyerItemStatusWire(InstallmentStatus status);
// One item per identity (transaction and number, else schedule id, else seller, number
// and due date): an item with a local installment wins over one without, then the larger
// schedule id, else the first; sorted by due date, then seller name.
QList<BuyerInstallmentItem> dedupeBuyerInstallmentItems(const QList<BuyerInstallmentItem> &items);
// False exactly when the item's status reads as paid.
bool buyerInstallmentNeedsAction(const BuyerInstallmentItem &item);

// The services one dashboard load reads (taken from the registry when it starts), all of the
// account active in the registry then: the client and the relations API are bound to it.
struct BuyerDashboardServices {
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<TransactionRepository> repository;
    std::shared_ptr<LedgerSyncService> ledger;
    std::shared_ptr<UserRelationsApi> relations;
    AppDatabase *database = nullptr;
    std::optional<QString> activeHash;

    static BuyerDashboardServices from(ProviderContainer &container);
};

// The buyer's dashboard: his relations, outstanding totals, credit score, and the open
// installments of the wallet's schedules and of the ledger, merged. Every load replaces
// the state without a loading phase of its own; the last load to finish wins. A failure of
// the totals or of the local contacts fails the load (the earlier data stays readable).
class BuyerDashboardNotifier : public Notifier<AsyncValue<BuyerDashboard>> {
    Q_OBJECT
public:
    static constexpr int kCreditScoreTimeoutMs = 5000;

    explicit BuyerDashboardNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // Binds the silent reload to the sync generation and starts the first load.
    void build();
    // The home's first load: loads and sets the result.
    QCoro::Task<void> bootLoad();
    // The user's full refresh: drops the ledger cache, runs the user-started sync, pulls
    // the ledger (best effort), clears the wallet schedule and wallet caches, then loads.
    QCoro::Task<void> refresh();
    // Loads without showing a loading state first; never throws.
    QCoro::Task<void> reloadSilently();
    // The cache flush: loads again with the shown data kept meanwhile.
    void reload();
    // The registry dropped the holder: loads still on their way set nothing.
    void dispose() { m_alive = false; }

    static QCoro::Task<BuyerDashboard> load(BuyerDashboardServices services);

private:
    struct Loaded {
        std::optional<BuyerDashboard> data;
        std::exception_ptr error;
    };
    static QCoro::Task<Loaded> loadGuarded(BuyerDashboardServices services);
    static QCoro::Task<void> loadFlow(QPointer<BuyerDashboardNotifier> self);
    static QCoro::Task<void> refreshFlow(QPointer<BuyerDashboardNotifier> self);
    void setLoaded(const Loaded &loaded);

    QPointer<ProviderContainer> m_container;
    bool m_alive = true;
};

// The buyer dashboard's holder, one per active account; the cache flush reloads it in place.
extern NotifierProvider<BuyerDashboardNotifier> buyerDashboardProvider;

// ---- the buyer's ledger views ------------------------------------------------------------

// One seller of the buyer as his screens list him.
struct BuyerSellerEntry {
    QString sellerHash; // the relation's hash id
    std::optional<QString> userHash;
    QString displayName; // empty when the relation's name is not usable
    QString phone;       // the relation's phone as the server gave it, or empty

    bool operator==(const BuyerSellerEntry &) const = default;
};
Q_DECLARE_METATYPE(BuyerSellerEntry)

// Each view reads again on every change of the sync generation.
// The buyer's active relations, in the server's order.
extern FutureProvider<QList<BuyerSellerEntry>> buyerSellerListProvider;
// The relations waiting for his answer to a deletion (dropped when nothing watches it).
extern FutureProvider<QList<BuyerSellerEntry>> buyerPendingDeletionsProvider;
// One seller's transactions, newest first (by the seller's hash or the ledger's spelling).
extern FutureProviderFamily<QList<Transaction>, QString> buyerSellerTransactionsProvider;
// One seller's installments, one row per transaction and number, unpaid first, by due date.
extern FutureProviderFamily<QList<InstallmentWithTransaction>, QString> buyerSellerInstallmentsProvider;
// Every installment of the buyer's ledger, unpaid first, by due date.
extern FutureProvider<QList<InstallmentWithTransaction>> buyerAllInstallmentsProvider;
