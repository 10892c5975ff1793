/*
 * Builds the composite cards of the home pages and paints the arc gauge of the balance card. The
 * card constructors fill a content widget with layouts, hand it to a glass card and put that card
 * into a layout of their own. For the gauge, two amounts become shares in tessaroHeroArcShares,
 * HeroArcGeometry::of turns the shares into arcs, dots and a pointer angle without needing a
 * painter, and HeroArcGeometry::paint draws them. Tap callbacks are moved on to the card or button
 * that reacts to them.
 */
#include "shared/widgets/home_cards.h"

#include "core/utils/number_format.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr QRgb kHomeCardsGreen = 0xFF2ECC71;
constexpr QRgb kHomeCardsRed = 0xFFE74C3C;

// Degrees of a painter arc for an angle measured clockwise with y downwards.
int qtAngle(double radians) { return qRound(-radians * 180.0 / M_PI * 16.0); }

QWidget *tooltipped(QWidget *w, const QString &tooltip) {
    w->setToolTip(tooltip);
    w->setProperty(kTooltipWaitProperty, 250);
    return w;
}

// One figure of the hero card: a dot and the label over the amount in its colour.
QWidget *splitStat(const QString &label, const QString &tooltip, double amount, const QColor &color,
                   StyledText **figure) {
    // Built without a parent; the layout the caller adds it to takes it over. `figure` hands back
    // the amount text so that the card can keep a pointer to it.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addStretch(1);
    top->addWidget(FilledBox::block(color, QSize(7, 7), 3.5), 0, Qt::AlignVCenter);
    top->addSpacing(5);
    top->addWidget(new StyledText(label, kitTextStyle(11, 400, withOpacity(Qt::white, 0.72))), 0, Qt::AlignVCenter);
    top->addStretch(1);
    column->addLayout(top);
    column->addSpacing(2);
    *figure = amountText(formatAmount(amount), kitTextStyle(16, 800, color));
    (*figure)->setAlignment(Qt::AlignCenter);
    column->addWidget(*figure);
    tooltipped(box, tooltip);
    box->setAccessibleName(label);
    return box;
}

// The period pill: "این ماه" and a down arrow on white at 14 %; no tap action.
FilledBox *makePeriodPill(const QString &label) {
    auto *pill = new FilledBox(withOpacity(Qt::white, 0.14), 20, QMargins(10, 5, 10, 5));
    pill->row()->setSpacing(2);
    pill->row()->addWidget(new StyledText(label, kitTextStyle(11, 600, withOpacity(Qt::white, 0.95))), 0,
                           Qt::AlignVCenter);
    pill->row()->addWidget(
        new IconView(AppIcon::named(QStringLiteral("keyboard_arrow_down_rounded")), 16, withOpacity(Qt::white, 0.9)), 0,
        Qt::AlignVCenter);
    // Fixed in both directions, so the header's free width goes to the stretch beside the pill and
    // not into it.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tooltipped(pill, S::summaryRangeTooltip);
    pill->setAccessibleName(label);
    return pill;
}

} // namespace

// ---- shares and the gauge ----

HeroArcShares tessaroHeroArcShares(double receivable, double payable) {
    // Only magnitudes count, so a negative amount still gets its share: 300 and -100 give 0.75 and
    // 0.25.
    const double r = std::abs(receivable);
    const double p = std::abs(payable);
    const double total = r + p;
    // Written as a negation so that a NaN total, which compares false with everything, returns
    // here along with 0, before the divisions.
    if (!(total > 0)) return {};
    return {r / total, p / total};
}

HeroArcGeometry HeroArcGeometry::of(const QSizeF &size, const HeroArcShares &shares) {
    HeroArcGeometry g;
    const double w = size.width();
    const double h = size.height();
    // The centre lies near the bottom edge because only the upper half of the circle is drawn. At
    // 300 x 108 it is (150, 99.36) and the radius is min(120, 88.56) = 88.56, which puts the arc's
    // top at y 10.8. Height limits a wide gauge, width a narrow one.
    g.centre = QPointF(w / 2, 0.92 * h);
    g.radius = std::min(0.4 * w, 0.82 * h);
    const QColor red = QColor::fromRgba(kHomeCardsRed);
    const QColor green = QColor::fromRgba(kHomeCardsGreen);
    // Angles are radians that grow clockwise: pi is the left end, 1.5 pi the top and 2 pi the
    // right end. The pale track goes in first, so the coloured arcs are painted over it.
    g.arcs.append({M_PI, M_PI, withOpacity(Qt::white, 0.16), true});
    if (!(shares.receivableShare > 0) && !(shares.payableShare > 0)) return g;
    // Where both shares are positive, only the payable one sets the split and green takes the
    // rest, so the half circle is filled even if the shares do not add up to 1.
    const double p = std::clamp(shares.payableShare, 0.0, 1.0);
    auto add = [&g](double start, double sweep, const QColor &c) {
        if (sweep > 0) g.arcs.append({start, sweep, c, false});
    };
    if (!(shares.receivableShare > 0)) {
        add(M_PI, M_PI, red);
        g.endDots = {{M_PI, red}, {2 * M_PI, red}};
    } else if (shares.payableShare > 0) {
        // The two parts overlap by 0.012 rad on each side of the join so no seam shows.
        add(M_PI, p * M_PI + 0.012, red);
        // The longer sweep makes up for the earlier start, so green still ends at 2 pi. With p =
        // 0.25 the join is at 1.25 pi: red sweeps 0.25 pi + 0.012, green starts at 1.25 pi - 0.012
        // and sweeps 0.75 pi + 0.012.
        add(M_PI + p * M_PI - 0.012, (1 - p) * M_PI + 0.012, green);
        g.endDots = {{M_PI, red}, {2 * M_PI, green}};
        // The pointer marks the join of the two colours, so the one-colour cases leave it unset.
        g.pointerAngle = M_PI + p * M_PI;
    } else {
        add(M_PI, M_PI, green);
        g.endDots = {{M_PI, green}, {2 * M_PI, green}};
    }
    return g;
}

