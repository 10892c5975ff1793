#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountWork;
class HttpClient;

// The signed-in user's profile.
struct UserProfile {
    QString displayName;

    // Throws std::invalid_argument when "display_name", "hash_id", "role" or "status"
    // holds another JSON type than text.
    static UserProfile fromJson(const QJsonObject &json);
};

// Another account of the same person.
struct LinkedAccountSummary {
    QString hashId;      // as sent
    QString role;        // lower-cased
    QString displayName; // trimmed

    // Absent or null keys read as empty texts; throws std::invalid_argument when "hash_id",
    // "role", "display_name" or "status" holds another JSON type than text.
    static LinkedAccountSummary fromJson(const QJsonObject &json);
    bool operator==(const LinkedAccountSummary &) const = default;
};

// The signed-in user's own account on the server.
class UserProfileApi {
public:
    explicit UserProfileApi(std::shared_ptr<HttpClient> dio);

    // The same service with every request bound to the account of that work.
    std::shared_ptr<UserProfileApi> boundTo(const AccountWork &work) const;

    // GET /api/v1/users/profile: the profile, or none for an empty body or a 401 or 404
    // answer; every other failure is thrown. With `skipAuthLogout` a 401 or 403 of this
    // request neither refreshes, repeats nor signs out.
    QCoro::Task<std::optional<UserProfile>> fetchMyProfile(bool skipAuthLogout = false);
    // GET /api/v1/users/linked-accounts: the listed seller and buyer accounts with a hash, in
    // the server's order; an empty list for every failure.
    QCoro::Task<QList<LinkedAccountSummary>> fetchLinkedAccounts();
    // PUT /api/v1/users/profile with the name clamped to the name limit.
    QCoro::Task<void> updateDisplayName(QString name);
    // DELETE /api/v1/users/me; nothing local changes here.
    QCoro::Task<void> hardDeleteMyAccount();

private:
    std::shared_ptr<HttpClient> m_dio;
};
