/*
 * Reads and writes the key-value rows through the table object that the database owns; none of the
 * coroutines awaits anything, so the statement has already run when the task is returned.
 */
#include "core/database/user_settings_dao.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

UserSettingsTable &UserSettingsDao::userSettings() const { return m_db.userSettings(); }

QCoro::Task<std::optional<QString>> UserSettingsDao::get(QString key) {
    auto &t = userSettings();
    const auto row = t.selectSingleOrNull(t.key.equals(key));
    co_return row ? std::optional<QString>(row->value) : std::nullopt;
}

QCoro::Task<void> UserSettingsDao::set(QString key, QString value) {
    auto &t = userSettings();
    // The key column is the conflict target, so a repeated key updates its row.
    t.insertOnConflictUpdate(UserSettingsCompanion::insert(std::move(key), std::move(value), Clock::instance().now()),
                             t.key);
    co_return;
}

QCoro::Task<QMap<QString, QString>> UserSettingsDao::getAll() {
    QMap<QString, QString> out;
    for (const auto &row : userSettings().select()) out.insert(row.key, row.value);
    co_return out;
}
