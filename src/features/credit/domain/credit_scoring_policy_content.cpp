/*
 * Supplies the scoring policy's four tables as ready display text, one list of cells per row. Only
 * the grade bands are computed, from a constant table; the other rows are literals whose digits
 * and signs are already Persian text. Nothing here calculates a score.
 */
#include "features/credit/domain/credit_scoring_policy_content.h"

#include "core/utils/number_format.h"

#include <QString>

namespace {

// Both ends are inclusive: 839 is still A2 and 840 is already A3.
struct Band {
    int lower;
    int upper;
    const char *grade;
};

// Highest band first, which is also the order of the displayed rows. The bands must meet without
// gap or overlap: each spans 60 scores, except the top one, which takes in 900 as well and has 61.
constexpr Band kBands[] = {{840, 900, "A3"}, {780, 839, "A2"}, {720, 779, "A1"}, {660, 719, "B3"}, {600, 659, "B2"},
                           {540, 599, "B1"}, {480, 539, "C3"}, {420, 479, "C2"}, {360, 419, "C1"}, {300, 359, "D3"},
                           {240, 299, "D2"}, {180, 239, "D1"}, {120, 179, "E3"}, {60, 119, "E2"},  {0, 59, "E1"}};

} // namespace

QList<QStringList> CreditScoringPolicyContent::gradeBandRows() {
    QList<QStringList> rows;
    for (const Band &band : kBands)
        rows.append({formatPersianInt(band.lower) + QStringLiteral(" – ") + formatPersianInt(band.upper),
                     QString::fromLatin1(band.grade)});
    return rows;
}

QList<QStringList> CreditScoringPolicyContent::increaseRows() {
    return {
        {QStringLiteral("ثبت اعلام پرداخت به‌موقع توسط خریدار"), QStringLiteral("+۲")},
        {QStringLiteral("سقف افزایش در یک روز (مجموع همه رویدادها)"), QStringLiteral("حداکثر +۳")}};
}

QList<QStringList> CreditScoringPolicyContent::delayDeductionRows() {
    return {{QStringLiteral("۱ روز (مهلت)"), QStringLiteral("۰ — بدون کسر")},
            {QStringLiteral("۲ تا ۷"), QStringLiteral("−۵")},
            {QStringLiteral("۸ تا ۳۰"), QStringLiteral("−۱۵")},
            {QStringLiteral("۳۱ تا ۹۰"), QStringLiteral("−۳۰")},
            {QStringLiteral("۹۱ روز به بالا"), QStringLiteral("−۵۰")}};
}

QList<QStringList> CreditScoringPolicyContent::decreaseRows() {
    // The first row gives no number but refers to the table built by delayDeductionRows(), so the
    // two have to agree.
    return {{QStringLiteral("تأخیر در پرداخت قسط (از روز دوم به بعد، هر روز)"), QStringLiteral("طبق جدول تأخیر")},
            {QStringLiteral("ارزیابی منفی طرف مقابل (فروشنده/خریدار)"), QStringLiteral("تا −۱۰")}};
}
