#pragma once

#include <memory>

class AccountDataCipher;
class AppDatabase;
class UserRelationsApi;

// Finds the identity values an invoice shows for a counterparty.
class InvoicePartyResolver {
public:
    InvoicePartyResolver(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher,
                         std::shared_ptr<UserRelationsApi> relations)
        : m_database(database), m_cipher(std::move(cipher)), m_relations(std::move(relations)) {}

    AppDatabase *database() const { return m_database; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }
    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }

private:
    AppDatabase *m_database;
    std::shared_ptr<AccountDataCipher> m_cipher;
    std::shared_ptr<UserRelationsApi> m_relations;
};
