#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

class QPainter;

namespace material_icons_detail {
struct IconTableEntry {
    const char *name;
    char32_t codepoint;
};
extern const IconTableEntry kIconTable[];
extern const std::size_t kIconTableSize;
} // namespace material_icons_detail

// The application's one icon source: the bundled Material Icons font, addressed by the
// icon names of the Material set ("search", "account_balance_wallet", ...). The font has
// one style, so the "_rounded", "_outlined" and "_sharp" variants of a name draw its
// base glyph.
class AppIcon {
public:
    AppIcon() = default;
    // The icon of that name; a null icon when the font has no such glyph.
    static AppIcon named(const QString &name);

    bool isNull() const { return m_codepoint == 0; }
    const QString &name() const { return m_name; }
    char32_t codepoint() const { return m_codepoint; }
    // Arrows and chevrons are mirrored when laid out right to left.
    bool matchTextDirection() const { return m_matchTextDirection; }
    QString glyph() const;

    bool operator==(const AppIcon &other) const {
        return m_codepoint == other.m_codepoint && m_matchTextDirection == other.m_matchTextDirection;
    }

private:
    QString m_name;
    char32_t m_codepoint = 0;
    bool m_matchTextDirection = false;
};

namespace MaterialIcons {
// Registers the icon font (once) and returns its family name.
QString family();
QFont font(qreal pixelSize);
std::optional<char32_t> codepoint(const QString &name);
} // namespace MaterialIcons

// Draws `icon` at `size` px centred in `box`. With `direction` right to left an icon that
// matches the text direction is mirrored.
void paintIcon(QPainter &painter, const QRectF &box, const AppIcon &icon, qreal size, const QColor &color,
               Qt::LayoutDirection direction);

// A widget showing one icon, `size` by `size`, in the widget's layout direction.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const AppIcon &icon = {}, qreal size = 24, const QColor &color = QColor(),
                      QWidget *parent = nullptr);

    void setIcon(const AppIcon &icon);
    void setIconSize(qreal size);
    void setColor(const QColor &color);
    // Lays the glyph out in this direction instead of the widget's own.
    void setGlyphDirection(std::optional<Qt::LayoutDirection> direction);

    const AppIcon &icon() const { return m_icon; }
    qreal iconSize() const { return m_size; }
    QColor color() const;
    // True when the icon was given a colour of its own (else it takes the ambient one).
    bool hasOwnColor() const { return m_color.isValid(); }
    // The direction in which the glyph is laid out (its own, or the widget's).
    Qt::LayoutDirection glyphDirection() const;
    // True when the glyph is drawn mirrored.
    bool isMirrored() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    qreal m_size;
    QColor m_color;
    std::optional<Qt::LayoutDirection> m_direction;
};
