/*
 * Builds the user's credit page and keeps it in step with creditDataProvider. The constructor lays
 * out a fixed app bar and an empty slot, then listens to the provider; a delivered value goes
 * through showValue, which swaps the slot's content for a skeleton, an error view or a freshly
 * built body. The body's widgets are therefore short-lived, while the report download belongs to
 * the screen and outlives them, so m_pdfButton is pointed at the new button on each rebuild. The
 * button callbacks and the download coroutine hold the screen through a QPointer and test it
 * before use.
 */
#include "features/credit/presentation/screens/credit_score_screen.h"

#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_flows.h"
#include "features/credit/presentation/widgets/credit_event_row.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>

namespace {

// Replaces the alpha instead of scaling it. The colour comes in by value, so the caller's copy
// keeps its own opacity.
QColor creditScoreFaded(QColor c, qreal opacity) {
    c.setAlphaF(opacity);
    return c;
}

// One letter of the grade band: filled with its colour when the grade starts with it,
// else the colour at 12 %.
QWidget *gradeCell(const QString &letter, QRgb color, bool selected) {
    const QColor c = QColor::fromRgba(color);
    const QColor fill = selected ? c : creditScoreFaded(c, 0.12);
    auto *cell = new FilledBox(fill, 8, QMargins(0, 8, 0, 8));
    cell->setObjectName(QStringLiteral("gradeCell-") + letter);
    cell->setProperty("fill", fill);
    cell->setProperty("selected", selected);
    auto *label = new StyledText(letter, kitTextStyle(14, 700, selected ? QColor(Qt::white) : c));
    label->setAlignment(Qt::AlignCenter);
    cell->row()->addWidget(label, 1);
    return cell;
}

// Selection goes by prefix, so a grade of "B1" lights the B cell. An empty grade, or one starting
// with another letter, leaves all five cells faded. The equal stretch keeps the cells the same
// width.
QWidget *gradeBand(const QString &grade) {
    struct Letter {
        const char *letter;
        QRgb color;
    };
    // The letters differ from each other, so at most one can be selected. The colours carry an
    // explicit FF alpha byte because gradeCell reads them with fromRgba, which would turn a
    // missing alpha into full transparency.
    static const Letter letters[] = {
        {"E", 0xFFE74C3C}, {"D", 0xFFE67E22}, {"C", 0xFFF39C12}, {"B", 0xFF27AE60}, {"A", 0xFF1A9E5F}};
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("gradeBand"));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const Letter &letter : letters) {
        const QString text = QString::fromLatin1(letter.letter);
        row->addWidget(gradeCell(text, letter.color, grade.startsWith(text)), 1);
    }
    return band;
}

// The score history: one straight line over the points (x = index, y = score on 0..900),
// a light fill under it, a dot on every point, faint lines every 300 and the short month
// labels under the chart. A point under the pointer shows its score.
class HistoryChart : public QWidget {
public:
    // The short labels are worked out once here and kept in the "labels" property, which
    // paintEvent reads back. The property is thus part of the drawing: changing it changes the
    // text under the chart.
    explicit HistoryChart(const QList<CreditHistoryPoint> &history) : m_history(history) {
        setObjectName(QStringLiteral("historyChart"));
        setFixedHeight(180);
        setMouseTracking(true);
        QStringList labels;
        for (const CreditHistoryPoint &point : history)
            labels.append(CreditScoreScreen::shortMonthLabel(point.monthLabel));
        setProperty("labels", labels);
        setProperty("pointCount", int(history.size()));
        KitAccessibility::setRole(this, QAccessible::Graphic);
        setAccessibleName(CreditTexts::historyTitle);
    }

