/*
 * Lays out page content by hand, without a QLayout around the child: each container computes its
 * child's geometry when it is resized and reports matching size hints to the layout or scroll area
 * that holds it. ResponsiveContent, ResponsiveGrid and DesktopMaxWidth share preferredHeight, so a
 * child is measured by one rule throughout. ResponsivePageBody puts a scroll area inside a
 * ResponsiveContent. A child's layout request must be passed upwards with updateGeometry, or the
 * holder keeps the old height.
 */
#include "shared/responsive/responsive_content.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A widget's own height at `width`, within its minimum and maximum.
int preferredHeight(const QWidget *w, int width) {
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // A height for a width can come out below the child's minimum hint, so the hint raises it
    // before the explicit limits are applied.
    h = qMax(h, w->minimumSizeHint().height());
    return qBound(w->minimumHeight(), h, w->maximumHeight());
}

// The height a child takes in a box: all of it when the child wants to grow (scroll views
// and expanding widgets), else its own height for that width.
int childHeight(const QWidget *child, int width, int available) {
    if (qobject_cast<const QAbstractScrollArea *>(child) ||
        (child->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        return available;
    }
    // Capped at the box, so a child that doesn't grow never reaches past the bottom padding.
    return qMin(available, preferredHeight(child, width));
}

// A scroll area asks the page it scrolls for a height for its width only when the page's
// policy says it has one: without it, a page whose texts wrap at a narrow width gets the
// height of its unwrapped hint and squeezes its rows over each other.
void followChildHeightForWidth(ResponsiveContent *content) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Both directions stay Expanding; the flag follows the child, whose answer can change when its
    // content does.
    policy.setHeightForWidth(content->hasHeightForWidth());
    if (policy != content->sizePolicy()) content->setSizePolicy(policy);
}

} // namespace

// ---- ResponsiveContent ----

ResponsiveContent::ResponsiveContent(QWidget *child, PageWidth width, std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), m_child(child), m_width(width), m_padding(padding) {
    if (child) {
        child->setParent(this);
        child->show();
    }
    followChildHeightForWidth(this);
}

QMargins ResponsiveContent::effectivePadding() const {
    // A given padding replaces the window's entirely, even when it is all zeros.
    if (m_padding) return *m_padding;
    const int side = int(BuildContextBreakpoints::pagePadding(this));
    return QMargins(side, 0, side, 0);
}

QRect ResponsiveContent::childGeometry(const QSize &size) const {
    const QMargins pad = effectivePadding();
    // The limit covers the padding too. For PageWidth::standard in a 1000 wide box and window, the
    // box is 760 and x is 120; with side padding 24 the child gets 712, starting at 144.
    const int box = int(std::floor(qMin<qreal>(size.width(), maxContentWidth(m_width))));
    const int x = (size.width() - box) / 2;
    const int innerWidth = qMax(0, box - pad.left() - pad.right());
    const int available = qMax(0, size.height() - pad.top() - pad.bottom());
    const int h = m_child ? childHeight(m_child, innerWidth, available) : 0;
    return QRect(x + pad.left(), pad.top(), innerWidth, h);
}

void ResponsiveContent::place() {
    if (m_child) m_child->setGeometry(childGeometry(size()));
}

QSize ResponsiveContent::sizeHint() const {
    const QMargins pad = effectivePadding();
    const QSize child = m_child ? m_child->sizeHint() : QSize();
    return QSize(qMin<int>(int(maxContentWidth(m_width)), child.width() + pad.left() + pad.right()),
                 child.height() + pad.top() + pad.bottom());
}

QSize ResponsiveContent::minimumSizeHint() const {
    const QMargins pad = effectivePadding();
    const QSize child = m_child ? m_child->minimumSizeHint() : QSize();
    // Width 0 lets a layout shrink the page below its content's minimum. Without a child the
    // hint's height is -1, which qMax turns into 0.
    return QSize(0, qMax(0, child.height()) + pad.top() + pad.bottom());
}

bool ResponsiveContent::hasHeightForWidth() const {
    // A scroll area is left out because it fills the height it gets and scrolls the rest, so no
    // height follows from its width.
    return m_child && !qobject_cast<const QAbstractScrollArea *>(m_child.data()) && m_child->hasHeightForWidth();
}

int ResponsiveContent::heightForWidth(int width) const {
    const QMargins pad = effectivePadding();
    // Must match the inner width in childGeometry, or wrapped text would be measured at another
    // width than it is shown at. For PageWidth::form at width 700 with side padding 24, inner is
    // 560 - 48 = 512.
    const int box = int(qMin<qreal>(width, maxContentWidth(m_width)));
    const int inner = qMax(0, box - pad.left() - pad.right());
    return (m_child ? preferredHeight(m_child, inner) : 0) + pad.top() + pad.bottom();
}

void ResponsiveContent::resizeEvent(QResizeEvent *) { place(); }

bool ResponsiveContent::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The policy is refreshed before updateGeometry, so the holder measuring again finds the
        // right flag. place() is then needed because the child's height may change while this
        // widget's size stays the same, and no resize would follow.
        followChildHeightForWidth(this);
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// ---- ResponsivePageBody ----

