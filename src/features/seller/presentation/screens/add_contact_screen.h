#pragma once

#include "features/auth/data/identity_api.h"
#include "features/seller/data/datasources/remote_ds.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class AppButton;
class AppSwitch;
class AppTextField;
class IconView;
class PhoneTextField;
class ProviderContainer;
class QVBoxLayout;
class StyledText;
struct CounterpartyResolve;

// Asks the seller whether to add a person who has no buyer account yet; true for "continue",
// false for "cancel" or a dialog closed without an answer.
QCoro::Task<bool> confirmPendingBuyer(QWidget *context);

// The seller's page for recording a new customer: a national id and a mobile number, either
// checked on the server (identity inquiry and mobile ownership match, both paid) or with
// the name typed in; an optional paid credit query; then the link on the server.
class AddContactScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddContactScreen(ProviderContainer *container, QWidget *parent = nullptr);

    // The text a failed save (or a failed set-up of the checks) shows.
    static QString saveErrorMessage(const std::exception &error);

    // Puts a date the birth-date picker answered into its field.
    void applyPickedBirthDate(const QString &date);

    bool isReadyToSave() const { return verifiedOk(); }

private:
    bool manualNameOk() const;
    bool canVerify() const;
    bool verifiedOk() const;
    std::optional<QString> phoneE164() const;
    QString nationalIdValue() const;
    QString birthDateValue() const;

    void resetVerification();
    void onNationalIdChanged(const QString &text);
    void onBirthDateChanged();
    void onPhoneChanged(const QString &text);
    void onInquiryToggle(bool on);
    void onManualNameChanged();
    void pickBirthDate();
    void verifyIdentity();
    void queryCreditScore();
    void save();
    bool validateForm();
    void refresh();
    void rebuildResults();
    void rebuildCredit();

    static QCoro::Task<void> runPickBirthDate(QPointer<AddContactScreen> self, QString current);
    static QCoro::Task<void> runVerify(QPointer<AddContactScreen> self, ProviderContainer *container,
                                       QString nationalId, QString birthDate, QString mobile);
    static QCoro::Task<void> runPersonData(QPointer<AddContactScreen> self, ProviderContainer *container,
                                           QString birthDate, QString nationalId);
    static QCoro::Task<void> runShahkar(QPointer<AddContactScreen> self, ProviderContainer *container,
                                        QString nationalId, QString mobile);
    static QCoro::Task<void> runCreditQuery(QPointer<AddContactScreen> self, ProviderContainer *container,
                                            QString nationalId, QString mobile);
    static QCoro::Task<void> runSave(QPointer<AddContactScreen> self, ProviderContainer *container, QString name,
                                     bool identityVerified, QString nationalId, std::optional<QString> mobile);
    void finishSave(const CounterpartyResolve &answer, const QString &name, const std::optional<QString> &mobile);

    ProviderContainer *m_container;

    AppSwitch *m_inquirySwitch = nullptr;
    QWidget *m_costLine = nullptr;
    AppTextField *m_nid = nullptr;
    QWidget *m_nidHelper = nullptr;
    IconView *m_nidValidIcon = nullptr;
    IconView *m_nidInvalidIcon = nullptr;
    StyledText *m_nidHelperText = nullptr;
    AppTextField *m_birthDate = nullptr;
    PhoneTextField *m_phone = nullptr;
    QWidget *m_identityBlock = nullptr;
    AppButton *m_verify = nullptr;
    StyledText *m_verifyNeeds = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QWidget *m_manualBlock = nullptr;
    AppTextField *m_firstName = nullptr;
    AppTextField *m_lastName = nullptr;
    QWidget *m_creditBlock = nullptr;
    AppButton *m_creditButton = nullptr;
    QWidget *m_creditOutput = nullptr;
    QVBoxLayout *m_creditOutputLayout = nullptr;
    AppButton *m_save = nullptr;
    StyledText *m_notReady = nullptr;

    bool m_nidValid = false;
    bool m_phoneValid = false;
    bool m_inquiryEnabled = true;
    std::optional<IdentityInquiryResult> m_identity;
    bool m_identityDone = false;
    bool m_identityFailed = false;
    std::optional<QString> m_identityError;
    std::optional<bool> m_shahkarMatched;
    QString m_shahkarMessage;
    bool m_shahkarDone = false;
    std::optional<QString> m_shahkarError;
    bool m_verifying = false;
    std::optional<CreditQueryResult> m_creditResult;
    bool m_creditLoading = false;
    std::optional<QString> m_creditError;
    bool m_saving = false;
    QString m_nidError;
    QString m_birthDateError;
};
