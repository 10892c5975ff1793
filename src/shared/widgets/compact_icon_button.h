#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/tap_button.h"

#include <functional>

// A compact icon button: the icon in a box with 8 of padding on every side (at least
// 40 × 40), a tooltip that is also its accessible name, an optional small dot badge on the
// icon's top end corner, and a faint round highlight under the pointer or focus. Disabled,
// it draws its icon faded.
class CompactIconButton : public TapButton {
    Q_OBJECT
public:
    CompactIconButton(const AppIcon &icon, const QString &tooltip, qreal iconSize, const QColor &color,
                      std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    // Shows another icon (a toggle that changes its meaning).
    void setIcon(const AppIcon &icon);
    // Draws the icon in another colour (a state it shows).
    void setColor(const QColor &color);
    // The small dot badge (0xFFE74C3C unless another colour is given).
    void setShowBadge(bool show);
    void setBadgeColor(const QColor &color);
    // Whether a direction-matching glyph is mirrored in right-to-left layouts (a chevron
    // chosen by the caller for the direction is drawn as given).
    void setMirrorInRightToLeft(bool mirror);
    // A filled circle behind the icon (none by default), and another box: `padding` around
    // the icon and at least `minimumSide` square (8 and 40 by default).
    void setBackground(const QColor &background);
    void setBoxMetrics(int padding, int minimumSide);

    const AppIcon &icon() const { return m_icon; }
    qreal iconSize() const { return m_iconSize; }
    QColor color() const { return m_color; }
    bool showsBadge() const { return m_showBadge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    qreal m_iconSize;
    QColor m_color;
    std::function<void()> m_onPressed;
    bool m_showBadge = false;
    QColor m_badgeColor = QColor::fromRgba(0xFFE74C3C);
    bool m_mirror = true;
    QColor m_background;
    int m_padding = 8;
    int m_minimumSide = 40;
};
