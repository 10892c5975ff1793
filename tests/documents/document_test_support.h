#pragma once

#include "core/export/pdf_document.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QXmlStreamReader>

// Shared helpers of the document tests: the packaged assets, reading the layout model and
// counting the pages of the drawn PDF.
// The packaged assets live in the UI library (declared at global scope for the macro).
inline void initDocumentAssets() { Q_INIT_RESOURCE(assets); }

namespace doctest {

inline void useAssets() {
    initDocumentAssets();
    PdfFonts::setAssetPaths(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"),
                            QStringLiteral(":/fonts/Vazirmatn-Bold.ttf"));
    PdfFonts::resetForTests();
    PdfLogo::setAssetPath(QStringLiteral(":/icon/desktop_app_icon.png"));
    PdfLogo::resetForTests();
}

// The drawn string of the text block in cell (row, column) of a table.
inline QString cellText(const pdf::Node &table, int row, int column) {
    return table.children.at(size_t(row)).children.at(size_t(column)).texts().value(0)->text;
}

inline std::optional<QRgb> cellBackground(const pdf::Node &table, int row, int column) {
    return table.children.at(size_t(row)).children.at(size_t(column)).background;
}

inline const pdf::Node &content(const pdf::Document &document) {
    static pdf::Node root;
    root = pdf::column(document.pages.front().content);
    return root;
}

inline int pageCount(const QByteArray &pdfBytes) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(pdfBytes).count(page));
}

// What a tool prints for the PDF, given as a file after the arguments (and before `after`).
// Fails the running test when the tool is missing or fails.
inline QByteArray toolOutput(const QString &name, const char *package, const QByteArray &pdfBytes,
                             const QStringList &arguments, const QStringList &after = {}) {
    const QString tool = QStandardPaths::findExecutable(name);
    if (tool.isEmpty()) {
        QTest::qFail(qPrintable(name + QStringLiteral(" is missing: install ") + QLatin1String(package) +
                                QStringLiteral(" (scripts/setup does)")),
                     __FILE__, __LINE__);
        return {};
    }
    QTemporaryFile file;
    if (!file.open() || file.write(pdfBytes) != pdfBytes.size()) return {};
    file.flush();
    QProcess process;
    process.start(tool, QStringList(arguments) << file.fileName() << after);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        QTest::qFail(qPrintable(name + QStringLiteral(" failed")), __FILE__, __LINE__);
        return {};
    }
    return process.readAllStandardOutput();
}

// The text a reader copies out of the PDF, as poppler's pdftotext extracts it (UTF-8), of
// one page or (page 0) of all.
inline QString extractedText(const QByteArray &pdfBytes, int page = 0, const QRectF &area = QRectF()) {
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    if (!area.isNull()) // pdftotext crops in pixels at its resolution: 72 per inch is one per point
        arguments << QStringLiteral("-r") << QStringLiteral("72") << QStringLiteral("-x")
                  << QString::number(int(area.x())) << QStringLiteral("-y") << QString::number(int(area.y()))
                  << QStringLiteral("-W") << QString::number(int(area.width())) << QStringLiteral("-H")
                  << QString::number(int(area.height()));
    return QString::fromUtf8(
        toolOutput(QStringLiteral("pdftotext"), "poppler-utils", pdfBytes, arguments, {QStringLiteral("-")}));
}

// The text MuPDF takes out of the PDF (`mutool draw -F txt`, UTF-8), of all pages.
inline QString mutoolText(const QByteArray &pdfBytes) {
    return QString::fromUtf8(toolOutput(QStringLiteral("mutool"), "mupdf-tools", pdfBytes,
                                        {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                         QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-")}));
}

// A character MuPDF places on a page: its text and its origin, in points from the top left.
struct PlacedCharacter {
    QString text;
    double x = 0;
    double y = 0;
};

// The characters of the first page in the order MuPDF reads them (`mutool draw -F stext`).
inline QList<PlacedCharacter> mutoolCharacters(const QByteArray &pdfBytes) {
    QXmlStreamReader xml(toolOutput(QStringLiteral("mutool"), "mupdf-tools", pdfBytes,
                                    {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                     QStringLiteral("stext"), QStringLiteral("-o"), QStringLiteral("-")},
                                    {QStringLiteral("1")}));
    QList<PlacedCharacter> out;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("char")) continue;
        const QXmlStreamAttributes a = xml.attributes();
        out.append({a.value(QLatin1String("c")).toString(), a.value(QLatin1String("x")).toDouble(),
                    a.value(QLatin1String("y")).toDouble()});
    }
    return out;
}

// The first page as poppler draws it, one pixel per point.
inline QImage pageImage(const QByteArray &pdfBytes) {
    return QImage::fromData(
        toolOutput(QStringLiteral("pdftoppm"), "poppler-utils", pdfBytes,
                   {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile")}),
        "PNG");
}

// The drawing operators of the PDF's pages, their streams inflated, one after the other.
inline QByteArray pageOperators(const QByteArray &pdfBytes) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b[^>]*?/Contents\\s+(\\d+)\\s+0\\s+R"));
    QByteArray operators;
    const QString latin = QString::fromLatin1(pdfBytes);
    for (QRegularExpressionMatchIterator pages = page.globalMatch(latin); pages.hasNext();) {
        const QByteArray object = pages.next().captured(1).toLatin1() + " 0 obj";
        const qsizetype at = pdfBytes.indexOf("\n" + object);
        const qsizetype start = pdfBytes.indexOf("stream", at);
        if (at < 0 || start < 0) continue;
        const qsizetype data = start + (pdfBytes.at(start + 6) == '\r' ? 8 : 7);
        QByteArray framed(4, '\xff'); // qUncompress reads a length first; it grows the buffer as needed
        framed[0] = 0;
        operators += qUncompress(framed + pdfBytes.mid(data, pdfBytes.indexOf("endstream", data) - data));
    }
    return operators;
}

// The extracted lines, without the marks of direction the extractor adds, trimmed.
inline QStringList extractedLines(const QByteArray &pdfBytes) {
    QStringList lines;
    static const QRegularExpression marks(QStringLiteral("[\u200E\u200F\u202A-\u202E]"));
    for (QString line : extractedText(pdfBytes).split(QLatin1Char('\n'))) lines.append(line.remove(marks).trimmed());
    return lines;
}

// The text inside the area of one page, in points from the page's top left corner.
inline QString extractedTextIn(const QByteArray &pdfBytes, int page, const QRectF &area) {
    return extractedText(pdfBytes, page, area);
}

// A text reduced to its letters, digits and signs for comparing with extracted text: the
// extractor re-spaces words around numbers and marks direction changes, none of which a
// reader sees.
inline QString squeezed(const QString &text) {
    QString out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool format =
            c == 0x200C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (!ch.isSpace() && !format) out.append(ch);
    }
    return out;
}

// Keeps a copy of the drawn document when TESSARO_DOCUMENT_DUMP names a folder.
inline void dump(const QString &name, const QByteArray &bytes) {
    const QString folder = qEnvironmentVariable("TESSARO_DOCUMENT_DUMP");
    if (folder.isEmpty()) return;
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

} // namespace doctest
