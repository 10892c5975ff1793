#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class ProviderContainer;
class TransactionRepository;

// What the seller's home dashboard shows.
struct DashboardData {
    double totalCredit = 0; // receivable, Toman
    double totalDebit = 0;  // payable, Toman
    int customers = 0;
    int dutyTotal = 0;                           // due-installment rows kept
    QList<InstallmentWithTransaction> dutyItems; // by due date
    QList<Transaction> recent;                   // at most 5, newest first

    bool operator==(const DashboardData &) const = default;
};

// The dashboard's totals, due installments and newest transactions, read from the
// transaction repository. A reload (the cache flush drops it by name) keeps the last data
// on screen until the new data or the failure arrives; a failure carries the earlier data.
class SellerDashboardNotifier : public Notifier<AsyncValue<DashboardData>> {
    Q_OBJECT
public:
    static constexpr int kDutyLimit = 50;
    static constexpr int kRecentLimit = 5;

    SellerDashboardNotifier(ProviderContainer *container, std::shared_ptr<TransactionRepository> repository,
                            QObject *parent = nullptr);

    // Starts the first load (the registry calls it once when it creates the holder).
    void build();
    // Loads again, keeping the shown data meanwhile.
    void reload();
    // The user's full refresh: drops the ledger cache, runs the user-started sync, pulls the
    // ledger (best effort), clears the server installment caches and the display name and
    // wallet caches, then loads. Never throws: a failure becomes the state's error.
    QCoro::Task<void> refresh();
    // The registry dropped the holder: loads still on their way set nothing.
    void dispose() { m_alive = false; }

    // The three reads at once; fails when any of them fails.
    static QCoro::Task<DashboardData> load(std::shared_ptr<TransactionRepository> repository);

private:
    struct Loaded {
        std::optional<DashboardData> data;
        std::exception_ptr error;
    };
    static QCoro::Task<Loaded> loadGuarded(std::shared_ptr<TransactionRepository> repository);
    static QCoro::Task<void> loadFlow(QPointer<SellerDashboardNotifier> self);
    static QCoro::Task<void> refreshFlow(QPointer<SellerDashboardNotifier> self);
    void setLoaded(const Loaded &loaded);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<TransactionRepository> m_repository;
    bool m_alive = true;
};

// The seller dashboard's state holder; built again with the transaction repository (the
// active account), reloaded by the cache flush and the account switch.
extern NotifierProvider<SellerDashboardNotifier> sellerDashboardProvider;
