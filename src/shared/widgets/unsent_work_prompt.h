#pragma once

#include <QObject>
#include <QPointer>

class GlassModalRoute;
class QWidget;

// Shows UnsentWorkGuard to the user in one window: while the guard sends an account's waiting
// transactions, a dialog that cannot be dismissed, with a ring and what is being done; when
// it asks, the confirmation naming what has not reached the server, whose cancel (or a
// dismissal) keeps everything and whose confirm goes on and loses it. The application's
// root view makes one for its window; the latest one made is the one the guard asks through.
class UnsentWorkPrompt : public QObject {
    Q_OBJECT
public:
    explicit UnsentWorkPrompt(QWidget *window);
    ~UnsentWorkPrompt() override;

    // The dialog shown now (the sending one or the question), none while the guard is idle.
    GlassModalRoute *route() const { return m_route; }

private:
    void render();
    void open(QWidget *content, bool question);

    QPointer<QWidget> m_window;
    QPointer<GlassModalRoute> m_route;
    int m_shownStep = 0; // the guard's step the route stands for
};
