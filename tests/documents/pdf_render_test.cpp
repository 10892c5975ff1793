#include "document_test_support.h"
#include "sample_documents.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/professional_bill_pdf.h"
#include "core/export/report_detail_pdf.h"
#include "core/export/report_pdf_export.h"
#include "core/utils/number_format.h"
#include "features/credit/domain/advanced_inquiry_document.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <mutex>
#include <set>
#include <tuple>

namespace renderSamples = sample_documents;
using namespace pdf;

namespace {

ReportSnapshot detailReport(int entries) {
    QList<Transaction> list;
    for (int i = 1; i <= entries; ++i) {
        Transaction t;
        t.id = i;
        t.amount = 1000 + i;
        t.type = i % 2 ? TransactionType::credit : TransactionType::debit;
        t.transactionDate = QDateTime(QDate(2024, 4, 1), QTime(9, 0)).addDays(i % 40);
        t.counterpartyHash = QStringLiteral("H%1").arg(i % 7);
        t.counterpartyName = QStringLiteral("مشتری %1").arg(i % 7);
        t.status = TransactionStatus::synced;
        if (i % 3 == 0) t.description = QStringLiteral("شرح");
        list.append(t);
    }
    return ReportSnapshot::build(ReportKind::transactions, QDateTime(QDate(2024, 3, 24), QTime(0, 0)),
                                 QDateTime(QDate(2024, 5, 20), QTime(0, 0)), list, QList<ReportQuickRecord>());
}

TextStyle styleOf(double size, bool bold = false) {
    return {bold ? PdfFonts::bold() : PdfFonts::regular(), size, 0xFF000000};
}

// Rows nested in boxes in rows, each level with a text beside the next: every level's width
// is asked for by every level above it.
Node nested(int depth) {
    Node inner = text(QStringLiteral("برگ"), styleOf(9), HAlign::right, Direction::rtl);
    for (int level = 0; level < depth; ++level) {
        Node holder =
            box(row({text(QStringLiteral("سطح %1").arg(level), styleOf(8 + level % 3), HAlign::left, Direction::rtl),
                     std::move(inner)},
                    MainAxis::spaceBetween, CrossAxis::center));
        holder.padding = Edges::all(1);
        inner = std::move(holder);
    }
    return inner;
}

constexpr QRgb kBar = 0xFF1B3A5C;

Document onePage(std::vector<Node> content, bool flowing = false) {
    Page page;
    page.margins = Edges::all(28);
    page.multiPage = flowing;
    page.content = std::move(content);
    Document document;
    document.pages.push_back(std::move(page));
    return document;
}

Document invoice(const Transaction &tx) {
    return ProfessionalBillPdf::buildDocument(renderSamples::buyerNationalId(), renderSamples::buyerPhone(),
                                              QStringLiteral("فاکتور فروش"), renderSamples::sellerName(),
                                              renderSamples::sellerPhone(), tx);
}

// The faces and sizes the document draws text in.
int stylesOf(const Document &document) {
    std::set<std::tuple<QString, int, double>> styles;
    const auto take = [&styles](const Node &node) {
        for (const Node *t : node.texts()) styles.emplace(t->style.font.family, t->style.font.weight, t->style.size);
    };
    for (const Page &page : document.pages) {
        for (const Node &node : page.content) take(node);
        for (const Node &node : page.runningHeader) take(node);
        if (page.footer) take(page.footer(1));
    }
    return int(styles.size());
}

// Notes what each render worked out while it is alive.
class Renders {
public:
    Renders() {
        setRenderObserver([this](const RenderStats &stats) {
            const std::lock_guard lock(m_mutex);
            m_stats.push_back(stats);
        });
    }
    ~Renders() { setRenderObserver({}); }

