#pragma once

#include "app/tessaro_app.h"

#include <QCoro/QCoroTask>

#include <memory>

class ClockTimer;

// Stands at "/" until the splash screen with its launch decision is built: it looks like
// the start-up splash and, 500 ms after it is shown, opens the home of the stored session's
// role, or the landing page without a session or when the stored session cannot be read
// within 12 s (the router's redirect checks the session).
class SplashPlaceholder : public StartupSplash {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    explicit SplashPlaceholder(QWidget *parent = nullptr);
    ~SplashPlaceholder() override;
    QString screenName() const { return QStringLiteral("SplashScreen"); }

    // "/seller/home" or "/buyer/home" for a stored session of that role, else "/landing".
    static QCoro::Task<QString> destination();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> leave(QPointer<SplashPlaceholder> self);
    std::unique_ptr<ClockTimer> m_timer;
    bool m_started = false;
};
