/*
 * Presents the results of an advanced inquiry in two forms: lines for an on-screen card and a
 * right-to-left PDF document. Both start from an InquiryResultItem, whose type selects the one
 * payload that is read, but they differ in number format, detail and the handling of failures. For
 * the document, inquiryDocumentRows gives label and value pairs, section() lays them out as a
 * table under a heading, and buildAdvancedInquiryDocument stacks the sections below a title block.
 * buildAdvancedInquiryPdf drives that path and must wait for the fonts before it builds anything.
 * No state is kept here between calls.
 */
#include "features/credit/domain/advanced_inquiry_document.h"

#include "core/errors/error_messages.h"
#include "core/export/document_parts.h"
#include "core/export/pdf_fonts.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/credit/domain/advanced_inquiry_texts.h"

#include <cmath>

using namespace pdf;

namespace {

using Rows = QList<QPair<QString, QString>>;
using Lines = QList<InquiryCardLine>;

// QRgb holds alpha in the top byte, so the leading FF makes both greys opaque.
constexpr QRgb kHeadingBackground = 0xFFEEEEEE;
constexpr QRgb kGrid = 0xFFE0E0E0;

// Leaves Western digits in the text; section() turns the digits of every cell into Persian ones
// later, so the document rows need not do it themselves.
QString inquiryDocumentPlain(qint64 value) { return QString::number(value); }
// Rials as whole Toman, the fraction dropped, grouped.
QString inquiryDocumentTomanOf(qint64 rials) { return formatAmount(rials / 10); }
// Fractional rials as Toman rounded to the nearest whole number, grouped.
QString roundedToman(double rials) { return formatAmount(std::llround(rials / 10.0)); }
// An amount the server sends as text: grouped when it is a whole number, else as it came.
QString groupedAmountText(const QString &text) {
    const QString trimmed = text.trimmed();
    bool whole = !trimmed.isEmpty();
    // Only the digits 0 to 9 count as whole, so a sign, a separator or a Persian digit sends the
    // text back as it came: "1500000" is grouped, "1,500,000" is not touched.
    for (const QChar c : trimmed) whole = whole && c.unicode() >= u'0' && c.unicode() <= u'9';
    bool ok = false;
    // All digits can still be too much for a qint64. Then `ok` stays false and the original text
    // is returned, untrimmed, instead of a wrong number.
    const qint64 value = whole ? trimmed.toLongLong(&ok) : 0;
    return ok ? formatAmount(value) : text;
}

// Shares its name with pdf::row, which `using namespace pdf` also brings into view. This one makes
// a card line, so the layout code further down has to write pdf::row in full.
InquiryCardLine row(const QString &label, const QString &value, std::optional<QRgb> color = std::nullopt) {
    return {InquiryCardLine::Kind::row, label, value, color};
}
InquiryCardLine heading(const QString &text) { return {InquiryCardLine::Kind::heading, text, {}, {}}; }
InquiryCardLine group(const QString &title) { return {InquiryCardLine::Kind::group, title, {}, {}}; }
InquiryCardLine note(const QString &text) { return {InquiryCardLine::Kind::note, text, {}, {}}; }

// The colour turns at the first bounced cheque: 0 is green, 1 or more is red.
InquiryCardLine bouncedCountLine(int count) {
    return row(AdvancedInquiryTexts::bouncedCount, formatPersianInt(count) + AdvancedInquiryTexts::countUnit,
               count < 1 ? AdvancedInquiryTexts::kGreen : AdvancedInquiryTexts::kRed);
}
// Divides as a double, so 1234 rials reach formatAmount as 123.4. The document's
// inquiryDocumentTomanOf divides as an integer and passes 123, so the card and the document need
// not agree on the last digit.
QString tomanAmount(qint64 rials) { return formatAmount(double(rials) / 10.0) + AdvancedInquiryTexts::toman; }
// A loan amount in Toman; the colour when it is above zero.
InquiryCardLine loanLine(const QString &label, double rials, std::optional<QRgb> positiveColor) {
    // The sign is tested on the unrounded amount, so a debt of 4 rials (0.4 Toman) is already
    // coloured, while zero and negative amounts are not. A caller that passes no colour gets a
    // plain row whatever the amount.
    const double toman = rials / 10.0;
    return row(label, formatAmount(toman), toman > 0 ? positiveColor : std::nullopt);
}
InquiryCardLine matchLine(const QString &label, bool matched) {
    return matched ? row(label, AdvancedInquiryTexts::matched, AdvancedInquiryTexts::kGreen)
                   : row(label, AdvancedInquiryTexts::notMatched, AdvancedInquiryTexts::kRed);
}
// Codes outside 1 to 3 get no colour, and the row then shows the server's colour text in the
// default style.
std::optional<QRgb> chequeColorOf(int code) {
    switch (code) {
    case 1: return AdvancedInquiryTexts::kGreen;
    case 2: return AdvancedInquiryTexts::kAmber;
    case 3: return AdvancedInquiryTexts::kRed;
    default: return std::nullopt;
    }
}

} // namespace

