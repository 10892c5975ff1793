#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

class FilledBox;
class QPainter;
class QVariantAnimation;
class StyledText;

// The half-circle arc of a credit score: a faint track over the top, the arc from the left
// end coloured by a sweep from red through amber to the grade's colour and a dot at its tip
// (from progress 0.01). No hub: the gauge has no pointer to pivot on it, and "از ۹۰۰" stands
// where it would be.
struct ScoreGaugePainter {
    double progress = 0;
    double strokeWidth = 18;
    QColor color;

    QPointF centre(const QSizeF &size) const;
    double radius(const QSizeF &size) const;
    // Where the arc ends (angles clockwise with y downwards, from the left end at π).
    QPointF tip(const QSizeF &size) const;
    bool drawsArc() const { return progress > 0.01; }
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const ScoreGaugePainter &old) const;
};

// A credit score of 0 to 900 as a half-circle gauge: the grade above the arc, the score, the
// grade's label and "از ۹۰۰" inside it. The shown pair is the effective one (no score shows 550, and
// the grade follows the score's band). The arc grows from empty over 1200 ms when the gauge
// first shows and moves from where it stands when the score changes.
class ScoreGauge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 1200;

    ScoreGauge(int score, const QString &grade, qreal size, QWidget *parent = nullptr);

    // New inputs (the texts and colour follow at once; the arc animates when it moves).
    void setScore(int score, const QString &grade);

    int displayScore() const { return m_displayScore; }
    const QString &displayGrade() const { return m_displayGrade; }
    // The arc's present share of the half circle, and where it is heading.
    double progress() const { return m_progress; }
    double targetProgress() const;
    bool isAnimating() const;
    ScoreGaugePainter painter() const;
    qreal scaleFactor() const; // k = size / 260, within 0.72..1.15

    StyledText *gradeText() const { return m_grade; }
    StyledText *scoreText() const { return m_score; }
    StyledText *labelText() const { return m_label; }
    StyledText *outOfText() const { return m_outOf; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncDisplay();
    void applyTexts();
    void animateTo(double from, double to);

    int m_scoreInput;
    QString m_gradeInput;
    qreal m_size;
    int m_displayScore = 0;
    QString m_displayGrade;
    double m_progress = 0;
    QVariantAnimation *m_animation;
    StyledText *m_grade;
    StyledText *m_score;
    StyledText *m_label;
    StyledText *m_outOf;
    FilledBox *m_pill;
};
