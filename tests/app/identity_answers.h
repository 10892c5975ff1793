#pragma once

#include <QJsonObject>
#include <QString>

// The stand-in server's answers to the two identity checks.
namespace identitytest {

inline QJsonObject person(const QString &first = QStringLiteral("مریم"), const QString &last = QStringLiteral("احمدی"),
                          const QString &father = QStringLiteral("رضا")) {
    return {{QStringLiteral("first_name"), first},
            {QStringLiteral("last_name"), last},
            {QStringLiteral("father_name"), father},
            {QStringLiteral("gender"), 2}};
}

inline QJsonObject match(bool matched) { return {{QStringLiteral("matched"), matched}}; }

// The match answer with the server's message beside it (empty unless given).
inline QJsonObject matchWithMessage(bool matched, const QString &message = QString()) {
    return {{QStringLiteral("matched"), matched}, {QStringLiteral("message"), message}};
}

} // namespace identitytest
