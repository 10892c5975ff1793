#include "features/seller/data/product_csv_reader.h"

#include "core/validation/app_text_limits.h"

#include <QRegularExpression>

#include <optional>

namespace {

// A cell without case, blanks and punctuation: only a-z, 0-9 and the Arabic-script block stay.
QString normalCell(const QString &cell) {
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

bool isHeaderWord(const QString &normal) { return isNameWord(normal) || normal == QLatin1String("description"); }

bool isDescriptionWord(const QString &normal) {
    return normal == QLatin1String("description") || normal == QLatin1String("desc") ||
           normal == QStringLiteral("توضیحات");
}

QString stripBom(const QString &text) { return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text; }

// Cells of one line: a double quote switches quoting and is dropped; a comma outside quotes
// ends a cell. Every cell is trimmed.
QStringList splitCsv(const QString &line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted) {
            cells.append(cell.trimmed());
            cell.clear();
        } else
            cell.append(c);
    }
    cells.append(cell.trimmed());
    return cells;
}

} // namespace

QList<ProductCsvRow> readProductCsvRows(const QString &text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    const QStringList lines = text.split(lineBreak);
    QList<ProductCsvRow> rows;
    if (lines.isEmpty()) return rows;

    int nameColumn = 0;
    std::optional<int> descColumn;
    qsizetype start = 0;
    const QString first = stripBom(lines.first().trimmed());
    if (!first.isEmpty()) {
        const QStringList cells = splitCsv(first);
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

    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString line = stripBom(lines.at(i).trimmed());
        if (line.isEmpty()) continue;
        const QStringList cells = splitCsv(line);
        const QString name = (nameColumn < cells.size() ? cells.at(nameColumn) : cells.first()).trimmed();
        if (name.isEmpty() || isHeaderWord(normalCell(name))) continue;
        QString description;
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
