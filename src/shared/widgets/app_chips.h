#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/tap_button.h"

#include <functional>
#include <optional>

// The body of the two chip styles: a rounded pill, white with a hairline border, or filled
// 0xFF0047AB with a white 12-px semibold label when selected. A tap reports the selection
// the chip would change to; the owner sets `selected`.
class AppChip : public TapButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        bool selected = false;
        // Receives the selection a tap asks for; a chip without it is disabled.
        std::function<void(bool)> onSelected;
    };

    static constexpr QRgb kSelectedFill = 0xFF0047AB;
    static constexpr QRgb kBorder = 0xFFE2E8F0;
    static constexpr QRgb kLabel = 0xFF0F1B33;

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    // Whether the chip now draws a check mark.
    bool showsCheckMark() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    AppChip(Options options, std::optional<AppIcon> avatar, bool showCheckmark, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppIcon> leadingIcon() const;

    std::function<void(bool)> m_onSelected;
    std::optional<AppIcon> m_avatar;
    bool m_showCheckmark;
};

// A filter chip: an optional avatar icon, and a white check mark when selected and asked for.
class AppFilterChip : public AppChip {
    Q_OBJECT
public:
    explicit AppFilterChip(Options options, std::optional<AppIcon> avatar = std::nullopt, bool showCheckmark = false,
                           QWidget *parent = nullptr);
};

// A choice chip: one of a set of single choices.
class AppChoiceChip : public AppChip {
    Q_OBJECT
public:
    explicit AppChoiceChip(Options options, QWidget *parent = nullptr);
};
