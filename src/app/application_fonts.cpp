/*
 * Loads the four bundled Vazirmatn weights from the resource system and makes that family the
 * application's default font.
 */
#include "app/application_fonts.h"

#include "shared/theme/resource_font.h"

#include <QFont>
#include <QGuiApplication>

bool registerApplicationFonts() {
    // Resources linked in from a static library are not registered without this call.
    Q_INIT_RESOURCE(assets);
    bool allLoaded = true;
    for (const char *face : {"Regular", "Medium", "SemiBold", "Bold"}) {
        const QString path = QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(face));
        if (addResourceFont(path) < 0) allLoaded = false;
    }
    QFont font(QStringLiteral("Vazirmatn"));
    font.setPointSizeF(10.5);
    font.setStyleStrategy(QFont::PreferAntialias);
    QGuiApplication::setFont(font);
    return allLoaded;
}
