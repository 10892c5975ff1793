/*
 * Hands out an AppSecretStorage whose functions work on an in-memory hash through doRead(),
 * doWrite() and doDelete(). Each of these counts the call first, then passes gate(), which lets it
 * through, throws or holds it, and only then touches the values.
 */
#include "support/in_memory_secret_storage.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <stdexcept>

AppSecretStorage InMemorySecretStorage::storage() {
    QPointer<InMemorySecretStorage> self(this);
    AppSecretStorage s;
    s.readFn = [self](QString key) { return self->doRead(std::move(key)); };
    s.writeFn = [self](QString key, QString value) { return self->doWrite(std::move(key), std::move(value)); };
    s.deleteFn = [self](QString key) { return self->doDelete(std::move(key)); };
    return s;
}

void InMemorySecretStorage::release() {
    // Set before the signal: a held call resumes at the Fail check in gate() and must find Normal
    // there.
    m_mode = Mode::Normal;
    Q_EMIT released();
}

QCoro::Task<void> InMemorySecretStorage::gate() {
    if (m_mode == Mode::NeverAnswer) {
        ++held;
        co_await qCoro(this, &InMemorySecretStorage::released);
        --held;
    }
    if (m_mode == Mode::Fail) throw SecureStorageError("secure storage unavailable");
}

QCoro::Task<std::optional<QString>> InMemorySecretStorage::doRead(QString key) {
    ++reads;
    co_await gate();
    auto it = values.constFind(key);
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemorySecretStorage::doWrite(QString key, QString value) {
    ++writes;
    co_await gate();
    // The limit counts UTF-8 bytes, not characters: with a limit of 3, two é (4 bytes) are
    // refused.
    if (maxValueBytes > 0 && value.toUtf8().size() > maxValueBytes)
        throw std::runtime_error("secure storage entry too large");
    values.insert(key, value);
}

QCoro::Task<void> InMemorySecretStorage::doDelete(QString key) {
    ++deletes;
    co_await gate();
    values.remove(key);
}
