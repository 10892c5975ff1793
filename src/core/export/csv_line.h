#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one CSV reading of the application. Commas outside double quotes separate cells; a
// double quote at the start of a cell (blanks may stand before it) turns quoting on, inside
// quotes two double quotes give one and a single one turns quoting off; anywhere else a
// double quote is a character of the cell (TV 32" black). The quotes that quote are not
// kept, white space is.
// Outside quotes a line end (CR LF, LF or a lone CR) ends a record; inside quotes it
// belongs to the cell, so a quoted cell may run over several lines.

// One record of a CSV text.
struct CsvRecord {
    QStringList cells;
    int line = 0;              // the line it starts on, from 1, as an editor counts lines
    bool quoted = false;       // some cell was quoted
    bool unterminated = false; // a quoted cell was still open at the end of the text

    // Nothing but blanks outside quotes: a record to pass over.
    bool isBlank() const { return !quoted && cells.size() == 1 && cells.first().trimmed().isEmpty(); }
};

// The records of a whole text, a byte-order mark at its start dropped. A text ending in a
// line end has no record after it; an empty text has none.
QList<CsvRecord> readCsvRecords(const QString &text);

// The cells of one line read by the same rules, its line ends taken as plain characters.
// The last cell is always added, so n unquoted commas give n + 1 cells and an empty line
// gives one empty cell.
QStringList parseCsvLine(const QString &line);
