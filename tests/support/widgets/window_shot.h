#pragma once

// Pictures of a window for a person to look at, written only when TESSARO_SHOTS_DIR names a folder.

#include "app/application_fonts.h"
#include "shared/theme/app_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves `window` as <name>.png in the folder named by TESSARO_SHOTS_DIR, when it is set, once the
// pending layout and paint events have run. The picture shows the window as the application
// does: in its fonts and theme, right to left (the rest of the run stays right to left: texts laid
// out before a change of direction keep their order).
inline void saveWindowShot(QWidget *window, const QString &name) {
    const QString dir = qEnvironmentVariable("TESSARO_SHOTS_DIR");
    if (dir.isEmpty() || !window) return;
    static const bool looksReady = [] {
        registerApplicationFonts();
        applyApplicationTheme(*qApp);
        return true;
    }();
    Q_UNUSED(looksReady);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
