#include "core/async/with_timeout.h"
#include "core/device/device_id.h"
#include "platform_test_helpers.h"
#include "support/in_memory_secret_storage.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

QCoro::Task<std::optional<QString>> nothingStored(QString) { co_return std::nullopt; }
QCoro::Task<void> refuseWrite(QString, QString) {
    throw std::runtime_error("store is read-only");
    co_return;
}
QCoro::Task<void> ignoreDelete(QString) { co_return; }

} // namespace

class DeviceIdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { DeviceId::resetForTesting(); }
    void cleanup() { DeviceId::resetForTesting(); }

    void newIdIsVersion4Uuid() {
        for (int i = 0; i < 50; ++i) {
            const QString id = DeviceId::newUuid();
            QCOMPARE(id.size(), 36);
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
        }
        QVERIFY(DeviceId::newUuid() != DeviceId::newUuid());
    }

    void firstStartCreatesStoresAndCaches() {
        InMemorySecretStorage memory;
        const QString id = awaitTask(DeviceId::get(memory.storage()));
        QVERIFY(kUuidV4.match(id).hasMatch());
        QCOMPARE(memory.values.value(QStringLiteral("device.id")), id);
        QCOMPARE(awaitTask(DeviceId::get(memory.storage())), id);
        QCOMPARE(memory.reads, 1); // the second call came from the cache
    }

    void storedIdIsUsedAndEmptyOneReplaced_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("stored id") << QStringLiteral("0b8f3c2e-1d4a-4e5b-9c6d-7e8f9a0b1c2d") << true;
        QTest::newRow("empty text") << QString() << false;
    }
    void storedIdIsUsedAndEmptyOneReplaced() {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        InMemorySecretStorage memory;
        memory.values.insert(QStringLiteral("device.id"), stored);
        const QString id = awaitTask(DeviceId::get(memory.storage()));
        if (kept) {
            QCOMPARE(id, stored);
            QCOMPARE(memory.writes, 0);
        } else {
            QVERIFY(kUuidV4.match(id).hasMatch());
            QCOMPARE(memory.values.value(QStringLiteral("device.id")), id);
        }
    }

    void unwritableStoreStillGivesAnId() {
        AppSecretStorage storage{&nothingStored, &refuseWrite, &ignoreDelete};
        const QString id = awaitTask(DeviceId::get(storage));
        QVERIFY(kUuidV4.match(id).hasMatch());
        QCOMPARE(awaitTask(DeviceId::get(storage)), id);
    }

    void failingReadFailsAndNextCallRetries() {
        InMemorySecretStorage memory;
        memory.setMode(InMemorySecretStorage::Mode::Fail);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(DeviceId::get(memory.storage())));
        memory.setMode(InMemorySecretStorage::Mode::Normal);
        QVERIFY(kUuidV4.match(awaitTask(DeviceId::get(memory.storage()))).hasMatch());
        QCOMPARE(memory.reads, 2);
    }

    void silentStoreLetsStartUpGoOnAndCallersShareOneLoad() {
        ManualClock clock;
        InMemorySecretStorage memory;
        memory.setMode(InMemorySecretStorage::Mode::NeverAnswer);

        // Start-up waits at most 4 s for the step.
        std::optional<std::optional<QString>> startUp;
        auto startUpTask = [](AppSecretStorage s, std::optional<std::optional<QString>> *out) -> QCoro::Task<void> {
            *out = co_await withTimeout(DeviceId::get(std::move(s)), 4s);
        };
        auto a = startUpTask(memory.storage(), &startUp);
        clock.advance(3999ms);
        QVERIFY(!startUp.has_value());
        clock.advance(1ms);
        QVERIFY(startUp.has_value());
        QCOMPARE(*startUp, std::nullopt);

        // Two more callers join the load that is still pending.
        QStringList ids;
        auto caller = [](AppSecretStorage s, QStringList *out) -> QCoro::Task<void> {
            out->append(co_await DeviceId::get(std::move(s)));
        };
        auto b = caller(memory.storage(), &ids);
        auto c = caller(memory.storage(), &ids);
        QCOMPARE(memory.reads, 1);

        memory.release();
        QVERIFY(processEventsUntil([&] { return ids.size() == 2; }));
        QCOMPARE(ids.at(0), ids.at(1));
        QVERIFY(kUuidV4.match(ids.at(0)).hasMatch());
        QCOMPARE(memory.reads, 1);
        QCOMPARE(memory.writes, 1);
        QCOMPARE(DeviceId::cached(), std::optional<QString>(ids.at(0)));
    }

    void deviceFieldsInOrder() {
        const auto fields = deviceFields();
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(0), qMakePair(QStringLiteral("platform"), QStringLiteral("windows")));
        QCOMPARE(fields.at(1).first, QStringLiteral("os_version"));
        QCOMPARE(fields.at(2).first, QStringLiteral("model"));
        QCOMPARE(fields.at(3), qMakePair(QStringLiteral("app_version"), QStringLiteral("1.2.0")));
    }
};

TESSARO_TEST(DeviceIdentityTest)
#include "device_identity_test.moc"
