/*
 * Keeps the user's display name and national-id hash in the account's settings table. Writers skip
 * unusable values, so an earlier good value survives them.
 */
#include "core/profile/account_identity.h"

#include "core/auth/jwt_claims.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/profile/display_name_rules.h"
#include "core/validation/app_text_limits.h"

// Strings are taken by value because a coroutine may resume after the caller's own string is gone.
QCoro::Task<void> persistUserDisplayName(AppDatabase *database, QString name) {
    const QString clamped = AppTextLimits::clampName(name);
    // The clamped text is tested, as that is what would be stored.
    if (clamped.isEmpty() || isPlaceholderDisplayName(clamped)) co_return;
    co_await database->userSettingsDao().set(kUserDisplayNameKey, clamped);
}

QCoro::Task<std::optional<QString>> readCachedDisplayName(AppDatabase *database) {
    const auto stored = co_await database->userSettingsDao().get(kUserDisplayNameKey);
    if (!stored) co_return std::nullopt;
    const QString trimmed = stored->trimmed();
    // Checked on reading too, so a placeholder already in the table is not returned.
    if (isPlaceholderDisplayName(trimmed)) co_return std::nullopt;
    co_return trimmed;
}

QCoro::Task<void> syncNationalIdHashFromToken(AppDatabase *database, QString accessToken) {
    const auto claim = JwtClaims::nationalIdHashFromAccessToken(accessToken);
    // A token without the claim leaves the stored hash untouched.
    if (!claim || claim->isEmpty()) co_return;
    co_await database->userSettingsDao().set(kUserNationalIdHashKey, *claim);
}

QCoro::Task<std::optional<QString>> readAccountNationalIdHash(AppDatabase *database) {
    co_return co_await database->userSettingsDao().get(kUserNationalIdHashKey);
}
