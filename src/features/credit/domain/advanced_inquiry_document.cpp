#include "features/credit/domain/advanced_inquiry_document.h"

#include "core/errors/error_messages.h"
#include "core/export/document_parts.h"
#include "core/export/pdf_fonts.h"
#include "core/utils/number_format.h"
#include "features/credit/domain/advanced_inquiry_texts.h"

#include <cmath>

using namespace pdf;
namespace T = AdvancedInquiryTexts;

namespace {

using Rows = QList<QPair<QString, QString>>;
using Lines = QList<InquiryCardLine>;

constexpr QRgb kHeadingBackground = 0xFFEEEEEE;
constexpr QRgb kGrid = 0xFFE0E0E0;

QString plain(qint64 value) { return QString::number(value); }
// Rials as whole Toman, the fraction dropped.
QString tomanOf(qint64 rials) { return plain(rials / 10); }
// Fractional rials as Toman rounded to the nearest whole number.
QString roundedToman(double rials) { return plain(std::llround(rials / 10.0)); }

InquiryCardLine row(const QString &label, const QString &value, std::optional<QRgb> color = std::nullopt) {
    return {InquiryCardLine::Kind::row, label, value, color};
}
InquiryCardLine heading(const QString &text) { return {InquiryCardLine::Kind::heading, text, {}, {}}; }
InquiryCardLine group(const QString &title) { return {InquiryCardLine::Kind::group, title, {}, {}}; }
InquiryCardLine note(const QString &text) { return {InquiryCardLine::Kind::note, text, {}, {}}; }

InquiryCardLine bouncedCountLine(int count) {
    return row(T::bouncedCount, formatPersianInt(count) + T::countUnit, count < 1 ? T::kGreen : T::kRed);
}
QString tomanAmount(qint64 rials) { return formatAmount(double(rials) / 10.0) + T::toman; }
// A loan amount in Toman; the colour when it is above zero.
InquiryCardLine loanLine(const QString &label, double rials, std::optional<QRgb> positiveColor) {
    const double toman = rials / 10.0;
    return row(label, formatAmount(toman), toman > 0 ? positiveColor : std::nullopt);
}
InquiryCardLine matchLine(const QString &label, bool matched) {
    return matched ? row(label, T::matched, T::kGreen) : row(label, T::notMatched, T::kRed);
}
std::optional<QRgb> chequeColorOf(int code) {
    switch (code) {
    case 1: return T::kGreen;
    case 2: return T::kAmber;
    case 3: return T::kRed;
    default: return std::nullopt;
    }
}

} // namespace

