/*
 * Lets the user pick one option from a bottom sheet, and provides a form field that opens that
 * sheet. A click on the field starts a detached coroutine; the tapped tile closes the sheet's
 * route with its index, which is checked and turned back into the option's value for onSelected.
 * The field does not update its own text after a choice: its owner does that through setValue().
 * Tiles paint themselves, while the field leaves its drawing to a decorator with an ink layer on
 * top.
 */
#include "shared/widgets/glass_option_picker.h"

#include "core/async/detached.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVariantAnimation>

namespace {

constexpr qreal kGlassOptionPickerIconSize = 22;
constexpr qreal kArrowSize = 18;
constexpr qreal kCheckSize = 20;
constexpr int kTileGap = 6;
constexpr qreal kMaxSheetShare = 0.55;

QColor onSurfaceVariant() { return AppTheme::current().colorScheme.onSurfaceVariantOrOnSurface(); }

TextStyle tileLabelStyle(bool selected) {
    TextStyle style;
    style.fontSize = 14;
    style.weight = selected ? 700 : 500;
    return style;
}

// A scroll view as tall as its content (up to what the sheet leaves it).
class ShrinkingScrollArea : public QScrollArea {
public:
    // QScrollArea limits its own hint to a fixed number of text lines. Returning the full content
    // height lets the sheet grow with the options.
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return QSize(content.width(), content.height());
    }
    // A zero minimum lets the column squeeze the area below its content height once the sheet
    // reaches its maximum; the list then scrolls.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

// The sheet's body: title, section label and the options; a tap closes the sheet with
// the index of the option.
class GlassOptionPickerSheet : public QWidget {
public:
    // Title and section label sit outside the scroll area and stay in place while the options
    // scroll. The section row is left out when its label is empty.
    GlassOptionPickerSheet(const QString &title, const QList<GlassOption> &options,
                           const std::optional<QVariant> &selected, const QString &sectionLabel, int maxHeight) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        TextStyle titleStyle;
        titleStyle.fontSize = 16;
        titleStyle.weight = 700;
        auto *titleText = new StyledText(title, titleStyle);
        auto *titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(20, 4, 20, 12);
        titleRow->addWidget(titleText);
        column->addLayout(titleRow);
        if (!sectionLabel.isEmpty()) {
            TextStyle sectionStyle;
            sectionStyle.fontSize = 12;
            sectionStyle.weight = 600;
            sectionStyle.color = onSurfaceVariant();
            auto *section = new StyledText(sectionLabel, sectionStyle);
            auto *sectionRow = new QHBoxLayout;
            sectionRow->setContentsMargins(20, 0, 20, 8);
            sectionRow->addWidget(section);
            column->addLayout(sectionRow);
        }
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *tiles = new QVBoxLayout(list);
        tiles->setContentsMargins(12, 0, 12, 24);
        tiles->setSpacing(kTileGap);
        for (int i = 0; i < options.size(); ++i) {
            // Without a selected value no tile is marked. If several options hold an equal value,
            // each of them is marked.
            const bool isSelected = selected && options[i].value == *selected;
            auto *tile = new GlassOptionTile(options[i], isSelected);
            tile->setObjectName(QStringLiteral("option-%1").arg(i));
            // The index is captured by value, as the loop variable is gone by the time of a click.
            // It closes the route as an int, the type showGlassOptionPicker() awaits.
            QObject::connect(tile, &QAbstractButton::clicked, this, [this, i] {
                if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(i);
            });
            tiles->addWidget(tile);
        }
        auto *scroll = new ShrinkingScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
        // In a very low window the limit can be negative: a height of 30 gives 16 - 21 = -5, which
        // becomes 0 here.
        setMaximumHeight(qMax(0, maxHeight));
    }
};

} // namespace

// ---- GlassOptionTile ----

