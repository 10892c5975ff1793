/*
 * Puts earlier sales whose answers were lost into words, as a multi-line question for the form and
 * as a one-line reason for the bulk import. Both texts build on the same label for a sale and
 * differ in how they say whether the server holds it.
 */
#include "features/seller/presentation/providers/earlier_sales_text.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/import_texts.h"
#include "features/seller/presentation/new_transaction_texts.h"

#include <QStringList>

QString earlierSaleLabel(const EarlierSale &sale) {
    QString label = formatAmount(sale.amount) + QLatin1Char(' ') + NewTxTexts::toman;
    // The day is taken in local time: a sale at 22:00 UTC belongs to the next day where the clock
    // is 3:30 ahead.
    if (sale.date.isValid())
        label += QStringLiteral(u"، ") + formatJalali(JalaliDate::fromDate(sale.date.toLocalTime().date()));
    const QString description = sale.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) label += QStringLiteral(u"، ") + description;
    return label;
}

QString earlierSalesQuestion(const QList<EarlierSale> &earlier) {
    QStringList lines;
    // A single sale has a fixed sentence; for more, the count is set between two text parts.
    lines << (earlier.size() == 1 ? NewTxTexts::earlierSaleLostOne
                                  : NewTxTexts::earlierSalesLostBefore + formatPersianInt(earlier.size()) +
                                        NewTxTexts::earlierSalesLostAfter);
    for (const EarlierSale &sale : earlier)
        lines << QStringLiteral(u"• ") + earlierSaleLabel(sale) + QStringLiteral(u" — ") +
                     (sale.held ? NewTxTexts::earlierSaleHeld : NewTxTexts::earlierSaleNotShown);
    lines << NewTxTexts::earlierSaleAdvice;
    return lines.join(QLatin1Char('\n'));
}

// One closing phrase covers the whole row, so the flags gather over all sales first. An empty list
// gets the not-shown phrase.
QString earlierSalesRowNotSent(const QList<EarlierSale> &earlier) {
    QStringList labels;
    bool anyHeld = false;
    bool anyNotShown = false;
    for (const EarlierSale &sale : earlier) {
        labels << earlierSaleLabel(sale);
        (sale.held ? anyHeld : anyNotShown) = true;
    }
    // Of several, the one not shown yet is the one at risk.
    const QString after =
        anyNotShown || !anyHeld ? ImportTexts::earlierSaleNotShownAfter : ImportTexts::earlierSaleHeldAfter;
    return ImportTexts::earlierSaleBefore + labels.join(QStringLiteral(u"؛ ")) + after +
           ImportTexts::earlierSaleRowNotSent;
}
