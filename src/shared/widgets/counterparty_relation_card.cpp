/*
 * Builds one counterparty entry in two forms from the same options: a card for narrow places and a
 * four-cell table row for wide ones. The constructor hands the base class a rule that picks the
 * form from the width and a builder that creates the chosen view. Both builders pass their title
 * through styleTitle(), so a plain text and a self-updating name look alike. The title and
 * subtitle callbacks make a new widget for each form, while the remaining options are read
 * straight from the stored copy.
 */
#include "shared/widgets/counterparty_relation_card.h"

#include "shared/responsive/breakpoints.h"
#include "shared/responsive/width_switch.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_avatar.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"

#include <QBoxLayout>

namespace {

// Gives a text title the form's style (a name text keeps its loading mark colour).
void styleTitle(QWidget *title, const TextStyle &style) {
    // The name text is tested first because it is a StyledText too. Setting its text style
    // directly would last only until its next show(), which goes back to the base style.
    if (auto *name = qobject_cast<CounterpartyNameText *>(title)) {
        name->setBaseStyle(style);
    } else if (auto *text = qobject_cast<StyledText *>(title)) {
        text->setTextStyle(style);
    }
    if (auto *text = qobject_cast<StyledText *>(title)) {
        text->setMaxLines(1);
        text->setElide(true);
        text->setMinimumWidth(0);
        // The ignored horizontal policy lets the layout make the title narrower than its text, so
        // a long name is cut with an ellipsis instead of pushing its neighbours aside.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
}

// Stacks the children without margins; gapsBefore[i] is the space above children[i]. With gaps {0,
// 4} the second child sits 4 below the first. A missing or zero entry adds no space, so the gap
// list may be shorter than the children.
QWidget *column(const QList<QWidget *> &children, const QList<int> &gapsBefore) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        if (i < gapsBefore.size() && gapsBefore[i] > 0) l->addSpacing(gapsBefore[i]);
        l->addWidget(children[i]);
    }
    return box;
}

} // namespace