    // Maps a history index to widget coordinates; painting and hit testing both use it, so they
    // can't drift apart. With a plot 300 wide and four points, index 1 lies 100 from the left
    // edge; a score of 450 lies halfway up. Scores outside 0..900 are clamped to stay in the plot.
    // A single point uses a span of 1, which avoids dividing by zero and puts it at the left edge.
    // The index must be valid.
    QPointF pointAt(int index) const {
        const QRectF plot = plotRect();
        const qreal span = m_history.size() > 1 ? qreal(m_history.size() - 1) : 1.0;
        const qreal x = plot.left() + plot.width() * (index / span);
        const qreal y = plot.bottom() - plot.height() * (qBound(0, m_history.at(index).score, 900) / 900.0);
        return {x, y};
    }

protected:
    // The 28 pixels kept free at the bottom hold the month labels, which start 6 below the plot
    // and are 18 high. With the fixed height of 180 the plot itself is 142 high.
    QRectF plotRect() const { return QRectF(rect()).adjusted(20, 10, -20, -28); }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plot = plotRect();
        const QColor primary = QColor::fromRgba(AppPalette::primary);
        p.setPen(QPen(QColor::fromRgba(0xFFE5E7EB), 1));
        // Draws four lines, at 0, 300, 600 and 900. This comes before the empty check, so a chart
        // without points still shows its grid.
        for (int score = 0; score <= 900; score += 300) {
            const qreal y = plot.bottom() - plot.height() * (score / 900.0);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        if (m_history.isEmpty()) return;
        QPainterPath line;
        for (int i = 0; i < m_history.size(); ++i) {
            if (i == 0)
                line.moveTo(pointAt(i));
            else
                line.lineTo(pointAt(i));
        }
        // The fill works on a copy so that the line itself stays open and its stroke doesn't run
        // along the baseline. The outline drops below the last point first and then returns to
        // below the first one; the other order would make it cross itself. With one point the area
        // is empty and only the dot and its label show.
        QPainterPath area = line;
        area.lineTo(QPointF(pointAt(int(m_history.size()) - 1).x(), plot.bottom()));
        area.lineTo(QPointF(pointAt(0).x(), plot.bottom()));
        area.closeSubpath();
        p.fillPath(area, creditScoreFaded(primary, 0.12));
        // The painter has no brush yet, so drawPath only strokes. The loop below sets one, which
        // is a reason to draw the line first; the other is that the dots must lie on top of it.
        p.setPen(QPen(primary, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
        const QStringList labels = property("labels").toStringList();
        const QFontMetricsF metrics(font());
        for (int i = 0; i < m_history.size(); ++i) {
            const QPointF at = pointAt(i);
            // Pen and brush are set again for every point because the label at the end of each
            // pass leaves its own text pen behind.
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(primary);
            p.drawEllipse(at, 4.5, 4.5);
            QFont small = font();
            small.setPixelSize(10);
            p.setFont(small);
            p.setPen(QColor::fromRgba(AppPalette::secondaryText));
            // A label may be as wide as the gap between two points, held within 24..72 pixels. On
            // a plot 300 wide, 4 points give a gap of 100 and so a width of 72, 7 points give 50,
            // and 31 points give 10, raised to 24. Longer text is elided to that width.
            const qreal slot = m_history.size() > 1 ? plot.width() / (m_history.size() - 1) : plot.width();
            const qreal width = qMax<qreal>(24, qMin<qreal>(slot, 72));
            const QString text = QFontMetricsF(small).elidedText(labels.value(i), Qt::ElideRight, width);
            p.drawText(QRectF(at.x() - width / 2, plot.bottom() + 6, width, 18), Qt::AlignCenter, text);
        }
        Q_UNUSED(metrics);
    }

    // Returns the first point within 12 pixels, edge included, or -1 when none is that near or the
    // history is empty. The reach is wider than the dot's radius of 4.5, to make it easier to hit.
    // If two points are both in reach, the lower index wins.
    int pointNear(const QPoint &pos) const {
        for (int i = 0; i < m_history.size(); ++i)
            if (QLineF(pointAt(i), QPointF(pos)).length() <= 12) return i;
        return -1;
    }

    bool event(QEvent *event) override {
        // Handled here because the text depends on the position inside the widget. Returning true
        // keeps QWidget from showing a tooltip of its own; moving off the points hides the last
        // score.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const int i = pointNear(help->pos());
            if (i >= 0)
                QToolTip::showText(help->globalPos(), formatPersianInt(m_history.at(i).score), this);
            else
                QToolTip::hideText();
            return true;
        }
        // Everything else must reach QWidget::event, which dispatches to paintEvent and
        // mousePressEvent.
        return QWidget::event(event);
    }

    // Shows the score at once on a press, without the hover delay. A press away from the points
    // does nothing.
    void mousePressEvent(QMouseEvent *event) override {
        const int i = pointNear(event->position().toPoint());
        if (i >= 0) QToolTip::showText(event->globalPosition().toPoint(), formatPersianInt(m_history.at(i).score),
                                      this);
    }

private:
    QList<CreditHistoryPoint> m_history;
};

// The layouts reparent the trailing widget and the children to the content, so callers hand over
// ownership. trailing may be null; the children appear in list order.
QWidget *section(const QString &title, const QString &name, QWidget *trailing, const QList<QWidget *> &children) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(new StyledText(title, kitTextStyle(16, 700, kitMainTextColor())));
    head->addStretch(1);
    if (trailing) head->addWidget(trailing);
    column->addLayout(head);
    for (QWidget *child : children) column->addWidget(child);
    auto *card = new GlassCard(content, QMargins(16, 16, 16, 16), 20);
    card->setObjectName(name);
    return card;
}

