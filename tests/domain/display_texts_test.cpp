#include "core/utils/persian_half_space.h"
#include "support/test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

// A text the server compares or receives keeps the server's spelling, a text that writes a
// file's keys or samples keeps the file's own spelling, and a text nobody reads is not shown to
// the user; its line, or a line above it in the same statement, says so with these words.
const QStringList kExemptions = {QStringLiteral("server's spelling"), QStringLiteral("file's own spelling"),
                                 QStringLiteral("not shown to the user")};

bool exempt(const QStringList &lines, qsizetype at) {
    const auto marked = [](const QString &line) {
        return std::any_of(kExemptions.cbegin(), kExemptions.cend(),
                           [&line](const QString &words) { return line.contains(words); });
    };
    if (marked(lines.value(at))) return true;
    // Upward through the statement the literal belongs to (an initializer's opening line
    // included), and the comment lines before it.
    bool commentsOnly = false;
    for (qsizetype i = at - 1; i >= 0 && i >= at - 12; --i) {
        const QString line = lines.at(i).trimmed();
        const bool comment = line.startsWith(QLatin1String("//"));
        if (comment || !commentsOnly) {
            if (marked(line)) return true;
        }
        if (comment) continue;
        if (commentsOnly || line.endsWith(QLatin1Char(';')) || line.endsWith(QLatin1Char('}'))) return false;
        if (line.endsWith(QLatin1Char('{'))) commentsOnly = true;
    }
    return false;
}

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

// "line 12: تراکنش‌ها" for each listed word a string literal holds without its half-space or
// in another spelling.
QStringList misspelt(const QString &source) {
    const QStringList lines = source.split(QLatin1Char('\n'));
    QStringList out;
    for (const SourceLiteral &literal : sourceLiterals(source)) {
        if (exempt(lines, literal.line - 1)) continue;
        QStringList words = PersianHalfSpace::missing(literal.text);
        words += PersianHalfSpace::otherSpellings(literal.text);
        for (const QString &word : std::as_const(words))
            out.append(QStringLiteral("line %1: %2").arg(literal.line).arg(word));
    }
    return out;
}

// The literal as the program holds it: escapes ("\u200C", "\n") become what they stand for.
QString unescaped(const QString &text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        const int width = next == QLatin1Char('u') ? 4 : next == QLatin1Char('U') ? 8 : 0;
        if (width > 0) {
            bool ok = false;
            const uint code = text.mid(i + 1, width).toUInt(&ok, 16);
            if (ok) {
                out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
                i += width;
                continue;
            }
        }
        out.append(next == QLatin1Char('n') || next == QLatin1Char('t') ? QChar(QLatin1Char(' ')) : next);
    }
    return out;
}

bool hasPersianLetter(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0621 && u <= 0x064A) || (u >= 0x067E && u <= 0x06D3);
    });
}

// Latin names a Persian interface writes as they are: formats, brands, platform names.
const QStringList kLatinNames = {QStringLiteral("PDF"),    QStringLiteral("CSV"),     QStringLiteral("SMS"),
                                 QStringLiteral("JSON"),   QStringLiteral("API"),     QStringLiteral("PIN"),
                                 QStringLiteral("iOS"),    QStringLiteral("Tessaro"), QStringLiteral("UTF"),
                                 QStringLiteral("ISO"),    QStringLiteral("AI"),      QStringLiteral("Excel"),
                                 QStringLiteral("Google"), QStringLiteral("Sheets"),  QStringLiteral("JPG"),
                                 QStringLiteral("PNG"),    QStringLiteral("WEBP"),    QStringLiteral("GIF")};

