#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppDatabase;

// The signed-in user's identity values in the account's settings table. The databases
// come from the pool and live for the process.

inline const QString kUserDisplayNameKey = QStringLiteral("user.display_name");
inline const QString kUserNationalIdHashKey = QStringLiteral("user.national_id_hash");
inline const QString kUserPhoneKey = QStringLiteral("user.phone"); // the number signed in with

// Stores the name (clamped to the name limit) unless it is empty or a placeholder.
QCoro::Task<void> persistUserDisplayName(AppDatabase *database, QString name);
// The stored name, trimmed; none when absent or a placeholder.
QCoro::Task<std::optional<QString>> readCachedDisplayName(AppDatabase *database);
// Stores the token's national-id hash claim when it has a non-empty one.
QCoro::Task<void> syncNationalIdHashFromToken(AppDatabase *database, QString accessToken);
QCoro::Task<std::optional<QString>> readAccountNationalIdHash(AppDatabase *database);
