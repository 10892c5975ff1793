#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;
class QLocalSocket;

// Where links to the application come from: the link that launched it, and links that
// arrive while it runs.
class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The link that launched the application, if any. May throw.
    virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;

Q_SIGNALS:
    // A link that arrived while the application runs.
    void linkReceived(const QUrl &link);
    // The stream of later links failed (listeners may ignore it).
    void linkError();
    // The application was launched again: this copy should come to the front.
    void activationRequested();
};

// The desktop's own link channel, which also keeps the application to one running copy
// per user (per session on Windows). The browser starts the executable with the link as a
// command-line argument (the scheme is registered per user on Windows, by the installed
// desktop entry on Linux). The first copy
// holds a lock file and listens on a local socket in a folder only the user can enter;
// every later launch hands its link over (one UTF-8 line per connection, an empty line when
// it carries none), which also brings the running copy to the front, and ends.
// Both ends check that the other belongs to the same OS user, and a connection that stays
// silent for IdleLimit on the active Clock is closed.
class DesktopDeepLinkSource final : public DeepLinkSource {
    Q_OBJECT
public:
    // Longest message accepted on the local socket, line end included.
    static constexpr qsizetype MaxMessageBytes = 8 * 1024;
    static constexpr std::chrono::milliseconds IdleLimit{2000};

    // `arguments` as the process was given them (the first is the program), read before
    // the toolkit takes its options out of them; the application passes defaultServerName().
    // The lock file is the socket's name followed by ".lock", in the same folder.
    DesktopDeepLinkSource(const QStringList &arguments, const QString &serverName, QObject *parent = nullptr);
    ~DesktopDeepLinkSource() override;

    QCoro::Task<std::optional<QUrl>> initialLink() override;

    // Whether another copy of the application already runs for this user: this one should
    // hand over and end.
    bool isSecondInstance() const { return m_secondInstance; }
    // Whether the local socket is open for links from later processes.
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // Hands this launch over to the running copy: its link, or an empty line when it has
    // none. True when that copy took it within `timeoutMs`.
    bool handOverToRunningInstance(int timeoutMs) const;

    // The user's private folder for the socket and the lock: "tessaro" inside
    // XDG_RUNTIME_DIR when that is a folder only this user can enter, else "tessaro-<uid>"
    // inside the temporary folder, created with mode 0700. Absent when no such folder can
    // be had (one that exists with another owner, or as a link, is never used).
    static std::optional<QString> privateFolder();
    // The local socket's name for the current OS user: a path inside privateFolder() on
    // Unix (empty when there is none), a name carrying the session and the user on Windows.
    static QString defaultServerName();
    // The first operand after the program that is an absolute tessaro, http or https URL:
    // an option ("-…") before "--" is never read as one, and every argument after "--" is
    // an operand.
    static std::optional<QUrl> linkFromArguments(const QStringList &arguments);
    // An absolute URL with the scheme tessaro, or http(s) with a host; otherwise absent.
    static std::optional<QUrl> parseLink(const QString &text);

    // Sends `link` (an empty line when absent) to the copy listening under `serverName`,
    // retrying while that copy is still starting; true when it was handed over within
    // `timeoutMs`. Nothing is sent to a listener of another OS user.
    static bool forwardToRunningInstance(const std::optional<QUrl> &link, int timeoutMs, const QString &serverName);

    // The command the "tessaro" scheme is registered with on Windows: the executable, the
    // end of the options ("--"), then the link ("%1"), so nothing a link carries is ever read
    // as an option (the installed desktop entry on Linux passes "--" before its %u too).
    static QString schemeCommand(const QString &executable);
    // Registers the "tessaro" scheme for the current user so the browser can open this
    // executable (Windows only; elsewhere the installed desktop entry names the handler).
    static void registerUrlScheme();

private:
    void claim();
    void acceptConnections();
    void readFrom(QLocalSocket *socket, QByteArray &buffer);

    std::optional<QUrl> m_initialLink;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_secondInstance = false;
};
