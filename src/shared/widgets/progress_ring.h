#pragma once

#include <QColor>
#include <QWidget>

// A small indeterminate ring turning once a second: a 270° arc with round caps.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QColor color, int size = 22, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_angle = 0;
};
