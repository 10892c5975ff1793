#pragma once

#include <QMetaType>

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountWork;
class HttpClient;

// The answer of sign-in, registration and account switch.
struct AuthTokenPair {
    QString accessToken;  // empty when the server sent none
    QString refreshToken; // empty when the server sent none
    std::optional<QString> hashId;
    std::optional<QString> role;
    bool registrationRequired = false;
    std::optional<QString> registrationToken;

    // Throws TypeError when a key holds a value of another type.
    static AuthTokenPair fromJson(const QJsonObject &json);
};

// The avatar (Base64, optional), date of birth, names, national id, registration token and
// role of a sign-up being completed.
struct RegistrationDetails {
    QString avatarBase64;
    QString dateOfBirth;
    QString displayName;
    QString familyName;
    QString firstName;
    QString lastName;
    QString nationalId;
    QString registrationToken;
    QString role;
};

// The server's sign-in endpoints, over the shared HTTP client (bearer of the active account,
// translated failures; offline every call is refused before it is sent).
class AuthApi {
public:
    explicit AuthApi(std::shared_ptr<HttpClient> dio);

    // The same service with every request bound to the account of that work.
    std::shared_ptr<AuthApi> boundTo(const AccountWork &work) const;

    // POST /api/v1/auth/otp/send; the answer's body is not read.
    QCoro::Task<void> sendOtp(QString phone, QString appHash, bool secondAccount, bool signup);
    // POST /api/v1/auth/otp/verify with the device fields.
    QCoro::Task<AuthTokenPair> verifyOtp(QString code, QString phone, bool signup);
    // POST /api/v1/auth/register/complete with the device fields.
    QCoro::Task<AuthTokenPair> completeRegistration(RegistrationDetails details);
    // POST /api/v1/auth/switch-account, sent with the bearer of the account active now.
    QCoro::Task<AuthTokenPair> switchLinkedAccount(QString hashId, QString role);

private:
    std::shared_ptr<HttpClient> m_dio;
};

Q_DECLARE_METATYPE(RegistrationDetails)
