#pragma once

#include <QString>
#include <QtGlobal>

// A price of whole Toman in Tolan, exact: up to three decimals, trailing zeros dropped
// (25 Toman shows ۰٫۰۲۵ تولان, 1,500 ۱٫۵ تولان), followed by " تولان". A price reads as it
// is charged; balances keep formatCoinsFromToman's two decimals.
QString formatPriceCoinsFromToman(qint64 toman);
