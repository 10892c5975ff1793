/*
 * Drives DesktopDeepLinkSource over real local sockets and lock files, checking how a launch link
 * is picked from the arguments, how later copies hand theirs to the first, and which incoming
 * messages are dropped. Each test run gets a fresh temporary folder, and the path inside it serves
 * as the server name, so runs cannot meet each other's socket or lock. Results are read through
 * signal spies while the event loop is pumped, because source and client usually share this one
 * process. The idle and malformed-input tests count timers on a manual clock to see whether a
 * connection is held. On Linux, forked children play another OS user and report back through their
 * exit codes.
 */
#include "core/deeplink/deep_link_source.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// Fills argument zero, which is not searched for a link.
const QString Program = QStringLiteral("/opt/tessaro/tessaro");
const QUrl DesktopLinkPaidLink(QStringLiteral("tessaro://wallet/charge-result?status=success&orderId=7"));

// The link is the first argument of the emission at `index`, counted from zero; the caller must
// have waited for that emission, as at() does not accept an index past the end.
QUrl receivedAt(const QSignalSpy &spy, int index) { return spy.at(index).at(0).toUrl(); }

// Sets an environment variable for the life of the object (unset when `value` is null).
class ScopedEnv {
public:
    // Presence is recorded apart from the value, because qgetenv() alone does not clearly tell an
    // unset variable from an empty one. Both are read before the body changes anything.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        // isNull(), not isEmpty(): an empty but non-null value sets the variable to an empty
        // string rather than removing it.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

#ifdef Q_OS_LINUX
constexpr uid_t OtherUser = 65534; // "nobody"

// Forks a child that becomes another OS user and ends with body(path, fd) as its exit code.
// The child uses plain system calls only.
pid_t forkAsOtherUser(int (*body)(const char *, int), const QByteArray &path, int fd) {
    // Both processes return from fork() here; the child never leaves the branch below, so it runs
    // neither the rest of the test nor any destructors.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups. Exit code 90 stays clear of the codes 0 to 6 that the bodies return, so a failed
        // switch of user can be told apart.
        if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0) ::_exit(90);
        ::_exit(body(path.constData(), fd));
    }
    return pid;
}

