#include "core/deeplink/deep_link_source.h"

#include "core/async/clock.h"
#include "core/deeplink/deep_link_hosts.h"
#include "core/settings/runtime_settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QThread>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSettings>
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// Pause between attempts to reach a copy that holds the lock but does not listen yet.
constexpr int ReconnectPauseMs = 50;

// Whether the process at the other end of a connected local socket runs as this OS user.
// On Windows the pipe's access list (QLocalServer::UserAccessOption) admits only the user.
bool peerIsThisUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (descriptor < 0 || getpeereid(int(descriptor), &uid, &gid) != 0) return false;
    return uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

#ifdef Q_OS_UNIX
// Makes `path` a folder of this user that no one else may enter. A folder of another
// owner, or anything that is not a plain folder (a link included), is refused.
bool ensurePrivateFolder(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}

// Whether `path` is a folder of this user that no one else may enter (not made or changed).
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0077) == 0;
}
#endif

QString lockPathFor(const QString &serverName) {
    const QString socketPath = QDir::isAbsolutePath(serverName) ? serverName : QDir::temp().filePath(serverName);
    return socketPath + QStringLiteral(".lock");
}

} // namespace

DesktopDeepLinkSource::DesktopDeepLinkSource(const QStringList &arguments, const QString &serverName, QObject *parent)
    : DeepLinkSource(parent), m_initialLink(linkFromArguments(arguments)), m_serverName(serverName) {
    claim();
}

DesktopDeepLinkSource::~DesktopDeepLinkSource() {
    // Stop listening before the lock goes, so the next copy never finds a live socket it
    // does not hold the lock for.
    delete m_server;
    m_server = nullptr;
}

QCoro::Task<std::optional<QUrl>> DesktopDeepLinkSource::initialLink() {
    // A copy: QCoro moves from an lvalue handed to co_return, which would empty the member.
    std::optional<QUrl> link = m_initialLink;
    co_return link;
}

bool DesktopDeepLinkSource::isListening() const { return m_server && m_server->isListening(); }

std::optional<QString> DesktopDeepLinkSource::privateFolder() {
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        const QString folder = QDir(runtime).filePath(QStringLiteral("tessaro"));
        if (ensurePrivateFolder(folder)) return folder;
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("tessaro-%1").arg(geteuid()));
    if (ensurePrivateFolder(folder)) return folder;
    qWarning("deep links: no private folder for the local socket at %s", qPrintable(folder));
#endif
    return std::nullopt;
}

QString DesktopDeepLinkSource::defaultServerName() {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the name carries the session and the user, so copies in
    // other sessions or of other users never meet.
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
    QByteArray who = qgetenv("USERDOMAIN") + '\\' + qgetenv("USERNAME") + '\n' + QDir::homePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tessaro-deeplinks-%1-").arg(session) + QString::fromLatin1(digest.left(16));
#else
    const std::optional<QString> folder = privateFolder();
    if (!folder) return {};
    return QDir(*folder).filePath(QStringLiteral("deeplinks"));
#endif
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
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == runtime_settings::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        // An option is never a link; after "--" every argument is an operand.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) continue;
        if (auto link = parseLink(argument)) return link;
    }
    return std::nullopt;
}

void DesktopDeepLinkSource::claim() {
    // Without a private place for the socket this copy runs on its own.
    if (m_serverName.isEmpty()) return;

    m_lock = std::make_unique<QLockFile>(lockPathFor(m_serverName));
    // A lock left by a copy that ended is taken over; one held by a running copy never is.
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_lock.reset();
        if (error == QLockFile::LockFailedError) {
            m_secondInstance = true;
        } else {
            qWarning("deep links: cannot take the instance lock; running without the local socket");
        }
        return;
    }

    m_server = new QLocalServer(this);
    // Only the same OS user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &DesktopDeepLinkSource::acceptConnections);
    // A socket left behind by a copy that ended without cleaning up.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning("deep links: cannot listen on the local socket: %s", qPrintable(m_server->errorString()));
    }
}

void DesktopDeepLinkSource::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            qWarning("deep links: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Silence for IdleLimit closes the connection; the timer dies with the socket.
        ClockTimer *idle = Clock::instance().createTimer().release();
        idle->setParent(socket);
        connect(idle, &ClockTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::disconnected, idle, &ClockTimer::stop);
        idle->start(IdleLimit);

        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle, buffer] {
            idle->start(IdleLimit);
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

        // An empty line is a later launch without a link.
        if (line.isEmpty()) {
            Q_EMIT activationRequested();
            return;
        }
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(line);
        if (decode.hasError()) return;
        if (auto link = parseLink(text)) {
            Q_EMIT linkReceived(*link);
            Q_EMIT activationRequested();
        }
        return;
    }
}

bool DesktopDeepLinkSource::handOverToRunningInstance(int timeoutMs) const {
    return forwardToRunningInstance(m_initialLink, timeoutMs, m_serverName);
}

bool DesktopDeepLinkSource::forwardToRunningInstance(const std::optional<QUrl> &link, int timeoutMs,
                                                     const QString &serverName) {
    QByteArray message = link ? link->toEncoded() : QByteArray();
    message += '\n';
    if ((link && !link->isValid()) || message.size() > MaxMessageBytes || serverName.isEmpty()) return false;

    // The running copy takes the lock before it listens: while it is starting, try again.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName, QIODevice::WriteOnly);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        socket.abort();
        if (deadline.hasExpired()) return false;
        QThread::msleep(ulong(qMin<qint64>(ReconnectPauseMs, deadline.remainingTime())));
    }
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qWarning("deep links: the local socket belongs to another user; nothing handed over");
        socket.abort();
        return false;
    }
    if (socket.write(message) != message.size()) return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(int(deadline.remainingTime()));
    return true;
}

QString DesktopDeepLinkSource::schemeCommand(const QString &executable) {
    return QLatin1Char('"') + executable + QStringLiteral("\" ") + runtime_settings::kEndOfOptions +
           QStringLiteral(" \"%1\"");
}

void DesktopDeepLinkSource::registerUrlScheme() {
#ifdef Q_OS_WIN
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QSettings scheme(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\tessaro"), QSettings::NativeFormat);
    scheme.setValue(QStringLiteral("Default"), QStringLiteral("URL:Tessaro"));
    scheme.setValue(QStringLiteral("URL Protocol"), QString());
    scheme.setValue(QStringLiteral("shell/open/command/Default"), schemeCommand(exe));
    scheme.sync();
#endif
}
