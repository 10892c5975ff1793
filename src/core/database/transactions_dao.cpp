/*
 * Reads and writes transaction rows by building filters on the table object and handing them to
 * its query methods. The one-shot calls are coroutines that take their arguments by value, so the
 * coroutine frame holds its own copies, and none of them awaits anything. watchAll instead hands
 * QueryWatch a query to run.
 */
#include "core/database/transactions_dao.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

LocalTransactionsTable &TransactionsDao::localTransactions() const { return m_db.localTransactions(); }

QueryWatch<QList<LocalTransaction>> TransactionsDao::watchAll() {
    // The query captures the table rather than this object, so the watch depends on the database
    // staying alive, not on the DAO.
    LocalTransactionsTable *t = &localTransactions();
    return QueryWatch<QList<LocalTransaction>>(&m_db, DbTable::LocalTransactions,
                                               [t] { return t->select({}, {t->createdAt.desc()}); });
}

QCoro::Task<QList<LocalTransaction>> TransactionsDao::getAll() { co_return localTransactions().select(); }

QCoro::Task<QList<LocalTransaction>> TransactionsDao::getPendingSync() {
    auto &t = localTransactions();
    co_return t.select(t.status.equals(QStringLiteral("pending")) || t.status.equals(QStringLiteral("queued")));
}

QCoro::Task<QList<LocalTransaction>> TransactionsDao::getByCounterparty(QString counterpartyHash) {
    auto &t = localTransactions();
    co_return t.select(t.counterpartyHash.equals(counterpartyHash), {t.createdAt.desc()});
}

QCoro::Task<std::optional<LocalTransaction>> TransactionsDao::getById(qint64 id) {
    auto &t = localTransactions();
    co_return t.selectSingleOrNull(t.id.equals(id));
}

QCoro::Task<std::optional<LocalTransaction>> TransactionsDao::getByIdAndCounterparty(qint64 id,
                                                                                     QString counterpartyHash) {
    auto &t = localTransactions();
    // An id that belongs to another counterparty gives none, just like an unknown id.
    co_return t.selectSingleOrNull(t.id.equals(id) && t.counterpartyHash.equals(counterpartyHash));
}

QCoro::Task<QList<LocalTransaction>> TransactionsDao::getRecent(int limit) {
    auto &t = localTransactions();
    // select takes a negative limit as no limit, so -5 becomes 0 and yields no rows rather than
    // all.
    co_return t.select({}, {t.transactionDate.desc(), t.createdAt.desc()}, qMax(0, limit));
}

QCoro::Task<qint64> TransactionsDao::insertTransaction(LocalTransactionsCompanion companion) {
    co_return localTransactions().insert(companion);
}

QCoro::Task<int> TransactionsDao::updateStatus(qint64 id, QString status) {
    auto &t = localTransactions();
    // Only the columns set here are written; an unknown id gives 0.
    LocalTransactionsCompanion values;
    values.status = std::move(status);
    values.updatedAt = Clock::instance().now();
    co_return t.update(values, t.id.equals(id));
}

QCoro::Task<int> TransactionsDao::deleteById(qint64 id) {
    auto &t = localTransactions();
    co_return t.deleteWhere(t.id.equals(id));
}
