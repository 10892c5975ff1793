/*
 * Builds the glass widgets, which differ mainly in the decoration, ink colours and padding they
 * hand to GlassSurface. LiquidGlass and GlassCard derive their decoration from stored inputs and
 * derive it again when a setter changes those. The tile, banner and navy variants fix some of
 * these inputs, and some of them build their own content. The segment bar gives each label a slot
 * that outlives its segments: a selection change builds new segments for the affected slots, and
 * each visible slot fades a picture of the old segment out over the new one.
 */
#include "shared/widgets/liquid_glass.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

// ---- LiquidGlass ----

LiquidGlass::LiquidGlass(const LiquidGlassLook &look, QWidget *child, QWidget *parent) : GlassSurface(parent) {
    const QColor primary = QColor::fromRgba(AppPalette::primary);
    setInkColors(InkColors{.splash = withOpacity(primary, 0.08), .highlight = withOpacity(primary, 0.04)});
    setLook(look);
    if (child) setChild(child);
}

// Keeps the look so look() can return it, and resolves it into a full decoration that replaces the
// previous one.
void LiquidGlass::setLook(const LiquidGlassLook &look) {
    m_look = look;
    setDecoration(resolveLiquidGlass(look));
}

// ---- GlassCard ----

GlassCard::GlassCard(QWidget *child, const QMargins &padding, qreal radius, const std::optional<QColor> &tint,
                     std::function<void()> onTap, QWidget *parent)
    : GlassSurface(parent), m_tint(tint), m_radius(radius) {
    const QColor border = LiquidGlassStyle::of().border;
    setInkColors(InkColors{.splash = withOpacity(border, 0.12), .highlight = withOpacity(border, 0.05)});
    setPadding(padding);
    // refresh() reads m_tint and m_radius, which the initializer list has already set.
    refresh();
    if (child) setChild(child);
    if (onTap) setOnTap(std::move(onTap));
}

void GlassCard::setTint(const std::optional<QColor> &tint) {
    m_tint = tint;
    refresh();
}

void GlassCard::setRadius(qreal radius) {
    m_radius = radius;
    refresh();
}

// Both setters end here, so the decoration follows from the stored tint and radius together;
// changing one keeps the other.
void GlassCard::refresh() { setDecoration(resolveGlassCard(m_tint, m_radius)); }

// ---- GlassMaterialCard ----

qreal GlassMaterialCard::resolvedRadius(qreal radius, const std::optional<GlassCardShape> &shape) {
    // With a radius of 26, a rounded rectangle of 12 gives 12, while a shape of kind Other leaves
    // 26. A default-constructed shape is a rounded rectangle of radius 0, so it gives square
    // corners rather than the fallback.
    if (shape && shape->kind == GlassCardShape::Kind::RoundedRectangle) return shape->radius;
    return radius;
}

GlassMaterialCard::GlassMaterialCard(QWidget *child, Options options, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The margin belongs to this wrapper's layout, so it lies outside the card's painted surface,
    // while the padding goes to the card itself.
    layout->setContentsMargins(options.margin.value_or(QMargins()));
    m_card = new GlassCard(child, options.padding, resolvedRadius(options.radius, options.shape), options.tint,
                           std::move(options.onTap), this);
    layout->addWidget(m_card);
}

// ---- GlassIconTile ----

GlassIconTile::GlassIconTile(const AppIcon &icon, qreal tileSize, const QColor &iconColor, const QColor &background,
                             qreal radius, QWidget *parent)
    : GlassCard(nullptr, {}, radius, background, {}, parent) {
    auto *box = new QWidget;
    // The fixed box carries the size, and the Fixed policy set on the tile below keeps a layout
    // from stretching it. Fractional sizes are rounded to whole pixels: 43.5 becomes 44.
    box->setFixedSize(qRound(tileSize), qRound(tileSize));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    m_icon = new IconView(icon, 20, iconColor);
    l->addWidget(m_icon, 0, Qt::AlignCenter);
    setChild(box);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- GlassInfoBanner ----

GlassInfoBanner::GlassInfoBanner(const QString &message, const AppIcon &icon, const QColor &color, QWidget *parent)
    : GlassCard(nullptr, QMargins(14, 14, 14, 14), 20, withOpacity(color, 0.08), {}, parent) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    m_icon = new IconView(icon, 22, color);
    l->addWidget(m_icon, 0, Qt::AlignTop);
    TextStyle style;
    style.fontSize = 12;
    style.weight = 400;
    style.height = 1.6;
    // The text takes the theme's onSurface colour, read at construction; the banner's own colour
    // goes only to the icon and, at 8 %, to the card's tint.
    style.color = withOpacity(AppTheme::current().colorScheme.onSurface, 0.82);
    m_message = new StyledText(message, style);
    // Zero means no line limit, so a long message wraps and the banner grows; the icon stays level
    // with the first line because both are aligned to the top.
    m_message->setMaxLines(0);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    l->addWidget(m_message, 1, Qt::AlignTop);
    setChild(row);
}

