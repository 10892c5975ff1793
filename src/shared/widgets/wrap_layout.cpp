/*
 * Measures and places wrapped rows with one routine: heightForWidth() runs arrange() without
 * applying it and setGeometry() runs it again to move the items, so the height promised and the
 * rows drawn follow the same rules. Empty items, such as hidden widgets, take no space or gap.
 */
#include "shared/widgets/wrap_layout.h"

#include <QWidget>

WrapLayout::WrapLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem *item) { m_items.append(item); }

// The caller owns the item it gets. The null returned past the end is what stops the destructor's
// loop.
QLayoutItem *WrapLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
    // The natural size: every item in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        width += (width > 0 ? m_spacing : 0) + s.width();
        height = qMax(height, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

// As wide and as tall as the largest item minimum, since items can each take a row of their own.
QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// With width 100, spacing 8 and widths 40, 40 and 30, the items start at 0 and 48; the third would
// end at 96 + 30 = 126, so it opens a new row.
int WrapLayout::arrange(const QRect &rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int offset = 0; // from the start side
    int y = area.top();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) continue;
        // An item wider than the area is narrowed to it.
        const QSize s = item->sizeHint().boundedTo(QSize(qMax(0, area.width()), QWIDGETSIZE_MAX));
        if (offset > 0 && offset + s.width() > area.width()) {
            y += rowHeight + m_runSpacing;
            offset = 0;
            rowHeight = 0;
        }
        if (apply) {
            // QRect::right() is one less than the true edge, hence the + 1: in an area from 0 to
            // 99, a first item 40 wide starts at 60.
            const int x = rtl ? area.right() + 1 - offset - s.width() : area.left() + offset;
            item->setGeometry(QRect(QPoint(x, y), s));
        }
        offset += s.width() + m_spacing;
        rowHeight = qMax(rowHeight, s.height());
    }
    return y + rowHeight - rect.top() + m.bottom();
}
