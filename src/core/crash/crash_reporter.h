#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

class PlainHttpClient;

// Replaces secrets in a text bound for a crash report, in this order: the values of the
// query parameters token, access_token and refresh_token; the credential after "Bearer";
// anything shaped like a JSON Web Token ("[REDACTED_JWT]"); the credential of an
// "Authorization: Basic" header; then the values of every query parameter and JSON field
// (also inside escaped JSON) named like a secret: token, access/refresh/registration
// token, password (also new, old, current), pin, pin code, otp, code, national id and
// national code, whatever their case and "_" or "-" separators ("accessToken",
// "PIN_CODE"). Each value becomes "[REDACTED]".
QString sanitizeCrashReportText(const QString &text);

// Sends every uncaught error to POST /api/v1/auth/crash-report, once, in the background,
// without retry. Texts are redacted and then cut (error 512, stack 4096 UTF-16 units).
// A report that cannot be sent is dropped; nothing is stored.
class CrashReporter {
public:
    static constexpr int kMaxErrorLength = 512;
    static constexpr int kMaxStackLength = 4096;
    static inline const QString kPath = QStringLiteral("/api/v1/auth/crash-report");

    // The reporter's own client: 5 s to connect, 5 s to receive, no headers of the app.
    static std::shared_ptr<PlainHttpClient> createClient(const QUrl &apiBaseUrl);

    CrashReporter(std::shared_ptr<PlainHttpClient> client, AppSecretStorage storage);
    ~CrashReporter();

    // Installs the hooks: failures of detached work, std::terminate and Qt's fatal
    // messages (after the handler that was installed before). Called once.
    void setup();
    // Puts the previous hooks back (tests).
    void uninstall();

    // Sends one report; never fails.
    QCoro::Task<void> report(QString error, QString stack);
    // Sends one report and waits for it (at most the client's time-outs). Used when the
    // process is about to end and a background report would never leave.
    void reportAndWait(const QString &error, const QString &stack);

    void setUserHash(std::optional<QString> hash) { m_userHash = std::move(hash); }
    std::optional<QString> userHash() const { return m_userHash; }

    // The report body: device_id, user_hash, app_version, platform, error, stack_trace.
    static QByteArray reportBody(const QString &deviceId, const QString &userHash, const QString &error,
                                 const QString &stack);
    static QString errorText(std::exception_ptr error);

    static CrashReporter *instance();
    static void setInstance(CrashReporter *reporter);

private:
    std::shared_ptr<PlainHttpClient> m_client;
    AppSecretStorage m_storage;
    std::optional<QString> m_userHash;
    bool m_installed = false;
};
