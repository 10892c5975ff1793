#pragma once

// Pictures of a window for a person to look at, written only when TESSARO_SHOTS_DIR names a folder.

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves `window` as <name>.png in the folder named by TESSARO_SHOTS_DIR, when it is set, once the
// pending layout and paint events have run.
inline void saveWindowShot(QWidget *window, const QString &name) {
    const QString dir = qEnvironmentVariable("TESSARO_SHOTS_DIR");
    if (dir.isEmpty() || !window) return;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
