/*
 * Tells real names from placeholders, hash prefixes and deleted-account marks by comparing
 * characters, without a regular expression. The placeholder test rests on wordWithNumber, and both
 * pickDisplayName and isUsableCounterpartyName rest on that test in turn.
 */
#include "core/profile/display_names.h"

namespace {

bool isAsciiDigits(QStringView text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // Also true for empty text, which lets the bare word without a number count as a placeholder.
    return true;
}

// The word, then any white space, then ASCII digits, and nothing else.
bool wordWithNumber(const QString &text, const QString &word, Qt::CaseSensitivity cs) {
    if (!text.startsWith(word, cs)) return false;
    // For "USER 12" i starts at 4, moves over the blank to 5, and the rest, "12", is all digits: a
    // match. "username" leaves "name" and is no match.
    qsizetype i = word.size();
    while (i < text.size() && text.at(i).isSpace()) ++i;
    return isAsciiDigits(QStringView(text).mid(i));
}

} // namespace

bool isPlaceholderDisplayName(const std::optional<QString> &text) {
    if (!text) return true;
    const QString t = text->trimmed();
    if (t.isEmpty() || t == kDefaultUserName) return true;
    return wordWithNumber(t, kDefaultUserName, Qt::CaseSensitive) ||
           wordWithNumber(t, QStringLiteral("user"), Qt::CaseInsensitive);
}

bool looksLikeHashPrefixLabel(const QString &text) {
    const QString t = text.trimmed();
    if (t.size() != 8) return false;
    for (QChar c : t) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) return false;
    }
    return true;
}

bool isAccountDeletedSentinel(const QString &text) {
    const QString t = text.trimmed();
    return t == kAccountDeletedSentinel || t == QStringLiteral("deleted");
}

bool isUsableCounterpartyName(const std::optional<QString> &text) {
    if (!text) return false;
    const QString t = text->trimmed();
    return !t.isEmpty() && !isAccountDeletedSentinel(t) && !looksLikeHashPrefixLabel(t) && !isPlaceholderDisplayName(t);
}

QString pickDisplayName(const QString &primary, const QString &fallback) {
    if (!isPlaceholderDisplayName(primary)) return primary.trimmed();
    if (!isPlaceholderDisplayName(fallback)) return fallback.trimmed();
    // Reached when both are placeholders, so the result can be one itself, such as "user 5".
    const QString trimmed = primary.trimmed();
    return trimmed.isEmpty() ? kDefaultUserName : trimmed;
}
