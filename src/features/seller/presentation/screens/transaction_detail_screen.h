#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/presentation/widgets/ledger_detail_page.h"
#include "features/seller/presentation/widgets/sms_reminder_sheet.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QVBoxLayout;
class TransactionRepository;

// The texts of the transaction page.
struct TxDetailTexts {
    static const QString title;
    static const QString notFound;
    static const QString statusPrefix;
    static const QString dateLabel;
    static const QString kindLabel;
    static const QString businessLabel;
    static const QString noteLabel;
    static const QString lineItemsTitle;
    static const QString noLineItems;
    static const QString variationPrefix;
    static const QString installmentsTitle;
    static const QString noInstallments;
    static const QString dueLabel;
    static const QString sellerDeletionBanner;
    static const QString buyerDeletionBanner;
    static const QString confirmTx;
    static const QString confirmTxTip;
    static const QString disputeTx;
    static const QString disputeTxTip;
    static const QString requestDelete;
    static const QString requestDeleteTip;
    static const QString smsReminder;
    static const QString smsReminderTip;
    static const QString approveDelete;
    static const QString approveDeleteTip;
    static const QString rejectDelete;
    static const QString rejectDeleteTip;
    static const QString areYouSure;
    static const QString cancel;
    static const QString yes;
    static const QString approveDeleteTitle;
    static const QString approveDeleteMessage;
    static const QString rejectDeleteMessage;
    static const QString requestDeleteMessage;
    static const QString saved;
    static const QString deletionRequested;
    static const QString deleted;
    static const QString deletionRejected;
    static const QString awaitingDeclaration;
    static const QString invoiceTip;
    static const QString receiptTip;
    static const QString invoiceFailed;
    static const QString receiptFailed;
};

// Whether the seller is offered the paid SMS reminder: a credit transaction with an unpaid
// installment that does not await deletion.
bool offersSmsReminder(const Transaction &tx);

// The page of one ledger transaction, for the seller ("/seller/transaction/:id") and the
// buyer ("/buyer/transaction/:id"): amount, status, dates and kinds, goods lines, the
// installment schedule, a banner while a deletion waits, and the actions the viewer's side
// and the status allow. Every action goes to the server through the transaction repository
// at once; the page then reads the transaction again (or closes, where the action ends it).
class TransactionDetailScreen : public LedgerDetailPage {
    Q_OBJECT
public:
    // The transaction is the ledger's (id, counterpartyHash); an empty hash takes the
    // handed-over transaction's, else the local row with that id. `viewerHash` is the
    // signed-in account's hash: the side that created the transaction is never offered to
    // confirm or dispute it.
    TransactionDetailScreen(qint64 id, QString counterpartyHash, std::optional<Transaction> handedOver, bool sellerView,
                            std::optional<QString> viewerHash, RepoSource repo, SmsReminderSheet::Sender smsSender,
                            QWidget *parent = nullptr);
    ~TransactionDetailScreen() override;

    // Reads the transaction from the server again and rebuilds the page.
    QCoro::Task<void> reload() override;
    // Builds the invoice (or fetches the receipt) of the shown transaction and offers it for saving.
    QCoro::Task<void> shareDocument(bool invoice);

    qint64 transactionId() const { return m_id; }
    // The shown record's key: the page's id with the route's (or the handed-over) counterparty.
    LedgerKey key() const { return LedgerKey(m_id, m_counterparty); }
    bool isSellerView() const { return m_sellerView; }
    // The transaction on screen: the loaded one, else the handed-over one.
    std::optional<Transaction> shownTransaction() const;
    // The centred message shown instead of a body ("اطلاعات یافت نشد", a load error), or empty.
    QString message() const;

    // The actions (each asks first where the page asks).
    QCoro::Task<void> updateStatus(TransactionStatus status);
    QCoro::Task<void> requestDeletion();
    QCoro::Task<void> approveDeletion();
    QCoro::Task<void> rejectDeletion();
    // Reads the transaction afresh and opens the reminder sheet on what is owed (seller).
    QCoro::Task<void> openSmsReminder();
    // The payment entry sheet for one installment (seller); a recorded payment reads the page again.
    QCoro::Task<void> openPaymentSheet(int installmentNumber, double amount);
    // Confirms or rejects the payment of an installment that awaits approval, under `key`.
    QCoro::Task<void> reviewPayment(Installment installment, bool confirm, QString key);

Q_SIGNALS:
    // The page closed itself after an action that ends it (the router pops it too).
    void closeRequested();
    // A tap on an installment asks for its page.
    void openRequested(const QString &location);

protected:
    ProviderContainer *registry() const override;
    std::optional<Transaction> refreshedTransaction() const override { return shownTransaction(); }
    void rebuild() override;

private:
    void keepLoaded(std::optional<Transaction> loaded) { m_loaded = std::move(loaded); }
    QWidget *buildBody(const Transaction &tx);
    void addActions(QVBoxLayout *layout, const Transaction &tx);
    void addInstallmentRow(QVBoxLayout *layout, const Transaction &tx, const Installment &inst);
    void openLocation(const QString &location);
    void confirmThen(const QString &title, const QString &message, std::function<void()> action);
    void closePage();
    // Runs `action` under `key`; true when it ran and succeeded (a failure is shown).
    QCoro::Task<bool> runKeyed(QString key, std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> runDeletion(int step, QString key, QString done, QRgb tint, bool closes);

    qint64 m_id;
    QString m_counterparty;
    std::optional<Transaction> m_handedOver;
    std::optional<Transaction> m_loaded;
    bool m_sellerView;
    std::optional<QString> m_viewerHash;
    SmsReminderSheet::Sender m_smsSender;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_documents = nullptr;
};
