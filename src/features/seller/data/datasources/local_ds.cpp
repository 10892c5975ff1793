/*
 * Turns rows of the local ledger into domain contacts, transactions and installments, and writes
 * the changes back. There are two ways of reading: the watch and the totals work from stored
 * values with plain synchronous queries, while the coroutine reads first delete duplicate children
 * and may ask the cipher for an amount. Both take an amount that is not positive as missing and
 * fall back step by step. Writes treat payments, installments and linked receipts as children,
 * tied together by transaction id and installment number, so the order of the steps matters.
 */
#include "features/seller/data/datasources/local_ds.h"

#include "core/async/clock.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export_import/backup_run.h"
#include "core/export_import/ledger_reading.h"
#include "core/files/attachment_file_ids.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_rows.h"
#include "core/profile/display_name_rules.h"

#include <QPointer>
#include <QSet>

#include <limits>

namespace {

// Copies the display name as stored; trimming and the check for a usable name happen only when it
// becomes a transaction's counterparty name.
domain::Contact contactOf(const db::Contact &row) {
    domain::Contact contact;
    contact.id = row.id;
    contact.hashId = row.hashId;
    contact.userHash = row.userHash;
    contact.isVerified = row.isVerified;
    contact.name = row.displayName;
    contact.shareEnabled = row.shareEnabled;
    contact.lastSyncAt = row.lastSyncAt;
    contact.createdAt = row.createdAt;
    return contact;
}

// The counterparty's contact: by hash id, else by user hash (the lowest id).
std::optional<db::Contact> localDataFindContact(AppDatabase *db, const QString &hash) {
    auto &t = db->contacts();
    // A hash id match wins even over a lower id that matches by user hash: with row 3 matching by
    // user hash and row 8 by hash id, row 8 is returned. Ordering by id keeps the choice the same
    // on every read when there are duplicates.
    if (auto byHash = t.selectFirst(t.hashId.equals(hash), {t.id.asc()})) return byHash;
    return t.selectFirst(t.userHash.equals(hash), {t.id.asc()});
}

// The record's id is the server's payment id, not the id of the local row, so it cannot be used to
// find that row by its key.
InstallmentPaymentRecord paymentOf(const LocalInstallmentPayment &row) {
    InstallmentPaymentRecord record;
    record.id = row.serverPaymentId;
    record.installmentNumber = int(row.installmentNumber);
    record.amount = row.amount;
    record.bankCode = row.bankCode;
    record.paymentMethod = PaymentMethodX::fromWire(row.paymentMethod);
    record.trackingNumber = row.trackingNumber;
    record.paidAt = row.paidAt;
    record.note = row.note;
    record.recordedByRole = row.recordedByRole;
    record.attachmentFileIds = parseAttachmentFileIdsJson(row.attachmentFileIdsJson);
    return record;
}

// Rows with the same number come lowest id first. firstPerNumber relies on this, since it keeps
// the first row it meets.
QList<LocalInstallment> installmentRowsOf(AppDatabase *db, qint64 transactionId) {
    auto &t = db->localInstallments();
    return t.select(t.transactionId.equals(transactionId), {t.installmentNumber.asc(), t.id.asc()});
}

// Most recently paid first, and the duplicates are later resolved on a list in this order.
QList<LocalInstallmentPayment> paymentRowsOf(AppDatabase *db, qint64 transactionId) {
    auto &t = db->localInstallmentPayments();
    return t.select(t.transactionId.equals(transactionId), {t.paidAt.desc()});
}

// One row per installment number: the lowest id.
QList<LocalInstallment> firstPerNumber(const QList<LocalInstallment> &rows) {
    // Rows (number 1, id 4), (number 1, id 9), (number 2, id 5) give ids 4 and 5. Nothing is
    // deleted here, so the watch can use it without writing to the database.
    QList<LocalInstallment> kept;
    QSet<qint64> seen;
    for (const LocalInstallment &row : rows)
        if (!seen.contains(row.installmentNumber)) {
            seen.insert(row.installmentNumber);
            kept.append(row);
        }
    // Puts the result in number order whatever order the rows came in.
    std::stable_sort(kept.begin(), kept.end(), [](const LocalInstallment &a, const LocalInstallment &b) {
        return a.installmentNumber < b.installmentNumber;
    });
    return kept;
}

// Everything of a transaction but its amount and installments.
Transaction transactionShell(const LocalTransaction &row, const std::optional<db::Contact> &contact,
                             const QList<LocalInstallmentPayment> &payments) {
    Transaction tx = transactionFromRow(row);
    if (contact) {
        const QString name = contact->displayName.trimmed();
        // An unusable contact name is ignored, and the name that transactionFromRow set stays in
        // place.
        if (isUsableCounterpartyName(name)) tx.counterpartyName = name;
    }
    tx.createdByHash = QString(QLatin1String(""));
    QList<InstallmentPaymentRecord> records;
    for (const LocalInstallmentPayment &payment : payments) records.append(paymentOf(payment));
    // Needed even though toTransaction compacts the stored payments first: the watch also comes
    // through here and leaves duplicate rows in the table.
    tx.payments = dedupeInstallmentPayments(records);
    return tx;
}

// The amounts without the cipher: the stored one, else the line items (a transaction) or
// the transaction's (its only installment).
double plainTxAmount(const LocalTransaction &row) {
    // A stored 250 is returned as it is; a stored 0 with line items worth 300 gives 300.
    return row.amount > 0 ? row.amount : lineItemsTotalFromJson(row.lineItemsJson);
}

// The amount must be set before the installments, because a single installment may borrow it. With
// a transaction of 900, one installment stored as 0 becomes 900, but three stored as 0 stay 0,
// since nothing tells how to split the sum. The count is taken after duplicates are dropped.
Transaction plainTransaction(AppDatabase *db, const LocalTransaction &row) {
    Transaction tx = transactionShell(row, localDataFindContact(db, row.counterpartyHash), paymentRowsOf(db, row.id));
    tx.amount = plainTxAmount(row);
    const QList<LocalInstallment> rows = firstPerNumber(installmentRowsOf(db, row.id));
    for (const LocalInstallment &r : rows)
        tx.installments.append(installmentFromRow(r, r.amount > 0 || rows.size() != 1 ? r.amount : tx.amount));
    return tx;
}

} // namespace

