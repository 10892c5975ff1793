#pragma once

#include <QVariantMap>
#include <QWidget>

// Stands at the route of a screen that is not built yet: shows the screen's name and the
// arguments the route hands it, so every route opens something.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    PlaceholderScreen(QString screenName, QVariantMap arguments, QWidget *parent = nullptr);

    QString screenName() const { return m_screenName; }
    QVariantMap arguments() const { return m_arguments; }

private:
    QString m_screenName;
    QVariantMap m_arguments;
};
