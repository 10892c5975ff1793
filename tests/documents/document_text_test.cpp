#include "document_test_support.h"
#include "sample_documents.h"

#include "core/export/credit_report_pdf.h"
#include "core/export/document_texts.h"
#include "core/export/professional_bill_pdf.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "support/test_registry.h"

#include <QTest>

namespace samples = sample_documents;

namespace {

QByteArray invoiceBytes(const QString &title, const Transaction &tx) {
    return pdf::renderPdf(ProfessionalBillPdf::buildDocument(samples::buyerNationalId(), samples::buyerPhone(), title,
                                                             samples::sellerName(), samples::sellerPhone(), tx));
}

QStringList pageTexts(const QByteArray &bytes) {
    QStringList pages;
    for (int p = 1; p <= doctest::pageCount(bytes); ++p)
        pages.append(doctest::squeezed(doctest::extractedText(bytes, p)));
    return pages;
}

// The words of every text block a document draws (its pages, the running header and the
// first page's footer): runs of letters, digits, marks and joiners, so a word a reader
// searches for keeps its half-spaces and loses the punctuation beside it.
QStringList wordsOf(const pdf::Document &document) {
    QStringList texts;
    for (const pdf::Page &page : document.pages) {
        for (const pdf::Node &node : page.content) texts += node.textStrings();
        for (const pdf::Node &node : page.runningHeader) texts += node.textStrings();
        if (page.footer) texts += page.footer(1).textStrings();
    }
    QStringList words;
    for (const QString &text : std::as_const(texts)) {
        QString word;
        for (const QChar ch : text + QLatin1Char(' ')) {
            if (ch.isLetterOrNumber() || ch.isMark() || ch == QChar(0x200C) || ch == QChar(0x200D)) {
                word.append(ch);
                continue;
            }
            if (!word.isEmpty() && !words.contains(word)) words.append(word);
            word.clear();
        }
    }
    return words;
}

// Extracted text without the marks of direction the extractors add.
QString withoutDirectionMarks(QString text) {
    static const QRegularExpression marks(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    return text.remove(marks);
}

QString withoutJoiners(QString text) {
    return text.remove(QChar(0x200C)).remove(QChar(0x200D));
}

// The text of one part of a page (points from the top left corner).
QString textIn(const QByteArray &bytes, int page, double x, double width) {
    return doctest::squeezed(doctest::extractedTextIn(bytes, page, QRectF(x, 0, width, pdf::kA4Height)));
}

} // namespace

class DocumentTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }

    // Sixty goods lines and a schedule: every line, the totals, the schedule and the footer
    // reach the reader, over as many pages as they need, each page with its number and, after
    // the first, the title and the items table's header above the lines it continues with.
    void longInvoiceFlowsOverPages() {
        Transaction tx = samples::longInvoice(60);
        tx.installments = samples::creditSale().installments;
        const QByteArray bytes = invoiceBytes(DocumentTexts::invoiceTitle(), tx);
        doctest::dump(QStringLiteral("invoice_60_lines.pdf"), bytes);
        const QStringList pages = pageTexts(bytes);
        QVERIFY2(pages.size() > 1, qPrintable(QString::number(pages.size())));
        const QString all = pages.join(QString());
        for (int i = 1; i <= 60; ++i) {
            // pdftotext may put the dash before or after the number it stands beside.
            const QRegularExpression row(QStringLiteral("جنس—?") + formatPersianInt(i) + QStringLiteral("(?![۰-۹])"));
            QVERIFY2(all.count(row) == 1, qPrintable(QStringLiteral("line %1").arg(i)));
        }
        const QString header = doctest::squeezed(DocumentTexts::itemDescription());
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(pages[p].endsWith(doctest::squeezed(DocumentTexts::pageNumber(p + 1))),
                     qPrintable(pages[p].right(40)));
            const qsizetype firstLine = pages[p].indexOf(QStringLiteral("جنس"));
            if (p == 0 || firstLine < 0) continue;
            QVERIFY(pages[p].startsWith(doctest::squeezed(DocumentTexts::invoiceTitle())));
            const qsizetype headerAt = pages[p].indexOf(header);
            QVERIFY2(headerAt >= 0 && headerAt < firstLine, qPrintable(QStringLiteral("page %1").arg(p + 1)));
        }
        const QString last = pages.last();
        QVERIFY(all.contains(
            doctest::squeezed(DocumentTexts::payable() + formatAmount(tx.amount) + DocumentTexts::toman())));
        for (const Installment &inst : tx.installments)
            QVERIFY(all.contains(doctest::squeezed(formatJalali(dateTimeToJalali(inst.dueDate.toLocalTime())))));
        QVERIFY(last.contains(doctest::squeezed(DocumentTexts::footer())));
    }

    // What is drawn is what a reader copies: whole words in logical order, the names
    // normalised to Persian letters, labels with their colon after them and every number in
    // Persian digits.
    void invoiceTextReadsAsDrawn() {
        const QByteArray bytes = invoiceBytes(DocumentTexts::invoiceTitle(), samples::creditSale());
        doctest::dump(QStringLiteral("invoice_credit_sale.pdf"), bytes);
        const QString text = doctest::extractedText(bytes);
        const QString all = doctest::squeezed(text);
        for (const QString &word : {QStringLiteral("علی رضایی"), QStringLiteral("تاریخ"), QStringLiteral("پرداخت"),
                                    QStringLiteral("مشکی"), QStringLiteral("خرید کالا")})
            QVERIFY2(all.contains(doctest::squeezed(word)), qPrintable(word));
        QVERIFY(text.contains(QStringLiteral("علی رضایی")));
        // A label reads "label:" from the right (the extractor may put the value before the colon);
        // drawn at the label's right, the colon would be read first.
        for (const QString &label : {QStringLiteral("کد ملی"), QStringLiteral("تلفن")}) {
            int rows = 0;
            for (const QString &line : doctest::extractedLines(bytes)) {
                if (!line.startsWith(label) && !line.startsWith(QLatin1Char(':') + label)) continue;
                ++rows;
                QVERIFY2(line.startsWith(label) && line.endsWith(QLatin1Char(':')), qPrintable(line));
            }
            QVERIFY(rows > 0);
        }
        QVERIFY(!all.contains(QChar(0x064A))); // no Arabic yeh
        QVERIFY(!all.contains(QChar(0x0643))); // no Arabic kaf
        QVERIFY2(!all.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(text));
        QVERIFY(all.contains(doctest::squeezed(DocumentTexts::installmentSettlement(6))));
        QVERIFY(all.contains(doctest::squeezed(toPersianNumeral(samples::buyerNationalId()))));
    }

    // A reader searching a document finds every word as it was typed: poppler's text as it
    // stands (the lam-alef ligature in its letters' order, the half-spaces kept). MuPDF reads
    // each glyph's own character only, not the labels of glyphs that stand for several: it
    // gives the ligature as its presentation form and has no half-space (a joiner draws no
    // glyph), so its text is compared folded (NFKC) and without joiners.
    void everyWordIsFoundAsTyped() {
        QStringList all;
        for (const auto &[name, document] : samples::models()) {
            const QByteArray bytes = pdf::renderPdf(document);
            const QString poppler = withoutDirectionMarks(doctest::extractedText(bytes));
            const QString mupdf = withoutJoiners(
                withoutDirectionMarks(doctest::mutoolText(bytes)).normalized(QString::NormalizationForm_KC));
            for (const QString &word : wordsOf(document)) {
                QVERIFY2(poppler.contains(word), qPrintable(name + QStringLiteral(": pdftotext misses ") + word));
                QVERIFY2(mupdf.contains(withoutJoiners(word)),
                         qPrintable(name + QStringLiteral(": mutool misses ") + word));
            }
            all += wordsOf(document);
        }
        // Words with the ligature and with half-spaces are among them.
        for (const QString &word : {QStringLiteral("کالا"), QStringLiteral("خلاصه"), QStringLiteral("استعلام"),
                                    QStringLiteral("شاخص\u200Cهای")})
            QVERIFY2(all.contains(word), qPrintable(word));
    }

    // The receipt of an installment payment is the invoice under the receipt's title; the
    // payments stand in the schedule, on the rows of the installments they paid.
    void receiptShowsPaymentsInTheSchedule() {
        const Transaction sale = samples::creditSale();
        const QByteArray bytes = invoiceBytes(DocumentTexts::receiptTitle(), sale);
        const QString text = doctest::extractedText(bytes);
        QVERIFY(doctest::squeezed(text).contains(doctest::squeezed(DocumentTexts::receiptTitle())));
        QVERIFY(!doctest::squeezed(text).contains(doctest::squeezed(DocumentTexts::invoiceTitle())));
        const QString all = doctest::squeezed(text);
        const qsizetype schedule = all.indexOf(doctest::squeezed(DocumentTexts::installmentsSection()));
        QVERIFY(schedule > 0);
        for (const Installment &inst : sale.installments) {
            // One row of the schedule, read from the right: number, amount, due date, status.
            const QString row = formatPersianInt(inst.number) + doctest::squeezed(formatAmount(inst.amount)) +
                                doctest::squeezed(formatJalali(dateTimeToJalali(inst.dueDate.toLocalTime()))) +
                                doctest::squeezed(inst.statusLabel());
            QVERIFY2(all.indexOf(row, schedule) > schedule, qPrintable(row));
        }
    }
};

class CreditReportTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }

    // Signed numbers read sign first; the score, counts and points in Persian digits.
    void signedNumbersReadSignFirst() {
        const QByteArray bytes = pdf::renderPdf(CreditReportPdf::buildDocument(samples::creditReport()));
        doctest::dump(QStringLiteral("credit_report.pdf"), bytes);
        const QString all = doctest::squeezed(doctest::extractedText(bytes));
        const QStringList lines = doctest::extractedLines(bytes); // a table cell stands on a line of its own
        for (const QString &number : {QStringLiteral("+۱۲"), QStringLiteral("-۸"), QStringLiteral("+۴"),
                                      QStringLiteral("-۶"), QStringLiteral("+۰"), QStringLiteral("-۴۵")}) {
            QVERIFY2(lines.contains(number), qPrintable(number));
            QVERIFY2(!lines.contains(number.mid(1) + number.front()), qPrintable(number));
        }
        QVERIFY(all.contains(QStringLiteral("۶۱۲")));
        QVERIFY(all.contains(doctest::squeezed(QStringLiteral("۱۴") + DocumentTexts::persons())));
        QVERIFY(all.contains(QRegularExpression(QStringLiteral("کدملی[۰-۹]*:"))));
        QVERIFY(!all.contains(QStringLiteral(":کدملی")));
        QVERIFY(all.contains(doctest::squeezed(QStringLiteral("علی رضایی"))));
        // Digits stay ASCII only in the codes: the hash, the deduction codes and the grade scale.
        QString rest = all;
        rest.remove(QRegularExpression(QStringLiteral("ID:[0-9a-f]+…[0-9a-f]+|PAY-[0-9]+|[A-E][1-3]")));
        QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(rest));
    }

    // Every table reads from the right: the first column at the right edge, the month's block
    // at the right of the events.
    void tablesReadFromTheRight() {
        const QByteArray bytes = pdf::renderPdf(CreditReportPdf::buildDocument(samples::creditReport()));
        const double right = pdf::kA4Width - 28;
        QString rightEdge;
        QString leftEdge;
        QString rightHalf;
        QString leftHalf;
        for (int p = 1; p <= doctest::pageCount(bytes); ++p) {
            rightEdge += textIn(bytes, p, right - 60, 60);
            leftEdge += textIn(bytes, p, 28, 60);
            rightHalf += textIn(bytes, p, pdf::kA4Width / 2, right - pdf::kA4Width / 2);
            leftHalf += textIn(bytes, p, 28, pdf::kA4Width / 2 - 28);
        }
        QVERIFY(rightEdge.contains(QStringLiteral("PAY-101"))); // deductions: the code first
        QVERIFY(!leftEdge.contains(QStringLiteral("PAY-")));
        QVERIFY(rightEdge.contains(doctest::squeezed(QStringLiteral("تنوع فروشندگان")))); // factors: the name first
        QVERIFY(rightHalf.contains(doctest::squeezed(DocumentTexts::onTime())));          // the month's block
        QVERIFY(!leftHalf.contains(doctest::squeezed(DocumentTexts::onTime())));
        QVERIFY(leftHalf.contains(doctest::squeezed(DocumentTexts::noEvents())) ||
                leftHalf.contains(QStringLiteral("قسطشماره")));
    }

    // A table continued on the next page starts it with its header row, under the page's
    // furniture (the title and the subject); every page carries its number.
    void secondPageStartsWithTableHeader() {
        const QByteArray bytes = pdf::renderPdf(CreditReportPdf::buildDocument(samples::creditReport()));
        QCOMPARE(doctest::pageCount(bytes), 2);
        const QString second = doctest::extractedText(bytes, 2);
        const QString page = doctest::squeezed(second);
        const QString furniture = doctest::squeezed(DocumentTexts::personReportTitle() + QStringLiteral("علی رضایی"));
        QVERIFY2(page.startsWith(furniture) || page.startsWith(doctest::squeezed(QStringLiteral("علی رضایی") +
                                                                                 DocumentTexts::personReportTitle())),
                 qPrintable(second));
        const QString body = page.mid(furniture.size());
        // The page's text after its furniture opens with a header row's first two labels (the
        // extractor reads the narrow last column of a row after the wide ones).
        const QList<QStringList> headers{
            {DocumentTexts::code(), DocumentTexts::explanation(), DocumentTexts::priority()},
            {DocumentTexts::question(), DocumentTexts::sellerCount(), DocumentTexts::rowNumber()},
            {DocumentTexts::factor(), DocumentTexts::description(), DocumentTexts::change(), DocumentTexts::points()}};
        const bool headed = std::any_of(headers.begin(), headers.end(), [&](const QStringList &labels) {
            return body.startsWith(doctest::squeezed(labels[0] + labels[1])) &&
                   std::all_of(labels.begin(), labels.end(),
                               [&](const QString &label) { return body.contains(doctest::squeezed(label)); });
        });
        QVERIFY2(headed, qPrintable(second));
        QVERIFY(page.endsWith(doctest::squeezed(DocumentTexts::pageNumber(2))));
    }
};

#include "document_text_test.moc"
TESSARO_TEST(DocumentTextTest)
TESSARO_TEST(CreditReportTextTest)
