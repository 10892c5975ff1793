#pragma once

#include "core/domain/ledger_models.h"
#include "core/export/pdf_document.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The documents a shop owner hands over, filled with realistic data: a credit sale with its
// installments and the receipt of one payment, a credit report of two pages and an invoice
// with many lines and long names. The gallery writes them; the document tests read them.
namespace sample_documents {

// A goods line of an invoice.
TransactionLineItem line(QString title, int quantity, double unitPrice,
                         std::optional<QString> variation = std::nullopt);
// Three goods lines, six monthly installments (the first two paid), typed with Arabic
// letters in the buyer's name the way some keyboards give them.
Transaction creditSale();
// An invoice of `lines` goods lines with long names, without installments.
Transaction longInvoice(int lines);
// A credit report whose tables run over to a second page.
QJsonObject creditReport();

inline QString sellerName() { return QStringLiteral("فروشگاه پوشاک آفتاب"); }
inline QString sellerPhone() { return QStringLiteral("09121112233"); }
inline QString buyerPhone() { return QStringLiteral("09351234567"); }
inline QString buyerNationalId() { return QStringLiteral("0012345678"); }

// The invoice, the receipt, the credit report and the long invoice, each with the name of its file.
QList<std::pair<QString, pdf::Document>> models();

// Writes invoice, receipt, credit report and long invoice as PDF files into the folder;
// the paths written, or an empty list when one could not be written.
QStringList write(const QString &folder);

} // namespace sample_documents