// What a text shown to the user writes in another script than Persian: ASCII figures, a Latin
// decimal point between Persian figures, English words; and a file dialog's filter named in English.
QStringList foreignParts(const QString &raw) {
    const QString text = unescaped(raw);
    QStringList out;
    static const QRegularExpression englishFilter(QStringLiteral("^[A-Za-z][A-Za-z ]* \\(\\*\\."));
    if (englishFilter.match(text).hasMatch()) out.append(QStringLiteral("English file filter «%1»").arg(text));
    if (!hasPersianLetter(text)) return out;
    QString figures = text;
    // Placeholders, names with figures ("UTF-8", "A3") and file patterns are not figures.
    static const QRegularExpression notFigures(
        QStringLiteral("%L?\\d+|[A-Za-z]+-?\\d+[A-Za-z0-9]*|\\*?\\.[A-Za-z][A-Za-z0-9.]*"));
    figures.replace(notFigures, QStringLiteral(" "));
    static const QRegularExpression ascii(QStringLiteral("\\d*[0-9][0-9.,/:]*"));
    for (auto it = ascii.globalMatch(figures); it.hasNext();) {
        const QString found = it.next().captured();
        if (std::any_of(found.cbegin(), found.cend(),
                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            out.append(QStringLiteral("ASCII figures «%1»").arg(found));
    }
    // A Persian number with a decimal point ("۲.۵"), not a version ("۱.۲.۰").
    static const QRegularExpression stop(QStringLiteral("(?<![۰-۹.])[۰-۹]+\\.[۰-۹]+(?![.۰-۹])"));
    for (auto it = stop.globalMatch(text); it.hasNext();)
        out.append(QStringLiteral("Latin decimal point «%1»").arg(it.next().captured()));
    // English words, but for the listed names and what follows "." "@" or "/" (file types,
    // bot names, commands).
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_.@/*])[A-Za-z][A-Za-z]+(?![A-Za-z0-9_])"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        if (!kLatinNames.contains(found)) out.append(QStringLiteral("English word «%1»").arg(found));
    }
    return out;
}

// "line 12: English word «Lite»" for each string literal shown to the user that writes in
// another script than Persian where a person reads it.
QStringList foreignInDisplay(const QString &source) {
    const QStringList lines = source.split(QLatin1Char('\n'));
    QStringList out;
    for (const SourceLiteral &literal : sourceLiterals(source)) {
        if (exempt(lines, literal.line - 1)) continue;
        for (const QString &part : foreignParts(literal.text))
            out.append(QStringLiteral("line %1: %2").arg(literal.line).arg(part));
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

    // Persian text shown to the user writes Persian figures and the Persian decimal sign, and
    // names English only what has no Persian name; marked texts keep their own spelling.
    void theCheckFindsWhatIsNotPersian_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("wrong");
        QTest::newRow("ASCII version") << QStringLiteral("f(\"نسخه برنامه: 1.2.0\");")
                                       << QStringList{QStringLiteral("line 1: ASCII figures «1.2.0»")};
        QTest::newRow("ASCII date") << QStringLiteral("f(\"فرمت تاریخ: 1371/1/1\");")
                                    << QStringList{QStringLiteral("line 1: ASCII figures «1371/1/1»")};
        QTest::newRow("decimal point") << QStringLiteral("f(\"نرخ ۲.۵ درصد\");")
                                       << QStringList{QStringLiteral("line 1: Latin decimal point «۲.۵»")};
        QTest::newRow("English words") << QStringLiteral("f(\"صدور API Key\");\nf(\"هر قسط (EMI)\");")
                                       << QStringList{QStringLiteral("line 1: English word «Key»"),
                                                      QStringLiteral("line 2: English word «EMI»")};
        QTest::newRow("English file filter")
            << QStringLiteral("f(QStringLiteral(\"Images (*.jpg *.png)\"));")
            << QStringList{QStringLiteral("line 1: English file filter «Images (*.jpg *.png)»")};
        QTest::newRow("escaped half-space is no figure") << QStringLiteral("f(u\"قسط\\u200Cها %1\");") << QStringList();
        QTest::newRow("Persian figures, a version, names and patterns")
            << QStringLiteral("f(\"نسخه ۱.۲.۰ با UTF-8، درجه A3، فایل .tessaro و تصویرها (*.png) و PDF\");")
            << QStringList();
        QTest::newRow("the file's own spelling")
            << QStringLiteral("// The file's own spelling.\nconst QString k = QStringLiteral(\"نمونه\"\n    "
                              "\"tx-1,credit,5000\");")
            << QStringList();
        QTest::newRow("other spellings") << QStringLiteral("f(\"بروزرسانی به زودی\");")
                                         << QStringList{QStringLiteral("line 1: به‌روزرسانی"),
                                                        QStringLiteral("line 1: به‌زودی")};
    }
    void theCheckFindsWhatIsNotPersian() {
        QFETCH(QString, source);
        QFETCH(QStringList, wrong);
        QCOMPARE(foreignInDisplay(source) + misspelt(source).filter(QStringLiteral("به")), wrong);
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
        const QString source = QString::fromUtf8(file.readAll());
        const QStringList wrong = misspelt(source) + foreignInDisplay(source);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

TESSARO_TEST(DisplayTextsTest)
#include "display_texts_test.moc"
