/*
 * Maps a credit grade to a fixed colour or label; the colour table needs CreditGradeLabels::band
 * to yield 0 to 4.
 */
#include "shared/theme/app_colors.h"

#include "core/credit/credit_defaults.h"

QColor AppColors::gradeColor(const QString &grade) {
    static const QRgb colours[] = {0xFF1A9E5F, 0xFF27AE60, 0xFFF39C12, 0xFFE67E22, 0xFFE74C3C};
    return QColor::fromRgba(colours[CreditGradeLabels::band(grade)]);
}

QString AppColors::gradeLabel(const QString &grade) { return CreditGradeLabels::forGrade(grade); }
