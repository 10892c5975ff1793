#include "shared/theme/app_colors.h"

#include "shared/widgets/strings.h"

namespace {
int gradeBand(const QString &grade) {
    static const QLatin1Char letters[] = {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('C'),
                                          QLatin1Char('D')};
    for (int i = 0; i < 4; ++i) {
        if (grade.startsWith(letters[i])) return i;
    }
    return 4;
}
} // namespace

QColor AppColors::gradeColor(const QString &grade) {
    static const QRgb colours[] = {0xFF1A9E5F, 0xFF27AE60, 0xFFF39C12, 0xFFE67E22, 0xFFE74C3C};
    return QColor::fromRgba(colours[gradeBand(grade)]);
}

QString AppColors::gradeLabel(const QString &grade) {
    switch (gradeBand(grade)) {
    case 0: return S::gradeExcellent;
    case 1: return S::gradeGood;
    case 2: return S::gradeAverage;
    case 3: return S::gradeWeak;
    default: return S::gradeVeryWeak;
    }
}
