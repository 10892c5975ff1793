#include "core/export/invoice_service.h"

#include "core/export/document_texts.h"
#include "core/export/file_save_share.h"
#include "core/export/professional_bill_pdf.h"
#include "core/files/private_temp_file.h"

QCoro::Task<QString> InvoiceService::buildInvoicePdf(Transaction transaction, InvoicePartyDetails details,
                                                     QString sellerName) {
    co_return co_await ProfessionalBillPdf::buildAndSave(details.buyerNationalId, details.buyerPhone,
                                                         DocumentTexts::invoiceTitle(), QStringLiteral("invoice"),
                                                         sellerName, details.sellerPhone, transaction);
}

QCoro::Task<bool> InvoiceService::shareInvoice(Transaction transaction, InvoicePartyDetails details,
                                               QString sellerName) {
    const qint64 id = transaction.id;
    const QString path = co_await buildInvoicePdf(std::move(transaction), std::move(details), std::move(sellerName));
    const private_temp::Cleanup cleanup(path);
    const bool saved = co_await saveOrSharePdfFile(path, DocumentTexts::invoiceSubject(id));
    co_return saved;
}

QCoro::Task<bool> InvoiceService::shareAllInvoices(QList<Transaction> transactions, Progress onProgress,
                                                   PartyFor partyFor, QString sellerName) {
    if (transactions.isEmpty()) co_return false;
    QStringList files;
    private_temp::Cleanup cleanup; // the files built so far, also when a later one fails
    for (const Transaction &transaction : std::as_const(transactions)) {
        if (onProgress) onProgress(transaction);
        const InvoicePartyDetails details = co_await partyFor(transaction);
        const QString path = co_await buildInvoicePdf(transaction, details, sellerName);
        cleanup.add(path);
        files.append(path);
    }
    const bool saved = co_await saveOrSharePdfFiles(std::move(files));
    co_return saved;
}

QString InvoiceService::buyerNationalIdOnInvoice(const Transaction &transaction,
                                                 const std::optional<QString> &nationalId) {
    if (transaction.type != TransactionType::debit && nationalId && !nationalId->isEmpty()) return *nationalId;
    return transaction.counterpartyHash;
}
