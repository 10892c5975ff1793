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
        // Other threads of the test (and the sanitizers' own, which give freed memory back to the
        // system every so often) may allocate or give back meanwhile: a margin of 16 MB either
        // way, a third of the block, and up to five tries, of which one must see the block whole.
        // A reader that miscounts fails every try.
        ProcessMemory base, written, released;
        QString seen;
        bool counted = false;
        for (int attempt = 0; attempt < 5 && !counted; ++attempt) {
            base = readProcessMemory();
            void *block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            QVERIFY(block != MAP_FAILED);
            std::memset(block, 0x5a, kBlock);
            written = readProcessMemory();
            munmap(block, kBlock);
            released = readProcessMemory();
            counted = written.privateKb - base.privateKb >= kBlockKb - kMarginKb &&
                      written.residentKb - base.residentKb >= kBlockKb - kMarginKb &&
                      written.privateKb - released.privateKb >= kBlockKb - kMarginKb;
            seen += QStringLiteral(" private +%1 resident +%2 given back %3;")
                        .arg(written.privateKb - base.privateKb)
                        .arg(written.residentKb - base.residentKb)
                        .arg(written.privateKb - released.privateKb);
        }
        QVERIFY2(counted, qPrintable(seen));
        QVERIFY(written.peakResidentKb >= written.residentKb);
        QCOMPARE(ProcessMemory::mb(2048), 2.0);
        QCOMPARE(ProcessMemory::mb(-1), -1.0);
#endif
    }
};

TESSARO_TEST(ProcessMemoryTest)
#include "process_memory_test.moc"
