/*
 * Lays one ledger transaction out as an invoice and turns it into PDF bytes or a saved file.
 * buildAndSave awaits buildBytes, which waits for the faces, builds the document model itself and
 * hands the drawing to renderPdfOnWorker. buildDocument stacks the blocks from top to bottom:
 * header band, dates and status, the two parties, transaction facts, items, totals, installments
 * if there are any, and notes. The file-local helpers share no state and get the fonts through
 * Faces. Cells are matched to columns by position, so a table's header, rows and widths have to
 * change together.
 */
#include "core/export/professional_bill_pdf.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/document_parts.h"
#include "core/export/document_texts.h"
#include "core/export/export_display_format.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"
#include "core/files/private_temp_file.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

using namespace pdf;
using namespace document_parts;
namespace T = DocumentTexts;

// The parameters come phone first, while the struct holds the national ID first. Both are strings,
// so a swap in this initialiser would compile and put each value under the other's label.
ReceiptPartyDisplay ReceiptPartyDisplay::fromRaw(const std::optional<QString> &phone,
                                                 const std::optional<QString> &nationalId) {
    return {formatNationalIdForExport(nationalId).value_or(T::missing()),
            formatPhoneForExport(phone).value_or(T::missing())};
}

namespace {

// Whitespace alone counts as blank, so a name of three spaces falls back to the default text just
// as an absent one does.
bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

Node sectionTitle(const Faces &f, const QString &title) {
    Node text = f.rtl(title, f.style(10, true, kNavy), HAlign::right);
    text.fill = true;
    text.keepWithNext = true;
    return text;
}

// A table whose first row is its header, repeated on every page it continues on.
Node headedTable(std::vector<double> widths, std::vector<Node> rows, const QString &key) {
    Node t = table(std::move(widths), std::move(rows), kBorder, 0.5);
    t.headerRows = 1;
    return keyed(std::move(t), key);
}

Node cell(const Faces &f, const QString &text, std::optional<QRgb> background, bool header) {
    Node content = header ? f.rtl(text, f.style(9, true), HAlign::center) : f.rtl(text, f.style(8.5), HAlign::right);
    Node c = box(std::move(content));
    c.background = background;
    c.padding = Edges::symmetric(6, 5);
    return c;
}

// A header row takes kHeaderCell whatever background is passed, which is why the callers give
// std::nullopt for it. For other rows std::nullopt leaves the cells without a background.
Node tableRow(const Faces &f, const QStringList &texts, std::optional<QRgb> background, bool header = false) {
    std::vector<Node> cells;
    for (const QString &text : texts) cells.push_back(cell(f, text, header ? kHeaderCell : background, header));
    return row(std::move(cells));
}

// The inner keys are built from the box's own key: "buyer" gives "buyer.name", "buyer.phone" and,
// when the ID is shown, "buyer.nationalId". The two boxes on a page therefore need different keys.
Node partyBox(const Faces &f, QRgb accent, const QString &barTitle, const QString &name,
              const ReceiptPartyDisplay &display, bool showNationalId, const QString &key) {
    auto idRow = [&f](const QString &value, const QString &label) {
        return row(
            {f.ltr(toPersianNumeral(value), f.style(8, false, kGrey)), gap(4), f.rtl(label, f.style(8, false, kGrey))},
            MainAxis::end);
    };
    std::vector<Node> content;
    content.push_back(titleBar(f.rtl(barTitle, f.style(8, true, kWhite)), accent, Edges::symmetric(6, 3)));
    content.push_back(gap(6));
    content.push_back(keyed(f.rtl(name, f.style(10, true)), key + QStringLiteral(".name")));
    if (showNationalId) {
        content.push_back(gap(4));
        content.push_back(keyed(idRow(display.nationalId, T::nationalIdLabel()), key + QStringLiteral(".nationalId")));
    }
    content.push_back(gap(3));
    content.push_back(keyed(idRow(display.phone, T::phoneLabel()), key + QStringLiteral(".phone")));
    Node b = box(column(std::move(content), CrossAxis::end));
    b.borderColor = kBorder;
    b.borderWidth = 1;
    b.radius = 4;
    b.padding = Edges::all(10);
    return keyed(std::move(b), key);
}

// Without line items the transaction's amount stands in, matching the single row lineItemRows
// makes. Otherwise it is the sum of the lines: 2 × 50,000 and 1 × 30,000 give 130,000. The payable
// line prints tx.amount and not this sum, and nothing here forces the two to be equal.
double itemsSubtotal(const Transaction &tx) {
    if (tx.lineItems.isEmpty()) return tx.amount;
    double sum = 0;
    for (const TransactionLineItem &item : tx.lineItems) sum += item.quantity * item.unitPrice;
    return sum;
}

// Each row's cells run title, line total, unit price, quantity, row number, the order of the
// header row in buildDocument. A transaction without items still gets one row, so the table is
// never just a header.
std::vector<Node> lineItemRows(const Faces &f, const Transaction &tx) {
    std::vector<Node> rows;
    if (tx.lineItems.isEmpty()) {
        const QString text = !isBlank(tx.description) ? *tx.description
                                                      : tx.businessTypeLabel() + QStringLiteral(" — ") + tx.typeLabel();
        // The whole amount counts as one unit: 90,000 appears as both total and unit price, with
        // quantity 1 and row number 1.
        rows.push_back(tableRow(
            f, {text, formatAmount(tx.amount), formatAmount(tx.amount), formatPersianInt(1), formatPersianInt(1)},
            kTint));
        return rows;
    }
    for (int i = 0; i < tx.lineItems.size(); ++i) {
        const TransactionLineItem &item = tx.lineItems[i];
        QString title = item.title;
        if (item.variation && !item.variation->isEmpty())
            title += QStringLiteral(" (") + *item.variation + QStringLiteral(")");
        // The index starts at 0 and the printed number at 1, so rows 1, 3 and 5 are tinted and
        // rows 2 and 4 are white.
        rows.push_back(tableRow(f,
                                {title, formatAmount(item.quantity * item.unitPrice), formatAmount(item.unitPrice),
                                 formatPersianInt(item.quantity), formatPersianInt(i + 1)},
                                i % 2 == 0 ? kTint : kWhite));
    }
    return rows;
}

Node totalLine(const Faces &f, const QString &label, const QString &value, bool bold, const QString &key) {
    Node line = row({f.rtl(value, f.style(9, bold)), f.rtl(label, f.style(9, bold))}, MainAxis::spaceBetween);
    line.margin = Edges::symmetric(0, 2);
    line.fill = true;
    return keyed(std::move(line), key);
}

} // namespace

