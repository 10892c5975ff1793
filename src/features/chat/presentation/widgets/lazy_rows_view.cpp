/*
 * Shows a long column of rows while keeping widgets only for those near the view. Parallel vectors
 * hold a height and a measured flag per row, and m_built maps row indexes to live widgets; changes
 * to the rows must keep all three in step. Scrolling, resizing and row changes end in relayout(),
 * which builds, measures, drops and positions rows and then corrects the scroll bar. The m_laying
 * flag stops the signals and events raised by that work from starting it again. Spacing, padding
 * and the cache extent take effect at the next layout.
 */
#include "features/chat/presentation/widgets/lazy_rows_view.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

LazyRowsView::LazyRowsView(Builder builder, QWidget *parent)
    : QScrollArea(parent), m_builder(std::move(builder)), m_canvas(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // relayout() sizes the canvas itself from the row heights, so the scroll area must not stretch
    // it to the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas->setObjectName(QStringLiteral("lazyRowsCanvas"));
    viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
    m_canvas->installEventFilter(this);
    // Scroll bar changes made while laying out are not the user's, so m_laying keeps them from
    // ending the follow mode. The signal reads the bar again after relayout(), which may have
    // moved it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A scroll away from the end (by the user) stops following it.
        if (!m_laying && m_followEnd && value < verticalScrollBar()->maximum()) m_followEnd = false;
        relayout();
        Q_EMIT scrolled(verticalScrollBar()->value(), verticalScrollBar()->maximum());
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { Q_EMIT scrolled(verticalScrollBar()->value(), maximum); });
}

// Rows are hidden at once because deleteLater() leaves them alive until control returns to the
// event loop, where they would still be drawn over their replacements.
void LazyRowsView::dropAll() {
    for (const QPointer<QWidget> &row : std::as_const(m_built))
        if (row) {
            row->hide();
            row->deleteLater();
        }
    m_built.clear();
}

void LazyRowsView::setCount(int count) {
    dropAll();
    m_heights.assign(size_t(std::max(0, count)), m_estimate);
    m_measured.assign(size_t(std::max(0, count)), false);
    relayout();
}

void LazyRowsView::appendRows(int count) {
    if (count <= 0) return;
    m_heights.insert(m_heights.end(), size_t(count), m_estimate);
    m_measured.insert(m_measured.end(), size_t(count), false);
    relayout();
}

// Both ranges are clamped first: with 5 rows, index 4 and removed 3, just one row is removed.
void LazyRowsView::replaceRows(int index, int removed, int added) {
    index = std::clamp(index, 0, count());
    removed = std::clamp(removed, 0, count() - index);
    added = std::max(0, added);
    if (!removed && !added) return;
    const int scroll = verticalScrollBar()->value();
    // True when the replaced range ends at or above the top of the view and a row follows it. This
    // and the old height must be read before the vectors change.
    const bool above = rowTop(index + removed) <= scroll && index + removed < count();
    const int oldHeight = contentHeight();
    QHash<int, QPointer<QWidget>> kept;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        if (it.key() >= index && it.key() < index + removed) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            continue;
        }
        // Rows behind the change move to new indexes with their widgets kept. Replacing 1 row at
        // index 2 by 3 new ones moves row 5 to 5 - 1 + 3 = 7.
        kept.insert(it.key() >= index + removed ? it.key() - removed + added : it.key(), it.value());
    }
    m_built = kept;
    m_heights.erase(m_heights.begin() + index, m_heights.begin() + index + removed);
    m_measured.erase(m_measured.begin() + index, m_measured.begin() + index + removed);
    m_heights.insert(m_heights.begin() + index, size_t(added), m_estimate);
    m_measured.insert(m_measured.begin() + index, size_t(added), false);
    if (above) {
        // Measure the new rows now, then move the view by what the content grew above it.
        for (int i = index; i < index + added; ++i) {
            QWidget *row = m_builder ? m_builder(i) : nullptr;
            if (row) {
                row->setParent(m_canvas);
                row->installEventFilter(this);
                m_built.insert(i, row);
            }
            // Real heights are needed here, because an estimate corrected later would shift the
            // rows in view.
            m_heights[size_t(i)] = measure(row);
            m_measured[size_t(i)] = true;
        }
        m_laying = true;
        m_canvas->resize(viewport()->width(), contentHeight());
        m_laying = false;
        // The canvas is resized first, since the bar clamps the value to its range. With no
        // spacing, replacing one row of 50 by two of 80 grows the content by 110, so a scroll of
        // 300 becomes 410.
        verticalScrollBar()->setValue(scroll + contentHeight() - oldHeight);
    }
    relayout();
}

// The old heights stay as estimates, so the content keeps its length until rows are measured
// again. Clearing the flags also lets rows that had height 0 be asked for again.
void LazyRowsView::rebuildRows() {
    dropAll();
    std::fill(m_measured.begin(), m_measured.end(), false);
    relayout();
}

QHash<int, QWidget *> LazyRowsView::builtRows() const {
    QHash<int, QWidget *> out;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
        if (it.value()) out.insert(it.key(), it.value());
    return out;
}

