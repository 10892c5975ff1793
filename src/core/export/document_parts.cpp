/*
 * Turns labels, values and colours into pdf node trees that the documents place on their pages.
 * Text goes through the given Faces, whose rtl picks one of three ways of making a text block, so
 * signed numbers and normalised Persian come out alike across the pieces. A piece that gets a key
 * is wrapped in keyed last, after its box has been styled.
 */
#include "core/export/document_parts.h"

#include "core/export/document_texts.h"
#include "core/export/persian_pdf_text.h"

#include <QRegularExpression>

namespace document_parts {

using namespace pdf;

// The sign is required and at least one digit or separator must follow, with nothing else around:
// "-۸" matches, while "12", "+" and "+5٪" do not.
bool isSignedNumber(const QString &text) {
    static const QRegularExpression signedNumber(
        QStringLiteral("^[+-][0-9\u06F0-\u06F9\u0660-\u0669.,\u066B\u066C]+$"));
    return signedNumber.match(text).hasMatch();
}

// The caller's alignment is passed on in all three cases, so by default a signed number stays at
// the right edge although its direction is left to right.
Node Faces::rtl(const QString &text, const TextStyle &style, HAlign align) const {
    // A signed number reads sign first whatever surrounds it: a left-to-right block.
    if (isSignedNumber(text)) return ltr(text, style, align);
    if (normalisePersian) return persianPdfText(text, style, align);
    return pdf::text(text, style, align, Direction::rtl);
}

Node Faces::ltr(const QString &text, const TextStyle &style, HAlign align) const {
    return pdf::text(text, style, align, Direction::ltr);
}

Node headerBand(const Faces &faces, Node leftGroup, const QString &brandLine, const std::optional<QImage> &logo) {
    std::vector<Node> right;
    // A row places its children left to right in the order given, so the logo, appended last, ends
    // up to the right of the brand texts.
    right.push_back(column({faces.rtl(DocumentTexts::brandName(), faces.style(16, true, kWhite)),
                            faces.rtl(brandLine, faces.style(8, false, kLightGrey))},
                           CrossAxis::end));
    if (logo) {
        right.push_back(gap(8));
        right.push_back(keyed(image(*logo, 34, 34, 7), QStringLiteral("logo")));
    }
    Node band = box(row({std::move(leftGroup), row(std::move(right), MainAxis::end, CrossAxis::center)},
                        MainAxis::spaceBetween, CrossAxis::center));
    band.background = kNavy;
    band.radius = 4;
    band.padding = Edges::symmetric(14, 12);
    band.fill = true;
    return keyed(std::move(band), QStringLiteral("header"));
}

Node metaChip(const Faces &faces, const QString &label, const QString &value) {
    return column({faces.rtl(label, faces.style(7, false, kGrey)), faces.rtl(value, faces.style(8.5, true))},
                  CrossAxis::end);
}

Node metaStrip(std::vector<Node> chips) {
    Node strip = box(row(std::move(chips), MainAxis::spaceBetween, CrossAxis::start));
    strip.background = kTint;
    strip.borderColor = kBorder;
    strip.borderWidth = 1;
    strip.padding = Edges::all(8);
    strip.fill = true;
    return keyed(std::move(strip), QStringLiteral("meta"));
}

Node notesBox(std::vector<Node> lines) {
    Node notes = box(column(std::move(lines), CrossAxis::stretch));
    notes.borderColor = kBorder;
    notes.borderWidth = 1;
    notes.topBorderOnly = true;
    notes.padding = Edges::all(6);
    notes.fill = true;
    return keyed(std::move(notes), QStringLiteral("notes"));
}

// Returned without a key, so a caller can name the bar itself, as runningHeader does.
Node titleBar(Node title, QRgb background, Edges padding) {
    Node bar = box(std::move(title));
    bar.background = background;
    bar.padding = padding;
    bar.fill = true;
    return bar;
}

Node runningHeader(const Faces &faces, const QString &title, const QString &subject) {
    Node bar =
        titleBar(row({faces.rtl(subject, faces.style(8, false, kGrey)), faces.rtl(title, faces.style(9, true, kNavy))},
                     MainAxis::spaceBetween, CrossAxis::center),
                 kTint, Edges::symmetric(8, 4));
    bar.margin.bottom = 8;
    return keyed(std::move(bar), QStringLiteral("running_header"));
}

std::function<Node(int)> pageFooter(const Faces &faces) {
    // faces is captured by value because the returned function is called after pageFooter has
    // returned, when the caller's Faces may be gone.
    return [faces](int page) {
        Node number = faces.rtl(DocumentTexts::pageNumber(page), faces.style(7, false, kGrey), HAlign::center);
        number.margin.top = 6;
        number.fill = true;
        return keyed(std::move(number), QStringLiteral("page_number"));
    };
}

} // namespace document_parts
