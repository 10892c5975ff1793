/*
 * Draws a logo in one of two ways, chosen once in the constructor: an SVG that loads is rendered
 * by paintEvent, otherwise a child icon lies over the tile. Both are centred in the box of
 * sizeHint rather than in the widget's real size, so a layout that stretches the widget leaves
 * them at the top left.
 */
#include "features/settings/presentation/widgets/messenger_avatar.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_accessibility.h"

#include <QPainter>
#include <QSvgRenderer>

MessengerAvatar::MessengerAvatar(const MessengerPresentation &messenger, int radius, int pictureSize, QWidget *parent)
    : QWidget(parent), m_messenger(messenger), m_radius(radius), m_pictureSize(pictureSize) {
    if (!messenger.assetPath.isEmpty()) {
        m_picture = new QSvgRenderer(messenger.assetPath, this);
        if (!m_picture->isValid()) m_picture = nullptr;
    }
    if (!m_picture) {
        auto *icon = new IconView(AppIcon::named(messenger.icon), pictureSize, QColor::fromRgba(messenger.color), this);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize box = sizeHint();
        icon->setGeometry((box.width() - pictureSize) / 2, (box.height() - pictureSize) / 2, pictureSize, pictureSize);
    }
    KitAccessibility::setRole(this, QAccessible::Graphic);
    setAccessibleName(messenger.name);
}

QSize MessengerAvatar::sizeHint() const {
    // With a radius of 20 the box is 40 by 40. With radius 0 and a picture of 24 it is 40 by 24,
    // which leaves 8 on each side and nothing above or below.
    const int side = m_radius > 0 ? 2 * m_radius : m_pictureSize + 16;
    return QSize(side, m_radius > 0 ? side : m_pictureSize);
}

void MessengerAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize box = sizeHint();
    if (m_radius > 0) {
        QColor tint = QColor::fromRgba(m_messenger.color);
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(0, 0, box.width(), box.height()));
    }
    if (m_picture)
        m_picture->render(&p, QRectF((box.width() - m_pictureSize) / 2.0, (box.height() - m_pictureSize) / 2.0,
                                     m_pictureSize, m_pictureSize));
}
