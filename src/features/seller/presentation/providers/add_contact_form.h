#pragma once

#include "core/providers/form_notifier.h"
#include "core/relations/user_counterparty_api.h"
#include "features/auth/presentation/providers/identity_checks.h"
#include "features/seller/data/datasources/remote_ds.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class ProviderContainer;

// The add-customer form as its page shows it: what was typed, the verdicts on it, the paid
// checks (or the typed name), the optional credit query and the save.
struct AddContactFormState {
    // As typed or picked.
    QString nationalId;
    QString birthDate;
    QString phone;
    QString firstName;
    QString lastName;
    bool inquiryEnabled = true;

    // Set by a save that found the field wrong; cleared by the next edit of the field.
    QString nationalIdError;
    QString birthDateError;

    IdentityChecks checks;
    bool verifying = false;
    // The checks whose answer was lost: none is sent again from this form.
    LostIdentityChecks lostChecks;
    // Credit queries (national id, number) whose answer was lost: each may have run and been
    // charged, and none is sent again from the form.
    QList<QStringList> lostCreditQueries;

    std::optional<CreditQueryResult> credit;
    bool creditLoading = false;
    std::optional<QString> creditError;

    bool saving = false;
    // The server asked whether to add a person without a buyer account; the save waits.
    bool awaitingBuyerAnswer = false;

    // The inputs in ASCII digits, trimmed.
    QString nationalIdValue() const;
    QString birthDateValue() const;
    // The verdicts on what was typed.
    bool nationalIdValid() const;
    bool phoneValid() const;
    // The mobile number in its international form, typed with or without the leading 0.
    std::optional<QString> phoneE164() const;
    bool manualNameOk() const;
    // Every input the checks need is valid.
    bool canVerify() const;
    // The customer may be saved: checked (inquiry mode) or named (manual mode).
    bool readyToSave() const;
    // The credit query may start (it needs the national id and the number only).
    bool canQueryCredit() const;

    bool operator==(const AddContactFormState &) const = default;
};

// The form's flow: one method per user action. Check and credit answers belong to the person
// they were asked for: an answer arriving after the national id, the number, the birth date
// or the mode changed is dropped. An answer arriving after the form was left changes nothing.
// A check whose answer was lost may have run and been charged: the same check is not sent
// again from the form (its half reads checkOutcomeUnknown instead).
class AddContactFormNotifier : public FormNotifier<AddContactFormState> {
    Q_OBJECT
public:
    explicit AddContactFormNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // A fresh form (the page opening); anything still running from before gives way.
    void start();
    // The page is gone: answers still to come change nothing.
    void dispose();

    void setNationalId(const QString &text);
    void setBirthDate(const QString &text);
    void setPhone(const QString &text);
    // Refused (false) while the checks run or the save runs.
    bool setInquiryEnabled(bool on);
    void setFirstName(const QString &text);
    void setLastName(const QString &text);

    // Runs the identity inquiry and the number match side by side, once the seller's account
    // is active.
    void verify();
    // Resolves the customer and asks the paid credit query.
    void queryCredit();
    // Validates, checks the checks (the number match first, then the person) or the typed
    // name, then links the customer on the server.
    void save();
    // The answer to pendingBuyerAsked: continue adds the person as pending, cancel stops.
    void answerPendingBuyer(bool proceed);

    // The text a failed save (or a failed set-up of the checks) shows. A 401 reads as an
    // expired session only once the token stage has signed the account out.
    static QString saveErrorMessage(const std::exception &error);
    // The text a failed check shows.
    static QString checkErrorMessage(const std::exception &error);
    // The text a failed credit query shows.
    static QString creditErrorMessage(const std::exception &error);

Q_SIGNALS:
    // A one-off message for the user (a refused save, a failed set-up).
    void notice(const QString &message);
    // The save needs the seller's answer (answerPendingBuyer).
    void pendingBuyerAsked();
    // The customer was linked; `message` tells the seller whether the customer was notified.
    void saved(const QString &message);

private:
    struct Link {
        QString name;
        bool identityVerified = false;
        QString nationalId;
        std::optional<QString> mobile;
    };
    // What the checks and the credit query were asked for.
    struct Asked {
        QString nationalId;
        QString birthDate;
        std::optional<QString> mobile;
        bool inquiry = true;
        bool operator==(const Asked &) const = default;
    };
    struct CreditOutcome {
        std::optional<CreditQueryResult> result;
        std::optional<QString> error;
    };

    void resetResults(AddContactFormState &s, bool credit) const;
    bool validate();
    Asked asked() const;
    bool stillAsked(int generation, const Asked &what) const;
    // Remembers a check whose answer was lost (a person inquiry, else a number match); whether it was.
    bool noteLostCheck(bool person, const QStringList &asked, const std::exception_ptr &error);

    static QCoro::Task<void> verifyFlow(QPointer<AddContactFormNotifier> self, int generation, Asked what);
    static QCoro::Task<void> personFlow(QPointer<AddContactFormNotifier> self, int generation, Asked what);
    static QCoro::Task<void> matchFlow(QPointer<AddContactFormNotifier> self, int generation, Asked what);
    static QCoro::Task<void> creditFlow(QPointer<AddContactFormNotifier> self, int generation, Asked what);
    // The resolve step, then the paid lookup; `lookupSent` turns true as the lookup leaves.
    static QCoro::Task<CreditOutcome> creditSteps(QPointer<ProviderContainer> container, QString nationalId,
                                                  QString mobile, std::shared_ptr<bool> lookupSent);
    static QCoro::Task<void> saveFlow(QPointer<AddContactFormNotifier> self, int generation, Link link);
    static QCoro::Task<void> linkFlow(QPointer<AddContactFormNotifier> self, int generation, Link link,
                                      bool allowPendingBuyer);
    void finishSave(const CounterpartyResolve &answer, const Link &link);
    void failSave(const QString &message);

    QPointer<ProviderContainer> m_container;
    std::optional<Link> m_waitingLink;
};

// One per page: dropped when the page is gone.
extern NotifierProvider<AddContactFormNotifier> addContactFormProvider;
