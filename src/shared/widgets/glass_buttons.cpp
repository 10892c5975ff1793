/*
 * Provides the filled and floating glass buttons, both built on LiquidGlass, and the spinner shown
 * while a button loads. A filled button keeps its state in m_options: setters change the options,
 * then rebuild() derives metrics, palette, look, content row, tap handler and size from them
 * again. The label, icon and spinner pointers therefore belong to the latest rebuild and should
 * not be kept across a setter call. The floating button has no such cycle and builds its content
 * once, in the constructor.
 */
#include "shared/widgets/glass_buttons.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

// ---- palette and metrics ----

GlassButtonPalette GlassButtonPalette::of(GlassButtonTone tone, const std::optional<QColor> &color) {
    const QColor border = QColor::fromRgba(0x33FFFFFF);
    // A custom colour takes precedence: the tone is not looked at when one is given, and the
    // shadow is then the navy one even for a danger button.
    if (color) {
        return GlassButtonPalette{.fill = alphaBlend(withOpacity(*color, 0.78), QColor::fromRgba(0xCC0A1520)),
                                  .start = alphaBlend(withOpacity(Qt::white, 0.28), withOpacity(*color, 0.92)),
                                  .border = border,
                                  .shadows = {GlassColors::navyShadow()}};
    }
    if (tone == GlassButtonTone::danger) {
        return GlassButtonPalette{.fill = QColor::fromRgba(AppPalette::error),
                                  .start = GlassColors::dangerGlassEnd(),
                                  .border = border,
                                  .shadows = {GlassColors::dangerShadow()}};
    }
    // Fill and start are the same navy here, so the two tints that rebuild() passes to the glass
    // do not differ.
    return GlassButtonPalette{.fill = QColor::fromRgba(AppPalette::navy),
                              .start = QColor::fromRgba(AppPalette::navy),
                              .border = border,
                              .shadows = {GlassColors::navyShadow()}};
}

GlassButtonMetrics GlassButtonMetrics::of(qreal height, bool expand) {
    GlassButtonMetrics m;
    // A height of 52 gives icon 20, label 16 and radius 16; a height of 44 gives 18, 14 and 14.
    m.large = height > 44;
    m.iconSize = m.large ? 20 : 18;
    m.labelSize = m.large ? 16 : 14;
    m.radius = m.large ? 16 : 14;
    const int side = expand ? 16 : 18;
    // A small button 44 high keeps 44 - 2 * 8 = 28 for its content, enough for the 22 px spinner.
    // The side padding depends on expand alone.
    const int vertical = m.large ? 0 : 8;
    m.padding = QMargins(side, vertical, side, vertical);
    return m;
}

// ---- GlassSpinner ----

GlassSpinner::GlassSpinner(const QColor &color, QWidget *parent) : GlassSpinner(color, 22, 2.5, parent) {}

GlassSpinner::GlassSpinner(const QColor &color, qreal diameter, qreal stroke, QWidget *parent)
    : QWidget(parent), m_color(color), m_diameter(diameter), m_stroke(stroke), m_rotation(new QVariantAnimation(this)) {
    // sizeHint() reads m_diameter, which the initialiser list has already set. A fractional
    // diameter is rounded up, so 22.5 gives a 23 px square.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(1000);
    // A loop count of -1 repeats until stop() is called, so the hide handler is what ends the
    // animation.
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

// The animation runs only between show and hide, so a hidden spinner causes no timer ticks or
// repaints.
void GlassSpinner::showEvent(QShowEvent *) { m_rotation->start(); }

void GlassSpinner::hideEvent(QHideEvent *) { m_rotation->stop(); }

void GlassSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // A pen is centred on its path, so half the stroke would fall outside the widget. With 22 and
    // 2.5 the inset is 1.25 and the arc's radius is 9.75.
    const qreal inset = m_stroke / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc() counts in sixteenths of a degree, counter-clockwise when positive. The minus sign
    // makes the arc turn clockwise: an angle of 90 starts it at -1440. The span of 4320 leaves a
    // quarter of the circle open.
    p.drawArc(arc, int(-m_angle * 16), 270 * 16);
}

