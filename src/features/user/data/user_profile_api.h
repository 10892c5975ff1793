#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;

// The signed-in user's profile.
struct UserProfile {
    QString displayName;

    // Throws std::invalid_argument when "display_name", "hash_id", "role" or "status"
    // holds another JSON type than text.
    static UserProfile fromJson(const QJsonObject &json);
};

// The signed-in user's own account on the server.
class UserProfileApi {
public:
    explicit UserProfileApi(std::shared_ptr<HttpClient> dio);

    // GET /api/v1/users/profile: the profile, or none for an empty body or a 401 or 404
    // answer; every other failure is thrown.
    QCoro::Task<std::optional<UserProfile>> fetchMyProfile(bool skipAuthLogout = false);

private:
    std::shared_ptr<HttpClient> m_dio;
};
