#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppButton;
class PhoneTextField;
class ProviderContainer;

// "/login": the user enters a mobile number and asks for a one-time code, in the sign-in,
// sign-up ("signup=1") or second-account ("signup=1&secondAccount=1") flow. Outside the
// second-account flow, opening it signs every local account out.
class LoginScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    LoginScreen(ProviderContainer *container, bool signup, bool secondAccount, QWidget *parent = nullptr);
    QString screenName() const { return QStringLiteral("LoginScreen"); }

    // The number in the one form "+989" and nine digits, read as typed or with "+98" before
    // it; none when it is no Iranian mobile number.
    static std::optional<QString> phoneFromInput(const QString &text);

    PhoneTextField *phoneField() const { return m_phone; }
    AppButton *submitButton() const { return m_submit; }
    bool isBusy() const { return m_busy; }
    void submit();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isSignupFlow() const { return m_signup || m_secondAccount; }
    void setBusy(bool busy);
    void goToOtp(const QString &phone);
    static QCoro::Task<void> prepareFlow(QPointer<LoginScreen> self, bool secondAccount);
    static QCoro::Task<void> send(QPointer<LoginScreen> self, ProviderContainer *container, QString phone, bool signup,
                                  bool secondAccount);

    ProviderContainer *m_container;
    bool m_signup;
    bool m_secondAccount;
    bool m_busy = false;
    bool m_prepared = false;
    PhoneTextField *m_phone;
    AppButton *m_submit;
    AppButton *m_toggle;
};
