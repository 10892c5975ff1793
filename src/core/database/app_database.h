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

#include <functional>
#include <memory>

// The local database of one account (or of the time before any account is active): one
// in-memory SQLite connection holding the account's copy of the ledger, its contacts,
// products, settings and the offline action queue.
//
// The schema is created (or an older one upgraded) at the first statement run through
// the database. Every write made through a table or an access object tells the
// database's watchers which tables changed: at once outside a transaction, after the
// commit inside one (tablesChanged is emitted once per commit).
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
    // the schema fails (the stored version then stays as it was; the next call tries again).
    Database &connection();

    // Deletes every row of every table in one transaction; on failure nothing is deleted.
    QCoro::Task<void> wipeAllLocalUserData();

    // Runs `body` in a transaction (a savepoint when one is already open): committed when
    // it returns, rolled back when it throws (the error passes on).
    void transaction(const std::function<void()> &body);
    // The same for a coroutine body. Transactions started this way (and the wipe) run one
    // after another. The body should wait only on this database: while it waits on
    // anything else, other statements on this database would join the open transaction.
    QCoro::Task<void> transactionAsync(std::function<QCoro::Task<void>()> body);
    bool inTransaction() const { return m_depth > 0; }

    // Runs a select written by the caller; `onRow` sees each result row.
    void customSelect(const QString &sql, const QList<SqlValue> &args, const std::function<void(const Statement &)> &onRow);
    // Runs a write written by the caller and tells the watchers of `tables` when rows changed.
    int customWrite(const QString &sql, const QList<SqlValue> &args, DbTables tables);

    // Records that `tables` changed (called by the write paths).
    void noteWrite(DbTables tables);

Q_SIGNALS:
    // After each commit that changed rows of `tables`.
    void tablesChanged(DbTables tables);

private:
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
    bool m_turnTaken = false;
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
