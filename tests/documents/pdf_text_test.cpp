/*
 * Checks how Persian text is prepared for PDF documents, and how the font faces and the logo
 * behind those documents are loaded. The text tests pass strings through normalising and cutting
 * into runs, then shape them with Qt to compare the resulting glyphs. The font and logo tests
 * build whole documents and look at their node tree, their bytes or the font loader's counters.
 * The faces and asset paths are shared by the whole process, so the assets are set up before the
 * tests that rely on them.
 */
#include "document_test_support.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/persian_pdf_text.h"
#include "core/export/professional_bill_pdf.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QThread>

namespace {

// U+200C, the zero-width non-joiner: it stops two Persian letters from joining without showing
// anything itself.
const QString kZwnj = QStringLiteral("\u200C");

// The glyph ids HarfBuzz gives the text in the face.
QList<quint32> glyphsOf(const QString &text, const pdf::Font &face) {
    QFont font(face.family);
    font.setWeight(QFont::Weight(face.weight));
    font.setPixelSize(40);
    // Glyph ids mean something only within one font. Without this flag Qt could take a missing
    // character from a fallback font, and its id would be compared as if it belonged to this face.
    font.setStyleStrategy(QFont::NoFontMerging);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    // No width is set, so this single line takes the whole text and no glyph is lost to a second
    // line.
    layout.createLine();
    layout.endLayout();
    QList<quint32> ids;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        ids.append(indexes);
    }
    return ids;
}

Transaction sampleTransaction() {
    Transaction tx;
    tx.id = 7;
    tx.amount = 1000;
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return tx;
}

} // namespace

class PdfTextTest : public QObject {
    Q_OBJECT

private slots:
    // Once for the class is enough here, since no test below changes the asset paths.
    void initTestCase() { doctest::useAssets(); }

    void normalises_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("arabic kaf and yeh")
            << QStringLiteral("\u0643\u062A\u0627\u0628\u064A") << QStringLiteral("\u06A9\u062A\u0627\u0628\u06CC");
        QTest::newRow("alef maksura") << QStringLiteral("\u0645\u0648\u0633\u0649")
                                      << QStringLiteral("\u0645\u0648\u0633\u06CC");
        QTest::newRow("teh marbuta") << QStringLiteral("\u0645\u062F\u0631\u0633\u0629")
                                     << QStringLiteral("\u0645\u062F\u0631\u0633\u0647");
        // The direction marks and U+200D vanish from the start, middle and end, while the letters
        // and the exclamation mark keep their order.
        QTest::newRow("marks dropped") << QStringLiteral("\u200F\u0633\u0644\u0627\u0645\u202A\u200D!\u200E")
                                       << QStringLiteral("\u0633\u0644\u0627\u0645!");
        QTest::newRow("only format characters") << QStringLiteral("\u200F\u202E\u2066\u2069\u2060\uFEFF") << QString();
        // U+200B is replaced by a ZWNJ, not dropped: dropping it would let the yeh join the sheen
        // after it.
        QTest::newRow("zero width space")
            << QStringLiteral("\u0645\u06CC\u200B\u0634\u0648\u062F")
            << QStringLiteral("\u0645\u06CC") + kZwnj + QStringLiteral("\u0634\u0648\u062F");
        QTest::newRow("digits and latin stay")
            << QStringLiteral("Tessaro 12 \u06F1\u06F2\n") << QStringLiteral("Tessaro 12 \u06F1\u06F2\n");
    }
    void normalises() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizePersianForPdf(input), expected);
    }

    // The rows fix the rule that n separators give n + 1 runs, empty ones included. So "a", two
    // ZWNJs and "b" give three runs with an empty one in the middle, and an empty input still
    // gives one empty run.
    void runsCutAtEveryZwnj_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("none") << QStringLiteral("abc") << QStringList{"abc"};
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("one") << QStringLiteral("a") + kZwnj + QStringLiteral("b") << QStringList{"a", "b"};
        QTest::newRow("two in a row") << QStringLiteral("a") + kZwnj + kZwnj + QStringLiteral("b")
                                      << QStringList{"a", "", "b"};
        QTest::newRow("at both ends") << kZwnj + QStringLiteral("a") + kZwnj << QStringList{"", "a", ""};
        QTest::newRow("zero width space") << QStringLiteral("a\u200Bb") << QStringList{"a", "b"};
    }
    void runsCutAtEveryZwnj() {
        QFETCH(QString, input);
        QFETCH(QStringList, runs);
        QCOMPARE(persianPdfShapingRuns(input), runs);
    }

    // The drawn string keeps the ZWNJ: the letter before it takes its word-final form, the
    // one after it its initial form, and nothing is drawn for the ZWNJ itself.
    void zwnjGivesWordFinalForm() {
        const QString mi = QStringLiteral("\u0645\u06CC");
        const QString shavad = QStringLiteral("\u0634\u0648\u062F");
        const pdf::Node block = persianPdfText(mi + kZwnj + shavad, {PdfFonts::regular(), 10, 0xFF000000});
        QCOMPARE(block.text, mi + kZwnj + shavad);
        // The extra parentheses are needed because the preprocessor would split the macro's
        // arguments at the comma inside the braces.
        QCOMPARE(block.runs, (QStringList{mi, shavad}));
        QCOMPARE(block.direction, pdf::Direction::rtl);
        QCOMPARE(block.align, pdf::HAlign::right);

        const pdf::Font face = PdfFonts::regular();
        QList<quint32> drawn = glyphsOf(block.text, face);
        // Shaped on their own, the words end in a word-final yeh and begin with an initial sheen,
        // which are the forms the ZWNJ must produce inside one string.
        const QList<quint32> apart = glyphsOf(shavad, face) + glyphsOf(mi, face);
        const QList<quint32> joined = glyphsOf(mi + shavad, face);
        // Any glyph HarfBuzz leaves for the ZWNJ is one that draws nothing: drop glyphs that
        // appear in neither word.
        drawn.erase(std::remove_if(drawn.begin(), drawn.end(), [&](quint32 g) { return !apart.contains(g); }),
                    drawn.end());
        QList<quint32> expected = apart;
        QList<quint32> connected = joined;
        // Sorting leaves only the question of which glyphs occur and how often, so the order in
        // which the layout returns its runs does not matter.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        std::sort(connected.begin(), connected.end());
        QCOMPARE(drawn, expected);
        QVERIFY(connected != expected); // without the ZWNJ the yeh joins the next letter
    }
};