QPointF HeroArcGeometry::pointAt(double angle) const {
    // Since y grows downwards, plain cosine and sine give the same clockwise sense as the arcs: at
    // 1.5 pi the sine is -1, which is above the centre.
    return centre + radius * QPointF(std::cos(angle), std::sin(angle));
}

void HeroArcGeometry::paint(QPainter &painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    for (const Arc &arc : arcs) {
        // The coloured arcs need flat caps: round ones would reach further past the join into the
        // other colour. Their outer ends are rounded by the end dots, whose radius is half the
        // stroke.
        QPen pen(arc.color, kStroke, Qt::SolidLine, arc.roundCaps ? Qt::RoundCap : Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, counterclockwise, so qtAngle flips the sign: a
        // start of pi becomes -2880, the left end, and a sweep of pi becomes -2880, clockwise over
        // the top.
        painter.drawArc(circle, qtAngle(arc.start), qtAngle(arc.sweep));
    }
    painter.setPen(Qt::NoPen);
    for (const Dot &dot : endDots) {
        painter.setBrush(dot.color);
        painter.drawEllipse(pointAt(dot.angle), kStroke / 2, kStroke / 2);
    }
    if (pointerAngle) {
        const double theta = *pointerAngle;
        // u points outward from the centre and v runs at right angles to it, so the triangle below
        // turns with the pointer.
        const QPointF u(std::cos(theta), std::sin(theta));
        const QPointF v(-std::sin(theta), std::cos(theta));
        const QPointF at = pointAt(theta);
        // The discs go from large to small, each covering the middle of the one before: a white
        // rim, a dark ring and a white dot.
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, 10.5, 10.5);
        painter.setBrush(QColor::fromRgba(0xFF0B2A6B));
        painter.drawEllipse(at, 8, 8);
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, 2.4, 2.4);
        QPolygonF triangle;
        // The tip lies 15 outside the arc's centre line and the base, 12 wide, lies 4 outside it.
        // The tip therefore stands 4.5 beyond the white rim of radius 10.5.
        triangle << at + 15 * u << at + 4 * u + 6 * v << at + 4 * u - 6 * v;
        painter.drawPolygon(triangle);
    }
    painter.restore();
}

HeroArcGauge::HeroArcGauge(const HeroArcShares &shares, QWidget *parent) : QWidget(parent), m_shares(shares) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The two figures under it say the same in words.
    KitAccessibility::setDecorative(this);
    setFixedHeight(108);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeroArcGauge::setShares(const HeroArcShares &shares) {
    if (shares == m_shares) return;
    m_shares = shares;
    update();
}

void HeroArcGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    geometryNow().paint(p);
}

// ---- TessaroHeroBalanceCard ----

TessaroHeroBalanceCard::TessaroHeroBalanceCard(double receivable, double payable, const QString &periodLabel,
                                               const QString &title, QWidget *parent)
    : QWidget(parent) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    m_pill = makePeriodPill(periodLabel);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto *titleText = oneLineText(title, kitTextStyle(13, 700, withOpacity(Qt::white, 0.92)));
    titleText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->addWidget(titleText, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(4);
    // The gauge works from magnitudes, while the two figures below are given the amounts with
    // their signs.
    m_gauge = new HeroArcGauge(tessaroHeroArcShares(receivable, payable));
    column->addWidget(m_gauge);
    column->addSpacing(2);
    auto *split = new QHBoxLayout;
    split->setSpacing(0);
    split->addWidget(
        splitStat(S::receivable, S::receivableTooltip, receivable, QColor::fromRgba(kHomeCardsGreen), &m_receivable),
        1);
    split->addWidget(FilledBox::block(withOpacity(Qt::white, 0.2), QSize(1, 40), 0), 0, Qt::AlignVCenter);
    split->addWidget(splitStat(S::payable, S::payableTooltip, payable, QColor::fromRgba(kHomeCardsRed), &m_payable), 1);
    column->addLayout(split);

    // A navy gradient from top to bottom with a deep soft shadow; no tap action.
    auto *card = new GlassSurface;
    GlassDecoration d;
    d.startColor = QColor::fromRgba(0xFF0B46B8);
    d.endColor = QColor::fromRgba(0xFF002B5B);
    d.axis = GlassGradientAxis::vertical;
    d.radius = 22;
    // The same values as GlassColors::navyShadow(), written out here, so a change there does not
    // reach this card.
    d.shadows = {BoxShadow{
        .color = QColor::fromRgba(0x330A2A6B), .offset = QPointF(0, 14), .blurRadius = 28, .spreadRadius = 0}};
    card->setDecoration(d);
    card->setPadding(QMargins(16, 14, 16, 16));
    // The card owns the content from here on.
    card->setChild(content);
    card->setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// ---- GlassQuickAction ----

GlassQuickAction::GlassQuickAction(const AppIcon &icon, const QString &label, std::function<void()> onTap,
                                   QWidget *parent)
    : QWidget(parent) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new IconView(icon, 22, QColor::fromRgba(0xFF0047AB)), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto *text = new StyledText(label, kitTextStyle(11, 600, QColor::fromRgba(0xFF0F1B33)));
    text->setMaxLines(2);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new GlassCard(content, QMargins(8, 12, 8, 12), 16, std::nullopt, std::move(onTap));
    m_card->setAccessibleName(label);
    layout->addWidget(m_card);
}

