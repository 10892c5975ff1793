/*
 * Draws a selectable pill and measures it to fit. The checked state of the underlying button is
 * the selection, and the colours, the leading icon and the size hint are all derived from it.
 * sizeHint() and paintEvent() share the label style, icon size and gap, so a change to one must be
 * matched in the other.
 */
#include "shared/widgets/app_chips.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kIconSize = 18;
constexpr qreal kIconGap = 6;

TextStyle chipLabelStyle() {
    TextStyle style;
    style.fontSize = 12;
    style.weight = 600;
    style.letterSpacing = 0.1;
    return style;
}
} // namespace

AppChip::AppChip(Options options, std::optional<AppIcon> avatar, bool showCheckmark, QWidget *parent)
    : TapButton(parent), m_onSelected(std::move(options.onSelected)), m_avatar(std::move(avatar)),
      m_showCheckmark(showCheckmark) {
    setText(options.label);
    setCheckable(true);
    setChecked(options.selected);
    // Tests the member, because options.onSelected has already been moved from in the initialiser
    // list.
    setEnabled(bool(m_onSelected));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Passes the opposite of the current state: an unselected chip reports true. The owner
        // answers through setSelected(), which does not emit clicked and so cannot loop back here.
        if (m_onSelected) m_onSelected(!isChecked());
    });
}

void AppChip::setSelected(bool selected) {
    setChecked(selected);
    // Selecting can add a check mark, which widens the size hint, so the layout has to ask again.
    updateGeometry();
    update();
}

QColor AppChip::fillColor() const { return isChecked() ? QColor::fromRgba(kSelectedFill) : QColor(Qt::white); }

QColor AppChip::borderColor() const { return QColor::fromRgba(isChecked() ? kSelectedFill : kBorder); }

QColor AppChip::labelColor() const { return isChecked() ? QColor(Qt::white) : QColor::fromRgba(kLabel); }

bool AppChip::showsCheckMark() const { return m_showCheckmark && isChecked(); }

std::optional<AppIcon> AppChip::leadingIcon() const {
    // The check mark takes the avatar's place, so there is at most one icon and a chip with an
    // avatar keeps its width.
    if (showsCheckMark()) return AppIcon::named(QStringLiteral("check"));
    return m_avatar;
}

QSize AppChip::sizeHint() const {
    const ChipStyle &chip = AppTheme::current().chip;
    const QFontMetricsF fm(chipLabelStyle().font());
    qreal w = fm.horizontalAdvance(text()) + chip.padding.left() + chip.padding.right();
    // An icon adds 18 + 6 = 24 to the width.
    if (leadingIcon()) w += kIconSize + kIconGap;
    const qreal h = qMax(fm.height(), kIconSize) + chip.padding.top() + chip.padding.bottom();
    return QSize(qCeil(w) + 2, qCeil(h));
}

void AppChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChipStyle &chip = AppTheme::current().chip;
    // The half-pixel inset centres the 1-px border on a pixel row, inside the widget. At a height
    // of 32 the box is 31 high, so the radius is capped at 15.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(chip.radius, box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QColor fill = fillColor();
    if (!isEnabled() && !isChecked()) fill = Qt::white;
    p.fillPath(path, fill);
    if (isEnabled() && (isHovered() || hasFocus() || isDown())) {
        // The tint contrasts with the fill: white over a selected chip, the selection colour over
        // a white one.
        p.fillPath(path, withOpacity(isChecked() ? QColor(Qt::white) : QColor::fromRgba(kSelectedFill),
                                     isDown() ? 0.12 : 0.08));
    }
    p.setPen(QPen(borderColor(), 1));
    p.drawPath(path);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF content = QRectF(rect()).adjusted(chip.padding.left(), 0, -chip.padding.right(), 0);
    if (const auto icon = leadingIcon()) {
        // With content from 10 to 90, a right-to-left icon starts at 72 and the label then ends at
        // 66.
        const QRectF iconBox(rtl ? content.right() - kIconSize : content.left(), (height() - kIconSize) / 2, kIconSize,
                             kIconSize);
        paintIcon(p, iconBox, *icon, kIconSize, labelColor(), layoutDirection());
        if (rtl)
            content.setRight(iconBox.left() - kIconGap);
        else
            content.setLeft(iconBox.right() + kIconGap);
    }
    p.setFont(chipLabelStyle().font());
    p.setPen(labelColor());
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(content, text(), option);
}

AppFilterChip::AppFilterChip(Options options, std::optional<AppIcon> avatar, bool showCheckmark, QWidget *parent)
    : AppChip(std::move(options), std::move(avatar), showCheckmark, parent) {}

// With no avatar and no check mark the leading icon is empty in both states, so selection does not
// change the width.
AppChoiceChip::AppChoiceChip(Options options, QWidget *parent)
    : AppChip(std::move(options), std::nullopt, false, parent) {}