// The tests here change process-wide paths and read process-wide counters, so each one counts on
// starting with the faces not yet loaded.
class PdfFontsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, so a path set by one test does not
    // reach the next.
    void init() { doctest::useAssets(); }
    // Puts the assets back after the last test, which may have set its own paths, for whatever
    // runs later in the same process.
    void cleanupTestCase() { doctest::useAssets(); }

    void twoDocumentsAtOnceReadEachFontOnce() {
        // Both builds are requested before either is awaited, so they can need the faces at the
        // same time.
        auto invoice = ProfessionalBillPdf::buildBytes(std::nullopt, std::nullopt, QStringLiteral("t"),
                                                       QStringLiteral("s"), std::nullopt, sampleTransaction());
        auto report = CreditReportPdf::buildBytes(QJsonObject());
        QVERIFY(awaitTask(std::move(invoice)).startsWith("%PDF"));
        QVERIFY(awaitTask(std::move(report)).startsWith("%PDF"));
        // One read for the regular face and one for the bold. If each document read both for
        // itself, the count would be 4.
        QCOMPARE(PdfFonts::assetReads(), 2);
        QVERIFY(PdfFonts::bold() != PdfFonts::regular());
        QCOMPARE(PdfFonts::bold().weight, int(QFont::Bold));
    }

    // The faces load and register on the document thread, started ahead of the first
    // document (as the application does after its first frame) or by the first document
    // itself: the thread asking for a document never reads a font file.
    void facesLoadOnTheDocumentThread_data() {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("prepared after the first frame") << true;
        QTest::newRow("asked for by the first document") << false;
    }
    void facesLoadOnTheDocumentThread() {
        QFETCH(bool, prepared);
        QVERIFY(!PdfFonts::isLoaded());
        if (prepared) {
            PdfFonts::prepareInBackground();
            // The load finishes on another thread, so this test keeps its event loop running until
            // the faces are reported loaded.
            QVERIFY(processEventsUntil([] { return PdfFonts::isLoaded(); }));
        }
        QThread *const loader = PdfFonts::loadedOn();
        // Checked only in the prepared row; in the other one nothing has asked for the faces yet.
        QVERIFY(!prepared || (loader && loader != QThread::currentThread()));
        auto invoice = ProfessionalBillPdf::buildBytes(std::nullopt, std::nullopt, QStringLiteral("کالا"),
                                                       QStringLiteral("s"), std::nullopt, sampleTransaction());
        QVERIFY(awaitTask(std::move(invoice)).startsWith("%PDF"));
        QVERIFY(PdfFonts::loadedOn() && PdfFonts::loadedOn() != QThread::currentThread());
        // In the prepared row this also shows that the build reused the faces loaded ahead of it.
        QCOMPARE(PdfFonts::assetReads(), 2);
    }

    // A missing bold face is tolerated: bold() answers with the regular face, including its normal
    // weight, and documents are still built.
    void withoutBoldAssetBoldTextUsesRegularFace() {
        PdfFonts::setAssetPaths(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"), QStringLiteral(":/fonts/absent.ttf"));
        QCOMPARE(PdfFonts::bold(), PdfFonts::regular());
        QCOMPARE(PdfFonts::bold().weight, int(QFont::Normal));
        const pdf::Document doc = ProfessionalBillPdf::buildDocument(std::nullopt, std::nullopt, QStringLiteral("t"),
                                                                     QString(), std::nullopt, sampleTransaction());
        const pdf::Node *title = doctest::content(doc).find(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->style.font, PdfFonts::regular());
        QVERIFY(awaitTask(CreditReportPdf::buildBytes(QJsonObject())).startsWith("%PDF"));
    }

    void logoDrawnOnlyWhenItLoads() {
        QTemporaryDir dir;
        const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(logoPath));

        // A missing logo is no error: the bill simply has no logo node, and the report is still
        // built.
        PdfLogo::setAssetPath(dir.filePath(QStringLiteral("absent.png")));
        const Transaction tx = sampleTransaction();
        pdf::Document doc = ProfessionalBillPdf::buildDocument(std::nullopt, std::nullopt, QStringLiteral("t"),
                                                               QString(), std::nullopt, tx);
        QVERIFY(!doctest::content(doc).find(QStringLiteral("logo")));
        QVERIFY(awaitTask(CreditReportPdf::buildBytes(QJsonObject())).startsWith("%PDF"));

        PdfLogo::setAssetPath(logoPath); // a failed load kept nothing: the next build tries again
        doc = ProfessionalBillPdf::buildDocument(std::nullopt, std::nullopt, QStringLiteral("t"), QString(),
                                                 std::nullopt, tx);
        const pdf::Node *logo = doctest::content(doc).find(QStringLiteral("logo"));
        QVERIFY(logo);
        // The drawn width is 34 although the picture is 64 pixels wide, so the layout sets the
        // size. An unset width would read as 0 and fail the comparison.
        QCOMPARE(logo->width.value_or(0), 34.0);
        QCOMPARE(logo->radius, 7.0);
    }

    // The regular face has no substitute, even with the bold one present. The build fails with a
    // StateError that reaches the awaiting caller, and a build made after the right paths are set
    // succeeds.
    void missingRegularFontFailsTheBuildUntilItLoads() {
        PdfFonts::setAssetPaths(QStringLiteral(":/fonts/absent.ttf"), QStringLiteral(":/fonts/Vazirmatn-Bold.ttf"));
        QVERIFY_THROWS_EXCEPTION(StateError, awaitTask(CreditReportPdf::buildBytes(QJsonObject())));
        PdfFonts::setAssetPaths(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"),
                                QStringLiteral(":/fonts/Vazirmatn-Bold.ttf"));
        QVERIFY(awaitTask(CreditReportPdf::buildBytes(QJsonObject())).startsWith("%PDF"));
    }
};

#include "pdf_text_test.moc"
TESSARO_TEST(PdfTextTest)
TESSARO_TEST(PdfFontsTest)