GlassOptionTile::GlassOptionTile(const GlassOption &option, bool selected, QWidget *parent)
    : TapButton(parent), m_icon(option.icon), m_depth(qMax(0, option.depth)) {
    setText(option.label);
    // The checked state is the tile's only record of being selected; surfaceColor(), sizeHint()
    // and paintEvent() all read it.
    setCheckable(true);
    setChecked(selected);
    KitAccessibility::setSelectable(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor GlassOptionTile::surfaceColor() const {
    const AppColorScheme &cs = AppTheme::current().colorScheme;
    if (isChecked()) return withOpacity(cs.primary, 0.1);
    // A theme may leave surfaceContainerHighest unset, which shows as an invalid QColor; the plain
    // surface colour then stands in.
    return cs.surfaceContainerHighest.isValid() ? cs.surfaceContainerHighest : cs.surface;
}

// Sums the same pieces that paintEvent() places, so a changed gap or icon size must be changed in
// both. With a font no taller than the 22 px icon the height is 22 + 24 = 46.
QSize GlassOptionTile::sizeHint() const {
    // The text is measured in the bold weight of a selected tile even when this one is not
    // selected, so the wider form is always allowed for.
    const QFontMetricsF fm(tileLabelStyle(true).font());
    const qreal content = qMax<qreal>(kGlassOptionPickerIconSize, fm.height());
    qreal w = startPadding() + 12 + fm.horizontalAdvance(text()) + 10;
    if (m_icon) w += kGlassOptionPickerIconSize;
    if (m_depth > 0) w += 6 + kArrowSize;
    if (isChecked()) w += kCheckSize;
    return QSize(qCeil(w), qCeil(content) + 24);
}

void GlassOptionTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme &cs = AppTheme::current().colorScheme;
    const bool selected = isChecked();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, surfaceColor());
    // One wash covers all three states, and pressed wins: 0.10 while down, 0.05 for hover or focus
    // alone.
    if (isDown() || isHovered() || hasFocus()) p.fillPath(path, withOpacity(cs.primary, isDown() ? 0.10 : 0.05));

    // Laid out from the start side: right to left in this application.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal cursor = startPadding();
    // Hands out full-height slots from the start side and moves the cursor on, so the order of the
    // calls is the visual order. In a tile 300 wide, a 22 px slot at cursor 16 starts at x = 16
    // left to right, and at 300 - 16 - 22 = 262 right to left.
    const auto place = [&](qreal w) {
        const qreal from = cursor;
        cursor += w;
        return rtl ? QRectF(width() - from - w, 0, w, height()) : QRectF(from, 0, w, height());
    };
    // Centres a square in the slot's height: 18 px in a 46 px tile starts at y = 14.
    const auto iconBox = [&](const QRectF &slot, qreal size) {
        return QRectF(slot.left(), (height() - size) / 2, size, size);
    };
    const QColor iconColor = selected ? cs.primary : onSurfaceVariant();
    if (m_icon)
        paintIcon(p, iconBox(place(kGlassOptionPickerIconSize), kGlassOptionPickerIconSize), *m_icon,
                  kGlassOptionPickerIconSize, iconColor, layoutDirection());
    if (m_depth > 0) {
        // Only the cursor's advance is wanted here, so the returned slot is dropped; the 10 px gap
        // before the label works the same way.
        place(6);
        paintIcon(p, iconBox(place(kArrowSize), kArrowSize), AppIcon::named(QStringLiteral("subdirectory_arrow_left")),
                  kArrowSize, onSurfaceVariant(), layoutDirection());
    }
    place(10);
    // Keeps room for the end padding and the check mark before the label takes the rest. With
    // width 300, cursor 48 and a selected tile, the label gets 300 - 48 - 32 = 220. The lower
    // bound of 0 covers tiles too narrow for that.
    const qreal end = 12 + (selected ? kCheckSize : 0);
    const QRectF label = place(qMax<qreal>(0, width() - cursor - end));
    const TextStyle style = tileLabelStyle(selected);
    p.setFont(style.font());
    p.setPen(selected ? cs.primary : cs.onSurface);
    // visualAlignment() turns the leading side into an absolute left or right, so the text layout
    // does not mirror it a second time when the direction is right to left.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    // With wrapping off a long label would run on past its slot, so it is cut with an ellipsis to
    // the slot's width first.
    p.drawText(label, QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, label.width()), option);
    if (selected) {
        paintIcon(p, iconBox(place(kCheckSize), kCheckSize), AppIcon::named(QStringLiteral("check_circle")), kCheckSize,
                  cs.primary, layoutDirection());
    }
}

// ---- showGlassOptionPicker ----

QCoro::Task<std::optional<QVariant>> showGlassOptionPicker(QWidget *context, QString title, QList<GlassOption> options,
                                                           std::optional<QVariant> selected, QString sectionLabel) {
    const int handle = 21; // the sheet's handle above its content
    // The limit is for the sheet's body alone: a window 800 high gives 440 for the sheet and 419
    // for the body. The context is dereferenced here, before any waiting, so it must not be null.
    const int maxHeight = int(context->window()->height() * kMaxSheetShare) - handle;
    auto *sheet = new GlassOptionPickerSheet(title, options, selected, sectionLabel, maxHeight);
    const std::optional<int> index = co_await showGlassModalBottomSheet<int>(context, sheet);
    // A dismissed sheet yields no index, and an index outside the list is treated the same way.
    // The list is the coroutine's own copy, so it is still there after the wait.
    if (!index || *index < 0 || *index >= options.size()) co_return std::nullopt;
    co_return options[*index].value;
}

// ---- GlassOptionField ----

// The tint over the field while it is hovered or pressed, like an ink well.
class GlassOptionField::InkLayer : public QWidget {
public:
    // A child of the field that lets mouse events through, so it can lie on top without taking
    // presses from the button.
    explicit InkLayer(GlassOptionField *field) : QWidget(field), m_field(field) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The layer keeps no state and asks the field each time, so the field has to call update()
        // on it when hover or press changes.
        if (!m_field->isDown() && !m_field->isHovered()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The decorator and this layer are both given the field's full rect, so the box's geometry
        // is used here without mapping it.
        path.addRoundedRect(QRectF(m_field->m_decorator->box()->geometry()), 12, 12);
        p.fillPath(path, withOpacity(AppTheme::current().colorScheme.onSurface, m_field->isDown() ? 0.08 : 0.04));
    }

private:
    GlassOptionField *m_field;
};

