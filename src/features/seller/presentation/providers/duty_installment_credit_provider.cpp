#include "features/seller/presentation/providers/duty_installment_credit_provider.h"

#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

namespace {

QCoro::Task<bool> lookUpCreditSide(std::shared_ptr<TransactionRepository> repository, ServerInstallment installment) {
    if (installment.localTransactionId > 0 && repository) {
        // The row's counterparty is the party that is not the account: the buyer on a
        // seller's due list, the seller on a buyer's. The account's own hash names no record.
        for (const QString &counterparty : {installment.buyerHash, installment.sellerHash}) {
            const LedgerKey key(installment.localTransactionId, counterparty);
            if (!key.isValid()) continue;
            const std::optional<Transaction> transaction = co_await repository->getById(key);
            if (transaction) co_return transaction->type == TransactionType::credit;
        }
    }
    co_return installment.transactionIsCredit;
}

} // namespace

FutureProviderFamily<bool, ServerInstallment> dutyInstallmentCreditProvider(
    "dutyInstallmentCreditProvider",
    [](Ref &ref, const ServerInstallment &installment) {
        std::shared_ptr<TransactionRepository> repository;
        if (installment.localTransactionId > 0) repository = ref.watch(transactionRepoProvider);
        return lookUpCreditSide(repository, installment);
    },
    ProviderLifetime::AutoDispose);
