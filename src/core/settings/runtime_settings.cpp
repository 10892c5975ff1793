/*
 * Decides which API server and which dossier key this process uses, and derives WebSocket
 * addresses from API ones. Both choices live in process-wide variables, where empty means not
 * chosen and a fallback applies. They have no lock, so set them before other threads read them; an
 * address already handed out does not change afterwards.
 */
#include "core/settings/runtime_settings.h"

#include "build_config.h"

#include <QUrl>

namespace runtime_settings {

namespace {

QString &chosenApiBaseUrl() {
    static QString origin;
    return origin;
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

} // namespace

QString buildApiBaseUrl() { return withoutTrailingSlashes(QStringLiteral(TESSARO_API_BASE_URL)); }

QString apiBaseUrl() { return chosenApiBaseUrl().isEmpty() ? buildApiBaseUrl() : chosenApiBaseUrl(); }

// Text made only of slashes becomes empty here and so restores the build's address too.
void setApiBaseUrl(const QString &origin) { chosenApiBaseUrl() = withoutTrailingSlashes(origin); }

bool carriesOperands(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The end marker itself starts with a dash, so it needs its own test. An empty argument
        // counts as an operand.
        if (argument == kEndOfOptions || !argument.startsWith(QLatin1Char('-'))) return true;
    }
    return false;
}

QStringList launchOptions(const QStringList &arguments) {
    if (arguments.size() < 2 || carriesOperands(arguments)) return {};
    return arguments.mid(1);
}

std::optional<QString> requestedApiBaseUrl(const QStringList &arguments, const QString &environmentValue) {
    std::optional<QString> given;
    const QString prefix = kApiBaseUrlOption + QLatin1Char('=');
    const QStringList options = launchOptions(arguments);
    for (const QString &option : options)
        if (option.startsWith(prefix)) given = option.mid(prefix.size());
    if (!given && !environmentValue.trimmed().isEmpty()) given = environmentValue;
    return given;
}

std::optional<QString> normalisedApiBaseUrl(const QString &url) {
    const QString text = withoutTrailingSlashes(url.trimmed());
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
    // QUrl lower-cases the scheme, so upper-case HTTPS passes, but the text is returned with its
    // original case.
    if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")) return std::nullopt;
    if (parsed.hasQuery() || parsed.hasFragment() || !parsed.userInfo().isEmpty()) return std::nullopt;
    return text;
}

bool applyRequestedApiBaseUrl(const QStringList &arguments) {
    const std::optional<QString> given = requestedApiBaseUrl(arguments, qEnvironmentVariable(kApiBaseUrlVariable));
    // Asking for nothing counts as success; false is kept for an address that was given and
    // rejected.
    if (!given) return true;
    const std::optional<QString> origin = normalisedApiBaseUrl(*given);
    if (origin) setApiBaseUrl(*origin);
    return origin.has_value();
}

QString appVersion() { return QStringLiteral(TESSARO_APP_VERSION); }

QString platformName() {
    // This edition presents itself to the server as the Windows client.
    return QStringLiteral("windows");
}

namespace {
// The key of the demo server's dossiers, which development builds talk to.
constexpr const char *kBuildDossierPublicKeyHex = "cb564a16d77aa124d529d85079d92b59da032f79a445a662d273ef61ba11ce38";

QByteArray &chosenDossierKey() {
    static QByteArray key;
    return key;
}
} // namespace

QByteArray dossierSigningPublicKey() {
    if (!chosenDossierKey().isEmpty()) return chosenDossierKey();
    const QByteArray fromEnvironment = QByteArray::fromHex(qgetenv(kDossierPublicKeyVariable).trimmed());
    // Ed25519 public keys have 32 bytes; an unset variable or a value decoding to any other size
    // falls through to the build's key.
    if (fromEnvironment.size() == 32) return fromEnvironment;
    return QByteArray::fromHex(kBuildDossierPublicKeyHex);
}

void setDossierSigningPublicKey(const QByteArray &rawKey) { chosenDossierKey() = rawKey; }

} // namespace runtime_settings

QString wsBaseFromApiBase(const QString &apiBase) {
    static const QString https = QStringLiteral("https://");
    static const QString http = QStringLiteral("http://");
    // The comparison is case-sensitive, so an upper-case scheme is returned unchanged;
    // webSocketEndpoint catches that case after parsing.
    if (apiBase.startsWith(https)) return QStringLiteral("wss://") + apiBase.mid(https.size());
    if (apiBase.startsWith(http)) return QStringLiteral("ws://") + apiBase.mid(http.size());
    return apiBase;
}

QUrl webSocketEndpoint(const QString &base, const QString &path) {
    const QUrl parsed(wsBaseFromApiBase(base));
    QString scheme = parsed.scheme();
    if (scheme == QLatin1String("http"))
        scheme = QStringLiteral("ws");
    else if (scheme == QLatin1String("https"))
        scheme = QStringLiteral("wss");
    // Built from nothing instead of editing the parsed base, so its user info, query and fragment
    // are not carried over.
    QUrl url;
    url.setScheme(scheme);
    url.setHost(parsed.host());
    // QUrl reports -1 when the base names no port, and setting -1 leaves the port unset.
    url.setPort(parsed.port());
    url.setPath(path);
    return url;
}
