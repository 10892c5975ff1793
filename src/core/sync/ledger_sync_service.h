#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountDataCipher;
class AppDatabase;
class HttpClient;
class UserRelationsApi;

// Keeps the active account's local ledger in step with the server's.
class LedgerSyncService {
public:
    // Gives the active account's hash id or role ("seller" or "buyer"), or none.
    using AccountValue = std::function<QCoro::Task<std::optional<QString>>()>;

    LedgerSyncService(std::shared_ptr<AccountDataCipher> cipher, AppDatabase *database, std::shared_ptr<HttpClient> dio,
                      std::shared_ptr<UserRelationsApi> relations, AccountValue activeHashId, AccountValue activeRole);

    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }
    AppDatabase *database() const { return m_database; }
    const std::shared_ptr<HttpClient> &dio() const { return m_dio; }
    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }
    QCoro::Task<std::optional<QString>> activeHashId() const { return m_activeHashId(); }
    QCoro::Task<std::optional<QString>> activeRole() const { return m_activeRole(); }

private:
    std::shared_ptr<AccountDataCipher> m_cipher;
    AppDatabase *m_database;
    std::shared_ptr<HttpClient> m_dio;
    std::shared_ptr<UserRelationsApi> m_relations;
    AccountValue m_activeHashId;
    AccountValue m_activeRole;
};
