#pragma once

#include <QMetaType>

#include <QList>
#include <QString>

// One product read from a catalogue file.
struct ProductCsvRow {
    QString name;
    QString description;

    bool operator==(const ProductCsvRow &) const = default;
};

// The rows of a catalogue file (CSV or plain lines). A first record holding one of the words
// name, title, product, productname or description (in any case, punctuation ignored) is a
// header naming the name column (first of name, title, product, productname) and the
// description column (first of description, desc, توضیحات); otherwise the first cell is the
// name and the second the description. The text is read as CSV records (readCsvRecords): a
// quoted description may run over lines, a quoted name's line ends become spaces. Blank
// records, empty names and names that are header words are left out; names are cut to 128
// code points and descriptions to 512.
QList<ProductCsvRow> readProductCsvRows(const QString &text);

Q_DECLARE_METATYPE(QList<ProductCsvRow>)
