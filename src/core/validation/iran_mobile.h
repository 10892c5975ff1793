#pragma once

#include <QString>

#include <optional>

// Iranian mobile numbers. The canonical form is "+989" followed by nine ASCII digits; the
// local digits are the ten after "+98".

// The canonical form of a mobile number typed in any usual spelling (09…, 9…, 989…, +98…,
// 0098…, +98 09…), Persian and Arabic-Indic digits included; nothing when it is not one.
std::optional<QString> normalizeIranMobile(const QString &text);
bool isValidIranMobile(const QString &text);
// The ten local digits of a valid number; otherwise the typed digits, without a leading
// "0" when they are eleven starting "09".
QString localDigitsFromIranMobile(const QString &text);
