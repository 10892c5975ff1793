/*
 * Gets the receipt PDF of a transaction from the server or builds it on the device, then offers it
 * in the save dialog. offerReceipt picks the route, and shareReceipt is the same call reduced to
 * the path. On both routes a guard holds the private file until the dialog is done.
 */
#include "core/export/transaction_receipt_service.h"

#include "core/export/document_texts.h"
#include "core/export/file_save_share.h"
#include "core/export/professional_bill_pdf.h"
#include "core/files/private_temp_file.h"
#include "core/sync/ledger_api.h"

namespace {

// Any status other than these two counts as known to the server, including one added later.
bool serverKnows(const Transaction &transaction) {
    return transaction.status != TransactionStatus::pending && transaction.status != TransactionStatus::queued;
}

} // namespace

// Exceptions leave through here after the guard has run, and offerReceipt turns them into the
// local route.
QCoro::Task<TransactionReceiptService::Offered> TransactionReceiptService::shareServerReceipt(Transaction transaction) {
    LedgerApi api(m_dio);
    const QString path = co_await api.downloadReceiptPdf(transaction.counterpartyHash, transaction.id);
    const private_temp::Cleanup cleanup(path);
    const bool saved = co_await saveOrSharePdfFile(path, DocumentTexts::receiptSubject(transaction.id));
    co_return Offered{path, saved};
}

QCoro::Task<QString> TransactionReceiptService::shareReceipt(InvoicePartyDetails details, QString sellerName,
                                                             Transaction transaction) {
    const Offered offered = co_await offerReceipt(std::move(details), std::move(sellerName), std::move(transaction));
    co_return offered.path;
}

QCoro::Task<TransactionReceiptService::Offered> TransactionReceiptService::offerReceipt(InvoicePartyDetails details,
                                                                                        QString sellerName,
                                                                                        Transaction transaction) {
    // Without an HTTP client the local receipt is built straight away.
    if (serverKnows(transaction) && m_dio) {
        std::optional<Offered> served;
        try {
            // The transaction is copied, not moved, since the local route needs it if this fails.
            served = co_await shareServerReceipt(transaction);
        } catch (...) {
            // The local receipt stands in for the server's, whatever went wrong.
        }
        // A cancelled dialog also fills `served`, with `saved` false, so the user is not asked a
        // second time.
        if (served) co_return *served;
    }
    const QString path = co_await ProfessionalBillPdf::buildAndSave(
        details.buyerNationalId, details.buyerPhone, DocumentTexts::receiptTitle(), QStringLiteral("receipt"),
        sellerName, details.sellerPhone, transaction);
    const private_temp::Cleanup cleanup(path);
    const bool saved = co_await saveOrSharePdfFile(path, DocumentTexts::receiptSubject(transaction.id));
    co_return Offered{path, saved};
}
