#pragma once

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

// A scrolling column of rows of which only those in view (and `cacheExtent` pixels beyond)
// exist as widgets: a row is built when it scrolls near and dropped when it scrolls away.
// Heights of rows not built yet are estimated and corrected once a row is measured. A row
// whose builder gives nothing takes no space.
class LazyRowsView : public QScrollArea {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int index)>;

    explicit LazyRowsView(Builder builder, QWidget *parent = nullptr);

    void setCacheExtent(int pixels) { m_cacheExtent = pixels; }
    void setEstimatedRowHeight(int pixels) { m_estimate = pixels; }
    void setSpacing(int pixels) { m_spacing = pixels; }
    void setPadding(const QMargins &padding) { m_padding = padding; }

    int count() const { return int(m_heights.size()); }
    // A new number of rows: every row is built again (those in view at once).
    void setCount(int count);
    // Rows appended at the end; rows already built stay.
    void appendRows(int count);
    // `removed` rows from `index` replaced by `added` new ones; the rows around them keep
    // their widgets, and when the change lies above the view the rows in view stay where
    // they are on screen.
    void replaceRows(int index, int removed, int added);
    // Builds the rows in view again (their data changed).
    void rebuildRows();

    // The rows that exist as widgets, by index.
    QHash<int, QWidget *> builtRows() const;
    QWidget *builtRow(int index) const { return m_built.value(index); }
    // The top of a row in the content, as laid out now.
    int rowTop(int index) const;

    // Goes to the end and stays there while rows are added or measured, until the view is
    // scrolled away from it.
    void scrollToEnd();
    void scrollToTop();
    bool followsEnd() const { return m_followEnd; }
    bool isNearEnd(int within) const;
    bool isNearTop(int within) const;

Q_SIGNALS:
    // The view moved (a scroll, a resize or new rows): value and maximum of the scroll bar.
    void scrolled(int value, int maximum);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void dropAll();
    int measure(QWidget *row) const;
    int contentHeight() const;

    Builder m_builder;
    QWidget *m_canvas;
    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    QHash<int, QPointer<QWidget>> m_built;
    int m_cacheExtent = 480;
    int m_estimate = 72;
    int m_spacing = 0;
    QMargins m_padding;
    bool m_laying = false;
    bool m_followEnd = false;
};
