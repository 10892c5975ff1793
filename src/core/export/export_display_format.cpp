/*
 * Both formatters reduce the input to digits and check the result, giving nullopt for absent,
 * blank or misfit values.
 */
#include "core/export/export_display_format.h"

#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"

std::optional<QString> formatPhoneForExport(const std::optional<QString> &phone) {
    if (!phone || phone->trimmed().isEmpty()) return std::nullopt;
    const QString local = localDigitsFromIranMobile(*phone);
    if (local.size() != 10 || !local.startsWith(QLatin1Char('9'))) return std::nullopt;
    return QStringLiteral("0") + local;
}

std::optional<QString> formatNationalIdForExport(const std::optional<QString> &nationalId) {
    if (!nationalId || nationalId->trimmed().isEmpty()) return std::nullopt;
    // Lost leading zeros are not restored: an id with nine digits gives none.
    const QString digits = asciiDigitsOnly(nationalId->trimmed());
    if (digits.size() != 10) return std::nullopt;
    return digits;
}
