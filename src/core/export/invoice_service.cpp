/*
 * Draws invoices from transactions and hands them to the user's disk. A lone invoice passes
 * through a private temporary file and the save dialog, while several are drawn in memory and
 * written straight into a new folder. In both cases the party block is fetched just before its
 * invoice is drawn.
 */
#include "core/export/invoice_service.h"

#include "core/export/document_texts.h"
#include "core/export/file_save_share.h"
#include "core/export/professional_bill_pdf.h"
#include "core/export_import/backup_run.h"
#include "core/files/private_temp_file.h"

#include <QDir>

QCoro::Task<QString> InvoiceService::buildInvoicePdf(Transaction transaction, InvoicePartyDetails details,
                                                     QString sellerName) {
    co_return co_await ProfessionalBillPdf::buildAndSave(details.buyerNationalId, details.buyerPhone,
                                                         DocumentTexts::invoiceTitle(), QStringLiteral("invoice"),
                                                         sellerName, details.sellerPhone, transaction);
}

QCoro::Task<bool> InvoiceService::shareInvoice(Transaction transaction, InvoicePartyDetails details,
                                               QString sellerName) {
    // Read before the transaction is moved from on the next line.
    const qint64 id = transaction.id;
    const QString path = co_await buildInvoicePdf(std::move(transaction), std::move(details), std::move(sellerName));
    // A named guard lives until the coroutine ends, so it outlasts the dialog and the copy, and
    // also goes out of scope when saving throws.
    const private_temp::Cleanup cleanup(path);
    const bool saved = co_await saveOrSharePdfFile(path, DocumentTexts::invoiceSubject(id));
    co_return saved;
}

QCoro::Task<bool> InvoiceService::shareAllInvoices(QList<Transaction> transactions, Progress onProgress,
                                                   PartyFor partyFor, QString sellerName,
                                                   std::shared_ptr<BackupRun> run) {
    if (transactions.isEmpty()) co_return false;
    if (transactions.size() == 1) {
        // The reference stays valid across the awaits because the list is a parameter held in the
        // coroutine's frame.
        const Transaction &only = transactions.first();
        if (run) run->check();
        if (onProgress) onProgress(only);
        const InvoicePartyDetails details = co_await partyFor(only);
        // Looking up the party may take a while, so a cancel during it is caught here, before
        // drawing starts.
        if (run) run->check();
        const QString path = co_await buildInvoicePdf(only, details, sellerName);
        const private_temp::Cleanup cleanup(path);
        if (run) run->check();
        const bool saved = co_await saveOrSharePdfFile(path, kInvoicesSubject);
        co_return saved;
    }
    // Where they go is asked before the long work, which then runs with its progress shown.
    const std::optional<QString> chosen = co_await FileDialogs::instance().folderPath(kInvoicesFolderDialogTitle);
    if (!chosen || chosen->isEmpty()) co_return false;
    // Made outside the try: if this throws, there is no folder to remove.
    const QString folder = createInvoicesFolder(*chosen);
    try {
        const qsizetype count = transactions.size();
        for (qsizetype i = 0; i < count; ++i) {
            const Transaction &transaction = transactions.at(i);
            if (run) run->check();
            if (onProgress) onProgress(transaction);
            const InvoicePartyDetails details = co_await partyFor(transaction);
            if (run) run->check();
            const QString title = DocumentTexts::invoiceTitle();
            auto drawing = ProfessionalBillPdf::buildBytes(details.buyerNationalId, details.buyerPhone, title,
                                                           sellerName, details.sellerPhone, transaction);
            // The task and the title are named locals, so both are alive until the drawing is
            // done.
            const QByteArray bytes = co_await std::move(drawing);
            const QString name = ProfessionalBillPdf::fileName(QStringLiteral("invoice"), transaction.id);
            // The index keeps names apart even when an id repeats: the first two files start with
            // "1_" and "2_".
            const QString target = invoiceCopyPath(folder, i, name);
            QString error;
            if (!private_temp::createExclusive(target, bytes, &error)) throw FileWriteException(target, error);
            // With four invoices this reports 0.25, 0.5, 0.75 and 1. Dividing as integers would
            // give 0 until the last.
            if (run) run->report(double(i + 1) / double(count));
        }
    } catch (...) {
        // Cleanup is synchronous because a handler cannot await; the rethrow then passes on the
        // original error, a cancel included.
        QDir(folder).removeRecursively();
        throw;
    }
    co_return true;
}

QString InvoiceService::buyerNationalIdOnInvoice(const Transaction &transaction,
                                                 const std::optional<QString> &nationalId) {
    // The result is empty only when the counterparty hash itself is empty.
    if (transaction.type != TransactionType::debit && nationalId && !nationalId->isEmpty()) return *nationalId;
    return transaction.counterpartyHash;
}
