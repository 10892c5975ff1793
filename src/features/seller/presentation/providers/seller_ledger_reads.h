#pragma once

#include "core/database/app_database_tables.h"
#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class ProviderContainer;

// The reads of the seller's views, through the active account's transaction repository and
// seller data sources. A registry without a repository (tests may put none in its place)
// answers the transaction reads from the ledger sync service and the account's database.
// Each function reads what it needs from the registry at once and then runs on its own.
namespace seller_reads {

// The server's copy of the ledger transaction `key`, or none (always none for an invalid key).
QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(ProviderContainer &container, LedgerKey key);

// The ledger key of the local transaction row `rowId` (the local id under which the server
// knows the record, with the row's counterparty), or none when there is no such row.
QCoro::Task<std::optional<LedgerKey>> keyOfLocalRow(ProviderContainer &container, qint64 rowId);

// What is still owed on the counterparty's ledger transactions (its hash or the ledger's
// spelling of it).
QCoro::Task<LedgerTotals> contactOutstandingTotals(ProviderContainer &container, QString counterpartyHash);

// The local installment with that row id, or none.
QCoro::Task<std::optional<Installment>> installmentById(ProviderContainer &container, qint64 installmentId);

// The local row id of installment `number` of the ledger transaction `transaction`, or none
// when the transaction has no local row or the row no such installment.
QCoro::Task<std::optional<qint64>> localInstallmentId(ProviderContainer &container, LedgerKey transaction, int number);

// The bank SMS receipt stored on this device for an installment of the ledger transaction
// `transaction` (kept with the local row that holds it), or none.
QCoro::Task<std::optional<LocalBankSmsReceipt>> bankSmsForInstallment(ProviderContainer &container,
                                                                      LedgerKey transaction, int installmentNumber);

// The whole ledger of the account as the seller's lists read it: waits while it loads and
// throws its error.
QCoro::Task<QList<Transaction>> currentLedger(QPointer<ProviderContainer> container);

// Forgets the server installments the repository keeps for the due lists.
void clearAllServerInstallmentCaches(ProviderContainer &container);

// The paid credit lookup of a counterparty (GET /api/v1/credit/lookup/<hash>): HTTP 402
// throws InsufficientBalanceException; other failures pass up unchanged.
struct CreditLookupResult {
    QString grade = QStringLiteral("E1");
    int score = 0;
};
QCoro::Task<CreditLookupResult> queryCreditScore(ProviderContainer &container, QString hashId);

} // namespace seller_reads
