#include "core/device/device_id.h"

#include "core/async/shared_result.h"
#include "core/async/with_timeout.h"
#include "core/crypto/secure_random.h"
#include "core/settings/runtime_settings.h"

#include <QSysInfo>

namespace {

std::optional<QString> &cachedId() {
    static std::optional<QString> id;
    return id;
}

SharedResult<QString> &pendingLoad() {
    static SharedResult<QString> pending;
    return pending;
}

QCoro::Task<QString> loadOrCreate(AppSecretStorage storage) {
    const std::optional<QString> stored = co_await storage.read(DeviceId::kStorageKey);
    if (stored && !stored->isEmpty()) co_return *stored;
    const QString id = DeviceId::newUuid();
    try {
        co_await storage.write(DeviceId::kStorageKey, id);
    } catch (...) {
        // The id still serves this process; the next one creates another.
    }
    co_return id;
}

// Runs the load and caches its result, even when every caller has stopped waiting.
QCoro::Task<QString> loadAndCache(AppSecretStorage storage) {
    const QString id = co_await loadOrCreate(std::move(storage));
    cachedId() = id;
    co_return id;
}

} // namespace

QCoro::Task<QString> DeviceId::get(AppSecretStorage storage) {
    if (cachedId() && !cachedId()->isEmpty()) co_return *cachedId();
    // Named locals: a closure temporary inside the co_await expression is destroyed twice by GCC 12.
    SharedResult<QString>::Start start = [storage] { return loadAndCache(storage); };
    auto load = pendingLoad().run(start);
    const std::optional<QString> id = co_await withTimeout(std::move(load), kLoadLimit);
    if (id) co_return *id;
    // The store did not answer: the next call starts a load of its own instead of joining
    // this one, which may never end.
    pendingLoad() = SharedResult<QString>();
    throw SecureStorageError("the installation id could not be read in time");
}

std::optional<QString> DeviceId::cached() { return cachedId(); }

QString DeviceId::newUuid() {
    QByteArray b = secureRandomBytes(16);
    b[6] = char((quint8(b[6]) & 0x0F) | 0x40);
    b[8] = char((quint8(b[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

void DeviceId::resetForTesting() {
    cachedId().reset();
    pendingLoad() = SharedResult<QString>();
}

QList<QPair<QString, QString>> deviceFields() {
    return {
        {QStringLiteral("platform"), runtime_settings::platformName()},
        {QStringLiteral("os_version"), QSysInfo::prettyProductName()},
        {QStringLiteral("model"), QSysInfo::machineHostName()},
        {QStringLiteral("app_version"), runtime_settings::appVersion()},
    };
}
