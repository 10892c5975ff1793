/*
 * Turns a widget into a non-empty global rectangle: the size is tested before mapping, so a zero
 * side gives a 1×1 rectangle, at (0, 0) without a screen.
 */
#include "shared/widgets/share_origin_rect.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect shareOriginRect(const QWidget *context) {
    if (!context) return QRect(0, 0, 1, 1);
    if (context->width() <= 0 || context->height() <= 0) {
        const QScreen *screen = context->screen() ? context->screen() : QGuiApplication::primaryScreen();
        const QPoint centre = screen ? screen->geometry().center() : QPoint(0, 0);
        return QRect(centre, QSize(1, 1));
    }
    return QRect(context->mapToGlobal(QPoint(0, 0)), context->size());
}
