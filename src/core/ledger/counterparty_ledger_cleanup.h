#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class AppDatabase;
struct LocalInstallment;

// Removes the debit transactions that only mirror, installment by installment, a credit
// transaction of the same counterparty: every installment of the debit has the number,
// due day and amount of an installment of one of the counterparty's credits. Each removed
// debit goes with its installments and payments in one database transaction.
class CounterpartyLedgerCleanup {
public:
    // The number of transactions removed for that counterparty.
    static QCoro::Task<int> pruneDebitInstallmentMirrors(AppDatabase *database, QString counterpartyHash);
    // The same for each of those counterparties, with one read of their transactions and
    // one of their installments.
    static QCoro::Task<int> pruneDebitInstallmentMirrorsOf(AppDatabase *database, QStringList counterpartyHashes);
    // The same for every counterparty that has a credit transaction, in first-seen order.
    static QCoro::Task<int> pruneAllDebitInstallmentMirrors(AppDatabase *database);

    // "number|year-month-day|amount" of an installment row (the date as stored).
    static QString installmentKey(const LocalInstallment &installment);
};
