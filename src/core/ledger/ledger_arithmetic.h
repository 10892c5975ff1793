#pragma once

#include "core/database/app_database_tables.h"
#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class AccountDataCipher;

// What an SMS reminder for a transaction mentions.
struct InstallmentReminderTarget {
    double amount = 0; // Toman
    QDateTime dueDate;
};

// The transaction's amount, or, when that is 0 or less and it has line items, the sum of
// its line totals.
double transactionEffectiveAmount(const Transaction &transaction);

// The line items stored as JSON text in a transaction row; none for anything that is not
// a JSON list of readable line-item objects.
QList<TransactionLineItem> lineItemsFromJsonText(const QString &text);
// Their total; 0 for "", "[]" and for anything that cannot be read.
double lineItemsTotalFromJson(const QString &text);

// The rule that every figure of what is owed and due reads (the balance, a counterparty's
// totals, the due lists and their counts): an installment is settled only when it is paid.
// A sale's confirmation says that its information is right, never that any of it is paid,
// so an installment stays owed and due, whatever the sale's status, until it is paid.
bool isInstallmentPaid(const Installment &installment);
// One installment per number, in the order the numbers first appear: a local row (id above
// 0) replaces a server-built copy (id 0) of the same number.
QList<Installment> installmentsOnePerNumber(const QList<Installment> &installments);
// Whether the transaction's installment of that number (the one kept per number) is paid;
// false when it has no installment of that number.
bool isInstallmentNumberPaid(const Transaction &transaction, int installmentNumber);

// The unpaid installments due before now (else all unpaid ones): their amount and the
// earliest due date.
InstallmentReminderTarget resolveInstallmentReminder(const Transaction &transaction);

// What is still owed on transactions, from domain values (ledgers read from the server)
// or from the account's local rows.
class OutstandingBalance {
public:
    static double outstandingAmountForTransaction(const Transaction &transaction);
    static LedgerTotals totalsFromLedgerTransactions(const QList<Transaction> &transactions);

    // The outstanding amount of one stored transaction. `installments` are read from the
    // database when not given; `cipher` may be null (amounts are then taken as stored).
    static QCoro::Task<double> amountForTransaction(AppDatabase *database, LocalTransaction row,
                                                    std::shared_ptr<AccountDataCipher> cipher,
                                                    std::optional<QList<LocalInstallment>> installments = std::nullopt);
    static QCoro::Task<LedgerTotals> contactTotals(AppDatabase *database, QString counterpartyHash,
                                                   std::shared_ptr<AccountDataCipher> cipher);
    static QCoro::Task<LedgerTotals> summaryTotals(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher);

private:
    static QCoro::Task<LedgerTotals> totalsOverRows(AppDatabase *database, QList<LocalTransaction> rows,
                                                    QMap<qint64, QList<LocalInstallment>> grouped,
                                                    std::shared_ptr<AccountDataCipher> cipher);
};