QList<InquiryCardLine> inquiryCardLines(const InquiryResultItem &item) {
    Lines lines;
    if (!item.success) return lines;
    switch (item.type) {
    case AdvancedInquiryType::unpaidCheque:
        if (const auto &d = item.unpaidCheque) {
            lines << bouncedCountLine(d->count) << row(T::sumAmount, tomanAmount(d->sumAmount))
                  << row(T::sumBouncedAmount, tomanAmount(d->sumBouncedAmount));
        }
        break;
    case AdvancedInquiryType::unpaidChequeLite:
        if (const auto &d = item.unpaidChequeLite) lines << bouncedCountLine(d->count);
        break;
    case AdvancedInquiryType::unpaidChequePro:
        if (const auto &d = item.unpaidChequePro) {
            lines << row(T::name, d->name) << row(T::nationalCode, d->nationalCode);
            if (!d->legalId.isEmpty()) lines << row(T::legalId, d->legalId);
            lines << bouncedCountLine(d->count);
            if (!d->chequeList.isEmpty()) lines << heading(T::bouncedList);
            for (int i = 0; i < d->chequeList.size(); ++i) {
                const UnpaidChequeProChequeItem &c = d->chequeList.at(i);
                lines << group(T::cheque + formatPersianInt(i + 1)) << row(T::chequeIdRow, c.chequeId)
                      << row(T::accountNumber, c.accountNumber) << row(T::amount, c.amount)
                      << row(T::bouncedAmount, c.bouncedAmount) << row(T::chequeDate, c.chequeDate)
                      << row(T::backDate, c.backDate) << row(T::dishonorReason, c.dishonorReason)
                      << row(T::branch, c.branchDescription) << row(T::dishonoringBranch, c.dishonoringBranchName);
            }
        }
        break;
    case AdvancedInquiryType::chequeColor:
        if (const auto &d = item.chequeColor)
            lines << row(T::chequeColor, d->chequeColor, chequeColorOf(d->chequeColorCode))
                  << row(T::colorCode, formatPersianInt(d->chequeColorCode));
        break;
    case AdvancedInquiryType::chequeInfo:
        if (const auto &d = item.chequeInfo)
            lines << row(T::iban, d->iban) << row(T::issuer, d->name) << row(T::issuedDate, d->issuedDate)
                  << row(T::expirationDate, d->expirationDate) << row(T::chequeType, d->chequeType)
                  << row(T::series, d->seriesNumber) << row(T::serial, d->serialNumber)
                  << row(T::branchCode, d->branchCode);
        break;
    case AdvancedInquiryType::license:
        if (const auto &d = item.license)
            lines << row(T::licenseTitle, d->title) << row(T::issuer, d->issuer) << row(T::fullName, d->fullName)
                  << row(T::fatherName, d->fatherName) << row(T::nationalCode, d->nationalCode)
                  << row(T::phone, d->phone) << row(T::issuedDate, d->issueDate)
                  << row(T::expirationDate, d->expireDate) << row(T::province, d->province) << row(T::city, d->city);
        break;
    case AdvancedInquiryType::ibanMatch:
        if (const auto &d = item.ibanMatch) lines << matchLine(T::matchResult, d->matched);
        break;
    case AdvancedInquiryType::ibanMatchPro:
        if (const auto &d = item.ibanMatchPro) lines << matchLine(T::matchResultPro, d->matched);
        break;
    case AdvancedInquiryType::enamad:
        if (const auto &d = item.enamad)
            lines << row(T::domainRow, d->domain) << row(T::titleRow, d->title) << row(T::province, d->province)
                  << row(T::city, d->city) << row(T::star, d->star) << row(T::addDate, d->addDate)
                  << row(T::expirationDate, d->expDate);
        break;
    case AdvancedInquiryType::taxRecords:
        if (const auto &d = item.taxRecords) {
            if (d->records.isEmpty()) lines << note(T::noRecords);
            for (int i = 0; i < d->records.size(); ++i) {
                const TaxRecordData &r = d->records.at(i);
                lines << group(QString()) << row(T::name, r.name) << row(T::economicCode, r.economicCode)
                      << row(T::registrationStatus, r.registrationStatus)
                      << row(T::registrationStep, r.registrationStep);
            }
        }
        break;
    case AdvancedInquiryType::bankCardInfo:
        if (const auto &d = item.bankCardInfo)
            lines << row(T::owner, d->name) << row(T::shaba, d->iban) << row(T::accountNumber, d->accountNumber);
        break;
    case AdvancedInquiryType::cardInfo:
        if (const auto &d = item.cardInfo) lines << row(T::cardOwner, d->name);
        break;
    case AdvancedInquiryType::cardToIban:
        if (const auto &d = item.cardToIban)
            lines << row(T::name, d->name) << row(T::shaba, d->iban) << row(T::bankName, d->bankName);
        break;
    case AdvancedInquiryType::activeLoans:
        if (const auto &d = item.activeLoans) {
            const ActiveLoansInfo &i = d->info;
            lines << row(T::activeLoansCount, formatPersianInt(d->count) + T::loansUnit) << row(T::name, i.name)
                  << loanLine(T::totalLoans, i.totalAmount, std::nullopt)
                  << loanLine(T::totalDebt, i.debtTotalAmount, T::kRed)
                  << loanLine(T::pastExpired, i.pastExpiredTotalAmount, T::kAmber)
                  << loanLine(T::suspicious, i.suspiciousTotalAmount, T::kRed)
                  << loanLine(T::dishonored, i.dishonored, T::kRed);
        }
        break;
    }
    return lines;
}