QueryWatch<QList<domain::Contact>> SellerLocalDataSource::watchAllContacts() {
    return m_db->contactsDao().watchAll().map([](const QList<db::Contact> &rows) {
        QList<domain::Contact> contacts;
        for (const db::Contact &row : rows) contacts.append(contactOf(row));
        return contacts;
    });
}

QCoro::Task<std::optional<domain::Contact>> SellerLocalDataSource::getContactByHash(QString hash) {
    std::optional<db::Contact> row = co_await m_db->contactsDao().getByHashId(hash);
    // A counterparty is kept under his national-id hash when the server gives one; pages
    // that know him by his user hash find him by that.
    if (!row) row = co_await m_db->contactsDao().getByUserHash(hash);
    if (!row) co_return std::nullopt;
    co_return contactOf(*row);
}

QueryWatch<QList<Transaction>> SellerLocalDataSource::watchAllTransactions() {
    AppDatabase *db = m_db;
    // Lists each table that plainTransaction reads. A table left out would let its changes pass
    // without a new result, so a new query there needs its table added here.
    const DbTables tables = DbTables(DbTable::LocalTransactions) | DbTable::LocalInstallments |
                            DbTable::LocalInstallmentPayments | DbTable::Contacts;
    // Captures the database pointer instead of this, so the query does not depend on the data
    // source staying alive.
    return QueryWatch<QList<Transaction>>(db, tables, [db] {
        auto &t = db->localTransactions();
        QList<Transaction> out;
        for (const LocalTransaction &row : t.select({}, {t.createdAt.desc(), t.id.desc()}))
            out.append(plainTransaction(db, row));
        return out;
    });
}

// Reads pages by id instead of by offset, so rows deleted between slices cannot shift later rows
// out of a page. With a page of 100 ending at id 140, the next one asks for ids above 140. The
// amounts come from plainTxAmount, so the cipher is not consulted.
QCoro::Task<QList<Transaction>> SellerLocalDataSource::readTransactionsForTotals() {
    const QPointer<AppDatabase> db(m_db);
    QList<Transaction> out;
    // Starts at the smallest value, so that zero or negative ids would be included too.
    qint64 after = std::numeric_limits<qint64>::min();
    backup_slices::SliceSize size;
    for (;;) {
        // The event loop runs between slices and the database may be destroyed meanwhile. The
        // QPointer then turns null and the read ends with an error instead of a partial list.
        if (!db) throw StateError(QStringLiteral("ledger_unavailable"));
        const qint64 started = backup_slices::now();
        const qsizetype asked = size.items;
        // Fetched again for each slice, so no reference into the database is held while the
        // coroutine is suspended.
        auto &t = db->localTransactions();
        const QList<LocalTransaction> rows = t.select(t.id.isBiggerThan(after), {t.id.asc()}, asked);
        for (const LocalTransaction &row : rows) {
            Transaction tx = transactionFromRow(row);
            tx.amount = plainTxAmount(row);
            out.append(std::move(tx));
        }
        // A short page means the end. If the last page is exactly full, one more query returns no
        // rows and ends the loop.
        if (rows.size() < asked) break;
        after = rows.last().id;
        // Measured before yielding, so the time spent on other events does not count towards the
        // size of the next slice.
        size.adapt(backup_slices::now() - started);
        co_await backup_slices::yieldToEventLoop();
    }
    co_return out;
}

