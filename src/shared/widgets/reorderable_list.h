#pragma once

#include "shared/widgets/kit_tappable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ClockTimer;
class QLabel;
class QVBoxLayout;
class ReorderableList;

// One row of a ReorderableList: the row's view, announced as a button with the name given.
// A long press anywhere on it starts dragging it. A press (a click, Enter, Space or the
// assistive press action) lifts the row and a second one sets it down; while it is lifted
// the arrow keys move it one place up or down. Ctrl or Alt with an arrow moves it at once.
class ReorderableRow : public QWidget, public KitTappable {
    Q_OBJECT
public:
    ReorderableRow(QWidget *content, const QString &accessibleName, ReorderableList *list);

    QWidget *content() const { return m_content; }
    bool isLifted() const { return m_lifted; }

    bool isTappable() const override { return true; }
    void tap() override;

Q_SIGNALS:
    void liftedChanged(bool lifted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class ReorderableList;
    void setLifted(bool lifted);

    QWidget *m_content;
    ReorderableList *m_list;
    bool m_lifted = false;
};

// A list whose rows can be put in another order: by dragging a row after a long press, or
// from the keyboard (see ReorderableRow). Each move reports (old index, drop index), where
// the drop index counts the rows before the gap the row was dropped in, the moved row
// included: moving index 2 to just after index 4 reports (2, 5). The owner moves its items
// and calls setRows again; the list itself keeps the order it was given.
class ReorderableList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    // A pointer that moves further than this before the long press ends is not a press.
    static constexpr int kSlop = 8;

    explicit ReorderableList(std::function<void(int oldIndex, int dropIndex)> onReorder, int spacing = 10,
                             QWidget *parent = nullptr);
    ~ReorderableList() override;

    // Replaces the rows: each view with its accessible name. The row that had the keyboard
    // focus hands it to the row now at its place.
    void setRows(const QList<QPair<QWidget *, QString>> &rows);
    QList<ReorderableRow *> rows() const { return m_rows; }
    int indexOf(const ReorderableRow *row) const { return int(m_rows.indexOf(const_cast<ReorderableRow *>(row))); }

    bool isDragging() const { return m_dragIndex >= 0; }
    int dragIndex() const { return m_dragIndex; }
    // The drop index under a point of the list (0 … row count).
    int dropIndexAt(int y) const;

private:
    friend class ReorderableRow;
    void pressed(ReorderableRow *row, const QPoint &globalPos);
    void moved(ReorderableRow *row, const QPoint &globalPos);
    void released(ReorderableRow *row, const QPoint &globalPos);
    void startDrag();
    void endDrag(bool drop, const QPoint &globalPos);
    void moveBy(ReorderableRow *row, int step);
    void report(int oldIndex, int dropIndex);
    void autoScroll(const QPoint &globalPos);

    std::function<void(int, int)> m_onReorder;
    QVBoxLayout *m_layout;
    QList<ReorderableRow *> m_rows;
    std::unique_ptr<ClockTimer> m_longPress;
    QPointer<ReorderableRow> m_pressedRow;
    QPoint m_pressPos;
    QPoint m_lastPos;
    int m_dragIndex = -1;
    int m_grabOffset = 0;
    int m_movedTo = -1;
    QLabel *m_ghost = nullptr;
    QWidget *m_indicator = nullptr;
};