// The ID is written with ASCII digits, unlike the Persian ones in the document: kind "invoice" and
// ID 42 give "invoice_42.pdf".
QString ProfessionalBillPdf::fileName(const QString &kind, qint64 transactionId) {
    return kind + QStringLiteral("_") + QString::number(transactionId) + QStringLiteral(".pdf");
}

Document ProfessionalBillPdf::buildDocument(const std::optional<QString> &buyerNationalId,
                                            const std::optional<QString> &buyerPhone, const QString &title,
                                            const QString &sellerName, const std::optional<QString> &sellerPhone,
                                            const Transaction &tx) {
    // regular() may throw, which ends the build before any node is made; bold() falls back to the
    // regular face. After PdfFonts::ready() both return the kept faces, whereas a direct caller
    // may load them here, on its own thread.
    const Faces f{PdfFonts::regular(), PdfFonts::bold(), true};
    // A missing logo does not stop the invoice: the empty optional goes on to headerBand.
    const std::optional<QImage> logo = PdfLogo::brand();
    PdfFonts::applyTheme();

    const QString txDate = formatJalali(dateTimeToJalali(tx.transactionDate));
    // Taken from the clock at build time, so the same transaction built again on a later day
    // carries a different issue date.
    const QString issued = formatJalali(dateTimeToJalali(Clock::instance().now()));
    const QString buyerName = !isBlank(tx.counterpartyName) ? *tx.counterpartyName : T::defaultBuyer();
    const QString seller = sellerName.trimmed().isEmpty() ? T::defaultSeller() : sellerName;
    const ReceiptPartyDisplay buyer = ReceiptPartyDisplay::fromRaw(buyerPhone, buyerNationalId);
    // No national ID is passed, so that field becomes the missing-value text. It is not drawn,
    // because the seller's box below is made with showNationalId false.
    const ReceiptPartyDisplay sellerDisplay = ReceiptPartyDisplay::fromRaw(sellerPhone);
    const QString settlementText =
        tx.hasInstallments() ? T::installmentSettlement(int(tx.installments.size())) : T::cashSettlement();

    std::vector<Node> page;
    page.push_back(headerBand(
        f,
        column({keyed(f.rtl(title, f.style(14, true, kWhite), HAlign::left), QStringLiteral("title")),
                f.rtl(T::documentNumber() + formatPersianInt(tx.id), f.style(9, false, kLightGrey), HAlign::left)},
               CrossAxis::start),
        T::billBrandLine(), logo));
    page.push_back(gap(10));
    page.push_back(
        metaStrip({metaChip(f, T::documentKind(), tx.typeLabel()), metaChip(f, T::status(), statusLabel(tx.status)),
                   metaChip(f, T::transactionDate(), txDate), metaChip(f, T::issueDate(), issued)}));
    page.push_back(gap(10));
    Node parties =
        row({partyBox(f, kNavy, T::buyerBar(), buyerName, buyer, true, QStringLiteral("buyer")), gap(10),
             partyBox(f, kSteelBlue, T::sellerBar(), seller, sellerDisplay, false, QStringLiteral("seller"))},
            MainAxis::start, CrossAxis::start);
    // One weight per child: the gap keeps its 10 points and the boxes share the rest equally. In a
    // row 500 points wide each box gets (500 - 10) / 2 = 245.
    parties.flex = {1, 0, 1};
    parties.fill = true;
    page.push_back(std::move(parties));

    page.push_back(gap(10));
    page.push_back(sectionTitle(f, T::transactionSection()));
    page.push_back(gap(4));
    std::vector<Node> txRows;
    // Each row holds two pairs of value and label, with the value first; the widths 1.8 and 1.2
    // below repeat in that order.
    txRows.push_back(tableRow(f, {tx.businessTypeLabel(), T::dealCategory(), settlementText, T::settlement()}, kTint));
    txRows.push_back(
        tableRow(f, {formatAmount(tx.amount) + T::toman(), T::totalAmount(), formatPersianInt(tx.id), T::localId()},
                 std::nullopt));
    // The two empty cells keep the row at the table's four columns.
    if (tx.description && !tx.description->isEmpty())
        txRows.push_back(tableRow(f, {*tx.description, T::description(), QString(), QString()}, kTint));
    page.push_back(
        keyed(table({1.8, 1.2, 1.8, 1.2}, std::move(txRows), kBorder, 0.5), QStringLiteral("transaction_table")));

    page.push_back(gap(10));
    page.push_back(sectionTitle(f, T::itemsSection()));
    page.push_back(gap(4));
    std::vector<Node> itemRows;
    itemRows.push_back(tableRow(
        f, {T::itemDescription(), T::itemTotal(), T::unitPrice(), T::quantity(), T::rowNumber()}, std::nullopt, true));
    for (Node &r : lineItemRows(f, tx)) itemRows.push_back(std::move(r));
    page.push_back(headedTable({2.5, 1.0, 1.0, 0.6, 0.5}, std::move(itemRows), QStringLiteral("items_table")));

    page.push_back(gap(8));
    // An empty box with a fixed height and a background serves as a line one point thick.
    Node divider = box(gap(0));
    divider.height = 1;
    divider.background = kBorder;
    divider.fill = true;
    Node totals =
        box(column({totalLine(f, T::itemsSubtotal(), formatAmount(itemsSubtotal(tx)) + T::toman(), false,
                              QStringLiteral("subtotal")),
                    std::move(divider),
                    totalLine(f, T::payable(), formatAmount(tx.amount) + T::toman(), true, QStringLiteral("payable"))},
                   CrossAxis::center));
    totals.width = 200;
    totals.padding = Edges::all(10);
    totals.background = kWhite;
    totals.borderColor = kNavy;
    totals.borderWidth = 1;
    // The box has a fixed width of 200, so a row that fills the page width is needed to push it to
    // the end side.
    Node totalsRow = row({keyed(std::move(totals), QStringLiteral("totals"))}, MainAxis::end);
    totalsRow.fill = true;
    page.push_back(std::move(totalsRow));

    if (tx.hasInstallments()) {
        page.push_back(gap(10));
        page.push_back(sectionTitle(f, T::installmentsSection()));
        page.push_back(gap(4));
        std::vector<Node> rows;
        rows.push_back(
            tableRow(f, {T::status(), T::dueDate(), T::amountToman(), T::installment()}, std::nullopt, true));
        for (int i = 0; i < tx.installments.size(); ++i) {
            const Installment &inst = tx.installments[i];
            // The printed number is the installment's own, not its place in the list; only the
            // tint follows the index. The due date is converted to local time first because that
            // decides the calendar day: 22:00 UTC is already the next day at UTC+03:30.
            rows.push_back(tableRow(f,
                                    {inst.statusLabel(), formatJalali(dateTimeToJalali(inst.dueDate.toLocalTime())),
                                     formatAmount(inst.amount), formatPersianInt(inst.number)},
                                    i % 2 == 0 ? kTint : kWhite));
        }
        page.push_back(headedTable({1.5, 1.2, 1.0, 0.6}, std::move(rows), QStringLiteral("installments_table")));
    }

    page.push_back(gap(12));
    page.push_back(notesBox({f.rtl(T::footer(), f.style(7, false, kGrey), HAlign::center)}));

    // However many lines it holds, the invoice flows on to further pages: each repeats the
    // title and the buyer above and carries its number below.
    Page sheet;
    sheet.margins = Edges::symmetric(28, 22);
    sheet.multiPage = true;
    sheet.content = std::move(page);
    sheet.runningHeader.push_back(
        runningHeader(f, title + QStringLiteral(" — ") + T::documentNumber() + formatPersianInt(tx.id), buyerName));
    sheet.footer = pageFooter(f);
    Document document;
    document.pages.push_back(std::move(sheet));
    return document;
}

