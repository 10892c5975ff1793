/*
 * Splits the amount into thousands and a remainder in integer arithmetic, so no digit is lost to
 * rounding.
 */
#include "core/utils/price_format.h"

#include "core/utils/number_format.h"

QString formatPriceCoinsFromToman(qint64 toman) {
    const bool negative = toman < 0;
    // Negating as unsigned also handles the smallest qint64, whose magnitude does not fit in
    // qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(toman) : quint64(toman);
    QString text = formatAmount(magnitude / 1000);
    if (const quint64 thousandths = magnitude % 1000) {
        // Padding keeps the place value: 1,050 leaves 50, which becomes "050" and then "05". The
        // remainder is not zero here, so the chopping always stops at a digit.
        QString fraction = QStringLiteral("%1").arg(thousandths, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
        text.append(QChar(0x066B)); // the Persian decimal sign
        text.append(toPersianNumeral(fraction));
    }
    if (negative) text.prepend(QLatin1Char('-'));
    return text + QStringLiteral(" تولان");
}
