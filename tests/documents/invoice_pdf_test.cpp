/*
 * Checks the invoice built from a transaction in two forms: the saved PDF file, and the tree of
 * nodes the PDF is drawn from. The file test covers name, folder, page count and the independence
 * of a second build, while the model tests find nodes by name and read table cells by row and
 * column. One sample has goods lines and installments, the other has neither and shows the
 * fallbacks. A second class runs tables of inputs through the phone and national id formatters,
 * whose rules also explain the values expected on the invoice.
 */
#include "document_test_support.h"
#include "sample_documents.h"

#include "core/export/document_parts.h"
#include "core/export/document_texts.h"
#include "core/export/export_display_format.h"
#include "core/export/professional_bill_pdf.h"
#include "core/files/private_temp_file.h"
#include "core/utils/number_format.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using document_parts::kTint;
using document_parts::kWhite;

namespace {

using sample_documents::line;

// Transaction 52: three goods lines and four installments, no counterparty name.
Transaction transaction52() {
    Transaction tx;
    tx.id = 52;
    tx.type = TransactionType::credit;
    // Equals the four installments of 312,500 but not the goods lines, which come to 970,000, so a
    // subtotal and a payable amount that were mixed up would show.
    tx.amount = 1'250'000;
    tx.counterpartyHash = QStringLiteral("cp-1");
    // Only spaces, not empty: the document must treat a blank name as no name and print the
    // default buyer.
    tx.counterpartyName = QStringLiteral("   ");
    tx.description = QStringLiteral("فروش عمده");
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    tx.status = TransactionStatus::confirmed;
    tx.lineItems = {line(QStringLiteral("پیراهن"), 2, 150'000, QStringLiteral("آبی")),
                    line(QStringLiteral("شلوار"), 1, 400'000), line(QStringLiteral("کمربند"), 3, 90'000)};
    for (int i = 1; i <= 4; ++i) {
        Installment inst;
        inst.number = i;
        inst.amount = 312'500;
        // Due on the 5th of April to July. Adding i to the month works only while the sum stays
        // within 12.
        inst.dueDate = QDateTime(QDate(2024, 3 + i, 5), QTime(0, 0), Qt::UTC);
        tx.installments.append(inst);
    }
    return tx;
}

} // namespace

class InvoicePdfTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test of the class.
    void initTestCase() { doctest::useAssets(); }

    void invoiceOfTransaction52() {
        const Transaction tx = transaction52();
        // The name argument "invoice" and the transaction id 52 together make the file name
        // invoice_52.pdf.
        const QString path = awaitTask(ProfessionalBillPdf::buildAndSave(
            QStringLiteral("۰۰۱-۲۳۴۵۶۷-۸"), QStringLiteral("+989121234567"), DocumentTexts::invoiceTitle(),
            QStringLiteral("invoice"), QStringLiteral(" "), QStringLiteral("09350001111"), tx));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("invoice_52.pdf"));
        // The path is cut twice: first to the directory holding the file, then to that directory's
        // parent. Each file therefore sits in a directory of its own directly under the private
        // temporary folder.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), private_temp::folder());
        QFile first(path);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray bytes = first.readAll();
        first.close();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(doctest::pageCount(bytes), 1);
        // The application's packaged icon is drawn as the logo.
        QVERIFY(bytes.contains("/Subtype /Image"));
        doctest::dump(QStringLiteral("invoice_52.pdf"), bytes);

