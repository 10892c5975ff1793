#include "features/seller/presentation/providers/seller_ledger_reads.h"

#include "core/account/account_providers.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/presentation/providers/seller_providers.h"

#include <QJsonObject>
#include <QUrl>

namespace seller_reads {

namespace {

QCoro::Task<std::optional<Transaction>> detailFrom(std::shared_ptr<LedgerSyncService> service, AppDatabase *database,
                                                   qint64 transactionId) {
    QString counterparty;
    if (database) {
        const std::optional<LocalTransaction> row = co_await database->transactionsDao().getById(transactionId);
        if (row) counterparty = row->counterpartyHash.trimmed();
    }
    counterparty = (co_await service->resolveCounterpartyHashForLedger(transactionId, counterparty)).trimmed();
    if (counterparty.isEmpty()) co_return std::nullopt;
    const std::optional<LedgerTransactionDto> record = co_await service->fetchRemoteTransaction(counterparty, transactionId);
    if (!record) co_return std::nullopt;
    std::optional<QString> name;
    if (database) {
        std::optional<db::Contact> contact = co_await database->contactsDao().getByHashId(counterparty);
        if (!contact) contact = co_await database->contactsDao().getByUserHash(counterparty);
        if (contact && !contact->displayName.trimmed().isEmpty()) name = contact->displayName.trimmed();
    }
    co_return transactionFromLedgerDto(*record, counterparty, name, transactionId);
}

QCoro::Task<LedgerTotals> totalsFrom(std::shared_ptr<LedgerSyncService> service, QString counterpartyHash) {
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(false);
    const QSet<QString> keys = co_await counterpartyKeySet(service, counterpartyHash);
    co_return OutstandingBalance::totalsFromLedgerTransactions(transactionsOfCounterparty(ledger, keys));
}

Installment installmentFromRow(const LocalInstallment &row) {
    Installment out;
    out.id = row.id;
    out.transactionId = row.transactionId;
    out.number = int(row.installmentNumber);
    out.amount = row.amount;
    out.dueDate = row.dueDate;
    out.status = InstallmentStatusUtil::fromWire(row.status);
    return out;
}

QCoro::Task<std::optional<Installment>> installmentFrom(AppDatabase *database, qint64 installmentId) {
    const std::optional<LocalInstallment> row = co_await database->installmentsDao().getById(installmentId);
    if (!row) co_return std::nullopt;
    co_return installmentFromRow(*row);
}

QCoro::Task<std::optional<LocalBankSmsReceipt>> receiptFrom(AppDatabase *database, qint64 transactionId,
                                                            int installmentNumber) {
    const QList<LocalBankSmsReceipt> receipts = co_await database->bankSmsReceiptsDao().getAll();
    for (const LocalBankSmsReceipt &r : receipts)
        if (r.transactionId == transactionId && r.installmentNumber == qint64(installmentNumber)) co_return r;
    co_return std::nullopt;
}

QCoro::Task<CreditLookupResult> lookUp(std::shared_ptr<HttpClient> dio, QString hashId) {
    const QString path = QStringLiteral("/api/v1/credit/lookup/") + QString::fromLatin1(QUrl::toPercentEncoding(hashId));
    HttpResponse response;
    try {
        response = co_await dio->get(path);
    } catch (const NetworkError &error) {
        if (error.statusCode() == 402) throw InsufficientBalanceException::instance();
        throw;
    }
    const QJsonObject json = response.data.toObject();
    CreditLookupResult result;
    const QString grade = json.value(QStringLiteral("grade")).toString();
    if (!grade.isEmpty()) result.grade = grade;
    result.score = json.value(QStringLiteral("score")).toInt(0);
    co_return result;
}

} // namespace

QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(ProviderContainer &container, qint64 transactionId) {
    const std::shared_ptr<LedgerSyncService> service = container.read(ledgerSyncServiceProvider);
    if (!service) {
        return []() -> QCoro::Task<std::optional<Transaction>> { co_return std::nullopt; }();
    }
    return detailFrom(service, container.read(appDatabaseProvider), transactionId);
}

QCoro::Task<LedgerTotals> contactOutstandingTotals(ProviderContainer &container, QString counterpartyHash) {
    const std::shared_ptr<LedgerSyncService> service = container.read(ledgerSyncServiceProvider);
    if (!service) return []() -> QCoro::Task<LedgerTotals> { co_return LedgerTotals{}; }();
    return totalsFrom(service, std::move(counterpartyHash));
}

QCoro::Task<std::optional<Installment>> installmentById(ProviderContainer &container, qint64 installmentId) {
    return installmentFrom(container.read(appDatabaseProvider), installmentId);
}

QCoro::Task<std::optional<LocalBankSmsReceipt>> bankSmsForInstallment(ProviderContainer &container,
                                                                      qint64 transactionId, int installmentNumber) {
    return receiptFrom(container.read(appDatabaseProvider), transactionId, installmentNumber);
}

void clearAllServerInstallmentCaches(ProviderContainer &) {}

QCoro::Task<CreditLookupResult> queryCreditScore(ProviderContainer &container, QString hashId) {
    return lookUp(container.read(dioProvider), std::move(hashId));
}

} // namespace seller_reads
