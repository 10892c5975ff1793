#pragma once

#include "core/auth/auth_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppButton;
class ClockTimer;
class OtpInputRow;
class ProviderContainer;
class StyledText;

// "/otp": the user types the six-digit code sent to `phone`. The page verifies it and then
// continues an unfinished sign-up (role selection or profile setup) or signs in: it stores
// the tokens and the local account and opens the role's home. A new code may be asked for
// after a 120 s countdown.
class OtpScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    OtpScreen(ProviderContainer *container, QString phone, bool signup, bool secondAccount, QWidget *parent = nullptr);
    ~OtpScreen() override;
    QString screenName() const { return QStringLiteral("OtpScreen"); }

    OtpInputRow *codeRow() const { return m_row; }
    AppButton *verifyButton() const { return m_verify; }
    QString errorText() const { return m_errorText; }
    QString countdownText() const;
    int secondsLeft() const { return m_secondsLeft; }
    bool isBusy() const { return m_busy; }
    bool isSignupFlow() const { return m_signup || m_secondAccount; }

    // Minutes, a colon and two-digit seconds in Persian digits: 61 → "۱:۰۱".
    static QString timerText(int seconds);

    void verify();
    void resend();
    void leaveToLogin();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startTimer();
    void setBusy(bool busy);
    void setError(const QString &text);
    void refresh();
    static QCoro::Task<void> loadAuthFlow(QPointer<OtpScreen> self);
    static QCoro::Task<void> runVerify(QPointer<OtpScreen> self, ProviderContainer *container, QString digits,
                                       QString phone, bool signupFlow, bool secondAccount);
    static QCoro::Task<void> finishLogin(QPointer<OtpScreen> self, ProviderContainer *container, AuthTokenPair pair,
                                         QString phone);
    static QCoro::Task<void> runResend(QPointer<OtpScreen> self, ProviderContainer *container, QString phone,
                                       bool secondAccount, bool signupFlow);

    ProviderContainer *m_container;
    QString m_phone;
    bool m_signup;
    bool m_secondAccount;
    QString m_code;
    bool m_busy = false;
    QString m_errorText;
    int m_secondsLeft = 120;
    bool m_started = false;
    std::unique_ptr<ClockTimer> m_countdown;
    StyledText *m_title;
    StyledText *m_subtitle;
    OtpInputRow *m_row;
    StyledText *m_error;
    StyledText *m_countdownText;
    AppButton *m_resend;
    AppButton *m_verify;
};
