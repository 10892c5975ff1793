#pragma once

#include <QString>
#include <QStringList>

// Splits one CSV line (without its line end) into its cells: commas outside double quotes
// separate cells; a double quote outside quotes turns quoting on, inside quotes two double
// quotes give one and a single one turns quoting off; the quotes themselves are not kept,
// white space is. The last cell is always added, so n unquoted commas give n + 1 cells and
// an empty line gives one empty cell.
QStringList parseCsvLine(const QString &line);
