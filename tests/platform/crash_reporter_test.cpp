#include "core/async/detached.h"
#include "core/config/plain_http_client.h"
#include "core/crash/crash_reporter.h"
#include "core/device/device_id.h"
#include "crash_redaction_cases.h"
#include "platform_test_helpers.h"
#include "support/in_memory_secret_storage.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QStringList g_previousHandlerMessages;
void recordingHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg || type == QtCriticalMsg) g_previousHandlerMessages << message;
}

QCoro::Task<void> failingWork() {
    throw std::runtime_error("sync failed for Bearer abc.def-123 at https://x/y?access_token=SECRET&page=2");
    co_return;
}

} // namespace

class CrashReporterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        DeviceId::resetForTesting();
        m_storage = std::make_unique<InMemorySecretStorage>();
        m_storage->values.insert(QStringLiteral("device.id"), QStringLiteral("6f1c2a9e-4b7d-4e21-8f3a-0c5d9e7b1a24"));
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->listen());
        m_server->on("POST", QStringLiteral("/api/v1/auth/crash-report"), ScriptedResponse::json(QJsonObject{}, 201));
        m_reporter =
            std::make_unique<CrashReporter>(CrashReporter::createClient(m_server->baseUrl()), m_storage->storage());
    }
    void cleanup() {
        m_reporter.reset();
        m_server.reset();
        m_storage.reset();
        DeviceId::resetForTesting();
    }

    void sanitizes_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        for (const auto &c : redactionCases()) QTest::newRow(c.name) << c.input << c.expected;
    }
    void sanitizes() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeCrashReportText(input), expected);
    }

    void reportCarriesFieldsInOrderRedactedAndCut() {
        m_reporter->setUserHash(QStringLiteral("u_hash_1"));
        const QString longError = QStringLiteral("?token=SECRET ") + QString(600, QLatin1Char('e'));
        const QString longStack = QStringLiteral("Bearer SECRET\n") + QString(5000, QLatin1Char('s'));
        awaitTask(m_reporter->report(longError, longStack));

        const auto requests = m_server->requestsTo(QStringLiteral("/api/v1/auth/crash-report"), "POST");
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &r = requests.first();
        QCOMPARE(jsonKeyOrder(r.body),
                 (QStringList{QStringLiteral("device_id"), QStringLiteral("user_hash"), QStringLiteral("app_version"),
                              QStringLiteral("platform"), QStringLiteral("error"), QStringLiteral("stack_trace")}));
        const QJsonObject o = r.json().toObject();
        QCOMPARE(o.size(), 6);
        QCOMPARE(o.value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("6f1c2a9e-4b7d-4e21-8f3a-0c5d9e7b1a24"));
        QCOMPARE(o.value(QStringLiteral("user_hash")).toString(), QStringLiteral("u_hash_1"));
        QCOMPARE(o.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.2.0"));
        QCOMPARE(o.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
        const QString error = o.value(QStringLiteral("error")).toString();
        const QString stack = o.value(QStringLiteral("stack_trace")).toString();
        QCOMPARE(error.size(), 512);
        QVERIFY(error.startsWith(QStringLiteral("?token=[REDACTED] eee")));
        QCOMPARE(stack.size(), 4096);
        QVERIFY(stack.startsWith(QStringLiteral("Bearer [REDACTED]\nsss")));
        QVERIFY(!r.body.contains("SECRET"));
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("X-Device-ID"));
    }

    void missingUserHashAndStackAreEmptyTexts() {
        awaitTask(m_reporter->report(QStringLiteral("boom"), QString()));
        const QJsonObject o = m_server->requests().first().json().toObject();
        QCOMPARE(o.value(QStringLiteral("user_hash")).toString(QStringLiteral("absent")), QString());
        QCOMPARE(o.value(QStringLiteral("stack_trace")).toString(QStringLiteral("absent")), QString());
    }

    void markerAtTheCutIsShortened() {
        const QString error = QString(505, QLatin1Char('x')) + QStringLiteral("?token=abc");
        awaitTask(m_reporter->report(error, QString()));
        const QString sent = m_server->requests().first().json().toObject().value(QStringLiteral("error")).toString();
        QCOMPARE(sent, QString(505, QLatin1Char('x')) + QStringLiteral("?token="));
    }

    void serverDownOrFailingDropsTheReport_data() {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::newRow("down") << 0;
        QTest::newRow("error status") << 500;
    }
    void serverDownOrFailingDropsTheReport() {
        QFETCH(int, status);
        if (status == 0)
            m_server->close();
        else
            m_server->on("POST", QStringLiteral("/api/v1/auth/crash-report"), ScriptedResponse::text("no", status));
        awaitTask(m_reporter->report(QStringLiteral("boom"), QString())); // completes, never throws
        const int sent = m_server->countOf(QStringLiteral("/api/v1/auth/crash-report"));
        QCOMPARE(sent, status == 0 ? 0 : 1);
        QCOMPARE(m_storage->writes, 0); // nothing is kept for later
        if (status == 0) return;
        // A later report sends only itself.
        m_server->on("POST", QStringLiteral("/api/v1/auth/crash-report"), ScriptedResponse::json(QJsonObject{}, 201));
        m_server->clearLog();
        awaitTask(m_reporter->report(QStringLiteral("second"), QString()));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")), 1);
        QCOMPARE(m_server->requests().first().json().toObject().value(QStringLiteral("error")).toString(),
                 QStringLiteral("second"));
    }

    void silentServerIsGivenUpAfterFiveSeconds() {
        ManualClock clock;
        m_reporter =
            std::make_unique<CrashReporter>(CrashReporter::createClient(m_server->baseUrl()), m_storage->storage());
        m_server->on("POST", QStringLiteral("/api/v1/auth/crash-report"), ScriptedResponse::silence());
        bool finished = false;
        auto caller = [](CrashReporter *r, bool *done) -> QCoro::Task<void> {
            co_await r->report(QStringLiteral("boom"), QString());
            *done = true;
        };
        const int startsBefore = clock.timerStarts();
        auto task = caller(m_reporter.get(), &finished);
        // Connect, send and receive each arm the 5 s anew; the last comes once the report went out.
        QVERIFY(processEventsUntil([&] {
            return m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")) == 1 &&
                   clock.timerStarts() - startsBefore >= 3;
        }));
        clock.advance(4900ms);
        QVERIFY(!finished);
        clock.advance(100ms);
        QVERIFY(processEventsUntil([&] { return finished; }));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")), 1); // no retry
    }

    void detachedFailuresAreReported() {
        m_reporter->setup();
        runDetached(failingWork(), QStringLiteral("sync"));
        QVERIFY(
            processEventsUntil([&] { return m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")) == 1; }));
        const QJsonObject o = m_server->requests().first().json().toObject();
        QCOMPARE(o.value(QStringLiteral("error")).toString(),
                 QStringLiteral("sync failed for Bearer [REDACTED] at https://x/y?access_token=[REDACTED]&page=2"));
        QCOMPARE(o.value(QStringLiteral("stack_trace")).toString(), QStringLiteral("sync"));
        m_reporter->uninstall();
    }

    void fatalMessagesAreReportedAfterThePreviousHandler() {
        g_previousHandlerMessages.clear();
        const QtMessageHandler testHandler = qInstallMessageHandler(&recordingHandler);
        m_reporter->setup();
        const QtMessageHandler installed = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(installed);
        QVERIFY(installed != &recordingHandler);

        // Only fatal messages are reported; the reporter waits for the post, since Qt ends
        // the process as soon as the handler returns.
        const QMessageLogContext context("widget.cpp", 42, "void Widget::paint()", "default");
        installed(QtCriticalMsg, context, QStringLiteral("not reported"));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")), 0);
        installed(QtFatalMsg, context, QStringLiteral("ASSERT failure with refresh_token=x&token=abc"));
        QCOMPARE(g_previousHandlerMessages,
                 (QStringList{QStringLiteral("not reported"),
                              QStringLiteral("ASSERT failure with refresh_token=x&token=abc")}));
        QCOMPARE(m_server->countOf(QStringLiteral("/api/v1/auth/crash-report")), 1);
        const QJsonObject o = m_server->requests().first().json().toObject();
        QCOMPARE(o.value(QStringLiteral("error")).toString(),
                 QStringLiteral("ASSERT failure with refresh_token=x&token=[REDACTED]"));
        QCOMPARE(o.value(QStringLiteral("stack_trace")).toString(),
                 QStringLiteral("widget.cpp:42 void Widget::paint()"));

        m_reporter->uninstall();
        QVERIFY(qInstallMessageHandler(testHandler) == &recordingHandler);
    }

private:
    std::unique_ptr<InMemorySecretStorage> m_storage;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<CrashReporter> m_reporter;
};

TESSARO_TEST(CrashReporterTest)
#include "crash_reporter_test.moc"