// Empty rows add neither height nor spacing. With top padding 8, spacing 6 and heights 50, 0 and
// 70, rowTop(3) is 8 + 56 + 76 = 140; the last visible row also counts its spacing.
int LazyRowsView::rowTop(int index) const {
    int y = m_padding.top();
    for (int i = 0; i < index && i < count(); ++i)
        if (m_heights[size_t(i)] > 0) y += m_heights[size_t(i)] + m_spacing;
    return y;
}

int LazyRowsView::contentHeight() const { return rowTop(count()) + m_padding.bottom(); }

int LazyRowsView::measure(QWidget *row) const {
    if (!row) return 0;
    const int width = std::max(0, viewport()->width() - m_padding.left() - m_padding.right());
    if (row->hasHeightForWidth()) return std::max(0, row->heightForWidth(width));
    return std::max(0, row->sizeHint().height());
}

// Each pass walks the rows from the top, and a corrected height shifts the rows after it, so
// another pass checks which rows are now near. Four passes are the limit; the loop ends earlier
// once no height changes.
void LazyRowsView::relayout() {
    if (m_laying) return;
    m_laying = true;
    const int startValue = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int rowWidth = std::max(0, width - m_padding.left() - m_padding.right());
    // Build and measure until the rows near the view keep their heights.
    for (int pass = 0; pass < 4; ++pass) {
        // At scroll 1000 with a viewport of 600 and the default extent of 480, rows touching 520
        // to 2080 count as near.
        const int top = verticalScrollBar()->value() - m_cacheExtent;
        const int bottom = verticalScrollBar()->value() + viewport()->height() + m_cacheExtent;
        bool changed = false;
        int y = m_padding.top();
        for (int i = 0; i < count(); ++i) {
            const int h = m_heights[size_t(i)];
            const bool near = y + h >= top && y <= bottom;
            auto it = m_built.find(i);
            // A row measured at 0 is skipped, or the builder would be called for it on every
            // layout. A map entry whose widget was destroyed elsewhere is built again.
            if (near && (it == m_built.end() || !it.value()) && !(m_measured[size_t(i)] && h == 0)) {
                QWidget *row = m_builder ? m_builder(i) : nullptr;
                if (row) {
                    row->setParent(m_canvas);
                    row->installEventFilter(this);
                    m_built.insert(i, row);
                }
                const int measured = measure(row);
                m_measured[size_t(i)] = true;
                if (measured != h) {
                    m_heights[size_t(i)] = measured;
                    changed = true;
                }
            } else if (!near && it != m_built.end()) {
                if (it.value()) {
                    it.value()->hide();
                    it.value()->deleteLater();
                }
                // Only the widget goes; the height stays in m_heights, so the rows below keep
                // their positions.
                m_built.erase(it);
            }
            if (m_heights[size_t(i)] > 0) y += m_heights[size_t(i)] + m_spacing;
        }
        m_canvas->resize(width, contentHeight());
        if (!changed) break;
    }
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        QWidget *row = it.value();
        if (!row) continue;
        row->setGeometry(m_padding.left(), rowTop(it.key()), rowWidth, m_heights[size_t(it.key())]);
        row->show();
    }
    // Cleared before the bar is moved, because the valueChanged handler has to be able to lay out
    // for the new position.
    m_laying = false;
    // The content changed under a view that follows the end, or the scroll position was
    // clamped to a shorter content: lay out again for the new position.
    QScrollBar *bar = verticalScrollBar();
    if (m_followEnd && bar->value() != bar->maximum())
        bar->setValue(bar->maximum());
    else if (bar->value() != startValue)
        relayout();
}

void LazyRowsView::scrollToEnd() {
    m_followEnd = true;
    // Laying out first brings the scroll bar's maximum up to date before the jump.
    relayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LazyRowsView::scrollToTop() {
    // Cleared explicitly because a bar already at 0 emits no valueChanged, and the handler could
    // then not end the follow mode.
    m_followEnd = false;
    verticalScrollBar()->setValue(0);
}

// Content that fits the view has a maximum of 0, so it counts as near the end and, by the next
// method, near the top.
bool LazyRowsView::isNearEnd(int within) const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - within;
}

bool LazyRowsView::isNearTop(int within) const { return verticalScrollBar()->value() <= within; }

void LazyRowsView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // A change of height alone keeps the widgets and their measurements, and relayout() just
    // adjusts which rows are near.
    if (event->size().width() != event->oldSize().width()) {
        // Rows wrap differently at another width: measure them again.
        std::fill(m_measured.begin(), m_measured.end(), false);
        dropAll();
    }
    relayout();
}

bool LazyRowsView::eventFilter(QObject *watched, QEvent *event) {
    // A built row that changes its size (an image loads, a name arrives) is measured again.
    if (watched != m_canvas && event->type() == QEvent::LayoutRequest && !m_laying) {
        for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
            if (it.value() == watched) {
                // Only a height that really differs starts a new layout, so layout requests that
                // leave the row's height unchanged cost one measurement.
                const int h = measure(it.value());
                if (h != m_heights[size_t(it.key())]) {
                    m_heights[size_t(it.key())] = h;
                    relayout();
                }
                break;
            }
    }
    return QScrollArea::eventFilter(watched, event);
}
