/*
 * Tests RemoteConfig from the HTTP request down to the stored box, using a local scripted server
 * and a clock the cases advance themselves. Each case gets a new chain of store directory, clock,
 * server, client and config, and cleanup takes it down from the config backwards. A case scripts
 * routes, awaits get, and compares the value, the request count or the box content. Together they
 * pin where get finds a value: a stored one younger than 300 seconds, then the server, then the
 * stale stored one, then the built-in default, and at last an empty string. The final cases cover
 * the API and web socket base addresses, which need no server.
 */
#include "core/config/plain_http_client.h"
#include "core/config/remote_config.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/key_value_store.h"
#include "platform_test_helpers.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds the one shape that is accepted, an object whose value is a string. Numbers therefore
// travel as text, such as "7000"; a bare JSON number is turned down, as
// unexpectedAnswersCountAsNone shows.
ScriptedResponse valueAnswer(const QString &value) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("value"), value}});
}

} // namespace

class RemoteConfigTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        KeyValueStore::instance().setHome(m_dir->path());
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        m_server = std::make_unique<StandInServer>();
        // The server listens before the client below is given its base URL, and the config comes
        // last because its fetcher is built from that client.
        QVERIFY(m_server->listen());
        // The 30 s limit is the deadline that silentServerTimesOutToDefault waits for.
        m_client = std::make_shared<PlainHttpClient>(m_server->baseUrl(), PlainHttpClient::Timeouts{15s, 30s});
        m_config = std::make_unique<RemoteConfig>(RemoteConfigApi(m_client).fetcher());
    }
    void cleanup() {
        // The config goes first because its fetcher was made from the client. The server and the
        // clock follow once their users are gone, and the boxes are closed before their directory
        // is deleted.
        m_config.reset();
        m_client.reset();
        m_server.reset();
        m_clock.reset();
        KeyValueStore::instance().closeAll();
        m_dir.reset();
    }

    void noServerGivesBuiltInDefaultOrEmpty_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("credit.pdf_cost") << QStringLiteral("credit.pdf_cost") << QStringLiteral("2000");
        QTest::newRow("otp.ttl_seconds") << QStringLiteral("otp.ttl_seconds") << QStringLiteral("300");
        QTest::newRow("sms.provider.primary") << QStringLiteral("sms.provider.primary") << QStringLiteral("kavenegar");
        // A key without a built-in default yields an empty string, not an exception.
        QTest::newRow("no default") << QStringLiteral("wallet.inquiry.cheque_cost") << QString();
    }
    void noServerGivesBuiltInDefaultOrEmpty() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        m_server->close();
        QCOMPARE(awaitTask(m_config->get(key)), expected);
        // No case step called init, so get must have initialised the config by itself.
        QVERIFY(m_config->isInitialised());
    }

    void twelveBuiltInDefaultsInOrder() {
        const auto &d = RemoteConfig::builtInDefaults();
        // Size, first and last entry are pinned, so adding, dropping or moving a default at either
        // end has to be matched here.
        QCOMPARE(d.size(), 12);
        QCOMPARE(d.first(), qMakePair(QStringLiteral("otp.ttl_seconds"), QStringLiteral("300")));
        QCOMPARE(d.last(), qMakePair(QStringLiteral("credit.pdf_cost"), QStringLiteral("2000")));
        QCOMPARE(RemoteConfig::builtInDefault(QStringLiteral("sync.share_enabled")),
                 std::optional<QString>(QStringLiteral("true")));
    }

    void cachedFor299SecondsFetchedAt300StaleOnFailure() {
        m_server->on("GET", QStringLiteral("/api/v1/config/credit.query_cost"), valueAnswer(QStringLiteral("7000")));
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("credit.query_cost"))), QStringLiteral("7000"));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/config/credit.query_cost")), 1);
        // The fresh stored value wins over the fallback "1" passed in.
        QCOMPARE(m_config->getWithDefault(QStringLiteral("credit.query_cost"), QStringLiteral("1")),
                 QStringLiteral("7000"));

        // At an age of 299 s the value is still fresh and the request count stays at 1. One more
        // second makes it 300 s, which is already stale.
        m_clock->advance(299s);
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("credit.query_cost"))), QStringLiteral("7000"));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/config/credit.query_cost")), 1);

        m_clock->advance(1s);
        // Stale now: getWithDefault no longer uses it, and get asks the server, which fails.
        QCOMPARE(m_config->getWithDefault(QStringLiteral("credit.query_cost"), QStringLiteral("1")),
                 QStringLiteral("5000"));
        // Removes the route that answers 7000, so that only the 503 can match. The request record
        // is kept, which is why the count below goes on to 2.
        m_server->clearRoutes();
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), ScriptedResponse::text("down", 503));
        // After a failed fetch, get prefers the stale 7000 to the built-in 5000, whereas
        // getWithDefault above skipped the stale value and gave 5000.
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("credit.query_cost"))), QStringLiteral("7000"));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/config/credit.query_cost")), 2);

        // A later success replaces the value and restarts the 300 s.
        m_server->clearRoutes();
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), valueAnswer(QStringLiteral("8000")));
        // The clock has not moved since the failure, so this also shows that a failed fetch does
        // not make the old value fresh again: get asks the server at once.
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("credit.query_cost"))), QStringLiteral("8000"));
        QCOMPARE(m_config->getInt(QStringLiteral("credit.query_cost"), 1), 8000);
    }

    void cacheSurvivesANewObject() {
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), valueAnswer(QStringLiteral("900")));
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("wallet.sms_cost"))), QStringLiteral("900"));
        // A second object on the same client and store, standing for a restart. Until its own init
        // has run it answers from the built-in defaults, even though the box already holds 900.
        RemoteConfig again(RemoteConfigApi(m_client).fetcher());
        QCOMPARE(again.getWithDefault(QStringLiteral("wallet.sms_cost"), QString()),
                 QStringLiteral("500")); // box not opened yet
        awaitTask(again.init());
        QCOMPARE(again.getWithDefault(QStringLiteral("wallet.sms_cost"), QString()), QStringLiteral("900"));
        // The value came out of the box, so the only request is the one the first object made.
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/config/wallet.sms_cost")), 1);
    }

    void fetchTimeIsStoredInUtcAndFutureTimesAreNotFresh() {
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), valueAnswer(QStringLiteral("4")));
        awaitTask(m_config->get(QStringLiteral("installment.reminder_days_ahead")));
        auto box = KeyValueStore::instance().openBox(QStringLiteral("remote_config"));
        // The fetch time sits beside the value, under the same key with "__ts" added.
        const QString stamp = box->get(QStringLiteral("installment.reminder_days_ahead__ts")).value_or(QString());
        QVERIFY2(stamp.endsWith(QLatin1Char('Z')), qPrintable(stamp));
        // QDateTime compares points in time, so the UTC stamp equals the clock's local time.
        QCOMPARE(QDateTime::fromString(stamp, Qt::ISODateWithMs), m_clock->now());

        // A time one hour ahead (a clock set back, or a bad write) must not pin the value.
        box->put(QStringLiteral("installment.reminder_days_ahead__ts"),
                 m_clock->now().addSecs(3600).toUTC().toString(Qt::ISODateWithMs));
        // The result is the built-in 3 and not the stored 4, since a stamp in the future does not
        // count as fresh.
        QCOMPARE(m_config->getWithDefault(QStringLiteral("installment.reminder_days_ahead"), QString()),
                 QStringLiteral("3"));
        awaitTask(m_config->get(QStringLiteral("installment.reminder_days_ahead")));
        // The second get went to the server again instead of trusting the future stamp.
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/config/installment.reminder_days_ahead")), 2);
    }

    void olderLocalTimeWithoutZoneIsRead() {
        // Opens the box for the config; without it getWithDefault would not look at the values put
        // there below.
        awaitTask(m_config->init());
        auto box = KeyValueStore::instance().openBox(QStringLiteral("remote_config"));
        box->put(QStringLiteral("sync.share_enabled"), QStringLiteral("false"));
        // Writes a stamp with no zone suffix, ten seconds old in local time. Taken as local time
        // it is fresh, so the stored false beats the default true.
        box->put(QStringLiteral("sync.share_enabled__ts"),
                 m_clock->now().addSecs(-10).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        QCOMPARE(m_config->getWithDefault(QStringLiteral("sync.share_enabled"), QString()), QStringLiteral("false"));
        // A stamp that cannot be parsed makes the value count as not fresh, and the default true
        // returns.
        box->put(QStringLiteral("sync.share_enabled__ts"), QStringLiteral("not a time"));
        QCOMPARE(m_config->getWithDefault(QStringLiteral("sync.share_enabled"), QString()), QStringLiteral("true"));
    }

    void getIntPrefersBuiltInDefault_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("freshValue"); // empty: nothing stored
        QTest::addColumn<qint64>("fallback");
        QTest::addColumn<qint64>("expected");
        // getInt takes a fresh stored value first, then the built-in default, and the caller's
        // fallback last: 500 is returned here although the caller passed 700.
        QTest::newRow("default beats fallback")
            << QStringLiteral("wallet.sms_cost") << QString() << qint64(700) << qint64(500);
        QTest::newRow("no default") << QStringLiteral("wallet.inquiry.x_cost") << QString() << qint64(7) << qint64(7);
        QTest::newRow("fresh number") << QStringLiteral("wallet.sms_cost") << QStringLiteral("650") << qint64(7)
                                      << qint64(650);
        // Text that is not a number leads straight to the fallback 7; the built-in 500 is not
        // tried in its place.
        QTest::newRow("fresh non-number")
            << QStringLiteral("wallet.sms_cost") << QStringLiteral("cheap") << qint64(7) << qint64(7);
        QTest::newRow("default not a number")
            << QStringLiteral("sms.provider.primary") << QString() << qint64(9) << qint64(9);
    }
    void getIntPrefersBuiltInDefault() {
        QFETCH(QString, key);
        QFETCH(QString, freshValue);
        QFETCH(qint64, fallback);
        QFETCH(qint64, expected);
        // Rows without a fresh value never call get, so getInt has to answer from a config that
        // was not initialised.
        if (!freshValue.isEmpty()) {
            m_server->on("GET", QStringLiteral("/api/v1/config/*"), valueAnswer(freshValue));
            awaitTask(m_config->get(key));
        }
        QCOMPARE(m_config->getInt(key, fallback), expected);
    }

    void unexpectedAnswersCountAsNone_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("number value") << QByteArray("{\"value\":5000}") << 200;
        QTest::newRow("null value") << QByteArray("{\"value\":null}") << 200;
        QTest::newRow("no value") << QByteArray("{\"key\":\"credit.query_cost\"}") << 200;
        QTest::newRow("not an object") << QByteArray("[\"5000\"]") << 200;
        QTest::newRow("not json") << QByteArray("5000") << 200;
        // The body is well formed here, so the status alone has to rule the answer out.
        QTest::newRow("error status") << QByteArray("{\"value\":\"1\"}") << 500;
    }
    void unexpectedAnswersCountAsNone() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        m_server->on("GET", QStringLiteral("/api/v1/config/*"),
                     ScriptedResponse::bytes(body, "application/json", status));
        QCOMPARE(awaitTask(m_config->get(QStringLiteral("credit.query_cost"))), QStringLiteral("5000"));
        // Nothing may be cached from a rejected answer, not even a time stamp. Some bodies contain
        // 5000 as well, which the result above cannot tell from the default; the empty box can.
        QCOMPARE(KeyValueStore::instance().openBox(QStringLiteral("remote_config"))->size(), 0);
    }

    void silentServerTimesOutToDefault() {
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), ScriptedResponse::silence());
        std::optional<QString> result;
        // The config and the result are passed as parameters because a coroutine copies those into
        // its own frame, while captures would stay in the lambda object.
        auto caller = [](RemoteConfig *c, std::optional<QString> *out) -> QCoro::Task<void> {
            *out = co_await c->get(QStringLiteral("wallet.charge_min_amount"));
        };
        auto task = caller(m_config.get(), &result);
        // Waits until the request has arrived and its timeout is set. If the clock were advanced
        // earlier, the 30 s would be counted from a later moment and the steps below would miss
        // the deadline.
        QVERIFY(processEventsUntil([&] {
            return m_server->countOf(QStringLiteral("/api/v1/config/wallet.charge_min_amount")) == 1 &&
                   m_clock->nextDeadline() == m_clock->now().addSecs(30);
        }));
        m_clock->advance(29s);
        QVERIFY(!result);
        // Makes it 30 s in total, the moment the request gives up; get then falls back to the
        // default 50000.
        m_clock->advance(1s);
        QVERIFY(processEventsUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, QStringLiteral("50000"));
    }

    void keyIsOnePercentEncodedPathSegment() {
        m_server->on("GET", QStringLiteral("/api/v1/config/*"), valueAnswer(QStringLiteral("1")));
        // Holds characters that would otherwise split the path, begin a query or a fragment, or
        // climb a level with "..".
        const QString key = QStringLiteral("wallet.inquiry.a/../b?c#d e");
        QCOMPARE(awaitTask(m_config->get(key)), QStringLiteral("1"));
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        // Compared with the undecoded path: "/" became %2F, "?" %3F, "#" %23 and the space %20,
        // while the dots stay. The whole key thus remains one segment.
        QCOMPARE(requests.first().rawPath, QByteArray("/api/v1/config/wallet.inquiry.a%2F..%2Fb%3Fc%23d%20e"));
        QCOMPARE(RemoteConfigApi::pathFor(QStringLiteral("credit.query_cost")),
                 QStringLiteral("/api/v1/config/credit.query_cost"));
    }

    void boxThatCannotOpenFailsGetButNotDefaults() {
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The new home lies beneath a plain file, so opening a box there fails.
        KeyValueStore::instance().setHome(blocker.fileName() + QStringLiteral("/boxes"));
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, awaitTask(m_config->init()));
        // A store that cannot open is reported by get as an exception, unlike a server that cannot
        // be reached, which only leads to the default.
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, awaitTask(m_config->get(QStringLiteral("credit.pdf_cost"))));
        QCOMPARE(m_config->getWithDefault(QStringLiteral("credit.pdf_cost"), QString()), QStringLiteral("2000"));
        QCOMPARE(m_config->getInt(QStringLiteral("credit.pdf_cost"), 1), 2000);
    }

    void runtimeSettings_data() {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("wsBase");
        QTest::newRow("https") << QStringLiteral("https://api.example.ir") << QStringLiteral("wss://api.example.ir");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8000") << QStringLiteral("ws://127.0.0.1:8000");
        QTest::newRow("no scheme") << QStringLiteral("api.example.ir") << QStringLiteral("api.example.ir");
        QTest::newRow("only at the start")
            << QStringLiteral("ftp://x/https://y") << QStringLiteral("ftp://x/https://y");
    }
    void runtimeSettings() {
        QFETCH(QString, apiBase);
        QFETCH(QString, wsBase);
        QCOMPARE(wsBaseFromApiBase(apiBase), wsBase);
        QCOMPARE(runtime_settings::appVersion(), QStringLiteral("1.2.0"));
        QCOMPARE(runtime_settings::platformName(), QStringLiteral("windows"));
        QVERIFY(!runtime_settings::apiBaseUrl().isEmpty());
        // Request paths such as "/api/v1/config/..." begin with a slash, so the base must not end
        // with one.
        QVERIFY(!runtime_settings::apiBaseUrl().endsWith(QLatin1Char('/')));
    }

    // The API address a run may choose instead of the build's.
    void requestedApiBaseUrl_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("origin"); // empty: the build's address stays
        QTest::addColumn<bool>("accepted");
        const QString program = QStringLiteral("tessaro");
        // Asking for nothing is accepted; false is kept for an address that was given but cannot
        // be used.
        QTest::newRow("nothing given") << QStringList{program} << QString() << QString() << true;
        // The trailing slash is dropped from the accepted address.
        QTest::newRow("option") << QStringList{program, QStringLiteral("--api-base-url=http://127.0.0.1:8765/")}
                                << QString() << QStringLiteral("http://127.0.0.1:8765") << true;
        // Blanks around the variable's value are trimmed.
        QTest::newRow("environment") << QStringList{program} << QStringLiteral(" https://api.example.ir ")
                                     << QStringLiteral("https://api.example.ir") << true;
        QTest::newRow("option over environment")
            << QStringList{program, QStringLiteral("--api-base-url=http://localhost:9000")}
            << QStringLiteral("https://api.example.ir") << QStringLiteral("http://localhost:9000") << true;
        // A line that opens a link takes nothing else: the option beside it is not read.
        QTest::newRow("a link beside it") << QStringList{program, QStringLiteral("tessaro://wallet"),
                                                         QStringLiteral("--api-base-url=https://a.example")}
                                          << QString() << QString() << true;
        // In the rejected rows from here on origin is empty, so the build's address must remain in
        // force.
        QTest::newRow("other scheme") << QStringList{program, QStringLiteral("--api-base-url=ftp://x.example")}
                                      << QString() << QString() << false;
        QTest::newRow("no host") << QStringList{program} << QStringLiteral("http://") << QString() << false;
        QTest::newRow("query") << QStringList{program} << QStringLiteral("https://a.example/?x=1") << QString()
                               << false;
        QTest::newRow("user info") << QStringList{program} << QStringLiteral("https://u:p@a.example") << QString()
                                   << false;
    }
    void requestedApiBaseUrl() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, origin);
        QFETCH(bool, accepted);
        // The variable and the chosen address belong to the whole process. Both results are
        // therefore copied to locals and everything is put back before the first QCOMPARE, which
        // leaves the function at once when it fails.
        const QByteArray saved = qgetenv(runtime_settings::kApiBaseUrlVariable);
        if (environment.isEmpty())
            qunsetenv(runtime_settings::kApiBaseUrlVariable);
        else
            qputenv(runtime_settings::kApiBaseUrlVariable, environment.toUtf8());
        const bool ok = runtime_settings::applyRequestedApiBaseUrl(arguments);
        const QString now = runtime_settings::apiBaseUrl();
        // An empty address removes the override, so that apiBaseUrl gives the build's address to
        // later cases.
        runtime_settings::setApiBaseUrl({});
        // A null array means the variable was not set at all, which is restored by unsetting it
        // and not by setting it empty.
        if (saved.isNull())
            qunsetenv(runtime_settings::kApiBaseUrlVariable);
        else
            qputenv(runtime_settings::kApiBaseUrlVariable, saved);
        QCOMPARE(ok, accepted);
        QCOMPARE(now, origin.isEmpty() ? runtime_settings::buildApiBaseUrl() : origin);
        // Holds for the build's address as well, so in every row the address in force begins with
        // an http or ws scheme.
        QCOMPARE(wsBaseFromApiBase(now).startsWith(QLatin1String("ws")), true);
    }

private:
    // Members are destroyed in reverse order, so this order keeps the directory, clock and server
    // alive longer than the config, as cleanup does.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<StandInServer> m_server;
    std::shared_ptr<PlainHttpClient> m_client;
    std::unique_ptr<RemoteConfig> m_config;
};

TESSARO_TEST(RemoteConfigTest)
#include "remote_config_test.moc"
