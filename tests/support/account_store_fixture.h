#pragma once

#include "core/account/account_manager.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "support/in_memory_secret_storage.h"

#include <QTemporaryDir>

#include <memory>

// A fresh account store for one test: the key-value store in a temporary home, the
// account manager's box closed, and the secure storage held in memory. Everything goes
// back when the fixture ends.
class AccountStoreFixture {
public:
    AccountStoreFixture() {
        KeyValueStore::instance().setHome(m_home.path());
        AccountManager::instance().closeForTesting();
        setAppSecureStorage(secrets.storage());
    }
    ~AccountStoreFixture() {
        AccountManager::instance().closeForTesting();
        setAppSecureStorage(std::nullopt);
    }
    AccountStoreFixture(const AccountStoreFixture &) = delete;
    AccountStoreFixture &operator=(const AccountStoreFixture &) = delete;

    bool isValid() const { return m_home.isValid(); }
    // The account list's box, emptied.
    std::shared_ptr<KeyValueBox> emptyAccountsBox() const {
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        box->clear();
        return box;
    }

    InMemorySecretStorage secrets;

private:
    QTemporaryDir m_home;
};
