/*
 * Paints a wallet amount as a small tinted badge. The constructor builds everything once from the
 * amount and the direction flag: a gradient surface, and on it the amount as white text with a
 * shadow of its own. The flag picks the colour, which then drives the fill, the border and the
 * outer shadow alike.
 */
#include "shared/widgets/ledger_amount_badge.h"

#include "core/utils/number_format.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>

namespace {

// A surface whose fill runs from the colour at 42 % at the top to 28 % at the bottom.
GlassSurface *badgeSurface(const QColor &color) {
    auto *surface = new GlassSurface;
    GlassDecoration d;
    d.startColor = withOpacity(color, 0.42);
    d.endColor = withOpacity(color, 0.28);
    d.axis = GlassGradientAxis::vertical;
    d.border = color;
    d.borderWidth = 1.5;
    d.radius = 9;
    d.shadows = {
        BoxShadow{.color = withOpacity(color, 0.22), .offset = QPointF(0, 3), .blurRadius = 6, .spreadRadius = 0}};
    surface->setDecoration(d);
    return surface;
}

} // namespace

LedgerAmountBadge::LedgerAmountBadge(double amount, bool positive, QWidget *parent)
    : QWidget(parent), m_amount(amount), m_positive(positive) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = badgeSurface(color());
    surface->setPadding(QMargins(8, 4, 8, 4));
    m_text = amountText(text(), kitTextStyle(11, 700, Qt::white));
    auto *shadow = new QGraphicsDropShadowEffect(m_text);
    // Black at alpha 0x40, about a quarter opaque.
    shadow->setColor(QColor::fromRgba(0x40000000));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(2);
    m_text->setGraphicsEffect(shadow);
    surface->setChild(m_text);
    outer->addWidget(surface);
    // Maximum makes the natural width the upper limit, so a wide row does not stretch the badge.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The stored amount is divided by 1000 before formatting: 25000 is formatted as 25. The direction
// flag plays no part in the text.
QString LedgerAmountBadge::text() const { return formatCoins(m_amount / 1000.0) + QLatin1Char(' ') + S::tolan; }

QColor LedgerAmountBadge::color() const { return QColor::fromRgba(m_positive ? kPositiveColor : kNegativeColor); }
