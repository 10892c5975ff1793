/*
 * Lets the rows of a vertical list be moved by pointer or keyboard. Rows pass their mouse events
 * on to the list, where a press starts the long-press timer, its timeout starts a drag, and the
 * release becomes a drop or a tap. Arrow keys go through moveBy. Both ways meet in report, which
 * notes the row's new index in m_movedTo before it calls the owner. When the owner answers with
 * setRows, the rows are built anew and the focus is put back by that index.
 */
#include "shared/widgets/reorderable_list.h"

#include "core/async/clock.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_accessibility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// ---- ReorderableRow ----

ReorderableRow::ReorderableRow(QWidget *content, const QString &accessibleName, ReorderableList *list)
    : QWidget(list), m_content(content), m_list(list) {
    // A click gives no focus by itself; the list sets it in released, once the press has proved to
    // be a click.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    KitAccessibility::setRole(this, QAccessible::Button);
    auto *layout = new QVBoxLayout(this);
    // Room for the focus ring and the lifted frame around the row's view.
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(content);
    setCursor(Qt::OpenHandCursor);
}

void ReorderableRow::tap() { setLifted(!m_lifted); }

void ReorderableRow::setLifted(bool lifted) {
    if (m_lifted == lifted) return;
    m_lifted = lifted;
    KitAccessibility::setSelected(this, lifted);
    update();
    Q_EMIT liftedChanged(lifted);
}

void ReorderableRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_lifted) {
        p.setPen(QPen(QColor::fromRgba(AppPalette::primary), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the frame inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 16);
}

void ReorderableRow::keyPressEvent(QKeyEvent *event) {
    const bool up = event->key() == Qt::Key_Up, down = event->key() == Qt::Key_Down;
    // Arrows on the keypad carry this modifier, which would make the comparison with NoModifier
    // below fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((up || down) && (mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // The key counts as handled even when the row is already at the end of the list, so it
        // does not go on to scroll the view around it.
        m_list->moveBy(this, up ? -1 : 1);
        return;
    }
    if ((up || down) && m_lifted && mods == Qt::NoModifier) {
        m_list->moveBy(this, up ? -1 : 1);
        return;
    }
    if (event->key() == Qt::Key_Escape && m_lifted) {
        setLifted(false);
        return;
    }
    if (KitAccessibility::isActivationKey(event)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A row is lifted only while it has the focus. Hiding a focused row ends up here too, which is why
// setRows reads the lifted state before it hides the old rows.
void ReorderableRow::focusOutEvent(QFocusEvent *event) {
    setLifted(false);
    QWidget::focusOutEvent(event);
}

void ReorderableRow::mousePressEvent(QMouseEvent *event) {
    // Global coordinates, because the list maps them to itself and to the scroll area's viewport,
    // both of which can differ from the row's own.
    if (event->button() == Qt::LeftButton) m_list->pressed(this, event->globalPosition().toPoint());
    event->accept();
}

void ReorderableRow::mouseMoveEvent(QMouseEvent *event) {
    m_list->moved(this, event->globalPosition().toPoint());
    event->accept();
}

void ReorderableRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) m_list->released(this, event->globalPosition().toPoint());
    event->accept();
}

// ---- ReorderableList ----

ReorderableList::ReorderableList(std::function<void(int, int)> onReorder, int spacing, QWidget *parent)
    : QWidget(parent), m_onReorder(std::move(onReorder)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A spacing of 10 becomes 4 between the rows plus 3 + 3 inside them; less than 6 cannot be
    // reached.
    m_layout->setSpacing(qMax(0, spacing - 6)); // the rows carry 3 around their view
    m_longPress = Clock::instance().createTimer();
    m_longPress->setSingleShot(true);
    connect(m_longPress.get(), &ClockTimer::timeout, this, &ReorderableList::startDrag);
    m_indicator = FilledBox::block(QColor::fromRgba(AppPalette::primary), QSize(10, 3), 1.5);
    m_indicator->setParent(this);
    m_indicator->hide();
}

ReorderableList::~ReorderableList() = default;

void ReorderableList::setRows(const QList<QPair<QWidget *, QString>> &rows) {
    int focusIndex = -1;
    bool lifted = false;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->hasFocus()) {
            focusIndex = i;
            lifted = m_rows[i]->isLifted();
        }
    // A row moved from the keyboard keeps the focus at its new place.
    if (focusIndex >= 0 && m_movedTo >= 0) focusIndex = m_movedTo;
    m_movedTo = -1;
    // Must come before m_rows is cleared, as endDrag restores the dragged row by its index.
    // Without a drop it reports nothing, so the owner is not called from here.
    if (isDragging()) endDrag(false, m_lastPos);
    m_longPress->stop();
    m_pressedRow.clear();
    for (ReorderableRow *row : std::as_const(m_rows)) {
        m_layout->removeWidget(row);
        row->hide();
        // setRows may run inside a key handler of this very row, through moveBy and the owner's
        // callback, so the row has to outlive the call. A view that is not handed over again goes
        // with its old row.
        row->deleteLater();
    }
    m_rows.clear();
    for (const auto &[view, name] : rows) {
        auto *row = new ReorderableRow(view, name, this);
        m_layout->addWidget(row);
        m_rows.append(row);
        // Shown now (not on the next pass of the event loop), so it can take the focus.
        if (isVisible()) row->show();
    }
    if (focusIndex >= 0 && !m_rows.isEmpty()) {
        // With fewer rows than before the last one takes the focus: index 4 among 3 rows becomes
        // 2.
        ReorderableRow *row = m_rows[qMin(focusIndex, int(m_rows.size()) - 1)];
        row->setFocus(Qt::OtherFocusReason);
        row->setLifted(lifted);
    }
}

