#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QLocalServer;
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
};

// The desktop's own link channel. The browser starts the executable with the link as a
// command-line argument (the scheme is registered per user on Windows); a process that
// finds an instance already running hands its link over through a local socket, one UTF-8
// line per connection, and quits.
class DesktopDeepLinkSource final : public DeepLinkSource {
    Q_OBJECT
public:
    // Longest message accepted on the local socket, line end included.
    static constexpr qsizetype MaxMessageBytes = 8 * 1024;

    // Reads the process arguments and listens under defaultServerName().
    explicit DesktopDeepLinkSource(QObject *parent = nullptr);
    // `arguments` as QCoreApplication::arguments() gives them (the first is the program).
    DesktopDeepLinkSource(const QStringList &arguments, const QString &serverName,
                          QObject *parent = nullptr);
    ~DesktopDeepLinkSource() override;

    QCoro::Task<std::optional<QUrl>> initialLink() override;

    // Whether the local socket is open for links from later processes.
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The local socket's name for the current OS user.
    static QString defaultServerName();
    // The first argument after the program that is an absolute tessaro, http or https URL.
    static std::optional<QUrl> linkFromArguments(const QStringList &arguments);
    // An absolute URL with the scheme tessaro, or http(s) with a host; otherwise absent.
    static std::optional<QUrl> parseLink(const QString &text);

    // Sends `link` to the instance listening under `serverName`; true when it was handed
    // over within `timeoutMs`.
    static bool forwardToRunningInstance(const QUrl &link, int timeoutMs);
    static bool forwardToRunningInstance(const QUrl &link, int timeoutMs, const QString &serverName);

    // Registers the "tessaro" scheme for the current user so the browser can open this
    // executable (Windows only; does nothing elsewhere).
    static void registerUrlScheme();

private:
    void listen();
    void acceptConnections();
    void readFrom(QLocalSocket *socket, QByteArray &buffer);

    std::optional<QUrl> m_initialLink;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
