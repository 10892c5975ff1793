#pragma once

#include "core/domain/ledger_models.h"
#include "core/export/invoice_party_details.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <QList>

#include <functional>
#include <optional>

// Builds the sales invoice of a transaction and offers it for saving.
class InvoiceService {
public:
    // Called with each transaction as its invoice is about to be built.
    using Progress = std::function<void(const Transaction &)>;
    // The party block of a transaction's invoice.
    using PartyFor = std::function<QCoro::Task<InvoicePartyDetails>(Transaction)>;

    // The invoice written to a private file named invoice_<id>.pdf (private_temp); its path.
    // The caller removes it (private_temp::remove) once it has been offered.
    QCoro::Task<QString> buildInvoicePdf(Transaction transaction, InvoicePartyDetails details, QString sellerName);

    // Builds the invoice and offers it in the save dialog as invoice_<id>.pdf; true when it was
    // written. A cancelled dialog is no failure; errors of building or writing reach the caller.
    QCoro::Task<bool> shareInvoice(Transaction transaction, InvoicePartyDetails details, QString sellerName);

    // Builds the invoices one after the other, in order, then saves them together (one through
    // the save dialog, several into a new folder). Nothing is saved when one fails to build. An
    // empty list gives false without calling anything; else whether the files were saved.
    QCoro::Task<bool> shareAllInvoices(QList<Transaction> transactions, Progress onProgress, PartyFor partyFor,
                                       QString sellerName);

    // The national id printed for the buyer: the given one unless the transaction is a debit
    // or the id is empty, else the transaction's counterparty hash.
    static QString buyerNationalIdOnInvoice(const Transaction &transaction, const std::optional<QString> &nationalId);
};
