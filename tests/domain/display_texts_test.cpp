#include "core/utils/persian_half_space.h"
#include "support/test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// A text the server compares or receives keeps the server's spelling; its line, or the
// comment line above it, says so with these words.
const QString kServerSpelling = QStringLiteral("server's spelling");

// One string literal of a source file: the line it opens on and what stands between its quotes.
struct SourceLiteral {
    int line = 0;
    QString text;
};

bool isIdentifierChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The string literals of C++ source, outside comments and character literals; a raw string
// keeps its text as written, an escaped one keeps its escapes.
QList<SourceLiteral> sourceLiterals(const QString &source) {
    QList<SourceLiteral> out;
    const qsizetype n = source.size();
    int line = 1;
    const auto skipTo = [&](qsizetype from, qsizetype to) {
        line += int(QStringView(source).mid(from, to - from).count(QLatin1Char('\n')));
        return to;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            i = skipTo(i, end < 0 ? n : end + 2);
        } else if (c == QLatin1Char('\'')) {
            // A digit separator (1'000) stands inside a number; anything else opens a character.
            qsizetype start = i;
            while (start > 0 && isIdentifierChar(source.at(start - 1))) --start;
            if (start < i && source.at(start).isDigit()) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && source.at(j) != QLatin1Char('\'') && source.at(j) != QLatin1Char('\n'))
                j += source.at(j) == QLatin1Char('\\') ? 2 : 1;
            i = j + 1;
        } else if (c == QLatin1Char('"')) {
            const bool raw = i > 0 && source.at(i - 1) == QLatin1Char('R');
            if (raw) {
                const qsizetype open = source.indexOf(QLatin1Char('('), i);
                const QString close = QLatin1Char(')') + source.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const qsizetype end = source.indexOf(close, open);
                const qsizetype stop = end < 0 ? n : end;
                out.append({line, source.mid(open + 1, stop - open - 1)});
                i = skipTo(i, qMin(n, stop + close.size()));
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && source.at(j) != QLatin1Char('"') && source.at(j) != QLatin1Char('\n'))
                j += source.at(j) == QLatin1Char('\\') ? 2 : 1;
            out.append({line, source.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Every C++ source of the application and of the gallery.
QStringList sourceFiles() {
    QStringList out;
    for (const char *root : {TESSARO_SOURCE_DIR, TESSARO_GALLERY_DIR}) {
        QDirIterator it(QString::fromUtf8(root), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(it.next());
    }
    out.sort();
    return out;
}

// "line 12: تراکنش‌ها" for each listed word a string literal holds without its half-space.
QStringList misspelt(const QString &source) {
    const QStringList lines = source.split(QLatin1Char('\n'));
    QStringList out;
    for (const SourceLiteral &literal : sourceLiterals(source)) {
        const qsizetype at = literal.line - 1;
        if (lines.value(at).contains(kServerSpelling) || lines.value(at - 1).contains(kServerSpelling)) continue;
        for (const QString &word : PersianHalfSpace::missing(literal.text))
            out.append(QStringLiteral("line %1: %2").arg(literal.line).arg(word));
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
        QTest::newRow("sharing") << QStringLiteral("دریافت و اشتراکگذاری رسید")
                                 << QStringList{QStringLiteral("اشتراک‌گذاری")};
        QTest::newRow("synced") << QStringLiteral("دفتر همگامشده")
                                << QStringList{QStringLiteral("همگام‌شده")};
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

    // The check reads the string literals of any source, not its comments, and passes over
    // the server's spelling.
    void theCheckReadsEveryStringLiteral_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("wrong");
        const QString bare = QStringLiteral("اشتراکگذاری");
        const QString line1 = QStringLiteral("line 1: اشتراک‌گذاری");
        QTest::newRow("screen literal") << QStringLiteral("label->setText(QStringLiteral(\"%1\"));").arg(bare)
                                        << QStringList{line1};
        QTest::newRow("second line of a literal")
            << QStringLiteral("const QString t =\n    QStringLiteral(\"a \" \"%1\");").arg(bare)
            << QStringList{QStringLiteral("line 2: اشتراک‌گذاری")};
        QTest::newRow("view literal") << QStringLiteral("t.contains(QStringView(u\"%1\"));").arg(bare)
                                      << QStringList{line1};
        QTest::newRow("raw literal") << QStringLiteral("f(R\"x(%1 \" )x\");").arg(bare) << QStringList{line1};
        QTest::newRow("after a digit separator and a character")
            << QStringLiteral("int n = 1'000; char q = '\"'; f(\"%1\");").arg(bare) << QStringList{line1};
        QTest::newRow("line comment") << QStringLiteral("// shows \"%1\"\nf();").arg(bare) << QStringList();
        QTest::newRow("block comment") << QStringLiteral("/* \"%1\"\n */ f(\"ok\");").arg(bare) << QStringList();
        QTest::newRow("server's spelling above")
            << QStringLiteral("// The server's spelling.\nconst QString k = QStringLiteral(\"%1\");").arg(bare)
            << QStringList();
        QTest::newRow("written well") << QStringLiteral("f(\"اشتراک‌گذاری\");") << QStringList();
    }
    void theCheckReadsEveryStringLiteral() {
        QFETCH(QString, source);
        QFETCH(QStringList, wrong);
        QCOMPARE(misspelt(source), wrong);
    }

    void everySourceWritesTheHalfSpace_data() {
        QTest::addColumn<QString>("path");
        const QStringList files = sourceFiles();
        QVERIFY(files.size() > 100);
        const QString root = QFileInfo(QString::fromUtf8(TESSARO_SOURCE_DIR)).path() + QLatin1Char('/');
        for (const QString &path : files) QTest::newRow(qPrintable(QString(path).remove(root))) << path;
    }
    void everySourceWritesTheHalfSpace() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList wrong = misspelt(QString::fromUtf8(file.readAll()));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

TESSARO_TEST(DisplayTextsTest)
#include "display_texts_test.moc"
