#include "core/sync/sync_coordinator.h"

#include "core/sync/contacts_sync_service.h"
#include "core/sync/ledger_sync_service.h"

namespace {

// The steps of one full sync. The services are held for as long as it runs.
QCoro::Task<SyncResult> fullSync(std::shared_ptr<ContactsSyncService> contactsSync,
                                 std::shared_ptr<LedgerSyncService> ledgerSync, bool forceRelations) {
    SyncResult result;
    if (contactsSync) {
        const ContactsPullResult contacts = co_await contactsSync->pullAndMerge(forceRelations);
        result.contactsProcessed = contacts.processed;
        result.contactsScored = contacts.scored;
    }
    if (ledgerSync) {
        // Local rows waiting for the server go first, so that the pull that follows cannot
        // drop what was about to be pushed.
        co_await ledgerSync->pushAllPending();
        result.ledgerChanges = co_await ledgerSync->pullAndMerge();
    }
    co_return result;
}

} // namespace

SyncCoordinator::SyncCoordinator(std::shared_ptr<ContactsSyncService> contactsSync,
                                 std::shared_ptr<LedgerSyncService> ledgerSync, AppDatabase *database,
                                 std::shared_ptr<AccountDataCipher> cipher)
    : m_contactsSync(std::move(contactsSync)), m_ledgerSync(std::move(ledgerSync)), m_database(database),
      m_cipher(std::move(cipher)) {}

SyncCoordinator::~SyncCoordinator() = default;

QCoro::Task<SyncResult> SyncCoordinator::runFullSync(bool forceRelations) {
    std::shared_ptr<ContactsSyncService> contacts = m_contactsSync;
    std::shared_ptr<LedgerSyncService> ledger = m_ledgerSync;
    SharedResult<SyncResult>::Start start = [contacts, ledger, forceRelations] {
        return fullSync(contacts, ledger, forceRelations);
    };
    return m_running.run(std::move(start));
}
