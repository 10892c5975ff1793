#include "document_test_support.h"

#include "core/export/file_save_share.h"
#include "core/utils/number_format.h"
#include "features/credit/domain/advanced_inquiry_document.h"
#include "features/credit/domain/advanced_inquiry_texts.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

InquiryResultItem readResult(const QByteArray &json) {
    return InquiryResultItem::fromJson(QJsonDocument::fromJson(json).object());
}

QStringList column(const pdf::Node &table, int index) {
    QStringList out;
    for (int r = 0; r < int(table.children.size()); ++r) out.append(doctest::cellText(table, r, index));
    return out;
}

const pdf::Node &rowsOf(const pdf::Node &section) { return *section.find(QStringLiteral("rows")); }

// A text as compared with what the extractor gives: squeezed, and without the colons it
// moves across a run of digits («تاریخ صدور: ۱۴۰۳» comes out as «تاریخ صدور ۱۴۰۳ :»).
QString readable(const QString &text) { return doctest::squeezed(text).remove(QLatin1Char(':')); }

// Below the title block's last line and above the first section's heading, in points from
// the page's top.
constexpr double kTitleBlockBottom = 170;

} // namespace

// The advanced inquiry's result document: its model, its drawn text and its file name.
class AdvancedInquiryPdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { doctest::useAssets(); }

    void titleFileNameAndText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("manual") << QString() << AdvancedInquiryTexts::title
                                << QStringLiteral("advanced_inquiry_manual.pdf");
        QTest::newRow("Persian name") << QStringLiteral("مریم رضایی")
                                      << AdvancedInquiryTexts::title + QStringLiteral(" — مریم رضایی")
                                      << QStringLiteral("advanced_inquiry_مریم رضایی.pdf");
        QTest::newRow("slashes") << QStringLiteral("a/b\\فروشگاه")
                                 << AdvancedInquiryTexts::title + QStringLiteral(" — a/b\\فروشگاه")
                                 << QStringLiteral("فروشگاه.pdf");
    }
    void titleFileNameAndText() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QCOMPARE(desktopSaveFileName(advancedInquiryFileName(name), QStringLiteral("pdf")), fileName);
        QCOMPARE(advancedInquiryDocumentTitle(name), title);
        AdvancedInquiryResponse response;
        response.totalChargedRials = 25009;
        response.results.append(
            readResult("{\"type\":\"card_info\",\"success\":true,\"data\":{\"name\":\"\u0645\u0631\u06cc\u0645\"}}"));
        const AdvancedInquiryDocumentFacts facts{name, QString(), QString(),
                                                 QDateTime(QDate(2024, 3, 20), QTime(9, 5))};
        const pdf::Document document = buildAdvancedInquiryDocument(response, facts);
        const pdf::Node &root = doctest::content(document);
        QCOMPARE(root.find(QStringLiteral("title"))->text, title);
        QCOMPARE(root.find(QStringLiteral("total"))->text,
                 AdvancedInquiryTexts::totalPrefix + formatCoinsFromToman(2500));
        const QByteArray bytes = awaitTask(buildAdvancedInquiryPdf(response, facts));
        QVERIFY(bytes.startsWith("%PDF"));
        const QString text = doctest::squeezed(doctest::extractedText(bytes));
        QVERIFY(text.contains(doctest::squeezed(AdvancedInquiryTexts::title)));
        QVERIFY(text.contains(doctest::squeezed(label(AdvancedInquiryType::cardInfo))));
        QVERIFY(text.contains(doctest::squeezed(AdvancedInquiryTexts::cardOwner)));
    }

    void sectionRows() {
        // Three tax records: twelve rows numbered in Persian digits.
        const pdf::Node tax =
            buildAdvancedInquirySection(readResult("{\"type\":\"tax_records\",\"success\":true,\"data\":{\"records\":[{"
                                                   "\"name\":\"a\"},{\"economicCode\":\"12\"},"
                                                   "{\"registration_step\":\"s\"}]}}"));
        const QStringList labels = column(rowsOf(tax), 0);
        QCOMPARE(labels.size(), 12);
        QCOMPARE(labels.at(0), QStringLiteral("رکورد ۱ — نام"));
        QCOMPARE(labels.at(5), QStringLiteral("رکورد ۲ — کد اقتصادی"));
        QCOMPARE(labels.at(11), QStringLiteral("رکورد ۳ — مرحله ثبت"));
        QCOMPARE(column(rowsOf(tax), 1).at(5), QStringLiteral("۱۲"));
        // A failed result without a text.
        const pdf::Node failed = buildAdvancedInquirySection(readResult("{\"type\":\"enamad\",\"success\":false}"));
        QCOMPARE(column(rowsOf(failed), 0), QStringList{AdvancedInquiryTexts::failed});
        QCOMPARE(column(rowsOf(failed), 1), QStringList{AdvancedInquiryTexts::failedWithoutText});
        QCOMPARE(failed.find(QStringLiteral("heading"))->textStrings(),
                 QStringList{label(AdvancedInquiryType::enamad)});
        // A licence without province and city.
        const QList<QPair<QString, QString>> licence =
            inquiryDocumentRows(readResult("{\"type\":\"license\",\"success\":true,\"data\":{}}"));
        QCOMPARE(licence.last(), qMakePair(AdvancedInquiryTexts::provinceCity, QStringLiteral(" / ")));
        // Rials to Toman, grouped: the fraction dropped, or rounded for the loans.
        const pdf::Node cheques = buildAdvancedInquirySection(
            readResult("{\"type\":\"unpaid_cheque\",\"success\":true,\"data\":{\"count\":2,\"sum_amount\":123459}}"));
        QCOMPARE(column(rowsOf(cheques), 1).at(1), QStringLiteral("۱۲٬۳۴۵"));
        const pdf::Node loans =
            buildAdvancedInquirySection(readResult("{\"type\":\"active_loans\",\"success\":true,\"data\":{\"count\":1,"
                                                   "\"info\":{\"debt_total_amount\":1234567.0}}}"));
        QCOMPARE(column(rowsOf(loans), 1).at(2), QStringLiteral("۱۲۳٬۴۵۷"));
        // A bounced cheque's amount is grouped; its identifier stays one run of digits.
        const QList<QPair<QString, QString>> pro = inquiryDocumentRows(
            readResult("{\"type\":\"unpaid_cheque_pro\",\"success\":true,\"data\":{\"count\":1,\"cheque_list\":"
                       "[{\"cheque_id\":\"111110010007700\",\"amount\":\"25000000\"}]}}"));
        QCOMPARE(toPersianNumeral(pro.at(3).second), QStringLiteral("۱۱۱۱۱۰۰۱۰۰۰۷۷۰۰"));
        QCOMPARE(pro.at(4).second, QStringLiteral("۲۵٬۰۰۰٬۰۰۰"));
        // An empty list of tax records: the heading and no row.
        const pdf::Node none = buildAdvancedInquirySection(
            readResult("{\"type\":\"tax_records\",\"success\":true,\"data\":{\"records\":[]}}"));
        QVERIFY(none.find(QStringLiteral("heading")));
        QCOMPARE(rowsOf(none).children.size(), size_t(0));
    }

    // The title block reads, as a reader copies it out of the page: the title, the date and
    // time of issue, the national id asked about (when one was), the issuer and the total,
    // set against the right edge where the right-to-left page begins; the amounts grouped.
    void theTitleBlockStandsRightWithItsFacts_data() {
        QTest::addColumn<QString>("nationalId");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("absent");
        const QString date = QStringLiteral("تاریخ صدور: ۱۴۰۳/۰۱/۰۱ ساعت ۰۹:۰۵");
        QTest::newRow("a person, a shop")
            << QStringLiteral("0012345678") << QStringLiteral("فروشگاه نمونه")
            << QStringList{date, QStringLiteral("کد ملی: ۰۰۱۲۳۴۵۶۷۸"), QStringLiteral("صادرکننده: فروشگاه نمونه")}
            << QStringList{};
        QTest::newRow("no national id asked, no name")
            << QString() << QStringLiteral("  ") << QStringList{date, QStringLiteral("صادرکننده: تسارو")}
            << QStringList{AdvancedInquiryTexts::documentNationalId.trimmed()};
    }
    void theTitleBlockStandsRightWithItsFacts() {
        QFETCH(QString, nationalId);
        QFETCH(QString, issuer);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);
        AdvancedInquiryResponse response;
        response.totalChargedRials = 500000;
        response.results.append(
            readResult("{\"type\":\"unpaid_cheque\",\"success\":true,\"data\":{\"count\":1,\"sum_amount\":1250009}}"));
        const AdvancedInquiryDocumentFacts facts{QStringLiteral("مریم رضایی"), nationalId, issuer,
                                                 QDateTime(QDate(2024, 3, 20), QTime(9, 5, 40))};
        const QByteArray bytes = awaitTask(buildAdvancedInquiryPdf(response, facts));
        doctest::dump(QStringLiteral("advanced_inquiry_title.pdf"), bytes);
        const QString text = readable(doctest::extractedText(bytes));
        for (const QString &line : lines) QVERIFY2(text.contains(readable(line)), qPrintable(line));
        for (const QString &word : absent) QVERIFY2(!text.contains(readable(word)), qPrintable(word));
        QVERIFY(text.contains(readable(AdvancedInquiryTexts::totalPrefix + formatCoinsFromToman(50000))));
        // 1,250,009 rials: 125,000 Toman, grouped.
        QVERIFY(text.contains(QStringLiteral("۱۲۵٬۰۰۰")));
        QVERIFY(!text.contains(QStringLiteral("۱۲۵۰۰۰")));
        // Against the right edge: a band along the left margin holds nothing of the block,
        // while the right half holds every line's start.
        const QRectF leftBand(0, 0, 230, kTitleBlockBottom);
        QCOMPARE(doctest::squeezed(doctest::extractedTextIn(bytes, 1, leftBand)), QString());
        const QString right = readable(doctest::extractedTextIn(bytes, 1, QRectF(297, 0, 298, kTitleBlockBottom)));
        for (const QString &line : lines) QVERIFY2(right.contains(readable(line)), qPrintable(line));
        QVERIFY(right.contains(doctest::squeezed(AdvancedInquiryTexts::title)));
    }
};

TESSARO_TEST(AdvancedInquiryPdfTest)
#include "advanced_inquiry_pdf_test.moc"