// Builds the card by type, each case reading only the payload that belongs to it. A failed item
// gives an empty list, and so does a successful one whose payload is absent, so callers must be
// ready for no lines at all. There is no default case: a new enumerator without its own case would
// also give an empty card.
QList<InquiryCardLine> inquiryCardLines(const InquiryResultItem &item) {
    Lines lines;
    if (!item.success) return lines;
    switch (item.type) {
    case AdvancedInquiryType::unpaidCheque:
        if (const auto &d = item.unpaidCheque) {
            lines << bouncedCountLine(d->count) << row(AdvancedInquiryTexts::sumAmount, tomanAmount(d->sumAmount))
                  << row(AdvancedInquiryTexts::sumBouncedAmount, tomanAmount(d->sumBouncedAmount));
        }
        break;
    case AdvancedInquiryType::unpaidChequeLite:
        if (const auto &d = item.unpaidChequeLite) lines << bouncedCountLine(d->count);
        break;
    case AdvancedInquiryType::unpaidChequePro:
        if (const auto &d = item.unpaidChequePro) {
            lines << row(AdvancedInquiryTexts::name, d->name)
                  << row(AdvancedInquiryTexts::nationalCode, d->nationalCode);
            // The legal id is left out when empty; the other values have their rows even when they
            // are blank.
            if (!d->legalId.isEmpty()) lines << row(AdvancedInquiryTexts::legalId, d->legalId);
            lines << bouncedCountLine(d->count);
            // The heading appears only when there are cheques to list under it.
            if (!d->chequeList.isEmpty()) lines << heading(AdvancedInquiryTexts::bouncedList);
            for (int i = 0; i < d->chequeList.size(); ++i) {
                const UnpaidChequeProChequeItem &c = d->chequeList.at(i);
                // Opens a new group for each cheque, numbered from 1 although the list counts from
                // 0. The rows that follow belong to that group until the next group line.
                lines << group(AdvancedInquiryTexts::cheque + formatPersianInt(i + 1))
                      << row(AdvancedInquiryTexts::chequeIdRow, c.chequeId)
                      << row(AdvancedInquiryTexts::accountNumber, c.accountNumber)
                      << row(AdvancedInquiryTexts::amount, c.amount)
                      << row(AdvancedInquiryTexts::bouncedAmount, c.bouncedAmount)
                      << row(AdvancedInquiryTexts::chequeDate, c.chequeDate)
                      << row(AdvancedInquiryTexts::backDate, c.backDate)
                      << row(AdvancedInquiryTexts::dishonorReason, c.dishonorReason)
                      << row(AdvancedInquiryTexts::branch, c.branchDescription)
                      << row(AdvancedInquiryTexts::dishonoringBranch, c.dishonoringBranchName);
            }
        }
        break;
    case AdvancedInquiryType::chequeColor:
        if (const auto &d = item.chequeColor)
            lines << row(AdvancedInquiryTexts::chequeColor, d->chequeColor, chequeColorOf(d->chequeColorCode))
                  << row(AdvancedInquiryTexts::colorCode, formatPersianInt(d->chequeColorCode));
        break;
    case AdvancedInquiryType::chequeInfo:
        if (const auto &d = item.chequeInfo)
            lines << row(AdvancedInquiryTexts::iban, d->iban) << row(AdvancedInquiryTexts::issuer, d->name)
                  << row(AdvancedInquiryTexts::issuedDate, d->issuedDate)
                  << row(AdvancedInquiryTexts::expirationDate, d->expirationDate)
                  << row(AdvancedInquiryTexts::chequeType, d->chequeType)
                  << row(AdvancedInquiryTexts::series, d->seriesNumber)
                  << row(AdvancedInquiryTexts::serial, d->serialNumber)
                  << row(AdvancedInquiryTexts::branchCode, d->branchCode);
        break;
    case AdvancedInquiryType::license:
        if (const auto &d = item.license)
            lines << row(AdvancedInquiryTexts::licenseTitle, d->title) << row(AdvancedInquiryTexts::issuer, d->issuer)
                  << row(AdvancedInquiryTexts::fullName, d->fullName)
                  << row(AdvancedInquiryTexts::fatherName, d->fatherName)
                  << row(AdvancedInquiryTexts::nationalCode, d->nationalCode)
                  << row(AdvancedInquiryTexts::phone, d->phone) << row(AdvancedInquiryTexts::issuedDate, d->issueDate)
                  << row(AdvancedInquiryTexts::expirationDate, d->expireDate)
                  << row(AdvancedInquiryTexts::province, d->province) << row(AdvancedInquiryTexts::city, d->city);
        break;
    case AdvancedInquiryType::ibanMatch:
        if (const auto &d = item.ibanMatch) lines << matchLine(AdvancedInquiryTexts::matchResult, d->matched);
        break;
    case AdvancedInquiryType::ibanMatchPro:
        if (const auto &d = item.ibanMatchPro) lines << matchLine(AdvancedInquiryTexts::matchResultPro, d->matched);
        break;
    case AdvancedInquiryType::enamad:
        if (const auto &d = item.enamad)
            lines << row(AdvancedInquiryTexts::domainRow, d->domain) << row(AdvancedInquiryTexts::titleRow, d->title)
                  << row(AdvancedInquiryTexts::province, d->province) << row(AdvancedInquiryTexts::city, d->city)
                  << row(AdvancedInquiryTexts::star, d->star) << row(AdvancedInquiryTexts::addDate, d->addDate)
                  << row(AdvancedInquiryTexts::expirationDate, d->expDate);
        break;
    case AdvancedInquiryType::taxRecords:
        if (const auto &d = item.taxRecords) {
            // An empty record list is a valid answer, so the card says so with a note instead of
            // staying blank.
            if (d->records.isEmpty()) lines << note(AdvancedInquiryTexts::noRecords);
            for (int i = 0; i < d->records.size(); ++i) {
                const TaxRecordData &r = d->records.at(i);
                // The group has no title here; the line only marks where one record ends and the
                // next begins.
                lines << group(QString()) << row(AdvancedInquiryTexts::name, r.name)
                      << row(AdvancedInquiryTexts::economicCode, r.economicCode)
                      << row(AdvancedInquiryTexts::registrationStatus, r.registrationStatus)
                      << row(AdvancedInquiryTexts::registrationStep, r.registrationStep);
            }
        }
        break;
    case AdvancedInquiryType::bankCardInfo:
        if (const auto &d = item.bankCardInfo)
            lines << row(AdvancedInquiryTexts::owner, d->name) << row(AdvancedInquiryTexts::shaba, d->iban)
                  << row(AdvancedInquiryTexts::accountNumber, d->accountNumber);
        break;
    case AdvancedInquiryType::cardInfo:
        if (const auto &d = item.cardInfo) lines << row(AdvancedInquiryTexts::cardOwner, d->name);
        break;
    case AdvancedInquiryType::cardToIban:
        if (const auto &d = item.cardToIban)
            lines << row(AdvancedInquiryTexts::name, d->name) << row(AdvancedInquiryTexts::shaba, d->iban)
                  << row(AdvancedInquiryTexts::bankName, d->bankName);
        break;
    case AdvancedInquiryType::activeLoans:
        if (const auto &d = item.activeLoans) {
            const ActiveLoansInfo &i = d->info;
            // The total stays uncoloured at any amount, since having loans is not in itself a
            // warning. The lines below it take amber or red once they are above zero.
            lines << row(AdvancedInquiryTexts::activeLoansCount,
                         formatPersianInt(d->count) + AdvancedInquiryTexts::loansUnit)
                  << row(AdvancedInquiryTexts::name, i.name)
                  << loanLine(AdvancedInquiryTexts::totalLoans, i.totalAmount, std::nullopt)
                  << loanLine(AdvancedInquiryTexts::totalDebt, i.debtTotalAmount, AdvancedInquiryTexts::kRed)
                  << loanLine(AdvancedInquiryTexts::pastExpired, i.pastExpiredTotalAmount, AdvancedInquiryTexts::kAmber)
                  << loanLine(AdvancedInquiryTexts::suspicious, i.suspiciousTotalAmount, AdvancedInquiryTexts::kRed)
                  << loanLine(AdvancedInquiryTexts::dishonored, i.dishonored, AdvancedInquiryTexts::kRed);
        }
        break;
    }
    return lines;
}

