/*
 * Owns the connection to the local SQLite database, brings its schema up to date on first use, and
 * runs synchronous and coroutine transactions on it. Nested transactions become savepoints,
 * counted by m_depth. Writes made inside a transaction gather in m_pending and are announced after
 * the outermost commit; a rollback of that transaction drops them. Outermost coroutine
 * transactions take turns, because one may be suspended while its transaction is open. Wipes
 * follow the same path and also raise a generation counter and their own signal.
 */
#include "core/database/app_database.h"

#include "core/database/bank_sms_receipts_dao.h"
#include "core/database/contacts_dao.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/offline_queue_dao.h"
#include "core/database/products_dao.h"
#include "core/database/transactions_dao.h"
#include "core/database/user_settings_dao.h"

#include "core/async/detached.h"

#include <QCoro/QCoroSignal>

#include <utility>

namespace {

constexpr DbTables kAllTables = DbTables(0xFF);

// Builds the DAO on first request and keeps it in its slot, so later calls return the same object.
template<typename Dao>
Dao &lazyDao(std::unique_ptr<Dao> &slot, AppDatabase &db) {
    if (!slot) slot = std::make_unique<Dao>(db);
    return *slot;
}

QString savepointName(int depth) { return QStringLiteral("tessaro_sp_%1").arg(depth); }

// Throwing inside a coroutine stores the exception in the returned task, which lets runDetached
// receive a listener's failure like that of any other task. The co_return is never reached but is
// what makes this function a coroutine.
QCoro::Task<void> rethrown(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

// A listener's failure is the listener's own: the write it was told of has committed.
void reportListenerFailure(std::exception_ptr error) {
    runDetached(rethrown(std::move(error)), QStringLiteral("database change listener"));
}

} // namespace

// The connection ends when context is destroyed. Exceptions are caught inside the slot, so one
// failing listener does not keep the signal from reaching those after it.
QMetaObject::Connection connectToCommits(AppDatabase *db, QObject *context, std::function<void(DbTables)> onCommit) {
    return QObject::connect(db, &AppDatabase::tablesChanged, context,
                            [onCommit = std::move(onCommit)](DbTables tables) {
                                try {
                                    onCommit(tables);
                                } catch (...) {
                                    reportListenerFailure(std::current_exception());
                                }
                            });
}

std::shared_ptr<Database> AppDatabase::openConnection() { return std::make_shared<Database>(); }

AppDatabase::AppDatabase(std::shared_ptr<Database> connection) : m_conn(std::move(connection)) {}

AppDatabase::~AppDatabase() = default;

AppDatabase::Index AppDatabase::idxLocalTxCounterparty() {
    return {QStringLiteral("idx_local_tx_counterparty"),
            QStringLiteral("CREATE INDEX idx_local_tx_counterparty ON local_transactions (counterparty_hash)")};
}
AppDatabase::Index AppDatabase::idxLocalTxTransactionDate() {
    return {QStringLiteral("idx_local_tx_transaction_date"),
            QStringLiteral("CREATE INDEX idx_local_tx_transaction_date ON local_transactions (transaction_date)")};
}
// With transaction_id first and installment_number second, one index can find a transaction's
// installments and return them in number order.
AppDatabase::Index AppDatabase::idxLocalInstallmentsTxId() {
    return {
        QStringLiteral("idx_local_installments_tx_id"),
        QStringLiteral(
            "CREATE INDEX idx_local_installments_tx_id ON local_installments (transaction_id, installment_number)")};
}

TransactionsDao &AppDatabase::transactionsDao() { return lazyDao(m_transactionsDao, *this); }
InstallmentsDao &AppDatabase::installmentsDao() { return lazyDao(m_installmentsDao, *this); }
InstallmentPaymentsDao &AppDatabase::installmentPaymentsDao() { return lazyDao(m_installmentPaymentsDao, *this); }
BankSmsReceiptsDao &AppDatabase::bankSmsReceiptsDao() { return lazyDao(m_bankSmsReceiptsDao, *this); }
ProductsDao &AppDatabase::productsDao() { return lazyDao(m_productsDao, *this); }
ContactsDao &AppDatabase::contactsDao() { return lazyDao(m_contactsDao, *this); }
OfflineQueueDao &AppDatabase::offlineQueueDao() { return lazyDao(m_offlineQueueDao, *this); }
UserSettingsDao &AppDatabase::userSettingsDao() { return lazyDao(m_userSettingsDao, *this); }

Database &AppDatabase::connection() {
    if (!statementsMayRun())
        throw DatabaseError(0, QStringLiteral("a transaction on this database waits on other work; "
                                              "run the statement after it has ended"));
    return schemaReady();
}

// Does not ask statementsMayRun(), unlike connection(). migrate() works on m_conn directly,
// because m_ready is still false then and coming back through here would recurse.
Database &AppDatabase::schemaReady() {
    if (!m_ready) migrate();
    return *m_conn;
}

void AppDatabase::migrate() {
    Database &db = *m_conn;
    int version = 0;
    {
        // The block destroys the Run before BEGIN. If no row came back, version would stay 0 and
        // the tables would be created.
        Statement::Run run(db.prepare(QStringLiteral("PRAGMA user_version")), {});
        if (run.step()) version = int(run->int64At(0));
    }
    // One transaction: a failed step leaves the schema and its version as they were.
    db.execute(QStringLiteral("BEGIN"));
    try {
        if (version == 0)
            createAll();
        else if (version < schemaVersion)
            upgradeFrom(version);
        if (version != schemaVersion) db.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // SQLite ends the transaction by itself on some errors. A ROLLBACK would then fail too and
        // hide the original exception.
        if (db.inTransaction()) db.execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    // Reached only after the commit, so a failed migration is tried again at the next use.
    m_ready = true;
}

void AppDatabase::createAll() {
    Database &db = *m_conn;
    for (TableSchema *t : std::initializer_list<TableSchema *>{
             &m_localTransactions, &m_localInstallments, &m_localInstallmentPayments, &m_localBankSmsReceipts,
             &m_localProducts, &m_contacts, &m_offlineActionsQueue, &m_userSettings})
        db.execute(t->createTableStatement());
    db.execute(idxLocalTxCounterparty().statement);
    db.execute(idxLocalTxTransactionDate().statement);
    db.execute(idxLocalInstallmentsTxId().statement);
}

// Runs one upgrade statement; a column or table that already exists is not a failure.
void AppDatabase::tolerant(const QString &statement) {
    try {
        m_conn->execute(statement);
    } catch (const DatabaseError &e) {
        // SQLite gives both cases its general error code, so the message text is what tells them
        // apart, as in "duplicate column name: note".
        const QString text = e.message().toLower();
        if (text.contains(QLatin1String("duplicate column")) || text.contains(QLatin1String("already exists"))) return;
        throw;
    }
}

// The steps build on each other, so none may return early or be reordered: from 9, the blocks for
// 10 and 11 run. New tables use today's definition and may already hold columns that a later step
// adds. From 3, local_products is created first, then adding stock_qty meets a duplicate column,
// which tolerant() lets pass.
void AppDatabase::upgradeFrom(int from) {
    auto addColumn = [this](TableSchema &t, const char *column) { tolerant(t.addColumnStatement(column)); };
    auto createTable = [this](TableSchema &t) { tolerant(t.createTableStatement()); };
    auto createIndex = [this](const Index &index) {
        QString s = index.statement;
        s.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
        tolerant(s);
    };
    if (from < 2) {
        addColumn(m_contacts, "user_hash");
        addColumn(m_contacts, "is_verified");
    }
    if (from < 3) {
        addColumn(m_localTransactions, "business_type");
        addColumn(m_localTransactions, "line_items_json");
        createTable(m_localInstallmentPayments);
    }
    if (from < 4) createTable(m_localProducts);
    if (from < 5) {
        addColumn(m_localProducts, "stock_qty");
        addColumn(m_localProducts, "unit_price_toman");
    }
    if (from < 6) {
        createTable(m_localBankSmsReceipts);
        addColumn(m_localInstallmentPayments, "bank_sms_receipt_id");
    }
    if (from < 7) addColumn(m_localInstallmentPayments, "attachment_file_ids_json");
    if (from < 8) {
        createIndex(idxLocalTxCounterparty());
        createIndex(idxLocalTxTransactionDate());
        createIndex(idxLocalInstallmentsTxId());
    }
    if (from < 9) addColumn(m_contacts, "avatar_data");
    if (from < 10) {
        addColumn(m_localInstallments, "paid_at");
        addColumn(m_localInstallmentPayments, "note");
        addColumn(m_localInstallmentPayments, "recorded_by_role");
        addColumn(m_localInstallmentPayments, "server_payment_id");
    }
    if (from < 11) addColumn(m_localTransactions, "created_by_hash");
}

// Inside a transaction the tables are only remembered, since the write may still be rolled back;
// outside one they are announced at once.
void AppDatabase::noteWrite(DbTables tables) {
    if (m_depth > 0) {
        m_pending |= tables;
        return;
    }
    tell(tables);
}

void AppDatabase::tell(DbTables tables) {
    // The flag is cleared before the signal goes out, so a listener whose own write leads back
    // here does not announce the wipe again. The wipe is told before the table changes, and even
    // when no tables are given.
    if (std::exchange(m_wipeToTell, false)) {
        try {
            Q_EMIT wiped();
        } catch (...) {
            reportListenerFailure(std::current_exception());
        }
    }
    if (!tables) return;
    // Listeners connected through connectToCommits guard themselves; this catches the
    // ones connected to the signal directly.
    try {
        Q_EMIT tablesChanged(tables);
    } catch (...) {
        reportListenerFailure(std::current_exception());
    }
}

void AppDatabase::openScope() {
    // At depth 0 this runs BEGIN, at depth 1 SAVEPOINT tessaro_sp_1. The depth rises only after
    // the statement succeeds, so a failed open leaves no scope to close.
    m_conn->run(m_depth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT ") + savepointName(m_depth));
    ++m_depth;
}

void AppDatabase::noteWiped() {
    if (m_depth == 0) {
        countWipe();
        return;
    }
    // Keeps the outermost depth at which a wipe happened: a wipe at depth 2 records 2, a later one
    // at depth 1 lowers it to 1, and another at depth 2 leaves it there.
    if (m_wipedInScope == 0 || m_wipedInScope > m_depth) m_wipedInScope = m_depth;
}

void AppDatabase::countWipe() {
    ++m_wipeGeneration;
    m_wipeToTell = true;
}

// Ends the innermost scope, undoing it when failure is set, and rethrows that failure. The tables
// to announce are returned for the outermost commit alone; a savepoint returns none, because the
// enclosing transaction can still undo its work.
DbTables AppDatabase::closeScope(std::exception_ptr failure) {
    Database &db = *m_conn;
    // Lowered first so that the savepoint name matches the one openScope used: the scope opened at
    // depth 1 raised it to 2, and is closed as tessaro_sp_1.
    --m_depth;
    if (m_depth > 0) {
        const QString savepoint = savepointName(m_depth);
        // A wipe inside the savepoint is undone with it, or now belongs to the enclosing scope.
        if (m_wipedInScope > m_depth) m_wipedInScope = failure ? 0 : m_depth;
        // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack, so the
        // RELEASE below is needed after a failure too.
        if (failure) db.run(QStringLiteral("ROLLBACK TO ") + savepoint);
        db.run(QStringLiteral("RELEASE ") + savepoint);
        if (failure) std::rethrow_exception(failure);
        return {};
    }
    const bool wiped = std::exchange(m_wipedInScope, 0) > 0;
    if (!failure) {
        try {
            db.run(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failed commit joins the path of a failed body: roll back if still open, forget the
            // pending tables, rethrow.
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (db.inTransaction()) db.run(QStringLiteral("ROLLBACK"));
        m_pending = {};
        std::rethrow_exception(failure);
    }
    // Raised at the commit itself: whatever runs next already sees the rows gone.
    if (wiped) countWipe();
    return std::exchange(m_pending, {});
}

void AppDatabase::transaction(const std::function<void()> &body) {
    // Called for its effects: it refuses to start while another transaction is waiting, and it
    // migrates before BEGIN, since migration opens a transaction of its own.
    connection();
    openScope();
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
    }
    // When closeScope rethrows, tell() is not reached, so a rolled-back transaction announces
    // nothing.
    tell(closeScope(failure));
}

// The flag is tested again after each wake-up: when several callers wait, the first to resume
// takes the turn and the others go back to waiting.
QCoro::Task<void> AppDatabase::acquireTurn() {
    while (m_turnTaken) co_await qCoro(&m_turnReleased, &CompletionSignal::fired);
    m_turnTaken = true;
}

void AppDatabase::releaseTurn() {
    // Cleared before the signal fires, because a waiter resumed by it tests the flag straight
    // away.
    m_turnTaken = false;
    m_turnReleased.fire();
}

QCoro::Task<void> AppDatabase::savepointAsync(std::function<QCoro::Task<void>()> body) {
    openScope();
    std::exception_ptr failure;
    try {
        auto running = body();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The result can be ignored: this runs inside an open transaction, so the scope is a savepoint
    // and its tables stay in m_pending.
    closeScope(failure);
}

QCoro::Task<void> AppDatabase::transactionAsync(std::function<QCoro::Task<void>()> body) {
    // A nested call must not queue for the turn: the outer coroutine transaction holds it until
    // its body ends, and that body would be waiting for this call. If the open transaction's body
    // is suspended instead, the caller is unrelated and queues below.
    if (m_depth > 0 && statementsMayRun()) {
        // Started by a running body (or inside a synchronous transaction).
        auto nested = savepointAsync(std::move(body));
        co_await std::move(nested);
        co_return;
    }
    co_await acquireTurn();
    try {
        schemaReady();
        openScope();
    } catch (...) {
        // The turn is given back on each failing path as well; otherwise later transactions would
        // wait forever.
        releaseTurn();
        throw;
    }
    std::exception_ptr failure;
    try {
        m_bodyRunning = true;
        auto running = body();
        // Work on this database never suspends the body: when body() returns, the body
        // has ended or waits on something else, and other work may run before it resumes.
        m_bodyRunning = false;
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    m_bodyRunning = false;
    DbTables changed;
    try {
        changed = closeScope(failure);
    } catch (...) {
        releaseTurn();
        throw;
    }
    // By now the scope is closed, so the next transaction starts with its own BEGIN. Listeners are
    // told after the turn is free and can start transactions themselves.
    releaseTurn();
    tell(changed);
}

QCoro::Task<void> AppDatabase::wipeBody(AppDatabase *db) {
    // Children before parents, as the tables are listed for the wipe.
    db->m_localBankSmsReceipts.deleteAll();
    db->m_localInstallmentPayments.deleteAll();
    db->m_localInstallments.deleteAll();
    db->m_localTransactions.deleteAll();
    db->m_contacts.deleteAll();
    db->m_localProducts.deleteAll();
    db->m_offlineActionsQueue.deleteAll();
    db->m_userSettings.deleteAll();
    // Reported even if the tables were already empty. Both notes are made inside the transaction,
    // so they take effect at its commit and are dropped if it rolls back.
    db->noteWrite(kAllTables);
    db->noteWiped();
    co_return;
}

QCoro::Task<void> AppDatabase::wipeAllLocalUserData() {
    // A named local: GCC 12 may destroy a temporary inside a co_await expression twice.
    std::function<QCoro::Task<void>()> body = [this] { return wipeBody(this); };
    // Running as a transaction makes the wipe wait its turn and clear all the tables or none.
    auto wipe = transactionAsync(std::move(body));
    co_await std::move(wipe);
}

void AppDatabase::customSelect(const QString &sql, const QList<SqlValue> &args,
                               const std::function<void(const Statement &)> &onRow) {
    // onRow receives the statement itself, positioned on the current row, so values have to be
    // read during the callback, before the next step moves on.
    Statement &s = connection().prepare(sql);
    Statement::Run run(s, args);
    while (run.step()) onRow(s);
}

int AppDatabase::customWrite(const QString &sql, const QList<SqlValue> &args, DbTables tables) {
    const int changed = connection().run(sql, args);
    // A statement that changed no rows, such as an UPDATE matching nothing, wakes no listeners.
    if (changed > 0) noteWrite(tables);
    return changed;
}
