#pragma once

#include "core/export/pdf_document.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

// Keeps a copy of the drawn document when TESSARO_DOCUMENT_DUMP names a folder.
inline void dump(const QString &name, const QByteArray &bytes) {
    const QString folder = qEnvironmentVariable("TESSARO_DOCUMENT_DUMP");
    if (folder.isEmpty()) return;
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

} // namespace doctest
