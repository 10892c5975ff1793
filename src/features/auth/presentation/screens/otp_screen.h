#pragma once

#include "features/auth/presentation/providers/otp_form.h"

#include <QWidget>

#include <memory>

class AppButton;
class OtpInputRow;
class ProviderContainer;
class StyledText;

// "/otp": the user types the six-digit code sent to `phone`. The page verifies it and then
// continues an unfinished sign-up (role selection or profile setup) or signs in: it stores
// the tokens and the local account and opens the role's home. A new code may be asked for
// after a 120 s countdown. The flow lives in OtpFormNotifier; the page renders its state
// and forwards what is typed and pressed.
class OtpScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    OtpScreen(ProviderContainer *container, QString phone, bool signup, bool secondAccount, QWidget *parent = nullptr);
    ~OtpScreen() override;
    QString screenName() const { return QStringLiteral("OtpScreen"); }

    OtpInputRow *codeRow() const { return m_row; }
    AppButton *verifyButton() const { return m_verify; }
    QString errorText() const { return m_form->state().errorText; }
    QString countdownText() const { return m_form->state().countdownText(); }
    int secondsLeft() const { return m_form->state().secondsLeft; }
    bool isBusy() const { return m_form->state().verifying; }
    bool isSignupFlow() const { return m_form->state().signupFlow(); }

    // Minutes, a colon and two-digit seconds in Persian digits: 61 → "۱:۰۱".
    static QString timerText(int seconds) { return OtpFormState::timerText(seconds); }

    void verify() { m_form->verify(); }
    void resend() { m_form->resend(); }
    void leaveToLogin() { m_form->leaveToLogin(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    std::shared_ptr<OtpFormNotifier> m_form;
    // The generation the page's form was started under.
    int m_page = 0;
    bool m_started = false;
    StyledText *m_title;
    StyledText *m_subtitle;
    OtpInputRow *m_row;
    StyledText *m_error;
    StyledText *m_countdownText;
    AppButton *m_resend;
    AppButton *m_verify;
};
