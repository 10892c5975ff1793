/*
 * Paints two small pill badges whose text and icon are child widgets laid over a background drawn
 * by the badge itself. Both go through pillLayout, which fixes their size to the hint, and
 * paintPill, which draws fill and border. Each sizeHint repeats its layout's padding in numbers,
 * so the two must change together.
 */
#include "shared/widgets/status_badges.h"

#include "core/utils/number_format.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// A pill filling the widget, with a border of 1 drawn inside its bounds.
void paintPill(QWidget *widget, qreal radius, const QColor &fill, const QColor &border) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of 1 is centred on the path, so half a pixel of inset keeps the whole stroke inside: a
    // 60 × 20 widget gets a 59 × 19 box, and the stroke reaches its edges.
    const QRectF box = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

QHBoxLayout *pillLayout(QWidget *pill, const QMargins &padding) {
    pill->setAttribute(Qt::WA_TranslucentBackground);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// ---- SemanticStatusBadge ----

SemanticStatusBadge::SemanticStatusBadge(const QString &label, SemanticStatusTone tone, QWidget *parent)
    : QWidget(parent), m_tone(tone) {
    TextStyle text;
    text.fontSize = 11;
    text.weight = 700;
    text.height = 1.2;
    text.letterSpacing = 0.1;
    text.color = QColor::fromRgba(style().text);
    // Created without a parent; adding it to the pill's layout makes the badge its owner.
    m_label = new StyledText(label, text);
    pillLayout(this, QMargins(8, 3, 8, 3))->addWidget(m_label);
    setAccessibleName(label);
    KitAccessibility::setRole(this, QAccessible::StaticText);
}

// The added 16 and 6 are the layout's margins, 8 + 8 and 3 + 3.
QSize SemanticStatusBadge::sizeHint() const { return m_label->sizeHint() + QSize(16, 6); }

void SemanticStatusBadge::paintEvent(QPaintEvent *) {
    const SemanticStatusStyle s = style();
    paintPill(this, 8, QColor::fromRgba(s.fill), QColor::fromRgba(s.border));
}

// ---- StatsBadge ----

StatsBadge::StatsBadge(const QString &label, qint64 count, const AppIcon &icon, QWidget *parent) : QWidget(parent) {
    const QColor color = QColor::fromRgba(kColor);
    auto *row = pillLayout(this, QMargins(12, 6, 12, 6));
    m_icon = new IconView(icon, 16, color);
    TextStyle text;
    text.fontSize = 12;
    text.weight = 700;
    text.letterSpacing = 0.1;
    text.color = color;
    // Persian puts a count before the noun it counts: "۴ فروشنده".
    m_label = new StyledText(formatAmount(count) + QLatin1Char(' ') + label, text);
    row->addWidget(m_icon);
    row->addSpacing(6);
    row->addWidget(m_label);
    setAccessibleName(m_label->text());
    KitAccessibility::setRole(this, QAccessible::StaticText);
}

QSize StatsBadge::sizeHint() const {
    const QSize text = m_label->sizeHint();
    // Margins 12 + 12, icon 16 and gap 6, then the text. A text of 50 × 14 gives 96 × 28, where
    // the icon sets the height.
    return QSize(24 + 16 + 6 + text.width(), 12 + qMax(16, text.height()));
}

void StatsBadge::paintEvent(QPaintEvent *) {
    const QColor color = QColor::fromRgba(kColor);
    paintPill(this, 20, withOpacity(color, 0.08), withOpacity(color, 0.2));
}
