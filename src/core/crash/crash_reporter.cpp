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
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

QString replaceKeepingGroups(const QString &text, const QRegularExpression &pattern, const QString &replacement) {
    QString out = text;
    return out.replace(pattern, replacement);
}

const QString kJsonSecretKeys = QStringLiteral("(?:access_token|refresh_token|token|password|pin|otp|code)");

struct Redaction {
    QRegularExpression pattern;
    QString replacement;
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
        // JSON string values of secret fields (the value runs to its closing quote, or to
        // the end when the text was cut inside it).
        {O(QStringLiteral(R"(("%1"\s*:\s*")(?:[^"\\]|\\.)*("?))").arg(kJsonSecretKeys), O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted + QStringLiteral("\\2")},
        // The same inside escaped JSON (a JSON text quoted in another string).
        {O(QStringLiteral(R"((\\"%1\\"\s*:\s*\\")(?:(?!\\").)*((?:\\")?))").arg(kJsonSecretKeys),
           O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted + QStringLiteral("\\2")},
        // Numeric values of secret fields (a PIN or a one-time code sent as a number).
        {O(QStringLiteral(R"((\\?"%1\\?"\s*:\s*)-?[0-9][0-9.eE+-]*)").arg(kJsonSecretKeys), O::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
    };
    return rules;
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
    if (context.function) where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(context.function);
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
    for (const auto &rule : redactions()) out = replaceKeepingGroups(out, rule.pattern, rule.replacement);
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

CrashReporter *CrashReporter::instance() {
    return g_instance;
}

void CrashReporter::setInstance(CrashReporter *reporter) {
    g_instance = reporter;
}
