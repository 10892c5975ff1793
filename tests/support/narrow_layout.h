#pragma once

#include <QCoreApplication>
#include <QScrollArea>
#include <QString>
#include <QWidget>

// Why `w` is not shown whole in its window: missing, hidden, cut by what holds it, or
// squeezed below the width its content asks for; empty when it is shown whole. Scroll areas
// around it are scrolled to it first, as a user would.
inline QString notShownWhole(QWidget *w) {
    if (!w) return QStringLiteral("missing");
    if (!w->isVisible()) return w->objectName() + QStringLiteral(" hidden");
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) area->ensureWidgetVisible(w, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown = w->visibleRegion().boundingRect();
    if (shown != w->rect())
        return QStringLiteral("%1 cut to %2x%3 of %4x%5")
            .arg(w->objectName())
            .arg(shown.width())
            .arg(shown.height())
            .arg(w->width())
            .arg(w->height());
    if (w->width() < w->sizeHint().width())
        return QStringLiteral("%1 squeezed to %2 of %3")
            .arg(w->objectName())
            .arg(w->width())
            .arg(w->sizeHint().width());
    const QRect inWindow(w->mapTo(w->window(), QPoint()), w->size());
    if (!w->window()->rect().contains(inWindow)) return w->objectName() + QStringLiteral(" outside its window");
    return {};
}
