#pragma once

#include <QRgb>
#include <QString>

// How a messenger is drawn, by its wire id: its Persian name, brand colour, the icon shown
// when there is no picture, and its logo picture (a resource path, or empty).
struct MessengerPresentation {
    QString name;
    QRgb color = 0xFF0047AB;
    QString icon;
    QString assetPath;

    static MessengerPresentation forId(const QString &id);
};
