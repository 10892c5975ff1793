#pragma once

#include <QString>

#include <optional>

// Which texts can be shown as a person's name. Servers and old clients leave placeholders
// ("کاربر" or "user", with or without a number), 8-character hash prefixes and the
// deleted-account sentinel behind; none of them is ever shown as a name.

inline const QString kAccountDeletedSentinel = QStringLiteral("__ACCOUNT_DELETED__");
inline const QString kDefaultUserName = QStringLiteral("کاربر");

bool isPlaceholderDisplayName(const std::optional<QString> &text);
bool looksLikeHashPrefixLabel(const QString &text);
bool isAccountDeletedSentinel(const QString &text);
bool isUsableCounterpartyName(const std::optional<QString> &text);
// The first of the two that is not a placeholder (trimmed); else "کاربر" when `primary`
// is blank, else `primary` trimmed.
QString pickDisplayName(const QString &primary, const QString &fallback);
