/*
 * Shows a score as a half-circle arc that grows to its value, with the grade, number and label as
 * child texts. syncDisplay turns the inputs into the grade and score to display, and the texts,
 * the colours and the arc's target are read from those, so it has to run first. animateTo then
 * drives m_progress, and each repaint builds a fresh ScoreGaugePainter from the current values.
 * The painter's geometry also serves the constructor for placing the grade above the arc.
 */
#include "shared/widgets/score_gauge.h"

#include "core/credit/credit_defaults.h"
#include "core/utils/number_format.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Qt counts arcs in sixteenths of a degree, counter-clockwise, while the angles here run
// clockwise, hence the minus sign. M_PI gives -2880, which as a start is the left end and as a
// span is the half turn over the top.
int scoreGaugeQtAngle(double radians) { return qRound(-radians * 180.0 / M_PI * 16.0); }

} // namespace

// ---- ScoreGaugePainter ----

QPointF ScoreGaugePainter::centre(const QSizeF &size) const {
    // Puts the centre near the bottom edge, with 0.6 of the stroke below it for the round caps,
    // which need 0.5. A size of 260 x 218 with a stroke of 18 gives (130, 207.2).
    return QPointF(size.width() / 2, size.height() - 0.6 * strokeWidth);
}

// For a width of 260 and a stroke of 18 this is 105.7. Half the stroke lies outside it, which
// leaves 15.3 free on each side.
double ScoreGaugePainter::radius(const QSizeF &size) const { return size.width() / 2 - 1.35 * strokeWidth; }

// The angle goes from pi at the left end to 2 pi at the right. As y grows downwards, a progress of
// 0.5 gives a sine of -1, the top of the arc.
QPointF ScoreGaugePainter::tip(const QSizeF &size) const {
    const double angle = M_PI + progress * M_PI;
    return centre(size) + radius(size) * QPointF(std::cos(angle), std::sin(angle));
}

void ScoreGaugePainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre(size);
    const double r = radius(size);
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPen track(QColor::fromRgba(0xFFEEF2F8), strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(track);
    painter.drawArc(circle, scoreGaugeQtAngle(M_PI), scoreGaugeQtAngle(M_PI));
    if (drawsArc()) {
        // A sweep over the upper half from its left end (red at 85 %) through amber at 45 %
        // to the grade colour at its right end: the colour says how far the arc reached.
        // The painter's sweep runs counter-clockwise from the left end, so the upper half
        // is its second half, read backwards; below the centre the end colours hold.
        QConicalGradient sweep(c, 180);
        const QColor start = withOpacity(QColor::fromRgba(0xFFE74C3C), 0.85);
        // A point at share p of the upper half lies at 1 - p / 2 in the sweep, so amber at 0.45
        // comes to 0.775. The stops up to 0.5 cover the lower half, where the round caps reach;
        // the colour switches at the very bottom, so each cap keeps the colour of its own end.
        sweep.setColorAt(0.0, start);
        sweep.setColorAt(0.25, start);
        sweep.setColorAt(0.2501, color);
        sweep.setColorAt(0.5, color);
        sweep.setColorAt(1.0 - 0.45 / 2, QColor::fromRgba(0xFFF39C12));
        sweep.setColorAt(1.0, start);
        QPen arc(QBrush(sweep), strokeWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        painter.drawArc(circle, scoreGaugeQtAngle(M_PI), scoreGaugeQtAngle(progress * M_PI));
        painter.setPen(Qt::NoPen);
        // The knob marks the end of the arc: a dot in the grade colour, then a smaller white one
        // on top, so the order matters. Both are narrower than the stroke.
        const QPointF end = tip(size);
        painter.setBrush(color);
        painter.drawEllipse(end, 0.38 * strokeWidth, 0.38 * strokeWidth);
        painter.setBrush(Qt::white);
        painter.drawEllipse(end, 0.22 * strokeWidth, 0.22 * strokeWidth);
    }
    painter.restore();
}

bool ScoreGaugePainter::shouldRepaint(const ScoreGaugePainter &old) const {
    return progress != old.progress || strokeWidth != old.strokeWidth || color != old.color;
}

// ---- ScoreGauge ----

ScoreGauge::ScoreGauge(int score, const QString &grade, qreal size, QWidget *parent)
    : QWidget(parent), m_scoreInput(score), m_gradeInput(grade), m_size(size),
      m_animation(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const qreal k = scaleFactor();
    // Needed before applyTexts and targetProgress below, which read the displayed values.
    syncDisplay();

    // The texts stand in a column 6 % of the width in from each side and never on the arc:
    // the grade above it, in the middle of the band between the box's top and the arc's
    // outer edge; the score, the label and "از ۹۰۰" inside the half circle, "از ۹۰۰" at the
    // box's foot between the arc's two ends.
    TextStyle gradeStyle = kitTextStyle(20 + 8 * k, 800, QColor(), 1.15);
    gradeStyle.letterSpacing = 1;
    // Used for its geometry only. The stroke has to match the one in painter(), or the band is
    // measured for another arc than the one drawn.
    const ScoreGaugePainter arc{0, 12 + 6 * k, QColor()};
    const QSizeF box(sizeHint());
    const qreal band = arc.centre(box).y() - arc.radius(box) - arc.strokeWidth / 2;
    const qreal gradeHeight = std::ceil(gradeStyle.lineHeight());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(0.06 * size), qMax(0, qRound((band - gradeHeight) / 2)), qRound(0.06 * size), 0);
    column->setSpacing(0);
    // The texts start empty and, where the grade decides it, without a colour; applyTexts fills in
    // both.
    m_grade = amountText(QString(), gradeStyle);
    m_grade->setAlignment(Qt::AlignCenter);
    column->addWidget(m_grade);
    column->addStretch(1);
    m_score = new StyledText(QString(), kitTextStyle(18 + 10 * k, 700, kitMainTextColor(), 1.1));
    m_score->setAlignment(Qt::AlignCenter);
    column->addWidget(m_score, 0, Qt::AlignHCenter);
    column->addSpacing(qRound(6 * k));
    m_label = amountText(QString(), kitTextStyle(12, 600, QColor(), 1.2));
    m_label->setAlignment(Qt::AlignCenter);
    // The label on a pill of the grade's colour at 12 %.
    m_pill = new FilledBox(QColor(), 20, QMargins(qRound(12 * k), qRound(5 * k), qRound(12 * k), qRound(5 * k)));
    m_pill->row()->addWidget(m_label);
    m_pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    column->addWidget(m_pill, 0, Qt::AlignHCenter);
    column->addSpacing(qRound(6 * k));
    m_outOf = new StyledText(S::outOf900, kitTextStyle(11 + 2 * k, 400, QColor::fromRgba(0xFFADB5BD), 1.3));
    m_outOf->setAlignment(Qt::AlignCenter);
    column->addWidget(m_outOf, 0, Qt::AlignHCenter);
    applyTexts();

    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    animateTo(0, targetProgress());
}