// The document's counterpart of inquiryCardLines, flat pairs without colours or groups. Units move
// from the value into the label, as with inToman, and some card fields are left out, such as the
// phone of a license or the series of a cheque. A new inquiry type needs a case in both methods.
QList<QPair<QString, QString>> inquiryDocumentRows(const InquiryResultItem &item) {
    Rows rows;
    if (!item.success) {
        // Unlike the card, the document keeps a failed inquiry visible: one row with the mapped
        // error, or a fixed text when the item carries no error.
        rows.append({AdvancedInquiryTexts::failed,
                     item.error ? mapApiError(*item.error) : AdvancedInquiryTexts::failedWithoutText});
        return rows;
    }
    switch (item.type) {
    case AdvancedInquiryType::unpaidCheque:
        if (const auto &d = item.unpaidCheque)
            rows << qMakePair(AdvancedInquiryTexts::bouncedCount, inquiryDocumentPlain(d->count))
                 << qMakePair(AdvancedInquiryTexts::sumAmount + AdvancedInquiryTexts::inToman,
                              inquiryDocumentTomanOf(d->sumAmount))
                 << qMakePair(AdvancedInquiryTexts::sumBouncedAmount + AdvancedInquiryTexts::inToman,
                              inquiryDocumentTomanOf(d->sumBouncedAmount));
        break;
    case AdvancedInquiryType::unpaidChequeLite:
        if (const auto &d = item.unpaidChequeLite)
            rows << qMakePair(AdvancedInquiryTexts::bouncedCount, inquiryDocumentPlain(d->count));
        break;
    case AdvancedInquiryType::unpaidChequePro:
        if (const auto &d = item.unpaidChequePro) {
            rows << qMakePair(AdvancedInquiryTexts::name, d->name)
                 << qMakePair(AdvancedInquiryTexts::nationalCode, d->nationalCode);
            if (!d->legalId.isEmpty()) rows << qMakePair(AdvancedInquiryTexts::legalId, d->legalId);
            rows << qMakePair(AdvancedInquiryTexts::bouncedCount, inquiryDocumentPlain(d->count));
            for (int i = 0; i < d->chequeList.size(); ++i) {
                const UnpaidChequeProChequeItem &c = d->chequeList.at(i);
                // A flat table has no group lines, so the cheque's number goes into every label.
                // Two cheques give eight rows, four starting with the label for cheque 1 and four
                // with that for cheque 2.
                const QString prefix = AdvancedInquiryTexts::cheque + inquiryDocumentPlain(i + 1);
                rows << qMakePair(prefix + AdvancedInquiryTexts::identifierSuffix, c.chequeId)
                     << qMakePair(prefix + AdvancedInquiryTexts::amountSuffix, groupedAmountText(c.amount))
                     << qMakePair(prefix + AdvancedInquiryTexts::dateSuffix, c.chequeDate)
                     << qMakePair(prefix + AdvancedInquiryTexts::reasonSuffix, c.dishonorReason);
            }
        }
        break;
    case AdvancedInquiryType::chequeColor:
        if (const auto &d = item.chequeColor)
            rows << qMakePair(AdvancedInquiryTexts::chequeColor, d->chequeColor)
                 << qMakePair(AdvancedInquiryTexts::colorCode, inquiryDocumentPlain(d->chequeColorCode));
        break;
    case AdvancedInquiryType::chequeInfo:
        if (const auto &d = item.chequeInfo)
            rows << qMakePair(AdvancedInquiryTexts::iban, d->iban) << qMakePair(AdvancedInquiryTexts::issuer, d->name)
                 << qMakePair(AdvancedInquiryTexts::issuedDate, d->issuedDate)
                 << qMakePair(AdvancedInquiryTexts::expirationDate, d->expirationDate)
                 << qMakePair(AdvancedInquiryTexts::chequeType, d->chequeType)
                 << qMakePair(AdvancedInquiryTexts::branchCode, d->branchCode);
        break;
    case AdvancedInquiryType::license:
        if (const auto &d = item.license)
            rows << qMakePair(AdvancedInquiryTexts::licenseTitle, d->title)
                 << qMakePair(AdvancedInquiryTexts::issuer, d->issuer)
                 << qMakePair(AdvancedInquiryTexts::fullName, d->fullName)
                 << qMakePair(AdvancedInquiryTexts::nationalCode, d->nationalCode)
                 << qMakePair(AdvancedInquiryTexts::issuedDate, d->issueDate)
                 << qMakePair(AdvancedInquiryTexts::expirationDate, d->expireDate)
                 << qMakePair(AdvancedInquiryTexts::provinceCity,
                              d->province + AdvancedInquiryTexts::provinceCitySeparator + d->city);
        break;
    case AdvancedInquiryType::ibanMatch:
        if (const auto &d = item.ibanMatch)
            rows << qMakePair(AdvancedInquiryTexts::matchResult,
                              d->matched ? AdvancedInquiryTexts::matched : AdvancedInquiryTexts::notMatched);
        break;
    case AdvancedInquiryType::ibanMatchPro:
        if (const auto &d = item.ibanMatchPro)
            rows << qMakePair(AdvancedInquiryTexts::matchResultPro,
                              d->matched ? AdvancedInquiryTexts::matched : AdvancedInquiryTexts::notMatched);
        break;
    case AdvancedInquiryType::enamad:
        if (const auto &d = item.enamad)
            rows << qMakePair(AdvancedInquiryTexts::domainRow, d->domain)
                 << qMakePair(AdvancedInquiryTexts::titleRow, d->title)
                 << qMakePair(AdvancedInquiryTexts::province, d->province)
                 << qMakePair(AdvancedInquiryTexts::city, d->city) << qMakePair(AdvancedInquiryTexts::star, d->star)
                 << qMakePair(AdvancedInquiryTexts::addDate, d->addDate)
                 << qMakePair(AdvancedInquiryTexts::expirationDate, d->expDate);
        break;
    case AdvancedInquiryType::taxRecords:
        if (const auto &d = item.taxRecords)
            for (int i = 0; i < d->records.size(); ++i) {
                const TaxRecordData &r = d->records.at(i);
                // Numbers the labels as for cheques, so that rows of different records can be told
                // apart. An empty list adds no rows; the note about missing records exists only on
                // the card.
                const QString prefix = AdvancedInquiryTexts::record + inquiryDocumentPlain(i + 1);
                rows << qMakePair(prefix + AdvancedInquiryTexts::nameSuffix, r.name)
                     << qMakePair(prefix + AdvancedInquiryTexts::economicCodeSuffix, r.economicCode)
                     << qMakePair(prefix + AdvancedInquiryTexts::statusSuffix, r.registrationStatus)
                     << qMakePair(prefix + AdvancedInquiryTexts::stepSuffix, r.registrationStep);
            }
        break;
    case AdvancedInquiryType::bankCardInfo:
        if (const auto &d = item.bankCardInfo)
            rows << qMakePair(AdvancedInquiryTexts::owner, d->name) << qMakePair(AdvancedInquiryTexts::shaba, d->iban)
                 << qMakePair(AdvancedInquiryTexts::accountNumber, d->accountNumber);
        break;
    case AdvancedInquiryType::cardInfo:
        if (const auto &d = item.cardInfo) rows << qMakePair(AdvancedInquiryTexts::cardOwner, d->name);
        break;
    case AdvancedInquiryType::cardToIban:
        if (const auto &d = item.cardToIban)
            rows << qMakePair(AdvancedInquiryTexts::name, d->name) << qMakePair(AdvancedInquiryTexts::shaba, d->iban)
                 << qMakePair(AdvancedInquiryTexts::bankName, d->bankName);
        break;
    case AdvancedInquiryType::activeLoans:
        if (const auto &d = item.activeLoans) {
            const ActiveLoansInfo &i = d->info;
            // The loan sums are doubles, so they are rounded rather than cut: 12345 rials are
            // 1234.5 Toman and read as 1235, since llround takes halves away from zero.
            rows << qMakePair(AdvancedInquiryTexts::loansCount, inquiryDocumentPlain(d->count))
                 << qMakePair(AdvancedInquiryTexts::totalLoans + AdvancedInquiryTexts::inToman,
                              roundedToman(i.totalAmount))
                 << qMakePair(AdvancedInquiryTexts::totalDebt + AdvancedInquiryTexts::inToman,
                              roundedToman(i.debtTotalAmount))
                 << qMakePair(AdvancedInquiryTexts::overdue + AdvancedInquiryTexts::inToman,
                              roundedToman(i.pastExpiredTotalAmount))
                 << qMakePair(AdvancedInquiryTexts::suspicious + AdvancedInquiryTexts::inToman,
                              roundedToman(i.suspiciousTotalAmount))
                 << qMakePair(AdvancedInquiryTexts::dishonored + AdvancedInquiryTexts::inToman,
                              roundedToman(i.dishonored));
        }
        break;
    }
    return rows;
}

