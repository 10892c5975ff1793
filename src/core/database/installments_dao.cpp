/*
 * Reads installments singly, per transaction or grouped by transaction, changes their status and
 * removes duplicates. The grouped reads share one helper that fills a map row by row. Setting an
 * installment to paid also stamps paid_at from the shared Clock, either through the typed update
 * or through raw SQL that reports its own write.
 */
#include "core/database/installments_dao.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

#include <QHash>
#include <QSet>

LocalInstallmentsTable &InstallmentsDao::localInstallments() const { return m_db.localInstallments(); }

QCoro::Task<QList<LocalInstallment>> InstallmentsDao::getByTransactionId(qint64 transactionId) {
    auto &t = localInstallments();
    co_return t.select(t.transactionId.equals(transactionId), {t.installmentNumber.asc()});
}

QCoro::Task<std::optional<LocalInstallment>> InstallmentsDao::getById(qint64 id) {
    auto &t = localInstallments();
    co_return t.selectSingleOrNull(t.id.equals(id));
}

// Rows arrive sorted by installment number within each transaction, so appending keeps each list
// in order. A transaction with no matching rows gets no key.
QMap<qint64, QList<LocalInstallment>> InstallmentsDao::grouped(const SqlExpr &where) {
    auto &t = localInstallments();
    QMap<qint64, QList<LocalInstallment>> out;
    t.selectEach(where, {t.transactionId.asc(), t.installmentNumber.asc()},
                 [&out](LocalInstallment &&row) { out[row.transactionId].append(std::move(row)); });
    return out;
}

QCoro::Task<QMap<qint64, QList<LocalInstallment>>> InstallmentsDao::getGroupedByTransactionIds(QList<qint64> ids) {
    QList<qint64> unique;
    QSet<qint64> seen;
    for (qint64 id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    // With no ids there is nothing to match, so the query is skipped.
    if (unique.isEmpty()) co_return QMap<qint64, QList<LocalInstallment>>();
    co_return grouped(localInstallments().transactionId.isIn(unique));
}

QCoro::Task<QMap<qint64, QList<LocalInstallment>>> InstallmentsDao::getAllGroupedByTransaction() {
    co_return grouped({});
}

QCoro::Task<QList<LocalInstallment>> InstallmentsDao::getDueToday() {
    auto &t = localInstallments();
    const QDateTime now = Clock::instance().now().toLocalTime();
    // The bound is exclusive and there is no lower one, so open installments from earlier days are
    // returned too.
    const QDateTime endOfToday = QDateTime(now.date(), QTime(0, 0), Qt::LocalTime).addSecs(86400);
    const QList<QString> open{QStringLiteral("pending"), QStringLiteral("awaiting_approval"),
                              QStringLiteral("overdue")};
    co_return t.select(t.dueDate.isSmallerThan(endOfToday) && t.status.isIn(open));
}

QCoro::Task<void> InstallmentsDao::updateStatus(qint64 id, QString status) {
    auto &t = localInstallments();
    LocalInstallmentsCompanion values;
    // The comparison must come before status is moved from. For other statuses the paidAt slot
    // stays absent, so the update leaves paid_at as it was.
    if (status == QLatin1String("paid")) values.paidAt = std::optional<QDateTime>(Clock::instance().now());
    values.status = std::move(status);
    t.update(values, t.id.equals(id));
    co_return;
}

QCoro::Task<bool> InstallmentsDao::markPaid(qint64 id) {
    int written = 0;
    // RETURNING yields one row per updated row, so the count shows whether the id existed; no
    // write is reported when it did not.
    m_db.customSelect(QStringLiteral("UPDATE \"local_installments\" SET \"status\" = ?, \"paid_at\" = ? "
                                     "WHERE \"id\" = ? RETURNING \"id\""),
                      {QStringLiteral("paid"), toSql(Clock::instance().now()), id},
                      [&written](const Statement &) { ++written; });
    if (written > 0) m_db.noteWrite(DbTable::LocalInstallments);
    co_return written > 0;
}

QCoro::Task<int> InstallmentsDao::deleteByTransactionId(qint64 transactionId) {
    auto &t = localInstallments();
    co_return t.deleteWhere(t.transactionId.equals(transactionId));
}

QCoro::Task<void> InstallmentsDao::dedupeForTransaction(qint64 transactionId) {
    auto &t = localInstallments();
    const auto rows = t.select(t.transactionId.equals(transactionId), {t.installmentNumber.asc()});
    QHash<qint64, qint64> keptByNumber;
    QList<qint64> doomed;
    // The lowest id per number wins in whatever order duplicates come: with ids 12, 8, 15, first
    // 12 is kept, then 8 replaces it and 12 is doomed, then 15 is doomed.
    for (const auto &row : rows) {
        auto it = keptByNumber.find(row.installmentNumber);
        if (it == keptByNumber.end()) {
            keptByNumber.insert(row.installmentNumber, row.id);
        } else if (row.id < *it) {
            doomed.append(*it);
            *it = row.id;
        } else {
            doomed.append(row.id);
        }
    }
    for (qint64 id : doomed) t.deleteWhere(t.id.equals(id));
    co_return;
}
