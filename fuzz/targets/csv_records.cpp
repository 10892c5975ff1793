// Any text read as CSV records, the way every CSV file of the application is read.

#include "../support/fuzz_target.h"

#include "core/export/csv_line.h"

namespace {

// The cells written back as CSV, every cell quoted.
QString written(const QList<CsvRecord> &records) {
    QString out;
    for (const CsvRecord &record : records) {
        QStringList cells;
        for (QString cell : record.cells) cells.append(u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"');
        out += cells.join(u',') + u'\n';
    }
    return out;
}

} // namespace

TESSARO_FUZZ_TARGET(csv_records) {
    const QString text = QString::fromUtf8(data);
    const QList<CsvRecord> records = readCsvRecords(text);
    const int lineEnds = int(text.count(u'\n') + text.count(u'\r'));
    int previous = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const CsvRecord &record = records.at(i);
        FUZZ_ASSERT(record.line > previous && record.line <= lineEnds + 1);
        FUZZ_ASSERT(!record.cells.isEmpty());
        // Only the last record can run into the end of the text with a quote open.
        FUZZ_ASSERT(!record.unterminated || i == records.size() - 1);
        previous = record.line;
    }
    // Written back with every cell quoted, the records read the same.
    const QList<CsvRecord> again = readCsvRecords(written(records));
    FUZZ_ASSERT(again.size() == records.size());
    for (qsizetype i = 0; i < records.size(); ++i) FUZZ_ASSERT(again.at(i).cells == records.at(i).cells);
    // A single line reads the same either way.
    if (!text.isEmpty() && !text.contains(u'\n') && !text.contains(u'\r') && !text.startsWith(QChar(0xFEFF)))
        FUZZ_ASSERT(parseCsvLine(text) == records.first().cells);
}
