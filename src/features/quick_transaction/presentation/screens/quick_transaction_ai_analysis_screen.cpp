/*
 * Runs the expense analysis through a notifier and redraws one slot of the page whenever the
 * notifier reports a change. run() starts the work and render() reads the resulting state,
 * choosing a loading, error or result view; the retry and rerun buttons lead back to run(), which
 * closes the loop. The result view is assembled from small helper functions that return widgets
 * without a parent, and the layout each is added to takes them over. Nothing in the slot survives
 * a redraw, so state worth keeping belongs in the notifier.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_ai_analysis_screen.h"

#include "core/async/detached.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/presentation/widgets/quick_report_texts.h"
#include "features/quick_transaction/presentation/widgets/quick_view_kit.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/responsive_content.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/rebuilt_layout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QScrollArea>

using namespace QuickViewKit;

namespace {

// Written as alpha, red, green, blue, with FF making it opaque. It serves as the hero's starting
// tint and as the text colour on the count chip.
constexpr QRgb kAiAnalysisNavy = 0xFF002B5B;

// The colour and icon name that go together for one budget health, so the badge's text and icon
// cannot end up with different colours.
struct HealthLook {
    QRgb colour;
    QString icon;
};

// The improvable case leaves the switch and takes the amber look below, as would a value outside
// the enumeration. With no default label, a compiler can warn when a new health value is not
// handled.
HealthLook healthLook(QuickBudgetHealth health) {
    switch (health) {
    case QuickBudgetHealth::good: return {credit, QStringLiteral("check_circle")};
    case QuickBudgetHealth::critical: return {debit, QStringLiteral("warning")};
    case QuickBudgetHealth::improvable: break;
    }
    return {amber, QStringLiteral("insights")};
}

// A bar 7 high with round ends, filled to a share of its width.
class ProgressLine : public QWidget {
public:
    // The fill is a share from 0 to 1 and is stored as given, so the caller must bring it into
    // that range first. The dynamic property makes the same value readable through a plain
    // QObject.
    explicit ProgressLine(double fill) : m_fill(fill) {
        setProperty("fill", fill);
        setFixedHeight(7);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        KitAccessibility::setDecorative(this);
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEEF2F8));
        // The radius is half the fixed height of 7, which makes the ends full half circles. The
        // pale track is drawn first so the filled part lies over it.
        p.drawRoundedRect(rect(), 3.5, 3.5);
        // At zero or below only the track is shown, and no bar of zero or negative width is drawn.
        if (m_fill <= 0) return;
        QRectF bar = rect();
        bar.setWidth(width() * m_fill);
        // In a right-to-left layout the bar grows from the right edge. QRect::right() is one less
        // than left plus width, hence the 1: at width 200 and fill 0.25 the bar is 50 wide and is
        // moved to span 150 to 200.
        if (layoutDirection() == Qt::RightToLeft) bar.moveRight(rect().right() + 1);
        p.setBrush(rgb(blue));
        p.drawRoundedRect(bar, 3.5, 3.5);
    }

private:
    double m_fill;
};

// A round navy badge holding a number.
class NumberDot : public QWidget {
public:
    // The size is fixed, so a longer number does not widen the circle.
    explicit NumberDot(const QString &number) : m_number(number) {
        setFixedSize(28, 28);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(blue));
        p.drawEllipse(rect());
        // Text is drawn with the pen, which was switched off for the circle, so it has to be set
        // again before drawText.
        p.setPen(Qt::white);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

// Stacks the children in the given order. Adding them to the layout makes the new widget their
// parent, so a child must not be used in two boxes; the caller has to place the returned widget in
// turn.
QWidget *vbox(QList<QWidget *> children, int spacing, QMargins margins = {}) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return w;
}

// Places the children in a row and gives the spare width to the one at stretchIndex. An index that
// matches no child, such as -1, leaves them all without a stretch factor.
QWidget *hbox(QList<QWidget *> children, int spacing, int stretchIndex) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (int i = 0; i < children.size(); ++i) l->addWidget(children[i], i == stretchIndex ? 1 : 0);
    return w;
}

QWidget *rule() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(15, 27, 51, 30);"));
    KitAccessibility::setDecorative(line);
    // The box around the line exists for its margins, which keep 11 pixels free above and below,
    // since section cards stack their rows with no spacing.
    return vbox({line}, 0, QMargins(0, 11, 0, 11));
}

GlassMaterialCard *glassCard(QWidget *content, int radius, int padding) {
    GlassMaterialCard::Options o;
    o.padding = QMargins(padding, padding, padding, padding);
    o.radius = radius;
    return new GlassMaterialCard(content, o);
}

// Puts a heading with icon above the rows and names the card with the key. The title has the
// stretch in the heading, so the icon keeps its own width.
QWidget *aiAnalysisSectionCard(const QString &title, const QString &iconName, QRgb colour, QList<QWidget *> rows,
                               const QString &key) {
    QList<QWidget *> parts{hbox({icon(iconName, 22, rgb(colour)), text(title, 14, kitMainTextColor(), 700)}, 8, 1)};
    parts << rows;
    auto *content = vbox(parts, 0);
    // Index 1 lies between the heading and the first row, so only that gap gets 14 pixels while
    // the rows stay at spacing 0. The cast holds because vbox always installs a QVBoxLayout.
    static_cast<QVBoxLayout *>(content->layout())->insertSpacing(1, 14);
    auto *card = glassCard(content, 18, 16);
    card->setObjectName(key);
    return card;
}

// The key names the card, and the key with "-value" names its figure: "ai-analysis-total" also
// yields "ai-analysis-total-value".
QWidget *metricCard(const QString &iconName, const QString &label, const QString &value, QRgb colour,
                    const QString &key) {
    auto *v = text(value, 14, rgb(colour), 700);
    v->setObjectName(key + QStringLiteral("-value"));
    auto *card =
        glassCard(vbox({icon(iconName, 22, rgb(colour)), text(label, 12, kitSecondaryTextColor()), v}, 6), 16, 14);
    card->setObjectName(key);
    return card;
}

QWidget *summaryHero(const QuickTransactionAIAnalysis &result) {
    // The health text of the result is turned into the enumeration once, and the label, colour and
    // icon all follow from that value, so they agree with each other.
    const QuickBudgetHealth health = quickBudgetHealth(result.budgetHealth);
    const HealthLook look = healthLook(health);
    auto *badgeText = text(quickBudgetHealthLabel(health), 11, rgb(look.colour), 700);
    badgeText->setObjectName(QStringLiteral("ai-analysis-health"));
    QWidget *badgeContent = hbox({icon(look.icon, 15, rgb(look.colour)), badgeText}, 4, -1);
    // Replaces the zero margins set by hbox, so the glass chip extends past its icon and text.
    badgeContent->layout()->setContentsMargins(10, 4, 10, 4);
    LiquidGlassLook badgeLook;
    badgeLook.radius = 14;
    badgeLook.tint = QColor(Qt::white);
    auto *badge = new LiquidGlass(badgeLook, badgeContent);
    auto *summary = text(result.summary, 14, Qt::white, 400, 0);
    summary->setObjectName(QStringLiteral("ai-analysis-summary"));
    // Glass with a light tint is drawn near white, so the count chip reads like the health
    // badge: a white chip with navy text.
    auto *countText =
        text(formatAmount(result.transactionCount) + QuickAITexts::countSuffix, 10, rgb(kAiAnalysisNavy), 600);
    countText->setObjectName(QStringLiteral("ai-analysis-count"));
    QWidget *metaContent = hbox({icon(QStringLiteral("receipt"), 14, rgb(kAiAnalysisNavy)), countText}, 4, -1);
    metaContent->layout()->setContentsMargins(10, 4, 10, 4);
    LiquidGlassLook metaLook;
    metaLook.radius = 14;
    metaLook.tint = QColor(Qt::white);
    auto *meta = new LiquidGlass(metaLook, metaContent);
    meta->setObjectName(QStringLiteral("ai-analysis-count-chip"));
    // The stretch goes to the title at index 1, which pushes the health badge to the far end of
    // the row.
    QWidget *head = hbox(
        {icon(QStringLiteral("auto_awesome"), 24, Qt::white), text(QuickAITexts::coach, 16, Qt::white, 700), badge}, 8,
        1);
    QWidget *content = vbox({head, summary, meta}, 12, QMargins(18, 18, 18, 18));
    // Without an alignment the column would stretch the chip across the whole hero. Leading
    // follows the layout direction, so in a right-to-left layout the chip sits on the right.
    content->layout()->setAlignment(meta, Qt::AlignLeading);
    LiquidGlassLook heroLook;
    heroLook.radius = 20;
    heroLook.tint = rgb(kAiAnalysisNavy);
    heroLook.endTint = rgb(blue);
    auto *hero = new LiquidGlass(heroLook, content);
    hero->setObjectName(QStringLiteral("ai-analysis-hero"));
    // Gives the group a spoken name, since the hero itself is only a container for separate texts.
    hero->setAccessibleName(QuickAITexts::summaryLabel);
    KitAccessibility::setRole(hero, QAccessible::Grouping);
    return hero;
}

// Shows name, percentage and amount in one line with the share bar beneath it. The index only
// makes the bar's object name distinct; the category name takes the spare width.
QWidget *categoryRow(const SpendingCategoryInsight &c, int index) {
    auto *percent = text(formatCoins(c.percent) + QStringLiteral("٪"), 12, rgb(blue), 700);
    QList<QWidget *> parts{hbox({text(c.category, 13, kitMainTextColor(), 700), percent,
                                 text(quickToman(c.amountRials), 12, kitMainTextColor(), 700)},
                                10, 0)};
    // The percentage is converted to the share that ProgressLine expects, while the text above
    // shows the percentage itself.
    auto *bar = new ProgressLine(quickShareFill(c.percent));
    bar->setObjectName(QStringLiteral("ai-analysis-category-bar-") + QString::number(index));
    parts << bar;
    // An empty explanation adds no label, so it leaves no blank line or extra gap of 7 in the row.
    if (!c.explanation.isEmpty()) parts << text(c.explanation, 12, kitSecondaryTextColor(), 400, 0);
    return vbox(parts, 7);
}

QWidget *opportunityRow(const SavingOpportunity &o, int number) {
    QList<QWidget *> lines{text(o.title, 13, kitMainTextColor(), 700),
                           text(o.action, 12, kitSecondaryTextColor(), 400, 0)};
    // The saving line appears only for a positive estimate; zero or a negative value leaves just
    // the title and the action.
    if (o.estimatedMonthlySavingRials > 0)
        lines << text(QuickAITexts::possibleSaving + quickToman(o.estimatedMonthlySavingRials) + QuickAITexts::perMonth,
                      12, rgb(credit), 700);
    auto *dot = new NumberDot(formatAmount(number));
    QWidget *w = hbox({dot, vbox(lines, 4)}, 10, 1);
    // Keeps the badge level with the title; otherwise it would be centred against a text column
    // that grows when the action wraps.
    w->layout()->setAlignment(dot, Qt::AlignTop);
    return w;
}

} // namespace

// Creates the notifier as a child of the screen, so it is destroyed along with it. The order
// matters: render() needs m_slot, and the connection must exist before run() so that a change
// reported while it starts is not missed.
QuickTransactionAIAnalysisScreen::QuickTransactionAIAnalysisScreen(QuickAIAnalysisNotifier::ApiSource api,
                                                                   QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("QuickTransactionAIAnalysisScreen"));
    m_notifier = new QuickAIAnalysisNotifier(std::move(api), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = text(QuickAITexts::title, 16, kitMainTextColor(), 700);
    auto *back = new AppBackButton();
    back->setObjectName(QStringLiteral("ai-analysis-rtl-back"));
    bar.leading = back;
    layout->addWidget(new GlassAppBar(bar));
    auto *slot = new QWidget;
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);
    connect(m_notifier, &NotifierBase::changed, this, &QuickTransactionAIAnalysisScreen::render);
    run();
}

// Starts the analysis without waiting for it; progress and outcome reach the page through the
// notifier's changed signal. Opening the page, retrying and running again all use this path.
void QuickTransactionAIAnalysisScreen::run() { runDetached(m_notifier->run(), QStringLiteral("quick ai analysis")); }

// Rebuilds the slot from the current state. Loading is tested first, so an error or result still
// held from an earlier run does not show during a new one, and an error takes precedence over a
// result.
void QuickTransactionAIAnalysisScreen::render() {
    const QuickAIAnalysisState &state = m_notifier->state();
    const QString view = state.loading ? QStringLiteral("loading")
                         : state.error ? QStringLiteral("error")
                                       : QStringLiteral("result");
    m_view = view;
    // The old view must go before the new one is added, or the views would pile up in the slot.
    clearRebuiltLayout(m_slot);
    // The retry callback holds this guarded pointer, which turns null when the screen is
    // destroyed, so a late call does nothing.
    QPointer<QuickTransactionAIAnalysisScreen> self(this);
    if (state.loading) {
        auto *spark = icon(QStringLiteral("auto_awesome"), 48, rgb(blue));
        auto *spinner = new GlassSpinner(rgb(blue), 32, 3);
        auto *line1 = text(QuickAITexts::loadingLine1, 14, kitMainTextColor(), 700);
        auto *line2 = text(QuickAITexts::loadingLine2, 12, kitSecondaryTextColor(), 400, 0);
        line1->setAlignment(Qt::AlignHCenter);
        line2->setAlignment(Qt::AlignHCenter);
        QWidget *box = vbox({spark, spinner, line1, line2}, 14, QMargins(32, 32, 32, 32));
        box->layout()->setAlignment(spark, Qt::AlignHCenter);
        box->layout()->setAlignment(spinner, Qt::AlignHCenter);
        box->setObjectName(QStringLiteral("loading"));
        box->setAccessibleName(QuickAITexts::loadingLabel);
        KitAccessibility::setBusy(box, true);
        // Equal stretches above and below the box centre it vertically in the slot.
        m_slot->addStretch(1);
        m_slot->addWidget(box);
        m_slot->addStretch(1);
    } else if (state.error) {
        auto *message = text(*state.error, 14, kitMainTextColor(), 400, 0);
        message->setAlignment(Qt::AlignHCenter);
        message->setObjectName(QStringLiteral("ai-analysis-error"));
        GlassFilledButton::Options retryOptions;
        retryOptions.onTap = [self] {
            if (self) self->run();
        };
        retryOptions.label = QuickAITexts::retry;
        retryOptions.icon = AppIcon::named(QStringLiteral("refresh"));
        retryOptions.expand = false;
        auto *retry = new GlassFilledButton(retryOptions);
        retry->setObjectName(QStringLiteral("ai-analysis-retry"));
        auto *errorIcon = icon(QStringLiteral("error_outline"), 52, rgb(debit));
        QWidget *box = vbox({errorIcon, message, retry}, 14, QMargins(24, 24, 24, 24));
        box->layout()->setAlignment(errorIcon, Qt::AlignHCenter);
        box->layout()->setAlignment(retry, Qt::AlignHCenter);
        box->setObjectName(QStringLiteral("error"));
        m_slot->addStretch(1);
        m_slot->addWidget(box);
        m_slot->addStretch(1);
    } else if (state.result) {
        // The result goes in without stretches, so the page gets the full height of the slot.
        m_slot->addWidget(buildResult(*state.result));
    }
}

// Stacks the hero, the two totals, up to three sections, the rerun button and a closing note. A
// section whose list is empty is left out together with its heading, while the hero and totals
// always appear.
QWidget *QuickTransactionAIAnalysisScreen::buildResult(const QuickTransactionAIAnalysis &result) {
    auto *page = new ResponsivePageBody(QMargins(16, 16, 16, 28));
    page->setObjectName(QStringLiteral("result"));
    QVBoxLayout *col = page->column();
    col->setSpacing(12);
    col->addWidget(summaryHero(result));
    auto *metrics =
        hbox({metricCard(QStringLiteral("payments"), QuickAITexts::totalLabel, quickToman(result.totalExpenseRials),
                         debit, QStringLiteral("ai-analysis-total")),
              metricCard(QStringLiteral("savings"), QuickAITexts::savingLabel,
                         quickToman(result.estimatedMonthlySavingRials), credit, QStringLiteral("ai-analysis-saving"))},
             10, -1);
    auto *metricsLayout = static_cast<QHBoxLayout *>(metrics->layout());
    // hbox can stretch only one child, so it was given -1 and both cards get a factor of 1 here.
    // In a row 410 wide with the gap of 10, each card is 200 wide, provided both fit in that
    // width.
    metricsLayout->setStretch(0, 1);
    metricsLayout->setStretch(1, 1);
    col->addWidget(metrics);
    if (!result.topSpendingCategories.isEmpty()) {
        QList<QWidget *> rows;
        for (int i = 0; i < result.topSpendingCategories.size(); ++i) {
            // The separator comes before every row except the first, so three categories give two
            // lines and none at the card's edges.
            if (i > 0) rows << rule();
            rows << categoryRow(result.topSpendingCategories.at(i), i);
        }
        col->addWidget(aiAnalysisSectionCard(QuickAITexts::categories, QStringLiteral("donut_small"), blue, rows,
                                             QStringLiteral("ai-analysis-categories")));
    }
    if (!result.savingOpportunities.isEmpty()) {
        QList<QWidget *> rows;
        for (int i = 0; i < result.savingOpportunities.size(); ++i) {
            if (i > 0) rows << rule();
            // Rows count from 0, but the badge shows the position from 1.
            rows << opportunityRow(result.savingOpportunities.at(i), i + 1);
        }
        col->addWidget(aiAnalysisSectionCard(QuickAITexts::opportunities, QStringLiteral("lightbulb"), blue, rows,
                                             QStringLiteral("ai-analysis-opportunities")));
    }
    if (!result.warnings.isEmpty()) {
        QList<QWidget *> rows;
        for (const QString &warning : result.warnings) {
            auto *dot = new QWidget;
            dot->setFixedSize(7, 7);
            dot->setStyleSheet(QStringLiteral("background: #F59E0B; border-radius: 3px;"));
            KitAccessibility::setDecorative(dot);
            QWidget *line = hbox({dot, text(warning, 14, kitMainTextColor(), 400, 0)}, 8, 1);
            line->layout()->setAlignment(dot, Qt::AlignTop);
            // Warnings have no separator lines; the 4 pixels above and below each one leave 8
            // between neighbours.
            line->layout()->setContentsMargins(0, 4, 0, 4);
            rows << line;
        }
        col->addWidget(aiAnalysisSectionCard(QuickAITexts::warnings, QStringLiteral("info"), amber, rows,
                                             QStringLiteral("ai-analysis-warnings")));
    }
    // Adds to the column's own spacing, setting the rerun button a little apart from the sections.
    col->addSpacing(4);
    QPointer<QuickTransactionAIAnalysisScreen> self(this);
    GlassFilledButton::Options rerunOptions;
    rerunOptions.onTap = [self] {
        if (self) self->run();
    };
    rerunOptions.label = QuickAITexts::rerun;
    rerunOptions.icon = AppIcon::named(QStringLiteral("auto_awesome"));
    auto *rerun = new GlassFilledButton(rerunOptions);
    rerun->setObjectName(QStringLiteral("ai-analysis-rerun"));
    rerun->setAccessibleName(QuickAITexts::rerunLabel);
    col->addWidget(rerun);
    auto *note = text(QuickAITexts::note, 12, kitSecondaryTextColor(), 400, 0);
    note->setAlignment(Qt::AlignHCenter);
    col->addWidget(note);
    // Takes up the height left over when the content is short, so the cards stay at the top
    // instead of spreading out.
    col->addStretch(1);
    return page;
}
