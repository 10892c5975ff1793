#pragma once

#include "core/domain/ledger_models.h"
#include "core/export/invoice_party_details.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class BackupRun;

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

    // Saves the invoices of a list. One is built, then offered in the save dialog. For several,
    // the folder is asked for first (nothing is built when that dialog is cancelled), then the
    // invoices are built one after the other, in order, each written into a new folder inside
    // the chosen one as soon as it is drawn (see saveOrSharePdfFiles for the names). `run`, when
    // given, is checked before each invoice (a cancel throws BackupCancelled) and told the share
    // done after each. A cancel or a failure removes that folder with everything written into
    // it: the invoices are saved all together or not at all. An empty list gives false without
    // calling anything; else whether the files were saved.
    QCoro::Task<bool> shareAllInvoices(QList<Transaction> transactions, Progress onProgress, PartyFor partyFor,
                                       QString sellerName, std::shared_ptr<BackupRun> run = {});

    // The national id printed for the buyer: the given one unless the transaction is a debit
    // or the id is empty, else the transaction's counterparty hash.
    static QString buyerNationalIdOnInvoice(const Transaction &transaction, const std::optional<QString> &nationalId);
};
