#pragma once

#include "core/providers/form_notifier.h"
#include "features/auth/presentation/providers/identity_checks.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class ProviderContainer;

// The last step of a sign-up as its page shows it: the national id and the birth date, the
// two checks of the person, the pending registration's state and the save.
struct ProfileSetupFormState {
    QString role;
    // As typed or picked.
    QString nationalId;
    QString birthDate;
    // Set by a check that found the field wrong; cleared by the next edit of the field.
    QString nationalIdError;
    QString birthDateError;

    IdentityChecks checks;
    bool checking = false;
    // The checks whose answer was lost: none is sent again from this form.
    LostIdentityChecks lostChecks;
    bool saving = false;
    // The pending registration token is gone or expired: the user must ask for a new code.
    bool sessionExpired = false;
    std::optional<QString> pendingPhone;

    // The inputs in ASCII digits, trimmed.
    QString nationalIdValue() const;
    QString birthDateValue() const;
    // The national id typed is a valid one.
    bool nationalIdAccepted() const;
    // The inquiry and the match are both done, the person was found and the number matched.
    bool canSave() const { return checks.passed(); }

    bool operator==(const ProfileSetupFormState &) const = default;
};

// The flow of the sign-up's last step: one method per user action. Saving completes the
// registration, stores the new account with its tokens, prepares its database, runs a first
// full sync and opens the role's home. An answer arriving after the page was left, or after
// the field it was asked for changed, changes nothing. A check whose answer was lost may have
// run: the same check is not sent again from the form (its half reads checkOutcomeUnknown).
class ProfileSetupFormNotifier : public FormNotifier<ProfileSetupFormState> {
    Q_OBJECT
public:
    explicit ProfileSetupFormNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // A fresh form for `role` (the page opening): reads the pending registration's state.
    void start(const QString &role);
    // The page is gone: answers still to come change nothing.
    void dispose();

    void setNationalId(const QString &text);
    void setBirthDate(const QString &text);
    // Validates both fields, then runs the inquiry and the match side by side with the
    // pending registration token (none: back to the code page).
    void inquire();
    // Completes the registration (only once both checks passed for a person with a name).
    void submit();
    // The app bar's back button: to the code page of the pending phone, else the login.
    void goBack();
    // Deletes the pending registration token and returns to the code page (or the login),
    // telling the user the registration expired when `showMessage`.
    void goToOtpAgain(bool showMessage = false);

    // The text of a failed check, and of a failed save.
    static QString checkErrorMessage(const std::exception &error);
    static QString submitErrorMessage(const std::exception &error);

Q_SIGNALS:
    // A one-off message for the user.
    void notice(const QString &message);
    // The flow leaves the page for `location`.
    void navigate(const QString &location);

private:
    struct Asked {
        QString nationalId;
        QString birthDate;
        bool operator==(const Asked &) const = default;
    };

    bool validate();
    Asked asked() const;
    // Remembers a check whose answer was lost (a person inquiry, else a number match); whether it was.
    bool noteLostCheck(bool person, const QStringList &asked, const std::exception_ptr &error);

    static QCoro::Task<void> sessionFlow(QPointer<ProfileSetupFormNotifier> self, int generation);
    static QCoro::Task<void> inquiryFlow(QPointer<ProfileSetupFormNotifier> self, int generation);
    static QCoro::Task<void> personFlow(QPointer<ProfileSetupFormNotifier> self, int generation, Asked what,
                                        QString token);
    static QCoro::Task<void> matchFlow(QPointer<ProfileSetupFormNotifier> self, int generation, Asked what,
                                       QString token);
    static QCoro::Task<void> submitFlow(QPointer<ProfileSetupFormNotifier> self, int generation, QString role,
                                        IdentityInquiryResult person, Asked what);
    static QCoro::Task<void> registerAccount(QPointer<ProfileSetupFormNotifier> self, int generation,
                                             QPointer<ProviderContainer> container, QString role,
                                             IdentityInquiryResult person, Asked what, QString token,
                                             std::optional<QString> pendingPhone);
    static QCoro::Task<void> otpAgainFlow(QPointer<ProfileSetupFormNotifier> self, int generation, bool showMessage);

    QPointer<ProviderContainer> m_container;
};

// One per page: dropped when the page is gone.
extern NotifierProvider<ProfileSetupFormNotifier> profileSetupFormProvider;

// The code page for a pending phone ("/otp?phone=…"), or the login without one.
QString codePageTarget(const QString &phone);
