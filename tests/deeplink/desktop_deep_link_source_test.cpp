#include "core/deeplink/deep_link_source.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

QString uniqueServerName() {
    return QStringLiteral("tessaro-deeplinks-test-") +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

const QUrl PaidLink(QStringLiteral("tessaro://wallet/charge-result?status=success&orderId=7"));

QUrl receivedAt(const QSignalSpy &spy, int index) {
    return spy.at(index).at(0).toUrl();
}

} // namespace

class DesktopDeepLinkSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialLinkFromArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none

        const QString program = QStringLiteral("C:\\Program Files\\Tessaro\\tessaro.exe");
        QTest::newRow("no arguments") << QStringList{program} << "";
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("custom scheme link")
            << QStringList{program, "tessaro://wallet/charge-result?status=ok"}
            << "tessaro://wallet/charge-result?status=ok";
        QTest::newRow("web link") << QStringList{program, "https://tessaro.ir/fa/wallet/charge-result"}
                                  << "https://tessaro.ir/fa/wallet/charge-result";
        QTest::newRow("upper-case scheme") << QStringList{program, "HTTP://localhost/charge-result"}
                                           << "http://localhost/charge-result";
        QTest::newRow("first fitting argument wins")
            << QStringList{program, "--minimized", "C:\\Users\\me\\file.txt", "mailto:a@b.ir",
                           "ftp://tessaro.ir/x", "wallet/charge-result", "tessaro://first",
                           "tessaro://second"}
            << "tessaro://first";
        QTest::newRow("program itself is never the link")
            << QStringList{"tessaro://wallet/charge-result"} << "";
        QTest::newRow("nothing fits") << QStringList{program, "-x", "", "   ", "http://"} << "";
    }

    void initialLinkFromArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        DesktopDeepLinkSource source(arguments, uniqueServerName());
        const std::optional<QUrl> initial = awaitTask(source.initialLink());
        if (link.isEmpty()) {
            QCOMPARE(initial, std::nullopt);
        } else {
            QVERIFY(initial.has_value());
            QCOMPARE(*initial, QUrl(link));
        }
    }

    void forwardedLinksArrive() {
        const QString name = uniqueServerName();
        DesktopDeepLinkSource source({QStringLiteral("tessaro")}, name);
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);

        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(PaidLink, 2000, name));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        QCOMPARE(receivedAt(received, 0), PaidLink);

        const QUrl second(QStringLiteral("https://tessaro.ir/wallet/charge-result?status=failed"));
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(second, 2000, name));
        QVERIFY(processEventsUntil([&] { return received.size() == 2; }));
        QCOMPARE(receivedAt(received, 1), second);
    }

    void forwardWithoutARunningInstanceFails() {
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(PaidLink, 500, uniqueServerName()));
    }

    void secondInstanceLeavesTheSocketToTheFirst() {
        const QString name = uniqueServerName();
        DesktopDeepLinkSource first({}, name);
        QSignalSpy firstReceived(&first, &DeepLinkSource::linkReceived);
        DesktopDeepLinkSource second({}, name);
        QVERIFY(first.isListening());
        QVERIFY(!second.isListening());

        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(PaidLink, 2000, name));
        QVERIFY(processEventsUntil([&] { return firstReceived.size() == 1; }));
        QCOMPARE(receivedAt(firstReceived, 0), PaidLink);
    }

#ifdef Q_OS_UNIX
    void socketLeftBehindIsReplaced() {
        const QString name = uniqueServerName();
        QFile leftover(QDir::temp().filePath(name)); // where a crashed instance's socket stays
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        DesktopDeepLinkSource source({}, name);
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(PaidLink, 2000, name));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
    }
#endif

    void malformedInputIsDropped_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("clientCloses");

        const QByteArray longLink = "tessaro://wallet/charge-result?pad=" + QByteArray(9000, 'a');
        QTest::newRow("over the size limit with a line end") << longLink + '\n' << false;
        QTest::newRow("over the size limit without a line end") << longLink << false;
        QTest::newRow("no line end") << QByteArray("tessaro://wallet/charge-result") << true;
        QTest::newRow("invalid UTF-8")
            << QByteArray("tessaro://wallet/charge-result?x=\xff\xfe\n") << false;
        QTest::newRow("not a link") << QByteArray("hello there\n") << false;
        QTest::newRow("relative link") << QByteArray("wallet/charge-result\n") << false;
        QTest::newRow("other scheme") << QByteArray("file:///etc/passwd\n") << false;
        QTest::newRow("empty line") << QByteArray("\n") << false;
        QTest::newRow("nothing at all") << QByteArray() << true;
    }

    void malformedInputIsDropped() {
        QFETCH(QByteArray, message);
        QFETCH(bool, clientCloses);
        const QString name = uniqueServerName();
        DesktopDeepLinkSource source({}, name);
        QVERIFY(source.isListening());
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);

        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(client.waitForConnected(2000));
        client.write(message);
        if (clientCloses) client.disconnectFromServer();
        QVERIFY(processEventsUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));

        // The channel still works for the next link, and only that one arrives.
        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(PaidLink, 2000, name));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        processEventsFor(20);
        QCOMPARE(received.size(), 1);
        QCOMPARE(receivedAt(received, 0), PaidLink);
    }

    void longestAcceptedMessage() {
        const QString name = uniqueServerName();
        DesktopDeepLinkSource source({}, name);
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QByteArray link = "tessaro://wallet/charge-result?pad=";
        link += QByteArray(DesktopDeepLinkSource::MaxMessageBytes - 1 - link.size(), 'a');
        const QUrl longest = QUrl::fromEncoded(link);

        QVERIFY(DesktopDeepLinkSource::forwardToRunningInstance(longest, 2000, name));
        QVERIFY(processEventsUntil([&] { return received.size() == 1; }));
        QCOMPARE(receivedAt(received, 0), longest);
        // one byte more is refused before it is sent
        QVERIFY(!DesktopDeepLinkSource::forwardToRunningInstance(QUrl::fromEncoded(link + 'a'), 2000, name));
    }

    void defaultServerNameIsStablePerUser() {
        const QString name = DesktopDeepLinkSource::defaultServerName();
        QVERIFY(name.startsWith(QStringLiteral("tessaro-deeplinks-")));
        QCOMPARE(name.size(), QStringLiteral("tessaro-deeplinks-").size() + 16);
        QCOMPARE(DesktopDeepLinkSource::defaultServerName(), name);
    }
};

TESSARO_TEST(DesktopDeepLinkSourceTest)
#include "desktop_deep_link_source_test.moc"
