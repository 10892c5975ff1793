#pragma once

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
// to the next write).
class KeyValueBox {
public:
    KeyValueBox(QString name, QString filePath, QHash<QString, QString> values);

    QString name() const { return m_name; }
    bool isOpen() const { return m_open; }

    std::optional<QString> get(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const;
    int size() const { return int(m_values.size()); }

    // Each change is on disk when the call returns; it throws KeyValueStoreError (leaving
    // the box as it was) when the file cannot be written, or when the box was closed.
    void put(const QString &key, const QString &value);
    void remove(const QString &key);
    void clear();

private:
    friend class KeyValueStore;
    void requireOpen() const;
    void persist(const QHash<QString, QString> &values) const;

    QString m_name;
    QString m_filePath;
    QHash<QString, QString> m_values;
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
    bool isBoxOpen(const QString &name) const;
    // Closes every box; objects held elsewhere stop accepting writes.
    void closeAll();

    static bool isValidBoxName(const QString &name);

private:
    QString m_home;
    QHash<QString, std::shared_ptr<KeyValueBox>> m_boxes;
};