StyledText *plainText(const QString &text, const QString &name) {
    auto *label = new StyledText(text, kitTextStyle(14, 400, kitSecondaryTextColor()));
    label->setObjectName(name);
    label->setMaxLines(0);
    return label;
}

// The QPointer is taken by value so that it lives in the coroutine's own frame. download() is null
// when the screen was made without a container, and the flow then ends at once.
QCoro::Task<void> downloadFlow(QPointer<CreditScoreScreen> self) {
    if (!self || !self->download()) co_return;
    auto task = self->download()->download();
    const CreditReportDownload::Outcome outcome = co_await std::move(task);
    // The screen may have been destroyed while the download was running, so it is tested again
    // before anything is shown on it.
    if (!self) co_return;
    // A failure takes precedence over a saved report. An outcome with neither ends without a
    // message.
    if (outcome.failure)
        showSnackBar(self, *outcome.failure, QColor::fromRgba(CreditTexts::kRed));
    else if (outcome.saved)
        showSnackBar(self, CreditTexts::reportSaved);
}

} // namespace

// Tries the cases in order: the current month, a number of months ago, a cut to 8 characters plus
// "…", else the label unchanged. A label of 8 characters stays whole; one of 9 loses its last.
// Only the months-ago test ignores surrounding spaces.
QString CreditScoreScreen::shortMonthLabel(const QString &label) {
    if (label == CreditTexts::currentMonthLabel) return CreditTexts::currentMonthShort;
    // Accepts both Latin and Persian digits, and the captured digits are kept in the script they
    // came in. Being static, the pattern is built only once.
    static const QRegularExpression monthsAgo(QStringLiteral("^([0-9\u06F0-\u06F9]+)\\s*") +
                                              CreditTexts::monthsAgoLabel + QStringLiteral("$"));
    const QRegularExpressionMatch match = monthsAgo.match(label.trimmed());
    if (match.hasMatch()) return match.captured(1) + CreditTexts::monthsAgoSuffix;
    if (label.size() > 8) return label.left(8) + QStringLiteral("…");
    return label;
}

CreditScoreScreen::CreditScoreScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("CreditScoreScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<CreditScoreScreen> self(this);
    auto *refreshButton = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), CreditTexts::refreshTooltip,
                                                24, kitMainTextColor(), [self] {
                                                    if (self) self->refresh();
                                                });
    refreshButton->setObjectName(QStringLiteral("creditRefresh"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(CreditTexts::scoreTitle);
    bar.actions = {refreshButton};
    layout->addWidget(new GlassAppBar(bar));
    auto *slot = new QWidget;
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);
    // Without a container the screen stays an app bar over an empty slot, and m_download remains
    // null; the other methods test for both.
    if (!m_container) return;
    // Created before listening, because a delivered value can build the body, and actions() reads
    // m_download for the button's state.
    m_download = new CreditReportDownload(m_container->read(creditApiProvider), this);
    // The button exists only while a body is shown. With the skeleton or the error view in place
    // the QPointer can be null, and the change is then picked up by actions() at the next build.
    connect(m_download, &NotifierBase::changed, this, [this] {
        if (m_pdfButton) m_pdfButton->setLoading(m_download->isDownloading());
    });
    m_container->listen(
        creditDataProvider, this, [this](const AsyncValue<CreditData> &value) { showValue(value); }, true);
}

// Returns without waiting for the result, which reaches the page through the listener set up in
// the constructor.
void CreditScoreScreen::refresh() {
    if (m_container) runDetached(creditDataProvider.notifier(*m_container)->refresh(), QStringLiteral("credit score"));
}

void CreditScoreScreen::downloadPdf() { runDetached(downloadFlow(QPointer(this)), QStringLiteral("credit report")); }

// Loading is tested first, so a reload shows the skeleton even if the value still carries earlier
// data or an error. The value is dereferenced only in the last branch, where it is known to exist.
void CreditScoreScreen::showValue(const AsyncValue<CreditData> &value) {
    QWidget *next = nullptr;
    if (value.isLoading())
        next = new SkeletonCreditScore;
    else if (value.hasError() || !value.hasValue())
        next = errorView();
    else
        next = body(*value.value());
    clearRebuiltLayout(m_slot);
    m_view = next;
    m_slot->addWidget(next);
}

