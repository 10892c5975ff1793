#include "core/utils/persian_half_space.h"
#include "support/test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// A text the server compares or receives keeps the server's spelling; its line, or the
// comment line above it, says so with these words.
const QString kServerSpelling = QStringLiteral("server's spelling");

// Every strings table of the tree: the kit's `S` (strings.h) and each area's *_texts.h.
QStringList stringsTables() {
    QStringList out;
    QDirIterator it(QStringLiteral(TESSARO_SOURCE_DIR), {QStringLiteral("*_texts.h"), QStringLiteral("strings.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(it.next());
    out.sort();
    return out;
}

// "line 12: تراکنش‌ها" for each listed word a literal of the table holds without its
// half-space.
QStringList misspelt(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot read ") + path};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(kServerSpelling) || (i > 0 && lines[i - 1].contains(kServerSpelling))) continue;
        for (auto m = literal.globalMatch(lines[i]); m.hasNext();)
            for (const QString &word : PersianHalfSpace::missing(m.next().captured(1)))
                out.append(QStringLiteral("line %1: %2").arg(i + 1).arg(word));
    }
    return out;
}

} // namespace

// Texts shown to the user write the listed Persian words with their half-space.
class DisplayTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listedWordsAreFoundOnlyWithoutTheirHalfSpace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("plural") << QStringLiteral("تراکنشهای اخیر")
                                << QStringList{QStringLiteral("تراکنش‌های")};
        QTest::newRow("written well") << QStringLiteral("تراکنش‌های اخیر") << QStringList();
        QTest::newRow("negative verb once")
            << QStringLiteral("حذف نمیشود") << QStringList{QStringLiteral("نمی‌شود")};
        QTest::newRow("compound") << QStringLiteral("با ثبتنام، ") << QStringList{QStringLiteral("ثبت‌نام")};
        QTest::newRow("not a prefix") << QStringLiteral("۲ میلیون تومان") << QStringList();
        QTest::newRow("inside another word") << QStringLiteral("کلیدهای امن") << QStringList();
    }
    void listedWordsAreFoundOnlyWithoutTheirHalfSpace() {
        QFETCH(QString, text);
        QFETCH(QStringList, missing);
        QStringList found = PersianHalfSpace::missing(text);
        // A shorter listed spelling inside a longer one counts too; the longer one must be there.
        for (const QString &word : missing) QVERIFY2(found.contains(word), qPrintable(word));
        if (missing.isEmpty()) QCOMPARE(found, QStringList());
        for (const QString &word : PersianHalfSpace::words()) QVERIFY(word.contains(PersianHalfSpace::kZwnj));
    }

    void everyStringsTableWritesTheHalfSpace_data() {
        QTest::addColumn<QString>("path");
        const QStringList tables = stringsTables();
        QVERIFY(!tables.isEmpty());
        for (const QString &path : tables)
            QTest::newRow(qPrintable(path.mid(int(qstrlen(TESSARO_SOURCE_DIR)) + 1))) << path;
    }
    void everyStringsTableWritesTheHalfSpace() {
        QFETCH(QString, path);
        const QStringList wrong = misspelt(path);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

TESSARO_TEST(DisplayTextsTest)
#include "display_texts_test.moc"
