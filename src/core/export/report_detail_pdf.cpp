/*
 * Turns a report snapshot into a document whose pages are cut here, not by the renderer. bodyOf
 * makes a flat list of blocks, buildReportDetailDocument measures them together with the header
 * and footer, then fills one page after another and closes each when the next block would not fit.
 * buildReportDetailPdf wraps this in a callback for renderPdfOnWorker, so that measuring and
 * drawing share one LayoutCache. The list index ties each block to its height, so blocks must not
 * be added or reordered after measuring.
 */
#include "core/export/report_detail_pdf.h"

#include "core/export/pdf_fonts.h"
#include "core/export/persian_pdf_text.h"
#include "core/export/report_document_texts.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

#include <algorithm>
#include <memory>

using namespace pdf;
namespace T = ReportDocumentTexts;

namespace {

constexpr double kMargin = 28;
constexpr double kHeaderToBody = 8;
constexpr double kAboveFooter = 6;
constexpr QRgb kDivider = 0xFFB0BEC5;
constexpr QRgb kSummaryBackground = 0xFFE3F2FD;
constexpr QRgb kCreditBar = 0xFF009688;
constexpr QRgb kDebitBar = 0xFFFF9800;
constexpr QRgb kEntryLine = 0xFFE0E0E0;

struct Writer {
    Font font;

    Node text(const QString &value, double size = 9) const {
        Node node = persianPdfText(value, TextStyle{font, size, 0xFF000000}, HAlign::right);
        node.fill = true;
        return node;
    }
};

// The bar sits in a row of its own because the enclosing column stretches its children: the row
// takes the full width and the bar keeps the width that carries its value. Negative widths become
// 0.
Node bar(double width, QRgb color, const QString &key) {
    Node node = rule(5, color);
    node.width = std::max(0.0, width); // in a row its width is its own
    Node holder = row({keyed(std::move(node), key)}, MainAxis::end);
    holder.fill = true;
    return holder;
}

QString jalaliDay(const QDateTime &time) { return formatJalali(dateTimeToJalali(time)); }

std::vector<Node> bodyOf(const Writer &w, const ReportSnapshot &report) {
    const QList<ReportMonth> months = report.months();
    double scale = 0;
    // One scale serves credit and debit of all months, so bars can be compared across the whole
    // trend. With a largest value of 2,000,000, an amount of 500,000 gets 500,000 × 420 /
    // 2,000,000 = 105 points. With no months or only zeros the scale stays 0, and barWidth returns
    // 0 instead of dividing by it.
    for (const ReportMonth &month : months) scale = std::max({scale, month.credit, month.debit});
    const auto barWidth = [scale](double amount) { return scale > 0 ? amount * kReportDetailBarWidth / scale : 0.0; };

    std::vector<Node> body;
    const double credit = report.credit();
    const double debit = report.debit();
    Node summary = box(column({w.text(T::recordCount() + formatAmount(qint64(report.entries().size())) +
                                      T::partiesCount() + formatAmount(report.parties())),
                               w.text(T::creditLabel() + formatAmount(credit) + T::debitLabel() + formatAmount(debit)),
                               w.text(T::netFlow() + formatAmount(credit - debit))},
                              CrossAxis::stretch));
    summary.background = kSummaryBackground;
    summary.padding = Edges::all(12);
    summary.fill = true;
    body.push_back(keyed(std::move(summary), QStringLiteral("summary")));
    body.push_back(gap(12));
    body.push_back(w.text(T::trendHeading()));
    for (const ReportMonth &month : months) {
        Node block = box(column({w.text(toPersianNumeral(month.key) + T::dot() + formatAmount(month.credit) +
                                        QStringLiteral(" / ") + formatAmount(month.debit)),
                                 bar(barWidth(month.credit), kCreditBar, QStringLiteral("credit:") + month.key), gap(2),
                                 bar(barWidth(month.debit), kDebitBar, QStringLiteral("debit:") + month.key)},
                                CrossAxis::stretch));
        block.padding = Edges{0, 5, 0, 5};
        block.fill = true;
        body.push_back(std::move(block));
    }
    body.push_back(gap(10));
    for (const auto &[status, count] : report.statuses())
        body.push_back(w.text(status + QStringLiteral(": ") + formatAmount(count)));
    body.push_back(gap(12));
    body.push_back(keyed(w.text(T::entriesHeading(), 12), QStringLiteral("entriesHeading")));
    for (const ReportEntry &entry : report.entries()) {
        std::vector<Node> lines{gap(8), w.text(entry.party),
                                w.text(formatAmount(entry.amount) + T::tomanJoiner() +
                                       (entry.isCredit ? T::credit() : T::debit()) + T::dot() + entry.status),
                                w.text(jalaliDay(entry.date.toLocalTime()))};
        if (!entry.detail.trimmed().isEmpty()) lines.push_back(w.text(entry.detail));
        lines.push_back(gap(8));
        lines.push_back(rule(1, kEntryLine));
        // The lines of an entry form one node, so a page break falls between entries and never
        // inside one.
        Node block = column(std::move(lines), CrossAxis::stretch);
        block.fill = true;
        body.push_back(keyed(std::move(block), QStringLiteral("entry")));
    }
    return body;
}

} // namespace

