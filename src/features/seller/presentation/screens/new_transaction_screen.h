#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/presentation/widgets/transaction_line_items_editor.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppButton;
class AppTextField;
class FormattedTextEdit;
class InputDecorator;
class QPlainTextEdit;
class InstallmentScheduleEditor;
class ProviderContainer;
class QVBoxLayout;
class StyledText;
class TransactionAttachmentsRow;
class AmountNumpad;
class TypeToggleButton;
class AppFilterChip;
class ContactSelectorBox;

// The seller's page for recording one transaction with one customer ("/seller/new-transaction"):
// the side, the business type, the goods lines or a detail note, the customer, the amount
// from the numpad, a description, attachments kept on this screen and an optional
// installment plan. Saving checks the connection, builds the transaction with at least one
// installment and hands it to the transaction repository, which pushes it to the server;
// on success the page closes, on failure it stays filled in.
class NewTransactionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxInstallments = 60;

    NewTransactionScreen(std::optional<domain::Contact> contact, ProviderContainer *container,
                         QWidget *parent = nullptr);
    ~NewTransactionScreen() override;

    // The form's state.
    TransactionType type() const { return m_type; }
    TransactionBusinessType businessType() const { return m_businessType; }
    const std::optional<domain::Contact> &customer() const { return m_customer; }
    QString amountText() const { return m_amountText; }
    // The amount text as a number (0 when empty).
    double amount() const;
    QList<GoodsLineDraft> &goodsLines() { return m_lines; }
    QStringList attachments() const { return m_attachments; }
    bool isSubmitting() const { return m_submitting; }
    bool installmentsEnabled() const;
    // The goods lines the save keeps: a trimmed title and a unit price above 0.
    QList<TransactionLineItem> keptLineItems() const;
    // For goods: which started line lacks its product or its price; none when the lines
    // can be saved (untouched empty lines never stand in the way).
    std::optional<QString> linesProblem() const;
    // True while kept goods lines set the amount (the numpad does nothing then).
    bool amountFollowsLines() const;

    // Operations, as the views call them.
    void numpadInput(const QString &key);
    void setType(TransactionType type);
    void setBusinessType(TransactionBusinessType type);
    void setCustomer(const domain::Contact &contact);
    void addAttachment(const QString &path);
    void removeAttachment(int index);
    QCoro::Task<void> selectContact();
    QCoro::Task<void> pickAttachment();
    QCoro::Task<void> submit();
    // The installments handed to the save (at least one).
    QList<Installment> buildInstallmentsForSave() const;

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
    void setAmountText(const QString &text);
    void linesChanged();
    void refresh();
    void refreshAmount();
    void refreshPreview();
    void closePage();
    static QCoro::Task<void> runSubmit(QPointer<NewTransactionScreen> self);

    ProviderContainer *m_container;
    TransactionType m_type = TransactionType::debit;
    TransactionBusinessType m_businessType = TransactionBusinessType::goods;
    std::optional<domain::Contact> m_customer;
    QString m_amountText;
    QList<GoodsLineDraft> m_lines;
    QStringList m_attachments;
    QDateTime m_openedAt;
    bool m_submitting = false;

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