// Tries the stored amount, then the cipher, then the line items: stored 0 and revealed 450 gives
// 450, while 0 from both gives the line items' total. The row is taken by value because the
// coroutine must keep it across the wait.
QCoro::Task<double> SellerLocalDataSource::amountForTx(LocalTransaction row) {
    if (row.amount > 0) co_return row.amount;
    double amount = row.amount;
    if (m_cipher) amount = co_await m_cipher->revealTxAmount(row.id, row.amount);
    if (amount > 0) co_return amount;
    co_return lineItemsTotalFromJson(row.lineItemsJson);
}

// siblings is the number of installments of the transaction. Only a lone installment may take the
// transaction's amount: with 900 on the transaction and nothing stored or revealed, one sibling
// gives 900, but three leave the amount at 0.
QCoro::Task<Installment> SellerLocalDataSource::toInstallment(LocalInstallment row, LocalTransaction transaction,
                                                              int siblings) {
    double amount = row.amount;
    if (amount <= 0 && m_cipher) amount = co_await m_cipher->revealInstAmount(row.id, row.amount);
    if (amount <= 0 && siblings == 1) amount = co_await amountForTx(transaction);
    co_return installmentFromRow(row, amount);
}

QCoro::Task<Transaction> SellerLocalDataSource::toTransaction(LocalTransaction row) {
    // Must finish before the installments are read; otherwise duplicates would be listed and would
    // raise the sibling count, which blocks the fallback for a lone installment.
    co_await m_db->installmentsDao().dedupeForTransaction(row.id);
    const QList<LocalInstallment> installments = installmentRowsOf(m_db, row.id);
    // Likewise comes before paymentRowsOf, so that the shell is built from the compacted payments.
    co_await m_db->installmentPaymentsDao().compactDuplicatesForTransaction(row.id);
    Transaction tx =
        transactionShell(row, localDataFindContact(m_db, row.counterpartyHash), paymentRowsOf(m_db, row.id));
    tx.amount = co_await amountForTx(row);
    for (const LocalInstallment &installment : installments) {
        Installment mapped = co_await toInstallment(installment, row, int(installments.size()));
        tx.installments.append(std::move(mapped));
    }
    co_return tx;
}

QCoro::Task<std::optional<Transaction>> SellerLocalDataSource::getTransactionById(qint64 id) {
    const std::optional<LocalTransaction> row = co_await m_db->transactionsDao().getById(id);
    if (!row) co_return std::nullopt;
    co_return co_await toTransaction(*row);
}

QCoro::Task<std::optional<Installment>> SellerLocalDataSource::getInstallmentById(qint64 id) {
    const std::optional<LocalInstallment> row = co_await m_db->installmentsDao().getById(id);
    if (!row) co_return std::nullopt;
    const std::optional<LocalTransaction> transaction = co_await m_db->transactionsDao().getById(row->transactionId);
    // Without its transaction there is no amount to borrow, so the stored one is returned as it
    // is, and the cipher is not asked either.
    if (!transaction) co_return installmentFromRow(*row, row->amount);
    const int siblings = int(installmentRowsOf(m_db, row->transactionId).size());
    co_return co_await toInstallment(*row, *transaction, siblings);
}

QCoro::Task<QList<Installment>> SellerLocalDataSource::getInstallmentsByTransaction(qint64 transactionId) {
    // Removes duplicates before the rows are read, so that rows.size() below is the true number of
    // siblings.
    co_await m_db->installmentsDao().dedupeForTransaction(transactionId);
    const QList<LocalInstallment> rows = installmentRowsOf(m_db, transactionId);
    const std::optional<LocalTransaction> transaction = co_await m_db->transactionsDao().getById(transactionId);
    QList<Installment> out;
    for (const LocalInstallment &row : rows) {
        if (!transaction) {
            out.append(installmentFromRow(row, row.amount));
            continue;
        }
        Installment mapped = co_await toInstallment(row, *transaction, int(rows.size()));
        out.append(std::move(mapped));
    }
    co_return out;
}

