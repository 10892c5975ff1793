#pragma once

#include <memory>

class AccountDataCipher;
class ContactsDao;
class UserRelationsApi;
class UserSettingsDao;

// Pulls the counterparties from the relations list into the local contacts table.
// The access objects belong to a pool database (they live for the process).
class ContactsSyncService {
public:
    ContactsSyncService(std::shared_ptr<UserRelationsApi> relations, ContactsDao *contacts, UserSettingsDao *settings,
                        std::shared_ptr<AccountDataCipher> cipher)
        : m_relations(std::move(relations)), m_contacts(contacts), m_settings(settings), m_cipher(std::move(cipher)) {}

    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }
    ContactsDao *contactsDao() const { return m_contacts; }
    UserSettingsDao *userSettingsDao() const { return m_settings; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }

private:
    std::shared_ptr<UserRelationsApi> m_relations;
    ContactsDao *m_contacts;
    UserSettingsDao *m_settings;
    std::shared_ptr<AccountDataCipher> m_cipher;
};
