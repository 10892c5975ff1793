/*
 * Answers the seller views' reads of transactions, installments, receipts and credit by picking a
 * source from the registry and handing it to a coroutine. The functions exposed here, except
 * currentLedger, are not coroutines: they read the providers during the call and pass pointers,
 * keys and strings by value, so the waiting part no longer needs the registry. Details and totals
 * prefer the repository and fall back to the sync service; with neither they give none or empty
 * totals. currentLedger instead stays with the registry and watches the ledger stream until it has
 * loaded.
 */
#include "features/seller/presentation/providers/seller_ledger_reads.h"

#include "core/account/account_providers.h"
#include "core/async/completion_signal.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>
#include <QUrl>

namespace seller_reads {

namespace {

// Serves fetchDetailFromServer when there is no repository. The counterparty is resolved first
// because the record is fetched by the resolved hash and the local id together; a blank resolved
// hash ends the read with none.
QCoro::Task<std::optional<Transaction>> detailFrom(std::shared_ptr<LedgerSyncService> service, AppDatabase *database,
                                                   LedgerKey key) {
    if (!key.isValid()) co_return std::nullopt;
    const qint64 transactionId = key.localId();
    const QString given = key.counterpartyHash();
    const QString counterparty = (co_await service->resolveCounterpartyHashForLedger(transactionId, given)).trimmed();
    if (counterparty.isEmpty()) co_return std::nullopt;
    const std::optional<LedgerTransactionDto> record =
        co_await service->fetchRemoteTransaction(counterparty, transactionId);
    if (!record) co_return std::nullopt;
    // The name stays unset without a database, a matching contact or a usable display name, and
    // the transaction is still returned. The user hash is tried only when the hash id finds no
    // contact.
    std::optional<QString> name;
    if (database) {
        std::optional<db::Contact> contact = co_await database->contactsDao().getByHashId(counterparty);
        if (!contact) contact = co_await database->contactsDao().getByUserHash(counterparty);
        if (contact && isUsableCounterpartyName(contact->displayName)) name = contact->displayName.trimmed();
    }
    // The transaction carries the resolved counterparty, which may differ from the spelling in the
    // key that was asked for.
    co_return transactionFromLedgerDto(*record, counterparty, name, transactionId);
}

// Goes from a local row to the server's key. The row id is not used as the key's id but translated
// by serverLocalIdOf, so a caller that holds a row id passes through here before asking the
// server.
QCoro::Task<std::optional<LedgerKey>> keyFrom(AppDatabase *database, qint64 rowId) {
    if (!database) co_return std::nullopt;
    const std::optional<LocalTransaction> row = co_await database->transactionsDao().getById(rowId);
    if (!row) co_return std::nullopt;
    co_return LedgerKey(LedgerRecordIdentity::of(database).serverLocalIdOf(rowId), row->counterpartyHash);
}

// Goes the other way from keyFrom: findRow turns the key into a local row id, and that row's
// installments are searched for the number. With installments 1, 2 and 3, number 3 gives the id of
// the third and number 4 gives none.
QCoro::Task<std::optional<qint64>> installmentIdFrom(AppDatabase *database, LedgerKey transaction, int number) {
    if (!database || !transaction.isValid()) co_return std::nullopt;
    const std::optional<qint64> row =
        co_await LedgerRecordIdentity::of(database).findRow(transaction.localId(), transaction.counterpartyHash());
    if (!row) co_return std::nullopt;
    const QList<LocalInstallment> installments = co_await database->installmentsDao().getByTransactionId(*row);
    for (const LocalInstallment &installment : installments)
        if (installment.installmentNumber == number) co_return installment.id;
    co_return std::nullopt;
}

// Filters by the given and the resolved spelling of the counterparty, so transactions listed under
// either one count in the totals.
QCoro::Task<LedgerTotals> totalsFrom(std::shared_ptr<LedgerSyncService> service, QString counterpartyHash) {
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(false);
    const QSet<QString> keys = co_await counterpartyKeySet(service, counterpartyHash);
    co_return OutstandingBalance::totalsFromLedgerTransactions(transactionsOfCounterparty(ledger, keys));
}

QCoro::Task<std::optional<Installment>> installmentFrom(std::shared_ptr<SellerLocalDataSource> source,
                                                        qint64 installmentId) {
    if (!source) co_return std::nullopt;
    co_return co_await source->getInstallmentById(installmentId);
}

// Receipts are looked up by local row id, not by ledger key, so the key is translated first; a
// transaction without a local row gives none.
QCoro::Task<std::optional<LocalBankSmsReceipt>> receiptFrom(std::shared_ptr<SellerLocalDataSource> source,
                                                            LedgerKey transaction, int installmentNumber) {
    if (!source || !source->database() || !transaction.isValid()) co_return std::nullopt;
    const std::optional<qint64> row = co_await LedgerRecordIdentity::of(source->database())
                                          .findRow(transaction.localId(), transaction.counterpartyHash());
    if (!row) co_return std::nullopt;
    co_return co_await source->getBankSmsForInstallment(*row, installmentNumber);
}

// A coroutine of its own, so that its parameter keeps the repository alive until the awaited call
// ends, even if the registry lets go of it meanwhile.
QCoro::Task<std::optional<Transaction>> detailFromRepository(std::shared_ptr<TransactionRepository> repository,
                                                             LedgerKey key) {
    co_return co_await repository->fetchDetailFromServer(std::move(key));
}

QCoro::Task<LedgerTotals> totalsFromRepository(std::shared_ptr<TransactionRepository> repository,
                                               QString counterpartyHash) {
    co_return co_await repository->getContactOutstandingTotals(counterpartyHash);
}

// Without an answer the result keeps its defaults, grade E1 and score 0. An exception from the
// query is not caught here and reaches the caller.
QCoro::Task<CreditLookupResult> lookUp(std::shared_ptr<SellerRemoteDataSource> remote, QString hashId) {
    const std::optional<CreditQueryResult> answer = co_await remote->queryCreditScore(hashId);
    CreditLookupResult result;
    if (answer) {
        result.grade = answer->grade;
        result.score = answer->score;
    }
    co_return result;
}

} // namespace
QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(ProviderContainer &container, LedgerKey key) {
    if (const std::shared_ptr<TransactionRepository> repository = container.read(transactionRepoProvider))
        return detailFromRepository(repository, std::move(key));
    const std::shared_ptr<LedgerSyncService> service = container.read(ledgerSyncServiceProvider);
    if (!service) {
        // This function is not a coroutine, so the empty answer needs one to produce it. The
        // lambda captures nothing, which matters because the closure is destroyed at the end of
        // this statement.
        return []() -> QCoro::Task<std::optional<Transaction>> { co_return std::nullopt; }();
    }
    return detailFrom(service, container.read(appDatabaseProvider), std::move(key));
}

QCoro::Task<std::optional<LedgerKey>> keyOfLocalRow(ProviderContainer &container, qint64 rowId) {
    return keyFrom(container.read(appDatabaseProvider), rowId);
}

QCoro::Task<std::optional<qint64>> localInstallmentId(ProviderContainer &container, LedgerKey transaction, int number) {
    return installmentIdFrom(container.read(appDatabaseProvider), std::move(transaction), number);
}

QCoro::Task<LedgerTotals> contactOutstandingTotals(ProviderContainer &container, QString counterpartyHash) {
    if (const std::shared_ptr<TransactionRepository> repository = container.read(transactionRepoProvider))
        return totalsFromRepository(repository, std::move(counterpartyHash));
    const std::shared_ptr<LedgerSyncService> service = container.read(ledgerSyncServiceProvider);
    if (!service) return []() -> QCoro::Task<LedgerTotals> { co_return LedgerTotals{}; }();
    return totalsFrom(service, std::move(counterpartyHash));
}

QCoro::Task<std::optional<Installment>> installmentById(ProviderContainer &container, qint64 installmentId) {
    return installmentFrom(container.read(sellerLocalDsProvider), installmentId);
}

QCoro::Task<std::optional<LocalBankSmsReceipt>> bankSmsForInstallment(ProviderContainer &container,
                                                                      LedgerKey transaction, int installmentNumber) {
    return receiptFrom(container.read(sellerLocalDsProvider), std::move(transaction), installmentNumber);
}

void clearAllServerInstallmentCaches(ProviderContainer &container) {
    if (const std::shared_ptr<TransactionRepository> repository = container.read(transactionRepoProvider))
        repository->clearAllServerInstallmentCaches();
}

QCoro::Task<CreditLookupResult> queryCreditScore(ProviderContainer &container, QString hashId) {
    return lookUp(container.read(sellerRemoteDsProvider), std::move(hashId));
}

QCoro::Task<QList<Transaction>> currentLedger(QPointer<ProviderContainer> container) {
    if (!container) throw StateError(QStringLiteral("ledger_unavailable"));
    // The coroutine owns the signal, which is also the listener's context. The callback keeps the
    // raw pointer, so the object has to live at one address until the waiting is over.
    auto signal = std::make_unique<CompletionSignal>();
    CompletionSignal *raw = signal.get();
    container->listen(
        allTransactionsStreamProvider, raw, [raw](const AsyncValue<QList<Transaction>> &) { raw->fire(); }, false);
    AsyncValue<QList<Transaction>> value = container->read(allTransactionsStreamProvider);
    // A signal only means that something changed, so the value is read again, and a state that is
    // still loading waits for the next signal. A ledger already loaded skips the loop.
    while (value.isLoading()) {
        co_await qCoro(raw, &CompletionSignal::fired);
        // The registry can be destroyed during the wait, so the pointer is tested before the next
        // read.
        if (!container) throw StateError(QStringLiteral("ledger_unavailable"));
        value = container->read(allTransactionsStreamProvider);
    }
    // The error is tested first, so the empty list of valueOr cannot hide a failed load.
    if (value.hasError()) std::rethrow_exception(value.error());
    co_return value.valueOr({});
}

} // namespace seller_reads
