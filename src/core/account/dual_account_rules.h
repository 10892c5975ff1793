#pragma once

#include <QString>
#include <QStringList>

// Whether the user may create a further local account, and with which role.
class DualAccountRules {
public:
    // False exactly when the roles (trimmed, lower-cased) hold both "seller" and "buyer".
    static bool canAddSecondAccount(const QStringList &roles);
    // "seller" gives "buyer", "buyer" gives "seller", anything else "buyer".
    static QString oppositeRole(const QString &role);
};
