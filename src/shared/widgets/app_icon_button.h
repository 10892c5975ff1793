#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/tap_button.h"

#include <QColor>

#include <functional>

// A round icon button: the icon centred, an optional filled circle behind it, a hover and
// press tint, and its tooltip as accessible name. Disabled, it draws the icon faded.
class AppIconButton : public TapButton {
    Q_OBJECT
public:
    struct Options {
        AppIcon icon;
        QString tooltip;
        std::function<void()> onPressed;
        qreal iconSize = 24;
        QColor color;      // the primary colour when invalid
        QColor background; // no circle when invalid
        int padding = 8;
        int minimumSize = 40;
    };

    explicit AppIconButton(Options options, QWidget *parent = nullptr);

    const AppIcon &icon() const { return m_options.icon; }
    QColor iconColor() const;
    QColor backgroundColor() const { return m_options.background; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};
