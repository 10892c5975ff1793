#pragma once

#include "core/export/invoice_party_details.h"
#include "shared/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Builds the sales invoice of a transaction.
class InvoiceService {
public:
    // The invoice written to the temporary folder as invoice_<id>.pdf; its path.
    QCoro::Task<QString> buildInvoicePdf(Transaction transaction, InvoicePartyDetails details, QString sellerName);

    // The national id printed for the buyer: the given one unless the transaction is a debit
    // or the id is empty, else the transaction's counterparty hash.
    static QString buyerNationalIdOnInvoice(const Transaction &transaction, const std::optional<QString> &nationalId);
};
