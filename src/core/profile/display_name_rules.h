#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// Which names may be shown for the signed-in user and for counterparties. Placeholder names
// ("کاربر", "user 12"), eight-character hash prefixes and the deleted-account sentinel are
// kept off the screen.

inline constexpr char16_t kAccountDeletedSentinel[] = u"__ACCOUNT_DELETED__";

// Empty, "کاربر", or "کاربر"/"user" (any case) followed by optional blanks and ASCII digits.
bool isPlaceholderDisplayName(const std::optional<QString> &text);
// Exactly eight hexadecimal digits after trimming.
bool looksLikeHashPrefixLabel(const QString &text);
// "__ACCOUNT_DELETED__" or "deleted" after trimming.
bool isAccountDeletedSentinel(const QString &text);
// Not empty, not the sentinel, not a hash prefix and not a placeholder.
bool isUsableCounterpartyName(const std::optional<QString> &text);
// The first of primary and fallback that is not a placeholder, trimmed; otherwise "کاربر"
// when primary is blank, else primary trimmed.
QString pickDisplayName(const std::optional<QString> &primary, const std::optional<QString> &fallback);

// "seller" gives "فروشنده", "buyer" gives "خریدار", anything else the product name.
QString roleLabelForRole(const std::optional<QString> &role);

// A request for a counterparty's display name.
struct CounterpartyNameRequest {
    QString key; // the counterparty's hash
    bool counterpartyIsSeller = false;

    bool operator==(const CounterpartyNameRequest &) const = default;
};

inline size_t qHash(const CounterpartyNameRequest &request, size_t seed = 0) noexcept {
    return qHashMulti(seed, request.key, request.counterpartyIsSeller);
}

struct CounterpartyDisplayResult {
    QString name;
    bool isDeleted = false;

    // The deleted-account result: "کاربر حذفشده" (U+200C between the two parts of the second word), isDeleted set.
    static CounterpartyDisplayResult deleted();
    // ("فروشنده", false) for a seller, ("مشتری", false) for a customer.
    static CounterpartyDisplayResult fallback(bool counterpartyIsSeller);

    bool operator==(const CounterpartyDisplayResult &) const = default;
};

// The name a relations page gives for the key: the first item whose hash id or user hash
// equals the key, or whose non-empty national-id hash does, and whose name is the sentinel
// (the deleted result) or usable (that name, trimmed); items with other names are skipped.
// Works for any relation record with hashId, userHash, nationalIdHash and displayName.
template<typename Relation>
std::optional<CounterpartyDisplayResult> counterpartyNameFromRelations(const QList<Relation> &items,
                                                                       const QString &key) {
    for (const Relation &item : items) {
        const bool matches = item.hashId == key || item.userHash == key ||
                             (!QString(item.nationalIdHash).isEmpty() && QString(item.nationalIdHash) == key);
        if (!matches) continue;
        const QString name = QString(item.displayName).trimmed();
        if (isAccountDeletedSentinel(name)) return CounterpartyDisplayResult::deleted();
        if (name.isEmpty() || looksLikeHashPrefixLabel(name) || isPlaceholderDisplayName(name)) continue;
        return CounterpartyDisplayResult{name, false};
    }
    return std::nullopt;
}

// True the first time it is called for a trimmed, non-empty key in the life of the process;
// false afterwards and for an empty key.
bool consumeDeletedUserToast(const QString &key);
