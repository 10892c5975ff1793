#pragma once

#include "features/seller/presentation/providers/add_contact_form.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppButton;
class AppSwitch;
class AppTextField;
class IconView;
class PhoneTextField;
class ProviderContainer;
class QVBoxLayout;
class StyledText;

// Asks the seller whether to add a person who has no buyer account yet; true for "continue",
// false for "cancel" or a dialog closed without an answer.
QCoro::Task<bool> confirmPendingBuyer(QWidget *context);

// The seller's page for recording a new customer: a national id and a mobile number, either
// checked on the server (identity inquiry and mobile ownership match, both paid) or with
// the name typed in; an optional paid credit query; then the link on the server. The flow
// lives in AddContactFormNotifier; the page renders its state and forwards what is typed.
class AddContactScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddContactScreen(ProviderContainer *container, QWidget *parent = nullptr);
    ~AddContactScreen() override;

    // The text a failed save (or a failed set-up of the checks) shows.
    static QString saveErrorMessage(const std::exception &error);

    // Puts a date the birth-date picker answered into its field.
    void applyPickedBirthDate(const QString &date);

    bool isReadyToSave() const;

private:
    void pickBirthDate();
    void onInquiryToggle(bool on);
    void save();
    void render();
    void rebuildResults(const IdentityChecks &checks);
    void rebuildCredit(const AddContactFormState &state);
    void leaveSaved(const QString &message);

    static QCoro::Task<void> askPendingBuyer(QPointer<AddContactScreen> self,
                                             std::shared_ptr<AddContactFormNotifier> form);

    std::shared_ptr<AddContactFormNotifier> m_form;
    // Hands a picked or typed birth date to the form.
    std::function<void(const QString &)> m_setBirthDate;
    // What the result blocks were last built from.
    std::optional<IdentityChecks> m_shownChecks;
    std::optional<std::pair<std::optional<CreditQueryResult>, std::optional<QString>>> m_shownCredit;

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
};
