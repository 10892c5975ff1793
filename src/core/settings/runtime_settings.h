#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Settings fixed for this build of the application, and the API server a run may choose.
namespace runtime_settings {

// The API server's origin (scheme and host, no trailing slash, no path): the one this run
// was pointed at, else the one set when building.
QString apiBaseUrl();
QString buildApiBaseUrl();
// Points this process at another API server; an empty text restores the build's one.
void setApiBaseUrl(const QString &origin);

// A run chooses its server with the option "--api-base-url=<url>" or, without it, the
// environment variable TESSARO_API_BASE_URL.
inline const QString kApiBaseUrlOption = QStringLiteral("--api-base-url");
inline constexpr const char *kApiBaseUrlVariable = "TESSARO_API_BASE_URL";
// Where the options of a command line end: every argument after it is an operand (the
// registered link handlers pass the link after it).
inline const QString kEndOfOptions = QStringLiteral("--");
// Whether a command line (the first argument is the program) carries an operand: an
// argument that is not an option, or anything after "--". Such a line was written to open
// a link (the desktop splits a link with a stray quote into several arguments), and the
// link is the only thing taken from it.
bool carriesOperands(const QStringList &arguments);
// The options of a command line (the program left out): all of its arguments when it
// carries no operand, none when it does. No option beside a link changes a setting.
QStringList launchOptions(const QStringList &arguments);
// The address the options of the arguments (the first is the program) or else the
// environment's value ask for, as given; none when neither names one.
std::optional<QString> requestedApiBaseUrl(const QStringList &arguments, const QString &environmentValue);
// The address trimmed and without trailing slashes, when it is an http or https URL with a
// host and nothing but a path besides.
std::optional<QString> normalisedApiBaseUrl(const QString &url);
// Applies this process's requested address; false (the build's address stays) when the
// requested address is not valid.
bool applyRequestedApiBaseUrl(const QStringList &arguments);

QString appVersion();   // "1.2.0"
QString platformName(); // "windows"

// The service's web site, linked from the login page for support.
inline const QString kSupportSiteDomain = QStringLiteral("tessaro.ir");
inline QString supportSiteUrl() { return QStringLiteral("https://") + kSupportSiteDomain; }

// The raw Ed25519 public key that signs the user dossiers the server prepares: the one this
// process was given, else the environment's TESSARO_DOSSIER_PUBLIC_KEY (hex), else the build's.
inline constexpr const char *kDossierPublicKeyVariable = "TESSARO_DOSSIER_PUBLIC_KEY";
QByteArray dossierSigningPublicKey();
// An empty key restores the default.
void setDossierSigningPublicKey(const QByteArray &rawKey);

} // namespace runtime_settings

// WebSocket origin for an API origin: a leading "https://" becomes "wss://", a leading
// "http://" becomes "ws://"; any other text is returned as it is.
QString wsBaseFromApiBase(const QString &apiBase);
// A WebSocket endpoint on the host and port of a base address: the base as a WebSocket
// base, http and https read as ws and wss (any other scheme stays), `path` in place of the
// base's path, no query.
QUrl webSocketEndpoint(const QString &base, const QString &path);
