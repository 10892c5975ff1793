// A product catalogue file as the catalogue page reads it.

#include "../support/fuzz_target.h"

#include "features/seller/data/product_csv_reader.h"

TESSARO_FUZZ_TARGET(product_csv) {
    const QString text = QString::fromUtf8(data);
    for (const ProductCsvRow &row : readProductCsvRows(text)) {
        FUZZ_ASSERT(!row.name.trimmed().isEmpty());
        FUZZ_ASSERT(row.name.toUcs4().size() <= 128);
        FUZZ_ASSERT(row.description.toUcs4().size() <= 512);
        FUZZ_ASSERT(!row.name.contains(QLatin1Char('\n')));
    }
}
