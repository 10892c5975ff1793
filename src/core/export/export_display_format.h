#pragma once

#include <QString>

#include <optional>

// The one form in which documents and exports print a mobile number and a national id.
// A value that cannot be brought into its form gives none and is printed as missing.

// "0" followed by the ten local digits beginning with 9 ("09…", eleven ASCII digits).
std::optional<QString> formatPhoneForExport(const std::optional<QString> &phone);
// Exactly ten ASCII digits: Persian and Arabic-Indic digits converted, every other
// character dropped.
std::optional<QString> formatNationalIdForExport(const std::optional<QString> &nationalId);
