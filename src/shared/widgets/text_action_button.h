#pragma once

#include "shared/theme/material_icons.h"
#include "shared/theme/text_style.h"
#include "shared/widgets/tap_button.h"

#include <QColor>

#include <optional>

// A plain text button in the primary colour: an optional 18-px icon, a gap of 6 and the
// label in 14 bold, centred in the button; greyed while it is disabled. The standard
// action button's text variant is one 52 high; rows inside forms use lower ones.
class TextActionButton : public TapButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 6;

    TextActionButton(const QString &label, const std::optional<AppIcon> &icon, int height, QWidget *parent = nullptr);

    static TextStyle labelStyle();
    const std::optional<AppIcon> &icon() const { return m_icon; }
    // The label and icon colour while enabled (the theme's primary unless set).
    void setForeground(const QColor &color);
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, m_height); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppIcon> m_icon;
    int m_height;
    std::optional<QColor> m_foreground;
};
