#include "core/deeplink/deep_link_source.h"

#include "core/deeplink/deep_link_hosts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

#include <memory>

namespace {

// How long start-up waits to learn whether another instance already owns the socket.
constexpr int InstanceProbeMs = 200;

bool instanceAnswers(const QString &serverName) {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool answered = probe.waitForConnected(InstanceProbeMs);
    probe.abort();
    return answered;
}

} // namespace

DesktopDeepLinkSource::DesktopDeepLinkSource(QObject *parent)
    : DesktopDeepLinkSource(QCoreApplication::arguments(), defaultServerName(), parent) {}

DesktopDeepLinkSource::DesktopDeepLinkSource(const QStringList &arguments, const QString &serverName,
                                             QObject *parent)
    : DeepLinkSource(parent), m_initialLink(linkFromArguments(arguments)), m_serverName(serverName) {
    listen();
}

DesktopDeepLinkSource::~DesktopDeepLinkSource() = default;

QCoro::Task<std::optional<QUrl>> DesktopDeepLinkSource::initialLink() {
    co_return m_initialLink;
}

bool DesktopDeepLinkSource::isListening() const {
    return m_server && m_server->isListening();
}

QString DesktopDeepLinkSource::defaultServerName() {
    // One socket per OS user: two users on one machine must not hand links to each other.
    QByteArray who = qgetenv("USERNAME");
    if (who.isEmpty()) who = qgetenv("USER");
    who += '\n';
    who += QDir::homePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tessaro-deeplinks-") + QString::fromLatin1(digest.left(16));
}

std::optional<QUrl> DesktopDeepLinkSource::parseLink(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || !isAcceptedLinkScheme(url.scheme())) return std::nullopt;
    // A web link names a host; "tessaro:" links may leave it out.
    if (isWebLinkScheme(url.scheme()) && url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<QUrl> DesktopDeepLinkSource::linkFromArguments(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (auto link = parseLink(arguments.at(i))) return link;
    }
    return std::nullopt;
}

void DesktopDeepLinkSource::listen() {
    m_server = new QLocalServer(this);
    // Only the same OS user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &DesktopDeepLinkSource::acceptConnections);

    if (m_serverName.isEmpty()) return;
    // Another running instance owns the name: links go to it, not here.
    if (instanceAnswers(m_serverName)) return;
    // A socket left behind by an instance that ended without cleaning up.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning("deep links: cannot listen on the local socket: %s",
                 qPrintable(m_server->errorString()));
    }
}

void DesktopDeepLinkSource::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            readFrom(socket, *buffer);
        });
        if (socket->bytesAvailable() > 0) readFrom(socket, *buffer);
    }
}

void DesktopDeepLinkSource::readFrom(QLocalSocket *socket, QByteArray &buffer) {
    while (socket->bytesAvailable() > 0) {
        buffer += socket->read(MaxMessageBytes - buffer.size());
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0 && buffer.size() < MaxMessageBytes) continue;

        // One message per connection: whatever it holds, this connection is done.
        const QByteArray line = end < 0 ? QByteArray() : buffer.left(end);
        buffer.clear();
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
        if (end < 0) return; // over the size limit without a line end

        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(line);
        if (decode.hasError()) return;
        if (auto link = parseLink(text)) Q_EMIT linkReceived(*link);
        return;
    }
}

bool DesktopDeepLinkSource::forwardToRunningInstance(const QUrl &link, int timeoutMs) {
    return forwardToRunningInstance(link, timeoutMs, defaultServerName());
}

bool DesktopDeepLinkSource::forwardToRunningInstance(const QUrl &link, int timeoutMs,
                                                     const QString &serverName) {
    QByteArray message = link.toEncoded();
    message += '\n';
    if (!link.isValid() || message.size() > MaxMessageBytes) return false;

    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (socket.write(message) != message.size()) return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

void DesktopDeepLinkSource::registerUrlScheme() {
#ifdef Q_OS_WIN
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QSettings scheme(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\tessaro"),
                     QSettings::NativeFormat);
    scheme.setValue(QStringLiteral("Default"), QStringLiteral("URL:Tessaro"));
    scheme.setValue(QStringLiteral("URL Protocol"), QString());
    scheme.setValue(QStringLiteral("shell/open/command/Default"),
                    QLatin1Char('"') + exe + QStringLiteral("\" \"%1\""));
    scheme.sync();
#endif
}
