/*
 * Maps Arabic letter variants to Persian ones, one UTF-16 unit at a time; the drawn string and its
 * shaping runs both come from that result, so they agree on the letters.
 */
#include "core/export/persian_pdf_text.h"

namespace {

// ZWNJ (U+200C) is deliberately not matched: the runs are cut at it.
bool isDroppedFormatCharacter(char16_t c) {
    return c == 0x200D || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

} // namespace

QString normalizePersianForPdf(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case 0x064A:
        case 0x0649: out.append(QChar(0x06CC)); break;
        case 0x0643: out.append(QChar(0x06A9)); break;
        case 0x0629: out.append(QChar(0x0647)); break;
        // The replacement also cuts a run: two letters around U+200B end up in two runs.
        case 0x200B: out.append(QChar(0x200C)); break;
        default:
            if (!isDroppedFormatCharacter(c)) out.append(ch);
        }
    }
    return out;
}

QStringList persianPdfShapingRuns(const QString &text) { return normalizePersianForPdf(text).split(QChar(0x200C)); }

pdf::Node persianPdfText(const QString &text, const pdf::TextStyle &style, pdf::HAlign align) {
    pdf::Node node = pdf::text(normalizePersianForPdf(text), style, align, pdf::Direction::rtl);
    node.runs = persianPdfShapingRuns(text);
    return node;
}
