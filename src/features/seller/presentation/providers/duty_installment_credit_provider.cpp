#include "features/seller/presentation/providers/duty_installment_credit_provider.h"

#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

namespace {

QCoro::Task<bool> lookUpCreditSide(std::shared_ptr<TransactionRepository> repository, ServerInstallment installment) {
    if (installment.localTransactionId > 0 && repository) {
        const std::optional<Transaction> transaction =
            co_await repository->getById(installment.localTransactionId, QString());
        if (transaction) co_return transaction->type == TransactionType::credit;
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
