#pragma once

#include "core/database/app_database_tables.h"
#include "shared/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ProviderContainer;

// The reads of the seller's views that the transaction repository and the seller's data
// sources answer once they are built on the active account. Until then each is answered
// here from the nearest service that exists: the ledger sync service and the account's
// database. Each function reads what it needs from the registry at once and then runs on
// its own.
namespace seller_reads {

// The server's copy of the transaction with that local id, for the counterparty of the
// local row (else the one the ledger files it under), with the local contact's name; none
// without a ledger service, without a counterparty, or when the server has no such record.
QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(ProviderContainer &container, qint64 transactionId);

// What is still owed on the counterparty's ledger transactions (its hash or the ledger's
// spelling of it); zero totals without a ledger service.
QCoro::Task<LedgerTotals> contactOutstandingTotals(ProviderContainer &container, QString counterpartyHash);

// The local installment with that row id, or none.
QCoro::Task<std::optional<Installment>> installmentById(ProviderContainer &container, qint64 installmentId);

// The bank SMS receipt stored on this device for a transaction's installment, or none.
QCoro::Task<std::optional<LocalBankSmsReceipt>> bankSmsForInstallment(ProviderContainer &container,
                                                                      qint64 transactionId, int installmentNumber);

// Forgets the server installments kept for the due lists (nothing is kept yet).
void clearAllServerInstallmentCaches(ProviderContainer &container);

// The paid credit lookup of a counterparty: GET /api/v1/credit/lookup/<hash>. HTTP 402
// throws InsufficientBalanceException; other failures pass up unchanged.
struct CreditLookupResult {
    QString grade = QStringLiteral("E1");
    int score = 0;
};
QCoro::Task<CreditLookupResult> queryCreditScore(ProviderContainer &container, QString hashId);

} // namespace seller_reads
