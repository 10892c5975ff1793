#include "core/crash/crash_reporter.h"

#include "core/async/detached.h"
#include "core/async/with_timeout.h"
#include "core/config/plain_http_client.h"
#include "core/device/device_id.h"
#include "core/settings/runtime_settings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

// Names whose values are secrets, written without case and without "_" or "-": a key
// matches whatever its case and separators ("accessToken", "ACCESS-TOKEN", "pinCode").
const QSet<QString> &secretKeyNames() {
    static const QSet<QString> names{
        QStringLiteral("token"),        QStringLiteral("accesstoken"),
        QStringLiteral("refreshtoken"), QStringLiteral("registrationtoken"),
        QStringLiteral("password"),     QStringLiteral("newpassword"),
        QStringLiteral("oldpassword"),  QStringLiteral("currentpassword"),
        QStringLiteral("pin"),          QStringLiteral("pincode"),
        QStringLiteral("otp"),          QStringLiteral("code"),
        QStringLiteral("nationalid"),   QStringLiteral("nationalcode"),
    };
    return names;
}

bool isSecretKey(QStringView name) {
    QString folded;
    folded.reserve(name.size());
    for (const QChar c : name)
        if (c != QLatin1Char('_') && c != QLatin1Char('-')) folded.append(c.toLower());
    return secretKeyNames().contains(folded);
}

// A rule that replaces every match outright.
struct Redaction {
    QRegularExpression pattern;
    QString replacement;
};

// A rule for "key, separator, value" shapes: the value (group "value") becomes
// "[REDACTED]" when the key (group "key") names a secret.
struct KeyedRedaction {
    QRegularExpression pattern;
};