// Only a truly empty name drops the separator; a name of spaces is still appended.
QString advancedInquiryDocumentTitle(const QString &contactName) {
    return contactName.isEmpty() ? AdvancedInquiryTexts::title
                                 : AdvancedInquiryTexts::title + AdvancedInquiryTexts::titleSeparator + contactName;
}

// An inquiry without a contact name gets a fixed word in its place, so the part between prefix and
// extension is filled in either case.
QString advancedInquiryFileName(const QString &contactName) {
    return AdvancedInquiryTexts::fileNamePrefix +
           (contactName.isEmpty() ? AdvancedInquiryTexts::fileNameManual : contactName) + QStringLiteral(".pdf");
}

namespace {

// Takes the faces from PdfFonts at the time of the call, so the fonts have to be ready by then;
// buildAdvancedInquiryPdf sees to that before it builds the document.
document_parts::Faces faces() { return {PdfFonts::regular(), PdfFonts::bold(), true}; }

// Lays out one inquiry as a shaded heading, a two-column table of its document rows and a gap that
// separates it from the next section. Heading and table carry fixed keys, which repeat from
// section to section; the document builder adds a numbered key around each section.
Node section(const document_parts::Faces &f, const InquiryResultItem &item) {
    Node headingBox = box(f.rtl(label(item.type), f.style(13, true)));
    headingBox.background = kHeadingBackground;
    headingBox.padding = Edges::symmetric(8, 4);
    headingBox.fill = true;
    // Ties the heading to the table after it, so that a page break does not leave it alone at the
    // foot of a page.
    headingBox.keepWithNext = true;

    std::vector<Node> tableRows;
    for (const auto &[rowLabel, value] : inquiryDocumentRows(item)) {
        std::vector<Node> cells;
        for (const QString &text : {rowLabel, value}) {
            // Label and value go through the same digit conversion, which covers numbers inside
            // labels ("1" in a cheque's prefix) as well as ids, dates and amounts.
            Node cell = box(f.rtl(toPersianNumeral(text), f.style(10)));
            cell.padding = Edges::all(5);
            cells.push_back(std::move(cell));
        }
        tableRows.push_back(pdf::row(std::move(cells)));
    }
    // The widths stand in the ratio 2 to 3, in favour of the values. Each row must therefore hold
    // exactly two cells, label first, as the loop above pushes them.
    Node rows = table({2, 3}, std::move(tableRows), kGrid, 0.5);
    // Sets the column order to right to left, to match the text, with the label cell as the first
    // in reading order.
    rows.direction = Direction::rtl;
    return column({keyed(std::move(headingBox), QStringLiteral("heading")),
                   keyed(std::move(rows), QStringLiteral("rows")), gap(14)},
                  CrossAxis::stretch);
}

} // namespace

