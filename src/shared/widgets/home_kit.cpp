/*
 * Provides the small building blocks of the home pages: cards, pills, tiles, an avatar and
 * buttons. The cards are plain widgets around a GlassSurface, which receives the decoration, the
 * ink colours and the tap callback, while the pill and the chip are a FilledBox with one label.
 * The primary button and the search and filter buttons paint themselves and turn mouse and key
 * events into one callback. A callback may be empty, and the control then has nothing to run. Text
 * and icon colours are taken at construction, so a change of theme reaches them only when the
 * widget is built again.
 */
#include "shared/widgets/home_kit.h"

#include "shared/responsive/breakpoints.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

TextStyle textStyle(qreal size, int weight, const QColor &color, qreal height = 0) {
    return kitTextStyle(size, weight, color, height);
}

StyledText *oneLine(const QString &text, const TextStyle &style) { return oneLineText(text, style); }

// A white card with a border at the given alpha, ink ripple in the toolkit's defaults.
GlassSurface *whiteCard(qreal radius, qreal borderAlpha, KitCallback onTap) {
    // The surface has no parent yet; the caller must add it to a layout, which takes ownership.
    auto *surface = new GlassSurface;
    GlassDecoration d;
    // Equal start and end colours turn the gradient into a flat fill.
    d.startColor = Qt::white;
    d.endColor = Qt::white;
    d.border = withOpacity(QColor::fromRgba(AppPalette::border), borderAlpha);
    d.radius = radius;
    surface->setDecoration(d);
    // Black ink at about 12% for the splash (0x1F of 0xFF) and 6% for the highlight (0x0F).
    surface->setInkColors(InkColors{.splash = QColor::fromRgba(0x1F000000), .highlight = QColor::fromRgba(0x0F000000)});
    if (onTap) surface->setOnTap(std::move(onTap));
    return surface;
}

} // namespace

// ---- TessaroSurfaceCard ----

TessaroSurfaceCard::TessaroSurfaceCard(QWidget *child, KitCallback onTap, const QMargins &padding,
                                       const QMargins &margin, qreal radius, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    // The margin belongs to the outer layout and lies outside the card's border; the padding goes
    // to the surface and lies inside it.
    layout->setContentsMargins(margin);
    layout->setSpacing(0);
    // Radius 12 on a desktop platform (always in this application), else the given one.
    const qreal r = Breakpoints::isDesktopPlatform() ? 12 : radius;
    m_surface = whiteCard(r, 0.85, std::move(onTap));
    m_surface->setPadding(padding);
    // A null child is allowed and leaves an empty card.
    if (child) m_surface->setChild(child);
    layout->addWidget(m_surface);
}

// ---- TessaroStatusPill ----

