/*
 * Assembles the card once, in the constructor, from the given options; there are no setters, so
 * new data needs a new card. The direction flag chooses the arrow and the tone of the amount pill,
 * while the side chip takes its own tint from the options. The finished body goes into a glass
 * tile that receives the tap handler and the spoken description. A title view or footer passed in
 * is placed in the card's layouts and so becomes part of its widget tree.
 */
#include "shared/widgets/priority_installment_card.h"

#include "core/utils/number_format.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

namespace {

// A label on a chip: filled with its colour, or outlined in white at 45 %.
FilledBox *priorityChip(const QString &label, bool filled, const QColor &color) {
    // The colour counts for a filled chip alone; an outlined one stays transparent whatever is
    // passed.
    auto *chip = new FilledBox(filled ? color : QColor(Qt::transparent), 8, QMargins(10, 4, 10, 4));
    if (!filled) chip->setBorder(withOpacity(Qt::white, 0.45));
    // Records the style as a dynamic property, so it can be read from the widget without knowing
    // how it was built.
    chip->setProperty("filled", filled);
    chip->row()->addWidget(new StyledText(label, kitTextStyle(11, 700, Qt::white)));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

} // namespace

PriorityInstallmentCard::PriorityInstallmentCard(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    // color() reads m_options, which the initializer list has already filled; the options
    // parameter has been moved from by now.
    const QColor tone = color();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    const AppIcon arrow = AppIcon::named(m_options.isInflow ? QStringLiteral("arrow_downward_rounded")
                                                            : QStringLiteral("arrow_upward_rounded"));
    top->addWidget(FilledBox::iconBox(arrow, 17, Qt::white, withOpacity(Qt::white, 0.16), 32, 16), 0, Qt::AlignTop);
    top->addSpacing(10);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(0);
    // A title view replaces the visible title only. The accessible name below still uses
    // m_options.title, so a caller that gives a view should set the title as well.
    QWidget *title =
        m_options.titleView ? m_options.titleView : oneLineText(m_options.title, kitTextStyle(13, 800, Qt::white));
    middle->addWidget(title);
    middle->addSpacing(3);
    middle->addWidget(oneLineText(m_options.subtitle, kitTextStyle(11, 500, withOpacity(Qt::white, 0.72))));
    // The stretch of 1 gives spare width to the titles, while the arrow and the pill's column keep
    // theirs.
    top->addLayout(middle, 1);
    top->addSpacing(8);
    auto *end = new QVBoxLayout;
    end->setSpacing(0);
    // The amount pill: the side's colour with its own soft shadow.
    auto *pill = new GlassSurface;
    GlassDecoration d;
    // Equal start and end colours make the gradient a flat fill.
    d.startColor = tone;
    d.endColor = tone;
    d.radius = 10;
    d.shadows = {
        BoxShadow{.color = withOpacity(tone, 0.35), .offset = QPointF(0, 3), .blurRadius = 8, .spreadRadius = 0}};
    pill->setDecoration(d);
    pill->setPadding(QMargins(10, 6, 10, 6));
    m_amount = amountText(withToman(formatAmount(m_options.amount)), kitTextStyle(12, 800, Qt::white));
    pill->setChild(m_amount);
    // Maximum keeps the pill from growing wider than its amount.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    end->addWidget(pill, 0, Qt::AlignTrailing);
    end->addSpacing(4);
    end->addWidget(new QivForwardChevron(18, withOpacity(Qt::white, 0.55)), 0, Qt::AlignTrailing);
    top->addLayout(end);
    column->addLayout(top);

    column->addSpacing(10);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_sideChip = priorityChip(m_options.sideText, true, m_options.sideTint);
    m_statusChip = priorityChip(m_options.statusText, false, Qt::white);
    chips->addWidget(m_sideChip);
    chips->addWidget(m_statusChip);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(6);
    auto *hint = new StyledText(m_options.hintText, kitTextStyle(11, 400, withOpacity(Qt::white, 0.78)));
    // 0 lifts the line limit, so a long hint wraps.
    hint->setMaxLines(0);
    column->addWidget(hint);
    if (m_options.footer) {
        column->addSpacing(8);
        column->addWidget(m_options.footer);
    }

    auto *outer = new QVBoxLayout(this);
    // The 8 below belongs to the card itself, so stacked cards stand apart even in a layout
    // without spacing.
    outer->setContentsMargins(0, 0, 0, 8);
    m_tile = new GlassPrimaryTile(body, m_options.onTap, 14);
    // The tile is read as one: what is owed, to whom, when, how much and where it stands.
    QStringList heard;
    // Blank parts are left out so that no separator stands beside nothing: with an empty subtitle,
    // three parts are joined by two separators. The amount is read from its view and is therefore
    // heard as it is shown.
    for (const QString &part : {m_options.title, m_options.subtitle, m_amount->text(), m_options.statusText})
        if (!part.trimmed().isEmpty()) heard.append(part.trimmed());
    m_tile->setAccessibleName(heard.join(S::separatorDot));
    QStringList more;
    for (const QString &part : {m_options.sideText, m_options.hintText})
        if (!part.trimmed().isEmpty()) more.append(part.trimmed());
    m_tile->setAccessibleDescription(more.join(S::separatorDot));
    outer->addWidget(m_tile);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QColor PriorityInstallmentCard::color() const {
    return QColor::fromRgba(m_options.isInflow ? kInflowColor : kOutflowColor);
}