Document buildReportDetailDocument(const ReportSnapshot &report, const Font &font, LayoutCache *cache) {
    const Writer w{font};
    const double width = kA4Width - 2 * kMargin;
    const double height = kA4Height - 2 * kMargin;

    Node header = column({w.text(T::detailBrand() + reportKindTitle(report.kind()), 18), gap(6),
                          w.text(jalaliDay(report.from()) + T::rangeJoiner() + jalaliDay(report.to())), gap(4),
                          rule(1, kDivider)},
                         CrossAxis::stretch);
    header.fill = true;
    header = keyed(std::move(header), QStringLiteral("header"));
    const auto footerFor = [&w](int page) {
        return keyed(w.text(T::pageWord() + formatAmount(page) + T::pageFooterTail()), QStringLiteral("footer"));
    };

    std::vector<Node> body = bodyOf(w, report);
    std::vector<Node> measured = body;
    // Header and footer go behind the body blocks, so body.size() and body.size() + 1 find their
    // heights below. The footer is measured once, with page number 1, and that height is used for
    // all pages.
    measured.push_back(header);
    measured.push_back(footerFor(1));
    const std::vector<double> heights = layoutHeights(measured, width, cache);
    const double headerHeight = heights[body.size()];
    const double footerHeight = heights[body.size() + 1];
    const double capacity = height - headerHeight - kHeaderToBody - footerHeight - kAboveFooter;

    Document document;
    std::vector<Node> pageBody;
    double used = 0;
    // Builds a page from the collected blocks and resets the collection. The header is copied
    // since each page needs it, while the blocks are moved. The page number is the count of
    // finished pages plus one, so it must be read before push_back.
    const auto closePage = [&] {
        Page page;
        page.margins = Edges::all(kMargin);
        page.baseDirection = Direction::rtl;
        page.content.push_back(header);
        page.content.push_back(gap(kHeaderToBody));
        for (Node &node : pageBody) page.content.push_back(std::move(node));
        // Fills the unused height so the footer lands at the bottom: with capacity 600 and 450
        // used the gap is 156. A block taller than the page makes the difference negative, and the
        // maximum then keeps the plain 6 points.
        page.content.push_back(gap(std::max(kAboveFooter, capacity - used + kAboveFooter)));
        page.content.push_back(footerFor(int(document.pages.size()) + 1));
        document.pages.push_back(std::move(page));
        pageBody.clear();
        used = 0;
    };
    for (size_t i = 0; i < body.size(); ++i) {
        const double h = heights[i];
        if (body[i].kind == Kind::gap) {
            // A gap never opens a page, and one that would run over the end is dropped with it.
            if (used > 0 && used + h <= capacity) {
                pageBody.push_back(std::move(body[i]));
                used += h;
            }
            continue;
        }
        // The check on used keeps a block taller than the capacity from closing an empty page
        // first; it simply gets a page to itself.
        if (used > 0 && used + h > capacity) closePage();
        pageBody.push_back(std::move(body[i]));
        used += h;
    }
    // The last page is still open when the loop ends. It always has content, as the body ends with
    // a heading or an entry.
    closePage();
    return document;
}

QCoro::Task<QByteArray> buildReportDetailPdf(ReportSnapshot report) {
    co_await PdfFonts::ready(); // the faces load on the document thread, never on this one
    const Font font = PdfFonts::regular();
    // std::function needs a copyable callable; through the shared pointer its copies refer to one
    // read-only report instead of duplicating all entries.
    auto shared = std::make_shared<const ReportSnapshot>(std::move(report));
    std::function<Document(LayoutCache &)> build = [shared, font](LayoutCache &cache) {
        return buildReportDetailDocument(*shared, font, &cache);
    };
    co_return co_await renderPdfOnWorker(std::move(build));
}
