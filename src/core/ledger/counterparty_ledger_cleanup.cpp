#include "core/ledger/counterparty_ledger_cleanup.h"

#include "core/database/app_database.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/transactions_dao.h"

#include <QSet>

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

QCoro::Task<int> CounterpartyLedgerCleanup::pruneDebitInstallmentMirrors(AppDatabase *database,
                                                                         QString counterpartyHash) {
    const auto rows = co_await database->transactionsDao().getByCounterparty(counterpartyHash);

    QList<qint64> creditIds;
    for (const auto &row : rows)
        if (row.type == QStringLiteral("credit")) creditIds.append(row.id);
    if (creditIds.isEmpty()) co_return 0;

    QSet<QString> creditKeys;
    for (qint64 id : std::as_const(creditIds)) {
        const auto installments = co_await database->installmentsDao().getByTransactionId(id);
        for (const auto &installment : installments) creditKeys.insert(installmentKey(installment));
    }
    if (creditKeys.isEmpty()) co_return 0;

    int removed = 0;
    for (const auto &row : rows) {
        if (row.type != QStringLiteral("debit")) continue;
        const auto installments = co_await database->installmentsDao().getByTransactionId(row.id);
        if (installments.isEmpty()) continue;
        bool mirrored = true;
        for (const auto &installment : installments) {
            if (!creditKeys.contains(installmentKey(installment))) {
                mirrored = false;
                break;
            }
        }
        if (!mirrored) continue;
        const qint64 id = row.id;
        std::function<QCoro::Task<void>()> body = [database, id] { return deleteMirror(database, id); };
        auto deletion = database->transactionAsync(std::move(body));
        co_await std::move(deletion);
        ++removed;
    }
    co_return removed;
}

QCoro::Task<int> CounterpartyLedgerCleanup::pruneAllDebitInstallmentMirrors(AppDatabase *database) {
    const auto rows = co_await database->transactionsDao().getAll();
    QStringList hashes;
    for (const auto &row : rows)
        if (row.type == QStringLiteral("credit") && !hashes.contains(row.counterpartyHash))
            hashes.append(row.counterpartyHash);
    int removed = 0;
    for (const auto &hash : std::as_const(hashes)) removed += co_await pruneDebitInstallmentMirrors(database, hash);
    co_return removed;
}
