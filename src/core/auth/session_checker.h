#pragma once

#include "core/auth/app_launch.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// Whether the stored session still holds on the server, remembered for 90 s per account.
class SessionChecker {
public:
    // False without a stored token; true without a request when the same active account
    // was confirmed less than 90 s ago; otherwise probes the server on a client of its own
    // (only the bearer header; connect 5 s, send and receive 15 s), the token renewed first
    // through the registry's token stage (checkSessionRenewing): valid → remembered, true;
    // invalid (the server refused the session) → forgotten, false; unconfirmed (no answer,
    // a refresh that could not be done) → true without remembering.
    static QCoro::Task<bool> isSessionValid(QUrl baseUrl);
    // Remembers the active account as confirmed now.
    static QCoro::Task<void> markValid();
    static void markValidAfterLogin(const QString &hashId);
    static void reset();

    static constexpr int cacheSeconds = 90;
};
