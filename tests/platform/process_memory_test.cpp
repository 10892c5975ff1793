#include "core/utils/process_memory.h"
#include "support/test_registry.h"

#include <QTest>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstring>

class ProcessMemoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The figures the benchmarks print: memory this process writes counts as its own (private)
    // and as resident, kB for kB, and stops counting once it is given back.
    void writtenMemoryCountsAsPrivateAndResident() {
#if !defined(__linux__)
        QSKIP("the figures are read from /proc");
#else
        const ProcessMemory before = readProcessMemory();
        QVERIFY(before.residentKb > 0);
        QVERIFY(before.privateKb > 0);
        // The two figures come from two reads of /proc; other threads may move them in between.
        constexpr long long kMarginKb = 16 << 10;
        QVERIFY(before.privateKb <= before.residentKb + kMarginKb);
        QVERIFY(before.peakResidentKb >= before.residentKb);

        constexpr std::size_t kBlock = 48 << 20;
        constexpr long long kBlockKb = kBlock / 1024;
        void *block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(block != MAP_FAILED);
        std::memset(block, 0x5a, kBlock);
        const ProcessMemory written = readProcessMemory();
        munmap(block, kBlock);
        const ProcessMemory released = readProcessMemory();

        // Other threads of the test (and the sanitizers' own) may allocate or give back meanwhile:
        // a margin of 16 MB either way, a third of the block.
        QVERIFY2(written.privateKb - before.privateKb >= kBlockKb - kMarginKb,
                 qPrintable(QString::number(written.privateKb - before.privateKb)));
        QVERIFY2(written.residentKb - before.residentKb >= kBlockKb - kMarginKb,
                 qPrintable(QString::number(written.residentKb - before.residentKb)));
        QVERIFY2(written.privateKb - released.privateKb >= kBlockKb - kMarginKb,
                 qPrintable(QString::number(written.privateKb - released.privateKb)));
        QVERIFY(written.peakResidentKb >= written.residentKb);
        QCOMPARE(ProcessMemory::mb(2048), 2.0);
        QCOMPARE(ProcessMemory::mb(-1), -1.0);
#endif
    }
};

TESSARO_TEST(ProcessMemoryTest)
#include "process_memory_test.moc"
