/*
 * Opens the AI expense analysis page on a scripted server and checks what it shows for good, odd
 * and failing answers. Opening the page already sends the first request, so an answer has to be
 * scripted before open(), and again before a rerun or a retry that should see something new. The
 * page then moves between a loading, a result and an error view, and the tests wait on its
 * notifier's loading flag before they read any text. One test measures colours in the drawn
 * pixels, since the contrast depends on what is painted behind the text.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_ai_analysis_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_report_texts.h"
#include "quick_records_kit.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kAnalysis = QStringLiteral("/api/v1/sync/manual/transactions/ai-analysis");

// The shares of 150 and -5 percent lie outside 0 to 100 on purpose, to show how the bars limit
// them.
QJsonObject analysis(const QJsonValue &health, const QString &summary = QStringLiteral("خلاصه")) {
    QJsonObject a{{QStringLiteral("summary"), summary},
                  {QStringLiteral("total_expense_rials"), 1234567},
                  {QStringLiteral("estimated_monthly_saving_rials"), 50000},
                  {QStringLiteral("transaction_count"), 12},
                  {QStringLiteral("top_spending_categories"),
                   QJsonArray{QJsonObject{{QStringLiteral("category"), QStringLiteral("اجاره")},
                                          {QStringLiteral("percent"), 150},
                                          {QStringLiteral("amount_rials"), 10}},
                              QJsonObject{{QStringLiteral("category"), QStringLiteral("خرید")},
                                          {QStringLiteral("percent"), -5},
                                          {QStringLiteral("amount_rials"), 10}}}}};
    // An undefined value stands for a field the server leaves out, which differs from sending
    // null.
    if (!health.isUndefined()) a.insert(QStringLiteral("budget_health"), health);
    return a;
}

struct AnalysisFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    QWidget window;
    QuickTransactionAIAnalysisScreen *screen = nullptr;

    void answer(const QJsonObject &result) {
        kit.server.on("POST", kAnalysis, ScriptedResponse::json(QJsonObject{{QStringLiteral("analysis"), result}}));
    }
    // Sizes are set before the window is shown, so the page is laid out at its final size. The
    // result is false if the analysis is still loading when the wait ends.
    bool open() {
        window.resize(600, 900);
        screen = new QuickTransactionAIAnalysisScreen(kit.source(), &window);
        screen->resize(600, 900);
        window.show();
        return settled();
    }
    // This returns at once if loading hasn't begun, so it relies on a tap setting the flag before
    // it returns, as the rerun test checks through the loading view.
    bool settled() {
        return processEventsUntil([this] { return !screen->notifier()->state().loading; });
    }
    QString textOf(const QString &key) const {
        auto *t = screen->findChild<StyledText *>(key);
        return t ? t->text() : QString();
    }
};

} // namespace

// The AI expense analysis page over the stand-in server.
class QuickAIAnalysisScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void budgetHealthBadge_data() {
        QTest::addColumn<QJsonValue>("health");
        QTest::addColumn<QString>("badge");
        // Only the exact words "good" and "critical" have badges of their own. An absent value,
        // another word or different capitals, as in "Good", give the middle badge.
        QTest::newRow("good") << QJsonValue(QStringLiteral("good")) << QStringLiteral("وضعیت مناسب");
        QTest::newRow("critical") << QJsonValue(QStringLiteral("critical")) << QStringLiteral("نیازمند اقدام");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("قابل بهبود");
        QTest::newRow("capitalised") << QJsonValue(QStringLiteral("Good")) << QStringLiteral("قابل بهبود");
        QTest::newRow("needs attention") << QJsonValue(QStringLiteral("needs_attention"))
                                         << QStringLiteral("قابل بهبود");
    }
    void budgetHealthBadge() {
        QFETCH(QJsonValue, health);
        AnalysisFixture f;
        f.answer(analysis(health));
        QVERIFY(f.open());
        QCOMPARE(f.screen->shownView(), QStringLiteral("result"));
        // QTEST compares with the "badge" column of the current row.
        QTEST(f.textOf(QStringLiteral("ai-analysis-health")), "badge");
    }

    void amountsAndShares() {
        AnalysisFixture f;
        f.answer(analysis(QStringLiteral("good")));
        QVERIFY(f.open());
        // Ten rials make one toman, and the remainder is dropped: 1234567 rials show as 123,456
        // toman and 50000 as 5,000, both in Persian digits.
        QCOMPARE(f.textOf(QStringLiteral("ai-analysis-total-value")), QStringLiteral("۱۲۳٬۴۵۶ تومان"));
        QCOMPARE(f.textOf(QStringLiteral("ai-analysis-saving-value")), QStringLiteral("۵٬۰۰۰ تومان"));
        auto *full = f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-category-bar-0"));
        auto *empty = f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-category-bar-1"));
        QVERIFY(full && empty);
        // The fill is a fraction held between 0 and 1, so 150 percent gives a full bar and -5
        // percent an empty one.
        QCOMPARE(full->property("fill").toDouble(), 1.0);
        QCOMPARE(empty->property("fill").toDouble(), 0.0);
        // Without suggestions and warnings their cards are left out.
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-opportunities")));
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-warnings")));
    }

    // The count chip sits on the navy hero: its text must stand out from the chip as drawn,
    // not only from the hero around it.
    void countChipTextContrastsWithTheChip() {
        AnalysisFixture f;
        f.answer(analysis(QStringLiteral("good")));
        QVERIFY(f.open());
        auto *hero = f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-hero"));
        auto *chip = f.screen->findChild<QWidget *>(QStringLiteral("ai-analysis-count-chip"));
        QVERIFY(hero && chip);
        auto *count = chip->findChild<StyledText *>(QStringLiteral("ai-analysis-count"));
        QVERIFY(count);
        QCOMPARE(count->text(), QStringLiteral("۱۲ تراکنش هزینه"));
        // Before layout the chip may have no height, and the point sampled below would then miss
        // it.
        QVERIFY(processEventsUntil([chip] { return chip->isVisible() && chip->height() > 0; }));
        const QPixmap grabbed = hero->grab();
        // The grab is stored in device pixels while widget positions are logical, so the point is
        // multiplied by the ratio before reading. At a ratio of 2 the point (10, 12) is read at
        // pixel (20, 24).
        const qreal scale = grabbed.devicePixelRatio();
        QImage shot = grabbed.toImage();
        shot.setDevicePixelRatio(1);
        // A point inside the chip, between its rounded edge and the icon.
        const QPoint inside = chip->mapTo(hero, QPoint(chip->isRightToLeft() ? chip->width() - 7 : 6,
                                                       chip->height() / 2));
        const QColor chipColour = shot.pixelColor(inside * scale);
        // This is the WCAG contrast ratio, lighter over darker with 0.05 added to each luminance.
        // It runs from 1 for equal colours to 21 for black on white, and 4.5 is the AA minimum for
        // normal text.
        const qreal a = relativeLuminance(count->effectiveColor()) + 0.05;
        const qreal b = relativeLuminance(chipColour) + 0.05;
        const qreal ratio = qMax(a, b) / qMin(a, b);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("text %1 on chip %2: contrast %3")
                                              .arg(count->effectiveColor().name(), chipColour.name())
                                              .arg(ratio)));
    }

    void rerunShowsTheLoadingViewThenTheNewResult() {
        AnalysisFixture f;
        f.answer(analysis(QStringLiteral("good"), QStringLiteral("اول")));
        QVERIFY(f.open());
        QCOMPARE(f.textOf(QStringLiteral("ai-analysis-summary")), QStringLiteral("اول"));
        // The second answer has to be in place before the tap, since the rerun sends its request
        // without further input.
        f.answer(analysis(QStringLiteral("critical"), QStringLiteral("دوم")));
        auto *rerun = f.screen->findChild<GlassFilledButton *>(QStringLiteral("ai-analysis-rerun"));
        QVERIFY(rerun);
        rerun->tap();
        // Read before any events are processed, so the loading view must appear within the tap
        // itself.
        QCOMPARE(f.screen->shownView(), QStringLiteral("loading"));
        QVERIFY(f.settled());
        QCOMPARE(f.textOf(QStringLiteral("ai-analysis-summary")), QStringLiteral("دوم"));
        // One request came from opening the page and one from the rerun.
        QCOMPARE(f.kit.server.requestsTo(kAnalysis, "POST").size(), 2);
    }

    void aFailureShowsTheErrorAndRetryRunsAgain() {
        AnalysisFixture f;
        // An answer without the "analysis" object counts as a failure, although it is valid JSON.
        f.kit.server.on("POST", kAnalysis, ScriptedResponse::json(QJsonObject{}));
        QVERIFY(f.open());
        QCOMPARE(f.screen->shownView(), QStringLiteral("error"));
        QVERIFY(!f.textOf(QStringLiteral("ai-analysis-error")).isEmpty());
        f.answer(analysis(QStringLiteral("good")));
        auto *retry = f.screen->findChild<GlassFilledButton *>(QStringLiteral("ai-analysis-retry"));
        QVERIFY(retry);
        // The retry uses the same page and notifier, so this also shows that an earlier error
        // doesn't block a later result.
        retry->tap();
        QVERIFY(f.settled());
        QCOMPARE(f.screen->shownView(), QStringLiteral("result"));
    }
};

TESSARO_TEST(QuickAIAnalysisScreenTest)
#include "quick_ai_analysis_screen_test.moc"
