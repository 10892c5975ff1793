#pragma once

// The documents' plain baseline: an A4 PDF at 72 dots per inch (one dot per point, no
// margins) written into memory, drawn by the caller with a QPainter.

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace bench {

template<typename Draw>
QByteArray plainA4Pdf(Draw &&draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setResolution(72);
    QPainter painter(&writer);
    draw(writer, painter);
    painter.end();
    return bytes;
}

} // namespace bench
