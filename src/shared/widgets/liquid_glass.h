#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_surface.h"

#include <QStringList>

#include <optional>

class StyledText;

// The base glass surface: a diagonal gradient, a hairline border unless the tint is dark
// or the surface runs edge to edge, and optional shadows.
class LiquidGlass : public GlassSurface {
    Q_OBJECT
public:
    explicit LiquidGlass(const LiquidGlassLook &look = {}, QWidget *child = nullptr, QWidget *parent = nullptr);

    void setLook(const LiquidGlassLook &look);
    const LiquidGlassLook &look() const { return m_look; }

private:
    LiquidGlassLook m_look;
};

// A light card: white at 35 % over the tint to the tint, a 1-px border, the radius.
class GlassCard : public GlassSurface {
    Q_OBJECT
public:
    explicit GlassCard(QWidget *child = nullptr, const QMargins &padding = {}, qreal radius = 26,
                       const std::optional<QColor> &tint = std::nullopt, std::function<void()> onTap = {},
                       QWidget *parent = nullptr);

    void setTint(const std::optional<QColor> &tint);
    void setRadius(qreal radius);
    const std::optional<QColor> &tint() const { return m_tint; }

private:
    void refresh();
    std::optional<QColor> m_tint;
    qreal m_radius;
};

// A shape for GlassMaterialCard; only a rounded rectangle's radius is taken over.
struct GlassCardShape {
    enum class Kind { RoundedRectangle, Other };
    Kind kind = Kind::RoundedRectangle;
    qreal radius = 0;
};

// A GlassCard with an optional outer margin; a rounded-rectangle shape's radius wins over
// the radius.
class GlassMaterialCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QMargins> margin;
        QMargins padding;
        qreal radius = 26;
        std::function<void()> onTap;
        std::optional<QColor> tint;
        std::optional<GlassCardShape> shape;
    };
    explicit GlassMaterialCard(QWidget *child, Options options, QWidget *parent = nullptr);
    explicit GlassMaterialCard(QWidget *child, QWidget *parent = nullptr)
        : GlassMaterialCard(child, Options{}, parent) {}

    GlassCard *card() const { return m_card; }
    static qreal resolvedRadius(qreal radius, const std::optional<GlassCardShape> &shape);

private:
    GlassCard *m_card;
};

// A square box of `tileSize` on a GlassCard tinted with `background`, the icon centred at 20 px.
class GlassIconTile : public GlassCard {
    Q_OBJECT
public:
    GlassIconTile(const AppIcon &icon, qreal tileSize, const QColor &iconColor, const QColor &background, qreal radius,
                  QWidget *parent = nullptr);
    IconView *iconView() const { return m_icon; }

private:
    IconView *m_icon;
};

// A tinted card holding an icon and a wrapping message.
class GlassInfoBanner : public GlassCard {
    Q_OBJECT
public:
    GlassInfoBanner(const QString &message, const AppIcon &icon, const QColor &color, QWidget *parent = nullptr);
    StyledText *messageText() const { return m_message; }
    IconView *iconView() const { return m_icon; }

private:
    StyledText *m_message;
    IconView *m_icon;
};

// The navy tile of the priority installment card: navy gradient, white border at 55 %,
// the navy shadow.
class GlassPrimaryTile : public GlassSurface {
    Q_OBJECT
public:
    GlassPrimaryTile(QWidget *child, std::function<void()> onTap, qreal radius, QWidget *parent = nullptr);
};

// A deep navy LiquidGlass with the navy shadow (no border: the tint is dark).
class NavyGlassCard : public LiquidGlass {
    Q_OBJECT
public:
    NavyGlassCard(QWidget *child, const QMargins &padding, qreal radius, QWidget *parent = nullptr);
    static LiquidGlassLook navyLook(qreal radius);
};

// A row of equal segments, one per label; the selected one is navy glass with a check
// mark. The bar keeps no selection of its own: a tap reports the index and the owner sets
// the selected index.
class GlassSegmentTabBar : public QWidget {
    Q_OBJECT
public:
    GlassSegmentTabBar(const QStringList &labels, int selectedIndex, std::function<void(int)> onChanged,
                       QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    int count() const { return int(m_labels.size()); }
    // The segment now shown for `index` (keyed "sel-<i>" or "unsel-<i>").
    GlassSurface *segment(int index) const;

    static constexpr int kCrossFadeMs = 200;

private:
    class Slot;
    GlassSurface *buildSegment(int index);

    QStringList m_labels;
    int m_selected;
    std::function<void(int)> m_onChanged;
    QList<Slot *> m_slots;
};

// The flat pale backdrop behind every routed page (0xFFF5F7FB); ignores the mouse.
class LiquidGlassBackground : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassBackground(QWidget *parent = nullptr);
    static QColor backdropColor();

protected:
    void paintEvent(QPaintEvent *event) override;
};
