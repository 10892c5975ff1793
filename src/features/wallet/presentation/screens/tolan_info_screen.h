#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class AppIcon;

// What the Tolan is: the unit the wallet shows its balance and prices in (1,000 Toman).
class TolanInfoScreen : public QWidget {
    Q_OBJECT
public:
    explicit TolanInfoScreen(QWidget *parent = nullptr);

    // One section: a tinted icon with the title, the text, and a dotted line per bullet
    // (none without bullets).
    static QWidget *sectionCard(const AppIcon &icon, const QColor &color, const QString &title, const QString &text,
                                const QStringList &bullets);
};
