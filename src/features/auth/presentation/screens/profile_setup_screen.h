#pragma once

#include "features/auth/data/identity_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppButton;
class AppTextField;
class IconView;
class ProviderContainer;
class QVBoxLayout;

// "/profile-setup": the last step of a sign-up. The user enters a national id and picks a
// Jalali birth date; the identity inquiry and the mobile-number match run side by side, and
// only a person found whose number matches may save. Saving completes the registration,
// stores the new account with its tokens, prepares its database, runs a first full sync and
// opens the role's home.
class ProfileSetupScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    ProfileSetupScreen(ProviderContainer *container, QString role, QWidget *parent = nullptr);
    QString screenName() const { return QStringLiteral("ProfileSetupScreen"); }

    QString role() const { return m_role; }
    AppTextField *nationalIdField() const { return m_nationalId; }
    AppTextField *birthDateField() const { return m_birthDate; }
    AppButton *checkButton() const { return m_check; }
    AppButton *saveButton() const { return m_save; }
    bool isChecking() const { return m_checking; }
    bool isSaving() const { return m_saving; }
    bool isSessionExpired() const { return m_sessionExpired; }
    bool isNationalIdAccepted() const { return m_nationalIdAccepted; }
    // The inquiry and the match are both done, the person was found and the number matched.
    bool canSave() const;

    // Opens the Jalali birth-date picker (not while checking or saving).
    void pickBirthDate();
    // Takes a birth date as the picker answers it.
    void applyPickedBirthDate(const QString &date);
    // Runs the inquiry and the match.
    void inquireIdentity();
    // Completes the registration.
    void submit();
    // The app bar's back button: to the code page of the pending phone, else the login.
    void goBack();
    // Deletes the pending registration token and returns to the code page (or the login).
    void goToOtpAgain(bool showMessage = false);

private:
    struct Checked {
        QString nationalId;
        QString birthDate;
    };

    void onNationalIdChanged(const QString &text);
    void onBirthDateChanged();
    void resetResults();
    bool validateFields();
    Checked fieldValues() const;
    void refresh();
    void rebuildResults();
    void setSaving(bool saving);

    static QCoro::Task<void> checkRegistrationSession(QPointer<ProfileSetupScreen> self);
    static QCoro::Task<void> runPickBirthDate(QPointer<ProfileSetupScreen> self, QString current);
    static QCoro::Task<void> runInquiry(QPointer<ProfileSetupScreen> self, ProviderContainer *container);
    static QCoro::Task<void> runPersonData(QPointer<ProfileSetupScreen> self, ProviderContainer *container,
                                           QString birthDate, QString nationalId, QString token);
    static QCoro::Task<void> runShahkar(QPointer<ProfileSetupScreen> self, ProviderContainer *container,
                                        QString nationalId, QString token);
    static QCoro::Task<void> runSubmit(QPointer<ProfileSetupScreen> self, ProviderContainer *container, QString role,
                                       IdentityInquiryResult person, QString nationalId, QString birthDate);
    static QCoro::Task<void> runGoToOtpAgain(QPointer<ProfileSetupScreen> self, bool showMessage);

    ProviderContainer *m_container;
    QString m_role;

    QString m_nationalIdError;
    QString m_birthDateError;
    bool m_saving = false;
    bool m_checking = false;
    bool m_nationalIdAccepted = false;
    bool m_sessionExpired = false;
    std::optional<QString> m_pendingPhone;

    std::optional<IdentityInquiryResult> m_person;
    bool m_inquiryDone = false;
    bool m_inquiryFailed = false;
    std::optional<QString> m_inquiryError;

    std::optional<bool> m_matched;
    QString m_matchMessage;
    bool m_matchDone = false;
    std::optional<QString> m_matchError;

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
