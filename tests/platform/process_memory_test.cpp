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
        QVERIFY(before.privateKb <= before.residentKb);
        QVERIFY(before.peakResidentKb >= before.residentKb);

        constexpr std::size_t kBlock = 48 << 20;
        constexpr long long kBlockKb = kBlock / 1024;
        void *block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(block != MAP_FAILED);
        std::memset(block, 0x5a, kBlock);
        const ProcessMemory written = readProcessMemory();
        munmap(block, kBlock);
        const ProcessMemory released = readProcessMemory();

        // Other threads of the test may allocate meanwhile: a margin of 4 MB either way.
        QVERIFY2(written.privateKb - before.privateKb >= kBlockKb - 4096,
                 qPrintable(QString::number(written.privateKb - before.privateKb)));
        QVERIFY(written.residentKb - before.residentKb >= kBlockKb - 4096);
        QVERIFY(written.privateKb - released.privateKb >= kBlockKb - 4096);
        QVERIFY(written.peakResidentKb >= written.residentKb);
        QCOMPARE(ProcessMemory::mb(2048), 2.0);
        QCOMPARE(ProcessMemory::mb(-1), -1.0);
#endif
    }
};

TESSARO_TEST(ProcessMemoryTest)
#include "process_memory_test.moc"
