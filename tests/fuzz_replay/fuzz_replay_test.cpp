/*
 * Replays stored fuzz inputs through the entry functions listed by fuzzTargets(), as ordinary test
 * rows. Folder names under "corpus" and "regressions" tie files to targets: one test checks that
 * this pairing is complete, and the other feeds every file found to the target named by its
 * folder.
 */
#include "../../fuzz/support/fuzz_target.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

namespace {

const QString kFuzzDir = QStringLiteral(TESSARO_FUZZ_DIR);

// Returns nullptr for an unknown name; both tests rely on that to detect a folder without a
// target.
FuzzEntry entryOf(const QString &name) {
    for (const FuzzTarget &target : fuzzTargets())
        if (name == QLatin1String(target.name)) return target.entry;
    return nullptr;
}

QStringList targetNames() {
    QStringList names;
    for (const FuzzTarget &target : fuzzTargets()) names << QString::fromLatin1(target.name);
    return names;
}

} // namespace

// Every fuzz target runs over its seed corpus and over every input that ever made it fail;
// a broken invariant or a sanitizer report ends the run.
class FuzzReplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTargetHasSeedsAndEveryFolderATarget() {
        const QStringList names = targetNames();
        QVERIFY(!names.isEmpty());
        // A set drops duplicates, so equal sizes mean that no two targets share a name and
        // entryOf() is unambiguous.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString &name : names)
            QVERIFY2(!QDir(kFuzzDir + QStringLiteral("/corpus/") + name).entryList(QDir::Files).isEmpty(),
                     qPrintable(name + QStringLiteral(" has no seed corpus")));
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")})
            for (const QString &folder : QDir(kFuzzDir + u'/' + kind).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QVERIFY2(entryOf(folder), qPrintable(kind + u'/' + folder + QStringLiteral(" names no target")));
    }

    void replay_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir root(kFuzzDir + u'/' + kind);
            for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir dir(root.filePath(folder));
                // The row name is the path below the fuzz folder, so a failing row points straight
                // to its input.
                for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
                    QTest::newRow(qPrintable(kind + u'/' + folder + u'/' + file)) << folder << dir.filePath(file);
            }
        }
    }

    void replay() {
        QFETCH(QString, target);
        QFETCH(QString, path);
        const FuzzEntry entry = entryOf(target);
        QVERIFY(entry);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // There is no result to compare: returning normally is the pass.
        entry(file.readAll());
    }
};

TESSARO_TEST(FuzzReplayTest)
#include "fuzz_replay_test.moc"
