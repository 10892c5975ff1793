#pragma once

#include "core/account/local_account.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class AccountDataCipher;
class ContactsDao;
class UserRelationsApi;
class UserSettingsDao;

// What one contacts pull did.
struct ContactsPullResult {
    int processed = 0; // relations merged into the contacts table
    int scored = 0;    // relations whose credit grade was stored

    bool operator==(const ContactsPullResult &) const = default;
};

// Pulls the counterparties from the relations list into the local contacts table.
// The access objects belong to a pool database (they live for the process).
class ContactsSyncService {
public:
    // The account whose relations are pulled; AccountManager's active one by default.
    using ActiveAccount = std::function<QCoro::Task<std::optional<LocalAccount>>()>;

    static constexpr int kPageSize = 50;
    static constexpr int kMaxPages = 100;
    static constexpr qint64 kThrottleMs = 45'000;

    ContactsSyncService(std::shared_ptr<UserRelationsApi> relations, ContactsDao *contacts, UserSettingsDao *settings,
                        std::shared_ptr<AccountDataCipher> cipher, ActiveAccount activeAccount = {});

    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }
    ContactsDao *contactsDao() const { return m_contacts; }
    UserSettingsDao *userSettingsDao() const { return m_settings; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }

    // Merges the active relations, page by page (50 a page, at most 100 pages), into the
    // contacts table with their credit grade and score. An unforced pull within 45 s of the
    // last unforced one does nothing; a forced pull neither waits for nor restarts that
    // window. A page that cannot be fetched ends the pull with the counts so far; a failure
    // of the local database reaches the caller. Nothing is ever deleted.
    QCoro::Task<ContactsPullResult> pullAndMerge(bool force = false);

private:
    std::shared_ptr<UserRelationsApi> m_relations;
    ContactsDao *m_contacts;
    UserSettingsDao *m_settings;
    std::shared_ptr<AccountDataCipher> m_cipher;
    ActiveAccount m_activeAccount;
    std::optional<QDateTime> m_lastUnforcedPull;
};