// ---- GlassFilledButton ----

GlassFilledButton::GlassFilledButton(Options options, QWidget *parent)
    : LiquidGlass({}, nullptr, parent), m_options(std::move(options)) {
    rebuild();
}

void GlassFilledButton::setLoading(bool loading) {
    // An unchanged value returns early, so neither the content is recreated nor assistive
    // technologies notified for nothing.
    if (loading == m_options.loading) return;
    m_options.loading = loading;
    rebuild();
    // The same two flags are set whether loading starts or ends: they mark which states changed,
    // not their new values.
    QAccessible::State changed;
    changed.busy = true;
    changed.disabled = true;
    KitAccessibility::notifyStateChanged(this, changed);
}

// Whether a callback exists decides the disabled look, so a new one needs a full rebuild and not
// just a new handler.
void GlassFilledButton::setOnTap(std::function<void()> onTap) {
    m_options.onTap = std::move(onTap);
    rebuild();
}

void GlassFilledButton::setLabel(const QString &label) {
    m_options.label = label;
    rebuild();
    KitAccessibility::notifyNameChanged(this);
}

// Loading comes first: a loading button keeps its colours even without a callback or while the
// widget is disabled.
bool GlassFilledButton::looksDisabled() const { return !m_options.loading && (!m_options.onTap || !isEnabled()); }

void GlassFilledButton::changeEvent(QEvent *event) {
    LiquidGlass::changeEvent(event);
    // Qt also sends EnabledChange when an ancestor is enabled or disabled, so the look follows the
    // parent's state too.
    if (event->type() == QEvent::EnabledChange) rebuild();
}