const std::vector<Redaction> &redactions() {
    using O = QRegularExpression;
    static const std::vector<Redaction> rules{
        // Query parameters: the name and "=" stay.
        {O(QStringLiteral(R"(([?&](?:token|access_token|refresh_token)=)[^&#\s]+)"), O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        // Bearer credentials: the word and the blanks stay.
        {O(QStringLiteral(R"((\bBearer\s+)[A-Za-z0-9._~+/=-]+)"), O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        // Anything shaped like a JSON Web Token.
        {O(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)")),
         QStringLiteral("[REDACTED_JWT]")},
        // Basic credentials of an Authorization header (also as a JSON field): the header
        // name and the scheme stay.
        {O(QStringLiteral(R"((\bAuthorization\\?"?\s*[:=]\s*\\?"?\s*Basic\s+)[A-Za-z0-9._~+/=-]+)"),
           O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
    };
    return rules;
}

const std::vector<KeyedRedaction> &keyedRedactions() {
    using O = QRegularExpression;
    const QString key = QStringLiteral(R"((?<key>[A-Za-z][A-Za-z0-9_-]*))");
    static const std::vector<KeyedRedaction> rules{
        // Query parameters of secret names, up to the next "&", "#" or blank.
        {O(QStringLiteral(R"([?&]%1=(?<value>[^&#\s]+))").arg(key))},
        // JSON string values (the value runs to its closing quote, or to the end when the
        // text was cut inside it).
        {O(QStringLiteral(R"("%1"\s*:\s*"(?<value>(?:[^"\\]|\\.)*))").arg(key))},
        // The same inside escaped JSON (a JSON text quoted in another string).
        {O(QStringLiteral(R"(\\"%1\\"\s*:\s*\\"(?<value>(?:(?!\\").)*))").arg(key))},
        // Numeric values (a PIN or a one-time code sent as a number).
        {O(QStringLiteral(R"(\\?"%1\\?"\s*:\s*(?<value>-?[0-9][0-9.eE+-]*))").arg(key))},
    };
    return rules;
}

QString redactKeyedValues(const QString &text, const QRegularExpression &pattern) {
    QString out;
    qsizetype copied = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretKey(match.capturedView(u"key"))) continue;
        const qsizetype start = match.capturedStart(u"value");
        out += QStringView(text).mid(copied, start - copied);
        out += kRedacted;
        copied = match.capturedEnd(u"value");
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

QByteArray jsonString(const QString &s) {
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // strip "[" and "]"
}

CrashReporter *g_instance = nullptr;
CrashReporter *g_installed = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
std::atomic_bool g_dying{false};

QCoro::Task<void> sendReport(std::shared_ptr<PlainHttpClient> client, AppSecretStorage storage, QString userHash,
                             QString error, QString stack) {
    try {
        const QString deviceId = co_await DeviceId::get(storage);
        const QString safeError = sanitizeCrashReportText(error).left(CrashReporter::kMaxErrorLength);
        const QString safeStack = sanitizeCrashReportText(stack).left(CrashReporter::kMaxStackLength);
        if (!client) co_return;
        co_await client->postJson(CrashReporter::kPath,
                                  CrashReporter::reportBody(deviceId, userHash, safeError, safeStack));
    } catch (...) {
        // The reporter never fails and never reports itself.
    }
}

bool canWaitHere() {
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
    if (type != QtFatalMsg || !g_installed || g_dying.exchange(true)) return;
    // Qt ends the process when this handler returns, so the report is sent right here.
    QString where;
    if (context.file) where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    if (context.function)
        where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(context.function);
    g_installed->reportAndWait(message, where);
    g_dying = false;
}

[[noreturn]] void onTerminate() {
    if (g_installed && !g_dying.exchange(true)) {
        const QString error = CrashReporter::errorText(std::current_exception());
        g_installed->reportAndWait(error, QString());
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

} // namespace

QString sanitizeCrashReportText(const QString &text) {
    QString out = text;
    for (const auto &rule : redactions()) out.replace(rule.pattern, rule.replacement);
    for (const auto &rule : keyedRedactions()) out = redactKeyedValues(out, rule.pattern);
    return out;
}

std::shared_ptr<PlainHttpClient> CrashReporter::createClient(const QUrl &apiBaseUrl) {
    return std::make_shared<PlainHttpClient>(apiBaseUrl, PlainHttpClient::Timeouts{5s, 5s});
}

CrashReporter::CrashReporter(std::shared_ptr<PlainHttpClient> client, AppSecretStorage storage)
    : m_client(std::move(client)), m_storage(std::move(storage)) {}

CrashReporter::~CrashReporter() {
    uninstall();
    if (g_instance == this) g_instance = nullptr;
}

void CrashReporter::setup() {
    if (m_installed) return;
    m_installed = true;
    g_installed = this;
    g_previousMessageHandler = qInstallMessageHandler(&onQtMessage);
    g_previousTerminate = std::set_terminate(&onTerminate);
    setDetachedErrorHook([this](std::exception_ptr error, const QString &context) {
        runDetached(report(errorText(error), context), QString());
    });
}

void CrashReporter::uninstall() {
    if (!m_installed) return;
    m_installed = false;
    setDetachedErrorHook({});
    std::set_terminate(g_previousTerminate);
    qInstallMessageHandler(g_previousMessageHandler);
    g_previousTerminate = nullptr;
    g_previousMessageHandler = nullptr;
    if (g_installed == this) g_installed = nullptr;
}

QCoro::Task<void> CrashReporter::report(QString error, QString stack) {
    return sendReport(m_client, m_storage, m_userHash.value_or(QString()), std::move(error), std::move(stack));
}

void CrashReporter::reportAndWait(const QString &error, const QString &stack) {
    if (!canWaitHere()) return;
    try {
        // Bounded: a secure store that never answers must not hold the dying process.
        QCoro::waitFor(withTimeout(report(error, stack), 12s));
    } catch (...) {
    }
}

QByteArray CrashReporter::reportBody(const QString &deviceId, const QString &userHash, const QString &error,
                                     const QString &stack) {
    const QList<QPair<QByteArray, QString>> fields{
        {"device_id", deviceId},
        {"user_hash", userHash},
        {"app_version", runtime_settings::appVersion()},
        {"platform", runtime_settings::platformName()},
        {"error", error},
        {"stack_trace", stack},
    };
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        if (out.size() > 1) out += ',';
        out += '"' + key + "\":" + jsonString(value);
    }
    out += '}';
    return out;
}

QString CrashReporter::errorText(std::exception_ptr error) {
    if (!error) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

CrashReporter *CrashReporter::instance() { return g_instance; }

void CrashReporter::setInstance(CrashReporter *reporter) { g_instance = reporter; }
