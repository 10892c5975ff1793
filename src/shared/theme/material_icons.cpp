/*
 * Turns icon names into glyphs of the bundled font and paints them. AppIcon::named resolves a name
 * once and stores the code point and the mirroring flag; paintIcon draws from those, and IconView
 * supplies it with a colour and a direction. The font is registered on first use, so the
 * QApplication must exist by then.
 */
#include "shared/theme/material_icons.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/resource_font.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cstring>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-level function.
static void initAssetResources() { Q_INIT_RESOURCE(assets); }

namespace {

// Matched as prefixes of the base name, so "send" also covers any longer name that begins with it;
// a short new entry can catch unrelated icons.
const char *const kMirroredPrefixes[] = {"arrow_back",
                                         "arrow_forward",
                                         "chevron_left",
                                         "chevron_right",
                                         "navigate_before",
                                         "navigate_next",
                                         "keyboard_arrow_left",
                                         "keyboard_arrow_right",
                                         "send",
                                         "reply",
                                         "undo",
                                         "redo",
                                         "last_page",
                                         "first_page",
                                         "logout",
                                         "login",
                                         "keyboard_backspace",
                                         "trending_flat"};

// The binary search needs kIconTable sorted by name in strcmp order. lower_bound returns the first
// entry not less than the name, so equality is still checked.
std::optional<char32_t> lookup(const QByteArray &name) {
    using namespace material_icons_detail;
    const IconTableEntry *begin = kIconTable;
    const IconTableEntry *end = kIconTable + kIconTableSize;
    const IconTableEntry *it = std::lower_bound(begin, end, name, [](const IconTableEntry &e, const QByteArray &n) {
        return std::strcmp(e.name, n.constData()) < 0;
    });
    if (it != end && name == it->name) return it->codepoint;
    return std::nullopt;
}

// Removes at most one suffix: "home_rounded" becomes "home".
QString baseName(const QString &name) {
    for (const char *suffix : {"_rounded", "_outlined", "_sharp"}) {
        if (name.endsWith(QLatin1String(suffix))) return name.chopped(int(std::strlen(suffix)));
    }
    return name;
}

} // namespace

// The full name is tried first, so a table entry that itself ends in a variant suffix wins over
// its base name.
std::optional<char32_t> MaterialIcons::codepoint(const QString &name) {
    if (auto cp = lookup(name.toLatin1())) return cp;
    const QString base = baseName(name);
    if (base != name) return lookup(base.toLatin1());
    return std::nullopt;
}

QString MaterialIcons::family() {
    static const QString loaded = [] {
        initAssetResources();
        // A negative id means the font did not load. The fallback name is then cached too, with no
        // second attempt.
        const int id = addResourceFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return loaded;
}

QFont MaterialIcons::font(qreal pixelSize) {
    QFont f(family());
    // Qt rejects pixel sizes of zero or less, so tiny sizes become 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

AppIcon AppIcon::named(const QString &name) {
    AppIcon icon;
    icon.m_name = name;
    // An unknown name leaves the code point at 0, which makes the icon null, though it keeps its
    // name.
    if (auto cp = MaterialIcons::codepoint(name)) icon.m_codepoint = *cp;
    const QString base = baseName(name);
    for (const char *prefix : kMirroredPrefixes) {
        if (base.startsWith(QLatin1String(prefix))) icon.m_matchTextDirection = true;
    }
    return icon;
}

QString AppIcon::glyph() const {
    if (isNull()) return {};
    return QString::fromUcs4(&m_codepoint, 1);
}

void paintIcon(QPainter &painter, const QRectF &box, const AppIcon &icon, qreal size, const QColor &color,
               Qt::LayoutDirection direction) {
    if (icon.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(MaterialIcons::font(size));
    painter.setPen(color);
    const QPointF centre = box.center();
    if (icon.matchTextDirection() && direction == Qt::RightToLeft) {
        // Flips about the centre of the box: with the centre at x = 12, a point at 4 lands on 20.
        // Scaling alone would flip about x = 0 and move the glyph out of the box.
        painter.translate(centre);
        painter.scale(-1, 1);
        painter.translate(-centre);
    }
    const QRectF glyphBox(centre.x() - size / 2, centre.y() - size / 2, size, size);
    QTextOption option(Qt::AlignCenter);
    // Fixed left to right, so that mirroring comes from the transform alone.
    option.setTextDirection(Qt::LeftToRight);
    // The rectangle grows by `size` on each side, 24 to 72 px, so a font line taller than the icon
    // still fits; the centre stays put.
    painter.drawText(glyphBox.adjusted(-size, -size, size, size), icon.glyph(), option);
    painter.restore();
}

IconView::IconView(const AppIcon &icon, qreal size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setIcon(const AppIcon &icon) {
    m_icon = icon;
    update();
}

void IconView::setIconSize(qreal size) {
    m_size = size;
    // The size hint follows m_size and the size policy is fixed, so the layout must be told.
    updateGeometry();
    update();
}

void IconView::setColor(const QColor &color) {
    m_color = color;
    update();
}

void IconView::setGlyphDirection(std::optional<Qt::LayoutDirection> direction) {
    m_direction = direction;
    update();
}

QColor IconView::color() const { return m_color.isValid() ? m_color : QColor::fromRgba(AppPalette::text); }

// Without an override the widget's current layout direction decides.
Qt::LayoutDirection IconView::glyphDirection() const { return m_direction.value_or(layoutDirection()); }

bool IconView::isMirrored() const { return m_icon.matchTextDirection() && glyphDirection() == Qt::RightToLeft; }

QSize IconView::sizeHint() const {
    // Rounded up so that a fractional size such as 18.5 gets 19 px.
    const int s = qCeil(m_size);
    return QSize(s, s);
}

void IconView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintIcon(p, QRectF(rect()), m_icon, m_size, color(), glyphDirection());
}
