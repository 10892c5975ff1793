#pragma once

#include "features/auth/presentation/providers/profile_setup_form.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppButton;
class AppTextField;
class IconView;
class ProviderContainer;
class QVBoxLayout;

// "/profile-setup": the last step of a sign-up. The user enters a national id and picks a
// Jalali birth date; the identity inquiry and the mobile-number match run side by side, and
// only a person found whose number matches may save. The flow lives in
// ProfileSetupFormNotifier; the page renders its state and forwards what is typed.
class ProfileSetupScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    ProfileSetupScreen(ProviderContainer *container, const QString &role, QWidget *parent = nullptr);
    ~ProfileSetupScreen() override;
    QString screenName() const { return QStringLiteral("ProfileSetupScreen"); }

    QString role() const { return m_form->state().role; }
    AppTextField *nationalIdField() const { return m_nationalId; }
    AppTextField *birthDateField() const { return m_birthDate; }
    AppButton *checkButton() const { return m_check; }
    AppButton *saveButton() const { return m_save; }
    bool isChecking() const { return m_form->state().checking; }
    bool isSaving() const { return m_form->state().saving; }
    bool isSessionExpired() const { return m_form->state().sessionExpired; }
    bool isNationalIdAccepted() const { return m_form->state().nationalIdAccepted(); }
    // The inquiry and the match are both done, the person was found and the number matched.
    bool canSave() const { return m_form->state().canSave(); }

    // Opens the Jalali birth-date picker (not while checking or saving).
    void pickBirthDate();
    // Takes a birth date as the picker answers it.
    void applyPickedBirthDate(const QString &date);
    // Runs the inquiry and the match.
    void inquireIdentity() { m_form->inquire(); }
    // Completes the registration.
    void submit() { m_form->submit(); }
    // The app bar's back button: to the code page of the pending phone, else the login.
    void goBack() { m_form->goBack(); }
    // Deletes the pending registration token and returns to the code page (or the login).
    void goToOtpAgain(bool showMessage = false) { m_form->goToOtpAgain(showMessage); }

private:
    void render();
    void rebuildResults(const IdentityChecks &checks);

    std::shared_ptr<ProfileSetupFormNotifier> m_form;
    // Hands a picked or typed birth date to the form.
    std::function<void(const QString &)> m_setBirthDate;
    // What the results were last built from.
    std::optional<IdentityChecks> m_shownChecks;

    QWidget *m_expiredNotice;
    AppButton *m_resendCode;
    AppTextField *m_nationalId;
    IconView *m_nationalIdCheck;
    AppTextField *m_birthDate;
    AppButton *m_check;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
    AppButton *m_save;
    QWidget *m_back;
};
