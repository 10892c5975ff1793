/*
 * Builds a row of tappable bank tiles inside a horizontal scroll area. A click only passes the
 * tile's code to the callback; the choice comes back from the owner through setSelectedCode, which
 * marks the matching tile. The tile list is filled once in the constructor and keeps the order of
 * the bank list.
 */
#include "shared/widgets/bank_strip.h"

#include "core/domain/iranian_banks.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/bank_icon.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const ThemeData &theme() { return AppTheme::current(); }

// One bank of the strip: its logo at 28 and, 4 below, its name without "بانک "; a 2-point
// primary border while it is the chosen bank, else a hairline in the outline colour.
class BankTile : public TapButton {
public:
    explicit BankTile(const BankInfo &bank) : m_code(bank.code) {
        setCheckable(true);
        KitAccessibility::setSelectable(this); // the chosen bank is announced as selected
        setFixedSize(64, 72);
        setAccessibleName(bank.name);
        setToolTip(bank.name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        auto *icon = new BankIcon(bank.code, 28);
        // The logo and the label let mouse events through, so a press on either one reaches the
        // tile.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        TextStyle name;
        name.fontSize = 11;
        auto *label = new StyledText(IranianBanks::pickerLabel(bank), ThemedAppText::adaptToTheme(name));
        label->setMaxLines(1);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    const QString &code() const { return m_code; }
    void setSelected(bool selected) {
        setChecked(selected);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColorScheme &cs = theme().colorScheme;
        const bool selected = isChecked();
        const qreal width = selected ? 2 : 1;
        QPainterPath path;
        // A stroke is centred on its path, so the path is inset by half the pen width. With the
        // 2-point border it runs from 1 to 63 across the 64-wide tile, and the stroke fills 0 to
        // 64 without being cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);
        if (hasFocus() || isHovered() || isDown()) p.fillPath(path, withOpacity(cs.primary, isDown() ? 0.12 : 0.06));
        p.strokePath(path, QPen(selected ? cs.primary : cs.outline, width));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
    }

private:
    QString m_code;
};

} // namespace

BankStrip::BankStrip(std::function<void(const QString &)> onChosen, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bankStrip"));
    auto *tiles = new QWidget;
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const BankInfo &bank : IranianBanks::all()) {
        auto *tile = new BankTile(bank);
        const QString code = bank.code;
        connect(tile, &QAbstractButton::clicked, this, [onChosen, code] {
            if (onChosen) onChosen(code);
        });
        row->addWidget(tile);
        m_tiles.append(tile);
    }
    row->addStretch(1);
    QScrollArea *strip = horizontalStrip(tiles, 72);
    // Adds the scroll bar's height to the 72 of the tiles, so the bar has its own room below them.
    strip->setFixedHeight(72 + strip->horizontalScrollBar()->sizeHint().height());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(strip);
}

// Sets every tile anew, because the tiles are checkable one by one and nothing here groups them.
// With no code, or a code that no tile has, all of them end up unselected.
void BankStrip::setSelectedCode(const std::optional<QString> &code) {
    for (QAbstractButton *tile : std::as_const(m_tiles)) {
        auto *bank = static_cast<BankTile *>(tile);
        bank->setSelected(code && bank->code() == *code);
    }
}

// The cast is unchecked, so pass only buttons taken from tiles().
QString BankStrip::codeOf(const QAbstractButton *tile) { return static_cast<const BankTile *>(tile)->code(); }
