#include "core/sync/sync_coordinator.h"

#include "core/exceptions/app_exceptions.h"

SyncCoordinator::SyncCoordinator(std::shared_ptr<ContactsSyncService> contactsSync,
                                 std::shared_ptr<LedgerSyncService> ledgerSync, AppDatabase *database,
                                 std::shared_ptr<AccountDataCipher> cipher)
    : m_contactsSync(std::move(contactsSync)), m_ledgerSync(std::move(ledgerSync)), m_database(database),
      m_cipher(std::move(cipher)) {}

SyncCoordinator::~SyncCoordinator() = default;

QCoro::Task<SyncResult> SyncCoordinator::runFullSync(bool forceRelations) {
    Q_UNUSED(forceRelations)
    // The sync steps arrive with the ledger sync engine; until then the sync is unavailable.
    throw StateError(QStringLiteral("ledger_sync_unavailable"));
    co_return SyncResult{};
}
