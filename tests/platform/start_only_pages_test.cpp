#include "core/utils/startup_pages.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Set by a static initialiser, before main.
const QString startOnlyPagesWitness = QStringLiteral("set before main");

// The resident kilobytes of the mappings of this program's own file.
qint64 programResidentKb() {
    const QByteArray program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    qint64 total = 0;
    bool inProgram = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.first().contains('-') && !line.endsWith(':'))
            inProgram = fields.size() >= 6 && fields.at(5) == program;
        else if (inProgram && line.startsWith("Rss:"))
            total += fields.value(1).toLongLong();
    }
    return total;
}

} // namespace

class StartOnlyPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The relocations and the static initialisers are over once main runs: their pages leave
    // the process, and what they set up stays as it was.
    void theStartOnlyPagesLeaveAndTheProgramRunsOn() {
        const qint64 before = programResidentKb();
        const std::size_t released = releaseStartOnlyPages();
        const qint64 after = programResidentKb();
        QVERIFY(released >= 4096);
        QVERIFY2(after <= before - qint64(released / 1024) / 2,
                 qPrintable(QStringLiteral("%1 KB before, %2 KB after, %3 KB released")
                                .arg(before)
                                .arg(after)
                                .arg(released / 1024)));
        QCOMPARE(startOnlyPagesWitness, QStringLiteral("set before main"));
        // A second call finds the same pages and harms nothing.
        QCOMPARE(releaseStartOnlyPages(), released);
    }
};

TESSARO_TEST(StartOnlyPagesTest)
#include "start_only_pages_test.moc"
