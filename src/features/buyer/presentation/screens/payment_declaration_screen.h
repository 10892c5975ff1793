#pragma once

#include "features/buyer/presentation/providers/payment_declaration_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppChoiceChip;
class AppTextField;
class BankStrip;
class FormattedTextEdit;
class GlassFilledButton;
class InputDecorator;
class PaymentProofPicker;
class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;
class StyledText;

// The buyer's payment declaration form ("/buyer/payment-declaration"): type, bank, seller,
// amount, reference, description and proof images, then the chosen seller's installments,
// the SMS cost notice and the submit button. The flow lives in PaymentDeclarationNotifier.
class PaymentDeclarationScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Leaves the screen; the router's pop by default.
        std::function<void()> close;
        // Replaces the screen by a location; the router's replace by default.
        std::function<void(const QString &location, const QVariant &extra)> replace;
    };

    explicit PaymentDeclarationScreen(ProviderContainer *container = nullptr, Options options = {},
                                      QWidget *parent = nullptr);

    PaymentDeclarationNotifier *notifier() const { return m_notifier.get(); }

    // The views, for tests.
    const QList<AppChoiceChip *> &typeChips() const { return m_typeChips; }
    BankStrip *bankStrip() const { return m_banks; }
    AppTextField *sellerField() const { return m_sellerField; }
    AppTextField *amountField() const { return m_amount; }
    AppTextField *referenceField() const { return m_reference; }
    FormattedTextEdit *descriptionEditor() const { return m_descriptionEdit; }
    PaymentProofPicker *proofPicker() const { return m_picker; }
    GlassFilledButton *submitButton() const { return m_submit; }
    // The lines that say a bank or an installment must be chosen (hidden while none is missing).
    StyledText *bankErrorLine() const { return m_bankError; }
    StyledText *installmentErrorLine() const { return m_installmentError; }
    // The installment rows shown now (each selects its installment on a tap).
    QList<QWidget *> installmentRows() const;

    // Opens the seller picker.
    QCoro::Task<void> pickSeller();
    // Runs the submission and shows its outcome (what the submit button does).
    QCoro::Task<void> submit();

private:
    void render();
    void renderInstallments();
    static QCoro::Task<void> submitTask(QPointer<PaymentDeclarationScreen> self,
                                        std::shared_ptr<PaymentDeclarationNotifier> notifier);

    ProviderContainer *m_container;
    Options m_options;
    std::shared_ptr<PaymentDeclarationNotifier> m_notifier;
    QList<AppChoiceChip *> m_typeChips;
    BankStrip *m_banks = nullptr;
    AppTextField *m_sellerField = nullptr;
    QWidget *m_sellerBusy = nullptr;
    AppTextField *m_amount = nullptr;
    AppTextField *m_reference = nullptr;
    InputDecorator *m_description = nullptr;
    FormattedTextEdit *m_descriptionEdit = nullptr;
    PaymentProofPicker *m_picker = nullptr;
    StyledText *m_bankError = nullptr;
    StyledText *m_installmentError = nullptr;
    QWidget *m_installmentsBox = nullptr;
    QVBoxLayout *m_installmentsLayout = nullptr;
    QList<QWidget *> m_installmentRows;
    GlassFilledButton *m_submit = nullptr;
    QString m_shownSeller; // the seller whose installments are listed
    QString m_shownKey;    // the chosen installment they were drawn for
    bool m_sellersLoading = true;
};
