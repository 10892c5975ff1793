#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppButton;
class ProviderContainer;

// "/landing": the brand and the two ways in, sign-up and sign-in, on a dark gradient.
class LandingScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    explicit LandingScreen(QWidget *parent = nullptr);
    QString screenName() const { return QStringLiteral("LandingScreen"); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "/network-required": a session is stored but the device reports no connection. "تلاش مجدد"
// runs the launch decision again (at most 12 s; busy until it answers), "بازگشت به ورود"
// opens the landing page.
class NetworkRequiredScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    explicit NetworkRequiredScreen(ProviderContainer *container, QWidget *parent = nullptr);
    QString screenName() const { return QStringLiteral("NetworkRequiredScreen"); }

    AppButton *retryButton() const { return m_retry; }
    bool isBusy() const { return m_busy; }
    void retry();

private:
    static QCoro::Task<void> runRetry(QPointer<NetworkRequiredScreen> self, ProviderContainer *container);

    ProviderContainer *m_container;
    AppButton *m_retry;
    bool m_busy = false;
};
