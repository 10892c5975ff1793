#pragma once

#include "core/domain/installment_payment_draft.h"
#include "core/utils/jalali_date.h"
#include "shared/widgets/glass_confirm_dialog.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class AppButton;
class AppChoiceChip;
class AppTextField;
class BankStrip;
class InputDecorator;
class ListRow;
class PaymentProofPicker;
class ProviderContainer;
class QAbstractButton;
class QPlainTextEdit;
class StyledText;

// The bottom sheet in which a seller records, or a buyer declares, the payment of one
// installment: the method (the buyer picks from the declaration's payment types), the bank, the tracking number, the date and time of payment, a
// note and receipt photos. The amount is the installment's own and only shown. The entries
// become an InstallmentPaymentDraft handed to the caller's callback; the sheet closes when
// that succeeds and stays open with every entry when it fails. While the callback runs the
// sheet cannot be dismissed, and a line under the button says that it is working. When the
// callback stops to ask before sending a payment again (asksToSendPaymentAgain), the sheet
// asks the user and, on yes, hands the same entries on with `sendAgainConfirmed`.
class InstallmentPaymentSheet : public QWidget {
    Q_OBJECT
public:
    // Sends the payment; completes when it is recorded, or throws.
    using SubmitCallback = std::function<QCoro::Task<void>(InstallmentPaymentDraft draft)>;

    struct Options {
        double installmentAmount = 0; // Toman
        bool recordedBySeller = false;
        SubmitCallback onSubmit;
        // The calling page's registry, in which the receipt picker finds the files API (the
        // application's when null).
        ProviderContainer *container = nullptr;
    };

    explicit InstallmentPaymentSheet(Options options, QWidget *parent = nullptr);

    using QWidget::show;
    // Opens the sheet over the window of `context`; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, Options options);

    // The entries.
    PaymentMethod method() const { return m_method; }
    std::optional<QString> bankCode() const { return m_bankCode; }
    JalaliDate paidDate() const { return m_paidDate; }
    QTime paidTime() const { return m_paidTime; }
    QList<qint64> attachmentIds() const { return m_attachmentIds; }
    bool isSubmitting() const { return m_submitting; }
    bool hasTrackingError() const { return m_trackingError; }

    // The views.
    const QList<AppChoiceChip *> &methodChips() const { return m_methodChips; }
    const QList<QAbstractButton *> &bankTiles() const { return m_bankTiles; }
    AppTextField *trackingField() const { return m_tracking; }
    ListRow *paidAtRow() const { return m_paidAtRow; }
    InputDecorator *noteField() const { return m_note; }
    QPlainTextEdit *noteEditor() const { return m_noteEdit; }
    PaymentProofPicker *proofPicker() const { return m_picker; }
    AppButton *submitButton() const { return m_submit; }
    // The line that says the submission is working; shown only while it runs.
    StyledText *workingLine() const { return m_working; }

    // Runs the submission, as the submit button does.
    void submit();

    // The subtitle of the payment time row: the Jalali date, " — " and HH:mm in ASCII digits.
    static QString paidAtLabel(const JalaliDate &date, const QTime &time);

    // The question before a payment whose earlier sending lost its answer is sent again
    // (the actions are named "paymentSendAgain" and "paymentSendAgainCancel").
    static GlassConfirmOptions sendAgainQuestion();

private:
    static QCoro::Task<void> pickPaidAt(QPointer<InstallmentPaymentSheet> self);
    static QCoro::Task<void> runSubmit(QPointer<InstallmentPaymentSheet> self, SubmitCallback onSubmit,
                                       InstallmentPaymentDraft draft);
    QWidget *buildBankStrip();
    // Two chips may record the same method (the buyer's goods and other): the chip is chosen.
    void selectMethod(int chipIndex, PaymentMethod method);
    void selectBank(const QString &code);
    void setSubmitting(bool submitting);
    void trackingEdited(const QString &text);
    void refreshPaidAt();
    bool isShown() const;

    Options m_options;
    PaymentMethod m_method = PaymentMethod::cardToCard;
    std::optional<QString> m_bankCode;
    JalaliDate m_paidDate;
    QTime m_paidTime;
    bool m_submitting = false;
    bool m_trackingError = false;
    QList<qint64> m_attachmentIds;

    QList<AppChoiceChip *> m_methodChips;
    QList<QAbstractButton *> m_bankTiles;
    BankStrip *m_bankStrip = nullptr;
    AppTextField *m_tracking = nullptr;
    ListRow *m_paidAtRow = nullptr;
    InputDecorator *m_note = nullptr;
    QPlainTextEdit *m_noteEdit = nullptr;
    PaymentProofPicker *m_picker = nullptr;
    AppButton *m_submit = nullptr;
    StyledText *m_working = nullptr;
};