TessaroStatusPill::TessaroStatusPill(const QString &label, const QColor &color, QWidget *parent)
    : FilledBox(withOpacity(color, 0.12), 20, QMargins(10, 4, 10, 4), parent) {
    // The label has the full colour and the box behind it the same colour at 12%, so one argument
    // sets both.
    m_label = new StyledText(label, textStyle(11, 700, color));
    row()->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- TessaroGradeChip ----

TessaroGradeChip::TessaroGradeChip(const QString &grade, QWidget *parent)
    : FilledBox(withOpacity(AppColors::gradeColor(grade), 0.12), 8, QMargins(7, 3, 7, 3), parent),
      m_color(AppColors::gradeColor(grade)) {
    // m_color can be used here but not in the arguments of the base class, which is constructed
    // before the members; that is why the grade's colour is looked up twice above.
    m_label = new StyledText(grade, textStyle(11, 800, m_color));
    row()->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- TessaroQuickTile ----

TessaroQuickTile::TessaroQuickTile(const AppIcon &icon, const QString &title, const QString &value,
                                   const QString &subtitle, const QColor &accentColor, const QColor &valueColor,
                                   KitCallback onTap, QWidget *parent)
    : QWidget(parent) {
    const ThemeData &theme = AppTheme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = whiteCard(18, 0.9, std::move(onTap));
    m_surface->setPadding(QMargins(12, 12, 12, 10));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    // The figure is often an amount: never cut, scaled down when the tile is narrow.
    m_value = amountText(value, textStyle(22, 800, valueColor, 1.0));
    m_value->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The figure takes all the width that the icon box leaves.
    top->addWidget(m_value, 1);
    m_iconBox = FilledBox::iconBox(icon, 18, accentColor, withOpacity(accentColor, 0.16), 34, 11);
    top->addWidget(m_iconBox, 0, Qt::AlignTop);
    column->addLayout(top);
    // The stretch takes the spare height, which keeps the figure at the top and the title and
    // subtitle at the bottom however tall the tile becomes.
    column->addStretch(1);
    m_title = oneLine(title, textStyle(13, 700, theme.colorScheme.onSurface));
    column->addWidget(m_title);
    column->addSpacing(2);
    m_subtitle = oneLine(subtitle, textStyle(11, 400, TessaroThemeContext::qivColors(theme).textSecondary));
    // A long subtitle wraps: the tile grows past the height its home gives it rather than
    // cut the sentence.
    m_subtitle->setMaxLines(0);
    column->addWidget(m_subtitle);
    m_surface->setChild(content);
    outer->addWidget(m_surface);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// ---- TessaroWalletStrip ----

namespace {
// The strip's gradient runs from 0xFF1E5FE0 at the right edge to 0xFF0A3A9E at the left.
class WalletSurface : public GlassSurface {
public:
    WalletSurface() {
        GlassDecoration d;
        d.startColor = QColor::fromRgba(0xFF0A3A9E);
        d.endColor = QColor::fromRgba(0xFF1E5FE0);
        d.axis = GlassGradientAxis::horizontal;
        d.radius = 18;
        d.shadows = {BoxShadow{
            .color = QColor::fromRgba(0x0F0A2A6B), .offset = QPointF(0, 4), .blurRadius = 10, .spreadRadius = 0}};
        setDecoration(d);
        // White ink, at 20% and 10%, because the black ink of the white cards would hardly show on
        // this blue.
        setInkColors(InkColors{.splash = QColor::fromRgba(0x33FFFFFF), .highlight = QColor::fromRgba(0x1AFFFFFF)});
    }
};

} // namespace

TessaroWalletStrip::TessaroWalletStrip(const QString &balanceText, KitCallback onTap, QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = new WalletSurface;
    m_surface->setPadding(QMargins(16, 14, 16, 14));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = oneLine(S::wallet, textStyle(16, 800, Qt::white));
    texts->addWidget(title);
    texts->addSpacing(2);
    texts->addWidget(oneLine(S::walletBalance, textStyle(11, 400, withOpacity(Qt::white, 0.75))));
    texts->addSpacing(4);
    m_balance = oneLine(balanceText, textStyle(17, 800, Qt::white));
    texts->addWidget(m_balance);
    // The texts take the spare width, which pushes the icon box to the end of the strip.
    row->addLayout(texts, 1);
    row->addWidget(FilledBox::iconBox(AppIcon::named(QStringLiteral("account_balance_wallet_rounded")), 28, Qt::white,
                                      withOpacity(Qt::white, 0.16), 52, 16),
                   0, Qt::AlignVCenter);
    m_surface->setChild(content);
    // The handler is set only when there is one, as in whiteCard, so a strip without a callback
    // never gets an empty handler.
    if (onTap) m_surface->setOnTap(std::move(onTap));
    outer->addWidget(m_surface);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// ---- TessaroInitialAvatar ----

QString TessaroInitialAvatar::glyphFor(const QString &text) {
    // Leading spaces must go first, or the glyph could be a blank: "  Sara" gives "S", and a text
    // of spaces alone gives the fallback initial. QString holds UTF-16, where an emoji takes two
    // units, so a surrogate pair is kept whole; cutting after one unit would leave half a
    // character.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return S::unknownInitial;
    if (trimmed.size() >= 2 && trimmed.at(0).isHighSurrogate() && trimmed.at(1).isLowSurrogate())
        return trimmed.left(2);
    return trimmed.left(1);
}

TessaroInitialAvatar::TessaroInitialAvatar(const QString &text, qreal radius, const QColor &backgroundColor,
                                           QWidget *parent)
    : QWidget(parent), m_glyph(glyphFor(text)), m_radius(radius), m_background(backgroundColor) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The call resolves to this class's own sizeHint, and m_radius is already set by the
    // initialiser list, which it needs.
    setFixedSize(sizeHint());
}

QSize TessaroInitialAvatar::sizeHint() const {
    // Rounded up so that the circle is never smaller than asked: a radius of 16.2 gives 32.4 and
    // so 33 px.
    const int d = qCeil(2 * m_radius);
    return QSize(d, d);
}

void TessaroInitialAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // The fixed size is square, so the ellipse is a circle.
    p.drawEllipse(QRectF(rect()));
    TextStyle style = textStyle(glyphSize(), 800, Qt::white);
    p.setFont(style.font());
    p.setPen(Qt::white);
    p.drawText(QRectF(rect()), Qt::AlignCenter, m_glyph);
}

// ---- TessaroPrimaryCta ----

TessaroPrimaryCta::TessaroPrimaryCta(const QString &label, KitCallback onPressed, const AppIcon &icon, QWidget *parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Whether there is a callback decides once, here, if the button is enabled; Qt sends a
    // disabled widget no mouse or key input.
    setEnabled(bool(m_onPressed));
    if (m_onPressed) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    const ThemeData &theme = AppTheme::current();
    // Disabled: the theme's disabled button colours.
    const QColor content = m_onPressed ? QColor(Qt::white) : theme.elevatedButton.disabledForeground;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // Equal stretches on both sides keep the icon and label centred together.
    row->addStretch(1);
    row->addWidget(new IconView(icon, 22, content), 0, Qt::AlignVCenter);
    m_label = new StyledText(label, textStyle(13, 800, content));
    m_label->setMaxLines(1);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void TessaroPrimaryCta::press() {
    if (m_onPressed) {
        // The callback may destroy this button, for instance by leaving the page, and m_onPressed
        // with it. Running a copy keeps the function alive until it returns.
        auto callback = m_onPressed;
        callback();
    }
}

void TessaroPrimaryCta::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    const QColor fill =
        m_onPressed ? QColor::fromRgba(AppPalette::primary) : AppTheme::current().elevatedButton.disabledBackground;
    p.fillPath(path, fill);
    // The press tint goes over the fill, and the focus ring comes last so that neither covers it.
    if (m_pressed) p.fillPath(path, QColor::fromRgba(0x1FFFFFFF));
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 16);
}

void TessaroPrimaryCta::keyPressEvent(QKeyEvent *event) {
    if (m_onPressed && KitAccessibility::isActivationKey(event)) {
        press();
        return;
    }
    // Other keys go to the base class, which ignores them so that they can travel on to the
    // parent.
    QWidget::keyPressEvent(event);
}

void TessaroPrimaryCta::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_onPressed) {
        // Having taken the press, the button also receives the release when the pointer has moved
        // off it, and mouseReleaseEvent relies on that to clear this flag.
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TessaroPrimaryCta::mouseReleaseEvent(QMouseEvent *event) {
    if (m_pressed && event->button() == Qt::LeftButton) {
        // The state is reset before the callback runs, since the callback may delete the button;
        // no member is touched afterwards. A release outside the button only cancels the press.
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint())) press();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- TessaroSearchFilterButtons ----

namespace {
// One icon button of the search and filter pair.
class SearchFilterIconButton : public QWidget, public KitTappable {
public:
    SearchFilterIconButton(const AppIcon &icon, const QString &tooltip, bool active, KitCallback onPressed)
        : m_active(active), m_onPressed(std::move(onPressed)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(40, 40);
        setToolTip(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(m_onPressed ? Qt::TabFocus : Qt::NoFocus);
        // Mirrors m_active as a property, so that isButtonActive can read it from a plain QWidget
        // without knowing this class.
        setProperty("active", active);
        const QColor content = active ? QColor::fromRgba(AppPalette::primary)
                                      : AppTheme::current().colorScheme.onSurfaceVariantOrOnSurface();
        m_icon = new IconView(icon, 22, content, this);
        // Centred by hand, as there is no layout: 9 + 22 + 9 = 40.
        m_icon->setGeometry(9, 9, 22, 22);
        // Lets clicks on the icon reach the button itself.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    IconView *icon() const { return m_icon; }

    bool isTappable() const override { return bool(m_onPressed); }
    void tap() override {
        if (!m_onPressed) return;
        // A copy, for the same reason as in TessaroPrimaryCta::press.
        auto callback = m_onPressed;
        callback();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_active) {
            p.setBrush(withOpacity(QColor::fromRgba(AppPalette::primary), 0.12));
            p.drawEllipse(QRectF(rect()));
        }
        // A radius of half the width, 20, makes the ring a circle.
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), width() / 2.0);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // No pressed state is kept: the press accepted below brings the release here, and one that
        // ends outside the button is dropped.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (KitAccessibility::isActivationKey(event) && isTappable()) {
            tap();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Accepting the press also keeps it from the widgets behind; an unaccepted one would travel to
    // the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    bool m_active;
    KitCallback m_onPressed;
    IconView *m_icon;
};

// The small dot badge drawn over an active button's icon.
class DotBadge : public QWidget {
public:
    explicit DotBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // isButtonActive finds the dot by this name.
        setObjectName(QStringLiteral("activeDot"));
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The theme's badge colour: the colour scheme's error colour.
        p.setBrush(AppTheme::current().colorScheme.error);
        p.drawEllipse(QRectF(rect()));
    }
};
} // namespace

