/*
 * Follows a link from its arrival to the route handed to the navigation callback. The table-driven
 * tests cover the two functions that turn a URL into a path or a route; the others run a
 * DeepLinkService against a fake source that the test controls. Navigation happens on a later turn
 * of the event loop, so those tests process events before they look at the opened routes. The
 * accepted host list is shared by the whole process and is reset after each test.
 */
#include "core/async/completion_signal.h"
#include "core/deeplink/deep_link_hosts.h"
#include "core/deeplink/deep_link_service.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A link source driven by the test: an optional launching link (possibly held back by a
// gate, possibly failing) and later links sent on demand.
class FakeLinkSource final : public DeepLinkSource {
public:
    std::optional<QUrl> initial;
    bool failInitial = false;
    // Not owned. Null means that the answer comes at once; otherwise the signal must outlive the
    // waiting task.
    CompletionSignal *gate = nullptr;
    int asked = 0;

    // The count goes up before the first suspension, so a test can see that the question was asked
    // while the answer is still held back. failInitial and initial are read only after the gate
    // opens, so the values at that moment decide the result.
    QCoro::Task<std::optional<QUrl>> initialLink() override {
        ++asked;
        if (gate) co_await qCoro(gate, &CompletionSignal::fired);
        if (failInitial) throw std::runtime_error("the platform gave no answer");
        co_return initial;
    }

    // Reaches whoever is connected at the moment of the call. Nothing is stored for a listener
    // that comes later.
    void send(const QUrl &link) { Q_EMIT linkReceived(link); }
    void fail() { Q_EMIT linkError(); }
};

// Each link is paired with the route it must produce. In the custom-scheme link the host wallet
// becomes the first path word; in the web link the host and the leading /fa are dropped. The query
// is kept in both.
const QUrl PaidLink(QStringLiteral("tessaro://wallet/charge-result?status=success&orderId=7"));
const QString PaidRoute = QStringLiteral("/wallet/charge-result?status=success&orderId=7");
const QUrl FailedLink(QStringLiteral("https://tessaro.ir/fa/wallet/charge-result?status=failed"));
const QString FailedRoute = QStringLiteral("/wallet/charge-result?status=failed");

} // namespace

class DeepLinkServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even a failed one, so a
    // replaced host list cannot leak into the next test.
    void cleanup() { resetAcceptedDeepLinkHosts(); }

    void chargeResultLocationOfLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route"); // empty: no route

        QTest::newRow("custom scheme, host wallet, with query")
            << "tessaro://wallet/charge-result?status=success&orderId=42&refId=ABC"
            << "/wallet/charge-result?status=success&orderId=42&refId=ABC";
        // Here the host alone supplies the last path word, giving /charge-result. That short form
        // is accepted too and still leads to the full /wallet/charge-result route.
        QTest::newRow("custom scheme, host charge-result") << "tessaro://charge-result?status=failed"
                                                           << "/wallet/charge-result?status=failed";
        QTest::newRow("custom scheme without host") << "tessaro:///wallet/charge-result"
                                                    << "/wallet/charge-result";
        QTest::newRow("accepted host, /fa path, no query") << "https://tessaro.ir/fa/wallet/charge-result"
                                                           << "/wallet/charge-result";
        QTest::newRow("empty query adds no question mark") << "https://tessaro.ir/wallet/charge-result?"
                                                           << "/wallet/charge-result";
        QTest::newRow("fragment is not a query") << "tessaro://wallet/charge-result#top"
                                                 << "/wallet/charge-result";
        // Only the end of the path has to match. The leading app/v2 is thrown away and does not
        // appear in the route.
        QTest::newRow("longer path ending in wallet/charge-result")
            << "https://www.tessaro.app/app/v2/wallet/charge-result?status=ok"
            << "/wallet/charge-result?status=ok";
        QTest::newRow("loopback by name with port") << "http://localhost:8080/wallet/charge-result?x=1"
                                                    << "/wallet/charge-result?x=1";
        QTest::newRow("loopback by address") << "http://127.0.0.1/charge-result"
                                             << "/wallet/charge-result";
        QTest::newRow("unaccepted host") << "https://pay.example.com/wallet/charge-result?status=ok"
                                         << "";
        // Hosts must match as a whole: an accepted name used as the beginning of a longer host
        // does not count.
        QTest::newRow("accepted name inside another host") << "https://tessaro.ir.example.com/wallet/charge-result"
                                                           << "";
        // The path alone, /charge-result, would be enough on an accepted host, as the loopback row
        // above shows. The link yields no route because wallet is here a real host name and is not
        // on the list.
        QTest::newRow("web host is not a path word") << "https://wallet/charge-result"
                                                     << "";
        QTest::newRow("other scheme") << "ftp://tessaro.ir/wallet/charge-result"
                                      << "";
        QTest::newRow("other custom scheme") << "otherapp://wallet/charge-result?status=ok"
                                             << "";
        QTest::newRow("doubled slashes on a web link") << "https://tessaro.ir//wallet///charge-result?status=ok"
                                                       << "/wallet/charge-result?status=ok";
        QTest::newRow("doubled slashes on a custom link") << "tessaro://wallet//charge-result/"
                                                          << "/wallet/charge-result";
        // Case is ignored for scheme and host only; the query value OK keeps its capitals.
        QTest::newRow("upper-case scheme and host") << "HTTPS://TESSARO.IR/wallet/charge-result?status=OK"
                                                    << "/wallet/charge-result?status=OK";
        QTest::newRow("upper-case custom scheme and host") << "TESSARO://WALLET/charge-result"
                                                           << "/wallet/charge-result";
        // Decoding would change the meaning: %26 would become a bare ampersand and cut the value
        // b&c into two parameters, and a plus sign could turn into a space.
        QTest::newRow("encoded query passed on unchanged")
            << "tessaro://wallet/charge-result?msg=%D8%AE%D8%B7%D8%A7&a=b%26c&c=1+2"
            << "/wallet/charge-result?msg=%D8%AE%D8%B7%D8%A7&a=b%26c&c=1+2";
        QTest::newRow("other wallet page") << "tessaro://wallet/history"
                                           << "";
        // Words are compared whole, so a last word that merely begins with charge-result is
        // refused.
        QTest::newRow("similar last word") << "tessaro://wallet/charge-results"
                                           << "";
        QTest::newRow("charge-result not at the end") << "https://tessaro.ir/wallet/charge-result/extra"
                                                      << "";
        QTest::newRow("host only") << "tessaro://wallet"
                                   << "";
    }

    void chargeResultLocationOfLinks() {
        QFETCH(QString, link);
        QFETCH(QString, route);
        const auto location = chargeResultLocation(QUrl(link));
        if (route.isEmpty()) {
            // An empty string in the table stands for no route at all, so the result must be
            // nullopt and not an optional holding an empty string.
            QCOMPARE(location, std::nullopt);
        } else {
            QCOMPARE(location, std::optional<QString>(route));
        }
    }

    void normalizedPath_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::newRow("custom host is the first word") << "tessaro://wallet/a/b"
                                                       << "/wallet/a/b";
        QTest::newRow("web host is not") << "https://tessaro.ir/a/b"
                                         << "/a/b";
        // The host x comes first, then the path gives y and z; the empty pieces between and after
        // the slashes vanish, leaving /x/y/z.
        QTest::newRow("empty segments dropped") << "tessaro://x//y///z//"
                                                << "/x/y/z";
        // A link without path words gives a single slash, not an empty string.
        QTest::newRow("nothing") << "https://tessaro.ir"
                                 << "/";
        QTest::newRow("only slashes") << "https://tessaro.ir///"
                                      << "/";
    }

    void normalizedPath() {
        QFETCH(QString, link);
        QFETCH(QString, path);
        QCOMPARE(normalizedDeepLinkPath(QUrl(link)), path);
    }

    void acceptedHostsAreSettings() {
        const QUrl link(QStringLiteral("https://pay.example.com/wallet/charge-result"));
        QCOMPARE(acceptedDeepLinkHosts().size(), 6);
        QCOMPARE(chargeResultLocation(link), std::nullopt);
        // Setting the list replaces it instead of adding to it, which is why the tessaro.ir link
        // accepted by default is refused two lines below.
        setAcceptedDeepLinkHosts({QStringLiteral("pay.example.com")});
        QCOMPARE(chargeResultLocation(link), std::optional<QString>(QStringLiteral("/wallet/charge-result")));
        QCOMPARE(chargeResultLocation(QUrl(QStringLiteral("https://tessaro.ir/wallet/charge-result"))), std::nullopt);
        // the custom scheme does not depend on the host list
        QVERIFY(chargeResultLocation(QUrl(QStringLiteral("tessaro://wallet/charge-result"))));
    }

    void initialLinkFirstThenLaterLinks() {
        FakeLinkSource source;
        CompletionSignal gate;
        source.initial = PaidLink;
        source.gate = &gate;
        QStringList opened;
        DeepLinkService service([&](const QString &to) { opened.append(to); }, &source);

        // start() runs up to the closed gate before it returns, so the source has already been
        // asked once while its answer is pending.
        auto started = service.start();
        QCOMPARE(source.asked, 1);
        gate.fire();
        awaitTask(std::move(started));
        source.send(FailedLink);
        // Waits for both routes before comparing, because each is opened on a later turn of the
        // loop. The comparison then fixes the order: launching link first.
        QVERIFY(processEventsUntil([&] { return opened.size() == 2; }));
        QCOMPARE(opened, QStringList({PaidRoute, FailedRoute}));
    }

    void navigatesOnlyAfterTheCurrentEvent() {
        FakeLinkSource source;
        QStringList opened;
        DeepLinkService service([&](const QString &to) { opened.append(to); }, &source);
        awaitTask(service.start());

        source.send(PaidLink);
        QVERIFY(opened.isEmpty()); // not inside the link callback
        QVERIFY(processEventsUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringList{PaidRoute});
    }

    void otherLinksIgnoredAndRepeatsOpenedAgain() {
        ManualClock clock;
        FakeLinkSource source;
        // An accepted host is not enough: this path does not end in charge-result, so the
        // launching link must open nothing.
        source.initial = QUrl(QStringLiteral("https://tessaro.ir/about"));
        QStringList opened;
        DeepLinkService service([&](const QString &to) { opened.append(to); }, &source);
        awaitTask(service.start());

        source.send(QUrl(QStringLiteral("otherapp://wallet/charge-result")));
        source.send(PaidLink);
        source.fail(); // stream errors change nothing
        source.send(PaidLink);
        // Accepts more than two so that an unwanted extra route ends the wait at once and is then
        // reported by the exact comparison below. Two equal entries show that the same link sent
        // twice is not merged into one.
        QVERIFY(processEventsUntil([&] { return opened.size() >= 2; }));
        clock.advance(1s);
        QCOMPARE(opened, QStringList({PaidRoute, PaidRoute}));
    }

    void failingInitialLinkIsIgnored() {
        FakeLinkSource source;
        source.failInitial = true;
        QStringList opened;
        DeepLinkService service([&](const QString &to) { opened.append(to); }, &source);
        awaitTask(service.start()); // does not throw

        // A later link must still get through, which shows that the exception thrown while asking
        // for the initial link did not stop the service from listening.
        source.send(FailedLink);
        QVERIFY(processEventsUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringList{FailedRoute});
    }

    void failingNavigationIsIgnored() {
        FakeLinkSource source;
        int calls = 0;
        DeepLinkService service(
            [&](const QString &) {
                // Counted before the throw, so that failed attempts are seen. Reaching 2 proves
                // that the first exception neither escaped into the event loop, where Qt does not
                // support exceptions, nor blocked the second link.
                ++calls;
                throw std::runtime_error("router refused");
            },
            &source);
        awaitTask(service.start());
        source.send(PaidLink);
        source.send(PaidLink);
        QVERIFY(processEventsUntil([&] { return calls == 2; }));
    }

    void disposeStopsListeningAndDropsPendingNavigation() {
        ManualClock clock;
        FakeLinkSource source;
        QStringList opened;
        DeepLinkService service([&](const QString &to) { opened.append(to); }, &source);
        awaitTask(service.start());

        source.send(PaidLink);
        // At this point the first link has been received but its navigation is still queued, so
        // dispose() must cancel it. The link sent afterwards checks the other half: the service no
        // longer reacts to the source.
        service.dispose(); // before the next turn of the event loop
        source.send(FailedLink);
        clock.advance(1s);
        QVERIFY(opened.isEmpty());
    }

    void endedWhileWaitingForTheInitialLink_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }

    void endedWhileWaitingForTheInitialLink() {
        QFETCH(bool, destroy);
        ManualClock clock;
        // The source and the gate are declared before the service and so are destroyed after it,
        // which keeps the pointers given out valid for its whole life.
        FakeLinkSource source;
        CompletionSignal gate;
        source.initial = PaidLink;
        source.gate = &gate;
        QStringList opened;
        auto service = std::make_unique<DeepLinkService>([&](const QString &to) { opened.append(to); }, &source);

        auto started = service->start();
        // Both rows end the service while start() is suspended at the gate. In the destroyed row
        // the task outlives the object it was started on.
        if (destroy)
            service.reset();
        else
            service->dispose();
        // Resumes the suspended start() after the service has ended. The task must still finish,
        // without an exception and without opening PaidLink, even though the source now returns
        // it.
        gate.fire();
        awaitTask(std::move(started));
        source.send(FailedLink);
        clock.advance(1s);
        QVERIFY(opened.isEmpty());
    }
};

TESSARO_TEST(DeepLinkServiceTest)
#include "deep_link_service_test.moc"
