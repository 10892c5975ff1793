#include "core/ledger/counterparty_ledger_cleanup.h"

#include "core/database/app_database.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/sql_values.h"
#include "core/database/transactions_dao.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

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

// What the mirror test reads of an installment row.
struct InstallmentFacts {
    qint64 number = 0;
    qint64 dueSeconds = 0; // as stored
    double amount = 0;
};
using InstallmentsByTransaction = QHash<qint64, QList<InstallmentFacts>>;

// An amount as installmentKey() tells amounts apart: bit for bit, every NaN alike.
quint64 amountKey(double amount) { return std::isnan(amount) ? 0x7ff8000000000000ULL : std::bit_cast<quint64>(amount); }

// The debits among `debitIds` whose installments (at least one) all match an installment
// of one of the credits: the same number, amount and local due day, as installmentKey()
// compares them. Due days are worked out only where number and amount already match.
QList<qint64> mirrorsAmong(const QList<qint64> &creditIds, const QList<qint64> &debitIds,
                           const InstallmentsByTransaction &installments) {
    QHash<QPair<qint64, quint64>, QList<qint64>> creditDue; // (number, amount) -> due seconds
    for (qint64 id : creditIds)
        for (const auto &installment : installments.value(id))
            creditDue[{installment.number, amountKey(installment.amount)}].append(installment.dueSeconds);
    QList<qint64> mirrors;
    if (creditDue.isEmpty()) return mirrors;
    QHash<qint64, qint64> days; // due seconds -> local day
    const auto dayOf = [&days](qint64 seconds) {
        auto found = days.constFind(seconds);
        if (found == days.constEnd()) found = days.insert(seconds, dateTimeFromSql(seconds).date().toJulianDay());
        return *found;
    };
    for (qint64 id : debitIds) {
        const auto own = installments.value(id);
        if (own.isEmpty()) continue;
        const bool mirrored = std::all_of(own.begin(), own.end(), [&](const InstallmentFacts &installment) {
            const auto due = creditDue.constFind({installment.number, amountKey(installment.amount)});
            if (due == creditDue.constEnd()) return false;
            const qint64 day = dayOf(installment.dueSeconds);
            return std::any_of(due->begin(), due->end(), [&](qint64 seconds) { return dayOf(seconds) == day; });
        });
        if (mirrored) mirrors.append(id);
    }
    return mirrors;
}

// The installments of those transactions; a long list reads the whole table instead.
InstallmentsByTransaction installmentsOf(AppDatabase *database, const QList<qint64> &ids) {
    auto &i = database->localInstallments();
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4 FROM \"%5\"")
                      .arg(i.transactionId.quotedName(), i.installmentNumber.quotedName(), i.amount.quotedName(),
                           i.dueDate.quotedName(), i.actualTableName());
    QList<SqlValue> arguments;
    if (ids.size() <= 2000) {
        sql += QStringLiteral(" WHERE %1 IN (SELECT value FROM json_each(?))").arg(i.transactionId.quotedName());
        arguments.append(sqlIdArray(ids));
    }
    InstallmentsByTransaction out;
    database->customSelect(sql, arguments, [&out](const Statement &row) {
        out[row.int64At(0)].append(InstallmentFacts{row.int64At(1), row.int64At(3), row.doubleAt(2)});
    });
    return out;
}

// The credits and debits of each counterparty, in the order their first credit comes by id;
// of the named counterparties only, or of all.
struct CounterpartyLedgers {
    QStringList order;
    QHash<QString, QList<qint64>> credits, debits;
};

CounterpartyLedgers ledgersOf(AppDatabase *database, const std::optional<QStringList> &counterparties) {
    auto &t = database->localTransactions();
    QString sql =
        QStringLiteral("SELECT %1, %2, %3 FROM \"%4\"")
            .arg(t.id.quotedName(), t.type.quotedName(), t.counterpartyHash.quotedName(), t.actualTableName());
    QList<SqlValue> arguments;
    if (counterparties) {
        sql += QStringLiteral(" WHERE %1 IN (SELECT value FROM json_each(?))").arg(t.counterpartyHash.quotedName());
        arguments.append(QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(*counterparties)).toJson(QJsonDocument::Compact)));
    }
    sql += QStringLiteral(" ORDER BY %1").arg(t.id.quotedName());
    CounterpartyLedgers ledgers;
    database->customSelect(sql, arguments, [&ledgers](const Statement &row) {
        const QString type = row.textAt(1);
        const QString counterparty = row.textAt(2);
        if (type == QLatin1String("credit")) {
            if (!ledgers.credits.contains(counterparty)) ledgers.order.append(counterparty);
            ledgers.credits[counterparty].append(row.int64At(0));
        } else if (type == QLatin1String("debit")) {
            ledgers.debits[counterparty].append(row.int64At(0));
        }
    });
    return ledgers;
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

// Two reads: the kind of every transaction of those counterparties (of all when none are
// named), then the installments of the counterparties that have both credits and debits.
QCoro::Task<int> pruneMirrors(AppDatabase *database, std::optional<QStringList> counterparties) {
    const CounterpartyLedgers ledgers = ledgersOf(database, counterparties);
    QList<qint64> involved;
    for (const auto &hash : ledgers.order)
        if (ledgers.debits.contains(hash)) involved += ledgers.credits.value(hash) + ledgers.debits.value(hash);
    if (involved.isEmpty()) co_return 0;
    const InstallmentsByTransaction installments = installmentsOf(database, involved);
    QList<qint64> mirrors;
    for (const auto &hash : ledgers.order)
        if (ledgers.debits.contains(hash))
            mirrors += mirrorsAmong(ledgers.credits.value(hash), ledgers.debits.value(hash), installments);
    co_return co_await removeMirrors(database, mirrors);
}

} // namespace

QCoro::Task<int> CounterpartyLedgerCleanup::pruneDebitInstallmentMirrors(AppDatabase *database,
                                                                         QString counterpartyHash) {
    QStringList named; // a braced list in the call trips g++ 12 inside a coroutine
    named.append(counterpartyHash);
    co_return co_await pruneMirrors(database, std::move(named));
}

QCoro::Task<int> CounterpartyLedgerCleanup::pruneDebitInstallmentMirrorsOf(AppDatabase *database,
                                                                           QStringList counterpartyHashes) {
    if (counterpartyHashes.isEmpty()) co_return 0;
    co_return co_await pruneMirrors(database, std::move(counterpartyHashes));
}

QCoro::Task<int> CounterpartyLedgerCleanup::pruneAllDebitInstallmentMirrors(AppDatabase *database) {
    co_return co_await pruneMirrors(database, std::nullopt);
}
