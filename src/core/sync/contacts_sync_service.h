#pragma once

#include "core/account/account_work.h"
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
//
// The service belongs to the account whose contacts table it is given (`owner`): the
// relations API it is given is bound to that account, so every page of a pull goes out with
// that account's token, and once another account is active the pull stops at its next wait
// (AccountChangedError) with nothing more fetched or written: no other account's relations
// reach the table, and nothing is written into a table a switch is emptying.
class ContactsSyncService {
public:
    // The account whose relations are pulled (its role names the counterparties); by default
    // the owner's entry in the account list.
    using OwnerAccount = std::function<QCoro::Task<std::optional<LocalAccount>>()>;

    static constexpr int kPageSize = 50;
    static constexpr int kMaxPages = 100;
    static constexpr qint64 kThrottleMs = 45'000;

    ContactsSyncService(AccountWork owner, std::shared_ptr<UserRelationsApi> relations, ContactsDao *contacts,
                        UserSettingsDao *settings, std::shared_ptr<AccountDataCipher> cipher,
                        OwnerAccount ownerAccount = {});

    const AccountWork &owner() const { return m_owner; }
    // The relations API bound to the owner.
    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }
    ContactsDao *contactsDao() const { return m_contacts; }
    UserSettingsDao *userSettingsDao() const { return m_settings; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }

    // Merges the active relations, page by page (50 a page, at most 100 pages), into the
    // contacts table with their credit grade and score. An unforced pull within 45 s of the
    // last unforced one does nothing; a forced pull neither waits for nor restarts that
    // window. A page that cannot be fetched ends the pull with the counts so far; a failure
    // of the local database reaches the caller. Nothing is ever deleted. Once another account
    // is active: AccountChangedError, what was merged before the switch left as it is.
    QCoro::Task<ContactsPullResult> pullAndMerge(bool force = false);

private:
    AccountWork m_owner;
    std::shared_ptr<UserRelationsApi> m_relations;
    ContactsDao *m_contacts;
    UserSettingsDao *m_settings;
    std::shared_ptr<AccountDataCipher> m_cipher;
    OwnerAccount m_ownerAccount;
    std::optional<QDateTime> m_lastUnforcedPull;
};