// The parameters are taken by value because the coroutine suspends: its frame owns the copies,
// while references to a caller's temporaries could dangle by the time it resumes.
QCoro::Task<QByteArray> ProfessionalBillPdf::buildBytes(std::optional<QString> buyerNationalId,
                                                        std::optional<QString> buyerPhone, QString title,
                                                        QString sellerName, std::optional<QString> sellerPhone,
                                                        Transaction transaction) {
    co_await PdfFonts::ready(); // the faces load on the document thread, never on this one
    // The model can be built only after the wait above; otherwise buildDocument might load the
    // fonts on this thread. A font failure surfaces from that wait, before any layout work.
    Document document = buildDocument(buyerNationalId, buyerPhone, title, sellerName, sellerPhone, transaction);
    co_return co_await renderPdfOnWorker(std::move(document));
}

QCoro::Task<QString> ProfessionalBillPdf::buildAndSave(std::optional<QString> buyerNationalId,
                                                       std::optional<QString> buyerPhone, QString title, QString kind,
                                                       QString sellerName, std::optional<QString> sellerPhone,
                                                       Transaction transaction) {
    // The transaction is copied, not moved like the other arguments, because its ID is still
    // needed for the file name once the bytes are ready.
    const QByteArray bytes = co_await buildBytes(std::move(buyerNationalId), std::move(buyerPhone), std::move(title),
                                                 std::move(sellerName), std::move(sellerPhone), transaction);
    const QString path = private_temp::writeFile(bytes, fileName(kind, transaction.id));
    // writeFile reports failure by an empty path, which becomes an exception here so that callers
    // never receive an unusable path.
    if (path.isEmpty()) throw StateError(QStringLiteral("pdf_write_failed"));
    co_return path;
}
