#pragma once

#include "core/async/shared_result.h"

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

// Runs the full sync of the active account: the contacts pull, then the push of the local
// rows still waiting for the server, then the ledger pull and merge. The database is the
// pool's (it lives for the process).
class SyncCoordinator {
public:
    SyncCoordinator(std::shared_ptr<ContactsSyncService> contactsSync, std::shared_ptr<LedgerSyncService> ledgerSync,
                    AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher);
    virtual ~SyncCoordinator();

    // Fails when the contacts pull fails on the local database, and with AccountChangedError
    // once another account is active (the ledger steps then do not run); the ledger steps
    // absorb their own server failures. Two syncs never overlap: a call while one runs shares
    // its result.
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
    SharedResult<SyncResult> m_running;
};