// Gives one section on its own, laid out by the same code as in the full document. It fetches the
// faces itself, so the fonts must be ready before the call.
Node buildAdvancedInquirySection(const InquiryResultItem &item) { return section(faces(), item); }

// Returns two or three lines in a fixed order: date with time, the national id if there is one,
// and the issuer. The id is tested and printed trimmed, so one of only spaces adds no line.
QStringList advancedInquiryDocumentFactLines(const AdvancedInquiryDocumentFacts &facts) {
    // Date and time both come from this one local value, so they agree around midnight: 21:30 UTC
    // at an offset of +03:30 prints as 01:00 with the next day's date.
    const QDateTime local = facts.issuedAt.toLocalTime();
    // Hour and minute are padded to two digits, so five past nine reads "09:05" before its digits
    // become Persian.
    const QString time = QStringLiteral("%1:%2")
                             .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                             .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
    QStringList lines{AdvancedInquiryTexts::documentDate + formatJalali(dateTimeToJalali(local)) +
                      AdvancedInquiryTexts::documentTime + toPersianNumeral(time)};
    if (!facts.nationalId.trimmed().isEmpty())
        lines.append(AdvancedInquiryTexts::documentNationalId + toPersianNumeral(facts.nationalId.trimmed()));
    const QString issuer = facts.issuer.trimmed();
    // The issuer line is always present; a blank issuer is replaced by the fallback text.
    lines.append(AdvancedInquiryTexts::documentIssuer +
                 (issuer.isEmpty() ? AdvancedInquiryTexts::documentIssuerFallback : issuer));
    return lines;
}

