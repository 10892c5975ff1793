#pragma once

#include "core/export/pdf_document.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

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

// The text a reader copies out of the PDF, as poppler's pdftotext extracts it (UTF-8), of
// one page or (page 0) of all. Fails the running test when pdftotext is missing.
inline QString extractedText(const QByteArray &pdfBytes, int page = 0, const QRectF &area = QRectF()) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        QTest::qFail("pdftotext is missing: install poppler-utils (scripts/setup does)", __FILE__, __LINE__);
        return {};
    }
    QTemporaryFile file;
    if (!file.open() || file.write(pdfBytes) != pdfBytes.size()) return {};
    file.flush();
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    if (!area.isNull()) // pdftotext crops in pixels at its resolution: 72 per inch is one per point
        arguments << QStringLiteral("-r") << QStringLiteral("72") << QStringLiteral("-x")
                  << QString::number(int(area.x())) << QStringLiteral("-y") << QString::number(int(area.y()))
                  << QStringLiteral("-W") << QString::number(int(area.width())) << QStringLiteral("-H")
                  << QString::number(int(area.height()));
    arguments << file.fileName() << QStringLiteral("-");
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        QTest::qFail("pdftotext failed", __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text MuPDF takes out of the PDF (`mutool draw -F txt`, UTF-8), of all pages. Fails the
// running test when mutool is missing.
inline QString mutoolText(const QByteArray &pdfBytes) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (tool.isEmpty()) {
        QTest::qFail("mutool is missing: install mupdf-tools (scripts/setup does)", __FILE__, __LINE__);
        return {};
    }
    QTemporaryFile file;
    if (!file.open() || file.write(pdfBytes) != pdfBytes.size()) return {};
    file.flush();
    QProcess process;
    process.start(tool, {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                         QStringLiteral("-o"), QStringLiteral("-"), file.fileName()});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        QTest::qFail("mutool failed", __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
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
