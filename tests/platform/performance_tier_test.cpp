/*
 * Checks how the UI performance tier is loaded from storage and how measured frame times lower it.
 * Every case starts with an empty temporary store and reset device and monitor state. A typical
 * case stores a tier, awaits DeviceCapability::init, starts FrameBudgetMonitor and pushes frame
 * batches through the fake source, then compares the tier in memory and often as read back from
 * disk. The tier has to be stored before the first init, because a value stored afterwards is not
 * picked up.
 */
#include "core/device/device_capability.h"
#include "core/device/frame_budget_monitor.h"
#include "core/storage/key_value_store.h"
#include "platform_test_helpers.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Counts frames handed to the monitor and whether it listens.
class FakeFrameSource final : public FrameTimingsSource {
public:
    void setFrameTimingsCallback(Callback callback) override {
        // Tested before the move below, since a moved-from callback can no longer tell whether it
        // was set. An empty callback means that the monitor detached itself.
        attached = bool(callback);
        m_callback = std::move(callback);
    }
    void deliver(const QList<double> &batch) {
        // Calls a copy, because the monitor detaches while it handles the batch that ends the
        // measurement. That replaces m_callback, and without the copy the function would be
        // destroyed while it is still running.
        if (auto c = m_callback) c(batch);
    }
    bool attached = false;

private:
    Callback m_callback;
};

// Slow frames come first: frames(160, 29) holds 29 entries of 30.0 ms and then 131 of 8.0 ms. When
// slow equals count, fastMs goes unused.
QList<double> frames(int count, int slow, double slowMs = 30.0, double fastMs = 8.0) {
    QList<double> out;
    for (int i = 0; i < count; ++i) out.append(i < slow ? slowMs : fastMs);
    return out;
}

} // namespace

class PerformanceTierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        KeyValueStore::instance().setHome(m_dir->path());
        DeviceCapability::resetForTesting();
        FrameBudgetMonitor::resetForTesting();
        FrameBudgetMonitor::setTimingsSource(&m_source);
    }
    void cleanup() {
        FrameBudgetMonitor::resetForTesting();
        DeviceCapability::resetForTesting();
        // Boxes are closed before the directory that holds their files is deleted.
        KeyValueStore::instance().closeAll();
        m_dir.reset();
    }

    void initDetectsAndStoresHighOnFirstStart() {
        // The tier is medium until init has run, so the later high must come from init itself.
        QCOMPARE(DeviceCapability::tier(), UiPerformanceTier::medium);
        awaitTask(DeviceCapability::init());
        QCOMPARE(DeviceCapability::tier(), UiPerformanceTier::high);
        QCOMPARE(storedTier(), std::optional<QString>(QStringLiteral("high")));
    }

    void initReadsStoredTier_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("low") << QStringLiteral("low") << int(UiPerformanceTier::low) << false;
        QTest::newRow("medium") << QStringLiteral("medium") << int(UiPerformanceTier::medium) << false;
        // A name that is no tier makes init throw and leaves the tier at its starting value,
        // medium.
        QTest::newRow("unknown name") << QStringLiteral("ultra") << int(UiPerformanceTier::medium) << true;
    }
    void initReadsStoredTier() {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        QFETCH(bool, fails);
        store(stored);
        if (fails)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(DeviceCapability::init()));
        else
            awaitTask(DeviceCapability::init());
        QCOMPARE(int(DeviceCapability::tier()), expected);
        // It runs once per process.
        store(QStringLiteral("high"));
        // This holds for the failing row too: the second call neither throws again nor takes the
        // valid name stored by now.
        awaitTask(DeviceCapability::init());
        QCOMPARE(int(DeviceCapability::tier()), expected);
    }

    void slowFrameShareDecides_data() {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<int>("slow");
        QTest::addColumn<QString>("after");
        // 29 of 160 is 18.125 %, which costs a tier; 28 of 160 is 17.5 %, which does not.
        QTest::newRow("high, 29 of 160 slow") << QStringLiteral("high") << 29 << QStringLiteral("medium");
        QTest::newRow("high, 28 of 160 slow") << QStringLiteral("high") << 28 << QStringLiteral("high");
        QTest::newRow("medium, too many slow") << QStringLiteral("medium") << 40 << QStringLiteral("low");
    }
    void slowFrameShareDecides() {
        QFETCH(QString, tier);
        QFETCH(int, slow);
        QFETCH(QString, after);
        store(tier);
        awaitTask(DeviceCapability::init());
        FrameBudgetMonitor::start();
        QVERIFY(FrameBudgetMonitor::isRunning());
        QVERIFY(m_source.attached);
        m_source.deliver(frames(160, slow));
        // Either verdict ends the measurement, so the monitor also stops and detaches in the row
        // that keeps its tier.
        QVERIFY(!FrameBudgetMonitor::isRunning());
        QVERIFY(!m_source.attached);
        QCOMPARE(toWire(DeviceCapability::tier()), after);
        QCOMPARE(storedTier(), std::optional<QString>(after));
    }

    void batchCrossing150IsJudgedOnAllItsFrames() {
        store(QStringLiteral("high"));
        awaitTask(DeviceCapability::init());
        FrameBudgetMonitor::start();
        m_source.deliver(frames(140, 20));
        // 140 frames are too few for a verdict, so the monitor goes on listening.
        QVERIFY(FrameBudgetMonitor::isRunning());
        QCOMPARE(FrameBudgetMonitor::counter().frames(), 140);
        // 15 more with 8 slow: 28 of 155 is 18.06 %; judged on 150 it would not be reached yet.
        m_source.deliver(frames(15, 8));
        QCOMPARE(FrameBudgetMonitor::counter().frames(), 155);
        QCOMPARE(FrameBudgetMonitor::counter().slowFrames(), 28);
        QVERIFY(!FrameBudgetMonitor::isRunning());
        QCOMPARE(DeviceCapability::tier(), UiPerformanceTier::medium);
    }

    void exactly22MsIsNotSlow() {
        FrameBudgetCounter counter;
        // A frame counts as slow only above 22 ms, so 150 frames of exactly 22.0 ms give no slow
        // one.
        QCOMPARE(counter.addBatch(frames(150, 150, 22.0)), FrameBudgetCounter::Verdict::WithinBudget);
        QCOMPARE(counter.slowFrames(), 0);
        FrameBudgetCounter other;
        // 149 frames get no verdict however slow they are. One fast frame makes it 150, and 149
        // slow ones among them are too many.
        QCOMPARE(other.addBatch(frames(149, 149, 22.001)), FrameBudgetCounter::Verdict::NeedMoreFrames);
        QCOMPARE(other.addBatch({1.0}), FrameBudgetCounter::Verdict::TooManySlowFrames);
    }

    void lowTierNeverStartsAndStaysLow() {
        store(QStringLiteral("low"));
        awaitTask(DeviceCapability::init());
        // Below low there is no tier to fall to, so start neither runs nor attaches to the source.
        FrameBudgetMonitor::start();
        QVERIFY(!FrameBudgetMonitor::isRunning());
        QVERIFY(!m_source.attached);
        awaitTask(DeviceCapability::downgradeOneTier());
        QCOMPARE(DeviceCapability::tier(), UiPerformanceTier::low);
        QCOMPARE(storedTier(), std::optional<QString>(QStringLiteral("low")));
    }

    void downgradeHoldsWhenItCannotBeStored() {
        store(QStringLiteral("high"));
        awaitTask(DeviceCapability::init());
        // A plain file stands where the store's home would need a directory, so no box can be
        // created beneath it.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        KeyValueStore::instance().setHome(blocker.fileName() + QStringLiteral("/boxes"));
        // The failed write does not surface as an exception, and the lower tier still applies in
        // memory.
        awaitTask(DeviceCapability::downgradeOneTier());
        QCOMPARE(DeviceCapability::tier(), UiPerformanceTier::medium);
    }

private:
    void store(const QString &tier) {
        KeyValueStore::instance().openBox(QStringLiteral("ui_capability"))->put(QStringLiteral("perf_tier"), tier);
    }
    std::optional<QString> storedTier() {
        KeyValueStore::instance().closeAll(); // read back from disk
        return KeyValueStore::instance().openBox(QStringLiteral("ui_capability"))->get(QStringLiteral("perf_tier"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The monitor is handed this object's address, so the source is a member that outlives the
    // single case.
    FakeFrameSource m_source;
};

TESSARO_TEST(PerformanceTierTest)
#include "performance_tier_test.moc"
