/*
 * Decides from the text alone which names count as real, and supplies the labels used in their
 * place. isUsableCounterpartyName combines the other predicates, and pickDisplayName relies on the
 * placeholder test. The predicates trim their input, so callers may pass raw text. Only
 * consumeDeletedUserToast remembers anything between calls.
 */
#include "core/profile/display_name_rules.h"

#include <QRegularExpression>
#include <QSet>

bool isPlaceholderDisplayName(const std::optional<QString> &text) {
    if (!text) return true;
    const QString t = text->trimmed();
    if (t.isEmpty()) return true;
    // Only a name that begins with one of the two words can match: most names stop here.
    if (!t.startsWith(u"کاربر") && !t.startsWith(QLatin1String("user"), Qt::CaseInsensitive)) return false;
    // A pattern, not shown to the user.
    static const QRegularExpression placeholder(QStringLiteral("^(کاربر|[Uu][Ss][Ee][Rr])\\s*[0-9]*$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    // "user 12" matches and "Username" does not. The digits are ASCII only, so the word followed
    // by Persian digits counts as a real name.
    return placeholder.match(t).hasMatch();
}

bool looksLikeHashPrefixLabel(const QString &text) {
    const QString t = text.trimmed();
    // Digits alone are enough: "12345678" is taken for a hash prefix just like "deadbeef".
    if (t.size() != 8) return false;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return false;
    }
    return true;
}

bool isAccountDeletedSentinel(const QString &text) {
    const QString t = text.trimmed();
    return t == QStringView(kAccountDeletedSentinel) || t == QLatin1String("deleted");
}

bool isUsableCounterpartyName(const std::optional<QString> &text) {
    if (!text) return false;
    const QString t = text->trimmed();
    return !t.isEmpty() && !isAccountDeletedSentinel(t) && !looksLikeHashPrefixLabel(t) && !isPlaceholderDisplayName(t);
}

QString pickDisplayName(const std::optional<QString> &primary, const std::optional<QString> &fallback) {
    if (!isPlaceholderDisplayName(primary)) return primary->trimmed();
    if (!isPlaceholderDisplayName(fallback)) return fallback->trimmed();
    // Both are placeholders here: a primary of "user 5" comes back as it is, a blank one becomes
    // the default.
    const QString p = primary.value_or(QString()).trimmed();
    return p.isEmpty() ? QStringLiteral("کاربر") : p;
}

QString roleLabelForRole(const std::optional<QString> &role) {
    if (role && *role == QLatin1String("seller")) return QStringLiteral("فروشنده");
    if (role && *role == QLatin1String("buyer")) return QStringLiteral("خریدار");
    return QStringLiteral("تسارو");
}

CounterpartyDisplayResult CounterpartyDisplayResult::deleted() {
    return {QStringLiteral("کاربر حذف") + QChar(0x200C) + QStringLiteral("شده"), true};
}

CounterpartyDisplayResult CounterpartyDisplayResult::fallback(bool counterpartyIsSeller) {
    // The customer label here differs from the buyer label that roleLabelForRole gives.
    return {counterpartyIsSeller ? QStringLiteral("فروشنده") : QStringLiteral("مشتری"), false};
}

bool consumeDeletedUserToast(const QString &key) {
    // Shared by the whole process and not locked, so calls must not overlap on different threads.
    static QSet<QString> shown;
    const QString k = key.trimmed();
    if (k.isEmpty()) return false;
    if (shown.contains(k)) return false;
    shown.insert(k);
    return true;
}