// Derives everything visible from m_options. The order matters: metrics and palette feed the look
// and the content, and sizeHint() at the end reads the metrics and the new label, icon or spinner.
void GlassFilledButton::rebuild() {
    m_metrics = GlassButtonMetrics::of(m_options.height, m_options.expand);
    m_palette = GlassButtonPalette::of(m_options.tone, m_options.color);
    // A button that cannot be pressed now is drawn as the theme's disabled button: flat,
    // grey, with muted content, so that it never invites a press that does nothing.
    const bool disabled = looksDisabled();
    const ButtonStyle &theme = AppTheme::current().elevatedButton;
    const QColor contentColor = disabled ? theme.disabledForeground : QColor(Qt::white);
    // The overrides go into m_palette itself, so palette() reports the colours in use. The border
    // stays that of the normal palette.
    if (disabled) {
        m_palette.fill = theme.disabledBackground;
        m_palette.start = theme.disabledBackground;
        m_palette.shadows = {};
    }
    setLook(LiquidGlassLook{.radius = m_metrics.radius,
                            .edgeToEdge = false,
                            .shadow = true,
                            .tint = m_palette.fill,
                            .endTint = m_palette.start,
                            .borderColor = m_palette.border,
                            .shadows = m_palette.shadows});
    setPadding(m_metrics.padding);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only one branch below sets its pointers again. A spinner pointer left from an earlier
    // loading state would make sizeHint() return the loading width for a labelled button.
    m_label = nullptr;
    m_icon = nullptr;
    m_spinner = nullptr;
    // This stretch and its twin after the content share the spare width equally, which keeps the
    // content centred in an expanded button.
    row->addStretch(1);
    if (m_options.loading) {
        m_spinner = new GlassSpinner(Qt::white);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    } else {
        if (m_options.icon) {
            m_icon = new IconView(*m_options.icon, m_metrics.iconSize, contentColor);
            row->addWidget(m_icon, 0, Qt::AlignVCenter);
            row->addSpacing(8);
        }
        TextStyle style;
        style.fontSize = m_metrics.labelSize;
        style.weight = 700;
        style.height = 1.1;
        style.color = contentColor;
        m_label = new StyledText(m_options.label, style);
        m_label->setMaxLines(1);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_label->setMinimumWidth(0);
        row->addWidget(m_label, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    setChild(content);

    // A loading button takes no taps; one without a callback looks disabled and ignores them.
    LiquidGlass::setOnTap(m_options.loading ? std::function<void()>() : m_options.onTap);
    setToolTip(m_options.tooltip.value_or(m_options.label));
    const int h = qRound(m_options.height);
    setFixedHeight(h);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A button that does not expand is pinned to its content and changes width with it: while
    // loading it is 22 + 2 * 18 = 58 wide.
    if (!m_options.expand)
        setFixedWidth(sizeHint().width());
    else {
        // setFixedWidth() pins both limits, so the expanding case opens both again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

// Adds up by hand the row that rebuild() creates, so the two must change together. For example, a
// 44 high button that does not expand, with an icon and a label 60 wide, needs 18 + 8 + 60 + 36 =
// 122.
QSize GlassFilledButton::sizeHint() const {
    int content = 0;
    if (m_spinner)
        content = 22;
    else {
        if (m_icon) content += qCeil(m_metrics.iconSize) + 8;
        if (m_label) content += m_label->sizeHint().width();
    }
    return QSize(content + m_metrics.padding.left() + m_metrics.padding.right(), qRound(m_options.height));
}

QSize GlassFilledButton::minimumSizeHint() const {
    // An expanded button may be squeezed down to its side padding, 2 * 16 = 32; the other kind
    // never goes below its full content.
    if (!m_options.expand) return sizeHint();
    return QSize(m_metrics.padding.left() + m_metrics.padding.right(), qRound(m_options.height));
}

// ---- GlassOutlinedButton ----

GlassOutlinedButton::GlassOutlinedButton(std::function<void()> onTap, const QString &label,
                                         const std::optional<AppIcon> &icon, QWidget *parent)
    : GlassFilledButton(Options{.onTap = std::move(onTap),
                                .label = label,
                                .tooltip = std::nullopt,
                                .icon = icon,
                                .loading = false,
                                .expand = true,
                                .height = 52,
                                .tone = GlassButtonTone::navy,
                                .color = std::nullopt},
                        parent) {}

// ---- GlassFloatingActionButton ----

GlassFloatingActionButton::GlassFloatingActionButton(Options options, QWidget *parent)
    : LiquidGlass(LiquidGlassLook{.radius = 28,
                                  .edgeToEdge = false,
                                  .shadow = true,
                                  .tint = options.color.value_or(QColor::fromRgba(AppPalette::deepNavy)),
                                  .endTint = GlassColors::navyGlassEnd(),
                                  .borderColor = QColor::fromRgba(0x33FFFFFF),
                                  .shadows = QList<BoxShadow>{GlassColors::navyShadow()}},
                  nullptr, parent),
      m_heroTag(options.heroTag) {
    // The tag is also a dynamic property, so code that holds a plain QObject can read it without
    // knowing this class.
    setProperty("heroTag", m_heroTag);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Without a label the box is 56 by 56, and the look's radius of 28 is half of that, which
    // makes a circle.
    if (!options.label) {
        m_icon = new IconView(options.icon, 26, Qt::white);
        row->addWidget(m_icon, 0, Qt::AlignCenter);
        setPadding({});
        setChild(content);
        setFixedSize(56, 56);
    } else {
        m_icon = new IconView(options.icon, 22, Qt::white);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addSpacing(8);
        TextStyle style;
        style.fontSize = 14;
        style.weight = 700;
        style.color = Qt::white;
        m_label = new StyledText(*options.label, style);
        row->addWidget(m_label, 0, Qt::AlignVCenter);
        setPadding(QMargins(20, 14, 20, 14));
        setChild(content);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Unlike the filled button, this one does not fall back to its label: without a tooltip text
    // none is shown.
    setToolTip(options.tooltip.value_or(QString()));
    // The callback is moved out last; the other options have been read by then.
    setOnTap(std::move(options.onTap));
}
