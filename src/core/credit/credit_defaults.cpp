/*
 * Maps a credit score to its grade band, to a gauge fraction and, through effective(), to the pair
 * to show. CreditDefaults trims and upper-cases a grade before using it, while CreditGradeLabels
 * looks at the first letter as it stands.
 */
#include "core/credit/credit_defaults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

QString normalisedGrade(const QString &grade) { return grade.trimmed().toUpper(); }

bool isMissing(const QString &normalised) { return normalised.isEmpty() || normalised == QLatin1String("--"); }

} // namespace

QString CreditDefaults::bandGradeForScore(int score) {
    // Lower bounds are inclusive and must stay in descending order, since the first match wins:
    // 659 misses 660 and gets "B2", and 59 passes every row and ends as "E1".
    static const std::array<std::pair<int, const char *>, 14> bands = {{
        {840, "A3"},
        {780, "A2"},
        {720, "A1"},
        {660, "B3"},
        {600, "B2"},
        {540, "B1"},
        {480, "C3"},
        {420, "C2"},
        {360, "C1"},
        {300, "D3"},
        {240, "D2"},
        {180, "D1"},
        {120, "E3"},
        {60, "E2"},
    }};
    const int s = std::clamp(score, 0, kMaxScore);
    for (const auto &[lower, grade] : bands)
        if (s >= lower) return QString::fromLatin1(grade);
    return QStringLiteral("E1");
}

bool CreditDefaults::shouldApplyDefaults(int score, const QString &) { return score <= 0; }

CreditDefaults::Effective CreditDefaults::effective(int score, const QString &grade) {
    const QString g = normalisedGrade(grade);
    // The given grade survives only here: (0, " c2 ") gives C2 with 550 and (0, "--") gives B1
    // with 550, while (700, "C2") takes the path below and gives B3.
    if (shouldApplyDefaults(score, grade)) return {isMissing(g) ? QString::fromUtf16(kDefaultGrade) : g, kDefaultScore};
    const int clamped = std::clamp(score, 0, kMaxScore);
    return {bandGradeForScore(clamped), clamped};
}

bool CreditDefaults::gradeMatchesScore(int score, const QString &grade) {
    const QString g = normalisedGrade(grade);
    if (isMissing(g)) return false;
    return g == bandGradeForScore(score);
}

double CreditDefaults::progressForScore(int score) {
    const int s = std::clamp(score, 0, kMaxScore);
    return std::clamp(static_cast<double>(s) / 900.0, 0.0, 1.0);
}

int CreditGradeLabels::band(const QString &grade) {
    static const QLatin1Char letters[] = {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('C'), QLatin1Char('D')};
    // The comparison is case-sensitive, so "b1" falls through to 4.
    for (int i = 0; i < 4; ++i) {
        if (grade.startsWith(letters[i])) return i;
    }
    return 4;
}

QString CreditGradeLabels::forGrade(const QString &grade) {
    switch (band(grade)) {
    case 0: return excellent;
    case 1: return good;
    case 2: return average;
    case 3: return weak;
    default: return veryWeak;
    }
}
