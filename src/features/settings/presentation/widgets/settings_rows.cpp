/*
 * Builds the pieces of a settings page: single rows, titled groups and a count badge. settingsItem
 * turns its options into a ListRow; settingsSection wraps each row it is given in a SectionEntry,
 * stacks these on a GlassCard and puts a heading above. A SectionEntry watches its row through an
 * event filter, so later show and hide calls on the row also move its divider. The badge paints
 * itself and reads no state after construction.
 */
#include "features/settings/presentation/widgets/settings_rows.h"

#include "core/utils/number_format.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A row with the divider below it; it follows the row's own visibility.
class SectionEntry : public QWidget {
public:
    SectionEntry(QWidget *child, bool divided) : m_child(child) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(child);
        if (divided) {
            auto *line = new QWidget;
            line->setFixedHeight(1);
            // A plain child widget paints no background by itself; with this set, Qt fills the
            // one-pixel line with the palette's Window colour set below.
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, TessaroThemeColors::light().divider);
            line->setPalette(pal);
            l->addWidget(line);
        }
        // isHidden reads the row's own flag; isVisible would also be false merely because the page
        // is not on screen yet. It is read after addWidget, since a new widget without a parent
        // counts as hidden.
        setVisible(!child->isHidden());
        child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_child) {
            // The ToParent events report the row's own show and hide calls, even while this entry
            // is hidden. Plain Show and Hide depend on the ancestors too, so a hidden entry would
            // never learn that its row wants to come back.
            if (event->type() == QEvent::ShowToParent) setVisible(true);
            if (event->type() == QEvent::HideToParent) setVisible(false);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *m_child;
};

class CountBadge : public QWidget {
public:
    explicit CountBadge(int count) : m_text(toPersianNumeral(QString::number(count))) {
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        setFont(f);
        // The number is only painted, so assistive tools need it as a name.
        setAccessibleName(m_text);
        KitAccessibility::setRole(this, QAccessible::StaticText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // Leaves 8 pixels at each side and 4 above and below: text 7 wide and 13 high gives 23 by
        // 21.
        return QSize(fm.horizontalAdvance(m_text) + 16, fm.height() + 8);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Qt limits the radius to half of each side, so a badge less than 24 high gets fully
        // rounded ends.
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, QColor::fromRgba(AppPalette::primary));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

ListRow *settingsItem(SettingsItemOptions options) {
    const QColor tint = options.color.value_or(QColor::fromRgba(AppPalette::primary));
    QColor wash = tint;
    wash.setAlphaF(0.12);
    auto *tile = new GlassIconTile(AppIcon::named(options.icon), 40, tint, wash, 12);
    const TessaroThemeColors colors = TessaroThemeColors::light();
    // A given trailing view wins over the chevron. Without a view or a tap handler this stays
    // null.
    QWidget *trailing = options.trailing;
    if (!trailing && options.onTap) trailing = new QivForwardChevron(20, colors.textMuted);
    ListRow::Options o;
    o.leadingView = tile;
    o.title = options.title;
    o.subtitle = options.subtitle.isEmpty() ? QString() : options.subtitle;
    o.subtitleColor = colors.textSecondary;
    o.trailing = trailing;
    // Moved only after the chevron test above, because a moved-from std::function no longer tells
    // reliably whether a handler was set.
    o.onTap = std::move(options.onTap);
    auto *row = new ListRow(o);
    row->setObjectName(options.name);
    return row;
}

QWidget *settingsSection(const QString &title, const QList<QWidget *> &children, const QString &name) {
    auto *section = new QWidget;
    section->setObjectName(name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new StyledText(title, kitTextStyle(14, 700, TessaroThemeColors::light().textSecondary));
    heading->setContentsMargins(8, 0, 8, 0);
    column->addWidget(heading);
    auto *rows = new QWidget;
    auto *rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // The divider depends on position alone: three children get one after the first and second, a
    // single child gets none.
    for (qsizetype i = 0; i < children.size(); ++i)
        rowLayout->addWidget(new SectionEntry(children[i], i + 1 < children.size()));
    column->addWidget(new GlassCard(rows, QMargins(4, 4, 4, 4), 20));
    return section;
}

QWidget *settingsCountBadge(int count) { return new CountBadge(count); }
