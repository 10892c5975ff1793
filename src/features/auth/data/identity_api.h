#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;
class QThread;

// The person an identity inquiry found.
struct IdentityInquiryResult {
    QString firstName;
    QString lastName;
    QString fatherName;
    int gender = 0; // the server's code, not interpreted here
    std::optional<QByteArray> avatar;

    // First and last name joined by one blank, without stray blanks when one is missing.
    QString fullName() const;

    // Throws TypeError for a value of another type; the portrait is read only when asked for.
    static IdentityInquiryResult fromJson(const QJsonObject &json, bool includeAvatar);

    bool operator==(const IdentityInquiryResult &) const = default;
};

// Whether a mobile number belongs to the holder of a national id.
struct ShahkarResult {
    bool matched = false;
    QString message;

    // Throws TypeError for a value of another type.
    static ShahkarResult fromJson(const QJsonObject &json);
};

// What the decoding of an inquiry answer gets: the raw body and whether to keep the portrait.
struct IdentityInquiryBytes {
    QByteArray bytes;
    bool includeAvatar = true;
};

// The decoded text of an inquiry answer with the same flag.
struct IdentityInquiryText {
    bool includeAvatar = true;
    QString text;
};

// Decoders of the answers, free of shared state so a worker thread can run them. Malformed
// UTF-8, text that is not JSON or JSON that is not an object throw FormatError.
ShahkarResult parseShahkarBytes(const QByteArray &bytes);
ShahkarResult parseShahkarJson(const QString &text);
IdentityInquiryResult parseIdentityInquiryBytes(const IdentityInquiryBytes &record);
IdentityInquiryResult parseIdentityInquiryRequest(const IdentityInquiryText &record);

// Cuts the "avatar_base64" member with a string value (and its following comma) out of a
// JSON text without parsing it; any other text comes back unchanged apart from a comma left
// dangling before a closing brace or bracket, which goes too. String values are never changed.
QString stripIdentityAvatarField(const QString &text);

// The server's identity checks: person inquiry and mobile ownership match, each in a sign-up
// form (authorised by the pending registration token) and a customer form (a signed-in
// seller). Answers arrive as raw bytes and are decoded on a worker thread when large.
// Failures pass to the caller unchanged.
class IdentityApi {
public:
    explicit IdentityApi(std::shared_ptr<HttpClient> dio);

    // Answers longer than this are decoded on a worker thread.
    static constexpr qsizetype kWorkerDecodeThreshold = 8192;
    // Portrait texts longer than this are not decoded.
    static constexpr qsizetype kMaxAvatarBase64Length = 204800;

    QCoro::Task<ShahkarResult> verifyShahkarForSignup(QString nationalId, QString registrationToken);
    QCoro::Task<ShahkarResult> verifyShahkar(QString mobile, QString nationalId);
    QCoro::Task<IdentityInquiryResult> inquireForSignup(QString birthDate, QString nationalId,
                                                        QString registrationToken);
    // Without the portrait.
    QCoro::Task<IdentityInquiryResult> inquireForContact(QString birthDate, QString nationalId);

    // The thread that decoded the last answer (tests).
    static QThread *lastDecodeThreadForTesting();

private:
    std::shared_ptr<HttpClient> m_dio;
};
