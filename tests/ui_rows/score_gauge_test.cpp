/*
 * Builds ScoreGauge widgets and checks the score, grade and texts they show, their geometry and
 * the movement of the arc. Each test declares an AnimationClock ahead of the gauge, so the clock
 * outlives it, and moves the arc on with advanceBy. A gauge starts empty, which is why the tests
 * that need the finished arc advance by kAnimationMs plus 20 ms before they read it.
 */
#include "shared/theme/app_colors.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/styled_text.h"
#include "support/animation_clock.h"
#include "support/test_registry.h"
#include "support/widgets/gauge_check.h"
#include "support/widgets/layout_check.h"

#include <QTest>

#include <cmath>

class ScoreGaugeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A score of 0 counts as no score and shows as 550, and in that case a given grade is trimmed,
    // put in capitals and used. With a real score the grade follows the score: 700 reads B3
    // although A1 was passed in. Scores above 900 are cut to 900.
    void showsTheEffectiveScoreAndGrade_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<int>("shownScore");
        QTest::addColumn<QString>("shownGrade");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("arc");
        QTest::newRow("no score, no grade") << 0 << QString() << 550 << "B1" << QStringLiteral("۵۵۰") << true;
        QTest::newRow("no score, grade with blanks")
            << 0 << QStringLiteral(" a2 ") << 550 << "A2" << QStringLiteral("۵۵۰") << true;
        QTest::newRow("no score, dashes") << 0 << QStringLiteral("--") << 550 << "B1" << QStringLiteral("۵۵۰") << true;
        // 5 is a real score, so it is not replaced by 550. Its share of the arc is 5 / 900, about
        // 0.006, and the painter draws no arc for so small a part, while the figure still shows.
        QTest::newRow("five") << 5 << QString() << 5 << "E1" << QStringLiteral("۵") << false;
        QTest::newRow("above the top") << 950 << QString() << 900 << "A3" << QStringLiteral("۹۰۰") << true;
        QTest::newRow("server grade out of band")
            << 700 << QStringLiteral("A1") << 700 << "B3" << QStringLiteral("۷۰۰") << true;
    }
    void showsTheEffectiveScoreAndGrade() {
        QFETCH(int, score);
        QFETCH(QString, grade);
        QFETCH(int, shownScore);
        QFETCH(QString, shownGrade);
        QFETCH(QString, digits);
        QFETCH(bool, arc);
        AnimationClock animations;
        ScoreGauge gauge(score, grade, 260);
        QCOMPARE(gauge.displayScore(), shownScore);
        QCOMPARE(gauge.displayGrade(), shownGrade);
        QCOMPARE(gauge.gradeText()->text(), shownGrade);
        QCOMPARE(gauge.gradeText()->effectiveColor(), AppColors::gradeColor(shownGrade));
        QCOMPARE(gauge.scoreText()->text(), digits);
        QCOMPARE(gauge.labelText()->text(), AppColors::gradeLabel(shownGrade));
        QCOMPARE(gauge.outOfText()->text(), QStringLiteral("از ۹۰۰"));
        QCOMPARE(gauge.targetProgress(), std::clamp(shownScore / 900.0, 0.0, 1.0));
        // The arc grows from empty to the score's share over 1200 ms.
        QCOMPARE(gauge.progress(), 0.0);
        // The extra 20 ms carry the clock past the end of the run, so the next check sees the
        // final value and not the last step before it.
        animations.advanceBy(ScoreGauge::kAnimationMs + 20);
        QVERIFY(std::abs(gauge.progress() - gauge.targetProgress()) < 1e-9);
        QCOMPARE(gauge.painter().drawsArc(), arc);
        if (shownScore == 900) {
            // The tip stands at the right end of the half circle.
            const ScoreGaugePainter painter = gauge.painter();
            const QSizeF box(gauge.size());
            QVERIFY(std::abs(painter.tip(box).x() - (painter.centre(box).x() + painter.radius(box))) < 1e-6);
            QVERIFY(std::abs(painter.tip(box).y() - painter.centre(box).y()) < 1e-6);
        }
    }

    // At a width of 260 the scale is exactly 1, so the sizes here are the unscaled ones. The
    // painter works with a box 218.4 high (0.84 of the width), while the widget's whole-pixel size
    // gives 218; that is why the box is written out instead of taken from size().
    void sizesFollowTheGaugesWidth() {
        AnimationClock animations;
        ScoreGauge large(700, QString(), 260);
        QCOMPARE(large.scaleFactor(), 1.0);
        QCOMPARE(large.size(), QSize(260, 218));
        const ScoreGaugePainter painter = large.painter();
        const QSizeF box(260, 218.4);
        QCOMPARE(painter.strokeWidth, 18.0);
        QVERIFY(std::abs(painter.centre(box).y() - 207.6) < 1e-9);
        QCOMPARE(painter.centre(box).x(), 130.0);
        QVERIFY(std::abs(painter.radius(box) - 105.7) < 1e-9);
        QCOMPARE(large.gradeText()->textStyle().fontSize, 28.0);
        QCOMPARE(large.scoreText()->textStyle().fontSize, 28.0);
        QCOMPARE(large.outOfText()->textStyle().fontSize, 13.0);
        QVERIFY(large.gradeText()->scalesDownToFit());
        ScoreGauge small(700, QString(), 220);
        QVERIFY(std::abs(small.scaleFactor() - 220.0 / 260.0) < 1e-9);
        // The stroke does not shrink in proportion to the width: 18 * 220 / 260 would be about
        // 15.23, but the small gauge keeps 17.08.
        QVERIFY(std::abs(small.painter().strokeWidth - 17.0769) < 1e-3);
    }

    // At every size the screens give it and with the widest figures and label, no figure
    // stands on the arc, nothing is drawn under «از ۹۰۰», and the texts show whole, each
    // on its own.
    void figuresStayOffTheArc_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("score");
        // Four sizes by three scores give twelve rows. 950 is shown as 900 with a full arc, 742
        // gives three different digits, and 5 is the case without an arc.
        for (const qreal size : {220.0, 240.0, 260.0, 280.0})
            for (const int score : {742, 950, 5}) QTest::addRow("%d at %d", score, int(size)) << size << score;
    }
    void figuresStayOffTheArc() {
        QFETCH(qreal, size);
        QFETCH(int, score);
        layoutcheck::useApplicationLook();
        AnimationClock animations;
        ScoreGauge gauge(score, QString(), size);
        gauge.show();
        layoutcheck::settleLayout();
        animations.advanceBy(ScoreGauge::kAnimationMs + 20);
        const QStringList faults = gaugecheck::faults(gauge) + layoutcheck::faults(&gauge);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void aNewScoreAnimatesFromWhereTheArcStands() {
        AnimationClock animations;
        ScoreGauge gauge(700, QString(), 240);
        animations.advanceBy(400);
        const double midway = gauge.progress();
        QVERIFY(midway > 0 && midway < 700 / 900.0);
        gauge.setScore(710, QString());
        QCOMPARE(gauge.displayScore(), 710);
        QVERIFY(gauge.isAnimating());
        QCOMPARE(gauge.progress(), midway);
        // A fresh 1200 ms run: not there after the rest of the first one...
        animations.advanceBy(ScoreGauge::kAnimationMs - 400 + 50);
        QVERIFY(gauge.isAnimating());
        // ...but after its own length.
        animations.advanceBy(400);
        QVERIFY(!gauge.isAnimating());
        QVERIFY(std::abs(gauge.progress() - 710 / 900.0) < 1e-9);
    }

    void theSameEffectiveScoreLeavesTheArc() {
        AnimationClock animations;
        ScoreGauge gauge(0, QString(), 260);
        animations.advanceBy(ScoreGauge::kAnimationMs + 20);
        // No score shows 550; 550 itself keeps the arc where it stands while the grade text follows.
        gauge.setScore(550, QStringLiteral("C2"));
        QVERIFY(!gauge.isAnimating());
        // 550 is now a real score, so its own band decides the grade and the C2 passed in is
        // ignored.
        QCOMPARE(gauge.displayGrade(), QStringLiteral("B1"));
        // Back to no score: the shown number stays 550, so the arc has nothing to animate, but the
        // given grade counts again and appears in capitals.
        gauge.setScore(0, QStringLiteral("c2"));
        QVERIFY(!gauge.isAnimating());
        QCOMPARE(gauge.gradeText()->text(), QStringLiteral("C2"));
    }
};

TESSARO_TEST(ScoreGaugeTest)
#include "score_gauge_test.moc"
