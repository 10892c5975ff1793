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
        const pdf::Document document = buildAdvancedInquiryDocument(response, name);
        const pdf::Node &root = doctest::content(document);
        QCOMPARE(root.find(QStringLiteral("title"))->text, title);
        QCOMPARE(root.find(QStringLiteral("total"))->text,
                 AdvancedInquiryTexts::totalPrefix + formatCoinsFromToman(2500));
        const QByteArray bytes = awaitTask(buildAdvancedInquiryPdf(response, name));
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
        // Rials to Toman: the fraction dropped, or rounded for the loans.
        const pdf::Node cheques = buildAdvancedInquirySection(
            readResult("{\"type\":\"unpaid_cheque\",\"success\":true,\"data\":{\"count\":2,\"sum_amount\":123459}}"));
        QCOMPARE(column(rowsOf(cheques), 1).at(1), QStringLiteral("۱۲۳۴۵"));
        const pdf::Node loans =
            buildAdvancedInquirySection(readResult("{\"type\":\"active_loans\",\"success\":true,\"data\":{\"count\":1,"
                                                   "\"info\":{\"debt_total_amount\":1234567.0}}}"));
        QCOMPARE(column(rowsOf(loans), 1).at(2), QStringLiteral("۱۲۳۴۵۷"));
        // An empty list of tax records: the heading and no row.
        const pdf::Node none = buildAdvancedInquirySection(
            readResult("{\"type\":\"tax_records\",\"success\":true,\"data\":{\"records\":[]}}"));
        QVERIFY(none.find(QStringLiteral("heading")));
        QCOMPARE(rowsOf(none).children.size(), size_t(0));
    }
};

TESSARO_TEST(AdvancedInquiryPdfTest)
#include "advanced_inquiry_pdf_test.moc"