// 260 is the size at scale 1. Below about 187 the scale stays at 0.72 and above 299 at 1.15, so a
// size of 130 gives 0.72 and not 0.5.
qreal ScoreGauge::scaleFactor() const { return std::clamp(m_size / 260.0, 0.72, 1.15); }

QSize ScoreGauge::sizeHint() const { return QSize(qRound(m_size), qRound(0.84 * m_size)); }

double ScoreGauge::targetProgress() const { return CreditDefaults::progressForScore(m_displayScore); }

bool ScoreGauge::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void ScoreGauge::syncDisplay() {
    const CreditDefaults::Effective effective = CreditDefaults::effective(m_scoreInput, m_gradeInput);
    m_displayGrade = effective.grade;
    m_displayScore = effective.score;
}

void ScoreGauge::applyTexts() {
    const QColor color = AppColors::gradeColor(m_displayGrade);
    m_grade->setText(m_displayGrade);
    m_grade->setTextStyle(m_grade->textStyle().withColor(color));
    m_score->setText(toPersianNumeral(QString::number(m_displayScore)));
    m_label->setText(AppColors::gradeLabel(m_displayGrade));
    m_label->setTextStyle(m_label->textStyle().withColor(color));
    m_pill->setFill(withOpacity(color, 0.12));
    // Reads the score back from its text, so it must come after setText; the name then carries the
    // same Persian digits.
    setAccessibleName(m_displayGrade + QLatin1Char(' ') + m_score->text() + QLatin1Char(' ') + S::outOf900);
    update();
}

// Stops the old run first and sets m_progress itself, so a repaint before the first tick already
// shows the starting value.
void ScoreGauge::animateTo(double from, double to) {
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_progress = from;
    m_animation->start();
}

void ScoreGauge::setScore(int score, const QString &grade) {
    // Compared before the inputs are overwritten. A call with the same values renews the texts but
    // leaves a running animation alone.
    const bool same = score == m_scoreInput && grade == m_gradeInput;
    m_scoreInput = score;
    m_gradeInput = grade;
    syncDisplay();
    applyTexts();
    if (same) return;
    const double target = targetProgress();
    if (std::abs(m_progress - target) <= 0.001) return;
    // Starts from the progress now shown, so a change in the middle of an animation goes on
    // without a jump.
    animateTo(m_progress, target);
}

ScoreGaugePainter ScoreGauge::painter() const {
    return ScoreGaugePainter{m_progress, 12 + 6 * scaleFactor(), AppColors::gradeColor(m_displayGrade)};
}

void ScoreGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Child widgets are painted after their parent, so the texts lie over the arc.
    painter().paint(p, QSizeF(size()));
}
