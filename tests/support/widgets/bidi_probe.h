#pragma once

// Where the glyphs of a text land when it is laid out on one line in a given direction, as
// a label draws it: which part a reader meets first from the right.

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <memory>

class BidiProbe {
public:
    BidiProbe(const QString &text, Qt::LayoutDirection direction, const QFont &font = QFont())
        : m_layout(std::make_unique<QTextLayout>(text, font)) {
        QTextOption option;
        option.setTextDirection(direction);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        QTextLine line = m_layout->createLine();
        line.setLineWidth(100000);
        m_layout->endLayout();
    }

    // The left edge of the glyph of the character at `index` (-1 when it draws none).
    qreal leftOf(int index) const {
        const QList<QGlyphRun> runs = m_layout->glyphRuns(index, 1);
        return runs.isEmpty() ? qreal(-1) : runs.first().boundingRect().left();
    }
    // True when, read from the right, the text at `first` comes before the text at `second`.
    bool readsBefore(int first, int second) const {
        const qreal a = leftOf(first);
        const qreal b = leftOf(second);
        return a >= 0 && b >= 0 && a > b;
    }

private:
    std::unique_ptr<QTextLayout> m_layout;
};
