#pragma once

#include "shared/theme/material_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

// A counterparty's picture, derived from its hash so that the same counterparty gets the
// same icon and colour on every screen and device.

inline constexpr int kCounterpartyAvatarIconCount = 198;

// 0..197: the MD5 digest of the trimmed, lower-cased key folded as h = h × 31 + byte
// (kept to 31 bits), modulo 198; 0 for a blank key.
int counterpartyAvatarIndex(const QString &key);
// The outlined icon at that index of the avatar icon table.
AppIcon counterpartyAvatarIcon(const QString &key);
// The name of the icon table's entry at `index` (0..197).
QString counterpartyAvatarIconName(int index);
// The opaque colour of HSL (hue of the index modulo 24, saturation 0.52, lightness 0.42).
QColor counterpartyAvatarColor(const QString &key);

// A circle 2 × radius across: a gradient of the colour at 22 % (top right) to 8 % (bottom
// left), a 1.5-px border at 35 %, and the icon at 0.95 × radius in the colour.
class CounterpartyAvatar : public QWidget {
    Q_OBJECT
public:
    CounterpartyAvatar(const QString &counterpartyKey, qreal radius, QWidget *parent = nullptr);

    const QString &counterpartyKey() const { return m_key; }
    qreal radius() const { return m_radius; }
    const AppIcon &icon() const { return m_icon; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    qreal m_radius;
    AppIcon m_icon;
    QColor m_color;
};
