#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

// The installation id: a random version-4 UUID kept in the secure storage under
// "device.id", loaded once per process. Concurrent callers share one pending load.
class DeviceId {
public:
    static inline const QString kStorageKey = QStringLiteral("device.id");

    // How long a caller waits for the shared load.
    static constexpr std::chrono::seconds kLoadLimit{5};

    // Fails when reading the secure storage fails or gives no answer within kLoadLimit
    // (the next call tries again).
    static QCoro::Task<QString> get(AppSecretStorage storage);
    // The id when it has been loaded in this process.
    static std::optional<QString> cached();

    // A fresh version-4 UUID from the secure random generator, lower-case 8-4-4-4-12.
    static QString newUuid();

    // Forgets the cached id (tests only).
    static void resetForTesting();
};

// The device description sent with sign-in, registration and token refresh, in this order:
// platform, os_version, model (the host name), app_version.
QList<QPair<QString, QString>> deviceFields();
