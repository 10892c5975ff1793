#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_tappable.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>

class GlassSurface;
class StyledText;

// The home kit: small stateless views that give the home dashboards and list screens their
// common look. Every text, colour and callback comes from the caller (amounts and counts
// already formatted); a null callback leaves the element without a tap response.
using KitCallback = std::function<void()>;

// A white card with a faint border (radius 12 on the desktop) around `child` in `padding`.
class TessaroSurfaceCard : public QWidget {
    Q_OBJECT
public:
    TessaroSurfaceCard(QWidget *child, KitCallback onTap, const QMargins &padding, const QMargins &margin, qreal radius,
                       QWidget *parent = nullptr);
    GlassSurface *surface() const { return m_surface; }

private:
    GlassSurface *m_surface;
};

// A label on a tinted pill.
class TessaroStatusPill : public FilledBox {
    Q_OBJECT
public:
    TessaroStatusPill(const QString &label, const QColor &color, QWidget *parent = nullptr);
    StyledText *labelText() const { return m_label; }
    QColor fillColor() const { return fill(); }

private:
    StyledText *m_label;
};

// A credit grade on a tinted chip in the grade's colour.
class TessaroGradeChip : public FilledBox {
    Q_OBJECT
public:
    explicit TessaroGradeChip(const QString &grade, QWidget *parent = nullptr);
    StyledText *labelText() const { return m_label; }
    QColor color() const { return m_color; }

private:
    QColor m_color;
    StyledText *m_label;
};

// A quick figure tile: value and icon box on top, title and subtitle at the bottom.
class TessaroQuickTile : public QWidget {
    Q_OBJECT
public:
    TessaroQuickTile(const AppIcon &icon, const QString &title, const QString &value, const QString &subtitle,
                     const QColor &accentColor, const QColor &valueColor, KitCallback onTap, QWidget *parent = nullptr);
    StyledText *valueText() const { return m_value; }
    StyledText *titleText() const { return m_title; }
    StyledText *subtitleText() const { return m_subtitle; }
    QWidget *iconBox() const { return m_iconBox; }
    GlassSurface *surface() const { return m_surface; }

private:
    GlassSurface *m_surface;
    StyledText *m_value;
    StyledText *m_title;
    StyledText *m_subtitle;
    QWidget *m_iconBox;
};

// The blue wallet strip of the home summaries.
class TessaroWalletStrip : public QWidget {
    Q_OBJECT
public:
    TessaroWalletStrip(const QString &balanceText, KitCallback onTap, QWidget *parent = nullptr);
    StyledText *balanceText() const { return m_balance; }
    GlassSurface *surface() const { return m_surface; }

private:
    GlassSurface *m_surface;
    StyledText *m_balance;
};

// A letter avatar: the first code point of the trimmed text ("؟" when empty), white.
class TessaroInitialAvatar : public QWidget {
    Q_OBJECT
public:
    TessaroInitialAvatar(const QString &text, qreal radius, const QColor &backgroundColor, QWidget *parent = nullptr);
    static QString glyphFor(const QString &text);
    QString glyph() const { return m_glyph; }
    qreal glyphSize() const { return 0.85 * m_radius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    qreal m_radius;
    QColor m_background;
};

// The full-width primary call to action, 52 high.
class TessaroPrimaryCta : public QWidget, public KitTappable {
    Q_OBJECT
public:
    TessaroPrimaryCta(const QString &label, KitCallback onPressed, const AppIcon &icon, QWidget *parent = nullptr);
    bool isActive() const { return bool(m_onPressed); }
    StyledText *labelText() const { return m_label; }
    // Presses the button (does nothing when disabled).
    void press();

    bool isTappable() const override { return isActive(); }
    void tap() override { press(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    KitCallback m_onPressed;
    StyledText *m_label;
    bool m_pressed = false;
};

// The search and filter icon buttons of list headers.
class TessaroSearchFilterButtons : public QWidget {
    Q_OBJECT
public:
    TessaroSearchFilterButtons(KitCallback onSearch, KitCallback onFilter, bool searchActive, bool filterActive,
                               const QString &searchTooltip, const QString &filterTooltip, QWidget *parent = nullptr);
    // The two buttons: index 0 search (at the start), 1 filter.
    QWidget *button(int index) const { return m_buttons[index]; }
    static bool isButtonActive(const QWidget *button);

private:
    QWidget *m_buttons[2];
};
