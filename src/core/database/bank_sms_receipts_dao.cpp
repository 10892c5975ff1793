/*
 * Fetches and deletes stored bank SMS receipts, building each condition from the columns of the
 * database's own table object.
 */
#include "core/database/bank_sms_receipts_dao.h"

#include "core/database/app_database.h"

LocalBankSmsReceiptsTable &BankSmsReceiptsDao::localBankSmsReceipts() const { return m_db.localBankSmsReceipts(); }

QCoro::Task<QList<LocalBankSmsReceipt>> BankSmsReceiptsDao::getAll() {
    auto &t = localBankSmsReceipts();
    co_return t.select({}, {t.createdAt.desc()});
}

QCoro::Task<std::optional<LocalBankSmsReceipt>> BankSmsReceiptsDao::getById(qint64 id) {
    auto &t = localBankSmsReceipts();
    co_return t.selectSingleOrNull(t.id.equals(id));
}

// Both columns are nullable and SQL equality is not true for NULL, so a receipt lacking either
// number stays.
QCoro::Task<int> BankSmsReceiptsDao::deleteForInstallment(qint64 transactionId, qint64 installmentNumber) {
    auto &t = localBankSmsReceipts();
    co_return t.deleteWhere(t.transactionId.equals(transactionId) && t.installmentNumber.equals(installmentNumber));
}