// The child's exit code once it has ended (processing events meanwhile); -1 when it did
// not end in time or was killed.
int exitCodeOf(pid_t pid) {
    int status = 0;
    // WNOHANG keeps this from blocking: the source under test lives in this process and needs its
    // events handled to accept and close the child's connection. A child that overstays is killed
    // and then reaped with a blocking wait, so no zombie is left.
    if (!processEventsUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by a signal has no exit code, so it must not be read as a 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The structure starts zeroed and at most size minus one bytes are copied, so the path always
// keeps its terminating zero.
sockaddr_un addressOf(const char *path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

// Child: sends a forged link and waits for the other end to close (or reset) the
// connection. 0 when it did. The listener may refuse the connection before the line is
// written (a busy machine lets it check the peer first): a write that finds the connection
// already closed is that same refusal.
int sendForgedLink(const char *path, int) {
    // Each failing step has its own code: 2 for no connection, 3 for a short or failed write, 4
    // for a connection that was not closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) return 2;
    const char line[] = "tessaro://wallet/charge-result?status=forged\n";
    // The length leaves out the literal's terminating zero. MSG_NOSIGNAL turns a write to a closed
    // connection into EPIPE; without it SIGPIPE would kill the child and exitCodeOf() would give
    // -1 instead of the refusal.
    const ssize_t sent = ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return 0;
    if (sent != ssize_t(sizeof line - 1)) return 3;
    // Bounds the read below: a listener that keeps the connection open makes it fail after five
    // seconds, which ends in code 4 instead of a hang.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    // A read of 0 is an orderly close. A reset counts as well, since closing a socket with unread
    // data, here the forged line, can show up at the peer as ECONNRESET.
    return got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 4;
}

// Child: listens at `path`, says so on `ready`, and takes one connection. 0 when that
// connection ended without sending a byte.
int listenAndCount(const char *path, int ready) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    // Binding creates the socket file under the child's user, so the folder must let that user
    // write.
    if (::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) return 2;
    ::chmod(path, 0777);
    if (::listen(server, 4) != 0) return 3;
    // Written only after listen() succeeded, so the parent does not try to connect before there is
    // something to connect to.
    if (::write(ready, "r", 1) != 1) return 4;
    pollfd waiting{server, POLLIN, 0};
    // With no connection within five seconds the result is 5, which keeps "nobody came" apart from
    // "came and sent nothing".
    if (::poll(&waiting, 1, 5000) != 1) return 5;
    const int client = ::accept(server, nullptr, nullptr);
    const timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[64];
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    // Only an orderly end without data gives 0. One received byte makes `got` 1, and a connection
    // left open until the timeout makes it -1; both give 6.
    return got == 0 ? 0 : 6;
}
#endif

} // namespace

// Qt Test runs init() and cleanup() around every test function, and once per data row where there
// is a _data function, so rows share no files.
class DesktopDeepLinkSourceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name;

    // The socket's name for one test: a path inside a private folder of its own.
    const QString &name() const { return m_name; }

private Q_SLOTS:
    // The name is a full path, which puts the socket file, and the lock file beside it, inside the
    // temporary folder.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_name = m_dir->filePath(QStringLiteral("deeplinks"));
    }
    // Destroying the folder object deletes the folder with whatever a test left in it, such as a
    // stale lock.
    void cleanup() { m_dir.reset(); }

    void initialLinkFromArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none

        const QString program = QStringLiteral("C:\\Program Files\\Tessaro\\tessaro.exe");
        QTest::newRow("no arguments") << QStringList{program} << "";
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("custom scheme link") << QStringList{program, "tessaro://wallet/charge-result?status=ok"}
                                            << "tessaro://wallet/charge-result?status=ok";
        QTest::newRow("web link") << QStringList{program, "https://tessaro.ir/fa/wallet/charge-result"}
                                  << "https://tessaro.ir/fa/wallet/charge-result";
        // QUrl lower-cases the scheme, so the expected link differs from the argument as typed.
        QTest::newRow("upper-case scheme")
            << QStringList{program, "HTTP://localhost/charge-result"} << "http://localhost/charge-result";
        // Five arguments after the program are passed over: an option, a file path, two links of
        // other schemes and a relative path. Of the two fitting links, the earlier one is taken.
        QTest::newRow("first fitting argument wins")
            << QStringList{program,           "--minimized",        "C:\\Users\\me\\file.txt",
                           "mailto:a@b.ir",   "ftp://tessaro.ir/x", "wallet/charge-result",
                           "tessaro://first", "tessaro://second"}
            << "tessaro://first";
        // The text is a well-formed link, but it sits at index zero, the program's place.
        QTest::newRow("program itself is never the link") << QStringList{"tessaro://wallet/charge-result"} << "";
        QTest::newRow("nothing fits") << QStringList{program, "-x", "", "   ", "http://"} << "";
    }

    void initialLinkFromArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        DesktopDeepLinkSource source(arguments, name());
        // Asked twice: the launch link is not used up by the first answer.
        for (int ask = 0; ask < 2; ++ask) {
            const std::optional<QUrl> initial = awaitTask(source.initialLink());
            if (link.isEmpty()) {
                QCOMPARE(initial, std::nullopt);
            } else {
                QVERIFY(initial.has_value());
                QCOMPARE(*initial, QUrl(link));
            }
        }
    }

    // The forwarding call and the source share this thread, so each signal is awaited by pumping
    // events after the call returns. The second link checks that one source serves several
    // connections and takes web links too.
    void forwardedLinksArrive() {
        DesktopDeepLinkSource source({Program}, name());
        QVERIFY(!source.isSecondInstance());
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);

        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 2000, name()));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        QCOMPARE(receivedAt(received, 0), DesktopLinkPaidLink);

        const QUrl second(QStringLiteral("https://tessaro.ir/wallet/charge-result?status=failed"));
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(second, 2000, name()));
        QVERIFY(processEventsUntil([&] { return received.size() == 2; }));
        QCOMPARE(receivedAt(received, 1), second);
    }

    // Nothing listens at the fresh name, so forwarding must report failure with a link and without
    // one. An empty server name fails the same way, even with a good link.
    void forwardWithoutARunningInstanceFails() {
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 0, name()));
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(std::nullopt, 0, name()));
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 0, QString()));
    }

    void laterLaunchesHandOverAndBringTheFirstToFront_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none handed over

        QTest::newRow("launched for a link")
            << QStringList{Program, DesktopLinkPaidLink.toString()} << DesktopLinkPaidLink.toString();
        QTest::newRow("plain launch") << QStringList{Program} << "";
        QTest::newRow("arguments without a link") << QStringList{Program, "--minimized"} << "";
    }

    void laterLaunchesHandOverAndBringTheFirstToFront() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        // Stays alive for the whole test, holding the lock that makes the others second instances.
        DesktopDeepLinkSource first({Program}, name());
        QVERIFY(!first.isSecondInstance());
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &DeepLinkSource::linkReceived);
        QSignalSpy activations(&first, &DeepLinkSource::activationRequested);

        // Each later copy is destroyed at the end of its round, so the second round also shows
        // that its end did not disturb the first copy.
        for (int launch = 1; launch <= 2; ++launch) {
            DesktopDeepLinkSource later(arguments, name());
            QVERIFY(later.isSecondInstance());
            QVERIFY(!later.isListening());
            QVERIFY(later.handOverToRunningInstance(2000));
            // Waiting for the activation is enough for the link as well, since the link is emitted
            // first.
            QVERIFY(processEventsUntil([&] { return activations.size() == launch; }));
            // A handed-over link arrives just before the activation it comes with.
            QCOMPARE(received.size(), link.isEmpty() ? 0 : launch);
            // Launch numbers start at 1 and spy entries at 0: the second launch's link is entry 1.
            if (!link.isEmpty()) QCOMPARE(receivedAt(received, launch - 1), QUrl(link));
        }
        // The later copies left the socket and the lock to the first.
        QVERIFY(first.isListening());
        // A further copy still finds the lock held; had a later copy released it on destruction,
        // this one would become the first.
        QVERIFY(DesktopDeepLinkSource(arguments, name()).isSecondInstance());
    }

    void theLaunchAfterTheRunningCopyEndedRunsInFull_data() {
        QTest::addColumn<bool>("crashed");
        QTest::newRow("ended normally") << false;
#ifdef Q_OS_LINUX
        QTest::newRow("crashed, leaving its socket and lock") << true;
#endif
    }

    void theLaunchAfterTheRunningCopyEndedRunsInFull() {
        QFETCH(bool, crashed);
        const QString lockPath = name() + QStringLiteral(".lock");
        if (!crashed) {
            // The block's end destroys this copy, which is the normal ending the row stands for.
            DesktopDeepLinkSource earlier({Program}, name());
            QVERIFY(earlier.isListening());
        }
#ifdef Q_OS_LINUX
        if (crashed) {
            // The lock file as a copy writes it, naming a process that has ended.
            QByteArray contents;
            {
                // A real QLockFile supplies the format. It is read while held, and the inner block
                // must end before the stale file is written, because releasing the lock removes
                // the file.
                QLockFile model(lockPath);
                QVERIFY(model.tryLock(0));
                QFile written(lockPath);
                QVERIFY(written.open(QIODevice::ReadOnly));
                contents = written.readAll();
            }
            // A child that exits at once and is waited for yields a process id that has just
            // ended.
            const pid_t ended = ::fork();
            if (ended == 0) ::_exit(0);
            QCOMPARE(::waitpid(ended, nullptr, 0), ended);
            // The id is the lock file's first line; the rest is kept from the line break on. With
            // an ended child 5000, "4321\napp\nhost\n" becomes "5000\napp\nhost\n".
            contents = QByteArray::number(ended) + contents.mid(contents.indexOf('\n'));
            QFile stale(lockPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(contents);
            stale.close();
            // An ordinary file is enough to occupy the socket's name; opening it for writing
            // creates it.
            QFile leftover(name()); // where its socket stays
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
#endif
        // After a normal end the lock file must be gone; after a crash it is there on purpose.
        QVERIFY(!QFileInfo::exists(lockPath) || crashed);

        DesktopDeepLinkSource next({Program}, name());
        QVERIFY(!next.isSecondInstance());
        QVERIFY(next.isListening());
        QSignalSpy received(&next, &DeepLinkSource::linkReceived);
        // A real forward shows the new socket can be reached at the name the leftover file
        // occupied.
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 2000, name()));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
    }

    void idleConnectionsAreClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("line never ended") << QByteArray("tessaro://wallet/charge-result?status=ok");
    }

    void idleConnectionsAreClosed() {
        QFETCH(QByteArray, sent);
        // Declared before the source, so it outlives the source and its timers.
        ManualClock clock;
        DesktopDeepLinkSource source({Program}, name());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);

        QLocalSocket client;
        client.connectToServer(name());
        QVERIFY(client.waitForConnected(2000));
        // The client can count as connected before the source has accepted it. Its idle timer
        // marks the accepted connection, and advancing the clock earlier would miss it.
        QVERIFY(processEventsUntil([&] { return clock.activeTimers() == 1; })); // accepted
        client.write(sent);
        client.flush();
        // One millisecond short of the limit the connection must stand; the next step reaches the
        // limit exactly, and that already closes it.
        clock.advance(DesktopDeepLinkSource::IdleLimit - 1ms);
        QCOMPARE(clock.activeTimers(), 1); // still open
        clock.advance(1ms);
        QCOMPARE(clock.activeTimers(), 0);
        QVERIFY(processEventsUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        // The unfinished line is discarded on closing, not delivered as a link.
        QVERIFY(received.isEmpty());
    }

    void malformedInputIsDropped_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("clientCloses");

        // The part before the padding is 35 bytes, so the whole link is 9035.
        const QByteArray longLink = "tessaro://wallet/charge-result?pad=" + QByteArray(9000, 'a');
        QTest::newRow("over the size limit with a line end") << longLink + '\n' << false;
        // The clock is not advanced and the client stays connected, so the size alone must end the
        // connection, without waiting for a line end.
        QTest::newRow("over the size limit without a line end") << longLink << false;
        // Here the client leaves first: a well-formed link cut off before its line end must not be
        // delivered.
        QTest::newRow("no line end") << QByteArray("tessaro://wallet/charge-result") << true;
        // The bytes 0xFF and 0xFE never occur in valid UTF-8.
        QTest::newRow("invalid UTF-8") << QByteArray("tessaro://wallet/charge-result?x=\xff\xfe\n") << false;
        QTest::newRow("not a link") << QByteArray("hello there\n") << false;
        QTest::newRow("relative link") << QByteArray("wallet/charge-result\n") << false;
        QTest::newRow("other scheme") << QByteArray("file:///etc/passwd\n") << false;
        QTest::newRow("empty line") << QByteArray("\n") << false;
        QTest::newRow("nothing at all") << QByteArray() << true;
    }

    void malformedInputIsDropped() {
        QFETCH(QByteArray, message);
        QFETCH(bool, clientCloses);
        ManualClock clock; // a connection's idle timer runs exactly while the source holds it
        DesktopDeepLinkSource source({}, name());
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);

        QLocalSocket client;
        client.connectToServer(name());
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(processEventsUntil([&] { return clock.activeTimers() == 1; }));
        client.write(message);
        // Bytes still waiting are written before the socket disconnects, so the message is not
        // lost.
        if (clientCloses) client.disconnectFromServer();
        // Both ends must be done: the client sees the connection closed, and the source has
        // dropped its idle timer and so no longer holds it.
        QVERIFY(processEventsUntil(
            [&] { return client.state() == QLocalSocket::UnconnectedState && clock.activeTimers() == 0; }));
        QVERIFY(received.isEmpty());

        // The channel still works for the next link.
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 2000, name()));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        QCOMPARE(receivedAt(received, 0), DesktopLinkPaidLink);
    }

    void longestAcceptedMessage() {
        DesktopDeepLinkSource source({}, name());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QByteArray link = "tessaro://wallet/charge-result?pad=";
        // One byte is set aside for the line end. With the 35-byte start, MaxMessageBytes - 36
        // letters are added, giving a link of MaxMessageBytes - 1 bytes that fills the limit
        // exactly once the line end follows.
        link += QByteArray(DesktopDeepLinkSource::MaxMessageBytes - 1 - link.size(), 'a');
        const QUrl longest = QUrl::fromEncoded(link);

        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(longest, 2000, name()));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        QCOMPARE(receivedAt(received, 0), longest);
        // one byte more is refused before it is sent
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(QUrl::fromEncoded(link + 'a'), 2000, name()));
    }

