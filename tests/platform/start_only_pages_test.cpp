#include "core/utils/startup_pages.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Set by a static initialiser, before main.
const QString startOnlyPagesWitness = QStringLiteral("set before main");

// The resident kilobytes of the mappings of files whose path contains `part` (every file when
// it is empty).
qint64 residentKbOfFiles(const QByteArray &part) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    qint64 total = 0;
    bool counted = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.first().contains('-') && !line.endsWith(':'))
            counted = fields.size() >= 6 && fields.at(5).startsWith('/') && fields.at(5).contains(part);
        else if (counted && line.startsWith("Rss:"))
            total += fields.value(1).toLongLong();
    }
    return total;
}

} // namespace

class StartOnlyPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The relocations and the static initialisers of the program and of its libraries are
    // over once main runs: their pages leave the process, and what they set up stays as it was.
    void theStartOnlyPagesLeaveAndTheProgramRunsOn() {
        const QByteArray program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
        const qint64 programBefore = residentKbOfFiles(program);
        const qint64 coreBefore = residentKbOfFiles("libQt6Core");
        const qint64 before = residentKbOfFiles({});
        const std::size_t released = releaseStartOnlyPages();
        const qint64 after = residentKbOfFiles({});
        QVERIFY(released >= 4096);
        QVERIFY2(after <= before - qint64(released / 1024) / 2,
                 qPrintable(QStringLiteral("%1 KB before, %2 KB after, %3 KB released")
                                .arg(before)
                                .arg(after)
                                .arg(released / 1024)));
        QVERIFY(residentKbOfFiles(program) < programBefore);
        QVERIFY(residentKbOfFiles("libQt6Core") < coreBefore);
        QCOMPARE(startOnlyPagesWitness, QStringLiteral("set before main"));
        // The libraries run on over pages read back as they are needed.
        QCOMPARE(QString::number(42).repeated(2), QStringLiteral("4242"));
        // A second call finds the same pages and harms nothing.
        QCOMPARE(releaseStartOnlyPages(), released);
    }
};

TESSARO_TEST(StartOnlyPagesTest)
#include "start_only_pages_test.moc"
