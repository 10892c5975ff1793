#include "core/storage/app_secret_storage.h"

#include "core/async/completion_signal.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#endif

namespace {

// Keychain jobs are deleted later, once the awaiting coroutine has read their result.
struct LaterDelete {
    void operator()(QKeychain::Job *job) const {
        if (job) job->deleteLater();
    }
};
template<typename J>
using JobPtr = std::unique_ptr<J, LaterDelete>;

template<typename J>
JobPtr<J> makeJob(const QString &service, const QString &key) {
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job *job) {
    // A job can finish inside start() (no backend at all), so listen before starting.
    bool done = false;
    CompletionSignal finished;
    QObject::connect(job, &QKeychain::Job::finished, &finished, [&done, &finished] {
        done = true;
        finished.fire();
    });
    job->start();
    if (!done) co_await qCoro(&finished, &CompletionSignal::fired);
}

SecureStorageError secretStorageFailure(const char *operation, const QKeychain::Job &job) {
    return SecureStorageError(std::string("secure storage ") + operation +
                              " failed: " + job.errorString().toStdString());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The Secret Service answers the lookup of an item in a locked collection as "not found" when
// the collection's unlock prompt cannot be shown, or the user cancels it (a keyring that locked
// itself while the user was away): the key may well be stored. Whether it is, the service
// tells without a prompt, and without unlocking anything (only the items' paths): an entry
// that is there, locked, is no absent one.
QCoro::Task<bool> lockedEntryExists(QString service, QString key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // Never starts a service that is not running: without one nothing is stored.
    call.setAutoStartService(false);
    // The attributes the keychain library files each entry under.
    const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    call << QVariant::fromValue(attributes);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = watcher;
    co_return reply.isValid() && !reply.argumentAt<1>().isEmpty();
}
#endif

QCoro::Task<std::optional<QString>> keychainRead(QString service, QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        const bool locked = co_await lockedEntryExists(service, key);
        if (locked) throw SecureStorageError("secure storage read failed: the keyring holding the entry is locked");
#endif
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) throw secretStorageFailure("read", *job);
    co_return job->textData();
}

QCoro::Task<void> keychainWrite(QString service, QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) throw secretStorageFailure("write", *job);
}

QCoro::Task<void> keychainDelete(QString service, QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    co_await runJob(job.get());
    // Removing an absent key is not an error.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw secretStorageFailure("delete", *job);
}

std::optional<AppSecretStorage> &overrideSlot() {
    static std::optional<AppSecretStorage> slot;
    return slot;
}

} // namespace

AppSecretStorage createAppSecretStorage(const QString &service) {
    AppSecretStorage s;
    s.readFn = [service](QString key) { return keychainRead(service, std::move(key)); };
    s.writeFn = [service](QString key, QString value) {
        return keychainWrite(service, std::move(key), std::move(value));
    };
    s.deleteFn = [service](QString key) { return keychainDelete(service, std::move(key)); };
    return s;
}

const AppSecretStorage &kAppSecureStorage() {
    if (overrideSlot()) return *overrideSlot();
    static const AppSecretStorage platform = createAppSecretStorage();
    return platform;
}

namespace {
bool &silentNote() {
    static bool silent = false;
    return silent;
}
} // namespace

void setAppSecureStorage(std::optional<AppSecretStorage> storage) {
    overrideSlot() = std::move(storage);
    silentNote() = false;
}

bool isAppSecureStorageSilent() { return silentNote(); }

void setAppSecureStorageSilent(bool silent) { silentNote() = silent; }