// ---- GlassPrimaryTile ----

GlassPrimaryTile::GlassPrimaryTile(QWidget *child, std::function<void()> onTap, qreal radius, QWidget *parent)
    : GlassSurface(parent) {
    // The decoration is filled in by hand here rather than resolved from a look or a tint, so
    // changes to those resolvers do not reach this tile.
    GlassDecoration d;
    d.startColor = GlassColors::navyGlassEnd();
    d.endColor = QColor::fromRgba(AppPalette::deepNavy);
    d.border = withOpacity(Qt::white, 0.55);
    d.radius = radius;
    d.shadows = {GlassColors::navyShadow()};
    setDecoration(d);
    // The toolkit's default ink colours.
    setInkColors(InkColors{.splash = QColor::fromRgba(0x66C8C8C8), .highlight = QColor::fromRgba(0x66BCBCBC)});
    // 12 on the left, top and bottom, 14 on the right (absolute sides).
    setPadding(QMargins(12, 12, 14, 12));
    if (child) setChild(child);
    setOnTap(std::move(onTap));
}

// ---- NavyGlassCard ----

LiquidGlassLook NavyGlassCard::navyLook(qreal radius) {
    // Static, because the constructor needs the look to initialise its LiquidGlass base, before
    // the card itself exists.
    return LiquidGlassLook{.radius = radius,
                           .edgeToEdge = false,
                           .shadow = true,
                           .tint = QColor::fromRgba(AppPalette::deepNavy),
                           .endTint = GlassColors::navyGlassEnd(),
                           .borderColor = std::nullopt,
                           .shadows = QList<BoxShadow>{GlassColors::navyShadow()}};
}

NavyGlassCard::NavyGlassCard(QWidget *child, const QMargins &padding, qreal radius, QWidget *parent)
    : LiquidGlass(navyLook(radius), nullptr, parent) {
    setPadding(padding);
    if (child) setChild(child);
}

// ---- GlassSegmentTabBar ----

// Holds one segment; when the segment is replaced, the old one's picture fades out over
// the new one.
class GlassSegmentTabBar::Slot : public QWidget {
public:
    explicit Slot(QWidget *parent)
        : QWidget(parent), m_layout(new QVBoxLayout(this)), m_fade(new QVariantAnimation(this)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_fade->setDuration(GlassSegmentTabBar::kCrossFadeMs);
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        // The value runs from 1 to 0 over the fade, so at 50 of 200 ms the old picture is drawn at
        // 0.75. The overlay is created on the first animated change, hence the null check.
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_oldOpacity = v.toReal();
            if (m_overlay) m_overlay->update();
        });
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            // Dropping the picture frees its pixels and also marks the fade as over, since
            // setSegment() and the overlay's painting both test it for null.
            m_oldPicture = QPixmap();
            if (m_overlay) m_overlay->hide();
        });
    }

    // Takes over `segment` and schedules the previous one for deletion. With `animate`, a visible
    // slot first keeps a picture of the old segment; a hidden slot, or the first fill from the
    // bar's constructor, swaps without a fade.
    void setSegment(GlassSurface *segment, bool animate) {
        // Keyboard focus stays in its place when its segment is replaced.
        const bool hadFocus = m_segment && m_segment->hasFocus();
        if (m_segment && animate && isVisible()) {
            // The picture must be taken before the old segment is hidden and removed below.
            m_oldPicture = m_segment->grab();
            ensureOverlay();
        }
        if (m_segment) {
            // The old segment may be the one whose tap led here: let it finish first.
            m_layout->removeWidget(m_segment);
            m_segment->hide();
            m_segment->deleteLater();
        }
        m_segment = segment;
        // Adding to the layout makes the slot the segment's parent, and so its owner.
        m_layout->addWidget(segment);
        if (hadFocus) {
            // A child just added to a layout is shown only later, from the event loop; showing it
            // now lets it take the focus at once.
            segment->show();
            segment->setFocus(Qt::OtherFocusReason);
        }
        // A picture is stored only together with a call to ensureOverlay(), so the overlay exists
        // whenever this test passes.
        if (!m_oldPicture.isNull()) {
            m_oldOpacity = 1;
            m_overlay->setGeometry(rect());
            m_overlay->show();
            // The new segment was added after the overlay on later changes and would otherwise be
            // stacked above it.
            m_overlay->raise();
            // Restarts a fade that is still running. Stopping midway does not emit finished, so
            // the picture just taken survives.
            m_fade->stop();
            m_fade->start();
        }
    }
    GlassSurface *segment() const { return m_segment; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The overlay is not in the layout, so its size has to follow the slot by hand.
        if (m_overlay) m_overlay->setGeometry(rect());
    }

