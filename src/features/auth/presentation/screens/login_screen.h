#pragma once

#include "features/auth/presentation/providers/login_form.h"

#include <QWidget>

#include <memory>
#include <optional>

class AppButton;
class PhoneTextField;
class ProviderContainer;

// "/login": the user enters a mobile number and asks for a one-time code, in the sign-in,
// sign-up ("signup=1") or second-account ("signup=1&secondAccount=1") flow. Outside the
// second-account flow, opening it signs every local account out. The flow lives in
// LoginFormNotifier; the page renders its state and forwards what is typed and pressed.
class LoginScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    LoginScreen(ProviderContainer *container, bool signup, bool secondAccount, QWidget *parent = nullptr);
    ~LoginScreen() override;
    QString screenName() const { return QStringLiteral("LoginScreen"); }

    // The number in the one form "+989" and nine digits, read as typed or with "+98" before
    // it; none when it is no Iranian mobile number.
    static std::optional<QString> phoneFromInput(const QString &text) { return LoginFormState::phoneFromInput(text); }

    PhoneTextField *phoneField() const { return m_phone; }
    AppButton *submitButton() const { return m_submit; }
    bool isBusy() const { return m_form->state().sending; }
    // Asks for a code for the number in the field.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    std::shared_ptr<LoginFormNotifier> m_form;
    // The generation the page's form was started under.
    int m_page = 0;
    bool m_prepared = false;
    PhoneTextField *m_phone;
    AppButton *m_submit;
    AppButton *m_toggle;
};
