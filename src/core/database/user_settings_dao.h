#pragma once

#include "core/database/app_database_tables.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

class AppDatabase;

// The account's own string key-value store (table user_settings). Every write stamps
// updated_at with the current local time.
class UserSettingsDao {
public:
    explicit UserSettingsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    UserSettingsTable &userSettings() const;

    // The value stored under `key`, or none.
    QCoro::Task<std::optional<QString>> get(QString key);
    // Inserts the key, or replaces its value and update time (one statement, no read first).
    QCoro::Task<void> set(QString key, QString value);
    // Every key with its value.
    QCoro::Task<QMap<QString, QString>> getAll();

private:
    AppDatabase &m_db;
};
