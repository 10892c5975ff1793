#pragma once

#include "shared/theme/text_style.h"
#include "shared/widgets/kit_tappable.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// One row of the desktop tables that replace cards on wide screens; a header row of the
// same element names the columns. The first column has flex 3, the others flex 2, each
// with 16 px at its end; cells that are texts are cut to one line with an ellipsis.
class DesktopRecordRow : public QWidget, public KitTappable {
    Q_OBJECT
public:
    DesktopRecordRow(const QList<QWidget *> &cells, std::function<void()> onTap, bool isHeader,
                     QWidget *parent = nullptr);

    // The cells' default text style: 13 pt, bold in a header, medium otherwise, on-surface.
    static TextStyle cellStyle(bool isHeader);
    // A cell text in the row's default style.
    static QWidget *textCell(const QString &text, bool isHeader);

    bool isHeader() const { return m_isHeader; }
    const QList<QWidget *> &cells() const { return m_cells; }
    QColor fillColor() const;
    QColor borderColor() const;
    static int minimumRowHeight(bool isHeader) { return isHeader ? 46 : 76; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool isTappable() const override { return bool(m_onTap); }
    void tap() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QWidget *> m_cells;
    std::function<void()> m_onTap;
    bool m_isHeader;
    bool m_pressed = false;
};
