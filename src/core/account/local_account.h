#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One local account of the device, as the account list stores it.
struct LocalAccount {
    QString hashId;
    QString role; // "seller" or "buyer", stored as given
    QString displayName;
    QString phoneLast4;
    bool isLoggedIn = true;
    std::optional<QDateTime> lastLoginAt; // local time

    // Only these three fields may change; hashId, role and phoneLast4 are kept.
    LocalAccount copyWith(std::optional<QString> displayName = std::nullopt,
                          std::optional<bool> isLoggedIn = std::nullopt,
                          std::optional<std::optional<QDateTime>> lastLoginAt = std::nullopt) const;

    // Keys in this order: hashId, role, displayName, phoneLast4, isLoggedIn, lastLoginAt (the
    // local ISO-8601 text without a zone, or null).
    OrderedJson toJson() const;
    // Throws TypeError when "hashId" or "role" is not a text, or "isLoggedIn" is neither a
    // bool nor null. Missing names read as empty texts, a missing flag as true, and a missing
    // or unreadable time as absent.
    static LocalAccount fromJson(const QJsonObject &json);

    // "آخرین ورود: " and how long ago the last sign-in was (now from the active clock); the
    // empty text for none.
    static QString lastLoginLabel(const std::optional<QDateTime> &lastLoginAt);

    bool operator==(const LocalAccount &) const = default;
};