QList<QPair<QString, QString>> inquiryDocumentRows(const InquiryResultItem &item) {
    Rows rows;
    if (!item.success) {
        rows.append({T::failed, item.error ? mapApiError(*item.error) : T::failedWithoutText});
        return rows;
    }
    switch (item.type) {
    case AdvancedInquiryType::unpaidCheque:
        if (const auto &d = item.unpaidCheque)
            rows << qMakePair(T::bouncedCount, plain(d->count))
                 << qMakePair(T::sumAmount + T::inToman, tomanOf(d->sumAmount))
                 << qMakePair(T::sumBouncedAmount + T::inToman, tomanOf(d->sumBouncedAmount));
        break;
    case AdvancedInquiryType::unpaidChequeLite:
        if (const auto &d = item.unpaidChequeLite) rows << qMakePair(T::bouncedCount, plain(d->count));
        break;
    case AdvancedInquiryType::unpaidChequePro:
        if (const auto &d = item.unpaidChequePro) {
            rows << qMakePair(T::name, d->name) << qMakePair(T::nationalCode, d->nationalCode);
            if (!d->legalId.isEmpty()) rows << qMakePair(T::legalId, d->legalId);
            rows << qMakePair(T::bouncedCount, plain(d->count));
            for (int i = 0; i < d->chequeList.size(); ++i) {
                const UnpaidChequeProChequeItem &c = d->chequeList.at(i);
                const QString prefix = T::cheque + plain(i + 1);
                rows << qMakePair(prefix + T::identifierSuffix, c.chequeId)
                     << qMakePair(prefix + T::amountSuffix, c.amount) << qMakePair(prefix + T::dateSuffix, c.chequeDate)
                     << qMakePair(prefix + T::reasonSuffix, c.dishonorReason);
            }
        }
        break;
    case AdvancedInquiryType::chequeColor:
        if (const auto &d = item.chequeColor)
            rows << qMakePair(T::chequeColor, d->chequeColor) << qMakePair(T::colorCode, plain(d->chequeColorCode));
        break;
    case AdvancedInquiryType::chequeInfo:
        if (const auto &d = item.chequeInfo)
            rows << qMakePair(T::iban, d->iban) << qMakePair(T::issuer, d->name)
                 << qMakePair(T::issuedDate, d->issuedDate) << qMakePair(T::expirationDate, d->expirationDate)
                 << qMakePair(T::chequeType, d->chequeType) << qMakePair(T::branchCode, d->branchCode);
        break;
    case AdvancedInquiryType::license:
        if (const auto &d = item.license)
            rows << qMakePair(T::licenseTitle, d->title) << qMakePair(T::issuer, d->issuer)
                 << qMakePair(T::fullName, d->fullName) << qMakePair(T::nationalCode, d->nationalCode)
                 << qMakePair(T::issuedDate, d->issueDate) << qMakePair(T::expirationDate, d->expireDate)
                 << qMakePair(T::provinceCity, d->province + T::provinceCitySeparator + d->city);
        break;
    case AdvancedInquiryType::ibanMatch:
        if (const auto &d = item.ibanMatch) rows << qMakePair(T::matchResult, d->matched ? T::matched : T::notMatched);
        break;
    case AdvancedInquiryType::ibanMatchPro:
        if (const auto &d = item.ibanMatchPro)
            rows << qMakePair(T::matchResultPro, d->matched ? T::matched : T::notMatched);
        break;
    case AdvancedInquiryType::enamad:
        if (const auto &d = item.enamad)
            rows << qMakePair(T::domainRow, d->domain) << qMakePair(T::titleRow, d->title)
                 << qMakePair(T::province, d->province) << qMakePair(T::city, d->city) << qMakePair(T::star, d->star)
                 << qMakePair(T::addDate, d->addDate) << qMakePair(T::expirationDate, d->expDate);
        break;
    case AdvancedInquiryType::taxRecords:
        if (const auto &d = item.taxRecords)
            for (int i = 0; i < d->records.size(); ++i) {
                const TaxRecordData &r = d->records.at(i);
                const QString prefix = T::record + plain(i + 1);
                rows << qMakePair(prefix + T::nameSuffix, r.name)
                     << qMakePair(prefix + T::economicCodeSuffix, r.economicCode)
                     << qMakePair(prefix + T::statusSuffix, r.registrationStatus)
                     << qMakePair(prefix + T::stepSuffix, r.registrationStep);
            }
        break;
    case AdvancedInquiryType::bankCardInfo:
        if (const auto &d = item.bankCardInfo)
            rows << qMakePair(T::owner, d->name) << qMakePair(T::shaba, d->iban)
                 << qMakePair(T::accountNumber, d->accountNumber);
        break;
    case AdvancedInquiryType::cardInfo:
        if (const auto &d = item.cardInfo) rows << qMakePair(T::cardOwner, d->name);
        break;
    case AdvancedInquiryType::cardToIban:
        if (const auto &d = item.cardToIban)
            rows << qMakePair(T::name, d->name) << qMakePair(T::shaba, d->iban) << qMakePair(T::bankName, d->bankName);
        break;
    case AdvancedInquiryType::activeLoans:
        if (const auto &d = item.activeLoans) {
            const ActiveLoansInfo &i = d->info;
            rows << qMakePair(T::loansCount, plain(d->count))
                 << qMakePair(T::totalLoans + T::inToman, roundedToman(i.totalAmount))
                 << qMakePair(T::totalDebt + T::inToman, roundedToman(i.debtTotalAmount))
                 << qMakePair(T::overdue + T::inToman, roundedToman(i.pastExpiredTotalAmount))
                 << qMakePair(T::suspicious + T::inToman, roundedToman(i.suspiciousTotalAmount))
                 << qMakePair(T::dishonored + T::inToman, roundedToman(i.dishonored));
        }
        break;
    }
    return rows;
}