// ---- BuyerHomeQuickActions ----

BuyerHomeQuickActions::BuyerHomeQuickActions(std::function<void()> onDeclarePayment, std::function<void()> onSellers,
                                             std::function<void()> onQuickTransactions,
                                             const QString &declarePaymentLabel, const QString &sellersLabel,
                                             const QString &quickTransactionsLabel, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    GlassFilledButton::Options declare;
    declare.onTap = std::move(onDeclarePayment);
    declare.label = declarePaymentLabel;
    declare.icon = AppIcon::named(QStringLiteral("payments_outlined"));
    declare.height = 56;
    m_declare = new GlassFilledButton(declare);
    column->addWidget(m_declare);
    column->addSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_actions = {
        new GlassQuickAction(AppIcon::named(QStringLiteral("storefront_outlined")), sellersLabel, std::move(onSellers)),
        new GlassQuickAction(AppIcon::named(QStringLiteral("swap_horiz_outlined")), quickTransactionsLabel,
                             std::move(onQuickTransactions))};
    // Equal stretch factors share the row's width; the order in m_actions is the order along the
    // row.
    for (GlassQuickAction *action : m_actions) row->addWidget(action, 1);
    column->addLayout(row);
}

// ---- GlassActivityRow ----

GlassActivityRow::GlassActivityRow(Options options, QWidget *parent) : QWidget(parent) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new GlassIconTile(options.icon, 42, options.iconColor, withOpacity(options.iconColor, 0.12), 14), 0,
                   Qt::AlignVCenter);
    row->addSpacing(12);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(0);
    // The name and the status badge are ready-made widgets that may be null, and the row takes
    // them over. The 2 px spacing stays even without a name.
    if (options.name) middle->addWidget(options.name);
    middle->addSpacing(2);
    middle->addWidget(oneLineText(options.subtitle, kitTextStyle(11, 400, kitMainTextColor())));
    row->addLayout(middle, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(0);
    m_amount = amountText(options.amountText, kitTextStyle(13, 700, options.amountColor));
    // Left-to-right is forced so that the parts of the amount keep their order when the interface
    // runs right to left.
    m_amount->setTextDirection(Qt::LeftToRight);
    m_amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    end->addWidget(m_amount, 0, Qt::AlignTrailing);
    end->addSpacing(4);
    if (options.statusBadge) end->addWidget(options.statusBadge, 0, Qt::AlignTrailing);
    row->addLayout(end);
    auto *layout = new QVBoxLayout(this);
    // The 8 px at the bottom separate this row from whatever follows, so stacked rows have a gap
    // without any spacing in the list.
    layout->setContentsMargins(0, 0, 0, 8);
    m_card = new GlassCard(content, QMargins(14, 12, 14, 12), 20, std::nullopt, std::move(options.onTap));
    // Only options.onTap was moved from above, so the subtitle and amount are still valid here.
    // The name widget adds nothing to this accessible text.
    m_card->setAccessibleName(options.subtitle + S::separatorDot + options.amountText);
    layout->addWidget(m_card);
}

// ---- GlassGreetingHeader ----

GlassGreetingHeader::GlassGreetingHeader(const QString &greeting, const QString &name, QWidget *trailing,
                                         const QString &caption, QWidget *parent)
    : QWidget(parent) {
    const QColor main = kitMainTextColor();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new StyledText(greeting, kitTextStyle(11, 400, main)));
    column->addSpacing(4);
    m_name = oneLineText(name, kitTextStyle(16, 700, main));
    column->addWidget(m_name);
    column->addSpacing(2);
    column->addWidget(new StyledText(caption, kitTextStyle(11, 400, main)));
    // Stretch 1 gives the texts the free width, which leaves the trailing widget at the end of the
    // row.
    row->addLayout(column, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(content, QMargins(16, 14, 16, 14), 26));
}
