#pragma once

#include "core/storage/app_secret_storage.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Values of any length in the application's secure storage. Some platform stores refuse
// large entries (the Windows credential store takes at most 2,560 bytes), so a value whose
// UTF-8 form is longer than kMaxEntryBytes is kept in numbered parts: the parts are written
// first under a fresh generation, then the value's own key is turned to point at them, then
// the parts of the previous generation are removed. A reader therefore sees the old value
// or the new one, never a mix. Short values are stored as they are.
//
// One instance must be the only writer of its keys: it remembers what each key it has seen
// holds, so a rewrite cleans up old parts without reading the key first.
class ChunkedSecretStore {
public:
    static constexpr int kMaxEntryBytes = 2000;

    ChunkedSecretStore() = default;

    // The value, or none when the key is absent. Throws SecureStorageError when the parts of
    // a split value are incomplete, and whatever the platform store throws.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);

    // Forgets what was learnt about the stored keys (another writer may have changed them).
    void forget() { m_heads.clear(); }

    // The UTF-8 pieces a value is split into (each at most kMaxEntryBytes, never cutting a
    // character); one piece for a value that fits.
    static QStringList split(const QString &value, int maxBytes = kMaxEntryBytes);

private:
    struct Head {
        QString generation; // empty: a plain value (or nothing)
        int parts = 0;
    };
    static std::optional<Head> parseHead(const QString &stored);
    static QString partKey(const QString &key, const QString &generation, int index);
    QCoro::Task<Head> knownHead(QString key);
    QCoro::Task<void> removeParts(QString key, Head head);

    QHash<QString, Head> m_heads;
};