// Shows the same connection text whatever the error was, since the error isn't passed in. Retry
// calls refresh(), and the state that follows replaces this view.
QWidget *CreditScoreScreen::errorView() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("creditError"));
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(new IconView(AppIcon::named(QStringLiteral("error_outline")), 48, QColor::fromRgba(CreditTexts::kRed)),
                 0, Qt::AlignHCenter);
    auto *text = new StyledText(CreditTexts::connectionError, kitTextStyle(14, 400, kitMainTextColor()));
    text->setObjectName(QStringLiteral("creditErrorText"));
    l->addWidget(text, 0, Qt::AlignHCenter);
    auto *retry = new TextActionButton(CreditTexts::retry, std::nullopt, 40);
    retry->setObjectName(QStringLiteral("creditRetry"));
    QPointer<CreditScoreScreen> self(this);
    connect(retry, &QAbstractButton::clicked, this, [self] {
        if (self) self->refresh();
    });
    l->addWidget(retry, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return box;
}

QWidget *CreditScoreScreen::body(const CreditData &credit) {
    auto *page = new ResponsivePageBody;
    page->setObjectName(QStringLiteral("creditBody"));
    QVBoxLayout *column = page->column();
    column->setSpacing(16);
    auto *gauge = new ScoreGauge(credit.score, credit.grade, 260);
    gauge->setObjectName(QStringLiteral("creditGauge"));
    column->addWidget(gauge, 0, Qt::AlignHCenter);
    column->addWidget(gradeBand(credit.grade));

    // The cast gives both branches one type; the conditional operator can't join two unrelated
    // widget pointer types by itself.
    QWidget *history = credit.history.isEmpty()
                           ? static_cast<QWidget *>(plainText(CreditTexts::noHistory, QStringLiteral("noHistory")))
                           : new HistoryChart(credit.history);
    column->addWidget(section(CreditTexts::historyTitle, QStringLiteral("historySection"), nullptr, {history}));

    auto *all = new TextActionButton(CreditTexts::allEvents, std::nullopt, 36);
    all->setObjectName(QStringLiteral("allEvents"));
    QPointer<CreditScoreScreen> self(this);
    // The router is looked up at the click, not while the body is being built. If none is found,
    // the click does nothing.
    connect(all, &QAbstractButton::clicked, this, [self] {
        if (Router *router = self ? Router::of(self) : nullptr) router->push(QStringLiteral("/credit/events"));
    });
    QList<QWidget *> rows;
    if (credit.events.isEmpty()) rows.append(plainText(CreditTexts::noEvents, QStringLiteral("noEvents")));
    // Takes the first five events in the order of the list, without sorting; a shorter list is
    // shown whole.
    for (const CreditEvent &event : credit.events.mid(0, kRecentEvents)) rows.append(new CreditEventRow(event, false));
    column->addWidget(section(CreditTexts::recentEvents, QStringLiteral("recentEvents"), all, rows));
    column->addWidget(actions());
    column->addStretch(1);
    return page;
}

namespace {

AppButton *outlineAction(const QString &label, const QString &icon, std::function<void()> onPressed,
                         const QString &name) {
    AppButton::Options o;
    o.label = label;
    o.variant = AppButtonVariant::outline;
    o.icon = AppIcon::named(icon);
    o.onPressed = std::move(onPressed);
    auto *button = new AppButton(o);
    button->setObjectName(name);
    return button;
}

} // namespace

QWidget *CreditScoreScreen::actions() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("creditActions"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    QPointer<CreditScoreScreen> self(this);
    // Makes a click handler for a route. The handler holds its own copies of the pointer and the
    // location, so it stays valid after actions() has returned.
    auto open = [self](const QString &location) {
        return [self, location] {
            if (Router *router = self ? Router::of(self) : nullptr) router->push(location);
        };
    };
    AppButton *pdf = outlineAction(
        CreditTexts::downloadPdf, QStringLiteral("download"),
        [self] {
            if (self) self->downloadPdf();
        },
        QStringLiteral("creditPdfButton"));
    // A body built during a running download gets a new button that missed the earlier change
    // signal, so the loading state is set here directly.
    pdf->setLoading(m_download && m_download->isDownloading());
    m_pdfButton = pdf;
    l->addWidget(pdf);
    // The account type is read, not listened to, so a switch of account shows only when the body
    // is next built. The inquiry button is left out only for a seller.
    if (!(m_container && m_container->read(activeAccountIsSellerProvider)))
        l->addWidget(outlineAction(CreditTexts::advancedInquiry, QStringLiteral("manage_search"),
                                   open(QStringLiteral("/buyer/advanced-inquiry")),
                                   QStringLiteral("creditInquiryButton")));
    l->addWidget(outlineAction(CreditTexts::policyButton, QStringLiteral("menu_book"),
                               open(QStringLiteral("/credit/policy")), QStringLiteral("creditPolicyButton")));
    return box;
}