QCoro::Task<std::optional<LocalBankSmsReceipt>> SellerLocalDataSource::getBankSmsForInstallment(qint64 transactionId,
                                                                                                int installmentNumber) {
    const std::optional<LocalInstallmentPayment> payment =
        co_await m_db->installmentPaymentsDao().getLatestForInstallment(transactionId, installmentNumber);
    // Having no payment and having a payment without a linked receipt both give an empty result; a
    // linked id is still looked up and may find nothing.
    if (!payment || !payment->bankSmsReceiptId) co_return std::nullopt;
    co_return co_await m_db->bankSmsReceiptsDao().getById(*payment->bankSmsReceiptId);
}

QCoro::Task<qint64> SellerLocalDataSource::insertTransaction(Transaction tx) {
    // Read once, so the created and updated times of a new row are identical.
    const QDateTime now = Clock::instance().now();
    // The line items are stored as one JSON array in the transaction row, the same column that the
    // amount fallback reads later. An empty list is written as an empty array.
    OrderedJson items = OrderedJson::array();
    for (const TransactionLineItem &item : std::as_const(tx.lineItems)) items.append(item.toJson());
    auto values = LocalTransactionsCompanion::insert(toWire(tx.type), tx.amount, tx.counterpartyHash,
                                                     tx.transactionDate, now, now, tx.description, toWire(tx.status),
                                                     toWire(tx.businessType), QString::fromUtf8(items.toJson()));
    const qint64 id = co_await m_db->transactionsDao().insertTransaction(values);
    // The installments need the id the insert returned, so the transaction has to be written
    // first. Payments held by tx are not stored here.
    for (const Installment &installment : std::as_const(tx.installments))
        m_db->localInstallments().insert(LocalInstallmentsCompanion::insert(
            id, installment.number, installment.amount, installment.dueDate, toWire(installment.status)));
    co_return id;
}

QCoro::Task<void> SellerLocalDataSource::updateTransactionStatus(qint64 id, TransactionStatus status) {
    co_await m_db->transactionsDao().updateStatus(id, toWire(status));
}

QCoro::Task<void> SellerLocalDataSource::deleteTransaction(qint64 id) {
    // Children go first, because they are found by the transaction's id and should not be left
    // pointing at a deleted row.
    co_await m_db->installmentPaymentsDao().deleteByTransactionId(id);
    co_await m_db->installmentsDao().deleteByTransactionId(id);
    co_await m_db->transactionsDao().deleteById(id);
}

QCoro::Task<void> SellerLocalDataSource::updateInstallmentStatus(qint64 id, InstallmentStatus status) {
    co_await m_db->installmentsDao().updateStatus(id, toWire(status));
}

QCoro::Task<bool> SellerLocalDataSource::markInstallmentPaid(qint64 id) {
    co_return co_await m_db->installmentsDao().markPaid(id);
}

QCoro::Task<qint64> SellerLocalDataSource::insertInstallmentPayment(PaymentEntry entry) {
    // Clearing has to come before the insert: it deletes by transaction and installment number, so
    // running it afterwards would remove the new payment as well.
    co_await clearInstallmentDeclaredPayment(entry.installmentNumber, entry.transactionId);
    auto values = LocalInstallmentPaymentsCompanion::insert(
        entry.transactionId, entry.installmentNumber, entry.amount, entry.paidAt, Clock::instance().now(),
        entry.bankCode, entry.paymentMethod, entry.trackingNumber, entry.note, entry.recordedByRole,
        entry.serverPaymentId, entry.bankSmsReceiptId, encodeAttachmentFileIds(entry.attachmentFileIds));
    co_return co_await m_db->installmentPaymentsDao().insertPayment(values);
}

// The installment number comes first here, while the DAO calls below take the transaction id
// first. Both are integers, so swapped arguments would still compile.
QCoro::Task<void> SellerLocalDataSource::clearInstallmentDeclaredPayment(int installmentNumber, qint64 transactionId) {
    auto &payments = m_db->localInstallmentPayments();
    auto &receipts = m_db->localBankSmsReceipts();
    const auto rows = payments.select(payments.transactionId.equals(transactionId) &&
                                      payments.installmentNumber.equals(qint64(installmentNumber)));
    // The links to receipts exist only in the payment rows, so they must be followed before those
    // rows are deleted. The last call then catches receipts filed under the installment that no
    // payment links to.
    for (const LocalInstallmentPayment &row : rows)
        if (row.bankSmsReceiptId) receipts.deleteWhere(receipts.id.equals(*row.bankSmsReceiptId));
    co_await m_db->installmentPaymentsDao().deleteForInstallment(transactionId, installmentNumber);
    co_await m_db->bankSmsReceiptsDao().deleteForInstallment(transactionId, installmentNumber);
}
