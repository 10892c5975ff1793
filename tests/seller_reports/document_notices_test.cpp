#include "reports_kit.h"

#include "documents/document_test_support.h"
#include "features/seller/presentation/providers/transaction_detail_notifier.h"
#include "features/seller/presentation/transaction_detail_texts.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTest>

using namespace reportstest;

namespace {

// The transaction page's flow over the reports' stand-in (the signed-in seller's services in
// the registry), recording what the page would say.
struct DocumentNoticeFixture : ReportsKit {
    SaveDialogStub dialogs;
    TransactionDetailNotifier flow{[this] { return std::shared_ptr<TransactionRepository>(repo); }};
    QStringList notices;

    DocumentNoticeFixture() {
        QObject::connect(&flow, &TransactionDetailNotifier::notice,
                         [this](const QString &text, const QColor &) { notices << text; });
    }
};

} // namespace

// Saving a document of the transaction page ends in a word, as every export does.
class DocumentNoticesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { doctest::useAssets(); }

    void theInvoiceAndTheReceiptSayTheyWereSaved_data() {
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("notice"); // empty: nothing said
        QTest::newRow("the invoice, saved") << true << false << TxDetailTexts::documentSaved;
        QTest::newRow("the receipt, saved") << false << false << TxDetailTexts::documentSaved;
        QTest::newRow("the invoice, the dialog cancelled") << true << true << QString();
        QTest::newRow("the receipt, the dialog cancelled") << false << true << QString();
    }
    void theInvoiceAndTheReceiptSayTheyWereSaved() {
        QFETCH(bool, invoice);
        QFETCH(bool, cancel);
        QFETCH(QString, notice);
        DocumentNoticeFixture f;
        // Awaiting the buyer's confirmation: the receipt is made on the device.
        QJsonObject sale = record(31, QStringLiteral("B"), 50000);
        sale.insert(QStringLiteral("status"), QStringLiteral("pending"));
        f.ledger.append(sale);
        f.flow.start(31, QStringLiteral("B"), std::nullopt, true, QStringLiteral("S"));
        awaitTask(f.flow.reload());
        QVERIFY(f.flow.state().shown());
        f.dialogs.cancel = cancel;
        awaitTask(f.flow.shareDocument(invoice), 30000);
        QCOMPARE(f.dialogs.requests.size(), 1);
        QCOMPARE(f.dialogs.requests.first().suggestedName,
                 (invoice ? QStringLiteral("invoice_31.pdf") : QStringLiteral("receipt_31.pdf")));
        QCOMPARE(f.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(QDir(f.dialogs.dir.path()).entryList(QDir::Files).size(), cancel ? 0 : 1);
    }
};

TESSARO_TEST(DocumentNoticesTest)
#include "document_notices_test.moc"
