#pragma once

#include "core/domain/ledger_models.h"
#include "core/export/pdf_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The display texts of one party of an invoice: never empty, "—" for a missing value.
struct ReceiptPartyDisplay {
    QString nationalId; // ten ASCII digits or "—"
    QString phone;      // "09…" (eleven digits) or "—"

    static ReceiptPartyDisplay fromRaw(const std::optional<QString> &phone,
                                       const std::optional<QString> &nationalId = std::nullopt);
};

// One ledger transaction laid out as an A4 invoice, on as many pages as its lines need (or, with another title and
// kind, a locally made receipt). Amounts are Toman.
class ProfessionalBillPdf {
public:
    // Writes the document to a new private file named <kind>_<transaction id>.pdf
    // (private_temp::writeFile) and gives its path; the caller removes it once offered.
    static QCoro::Task<QString> buildAndSave(std::optional<QString> buyerNationalId, std::optional<QString> buyerPhone,
                                             QString title, QString kind, QString sellerName,
                                             std::optional<QString> sellerPhone, Transaction transaction);
    static QCoro::Task<QByteArray> buildBytes(std::optional<QString> buyerNationalId, std::optional<QString> buyerPhone,
                                              QString title, QString sellerName, std::optional<QString> sellerPhone,
                                              Transaction transaction);
    // The document's model, as buildBytes draws it.
    static pdf::Document buildDocument(const std::optional<QString> &buyerNationalId,
                                       const std::optional<QString> &buyerPhone, const QString &title,
                                       const QString &sellerName, const std::optional<QString> &sellerPhone,
                                       const Transaction &transaction);
    // The file name buildAndSave writes.
    static QString fileName(const QString &kind, qint64 transactionId);
};
