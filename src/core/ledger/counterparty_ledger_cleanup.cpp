#include "core/ledger/counterparty_ledger_cleanup.h"

#include "core/database/app_database.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/transactions_dao.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QCoro::Task<void> deleteMirror(AppDatabase *database, qint64 transactionId) {
    co_await database->installmentPaymentsDao().deleteByTransactionId(transactionId);
    co_await database->installmentsDao().deleteByTransactionId(transactionId);
    co_await database->transactionsDao().deleteById(transactionId);
}

} // namespace

QString CounterpartyLedgerCleanup::installmentKey(const LocalInstallment &installment) {
    const QDate day = installment.dueDate.date();
    return QStringLiteral("%1|%2-%3-%4|%5")
        .arg(installment.installmentNumber)
        .arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(QString::number(installment.amount, 'g', 17));
}

namespace {

// The debits among `debitIds` whose installments (at least one) all match an installment
// of one of the credits.
QList<qint64> mirrorsAmong(const QList<qint64> &creditIds, const QList<qint64> &debitIds,
                           const QMap<qint64, QList<LocalInstallment>> &installments) {
    QSet<QString> creditKeys;
    for (qint64 id : creditIds)
        for (const auto &installment : installments.value(id))
            creditKeys.insert(CounterpartyLedgerCleanup::installmentKey(installment));
    QList<qint64> mirrors;
    if (creditKeys.isEmpty()) return mirrors;
    for (qint64 id : debitIds) {
        const auto own = installments.value(id);
        if (own.isEmpty()) continue;
        const bool mirrored = std::all_of(own.begin(), own.end(), [&creditKeys](const LocalInstallment &installment) {
            return creditKeys.contains(CounterpartyLedgerCleanup::installmentKey(installment));
        });
        if (mirrored) mirrors.append(id);
    }
    return mirrors;
}

// The installments of those transactions; a long list reads the whole table instead of
// naming every id in one statement.
QCoro::Task<QMap<qint64, QList<LocalInstallment>>> installmentsOf(AppDatabase *database, QList<qint64> ids) {
    if (ids.size() > 2000) co_return co_await database->installmentsDao().getAllGroupedByTransaction();
    co_return co_await database->installmentsDao().getGroupedByTransactionIds(ids);
}

// Removes each mirror with its rows, one database transaction each.
QCoro::Task<int> removeMirrors(AppDatabase *database, QList<qint64> mirrors) {
    for (qint64 id : std::as_const(mirrors)) {
        std::function<QCoro::Task<void>()> body = [database, id] { return deleteMirror(database, id); };
        auto deletion = database->transactionAsync(std::move(body));
        co_await std::move(deletion);
    }
    co_return int(mirrors.size());
}

} // namespace

QCoro::Task<int> CounterpartyLedgerCleanup::pruneDebitInstallmentMirrors(AppDatabase *database,
                                                                         QString counterpartyHash) {
    const auto rows = co_await database->transactionsDao().getByCounterparty(counterpartyHash);
    QList<qint64> creditIds, debitIds;
    for (const auto &row : rows) {
        if (row.type == QStringLiteral("credit"))
            creditIds.append(row.id);
        else if (row.type == QStringLiteral("debit"))
            debitIds.append(row.id);
    }
    if (creditIds.isEmpty() || debitIds.isEmpty()) co_return 0;
    const auto installments = co_await installmentsOf(database, creditIds + debitIds);
    co_return co_await removeMirrors(database, mirrorsAmong(creditIds, debitIds, installments));
}

QCoro::Task<int> CounterpartyLedgerCleanup::pruneAllDebitInstallmentMirrors(AppDatabase *database) {
    // Two reads for the whole database: the kind and counterparty of every transaction, then
    // the installments of the counterparties that have both credits and debits.
    auto &t = database->localTransactions();
    const QString sql =
        QStringLiteral("SELECT %1, %2, %3 FROM \"%4\" ORDER BY %1")
            .arg(t.id.quotedName(), t.type.quotedName(), t.counterpartyHash.quotedName(), t.actualTableName());
    QStringList order;
    QHash<QString, QList<qint64>> credits, debits;
    database->customSelect(sql, {}, [&](const Statement &row) {
        const QString type = row.textAt(1);
        const QString counterparty = row.textAt(2);
        if (type == QLatin1String("credit")) {
            if (!credits.contains(counterparty)) order.append(counterparty);
            credits[counterparty].append(row.int64At(0));
        } else if (type == QLatin1String("debit")) {
            debits[counterparty].append(row.int64At(0));
        }
    });
    QList<qint64> involved;
    for (const auto &hash : std::as_const(order))
        if (debits.contains(hash)) involved += credits.value(hash) + debits.value(hash);
    if (involved.isEmpty()) co_return 0;
    const auto installments = co_await installmentsOf(database, involved);
    QList<qint64> mirrors;
    for (const auto &hash : std::as_const(order))
        if (debits.contains(hash)) mirrors += mirrorsAmong(credits.value(hash), debits.value(hash), installments);
    co_return co_await removeMirrors(database, mirrors);
}
