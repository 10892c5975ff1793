#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// What the server says of a stored session.
enum class SessionValidity {
    valid,   // the server confirmed the session
    invalid, // the server proved it over
    offline, // not confirmed; the session passes
};

// Whether the stored session still holds on the server, remembered for 90 s per account.
class SessionChecker {
public:
    // False without a stored token; true without a request when the same active account
    // was confirmed less than 90 s ago; otherwise probes the server on a client of its own
    // (bearer token, connect 5 s, send and receive 15 s): valid → remembered, true;
    // invalid → forgotten, false; unreachable → true without remembering.
    static QCoro::Task<bool> isSessionValid(QUrl baseUrl);
    static QCoro::Task<void> markValid();
    static void markValidAfterLogin(const QString &hashId);
    static void reset();

    // Asks the server: GET /api/v1/users/profile and, on 401 or 404,
    // GET /api/v1/auth/linked-accounts. Throws when a confirmed profile's "hash_id" or
    // "status" is present but not text.
    static QCoro::Task<SessionValidity> probe(QUrl baseUrl, QString accessToken);

    static constexpr int cacheSeconds = 90;
};
