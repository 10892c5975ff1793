#pragma once

#include <QString>

// A credit score is a whole number from 0 to 900; a grade is a letter E..A and a digit 1..3
// ("B1"), one band of 60 points each (A3 holds 840 to 900). CreditDefaults turns the pair a
// server sends into the pair shown and stored.
class CreditDefaults {
public:
    static constexpr int kMaxScore = 900;
    static constexpr int kDefaultScore = 550;
    static inline const char16_t kDefaultGrade[] = u"B1";

    struct Effective {
        QString grade;
        int score = 0;
        bool operator==(const Effective &) const = default;
    };

    // A score of 0 or less becomes 550 with the given grade (normalised) or "B1"; any other
    // score is clamped to 0..900 and gets its band grade.
    static Effective effective(int score, const QString &grade);
    // The share of the gauge's arc: the score clamped to 0..900, divided by 900.
    static double progressForScore(int score);
    // Whether the grade, trimmed and upper-cased, is the band grade of the clamped score.
    static bool gradeMatchesScore(int score, const QString &grade);
    // True exactly when the score is 0 or below.
    static bool shouldApplyDefaults(int score, const QString &grade);

    // The band grade of a score clamped to 0..900.
    static QString bandGradeForScore(int score);
};

// The Persian words for a credit grade, best to worst.
struct CreditGradeLabels {
    static inline const QString excellent = QStringLiteral("عالی");
    static inline const QString good = QStringLiteral("خوب");
    static inline const QString average = QStringLiteral("متوسط");
    static inline const QString weak = QStringLiteral("ضعیف");
    static inline const QString veryWeak = QStringLiteral("خیلی ضعیف");

    // 0 for a grade starting with "A", 1 for "B", 2 for "C", 3 for "D", 4 for anything else.
    static int band(const QString &grade);
    // The word of the grade's band.
    static QString forGrade(const QString &grade);
};
