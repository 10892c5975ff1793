#pragma once

#include "shared/theme/text_style.h"

#include <QWidget>

#include <optional>

// A text drawn in a TextStyle: the style's font, colour, line height and letter spacing,
// laid out in the widget's direction (right to left in the application) or a direction of
// its own. It can be cut to a number of lines with an ellipsis, wrap freely, or (amounts,
// which a cut would turn into another number) stay whole on one line and scale down to fit.
// Assistive technologies read it as a label named by its text.
class StyledText : public QWidget {
    Q_OBJECT
public:
    explicit StyledText(const QString &text = {}, const TextStyle &style = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setTextStyle(const TextStyle &style);
    // 0 lets the text wrap onto as many lines as it needs; 1 keeps it on one line.
    void setMaxLines(int lines);
    void setElide(bool elide);
    // Alignment with Qt::AlignLeading / AlignTrailing following the layout direction.
    void setAlignment(Qt::Alignment alignment);
    // Lays the text out in this direction (an amount left to right) while the alignment
    // keeps following the widget's direction; none follows the widget.
    void setTextDirection(std::optional<Qt::LayoutDirection> direction);
    // One line, never cut: a text wider than the widget is drawn scaled down to its width
    // (never up), as a whole.
    void setScaleDownToFit(bool on);

    const QString &text() const { return m_text; }
    const TextStyle &textStyle() const { return m_style; }
    int maxLines() const { return m_maxLines; }
    bool scalesDownToFit() const { return m_scaleDown; }
    // The scale the text is drawn at in the current width (1 unless it scales down).
    qreal fitScale() const;
    Qt::LayoutDirection textDirection() const { return m_textDirection.value_or(layoutDirection()); }
    // The colour the text is drawn in (the style's, or the theme's on-surface colour).
    QColor effectiveColor() const;
    // True when the text does not fit in the current width and is cut with an ellipsis.
    bool isElided() const;
    // The text of each line as laid out in `width`.
    QStringList layoutLines(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line {
        QString text;
        bool elided = false;
    };
    QList<Line> lines(qreal width) const;
    qreal naturalWidth() const;
    void updatePolicy();

    QString m_text;
    TextStyle m_style;
    int m_maxLines = 1;
    bool m_elide = true;
    bool m_scaleDown = false;
    std::optional<Qt::LayoutDirection> m_textDirection;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
};
