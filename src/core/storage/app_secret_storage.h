#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// The one door to the operating system's secure storage. The three operations are
// replaceable callbacks so the platform store (or a test store) is chosen at start-up.
struct AppSecretStorage {
    std::function<QCoro::Task<std::optional<QString>>(QString key)> readFn;
    std::function<QCoro::Task<void>(QString key, QString value)> writeFn;
    std::function<QCoro::Task<void>(QString key)> deleteFn;

    QCoro::Task<std::optional<QString>> read(const QString &key) const { return readFn(key); }
    QCoro::Task<void> write(const QString &key, const QString &value) const { return writeFn(key, value); }
    QCoro::Task<void> remove(const QString &key) const { return deleteFn(key); }
};

// The service name under which the application's entries live in the platform store.
inline const QString kSecureStorageService = QStringLiteral("Tessaro");

// Thrown by the platform store when an operation fails (store locked, unreachable, denied).
// "Entry not found" is not a failure: reading an absent key gives none, deleting one succeeds.
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure storage for the current user (the Secret Service on Linux, the
// Credential Manager on Windows, the Keychain on macOS), never a plain-text fallback.
AppSecretStorage createAppSecretStorage(const QString &service = kSecureStorageService);

// The application-wide secure storage: created by createAppSecretStorage() on first use.
const AppSecretStorage &kAppSecureStorage();
// Replaces the application-wide instance (tests install an in-memory store); nullopt goes
// back to the platform store.
void setAppSecureStorage(std::optional<AppSecretStorage> storage);

// Start-up's note that the application-wide store kept a call waiting past a step's limit
// (a keyring asking for its password, a store that hangs). While it stands, later start-up
// steps do not wait on the store again: a slow store costs one limit, not one per step. It
// is lifted when the waiting call answers after all, and when the store is replaced.
bool isAppSecureStorageSilent();
void setAppSecureStorageSilent(bool silent);
