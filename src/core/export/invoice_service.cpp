#include "core/export/invoice_service.h"

#include "core/export/document_texts.h"
#include "core/export/professional_bill_pdf.h"

QCoro::Task<QString> InvoiceService::buildInvoicePdf(Transaction transaction, InvoicePartyDetails details,
                                                     QString sellerName) {
    co_return co_await ProfessionalBillPdf::buildAndSave(details.buyerNationalId, details.buyerPhone,
                                                         DocumentTexts::invoiceTitle(), QStringLiteral("invoice"),
                                                         sellerName, details.sellerPhone, transaction);
}

QString InvoiceService::buyerNationalIdOnInvoice(const Transaction &transaction, const std::optional<QString> &nationalId) {
    if (transaction.type != TransactionType::debit && nationalId && !nationalId->isEmpty()) return *nationalId;
    return transaction.counterpartyHash;
}
