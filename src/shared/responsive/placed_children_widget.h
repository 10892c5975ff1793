#pragma once

#include <QWidget>

// A widget that places its children itself for a given width: its height follows its width,
// and a resize or a child's layout request places the children again. Subclasses give the
// placement and the width their size hint is measured at.
class PlacedChildrenWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }

protected:
    // Places the children in `width` (when `apply`) and gives the height they take.
    virtual int place(int width, bool apply) const = 0;
    // The width the size hint asks for (and the least width it is measured at).
    virtual int preferredWidth() const = 0;

    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
};
