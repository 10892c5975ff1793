#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

class QBoxLayout;

// A plain box of the forms: a rounded fill with an optional border around a column or row
// of children, inset by its padding.
class DecoratedBox : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor fill;         // none when invalid
        QColor border;       // none when invalid
        qreal borderWidth = 1;
        qreal radius = 0;
        QMargins padding;
        Qt::Orientation orientation = Qt::Vertical;
        int spacing = 0;
    };

    explicit DecoratedBox(Options options, QWidget *parent = nullptr);

    // The box's layout: children are added to it.
    QBoxLayout *boxLayout() const { return m_layout; }
    const Options &options() const { return m_options; }
    void setFill(const QColor &fill);
    void setBorder(const QColor &border, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    QBoxLayout *m_layout;
};
