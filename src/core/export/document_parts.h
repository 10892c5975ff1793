#pragma once

#include "core/export/pdf_document.h"

#include <QImage>

#include <optional>

// Pieces the invoice and the credit report share: colours, the header band, meta chips
// and the strip that holds them.
namespace document_parts {

inline constexpr QRgb kNavy = 0xFF1A3C5E;
inline constexpr QRgb kSteelBlue = 0xFF2E6B9E;
inline constexpr QRgb kBorder = 0xFFB8C9D9;
inline constexpr QRgb kTint = 0xFFF5F9FC;
inline constexpr QRgb kHeaderCell = 0xFFD6E8F2;
inline constexpr QRgb kLightGrey = 0xFFE0E0E0;
inline constexpr QRgb kGrey = 0xFF5A5A5A;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// Whether the text is a number with its sign ("+12", "-۸"), which must read sign first.
bool isSignedNumber(const QString &text);

// The faces a document took, and its way of making a right-to-left text block (plain, or
// normalised through persianPdfText; a signed number becomes a left-to-right block).
struct Faces {
    pdf::Font regular;
    pdf::Font bold;
    bool normalisePersian = false;

    pdf::TextStyle style(double size, bool isBold = false, QRgb color = kBlack) const {
        return {isBold ? bold : regular, size, color};
    }
    pdf::Node rtl(const QString &text, const pdf::TextStyle &style, pdf::HAlign align = pdf::HAlign::right) const;
    pdf::Node ltr(const QString &text, const pdf::TextStyle &style, pdf::HAlign align = pdf::HAlign::left) const;
};

// Navy band: the given left group at the left end; at the right end "تسارو" over the
// brand line and, when there is one, the logo (34 × 34, 7-point corners) at the far right.
pdf::Node headerBand(const Faces &faces, pdf::Node leftGroup, const QString &brandLine,
                     const std::optional<QImage> &logo);
// A label (regular 7, grey) over its value (bold 8.5), aligned right.
pdf::Node metaChip(const Faces &faces, const QString &label, const QString &value);
// The tinted strip with its chips spread over the width.
pdf::Node metaStrip(std::vector<pdf::Node> chips);
// A box with a line along its top edge holding the given lines.
pdf::Node notesBox(std::vector<pdf::Node> lines);
// A bar across the full width with a title.
pdf::Node titleBar(pdf::Node title, QRgb background, pdf::Edges padding);
// The furniture of a document's later pages: a tinted bar with the title at the right and
// the subject (whom the document is about) at the left.
pdf::Node runningHeader(const Faces &faces, const QString &title, const QString &subject);
// The foot of every page: "صفحه N", centred.
std::function<pdf::Node(int)> pageFooter(const Faces &faces);

} // namespace document_parts
