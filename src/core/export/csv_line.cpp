#include "core/export/csv_line.h"

namespace {

// Reads one record from `at` on; `at` ends after the record's line end. Line ends outside
// quotes end the record only when `splitLines` is set.
CsvRecord readRecord(const QString &text, qsizetype &at, bool splitLines, int &line) {
    CsvRecord record;
    record.line = line;
    QString cell;
    bool quoted = false;
    // Only a quote that opens a cell (after blanks at most) quotes it: once a cell has other
    // text, or its quotes have closed, a quote is a character of it (TV 32" black).
    bool quotable = true;
    while (at < text.size()) {
        const QChar c = text.at(at++);
        if (c == u'"' && quoted) {
            if (at < text.size() && text.at(at) == u'"') {
                cell.append(u'"');
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == u'"' && quotable) {
            quoted = true;
            quotable = false;
            record.quoted = true;
        } else if (c == u',' && !quoted) {
            record.cells.append(cell);
            cell.clear();
            quotable = true;
        } else if ((c == u'\n' || c == u'\r') && splitLines) {
            const bool pair = c == u'\r' && at < text.size() && text.at(at) == u'\n';
            ++line;
            if (!quoted) {
                if (pair) ++at;
                record.cells.append(cell);
                return record;
            }
            cell.append(c);
            if (pair) cell.append(text.at(at++));
        } else {
            cell.append(c);
            if (c != u' ' && c != u'\t') quotable = false;
        }
    }
    record.cells.append(cell);
    record.unterminated = quoted;
    return record;
}

} // namespace

QList<CsvRecord> readCsvRecords(const QString &text) {
    QList<CsvRecord> records;
    qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    int line = 1;
    while (at < text.size()) records.append(readRecord(text, at, true, line));
    return records;
}

QStringList parseCsvLine(const QString &line) {
    qsizetype at = 0;
    int number = 1;
    return readRecord(line, at, false, number).cells;
}
