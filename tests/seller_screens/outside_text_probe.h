#pragma once

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Texts that come from the server or from the other side of a sale, written to look like
// markup, and what a page makes of them: it shows them as they read.
namespace outsidetext {

// A heading that would pass for the page's own word on an amount.
inline const QString kHeading = QStringLiteral("<h1 style=\"color:#16A34A\">تأیید شده: ۵۰٬۰۰۰٬۰۰۰ تومان</h1>");
// Stands for the picture below in a row's text.
inline const QString kPicturePlace = QStringLiteral("{picture}");

// A picture on the user's own disk, 400 × 600 pixels, and a text naming it.
struct PictureOnDisk {
    QTemporaryDir dir;
    QString path;
    static constexpr int height = 600;

    PictureOnDisk() : path(dir.filePath(QStringLiteral("picture.png"))) {
        QImage picture(400, height, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(path);
    }
    // `text` with the picture's tag in place of kPicturePlace.
    QString fill(QString text) const {
        return text.replace(kPicturePlace, QStringLiteral("<img src='file://") + path + QStringLiteral("'>"));
    }
};

// The labels under `root` whose text holds `text`.
inline QList<QLabel *> labelsShowing(const QWidget *root, const QString &text) {
    QList<QLabel *> out;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text().contains(text)) out << label;
    return out;
}

// Checks that exactly one label under `root` shows `text`, laid out as lines of plain text (no
// markup read, the picture neither read nor drawn), and hands that label back through `found`.
inline void checkShownAsText(const QWidget *root, const QString &text, QLabel **found) {
    *found = nullptr;
    const QList<QLabel *> shown = labelsShowing(root, text);
    QCOMPARE(shown.size(), 1);
    QLabel *label = shown.first();
    QVERIFY(label->width() > 0);
    QVERIFY2(label->heightForWidth(label->width()) < PictureOnDisk::height / 4,
             qPrintable(QString::number(label->heightForWidth(label->width()))));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    *found = label;
}

} // namespace outsidetext