QString advancedInquiryDocumentTitle(const QString &contactName) {
    return contactName.isEmpty() ? T::title : T::title + T::titleSeparator + contactName;
}

QString advancedInquiryFileName(const QString &contactName) {
    return T::fileNamePrefix + (contactName.isEmpty() ? T::fileNameManual : contactName) + QStringLiteral(".pdf");
}

namespace {

document_parts::Faces faces() { return {PdfFonts::regular(), PdfFonts::bold(), true}; }

Node section(const document_parts::Faces &f, const InquiryResultItem &item) {
    Node headingBox = box(f.rtl(label(item.type), f.style(13, true)));
    headingBox.background = kHeadingBackground;
    headingBox.padding = Edges::symmetric(8, 4);
    headingBox.fill = true;
    headingBox.keepWithNext = true;

    std::vector<Node> tableRows;
    for (const auto &[rowLabel, value] : inquiryDocumentRows(item)) {
        std::vector<Node> cells;
        for (const QString &text : {rowLabel, value}) {
            Node cell = box(f.rtl(toPersianNumeral(text), f.style(10)));
            cell.padding = Edges::all(5);
            cells.push_back(std::move(cell));
        }
        tableRows.push_back(pdf::row(std::move(cells)));
    }
    Node rows = table({2, 3}, std::move(tableRows), kGrid, 0.5);
    rows.direction = Direction::rtl;
    return column({keyed(std::move(headingBox), QStringLiteral("heading")),
                   keyed(std::move(rows), QStringLiteral("rows")), gap(14)},
                  CrossAxis::stretch);
}

} // namespace

Node buildAdvancedInquirySection(const InquiryResultItem &item) { return section(faces(), item); }

Document buildAdvancedInquiryDocument(const AdvancedInquiryResponse &response, const QString &contactName) {
    const document_parts::Faces f = faces();
    std::vector<Node> content;
    content.push_back(
        keyed(f.rtl(advancedInquiryDocumentTitle(contactName), f.style(18, true)), QStringLiteral("title")));
    content.push_back(
        keyed(f.rtl(T::totalPrefix + formatCoinsFromToman(double(response.totalChargedRials / 10)), f.style(11)),
              QStringLiteral("total")));
    content.push_back(gap(16));
    for (int i = 0; i < response.results.size(); ++i)
        content.push_back(keyed(section(f, response.results.at(i)), QStringLiteral("section.%1").arg(i)));
    Page page;
    page.margins = Edges::all(56.69);
    page.baseDirection = Direction::rtl;
    page.multiPage = true;
    page.content = std::move(content);
    Document document;
    document.pages.push_back(std::move(page));
    return document;
}

QCoro::Task<QByteArray> buildAdvancedInquiryPdf(AdvancedInquiryResponse response, QString contactName) {
    Document document = buildAdvancedInquiryDocument(response, contactName);
    co_return co_await renderPdfOnWorker(std::move(document));
}