ResponsivePageBody::ResponsivePageBody(std::optional<QMargins> padding, QWidget *parent) : QWidget(parent) {
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so the column wraps its content instead of needing the
    // horizontal bar turned off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(padding.value_or(BuildContextBreakpoints::pageScrollInsets()));
    m_column->setSpacing(0);
    // Keeps a short column at the top when the viewport is taller than its content.
    m_column->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(body);
    // As a scroll area the child gets the full available height from childHeight, and
    // ResponsiveContent limits its width.
    m_content = new ResponsiveContent(m_scroll, PageWidth::standard);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

// ---- ResponsiveGrid ----

ResponsiveGrid::ResponsiveGrid(const QList<QWidget *> &children, qreal minTileWidth, int maxColumns, QWidget *parent)
    : PlacedChildrenWidget(parent), m_tiles(children), m_minTileWidth(minTileWidth), m_maxColumns(maxColumns) {
    // The tiles must not be null, and as they are kept as plain pointers they must live as long as
    // the grid places them.
    for (QWidget *w : m_tiles) {
        w->setParent(this);
        w->show();
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for the height at its width, and extra rows
    // in a narrow window would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ResponsiveGrid::columnCount(qreal available, qreal minTileWidth, int maxColumns, qreal windowWidth) {
    const int cap = qBound(1, Breakpoints::summaryCardColumns(windowWidth), qMax(1, maxColumns));
    // n tiles need n * min + (n - 1) * spacing, so one spacing is added to both sides of the
    // division. For 500 available and a minimum of 160, 512 / 172 gives 2 columns. The bound keeps
    // at least one column even when no tile fits, so tileWidth never divides by 0.
    const int fit = int(std::floor((available + kSpacing) / (minTileWidth + kSpacing)));
    return qBound(1, fit, cap);
}

qreal ResponsiveGrid::tileWidth(qreal available, int columns) {
    return (available - (columns - 1) * kSpacing) / columns;
}

int ResponsiveGrid::columns() const {
    return columnCount(width(), m_minTileWidth, m_maxColumns, BuildContextBreakpoints::screenWidth(this));
}

int ResponsiveGrid::place(int width, bool apply) const {
    const int cols = columnCount(width, m_minTileWidth, m_maxColumns, BuildContextBreakpoints::screenWidth(this));
    const qreal tile = tileWidth(width, cols);
    int y = 0;
    for (int start = 0; start < m_tiles.size(); start += cols) {
        int rowHeight = 0;
        const int end = qMin(int(m_tiles.size()), start + cols);
        for (int i = start; i < end; ++i) {
            const QWidget *w = m_tiles[i];
            // The tile width is rounded down for measuring, so wrapped text isn't measured wider
            // than the tile it gets. The tallest tile sets the height of its whole row.
            rowHeight = qMax(rowHeight, preferredHeight(w, int(tile)));
        }
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int col = i - start;
                const qreal left = col * (tile + kSpacing);
                // Columns follow the layout direction: the first tile stands at the start.
                const int x =
                    layoutDirection() == Qt::RightToLeft ? int(std::round(width - left - tile)) : int(std::round(left));
                // Width is the difference of the rounded edges, so rounding errors don't add up.
                // Three columns in 500 are 158.67 each and come out 159, 158 and 159, which with
                // two gaps of 12 fill 500 exactly.
                m_tiles[i]->setGeometry(x, y, int(std::round(left + tile)) - int(std::round(left)), rowHeight);
            }
        }
        y += rowHeight + kRunSpacing;
    }
    // Drops the gap added after the last row: two rows of 80 give 172, not 184.
    return m_tiles.isEmpty() ? 0 : y - kRunSpacing;
}

// ---- DesktopMaxWidth ----

DesktopMaxWidth::DesktopMaxWidth(QWidget *child, qreal maxWidth, QWidget *parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth) {
    if (child) {
        child->setParent(this);
        child->show();
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize DesktopMaxWidth::sizeHint() const {
    const QSize child = m_child ? m_child->sizeHint() : QSize();
    // The cap applies to the width alone; the child's height hint passes through.
    return QSize(qMin<int>(child.width(), int(m_maxWidth)), child.height());
}

QSize DesktopMaxWidth::minimumSizeHint() const {
    const QSize child = m_child ? m_child->minimumSizeHint() : QSize();
    // Unlike ResponsiveContent, the child's minimum width counts here, up to the maximum. The qMax
    // calls turn the -1 of an invalid hint into 0.
    return QSize(qMin<int>(qMax(0, child.width()), int(m_maxWidth)), qMax(0, child.height()));
}

bool DesktopMaxWidth::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int DesktopMaxWidth::heightForWidth(int width) const {
    // Measured at the width resizeEvent will give: with a maximum of 600, a width of 900 is
    // measured at 600.
    return m_child ? preferredHeight(m_child, int(qMin<qreal>(width, m_maxWidth))) : 0;
}

void DesktopMaxWidth::resizeEvent(QResizeEvent *) {
    if (!m_child) return;
    const int w = int(qMin<qreal>(width(), m_maxWidth));
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}

bool DesktopMaxWidth::event(QEvent *event) {
    // Passing the request on is enough: the child's geometry depends on this widget's size alone,
    // so it changes only with a resize.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}
