#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class AccountDataCipher;
class AppDatabase;
class ContactsSyncService;
class LedgerSyncService;

// What a full sync did.
struct SyncResult {
    int contactsProcessed = 0;
    int contactsScored = 0;
    int ledgerChanges = 0;

    bool operator==(const SyncResult &) const = default;
};

// Runs the full sync of the active account: contacts, then the ledger, then the pending
// local rows. The database is the pool's (it lives for the process).
class SyncCoordinator {
public:
    SyncCoordinator(std::shared_ptr<ContactsSyncService> contactsSync, std::shared_ptr<LedgerSyncService> ledgerSync,
                    AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher);
    virtual ~SyncCoordinator();

    // Fails when the sync fails.
    virtual QCoro::Task<SyncResult> runFullSync(bool forceRelations = false);

    const std::shared_ptr<ContactsSyncService> &contactsSync() const { return m_contactsSync; }
    const std::shared_ptr<LedgerSyncService> &ledgerSync() const { return m_ledgerSync; }
    AppDatabase *database() const { return m_database; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }

private:
    std::shared_ptr<ContactsSyncService> m_contactsSync;
    std::shared_ptr<LedgerSyncService> m_ledgerSync;
    AppDatabase *m_database;
    std::shared_ptr<AccountDataCipher> m_cipher;
};
