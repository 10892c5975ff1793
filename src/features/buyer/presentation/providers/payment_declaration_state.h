#pragma once

#include "core/account/account_work.h"
#include "core/domain/ledger_models.h"
#include "core/domain/transaction_catalogue.h"
#include "core/providers/notifier.h"
#include "features/buyer/presentation/providers/buyer_providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class ProviderContainer;

// What the payment declaration form holds.
struct PaymentDeclarationState {
    int typeIndex = 0; // into declaredPaymentTypes()
    std::optional<QString> bankCode;
    std::optional<BuyerSellerEntry> seller;
    std::optional<InstallmentWithTransaction> installment;
    QString amountText;
    QString reference;
    QString description;
    QList<qint64> proofFileIds; // the uploaded proof images, carried by the recorded payment
    // Shown once the form was validated, each under its field: why the amount is not valid,
    // and which choice is missing (the seller, the bank, one of the seller's installments).
    std::optional<QString> amountError;
    std::optional<QString> sellerError;
    std::optional<QString> bankError;
    std::optional<QString> installmentError;
    bool submitting = false;

    bool operator==(const PaymentDeclarationState &) const = default;
};

// How a submission ended: what the screen shows (nothing for `invalid`) and where it goes.
struct PaymentDeclarationOutcome {
    enum class Kind {
        invalid,         // every field that is missing or wrong shows why; the message names the first choice
        stopped,         // a submission already running
        failed,          // an error (message); the inputs stay
        closed,          // declared without an installment: the screen closes
        openTransaction, // declared against an installment: the transaction replaces the screen
        // An earlier recording of the installment's payment lost its answer and the server's
        // copy still does not show it: nothing was sent, and the screen asks the user before
        // submitting again with `sendAgainConfirmed`. The inputs stay.
        askSendAgain,
    };
    Kind kind = Kind::stopped;
    QString message;
    std::optional<Transaction> transaction;
    QString location; // for openTransaction
};

// The buyer's payment declaration: the form's choices and its submission (the ledger payment
// of the chosen installment, then the declaration to the seller). What a submission leaves
// behind lives with the account, never in the form: the ledger payment is the server's (a
// submission finding the buyer's open payment on the installment sends none and declares
// it), and a declaration whose answer was lost is remembered with the account's database
// (TransactionRepository::declarationAnswerLost), so a page opened again sends neither twice.
class PaymentDeclarationNotifier : public Notifier<PaymentDeclarationState> {
    Q_OBJECT
public:
    static constexpr int kDefaultSmsCostToman = 500;

    explicit PaymentDeclarationNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // "<transaction id>:<counterparty hash>:<number>".
    static QString installmentKey(const InstallmentWithTransaction &item);
    // What a declaration says: the seller, the installment (if any), the amount and the type.
    static QString declarationKey(const PaymentDeclarationState &form);
    // The recorded payment's method for a type index: cash, card to card, paya, else other.
    static PaymentMethod paymentMethodFromTypeIndex(int typeIndex);
    // Why the amount text is not valid, or nothing. Accepts Persian digits and ",".
    static std::optional<QString> validateAmount(const QString &text);
    // The amount in Toman of a valid text.
    static double parseAmountToman(const QString &text);

    void setType(int index);
    void setBank(const QString &code);
    // A new seller clears the chosen installment; the amount stays.
    void chooseSeller(const BuyerSellerEntry &seller);
    // Chooses the installment and writes its amount, rounded to whole Toman, into the amount.
    void chooseInstallment(const InstallmentWithTransaction &item);
    void setAmountText(const QString &text);
    void setReference(const QString &text);
    void setDescription(const QString &text);
    void setProofFileIds(const QList<qint64> &ids);

    // Validates every field at once; the installments of the chosen seller are required only
    // once they are known to exist. `sendAgainConfirmed`: the user, asked after an
    // askSendAgain outcome, chose to send the installment's payment again.
    QCoro::Task<PaymentDeclarationOutcome> submit(bool sendAgainConfirmed = false);

private:
    static QCoro::Task<PaymentDeclarationOutcome> submitFlow(QPointer<PaymentDeclarationNotifier> self,
                                                             QPointer<ProviderContainer> container,
                                                             PaymentDeclarationState form, AccountWork work,
                                                             bool sendAgainConfirmed);
    void finish();
    // Whether the chosen seller has installments, read and not empty, to choose from.
    bool installmentsToChooseFrom(const PaymentDeclarationState &s) const;

    QPointer<ProviderContainer> m_container;
    // The account whose form this is: the one active when the form was opened.
    AccountWork m_work;
};