private:
    class Overlay : public QWidget {
    public:
        explicit Overlay(Slot *slot) : QWidget(slot), m_slot(slot) {
            // Clicks pass through to the new segment even while the old picture still covers it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_TranslucentBackground);
            KitAccessibility::setDecorative(this);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            if (m_slot->m_oldPicture.isNull()) return;
            QPainter p(this);
            p.setOpacity(m_slot->m_oldOpacity);
            // The picture is drawn unscaled from the corner; only its opacity changes, and the new
            // segment beneath stays fully painted throughout.
            p.drawPixmap(QPoint(0, 0), m_slot->m_oldPicture);
        }

    private:
        Slot *m_slot;
    };
    void ensureOverlay() {
        if (!m_overlay) m_overlay = new Overlay(this);
    }

    QVBoxLayout *m_layout;
    // A QPointer turns null if the segment is destroyed elsewhere, which the checks in
    // setSegment() rely on.
    QPointer<GlassSurface> m_segment;
    QVariantAnimation *m_fade;
    Overlay *m_overlay = nullptr;
    // Non-null from the moment the old segment is grabbed until the fade finishes.
    QPixmap m_oldPicture;
    qreal m_oldOpacity = 0;
};

GlassSegmentTabBar::GlassSegmentTabBar(const QStringList &labels, int selectedIndex, std::function<void(int)> onChanged,
                                       QWidget *parent)
    : QWidget(parent), m_labels(labels), m_selected(selectedIndex), m_onChanged(std::move(onChanged)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (int i = 0; i < labels.size(); ++i) {
        auto *slot = new Slot(this);
        slot->setSegment(buildSegment(i), false);
        // Equal stretch gives every slot the same share of the bar, whatever its label's length.
        row->addWidget(slot, 1);
        m_slots.append(slot);
    }
}

GlassSurface *GlassSegmentTabBar::segment(int index) const {
    // An index without a slot gives null, so callers have to check the result.
    if (index < 0 || index >= m_slots.size()) return nullptr;
    return m_slots[index]->segment();
}

void GlassSegmentTabBar::setSelectedIndex(int index) {
    if (index == m_selected) return;
    const int old = m_selected;
    // Must change before the loop, because buildSegment() compares against it to choose the style.
    // Going from 0 to 2 with three labels rebuilds slot 0 as unselected and slot 2 as selected,
    // and leaves slot 1 alone.
    m_selected = index;
    for (int i : {old, index}) {
        // An index outside the slots, such as -1, is accepted and means that no segment is
        // selected; only the slot that exists is rebuilt. The change callback is not called from
        // here.
        if (i >= 0 && i < m_slots.size()) m_slots[i]->setSegment(buildSegment(i), true);
    }
}

// Returns a segment without a parent, styled for the current selection; the caller passes it to a
// slot, which takes ownership. `index` must be valid for the labels.
GlassSurface *GlassSegmentTabBar::buildSegment(int index) {
    const QColor primary = QColor::fromRgba(AppPalette::primary);
    const bool selected = index == m_selected;
    auto *content = new QWidget;
    auto *l = new QHBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    l->addStretch(1);
    TextStyle style;
    style.fontSize = 13;
    GlassSurface *surface;
    if (selected) {
        l->addWidget(new IconView(AppIcon::named(QStringLiteral("check_rounded")), 13, Qt::white));
        style.weight = 600;
        style.color = Qt::white;
        LiquidGlassLook look{.radius = 20,
                             .edgeToEdge = false,
                             .shadow = false,
                             .tint = QColor::fromRgba(AppPalette::deepNavy),
                             .endTint = GlassColors::navyGlassEnd(),
                             .borderColor = std::nullopt,
                             .shadows = std::nullopt};
        surface = new LiquidGlass(look);
        surface->setObjectName(QStringLiteral("sel-%1").arg(index));
    } else {
        style.weight = 400;
        style.color = primary;
        surface = new GlassCard(nullptr, {}, 20, withOpacity(primary, 0.06));
        surface->setObjectName(QStringLiteral("unsel-%1").arg(index));
    }
    auto *label = new StyledText(m_labels[index], style);
    // The label may not grow beyond its hint, so the stretches on both sides take the spare width
    // and keep the check mark and text centred together.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    l->addWidget(label);
    l->addStretch(1);
    surface->setPadding(QMargins(0, 8, 0, 8));
    surface->setChild(content);
    surface->setOnTap([this, index] {
        if (m_onChanged) m_onChanged(index);
    });
    KitAccessibility::setRole(surface, QAccessible::PageTab);
    KitAccessibility::setSelected(surface, selected);
    return surface;
}

// ---- LiquidGlassBackground ----

LiquidGlassBackground::LiquidGlassBackground(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Tells Qt not to clear the area first, which obliges paintEvent() to cover the whole
    // rectangle with an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    KitAccessibility::setDecorative(this);
}

QColor LiquidGlassBackground::backdropColor() { return QColor::fromRgba(AppPalette::glassBackdrop); }

void LiquidGlassBackground::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), backdropColor());
}