// Assembles the layout tree only and renders nothing. Text styles come from a single set of faces
// that the title block and all sections share.
Document buildAdvancedInquiryDocument(const AdvancedInquiryResponse &response,
                                      const AdvancedInquiryDocumentFacts &facts) {
    const document_parts::Faces f = faces();
    // The title block spans the page so that its lines stand against the right edge, where a
    // right-to-left page begins; on their own width they would sit at the left.
    std::vector<Node> block;
    block.push_back(
        keyed(f.rtl(advancedInquiryDocumentTitle(facts.contactName), f.style(18, true)), QStringLiteral("title")));
    block.push_back(gap(4));
    const QStringList lines = advancedInquiryDocumentFactLines(facts);
    // Keys follow the position, not the meaning: the issuer is "fact.2" when a national id is
    // given and "fact.1" when it is not.
    for (int i = 0; i < lines.size(); ++i)
        block.push_back(keyed(f.rtl(lines.at(i), f.style(11)), QStringLiteral("fact.%1").arg(i)));
    // The charge is held in rials and divided by 10 first, because formatCoinsFromToman expects
    // Toman.
    block.push_back(
        keyed(f.rtl(AdvancedInquiryTexts::totalPrefix + formatCoinsFromToman(double(response.totalChargedRials / 10)),
                    f.style(11)),
              QStringLiteral("total")));
    Node titleBlock = column(std::move(block), CrossAxis::stretch);
    titleBlock.fill = true;
    std::vector<Node> content;
    content.push_back(keyed(std::move(titleBlock), QStringLiteral("titleBlock")));
    content.push_back(gap(16));
    // Sections keep the order of the response, and failed items get one too, so the number in a
    // key equals the index in response.results.
    for (int i = 0; i < response.results.size(); ++i)
        content.push_back(keyed(section(f, response.results.at(i)), QStringLiteral("section.%1").arg(i)));
    Page page;
    page.margins = Edges::all(56.69);
    page.baseDirection = Direction::rtl;
    // One Page entry holds all the content; this flag lets it run on over further sheets when the
    // sections do not fit on one.
    page.multiPage = true;
    page.content = std::move(content);
    Document document;
    document.pages.push_back(std::move(page));
    return document;
}

// Both arguments are taken by value because the coroutine suspends before it reads them; a
// reference could outlive the caller's object by then.
QCoro::Task<QByteArray> buildAdvancedInquiryPdf(AdvancedInquiryResponse response, AdvancedInquiryDocumentFacts facts) {
    co_await PdfFonts::ready(); // the faces load on the document thread, never on this one
    // Has to follow the wait above, since building reads the faces through faces().
    Document document = buildAdvancedInquiryDocument(response, facts);
    // The finished tree is moved to the worker, as nothing here needs it afterwards, and the
    // coroutine resumes with the rendered bytes.
    co_return co_await renderPdfOnWorker(std::move(document));
}
