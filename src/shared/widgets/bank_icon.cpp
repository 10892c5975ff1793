#include "shared/widgets/bank_icon.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_accessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

BankIcon::BankIcon(const QString &bankCode, qreal size, QWidget *parent)
    : QWidget(parent), m_bank(IranianBanks::byCode(bankCode).value_or(IranianBanks::other())), m_size(size),
      m_renderer(new QSvgRenderer(IranianBanks::resourcePath(m_bank.asset), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setAccessibleName(m_bank.name);
    KitAccessibility::setRole(this, QAccessible::Graphic);
}

bool BankIcon::hasPicture() const { return m_renderer->isValid(); }

QSize BankIcon::sizeHint() const {
    // Rounded up so that a fractional size still fits: 27.5 gives a 28 × 28 widget, while painting
    // keeps to a 27.5 box at the top left.
    const int s = int(std::ceil(m_size));
    return QSize(s, s);
}

void BankIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    if (!hasPicture()) {
        paintIcon(p, box, AppIcon::named(QStringLiteral("account_balance")), m_size,
                  QColor::fromRgba(AppPalette::secondaryText), layoutDirection());
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    m_renderer->render(&p, box);
}
