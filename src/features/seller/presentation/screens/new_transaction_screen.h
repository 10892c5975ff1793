#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/presentation/widgets/transaction_line_items_editor.h"
#include "shared/widgets/glass_confirm_dialog.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AppButton;
class FormattedTextEdit;
class InputDecorator;
class QPlainTextEdit;
class InstallmentScheduleEditor;
class ProviderContainer;
class StyledText;
class TransactionAttachmentsRow;
class AmountNumpad;
class TypeToggleButton;
class AppFilterChip;
class ContactSelectorBox;
class NewTransactionForm;
struct NewTransactionFormState;
struct NewTransactionOutcome;
struct NewTransactionPlan;

// The seller's page for recording one transaction with one customer ("/seller/new-transaction"):
// the side, the business type, the goods lines or a detail note, the customer, the amount
// from the numpad, a description, attachments kept on this screen and an optional
// installment plan. The flow (the draft, the amount, the checks and the save) is the
// NewTransactionForm's; the page renders its state and forwards what the seller does. On a
// save the page closes; on a failure it stays filled in.
class NewTransactionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxInstallments = 60;

    NewTransactionScreen(std::optional<domain::Contact> contact, ProviderContainer *container,
                         QWidget *parent = nullptr);
    ~NewTransactionScreen() override;

    NewTransactionForm *form() const { return m_form.get(); }
    // The form's state, as the views show it.
    const std::optional<domain::Contact> &customer() const;
    QString amountText() const;
    double amount() const;
    const QList<GoodsLineDraft> &goodsLines() const;
    QStringList attachments() const;

    // What the views forward.
    void setBusinessType(TransactionBusinessType type);
    void addAttachment(const QString &path);
    QCoro::Task<void> selectContact();
    QCoro::Task<void> pickAttachment();
    // The save button's press: the form saves with the plan as the plan editor holds it.
    // While an earlier sale to the customer lost its answer, the user is asked first
    // (sendAgainQuestion) and the sale goes only on yes.
    QCoro::Task<void> submit();
    // The question asked before saving while an earlier sale to the customer lost its answer;
    // `message` names the earlier sales (its actions are named "saleSendAgain" and
    // "saleSendAgainCancel").
    static GlassConfirmOptions sendAgainQuestion(const QString &message);

    // The views, for tests.
    AppButton *submitButton() const { return m_submit; }
    StyledText *amountDisplay() const { return m_amountValue; }
    StyledText *amountWords() const { return m_amountWords; }
    TransactionLineItemsEditor *lineItemsEditor() const { return m_linesEditor; }
    InputDecorator *detailNoteField() const { return m_detailNote; }
    QPlainTextEdit *detailNoteEditor() const;
    InputDecorator *descriptionField() const { return m_description; }
    QPlainTextEdit *descriptionEditor() const;
    InstallmentScheduleEditor *installmentEditor() const { return m_installments; }
    TransactionAttachmentsRow *attachmentsRow() const { return m_attachmentsRow; }
    QWidget *previewCard() const { return m_preview; }
    StyledText *previewInstallmentLine() const { return m_previewInstallments; }
    StyledText *customerName() const;
    QWidget *numpadKey(const QString &key) const;

Q_SIGNALS:
    // The page closed itself after a save (the router pops it too).
    void closeRequested();

private:
    void buildPage();
    QWidget *buildTypeToggle();
    QWidget *buildBusinessTypePicker();
    QWidget *buildAmountDisplay();
    QWidget *buildPreviewCard();
    void render();
    void renderAmount(const NewTransactionFormState &form);
    void renderPreview(const NewTransactionFormState &form);
    void planChanged();
    // The plan as the plan editor holds it, checked against the form's amount.
    NewTransactionPlan planAsShown() const;
    void showOutcome(const NewTransactionOutcome &outcome);
    void closePage();

    ProviderContainer *m_container;
    std::shared_ptr<NewTransactionForm> m_form;
    // The goods lines editor's working copy; each edit is handed to the form.
    QList<GoodsLineDraft> m_lineDrafts;

    TypeToggleButton *m_debitButton = nullptr;
    TypeToggleButton *m_creditButton = nullptr;
    QList<AppFilterChip *> m_businessChips;
    TransactionLineItemsEditor *m_linesEditor = nullptr;
    InputDecorator *m_detailNote = nullptr;
    FormattedTextEdit *m_detailNoteEdit = nullptr;
    InputDecorator *m_description = nullptr;
    FormattedTextEdit *m_descriptionEdit = nullptr;
    ContactSelectorBox *m_contactBox = nullptr;
    QWidget *m_amountBox = nullptr;
    StyledText *m_amountValue = nullptr;
    StyledText *m_amountUnit = nullptr;
    StyledText *m_amountWords = nullptr;
    AmountNumpad *m_numpad = nullptr;
    TransactionAttachmentsRow *m_attachmentsRow = nullptr;
    InstallmentScheduleEditor *m_installments = nullptr;
    QWidget *m_preview = nullptr;
    StyledText *m_previewType = nullptr;
    StyledText *m_previewAmount = nullptr;
    StyledText *m_previewName = nullptr;
    StyledText *m_previewInstallments = nullptr;
    AppButton *m_submit = nullptr;
};