TessaroSearchFilterButtons::TessaroSearchFilterButtons(KitCallback onSearch, KitCallback onFilter, bool searchActive,
                                                       bool filterActive, const QString &searchTooltip,
                                                       const QString &filterTooltip, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *search = new SearchFilterIconButton(AppIcon::named(QStringLiteral("search_rounded")), searchTooltip,
                                              searchActive, std::move(onSearch));
    auto *filter = new SearchFilterIconButton(AppIcon::named(QStringLiteral("filter_alt_rounded")), filterTooltip,
                                              filterActive, std::move(onFilter));
    m_buttons[0] = search;
    m_buttons[1] = filter;
    for (SearchFilterIconButton *button : {search, filter}) {
        if (button->property("active").toBool()) {
            // Created after the icon, so it is stacked above it.
            auto *dot = new DotBadge(button);
            // On the icon's top end corner.
            const QRect icon = button->icon()->geometry();
            // The icon covers x 9 to 30, since QRect::right() is the last pixel inside. Left to
            // right the dot starts at 30 - 5 = 25 and ends at 32; right to left it starts at 7.
            // Either way it reaches 2 px past the icon. The side follows the application's
            // direction at construction and is not updated later.
            dot->move(QGuiApplication::layoutDirection() == Qt::RightToLeft ? icon.left() - 2 : icon.right() - 5,
                      icon.top() - 2);
        }
        row->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool TessaroSearchFilterButtons::isButtonActive(const QWidget *button) {
    // Needs both the property and the dot. A null pointer, or a widget without the property, whose
    // invalid value converts to false, counts as inactive.
    return button && button->property("active").toBool() && button->findChild<QWidget *>(QStringLiteral("activeDot"));
}
