/*
 * Stores, reads and deletes installment payments, and thins out duplicates. An installment can
 * have several payment rows, so the reads order by payment time, and the clean-up groups a
 * transaction's rows by installment number before choosing which to keep.
 */
#include "core/database/installment_payments_dao.h"

#include "core/database/app_database.h"

#include <QMap>

#include <algorithm>

LocalInstallmentPaymentsTable &InstallmentPaymentsDao::localInstallmentPayments() const {
    return m_db.localInstallmentPayments();
}

QCoro::Task<qint64> InstallmentPaymentsDao::insertPayment(LocalInstallmentPaymentsCompanion companion) {
    co_return localInstallmentPayments().insert(companion);
}

// Plain synchronous query shared by getByTransaction and the duplicate clean-up, which can use the
// list without awaiting a task.
QList<LocalInstallmentPayment> InstallmentPaymentsDao::byTransaction(qint64 transactionId) {
    auto &t = localInstallmentPayments();
    return t.select(t.transactionId.equals(transactionId), {t.paidAt.desc()});
}

QCoro::Task<QList<LocalInstallmentPayment>> InstallmentPaymentsDao::getByTransaction(qint64 transactionId) {
    co_return byTransaction(transactionId);
}

QCoro::Task<std::optional<LocalInstallmentPayment>> InstallmentPaymentsDao::getLatestForInstallment(
    qint64 transactionId, qint64 installmentNumber) {
    auto &t = localInstallmentPayments();
    co_return t.selectFirst(t.transactionId.equals(transactionId) && t.installmentNumber.equals(installmentNumber),
                            {t.paidAt.desc()});
}

QCoro::Task<int> InstallmentPaymentsDao::deleteByTransactionId(qint64 transactionId) {
    auto &t = localInstallmentPayments();
    co_return t.deleteWhere(t.transactionId.equals(transactionId));
}

QCoro::Task<int> InstallmentPaymentsDao::deleteForInstallment(qint64 transactionId, qint64 installmentNumber) {
    auto &t = localInstallmentPayments();
    co_return t.deleteWhere(t.transactionId.equals(transactionId) && t.installmentNumber.equals(installmentNumber));
}

QCoro::Task<void> InstallmentPaymentsDao::compactDuplicatesForTransaction(qint64 transactionId) {
    auto &t = localInstallmentPayments();
    const auto rows = byTransaction(transactionId);
    if (rows.size() < 2) co_return;
    QMap<qint64, QList<LocalInstallmentPayment>> groups;
    for (const auto &row : rows) groups[row.installmentNumber].append(row);
    for (auto &group : groups) {
        if (group.size() < 2) continue;
        // A payment without a server id counts as 0 and so sorts behind one with a positive id,
        // even when paid later: ids none, 7 and 9 end up as 9, 7, none. Payment time decides only
        // between equal ids.
        std::stable_sort(group.begin(), group.end(), [](const auto &a, const auto &b) {
            const qint64 sa = a.serverPaymentId.value_or(0);
            const qint64 sb = b.serverPaymentId.value_or(0);
            if (sa != sb) return sa > sb;
            return a.paidAt > b.paidAt;
        });
        // Index 0 is the survivor, so deletion starts at 1.
        for (int i = 1; i < group.size(); ++i) t.deleteWhere(t.id.equals(group[i].id));
    }
}
