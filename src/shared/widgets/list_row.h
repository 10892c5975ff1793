#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/tap_button.h"

#include <QColor>

#include <functional>
#include <optional>

class IconView;
class StyledText;

// A row of the forms: an optional icon at the start, a title with an optional subtitle
// below it (both wrap in a narrow row), and an optional trailing view or icon at the end. With a tap callback the
// whole row is one button (reachable by Tab, pressed by Enter and Space).
class ListRow : public TapButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<AppIcon> leading;
        QWidget *leadingView = nullptr; // takes precedence over leading
        QString title;
        QString subtitle;
        QColor subtitleColor; // the list tile's subtitle colour when invalid
        std::optional<AppIcon> trailingIcon;
        QWidget *trailing = nullptr; // takes precedence over trailingIcon
        std::function<void()> onTap;
        QMargins padding{16, 4, 16, 4};
    };

    explicit ListRow(Options options, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    StyledText *titleText() const { return m_title; }
    StyledText *subtitleText() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    StyledText *m_title;
    StyledText *m_subtitle = nullptr;
    QWidget *m_trailing = nullptr;
};