    std::vector<RenderStats> stats() const {
        const std::lock_guard lock(m_mutex);
        return m_stats;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RenderStats> m_stats;
};

// The first picture embedded in the PDF: its size in pixels and its RGB bytes, row by row.
struct EmbeddedPicture {
    QSize size;
    QByteArray rgb;
};

EmbeddedPicture firstPicture(const QByteArray &pdfBytes) {
    static const QRegularExpression dictionary(
        QStringLiteral("/Subtype\\s*/Image[^>]*?/Width\\s+(\\d+)[^>]*?/Height\\s+(\\d+)[^>]*?>>\\s*stream\\r?\\n"));
    const QString latin = QString::fromLatin1(pdfBytes);
    const QRegularExpressionMatch match = dictionary.match(latin);
    if (!match.hasMatch()) return {};
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    const qsizetype start = match.capturedEnd();
    const QByteArray deflated = pdfBytes.mid(start, pdfBytes.indexOf("endstream", start) - start);
    const quint32 expected = quint32(size.width() * size.height() * 3);
    QByteArray framed(4, '\0'); // qUncompress reads the expected length first, big-endian
    qToBigEndian(expected, framed.data());
    return {size, qUncompress(framed + deflated)};
}

QColor pixelAt(const EmbeddedPicture &picture, int x, int y) {
    const qsizetype at = (qsizetype(y) * picture.size.width() + x) * 3;
    if (at + 2 >= picture.rgb.size()) return {};
    return QColor(uchar(picture.rgb[at]), uchar(picture.rgb[at + 1]), uchar(picture.rgb[at + 2]));
}

} // namespace

// Measuring while drawing: each node's width once and its height once per width, one
// font per face and size, a text shaped once however often it stands; and the documents
// drawn on a worker.
class PdfRenderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }

    void everyNodeIsMeasuredOncePerWidth_data() {
        QTest::addColumn<int>("document");
        QTest::newRow("nested rows") << 0;
        QTest::newRow("invoice of 25 lines") << 1;
        QTest::newRow("credit report") << 2;
        QTest::newRow("detail report") << 3;
    }

    void everyNodeIsMeasuredOncePerWidth() {
        QFETCH(int, document);
        const Document doc = document == 0   ? onePage({nested(14), nested(14)}, true)
                             : document == 1 ? invoice(renderSamples::longInvoice(25))
                             : document == 2 ? CreditReportPdf::buildDocument(renderSamples::creditReport())
                                             : buildReportDetailDocument(detailReport(120), PdfFonts::regular());
        const Renders renders;
        QVERIFY(renderPdf(doc).startsWith("%PDF"));
        QCOMPARE(renders.stats().size(), size_t(1));
        const RenderStats stats = renders.stats().front();
        QVERIFY(stats.measures > 0);
        QCOMPARE(stats.repeatedMeasures, 0);
        QCOMPARE(stats.fonts, stylesOf(doc));
    }

    void nestedRowsMeasureEachLevelOnce() {
        // 30 levels of a text and a box each, twice: a measure per node is about 4 per
        // level; measuring each subtree again at every level above it would be hundreds.
        const Document doc = onePage({nested(30), nested(30)});
        const Renders renders;
        renderPdf(doc);
        const RenderStats stats = renders.stats().front();
        QCOMPARE(stats.repeatedMeasures, 0);
        QVERIFY2(stats.measures <= 2 * 30 * 6 + 10, qPrintable(QString::number(stats.measures)));
    }

    void aTextIsShapedOncePerWidth() {
        // The same words in 60 blocks of the same style: shaped once; a narrow copy that wraps
        // once more.
        std::vector<Node> blocks;
        for (int i = 0; i < 60; ++i)
            blocks.push_back(text(QStringLiteral("جمع کل مبلغ فاکتور"), styleOf(10), HAlign::right, Direction::rtl));
        Node narrow = box(text(QStringLiteral("جمع کل مبلغ فاکتور"), styleOf(10), HAlign::right, Direction::rtl));
        narrow.width = 30;
        blocks.push_back(narrow);
        blocks.push_back(narrow);
        const Renders renders;
        renderPdf(onePage(std::move(blocks)));
        const RenderStats stats = renders.stats().front();
        QCOMPARE(stats.layouts, 2);
        QCOMPARE(stats.fonts, 1);
    }

    // A line of words and figures is shaped in pieces of one direction each, and each piece
    // once however many lines it stands in: thirty amounts beside the same words are thirty-one
    // shapings.
    void wordsBesideFiguresAreShapedOnce() {
        std::vector<Node> blocks;
        for (int i = 0; i < 30; ++i)
            blocks.push_back(text(formatAmount(qint64(1000 + 37 * i)) + QStringLiteral(" تومان • بستانکار • ثبت شده"),
                                  styleOf(9), HAlign::right, Direction::rtl));
        const Renders renders;
        const QByteArray bytes = renderPdf(onePage(std::move(blocks)));
        QCOMPARE(renders.stats().front().layouts, 31);
        QCOMPARE(doctest::mutoolText(bytes).count(QStringLiteral("تومان • بستانکار • ثبت شده")), 30);
    }

    // The pieces of a line stand where the line's own layout puts its characters: the same
    // line with a short second line (which keeps a block whole) places every character of
    // the first alike, and MuPDF reads them in the same order. Lines whose pieces would shape
    // otherwise alone (the « • » after a Latin word is shaped as Latin; brackets pair across the
    // line; a tab stops from the line's start) stay whole.
    void aLineInPiecesStandsAsTheWholeLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<int>("pieces");
        QTest::newRow("amount first") << QStringLiteral("۱۲۳٬۴۵۶ تومان • بستانکار • ثبت شده") << Direction::rtl << 2;
        QTest::newRow("Latin digits last")
            << QStringLiteral("خرید کالا • فروش اقساطی شماره 642") << Direction::rtl << 2;
        QTest::newRow("figures between words") << QStringLiteral("قسط ۲ از ۱۲ • ۵۰٬۰۰۰ تومان") << Direction::rtl << 7;
        QTest::newRow("left to right") << QStringLiteral("Total: ۱۲۳ تومان") << Direction::ltr << 2;
        QTest::newRow("Latin word first") << QStringLiteral("Tessaro • تراکنش\u200cهای عادی") << Direction::rtl << 1;
        QTest::newRow("brackets") << QStringLiteral("(۱۲ قسط) ۵۰٬۰۰۰ تومان") << Direction::rtl << 1;
        QTest::newRow("tab") << QStringLiteral("قسط ۲\t۵۰٬۰۰۰ تومان") << Direction::rtl << 1;
    }

    void aLineInPiecesStandsAsTheWholeLine() {
        QFETCH(QString, line);
        QFETCH(Direction, direction);
        QFETCH(int, pieces);
        const auto firstLine = [&](const QString &content, int layouts) {
            const Renders renders;
            const QByteArray bytes = renderPdf(onePage({text(content, styleOf(11), HAlign::right, direction)}));
            [&] { QCOMPARE(renders.stats().front().layouts, layouts); }();
            QList<doctest::PlacedCharacter> characters = doctest::mutoolCharacters(bytes);
            characters.removeIf([&](const doctest::PlacedCharacter &c) { return c.y > characters.front().y + 1; });
            return characters;
        };
        const QList<doctest::PlacedCharacter> inPieces = firstLine(line, pieces);
        const QList<doctest::PlacedCharacter> whole = firstLine(line + QStringLiteral("\n."), 1);
        QCOMPARE(inPieces.size(), whole.size());
        QVERIFY(!whole.isEmpty());
        for (qsizetype i = 0; i < whole.size(); ++i) {
            QCOMPARE(inPieces[i].text, whole[i].text);
            QVERIFY2(std::abs(inPieces[i].x - whole[i].x) < 0.05 && std::abs(inPieces[i].y - whole[i].y) < 0.01,
                     qPrintable(QStringLiteral("%1 at %2,%3 instead of %4,%5")
                                    .arg(whole[i].text)
                                    .arg(inPieces[i].x)
                                    .arg(inPieces[i].y)
                                    .arg(whole[i].x)
                                    .arg(whole[i].y)));
        }
    }

    void detailDrawingReusesWhatPagingMeasured() {
        // Cutting the pages measured every block; drawing shapes only the page numbers it
        // had not measured.
        LayoutCache cache;
        const Document doc = buildReportDetailDocument(detailReport(120), PdfFonts::regular(), &cache);
        QVERIFY(doc.pages.size() > 2);
        const Renders renders;
        renderPdf(doc, &cache);
        const RenderStats stats = renders.stats().front();
        QCOMPARE(stats.repeatedMeasures, 0);
        QCOMPARE(stats.fonts, 0);
        QVERIFY2(stats.layouts < int(doc.pages.size()), qPrintable(QString::number(stats.layouts)));
    }

    // A page's text goes to the PDF as one text object, drawn above the page's shapes, and its
    // rules of one colour as one path; the text still reads as typed, in poppler and in MuPDF
    // (which takes glyphs in the order they come).
    void aPageOfLinesAndRulesIsFewOperations() {
        std::vector<Node> blocks;
        for (int i = 0; i < 30; ++i) {
            blocks.push_back(
                text(QStringLiteral("مشتری %1 • ۱۲٬۵۰۰ تومان • کالا").arg(toPersianNumeral(QString::number(i))),
                     styleOf(9), HAlign::right, Direction::rtl));
            blocks.push_back(rule(1, 0xFFE0E0E0));
        }
        const QByteArray bytes = renderPdf(onePage(std::move(blocks)));
        const QByteArray operators = doctest::pageOperators(bytes);
        static const QRegularExpression textObject(QStringLiteral("(^|\\s)BT(\\s|$)"));
        static const QRegularExpression fill(QStringLiteral("(^|\\s)f(\\s|$)"));
        QCOMPARE(QString::fromLatin1(operators).count(textObject), 1);
        QCOMPARE(QString::fromLatin1(operators).count(fill), 1);
        QVERIFY(operators.lastIndexOf(" re") < operators.indexOf("BT"));
        const QString poppler = doctest::extractedText(bytes);
        const QString mupdf = doctest::mutoolText(bytes);
        for (const QString &word : {QStringLiteral("مشتری"), QStringLiteral("۱۲٬۵۰۰"), QStringLiteral("تومان")}) {
            QCOMPARE(poppler.count(word), 30);
            QCOMPARE(mupdf.count(word), 30);
        }
    }

    // Text stands above the shapes of its page, whatever is drawn after it: a white title on a
    // dark bar stays readable with black text and another bar after it.
    void textStandsAboveTheShapes() {
        Node title = box(text(QStringLiteral("عنوان سند"), TextStyle{PdfFonts::regular(), 16, 0xFFFFFFFF},
                              HAlign::right, Direction::rtl));
        title.background = kBar;
        title.padding = Edges::all(8);
        title.fill = true;
        const QImage page = doctest::pageImage(renderPdf(
            onePage({title, text(QStringLiteral("متن"), styleOf(10), HAlign::right, Direction::rtl), rule(10, kBar)})));
        QVERIFY(!page.isNull());
        // The title's bar is the first run of rows with the bar's colour; inside it, the title's
        // glyphs are light.
        QRect bar;
        for (int y = 0; y < page.height() && (bar.isNull() || y <= bar.bottom() + 1); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) == QColor::fromRgb(kBar)) bar |= QRect(x, y, 1, 1);
        QVERIFY(bar.height() > 20);
        int light = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            for (int x = bar.left(); x <= bar.right(); ++x) light += qGray(page.pixel(x, y)) > 200;
        QVERIFY2(light > 30, qPrintable(QString::number(light)));
    }

    // A character no face has is left to pango (it draws a box for it), between fills held
    // back to be drawn as one: both fills stay where they were, and the words around the box
    // read.
    void aMissingCharacterKeepsWhatIsHeldAroundIt() {
        const QByteArray bytes = renderPdf(onePage(
            {rule(20, 0xFFFF0000), text(QStringLiteral("سلام \u2603 دنیا"), styleOf(12), HAlign::right, Direction::rtl),
             rule(20, 0xFFFF0000)}));
        const QImage page = doctest::pageImage(bytes);
        QVERIFY(!page.isNull());
        int red = 0;
        for (int y = 0; y < page.height(); ++y) red += page.pixelColor(300, y) == QColor(Qt::red);
        QVERIFY2(red >= 38 && red <= 42, qPrintable(QString::number(red))); // two fills of 20 points
        const QString poppler = doctest::extractedText(bytes);
        QVERIFY(poppler.contains(QStringLiteral("سلام")));
        QVERIFY(poppler.contains(QStringLiteral("دنیا")));
    }

    void documentsAreDrawnOnAWorker_data() {
        QTest::addColumn<int>("document");
        QTest::newRow("invoice") << 0;
        QTest::newRow("credit report") << 1;
        QTest::newRow("period report") << 2;
        QTest::newRow("detail report") << 3;
        QTest::newRow("advanced inquiry") << 4;
    }

    void documentsAreDrawnOnAWorker() {
        QFETCH(int, document);
        const Renders renders;
        QByteArray bytes;
        switch (document) {
        case 0:
            bytes = awaitTask(ProfessionalBillPdf::buildBytes(
                renderSamples::buyerNationalId(), renderSamples::buyerPhone(), QStringLiteral("فاکتور فروش"),
                renderSamples::sellerName(), renderSamples::sellerPhone(), renderSamples::creditSale()));
            break;
        case 1: bytes = awaitTask(CreditReportPdf::buildBytes(renderSamples::creditReport())); break;
        case 2: {
            MonthlyReport report;
            const DateRange range{QDateTime(QDate(2024, 3, 24), QTime(0, 0)),
                                  QDateTime(QDate(2024, 5, 20), QTime(0, 0))};
            report.months = reportMonthsOf(range);
            report.months[1].credit = 1000;
            report.months[1].debit = 200;
            bytes = awaitTask(ReportPdfExport().buildPeriodSummaryBytes(range, report));
            break;
        }
        case 3: bytes = awaitTask(buildReportDetailPdf(detailReport(40))); break;
        default: {
            AdvancedInquiryResponse response;
            response.totalChargedRials = 25009;
            bytes = awaitTask(buildAdvancedInquiryPdf(
                response, {QStringLiteral("علی"), QString(), QString(), QDateTime(QDate(2024, 3, 20), QTime(9, 0))}));
        }
        }
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(renders.stats().size(), size_t(1));
        QVERIFY(renders.stats().front().thread);
        QVERIFY(renders.stats().front().thread != QThread::currentThread());
    }

    void picturesAreEmbeddedAtPrintResolution_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSizeF>("drawn");
        QTest::addColumn<QSize>("embedded");
        // 300 dots per inch of the drawn size at most; a smaller picture is embedded as it is.
        QTest::newRow("a large logo drawn small") << QSize(512, 512) << QSizeF(34, 34) << QSize(142, 142);
        QTest::newRow("a wide picture in a square") << QSize(600, 300) << QSizeF(36, 36) << QSize(150, 75);
        QTest::newRow("a small picture") << QSize(40, 20) << QSizeF(34, 34) << QSize(40, 20);
    }

    void picturesAreEmbeddedAtPrintResolution() {
        QFETCH(QSize, source);
        QFETCH(QSizeF, drawn);
        QFETCH(QSize, embedded);
        QImage picture(source, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < source.height(); ++y)
            for (int x = source.width() / 2; x < source.width(); ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
        const QByteArray bytes =
            renderPdf(onePage({text(QStringLiteral("لوگو"), styleOf(10), HAlign::right, Direction::rtl),
                               image(picture, drawn.width(), drawn.height(), 4)}));
        const EmbeddedPicture found = firstPicture(bytes);
        QCOMPARE(found.size, embedded);
        // Colours and sides kept: red at the left edge, blue at the right, top and bottom.
        for (const int y : {0, embedded.height() - 1}) {
            QCOMPARE(pixelAt(found, 0, y), QColor(Qt::red));
            QCOMPARE(pixelAt(found, embedded.width() - 1, y), QColor(Qt::blue));
        }
        // The next documents draw from the same scaled pixels.
        QCOMPARE(firstPicture(renderPdf(onePage({image(picture, drawn.width(), drawn.height(), 4)}))).rgb, found.rgb);
    }

    void documentsShareOneWorkerThread() {
        // Whichever documents are asked for, at once or one after another, one thread draws
        // them all: the fonts it loaded stay loaded for the next.
        const Renders renders;
        auto invoiceBytes = ProfessionalBillPdf::buildBytes(
            sample_documents::buyerNationalId(), sample_documents::buyerPhone(), QStringLiteral("فاکتور فروش"),
            sample_documents::sellerName(), sample_documents::sellerPhone(), sample_documents::creditSale());
        auto reportBytes = CreditReportPdf::buildBytes(sample_documents::creditReport());
        auto detailBytes = buildReportDetailPdf(detailReport(30));
        QVERIFY(awaitTask(std::move(detailBytes)).startsWith("%PDF"));
        QVERIFY(awaitTask(std::move(invoiceBytes)).startsWith("%PDF"));
        QVERIFY(awaitTask(std::move(reportBytes)).startsWith("%PDF"));
        QVERIFY(awaitTask(CreditReportPdf::buildBytes(sample_documents::creditReport())).startsWith("%PDF"));
        const std::vector<RenderStats> stats = renders.stats();
        QCOMPARE(stats.size(), size_t(4));
        QVERIFY(stats.front().thread && stats.front().thread != QThread::currentThread());
        for (const RenderStats &each : stats) QCOMPARE(each.thread, stats.front().thread);
    }

    void aFailedBuildOnTheWorkerThrowsToTheCaller() {
        std::function<Document(LayoutCache &)> build = [](LayoutCache &) -> Document {
            throw StateError(QStringLiteral("pdf_font_unavailable"));
        };
        QVERIFY_THROWS_EXCEPTION(StateError, awaitTask(renderPdfOnWorker(std::move(build))));
    }
};

TESSARO_TEST(PdfRenderTest)
#include "pdf_render_test.moc"
