#include "core/sync/ledger_sync_service.h"

LedgerSyncService::LedgerSyncService(std::shared_ptr<AccountDataCipher> cipher, AppDatabase *database,
                                     std::shared_ptr<HttpClient> dio, std::shared_ptr<UserRelationsApi> relations,
                                     AccountValue activeHashId, AccountValue activeRole)
    : m_cipher(std::move(cipher)), m_database(database), m_dio(std::move(dio)), m_relations(std::move(relations)),
      m_activeHashId(std::move(activeHashId)), m_activeRole(std::move(activeRole)) {}
