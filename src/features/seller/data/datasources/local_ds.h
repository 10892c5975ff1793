#pragma once

#include "core/database/app_database_tables.h"
#include "core/database/query_watch.h"
#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class AccountDataCipher;
class AppDatabase;

// The seller side's access to the active account's database: rows turned into domain
// contacts, transactions and installments, and the rows the transaction repository writes.
//
// Reading a transaction first tidies its children: one installment per number (the lowest
// id) and one payment per number are kept, the others deleted. Amounts stored as 0 are
// revealed from the account's sealed copies when a cipher is given, else taken from the
// line items (a transaction) or from the transaction (its only installment).
class SellerLocalDataSource {
public:
    SellerLocalDataSource(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher)
        : m_db(database), m_cipher(std::move(cipher)) {}

    AppDatabase *database() const { return m_db; }

    // ---- reads ---------------------------------------------------------------------------

    // Every contact by display name, again after every change of the table.
    QueryWatch<QList<domain::Contact>> watchAllContacts();
    // The contact whose hash id is `hash`, else the one whose user hash is `hash`.
    QCoro::Task<std::optional<domain::Contact>> getContactByHash(QString hash);
    // Every transaction, newest created first, again after every change of the ledger
    // tables. The watch reads without tidying or revealing (it cannot wait): duplicates
    // are left out of the result and sealed amounts fall back as described above.
    QueryWatch<QList<Transaction>> watchAllTransactions();
    // Every local transaction with what a period's figures need (date, type, amount as the
    // watch gives it, status; no installments, payments or names), in the order of their ids,
    // read a slice at a time with the event loop running between slices.
    QCoro::Task<QList<Transaction>> readTransactionsForTotals();
    QCoro::Task<std::optional<Transaction>> getTransactionById(qint64 id);
    QCoro::Task<std::optional<Installment>> getInstallmentById(qint64 id);
    // The transaction's installments by number, duplicates removed first.
    QCoro::Task<QList<Installment>> getInstallmentsByTransaction(qint64 transactionId);
    // The receipt linked from the installment's most recently paid payment, or none.
    QCoro::Task<std::optional<LocalBankSmsReceipt>> getBankSmsForInstallment(qint64 transactionId,
                                                                             int installmentNumber);

    // ---- writes --------------------------------------------------------------------------

    // Inserts the transaction (created and updated now, the creator left to the column's
    // default), then its installments in list order; the new transaction id.
    QCoro::Task<qint64> insertTransaction(Transaction tx);
    QCoro::Task<void> updateTransactionStatus(qint64 id, TransactionStatus status);
    // Deletes the transaction's payments, then its installments, then the transaction.
    QCoro::Task<void> deleteTransaction(qint64 id);
    // Paid also stamps the paid time; other statuses leave it.
    QCoro::Task<void> updateInstallmentStatus(qint64 id, InstallmentStatus status);
    QCoro::Task<bool> markInstallmentPaid(qint64 id);

    struct PaymentEntry {
        qint64 transactionId = 0;
        int installmentNumber = 1;
        double amount = 0; // Toman
        QString bankCode;
        QString paymentMethod;
        QString trackingNumber;
        QDateTime paidAt;
        QString note;
        QString recordedByRole;
        std::optional<qint64> serverPaymentId;
        std::optional<qint64> bankSmsReceiptId;
        QList<qint64> attachmentFileIds;
    };
    // Replaces the installment's payments (and their receipts) with this one; its id.
    QCoro::Task<qint64> insertInstallmentPayment(PaymentEntry entry);
    // Removes the installment's payments, the receipts they link to and the receipts filed
    // under the installment.
    QCoro::Task<void> clearInstallmentDeclaredPayment(int installmentNumber, qint64 transactionId);

private:
    QCoro::Task<Transaction> toTransaction(LocalTransaction row);
    QCoro::Task<double> amountForTx(LocalTransaction row);
    QCoro::Task<Installment> toInstallment(LocalInstallment row, LocalTransaction transaction, int siblings);

    AppDatabase *m_db;
    std::shared_ptr<AccountDataCipher> m_cipher;
};