// Creates the value text first, since the decorator wraps it, then the decorator, then the ink
// layer. setValue() runs after these because it writes to both the text and the decorator.
GlassOptionField::GlassOptionField(Options options, QWidget *parent)
    : TapButton(parent), m_options(std::move(options)) {
    TextStyle valueStyle;
    valueStyle.fontSize = 14;
    valueStyle.weight = 400;
    m_value = new StyledText(QString(), valueStyle);
    QWidget *prefix = nullptr;
    if (m_options.icon) {
        prefix = new QWidget;
        auto *l = new QHBoxLayout(prefix);
        l->setContentsMargins(12, 0, 0, 0);
        l->addWidget(new IconView(*m_options.icon, 24, AppTheme::current().input.iconColor));
    }
    m_decorator = new InputDecorator(
        m_value,
        InputDecorator::Options{.label = m_options.label,
                                .hint = QString(),
                                .prefix = prefix,
                                .suffix = new QivForwardChevronPlain(20, AppTheme::current().input.iconColor),
                                .labelAlwaysFloats = true,
                                .fill = std::nullopt},
        this);
    // The decoration only draws: every tap reaches this button.
    m_decorator->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Neither the decorator nor the text takes focus, which leaves the button as the single tab
    // stop; the focus handlers below pass its state on to the decorator.
    m_decorator->setFocusPolicy(Qt::NoFocus);
    m_value->setFocusPolicy(Qt::NoFocus);
    m_decorator->setFocusProxy(nullptr);
    m_ink = new InkLayer(this);
    connect(this, &QAbstractButton::pressed, m_ink, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, m_ink, qOverload<>(&QWidget::update));
    setText(m_options.label);
    setAccessibleName(m_options.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValue(m_options.valueText, m_options.hasValue, m_options.selectedValue);
    connect(this, &QAbstractButton::clicked, this, &GlassOptionField::openPicker);
}

// Stores the new state and mirrors it in the text, its colour and the accessible description. The
// stored value is what the sheet marks the next time it opens; onSelected is not called from here.
void GlassOptionField::setValue(const QString &valueText, bool hasValue, std::optional<QVariant> selectedValue) {
    m_options.valueText = valueText;
    m_options.hasValue = hasValue;
    m_options.selectedValue = std::move(selectedValue);
    TextStyle style = m_value->textStyle();
    // The theme has no separate variant colour, so both states draw in on-surface.
    style.color = hasValue ? AppTheme::current().colorScheme.onSurface : onSurfaceVariant();
    m_value->setTextStyle(style);
    m_value->setText(valueText);
    // Set even when hasValue is false, because valueText is displayed in that state as well.
    m_decorator->setHasContent(true);
    setAccessibleDescription(valueText);
}

// pick() receives a copy of the options, so a setValue() call while the sheet is open affects only
// the next opening.
void GlassOptionField::openPicker() { runDetached(pick(this, m_options), QStringLiteral("GlassOptionField.pick")); }

// The field may be destroyed while the sheet is open, so it is held through a QPointer and tested
// again after the wait.
QCoro::Task<void> GlassOptionField::pick(QPointer<GlassOptionField> self, Options options) {
    const std::optional<QVariant> chosen = co_await showGlassOptionPicker(self, options.sheetTitle, options.options,
                                                                          options.selectedValue, options.sectionLabel);
    // Nothing is reported for a dismissed sheet or a field that is gone. Choosing the option that
    // is already selected does call onSelected again.
    if (!self || !chosen) co_return;
    // Called through the coroutine's own copy of the options, so the callback stays valid even if
    // it changes or deletes the field.
    if (options.onSelected) options.onSelected(*chosen);
}

// The field has no layout, so both size hints are passed on from the decorator by hand.
QSize GlassOptionField::sizeHint() const { return m_decorator->sizeHint(); }

QSize GlassOptionField::minimumSizeHint() const { return m_decorator->minimumSizeHint(); }

void GlassOptionField::resizeEvent(QResizeEvent *event) {
    // Without a layout the two children must be sized here on each resize. Raising the ink layer
    // keeps its tint above the decorator.
    m_decorator->setGeometry(rect());
    m_ink->setGeometry(rect());
    m_ink->raise();
    TapButton::resizeEvent(event);
}

bool GlassOptionField::event(QEvent *event) {
    // update() only schedules a repaint, so it may come before the base class handles the event;
    // by the time of painting the hover state is the new one.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) m_ink->update();
    return TapButton::event(event);
}

// The field paints nothing itself, so the decorator is told to show the focus.
void GlassOptionField::focusInEvent(QFocusEvent *event) {
    m_decorator->setFocusShown(true);
    TapButton::focusInEvent(event);
}

void GlassOptionField::focusOutEvent(QFocusEvent *event) {
    m_decorator->setFocusShown(false);
    TapButton::focusOutEvent(event);
}

// Left empty because the decorator and the ink layer, both children, draw the whole field.
void GlassOptionField::paintEvent(QPaintEvent *) {}