// Counts the rows whose middle lies above y. With rows 40 high at 0, 50 and 100 the middles are
// 19, 69 and 119, so y = 80 gives 2. The dragged row counts too, as it keeps its place until the
// drop.
int ReorderableList::dropIndexAt(int y) const {
    int index = 0;
    for (ReorderableRow *row : m_rows)
        if (row->geometry().center().y() < y) ++index;
    return index;
}

void ReorderableList::pressed(ReorderableRow *row, const QPoint &globalPos) {
    m_pressedRow = row;
    m_pressPos = globalPos;
    m_lastPos = globalPos;
    m_longPress->start(std::chrono::milliseconds(kLongPressMs));
}

void ReorderableList::moved(ReorderableRow *row, const QPoint &globalPos) {
    m_lastPos = globalPos;
    if (isDragging()) {
        // Scrolls first, because that shifts the list under the pointer and the mapping below must
        // see the new position.
        autoScroll(globalPos);
        const QPoint local = mapFromGlobal(globalPos);
        if (m_ghost) m_ghost->move(m_ghost->x(), local.y() - m_grabOffset);
        const int drop = dropIndexAt(local.y());
        // The line is 3 high and sits in the gap above the row at the drop index: a top of 50 with
        // a spacing of 4 gives 47. For the first row this is -3, which is raised to 0.
        const int y = drop < m_rows.size() ? m_rows[drop]->geometry().top() - m_layout->spacing() / 2 - 1
                                           : m_rows.last()->geometry().bottom() + 2;
        m_indicator->setGeometry(0, qMax(0, y), width(), 3);
        m_indicator->show();
        m_indicator->raise();
        if (m_ghost) m_ghost->raise();
        return;
    }
    // Going 5 across and 4 down makes 9, more than kSlop, and the press is dropped: neither a drag
    // nor a tap follows.
    if (row == m_pressedRow && m_longPress->isActive() && (globalPos - m_pressPos).manhattanLength() > kSlop) {
        m_longPress->stop();
        m_pressedRow.clear();
    }
}

void ReorderableList::released(ReorderableRow *row, const QPoint &globalPos) {
    // A click that did not become a long press lifts the row (or sets it down).
    const bool click = m_longPress->isActive() && row == m_pressedRow;
    m_longPress->stop();
    if (isDragging()) endDrag(true, globalPos);
    m_pressedRow.clear();
    if (click) {
        row->setFocus(Qt::MouseFocusReason);
        row->tap();
    }
}

void ReorderableList::startDrag() {
    if (!m_pressedRow) return;
    m_dragIndex = indexOf(m_pressedRow);
    if (m_dragIndex < 0) return;
    ReorderableRow *row = m_pressedRow;
    // Where in the row it was grabbed: a press at 130 on a row at 100 gives 30, and a pointer at
    // 200 then puts the copy at 170.
    m_grabOffset = mapFromGlobal(m_pressPos).y() - row->y();
    m_ghost = new QLabel(this);
    KitAccessibility::setDecorative(m_ghost);
    // Grabbed before the content is disabled, so the copy keeps the normal look.
    m_ghost->setPixmap(row->grab());
    m_ghost->setGeometry(row->geometry());
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The copy follows the pointer; the row stays, faded, at its place until the drop.
    m_ghost->show();
    m_ghost->raise();
    row->content()->setEnabled(false);
    row->setCursor(Qt::ClosedHandCursor);
}

void ReorderableList::endDrag(bool drop, const QPoint &globalPos) {
    const int from = m_dragIndex;
    // Reset before the report, so the list no longer counts as dragging when the owner calls
    // setRows from the callback.
    m_dragIndex = -1;
    delete m_ghost;
    m_ghost = nullptr;
    m_indicator->hide();
    if (from >= 0 && from < m_rows.size()) {
        m_rows[from]->content()->setEnabled(true);
        m_rows[from]->setCursor(Qt::OpenHandCursor);
    }
    if (!drop || from < 0) return;
    const int to = dropIndexAt(mapFromGlobal(globalPos).y());
    report(from, to);
}

// Steps past either end do nothing. From index 2, down reports (2, 4) and up reports (2, 1).
void ReorderableList::moveBy(ReorderableRow *row, int step) {
    const int from = indexOf(row);
    if (from < 0) return;
    const int target = from + step;
    if (target < 0 || target >= m_rows.size()) return;
    // A drop index counts the moved row: one place down is the gap after the next row.
    report(from, step > 0 ? target + 1 : target);
}

void ReorderableList::report(int oldIndex, int dropIndex) {
    // The gaps right above and below a row are its own place: for row 2 the drops 2 and 3 change
    // nothing.
    if (dropIndex == oldIndex || dropIndex == oldIndex + 1) return;
    // Set before the callback, which may call setRows at once. Moving (2, 5) lands at 4, since the
    // row leaves its old place.
    m_movedTo = dropIndex > oldIndex ? dropIndex - 1 : dropIndex;
    if (m_onReorder) m_onReorder(oldIndex, dropIndex);
}

// Looks for the nearest scroll area around the list and moves it by 20 for each pointer move
// within 40 of its upper or lower edge. A pointer at rest does not scroll.
void ReorderableList::autoScroll(const QPoint &globalPos) {
    QWidget *w = parentWidget();
    while (w && !qobject_cast<QScrollArea *>(w)) w = w->parentWidget();
    auto *area = qobject_cast<QScrollArea *>(w);
    if (!area) return;
    const int y = area->viewport()->mapFromGlobal(globalPos).y();
    QScrollBar *bar = area->verticalScrollBar();
    if (y < 40)
        bar->setValue(bar->value() - 20);
    else if (y > area->viewport()->height() - 40)
        bar->setValue(bar->value() + 20);
}