        // Built again, it goes to a file of its own: the first is left as it was.
        const QString again =
            awaitTask(ProfessionalBillPdf::buildAndSave(std::nullopt, std::nullopt, DocumentTexts::invoiceTitle(),
                                                        QStringLiteral("invoice"), QString(), std::nullopt, tx));
        // The name is the same, so the difference has to lie in the directory; otherwise the
        // second build would overwrite the first file.
        QVERIFY(again != path);
        QCOMPARE(QFileInfo(again).fileName(), QStringLiteral("invoice_52.pdf"));
        QCOMPARE(QFileInfo(path).size(), qint64(bytes.size()));
        private_temp::remove(path);
        private_temp::remove(again);
    }

    void invoiceModel() {
        const Transaction tx = transaction52();
        // Only the tree is built here, nothing is rendered. The seller's phone lacks its leading
        // zero, and the checks below expect it restored to 09350001111.
        const pdf::Document doc = ProfessionalBillPdf::buildDocument(
            QStringLiteral("۰۰۱-۲۳۴۵۶۷-۸"), QStringLiteral("+989121234567"), DocumentTexts::invoiceTitle(),
            QStringLiteral(" "), QStringLiteral("9350001111"), tx);
        QCOMPARE(doc.pages.size(), size_t(1));
        QVERIFY(doc.pages.front().multiPage);
        const pdf::Node &page = doctest::content(doc);

        QCOMPARE(page.find(QStringLiteral("title"))->text, DocumentTexts::invoiceTitle());
        QCOMPARE(page.find(QStringLiteral("buyer.name"))->text, DocumentTexts::defaultBuyer());
        QCOMPARE(page.find(QStringLiteral("seller.name"))->text, DocumentTexts::defaultSeller());
        // The id was passed with dashes; it is first reduced to ten digits and then shown in
        // Persian numerals.
        QVERIFY(page.find(QStringLiteral("buyer.nationalId"))
                    ->textStrings()
                    .contains(toPersianNumeral(QStringLiteral("0012345678"))));
        QVERIFY(page.find(QStringLiteral("buyer.phone"))
                    ->textStrings()
                    .contains(toPersianNumeral(QStringLiteral("09121234567"))));
        // The builder takes no national id for the seller, so the node is absent altogether rather
        // than shown as missing.
        QVERIFY(!page.find(QStringLiteral("seller.nationalId")));
        QVERIFY(page.find(QStringLiteral("seller.phone"))
                    ->textStrings()
                    .contains(toPersianNumeral(QStringLiteral("09350001111"))));
        const QStringList meta = page.find(QStringLiteral("meta"))->textStrings();
        QVERIFY(meta.contains(QStringLiteral("تأیید شده")));
        QVERIFY(meta.contains(tx.typeLabel()));

        const pdf::Node &txTable = *page.find(QStringLiteral("transaction_table"));
        // Two rows that are there in either sample, and a third for the description.
        QCOMPARE(txTable.children.size(), size_t(3));
        QCOMPARE(doctest::cellText(txTable, 0, 2), QStringLiteral("اقساطی (۴ قسط)"));
        QCOMPARE(doctest::cellText(txTable, 1, 2), QStringLiteral("۵۲"));
        QCOMPARE(doctest::cellText(txTable, 2, 0), QStringLiteral("فروش عمده"));

        const pdf::Node &items = *page.find(QStringLiteral("items_table"));
        // Row 0 is the header, so three goods make four rows. Columns count from the description
        // at 0; the line total is at 1, the quantity at 3 and the row number at 4.
        QCOMPARE(items.children.size(), size_t(4));
        QCOMPARE(doctest::cellText(items, 1, 0), QStringLiteral("پیراهن (آبی)"));
        // The line total, not the unit price: 2 × 150,000.
        QCOMPARE(doctest::cellText(items, 1, 1), formatAmount(300'000));
        QCOMPARE(doctest::cellText(items, 3, 3), QStringLiteral("۳"));
        // Stripes begin with the tint on the first goods row. The header is not part of the
        // pattern, hence the r - 1 below.
        const QList<std::optional<QRgb>> backgrounds{kTint, kWhite, kTint};
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(doctest::cellText(items, r, 4), formatPersianInt(r));
            QCOMPARE(doctest::cellBackground(items, r, 0), backgrounds[r - 1]);
        }
        const pdf::Node &subtotal = *page.find(QStringLiteral("subtotal"));
        // Summed from the goods: 2 × 150,000 + 400,000 + 3 × 90,000 = 970,000. The amount comes
        // before its label in the node order.
        QCOMPARE(subtotal.textStrings(),
                 (QStringList{formatAmount(970'000) + DocumentTexts::toman(), DocumentTexts::itemsSubtotal()}));
        // Taken from the transaction's own amount, whatever the goods add up to.
        QCOMPARE(page.find(QStringLiteral("payable"))->textStrings().front(),
                 formatAmount(1'250'000) + DocumentTexts::toman());

        const pdf::Node &installments = *page.find(QStringLiteral("installments_table"));
        // A header and four installments; the installment number is in column 3 and its amount in
        // column 2.
        QCOMPARE(installments.children.size(), size_t(5));
        QCOMPARE(doctest::cellText(installments, 4, 3), QStringLiteral("۴"));
        QCOMPARE(doctest::cellText(installments, 1, 2), formatAmount(312'500));
    }

    void transactionWithoutItemsOrInstallments() {
        Transaction tx;
        tx.id = 9;
        tx.amount = 75'000;
        tx.counterpartyName = QStringLiteral("رضا");
        tx.businessType = TransactionBusinessType::service;
        tx.description = QString();
        tx.transactionDate = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
        // Both buyer values are refused by the formatters: the id has five digits instead of ten,
        // and the phone is a landline.
        const pdf::Document doc = ProfessionalBillPdf::buildDocument(
            QStringLiteral("12345"), QStringLiteral("02188776655"), DocumentTexts::receiptTitle(),
            QStringLiteral("فروشگاه"), std::nullopt, tx);
        const pdf::Node &page = doctest::content(doc);
        QCOMPARE(page.find(QStringLiteral("buyer.name"))->text, QStringLiteral("رضا"));
        QCOMPARE(page.find(QStringLiteral("seller.name"))->text, QStringLiteral("فروشگاه"));
        // A refused value keeps its row and shows the missing text, so the reader sees that
        // nothing usable was given.
        QVERIFY(page.find(QStringLiteral("buyer.nationalId"))->textStrings().contains(DocumentTexts::missing()));
        QVERIFY(page.find(QStringLiteral("buyer.phone"))->textStrings().contains(DocumentTexts::missing()));
        // Without installments the table is left out, not drawn empty.
        QVERIFY(!page.find(QStringLiteral("installments_table")));

        const pdf::Node &txTable = *page.find(QStringLiteral("transaction_table"));
        QCOMPARE(txTable.children.size(), size_t(2)); // an empty description has no row
        QCOMPARE(doctest::cellText(txTable, 0, 2), DocumentTexts::cashSettlement());

        const pdf::Node &items = *page.find(QStringLiteral("items_table"));
        // The header and one line made from the transaction itself: business type and type as the
        // description, quantity 1, row number 1.
        QCOMPARE(items.children.size(), size_t(2));
        QCOMPARE(doctest::cellText(items, 1, 0), tx.businessTypeLabel() + QStringLiteral(" — ") + tx.typeLabel());
        QCOMPARE(doctest::cellText(items, 1, 3), QStringLiteral("۱"));
        QCOMPARE(doctest::cellText(items, 1, 4), QStringLiteral("۱"));
        // The single line carries the full amount, so the subtotal equals it.
        QCOMPARE(page.find(QStringLiteral("subtotal"))->textStrings().front(),
                 formatAmount(75'000) + DocumentTexts::toman());
    }
};

class ExportFormatTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls phones once for each row. An empty expected value marks an input that must be
    // refused.
    void phones_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("country code and plus") << QStringLiteral("+989121234567") << QStringLiteral("09121234567");
        QTest::newRow("leading zero") << QStringLiteral("09121234567") << QStringLiteral("09121234567");
        QTest::newRow("ten digits") << QStringLiteral("9121234567") << QStringLiteral("09121234567");
        QTest::newRow("persian digits") << QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷") << QStringLiteral("09121234567");
        QTest::newRow("landline") << QStringLiteral("02188776655") << QString();
        QTest::newRow("short") << QStringLiteral("912123456") << QString();
        QTest::newRow("blank") << QStringLiteral("  ") << QString();
    }
    void phones() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // A refused input gives no value; turning that into an empty string lets one column
        // describe both outcomes.
        QCOMPARE(formatPhoneForExport(input).value_or(QString()), expected);
    }

    void nationalIds_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("persian with dashes") << QStringLiteral("۰۰۱-۲۳۴۵۶۷-۸") << QStringLiteral("0012345678");
        // Arabic-Indic digits are different characters from the Persian ones above, so both sets
        // need converting. The spaces around them are dropped.
        QTest::newRow("arabic-indic") << QStringLiteral(" ٠٠١٢٣٤٥٦٧٨ ") << QStringLiteral("0012345678");
        // Exactly ten digits are required: nine are not padded with a zero, and eleven are not
        // cut.
        QTest::newRow("nine digits") << QStringLiteral("001234567") << QString();
        QTest::newRow("eleven digits") << QStringLiteral("00123456789") << QString();
        QTest::newRow("blank") << QStringLiteral(" ") << QString();
    }
    void nationalIds() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(formatNationalIdForExport(input).value_or(QString()), expected);
        // An absent input must pass through as absent. These two checks do not depend on the data
        // row.
        QVERIFY(!formatNationalIdForExport(std::nullopt));
        QVERIFY(!formatPhoneForExport(std::nullopt));
    }
};

#include "invoice_pdf_test.moc"
TESSARO_TEST(InvoicePdfTest)
TESSARO_TEST(ExportFormatTest)