// The options are kept as a member because the builders run later, when a form is needed, and read
// them then.
CounterpartyRelationCard::CounterpartyRelationCard(Options options, QWidget *parent)
    : WidthSwitchView(parent), m_options(std::move(options)) {
    install(
        [](qreal width, const QWidget *self) {
            // Both conditions must hold: with desktop space, a width of 650 gives the row and 649
            // the card; without desktop space even 900 stays a card.
            return DesktopWorkspaceContext::hasDesktopSpace(self) && width >= kTableWidth ? tableRow : card;
        },
        [this](int form) { return form == tableRow ? buildRow() : buildCard(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget *CounterpartyRelationCard::buildCard() {
    const QColor secondary = kitSecondaryTextColor();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // More options: a compact button with its tooltip and no action of its own. It takes
    // the taps on it (they do not open the counterparty) but offers nothing to press.
    auto *more = new CompactIconButton(AppIcon::named(QStringLiteral("more_vert_rounded")), S::moreContactOptions, 24,
                                       secondary);
    more->setObjectName(QStringLiteral("moreOptions"));
    more->setEnabled(false);
    row->addWidget(more, 0, Qt::AlignVCenter);
    // An empty grade counts as no grade, so neither the chip nor its gap of 8 is added.
    if (m_options.grade && !m_options.grade->isEmpty()) {
        row->addWidget(new TessaroGradeChip(*m_options.grade), 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    QList<QWidget *> lines;
    QList<int> gaps;
    // Without a title builder an empty text takes the place, so the styling and the layout below
    // always have a widget.
    QWidget *title = m_options.title ? m_options.title() : new StyledText;
    styleTitle(title, kitTextStyle(13, 800, kitMainTextColor()));
    lines.append(title);
    gaps.append(0);
    if (m_options.balanceLabel) {
        lines.append(oneLineText(*m_options.balanceLabel, kitTextStyle(11, 400, secondary)));
        gaps.append(2);
    }
    // The card has room for one of the two: a balance text hides the subtitle, and the subtitle
    // builder is then not called. The table row shows both.
    if (m_options.balanceText) {
        lines.append(amountText(*m_options.balanceText,
                                kitTextStyle(13, 800, m_options.balanceColor.value_or(kitMainTextColor()))));
        gaps.append(4);
    } else if (m_options.subtitle) {
        QWidget *subtitle = m_options.subtitle();
        if (auto *text = qobject_cast<StyledText *>(subtitle))
            text->setTextStyle(kitTextStyle(12, 400, secondary, 1.6));
        lines.append(subtitle);
        gaps.append(4);
    }
    auto *texts = column(lines, gaps);
    // The column's own text width is ignored; with stretch 1 it takes what the button, chip and
    // avatar leave over.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addSpacing(10);
    QWidget *avatar = nullptr;
    // Initials replace the key-based avatar in the card only. The debtor flag matters only here,
    // choosing red over blue behind the initials; the table row uses neither option.
    if (m_options.initials) {
        avatar = new TessaroInitialAvatar(*m_options.initials, m_options.avatarSize,
                                          QColor::fromRgba(m_options.isDebtor ? 0xFFE74C3C : 0xFF0047AB));
    } else {
        avatar = new CounterpartyAvatar(m_options.counterpartyKey, m_options.avatarSize);
    }
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    // Read, as the table row is, by everything it shows (a name that resolves later with it).
    return new TessaroSurfaceCard(content, m_options.onTap, QMargins(14, 12, 14, 12), QMargins(0, 0, 0, 10), 18);
}

QWidget *CounterpartyRelationCard::buildRow() {
    const QColor secondary = kitSecondaryTextColor();
    const QColor onSurface = kitMainTextColor();
    // 1: the hash avatar and the name.
    auto *identity = new QWidget;
    auto *identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    identityRow->addWidget(new CounterpartyAvatar(m_options.counterpartyKey, 18), 0, Qt::AlignVCenter);
    QWidget *title = m_options.title ? m_options.title() : new StyledText;
    TextStyle titleStyle = DesktopRecordRow::cellStyle(false);
    titleStyle.weight = 700;
    titleStyle.color = onSurface;
    styleTitle(title, titleStyle);
    identityRow->addWidget(title, 1, Qt::AlignVCenter);
    // 2: the subtitle, or a dash.
    QWidget *subtitle = m_options.subtitle ? m_options.subtitle() : DesktopRecordRow::textCell(S::dash, false);
    // Leading alignment follows the layout direction, so the text starts at the right in a
    // right-to-left window. A subtitle that is not a StyledText keeps its own alignment.
    if (auto *text = qobject_cast<StyledText *>(subtitle)) text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // 3: the balance label and text, each a dash when absent.
    TextStyle balanceStyle = DesktopRecordRow::cellStyle(false);
    balanceStyle.weight = 700;
    balanceStyle.color = m_options.balanceColor.value_or(onSurface);
    // Unlike the card, which leaves out absent lines, the row always has both, so the cell keeps
    // its two-line shape.
    auto *balance = column({oneLineText(m_options.balanceLabel.value_or(S::dash), kitTextStyle(11, 400, secondary)),
                            amountText(m_options.balanceText.value_or(S::dash), balanceStyle)},
                           {0, 4});
    // 4: the grade, a free gap, and the details button pointing to the end.
    auto *actions = new QWidget;
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(0);
    if (m_options.grade && !m_options.grade->isEmpty())
        actionsRow->addWidget(new TessaroGradeChip(*m_options.grade), 0, Qt::AlignVCenter);
    // The stretch keeps the details button at the far end whether or not a grade chip precedes it.
    actionsRow->addStretch(1);
    // The direction is read once, while the row is being built, and selects the chevron that
    // points to the end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto *details = new CompactIconButton(
        AppIcon::named(rtl ? QStringLiteral("chevron_left_rounded") : QStringLiteral("chevron_right_rounded")),
        S::viewDetails, 20, secondary, m_options.onTap);
    details->setObjectName(QStringLiteral("viewDetails"));
    // The icon already matches the direction; mirroring it as well would turn the left chevron
    // back to the right.
    details->setMirrorInRightToLeft(false);
    actionsRow->addWidget(details, 0, Qt::AlignVCenter);
    // The cells are passed in column order: identity, subtitle, balance, actions. The row and its
    // details button share the same tap callback.
    return new DesktopRecordRow({identity, subtitle, balance, actions}, m_options.onTap, false);
}
