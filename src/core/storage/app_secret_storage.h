#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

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
