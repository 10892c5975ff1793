#pragma once

#include "core/auth/app_launch.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class ClockTimer;
class ProviderContainer;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class StyledText;

// The page of "/": shows the brand while it decides where the application starts. 500 ms
// after it is first shown it asks the launch decision (at most 12 s, else what the device
// has stored decides), starts the version check, runs a first full sync (at most 25 s) for
// a home on a connected device, and then replaces the history with the destination once
// the version check allows it. A forced update keeps the page; a soft update asks first.
class SplashScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    explicit SplashScreen(ProviderContainer *container, QWidget *parent = nullptr);
    ~SplashScreen() override;
    QString screenName() const { return QStringLiteral("SplashScreen"); }

    QString statusText() const { return m_statusText; }

    static QString routeOf(AppLaunchDestination destination);
    // The destination from what the device has stored alone: no full session → landing,
    // no connection → network required, else the stored role's home.
    static QCoro::Task<AppLaunchDestination> destinationOnTimeout();

Q_SIGNALS:
    void statusTextChanged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setStatus(const QString &text);
    static QCoro::Task<void> bootstrap(QPointer<SplashScreen> self, ProviderContainer *container);
    static QCoro::Task<bool> checkForceUpdate(QPointer<SplashScreen> self, ProviderContainer *container);
    static QCoro::Task<void> showSoftUpdate(QPointer<SplashScreen> self, QString latestVersion, QString upgradeUrl);

    ProviderContainer *m_container;
    QString m_statusText;
    StyledText *m_status = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation *m_controller = nullptr;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_started = false;
};
