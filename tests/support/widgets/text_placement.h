#pragma once

// Where a text is drawn and how it reads, taken from what a widget paints: the box of its ink,
// whether that ink is the text laid out right to left or left to right, and where an editor
// shows the text typed into it.

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <QTextOption>
#include <QWidget>

namespace textplace {

// The pixels of `image` inside `area` that differ from its most frequent colour (the ground):
// their bounding box in the image's coordinates, and, when `mask` is given, a black-on-white
// picture of them cut to that box.
inline QRect inkBox(const QImage &image, const QRect &area, QImage *mask = nullptr) {
    QHash<QRgb, int> seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++seen[image.pixel(x, y)];
    QRgb groundRgb = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            groundRgb = it.key();
        }
    const QColor ground = QColor::fromRgba(groundRgb);
    QImage ink(area.size(), QImage::Format_Grayscale8);
    ink.fill(Qt::white);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) +
                    qAbs(c.alpha() - ground.alpha()) <
                90)
                continue;
            ink.setPixel(x - area.left(), y - area.top(), qRgb(0, 0, 0));
            box |= QRect(x, y, 1, 1);
        }
    if (mask) *mask = box.isEmpty() ? QImage() : ink.copy(box.translated(-area.topLeft()));
    return box;
}

// `w` as it is drawn now, one image pixel per widget pixel.
inline QImage drawnImage(QWidget *w) {
    QImage image = w->grab().toImage();
    if (image.size() != w->size()) image = image.scaled(w->size());
    return image;
}

// `text` in `font` laid out as a paragraph of the given direction: its ink.
inline QImage inkOfText(const QString &text, const QFont &font, Qt::LayoutDirection direction) {
    QImage image(QSize(900, 80), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(image.rect()), text, option);
    p.end();
    QImage ink;
    inkBox(image, image.rect(), &ink);
    return ink;
}

// How much of `shown` the ink of `reference`, brought to its size, covers alike (0 to 1).
inline double likeness(const QImage &shown, const QImage &reference) {
    if (shown.isNull() || reference.isNull()) return 0;
    const QImage scaled = reference.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);
    int same = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((qGray(shown.pixel(x, y)) < 128) == (qGray(scaled.pixel(x, y)) < 128)) ++same;
    return double(same) / double(shown.width() * shown.height());
}

// Whether the ink `shown` is `text` in `font` laid out right to left rather than left to right
// (a Persian sentence drawn left to right shows its words in another order).
inline bool inkReadsRightToLeft(const QImage &shown, const QString &text, const QFont &font) {
    return likeness(shown, inkOfText(text, font, Qt::RightToLeft)) >
           likeness(shown, inkOfText(text, font, Qt::LeftToRight)) + 0.02;
}

// Types `text` into the editor one key at a time (QTest's key clicks send Latin-1 only).
inline void typeInto(QWidget *editor, const QString &text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The caret before the first character of the line edit's text, in the edit's coordinates, as
// the edit draws its text now (it works out its scroll when it paints). The caret is put back.
inline QRect lineStartCaret(QLineEdit *edit) {
    const int kept = edit->cursorPosition();
    edit->setCursorPosition(0);
    edit->grab();
    const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    edit->setCursorPosition(kept);
    return caret;
}

// How far the start of the text in `edit` (the right end of a right-to-left text) stands from
// the right edge of the space the edit gives its text: near 0 for a text at the right.
inline int typedTextRightGap(QLineEdit *edit) {
    return edit->contentsRect().right() - lineStartCaret(edit).center().x();
}

// The same for a multi-line editor, whose first line's start is measured.
inline int typedTextRightGap(QPlainTextEdit *edit) {
    edit->viewport()->grab();
    QTextCursor start(edit->document());
    start.setPosition(0);
    return edit->viewport()->width() - 1 - edit->cursorRect(start).center().x();
}

// The words of the editor's text that reach outside its visible width, as the editor lays them
// out now (a caret beside one of their letters falls outside): empty when the whole text shows.
inline QStringList wordsOutOfView(QPlainTextEdit *edit) {
    edit->viewport()->grab();
    const QString text = edit->toPlainText();
    QStringList out;
    for (int i = 0; i <= text.size(); ++i) {
        QTextCursor at(edit->document());
        at.setPosition(i);
        const int x = edit->cursorRect(at).center().x();
        if (x >= 0 && x <= edit->viewport()->width()) continue;
        // The word the caret stands in or beside.
        int from = i;
        while (from > 0 && !text.at(from - 1).isSpace()) --from;
        int to = i;
        while (to < text.size() && !text.at(to).isSpace()) ++to;
        if (from == to && to < text.size()) {
            while (to < text.size() && text.at(to).isSpace()) ++to;
            while (to < text.size() && !text.at(to).isSpace()) ++to;
        }
        const QString word = text.mid(from, to - from).trimmed();
        if (!word.isEmpty() && !out.contains(word)) out.append(word);
    }
    return out;
}

} // namespace textplace
