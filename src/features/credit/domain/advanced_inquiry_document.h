#pragma once

#include "core/export/pdf_document.h"
#include "features/credit/data/advanced_inquiry_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// What the advanced inquiry's results read as: the rows of a result card on the page and
// the rows of a result's section in the saved document, and the document itself.

// One line of a result card.
struct InquiryCardLine {
    enum class Kind {
        row,     // label: value
        heading, // a bold heading inside the card (the bounced cheques' list)
        group,   // the start of a boxed group (one bounced cheque, one tax record), its title in label
        note,    // a plain line of text in label
    };
    Kind kind = Kind::row;
    QString label;
    QString value;
    std::optional<QRgb> color; // the value's colour when it has one

    bool operator==(const InquiryCardLine &) const = default;
};

// The lines of a successful result's card; none for a failed one. Amounts in Toman
// (rials ÷ 10) through the kit's formatter, counts in Persian digits.
QList<InquiryCardLine> inquiryCardLines(const InquiryResultItem &item);

// The (label, value) rows of a result's section in the document, before digits are turned
// Persian: a failed result is the one row "خطا" with the mapped error or "ناموفق". Amounts
// in Toman (and a cheque's amount) are grouped through the kit's formatter.
QList<QPair<QString, QString>> inquiryDocumentRows(const InquiryResultItem &item);

// What the document's title block says besides its title: when it was issued, the national
// id the inquiries were run for (none when no kind asked for one) and who issued it.
struct AdvancedInquiryDocumentFacts {
    QString contactName; // empty in manual mode
    QString nationalId;  // ASCII digits, or empty
    QString issuer;      // the account's name; the brand when empty
    QDateTime issuedAt;

    bool operator==(const AdvancedInquiryDocumentFacts &) const = default;
};
// The title block's lines under the title, in order: the date and time of issue, the
// national id (when there is one), the issuer. Persian digits.
QStringList advancedInquiryDocumentFactLines(const AdvancedInquiryDocumentFacts &facts);

// The document's title: "استعلام تکمیلی اعتباری", with " — " and the contact's name when there is one.
QString advancedInquiryDocumentTitle(const QString &contactName);
// "advanced_inquiry_" + the contact's name (or "manual") + ".pdf".
QString advancedInquiryFileName(const QString &contactName);

// The document: A4 pages that flow, 2 cm margins, right to left; the title block (the title,
// the facts and the total charged, across the page's width and set against its right edge)
// and one section per result.
pdf::Document buildAdvancedInquiryDocument(const AdvancedInquiryResponse &response,
                                           const AdvancedInquiryDocumentFacts &facts);
// One result's section: the kind's heading box and a two-column table of its rows.
pdf::Node buildAdvancedInquirySection(const InquiryResultItem &item);
// The drawn document's bytes.
QCoro::Task<QByteArray> buildAdvancedInquiryPdf(AdvancedInquiryResponse response, AdvancedInquiryDocumentFacts facts);
