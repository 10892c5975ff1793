#pragma once

#include <QWidget>

class Router;

// Shown for a location that matches no route and for any failed navigation: an error
// icon, the heading, the location that failed and a way back to "/".
class NotFoundScreen : public QWidget {
    Q_OBJECT
public:
    NotFoundScreen(QString location, Router *router, QWidget *parent = nullptr);
    QString location() const { return m_location; }

private:
    QString m_location;
};
