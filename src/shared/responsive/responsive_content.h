#pragma once

#include "shared/responsive/breakpoints.h"
#include "shared/responsive/placed_children_widget.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

// Limits a page's content to the width of a PageWidth (padding inside the limit) and
// aligns it at the top centre. Without a padding of its own it keeps the window's page
// padding at the left and right.
class ResponsiveContent : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveContent(QWidget *child, PageWidth width = PageWidth::standard,
                               std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    PageWidth pageWidth() const { return m_width; }
    // The padding now in effect (the given one, or the window's page padding).
    QMargins effectivePadding() const;
    // Where the child goes in a box of `size`.
    QRect childGeometry(const QSize &size) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    QPointer<QWidget> m_child;
    PageWidth m_width;
    std::optional<QMargins> m_padding;
};

// A vertically scrolling column of the standard page width, with the page scroll insets
// (16 above and below) or the given padding inside the scroll view.
class ResponsivePageBody : public QWidget {
    Q_OBJECT
public:
    explicit ResponsivePageBody(std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);

    // The column that holds the page's content.
    QVBoxLayout *column() const { return m_column; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ResponsiveContent *content() const { return m_content; }

private:
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    ResponsiveContent *m_content;
};

// Summary tiles in equal columns: as many as fit at the minimum tile width (with 12 between
// tiles and rows), at most the window's summary columns and `maxColumns`.
class ResponsiveGrid : public PlacedChildrenWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;
    static constexpr int kRunSpacing = 12;

    ResponsiveGrid(const QList<QWidget *> &children, qreal minTileWidth, int maxColumns, QWidget *parent = nullptr);

    // Column count for `available` width in a window `windowWidth` wide.
    static int columnCount(qreal available, qreal minTileWidth, int maxColumns, qreal windowWidth);
    static qreal tileWidth(qreal available, int columns);

    int columns() const;
    const QList<QWidget *> &tiles() const { return m_tiles; }

protected:
    int place(int width, bool apply) const override;
    int preferredWidth() const override { return int(m_minTileWidth); }

private:
    QList<QWidget *> m_tiles;
    qreal m_minTileWidth;
    int m_maxColumns;
};

// Gives the child the smaller of the available width and `maxWidth`, the full height,
// aligned at the top centre. Its height for a width is the child's at the width it gets,
// so rows that wrap in a narrow window make it taller.
class DesktopMaxWidth : public QWidget {
    Q_OBJECT
public:
    DesktopMaxWidth(QWidget *child, qreal maxWidth, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> m_child;
    qreal m_maxWidth;
};
