/*
 * Turns catalogue text into name and description pairs. The text is split into records, the first
 * record decides which columns to read and whether it is itself skipped, and one loop then builds
 * the rows. Header words are compared in the reduced form normalCell gives, while the rows keep
 * the original spelling. Nothing is reported for records left out, so the result may be shorter
 * than the input.
 */
#include "features/seller/data/product_csv_reader.h"

#include "core/export/csv_line.h"
#include "core/validation/app_text_limits.h"

#include <optional>

namespace {

// A cell without case, blanks and punctuation: only a-z, 0-9 and the Arabic-script block stay.
QString normalCell(const QString &cell) {
    // "Product Name", "product_name" and "PRODUCT-NAME" all reduce to "productname". A byte order
    // mark before the first cell falls outside the kept ranges too, so it does not hide a header.
    const QString lower = cell.trimmed().toLower();
    QString out;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x0600 && u <= 0x06FF)) out.append(c);
    }
    return out;
}

bool isNameWord(const QString &normal) {
    return normal == QLatin1String("productname") || normal == QLatin1String("name") ||
           normal == QLatin1String("title") || normal == QLatin1String("product");
}

// Narrower than isDescriptionWord: "desc" or "توضیحات" picks the description column only once
// another cell has marked the record as a header.
bool isHeaderWord(const QString &normal) { return isNameWord(normal) || normal == QLatin1String("description"); }

bool isDescriptionWord(const QString &normal) {
    return normal == QLatin1String("description") || normal == QLatin1String("desc") ||
           normal == QStringLiteral("توضیحات");
}

// The cells of one record, trimmed.
QStringList trimmedCells(QStringList cells) {
    for (QString &cell : cells) cell = cell.trimmed();
    return cells;
}

// A name is one line: the line ends a quoted name may carry become spaces.
QString oneLine(QString name) {
    // The pair goes first, so that a CR LF becomes one space and not two.
    name.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    return name;
}

} // namespace

QList<ProductCsvRow> readProductCsvRows(const QString &text) {
    const QList<CsvRecord> records = readCsvRecords(text);
    QList<ProductCsvRow> rows;
    if (records.isEmpty()) return rows;

    int nameColumn = 0;
    std::optional<int> descColumn;
    qsizetype start = 0;
    // Only the very first record can name columns. When it is blank the defaults stand, and a
    // header further down is merely dropped by the name check in the loop.
    if (!records.first().isBlank()) {
        const QStringList cells = trimmedCells(records.first().cells);
        bool header = false;
        for (const QString &cell : cells)
            if (isHeaderWord(normalCell(cell))) header = true;
        if (header) {
            start = 1;
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (isNameWord(normalCell(cells.at(i)))) {
                    nameColumn = int(i);
                    break;
                }
            }
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (isDescriptionWord(normalCell(cells.at(i)))) {
                    descColumn = int(i);
                    break;
                }
            }
        }
    }

    for (qsizetype i = start; i < records.size(); ++i) {
        if (records.at(i).isBlank()) continue;
        const QStringList cells = trimmedCells(records.at(i).cells);
        // A record too short to reach the name column falls back to its first cell.
        const QString name = oneLine(nameColumn < cells.size() ? cells.at(nameColumn) : cells.first()).trimmed();
        if (name.isEmpty() || isHeaderWord(normalCell(name))) continue;
        QString description;
        // A named description column is binding: a record too short for it gets an empty
        // description. Without one, the second cell serves only when the name is in the first;
        // under a header "code,name" the second cell is the name itself.
        if (descColumn)
            description = *descColumn < cells.size() ? cells.at(*descColumn) : QString();
        else if (cells.size() >= 2 && nameColumn == 0)
            description = cells.at(1);
        description = description.trimmed();
        rows.append({AppTextLimits::trimRunes(name, AppTextLimits::kNameMax),
                     description.isEmpty() ? description : AppTextLimits::clampDesc(description)});
    }
    return rows;
}