#ifdef Q_OS_LINUX
    void privateFolderForTheSocket_data() {
        QTest::addColumn<QString>("runtime");   // XDG_RUNTIME_DIR: private, open, relative, unset
        QTest::addColumn<QString>("ownFolder"); // what stands at <temp>/tessaro-<uid>: nothing, open, link, foreign
        QTest::addColumn<QString>("expected");  // runtime, own, none

        QTest::newRow("runtime folder") << "private"
                                        << "nothing"
                                        << "runtime";
        // An open runtime folder is passed over, not tightened, and the user's own folder under
        // the temporary one is used.
        QTest::newRow("runtime folder open to others") << "open"
                                                       << "nothing"
                                                       << "own";
        QTest::newRow("relative runtime folder") << "relative"
                                                 << "nothing"
                                                 << "own";
        QTest::newRow("no runtime folder") << "unset"
                                           << "nothing"
                                           << "own";
        // Unlike an open runtime folder, the user's own folder is kept and brought to mode 0700.
        QTest::newRow("own folder left open is closed") << "unset"
                                                        << "open"
                                                        << "own";
        QTest::newRow("own folder is a link") << "unset"
                                              << "link"
                                              << "none";
        QTest::newRow("own folder of another user") << "unset"
                                                    << "foreign"
                                                    << "none";
    }

    void privateFolderForTheSocket() {
        QFETCH(QString, runtime);
        QFETCH(QString, ownFolder);
        QFETCH(QString, expected);
        // Only root may give a folder to another user with chown().
        if (ownFolder == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("needs root to hand a folder to another user");

        const QDir base(m_dir->path());
        QVERIFY(base.mkpath(QStringLiteral("temp")) && base.mkpath(QStringLiteral("run")));
        const QString temp = base.filePath(QStringLiteral("temp"));
        const QString run = base.filePath(QStringLiteral("run"));
        // The mode is set outright because the one mkpath() leaves depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(run).constData(), runtime == QLatin1String("open") ? 0755 : 0700), 0);
        // Both variables must be set before privateFolder() is asked; they are put back when the
        // test returns, on a failed check too.
        const ScopedEnv tmpdir("TMPDIR", temp.toUtf8());
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime == QLatin1String("unset")      ? QByteArray()
                                               : runtime == QLatin1String("relative") ? QByteArray("run")
                                                                                      : run.toUtf8());

        // The name carries the effective user id, so for user 1000 it is "tessaro-1000".
        const QString own = QDir(temp).filePath(QStringLiteral("tessaro-%1").arg(::geteuid()));
        const QByteArray ownNative = QFile::encodeName(own);
        if (ownFolder == QLatin1String("open")) {
            QCOMPARE(::mkdir(ownNative.constData(), 0755), 0);
            // mkdir() applies the umask: under 077 the folder would come out as 0700 and the row
            // would test nothing.
            QCOMPARE(::chmod(ownNative.constData(), 0755), 0);
        } else if (ownFolder == QLatin1String("link")) {
            QVERIFY(base.mkpath(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), own));
        } else if (ownFolder == QLatin1String("foreign")) {
            // The mode is already private, so the owner is what rules this folder out.
            QCOMPARE(::mkdir(ownNative.constData(), 0700), 0);
            QCOMPARE(::chown(ownNative.constData(), OtherUser, OtherUser), 0);
        }

        const std::optional<QString> folder = DesktopDeepLinkSource::privateFolder();
        if (expected == QLatin1String("none")) {
            QCOMPARE(folder, std::nullopt);
            // No folder gives an empty server name, and a source with an empty name neither
            // listens nor counts as a second instance.
            QCOMPARE(DesktopDeepLinkSource::defaultServerName(), QString());
            // Without a private folder the application runs on its own.
            DesktopDeepLinkSource alone({Program}, DesktopDeepLinkSource::defaultServerName());
            QVERIFY(!alone.isSecondInstance());
            QVERIFY(!alone.isListening());
            return;
        }
        // In the runtime folder a subfolder "tessaro" is expected, while the own folder is used
        // directly.
        const QString path = expected == QLatin1String("runtime") ? QDir(run).filePath(QStringLiteral("tessaro")) : own;
        QCOMPARE(folder, std::optional<QString>(path));
        struct stat info {};
        // lstat() does not follow links, so a link to a folder would fail the directory check.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        // The mask 07777 also covers the set-id and sticky bits, so the mode must be 0700 and
        // nothing more.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(DesktopDeepLinkSource::defaultServerName(), QDir(path).filePath(QStringLiteral("deeplinks")));
    }

    void connectionsFromAnotherUserAreRefused() {
        if (::geteuid() != 0) QSKIP("needs root to act as another user");
        DesktopDeepLinkSource source({Program}, name());
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QSignalSpy activations(&source, &DeepLinkSource::activationRequested);
        // Even when the folder and the socket let everyone in, the peer's user is checked.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0711), 0);
        // Connecting to a Unix socket needs write permission on its file, and reaching it needs
        // the execute bit on the folder, given above; without both the child would stop at
        // connect() with code 2.
        QCOMPARE(::chmod(QFile::encodeName(name()).constData(), 0777), 0);

        // This body ignores the descriptor, hence -1.
        const pid_t child = forkAsOtherUser(sendForgedLink, QFile::encodeName(name()), -1);
        QCOMPARE(exitCodeOf(child), 0); // it connected, sent, and was closed on
        // By now the child has seen its connection closed, so the source has already dealt with
        // it.
        QVERIFY(received.isEmpty());
        QVERIFY(activations.isEmpty());
    }

    void nothingIsHandedToAListenerOfAnotherUser() {
        if (::geteuid() != 0) QSKIP("needs root to act as another user");
        // The other user must be able to create its socket in this folder.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = forkAsOtherUser(listenAndCount, QFile::encodeName(name()), ready[1]);
        ::close(ready[1]);
        pollfd waiting{ready[0], POLLIN, 0};
        // Waits for the child's byte, sent once it listens. Forwarding earlier would fail merely
        // because no socket was there.
        const bool listening = ::poll(&waiting, 1, 5000) == 1;
        ::close(ready[0]);
        // Checked only after the pipe is closed, since a failing check returns from the test at
        // once.
        QVERIFY(listening);

        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(DesktopLinkPaidLink, 2000, name()));
        // A forward that never connected would leave the child at code 5, so 0 shows the peer's
        // user was checked on an open connection before anything was written.
        QCOMPARE(exitCodeOf(child), 0); // connected to, and not a byte sent
    }
#endif
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a source file,
// not a header.
TESSARO_TEST(DesktopDeepLinkSourceTest)
#include "desktop_deep_link_source_test.moc"
