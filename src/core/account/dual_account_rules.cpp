/*
 * Compares role texts trimmed and lower-cased, so " Seller " counts as "seller"; other roles never
 * block a second account.
 */
#include "core/account/dual_account_rules.h"

bool DualAccountRules::canAddSecondAccount(const QStringList &roles) {
    bool seller = false;
    bool buyer = false;
    for (const QString &role : roles) {
        const QString r = role.trimmed().toLower();
        seller = seller || r == QLatin1String("seller");
        buyer = buyer || r == QLatin1String("buyer");
    }
    // {"seller"} and an empty list give true, {"seller", "Buyer"} gives false.
    return !(seller && buyer);
}

QString DualAccountRules::oppositeRole(const QString &role) {
    const QString r = role.trimmed().toLower();
    if (r == QLatin1String("seller")) return QStringLiteral("buyer");
    if (r == QLatin1String("buyer")) return QStringLiteral("seller");
    return QStringLiteral("buyer");
}
