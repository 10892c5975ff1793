#pragma once

#include "core/async/completion_signal.h"
#include "core/database/app_database_tables.h"
#include "core/database/bank_sms_receipts_dao.h"
#include "core/database/contacts_dao.h"
#include "core/database/installment_payments_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/offline_queue_dao.h"
#include "core/database/products_dao.h"
#include "core/database/query_watch.h"
#include "core/database/sqlite_database.h"
#include "core/database/transactions_dao.h"
#include "core/database/user_settings_dao.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// The local database of one account (or of the time before any account is active): one
// in-memory SQLite connection holding the account's copy of the ledger, its contacts,
// products, settings and the offline action queue.
//
// The schema is created (or an older one upgraded) at the first statement run through
// the database. Every write made through a table or an access object tells the
// database's watchers which tables changed: at once outside a transaction, after the
// commit inside one (tablesChanged is emitted once per commit). A watcher that fails
// cannot make the write fail: its error goes to the detached-work hook.
//
// Statements run one at a time on the application's thread. While an asynchronous
// transaction is open, only its body may run statements; see transactionAsync.
class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 11;

    // A new connection to a new, empty database held in memory; it opens at its first statement.
    static std::shared_ptr<Database> openConnection();

    explicit AppDatabase(std::shared_ptr<Database> connection);
    ~AppDatabase() override;

    LocalTransactionsTable &localTransactions() { return m_localTransactions; }
    LocalInstallmentsTable &localInstallments() { return m_localInstallments; }
    LocalInstallmentPaymentsTable &localInstallmentPayments() { return m_localInstallmentPayments; }
    LocalBankSmsReceiptsTable &localBankSmsReceipts() { return m_localBankSmsReceipts; }
    LocalProductsTable &localProducts() { return m_localProducts; }
    ContactsTable &contacts() { return m_contacts; }
    OfflineActionsQueueTable &offlineActionsQueue() { return m_offlineActionsQueue; }
    UserSettingsTable &userSettings() { return m_userSettings; }

    struct Index {
        QString name;
        QString statement;
    };
    static Index idxLocalTxCounterparty();
    static Index idxLocalTxTransactionDate();
    static Index idxLocalInstallmentsTxId();

    TransactionsDao &transactionsDao();
    InstallmentsDao &installmentsDao();
    InstallmentPaymentsDao &installmentPaymentsDao();
    BankSmsReceiptsDao &bankSmsReceiptsDao();
    ProductsDao &productsDao();
    ContactsDao &contactsDao();
    OfflineQueueDao &offlineQueueDao();
    UserSettingsDao &userSettingsDao();

    // The connection, opened and at the current schema. Throws when creating or upgrading
    // the schema fails (the stored version then stays as it was; the next call tries again),
    // and while an asynchronous transaction waits (see transactionAsync). Every statement
    // of the tables, access objects and custom queries comes through here.
    Database &connection();

    // Deletes every row of every table in one transaction; on failure nothing is deleted.
    // Once it has committed, wipeGeneration() is raised and wiped() emitted.
    QCoro::Task<void> wipeAllLocalUserData();
    // How many wipes have committed on this database. Work that reads rows and acts on them
    // after a wait (a push sending them to the server) notes it when it starts: once it has
    // moved on, what was read is gone, and nothing of it may be sent or written back.
    quint64 wipeGeneration() const { return m_wipeGeneration; }

    // Runs `body` in a transaction (a savepoint when one is already open): committed when
    // it returns, rolled back when it throws (the error passes on).
    void transaction(const std::function<void()> &body);
    // The same for a coroutine body. Transactions started this way (and the wipe) run one
    // after another; one started by a running body is a savepoint inside its transaction.
    // The body must wait only on this database, whose work never suspends it. A body that
    // waits on anything else leaves its transaction open while other work runs: meanwhile
    // every statement on this database fails (a DatabaseError) instead of joining it, and
    // other transactions and the wipe wait for it to end. Since the body's own statements
    // after such a wait cannot be told from anyone else's, they fail as well (and a
    // transaction or wipe it starts then would wait for its own end).
    QCoro::Task<void> transactionAsync(std::function<QCoro::Task<void>()> body);
    bool inTransaction() const { return m_depth > 0; }

    // Runs a select written by the caller; `onRow` sees each result row.
    void customSelect(const QString &sql, const QList<SqlValue> &args,
                      const std::function<void(const Statement &)> &onRow);
    // Runs a write written by the caller and tells the watchers of `tables` when rows changed.
    int customWrite(const QString &sql, const QList<SqlValue> &args, DbTables tables);

    // Records that `tables` changed (called by the write paths).
    void noteWrite(DbTables tables);

Q_SIGNALS:
    // After each commit that changed rows of `tables`.
    void tablesChanged(DbTables tables);
    // After a wipe committed (wipeGeneration() is already raised), before its tablesChanged.
    void wiped();

private:
    Database &schemaReady();
    // False while an asynchronous transaction is open and its body is not running.
    bool statementsMayRun() const { return !m_turnTaken || m_bodyRunning; }
    // Opens the transaction, or a savepoint inside the open one.
    void openScope();
    // Ends the innermost open scope: commits (or releases the savepoint), or rolls back and
    // rethrows when `failure` is set or the commit fails. Gives the tables to tell of.
    DbTables closeScope(std::exception_ptr failure);
    void tell(DbTables tables);
    // Notes that the open scope emptied every table (see m_wipedInScope).
    void noteWiped();
    // A wipe has committed: its count rises and wiped() is emitted at the next tell().
    void countWipe();
    QCoro::Task<void> savepointAsync(std::function<QCoro::Task<void>()> body);
    void migrate();
    void createAll();
    void upgradeFrom(int from);
    void tolerant(const QString &statement);
    QCoro::Task<void> acquireTurn();
    void releaseTurn();
    static QCoro::Task<void> wipeBody(AppDatabase *db);

    std::shared_ptr<Database> m_conn;
    bool m_ready = false;
    int m_depth = 0;
    DbTables m_pending;
    // The outermost open scope that emptied every table (its depth; 0 for none): a wipe
    // counts once the transaction that holds it commits, and not when its scope rolls back.
    int m_wipedInScope = 0;
    quint64 m_wipeGeneration = 0;
    bool m_wipeToTell = false;
    bool m_turnTaken = false;
    bool m_bodyRunning = false;
    CompletionSignal m_turnReleased;

    LocalTransactionsTable m_localTransactions{this};
    LocalInstallmentsTable m_localInstallments{this};
    LocalInstallmentPaymentsTable m_localInstallmentPayments{this};
    LocalBankSmsReceiptsTable m_localBankSmsReceipts{this};
    LocalProductsTable m_localProducts{this};
    ContactsTable m_contacts{this};
    OfflineActionsQueueTable m_offlineActionsQueue{this};
    UserSettingsTable m_userSettings{this};

    std::unique_ptr<TransactionsDao> m_transactionsDao;
    std::unique_ptr<InstallmentsDao> m_installmentsDao;
    std::unique_ptr<InstallmentPaymentsDao> m_installmentPaymentsDao;
    std::unique_ptr<BankSmsReceiptsDao> m_bankSmsReceiptsDao;
    std::unique_ptr<ProductsDao> m_productsDao;
    std::unique_ptr<ContactsDao> m_contactsDao;
    std::unique_ptr<OfflineQueueDao> m_offlineQueueDao;
    std::unique_ptr<UserSettingsDao> m_userSettingsDao;
};
