#pragma once

#include "features/seller/domain/transaction_repository.h"

#include <memory>

class InstallmentsApi;
class LedgerSyncService;
class ProductRepository;
class SellerLocalDataSource;
class SellerRemoteDataSource;
class UserRelationsApi;

// The seller's transactions, ledger first (saving, status and deletion here; payments and
// the wallet's schedules in transaction_repo_payments.cpp; list reads and totals in
// transaction_repo_reads.cpp): the server's ledger is the truth, every write
// goes to the server at once and ends by pulling the ledger into the account's database
// and telling the cached views to read again (flushFinancialCaches on the registry that
// AppContainer holds). One per active account; it keeps no state of its own beyond the
// sales whose push it could not settle (below).
//
// A save is undone locally only when the push itself fails. A push whose answer was lost
// is settled by asking the server for the transaction: taken, the save goes on; otherwise
// (not there yet, or the server cannot tell) the sale is remembered with the account, by its
// origin and customer, until a read settles it: a later save for that customer reads it
// first and asks before anything goes, and whatever read shows it finishes it once. Once the
// server took the transaction, the wallet schedules and the product sales are follow-ups: a
// failure of one is reported in the result and the saved transaction stays. The wallet's
// schedules follow the ledger: their steps are mostly best effort, and the ledger's record is
// the one that counts.
class TransactionRepositoryImpl final : public TransactionRepository {
public:
    TransactionRepositoryImpl(std::shared_ptr<SellerLocalDataSource> local,
                              std::shared_ptr<SellerRemoteDataSource> remote,
                              std::shared_ptr<InstallmentsApi> installments, std::shared_ptr<LedgerSyncService> ledger,
                              std::shared_ptr<ProductRepository> products, std::shared_ptr<UserRelationsApi> relations);
    ~TransactionRepositoryImpl() override;

    QCoro::Task<std::optional<Transaction>> getById(LedgerKey key) override;
    QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(LedgerKey key) override;
    QCoro::Task<TransactionSaveResult> save(Transaction tx, SaleSave how = {}) override;
    QCoro::Task<void> updateStatus(LedgerKey key, TransactionStatus status) override;
    QCoro::Task<void> requestTransactionDeletion(LedgerKey key) override;
    QCoro::Task<void> approveTransactionDeletion(LedgerKey key) override;
    QCoro::Task<void> rejectTransactionDeletion(LedgerKey key) override;

    QCoro::Task<void> recordInstallmentPayment(InstallmentPaymentDraft payment, int installmentNumber, LedgerKey key,
                                               PaymentFollowUps followUps = PaymentFollowUps::awaited) override;
    bool declarationAnswerLost(const QString &declarationKey) override;
    void noteDeclarationAnswerLost(const QString &declarationKey) override;
    QCoro::Task<void> confirmInstallmentPayment(LedgerKey key, Installment installment,
                                                QString walletBuyerHash) override;
    QCoro::Task<void> rejectInstallmentPayment(LedgerKey key, Installment installment,
                                               QString walletBuyerHash) override;
    QCoro::Task<QList<ServerInstallment>> getServerInstallments(QString walletHash, LedgerKey key) override;
    void clearServerInstallmentCache(LedgerKey) override {}
    void clearAllServerInstallmentCaches() override {}

    QueryWatch<QList<Transaction>> watchAll() override;
    QCoro::Task<QList<Transaction>> readAllForTotals() override;
    QCoro::Task<QList<Transaction>> getRecent(int limit = 5) override;
    QCoro::Task<TransactionSummary> getSummary() override;
    QCoro::Task<LedgerTotals> getOutstandingTotals() override;
    QCoro::Task<LedgerTotals> getContactOutstandingTotals(QString counterpartyHash) override;
    QCoro::Task<DutyInstallmentsOverview> getDutyInstallmentsOverview(int limit = 50) override;

    struct Parts;

private:
    std::shared_ptr<Parts> m_parts;
};
