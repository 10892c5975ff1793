#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure to create the store's folder, to open or read an existing box file, to keep a
// damaged one aside, or to write one.
class KeyValueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One named box of text values, kept in memory and written through to its own file on
// every change. Each write replaces the whole file atomically, so a crash mid-write leaves
// the previous contents. A file that cannot be parsed is renamed to
// "<name>.corrupt-<UTC time>" in the same folder and the box starts empty; a file that
// exists but cannot be opened or read fails the opening instead (its values are not lost
// to the next write). An enciphered box keeps its file sealed with AES-256-GCM under a
// 32-byte key; a file that its key does not open counts as damaged.
class KeyValueBox {
public:
    KeyValueBox(QString name, QString filePath, QHash<QString, QString> values, QByteArray cipherKey = {});

    QString name() const { return m_name; }
    bool isOpen() const { return m_open; }
    bool isEnciphered() const { return !m_cipherKey.isEmpty(); }

    std::optional<QString> get(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const;
    int size() const { return int(m_values.size()); }

    // Each change is on disk when the call returns; it throws KeyValueStoreError (leaving
    // the box as it was) when the file cannot be written, or when the box was closed.
    void put(const QString &key, const QString &value);
    // Several values in one write of the file.
    void putAll(const QHash<QString, QString> &entries);
    // Values put and keys removed in one write of the file.
    void update(const QHash<QString, QString> &entries, const QStringList &removed);
    void remove(const QString &key);
    void clear();

private:
    friend class KeyValueStore;
    void requireOpen() const;
    void persist(const QHash<QString, QString> &values) const;

    QString m_name;
    QString m_filePath;
    QHash<QString, QString> m_values;
    QByteArray m_cipherKey;
    bool m_open = true;
};

// The process-wide store of named boxes ("tessaro_preferences", "tessaro_accounts",
// "remote_config", "ui_capability", ...). Boxes live as files in the store's home folder,
// which defaults to the application's data folder and is set once at start-up.
class KeyValueStore {
public:
    static KeyValueStore &instance();

    // Sets the folder that holds the box files; boxes already open are closed.
    void setHome(const QString &folder);
    QString home() const;

    // The open box of that name, opening it first when needed. Names are lower-case
    // letters, digits and "_". Throws KeyValueStoreError when the folder cannot be created,
    // when the box's file exists but cannot be read, or when a damaged file cannot be kept aside.
    std::shared_ptr<KeyValueBox> openBox(const QString &name);
    // The same for an enciphered box: a box not yet open is opened with this 32-byte key
    // (ArgumentError for another length); a box already open is given as it is.
    std::shared_ptr<KeyValueBox> openEncipheredBox(const QString &name, const QByteArray &key);
    bool isBoxOpen(const QString &name) const;
    // Closes every box; objects held elsewhere stop accepting writes.
    void closeAll();

    static bool isValidBoxName(const QString &name);

private:
    std::shared_ptr<KeyValueBox> open(const QString &name, const QByteArray &cipherKey);

    QString m_home;
    QHash<QString, std::shared_ptr<KeyValueBox>> m_boxes;
};
