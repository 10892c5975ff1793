#pragma once

#include "core/account/account_work.h"
#include "core/domain/installment_payment_draft.h"
#include "core/domain/ledger_key.h"
#include "core/domain/ledger_models.h"
#include "core/providers/form_notifier.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TransactionRepository;

// Whether the seller is offered the paid SMS reminder: a credit transaction with an unpaid
// installment that does not await deletion.
bool offersSmsReminder(const Transaction &tx);

// The transaction page as it stands: the record it shows, what the last read gave, and the
// actions running.
struct TransactionDetailState {
    // The page's record: the route's local id with the route's (or the handed-over) counterparty.
    LedgerKey key;
    bool sellerView = false;
    // The signed-in account's hash (the side that created a record does not acknowledge it).
    std::optional<QString> viewerHash;
    // The transaction the page was opened with, and the one the last successful read gave.
    std::optional<Transaction> handedOver;
    std::optional<Transaction> loaded;
    bool loading = false;
    bool readOnce = false;
    // Reads that have ended (each one rebuilds the page).
    int reads = 0;
    // The last read's failure, in the user's words; empty after a successful read.
    QString readError;
    // The actions running, by their keys ("confirm_tx", "request_delete", "confirm_payment_2", …).
    QSet<QString> busy;

    // The transaction on screen: the loaded one, else the handed-over one.
    std::optional<Transaction> shown() const { return loaded ? loaded : handedOver; }
    // The centred text shown instead of a body: none while a transaction is shown or before
    // the first read ends; else the read's failure, or "nothing found".
    QString message() const;
    // The key of the shown record: the page's local id with the shown transaction's counterparty.
    LedgerKey shownKey() const;

    bool operator==(const TransactionDetailState &) const = default;
};

// The flow of the transaction page: the read (and the read again after each action that keeps
// the page), the status acknowledgement, the three deletion steps, the payment record and
// review, the reminder's fresh read and the documents. Each action runs once per key at a
// time; a failure is a notice in the user's words. Answers that arrive after the page was
// left or opened again, or after another account became active, change nothing.
class TransactionDetailNotifier : public FormNotifier<TransactionDetailState> {
    Q_OBJECT
public:
    // The three steps of a transaction's deletion.
    enum class DeletionStep { request, approve, reject };

    using RepoSource = std::function<std::shared_ptr<TransactionRepository>()>;

    // Reads and writes through the repository `repo` gives when an action starts (none
    // without a signed-in account's services).
    explicit TransactionDetailNotifier(RepoSource repo, QObject *parent = nullptr);

    // Opens the page afresh on (id, counterpartyHash); an empty hash takes the handed-over
    // transaction's. Starts no read (reload does). The work belongs to the account active now.
    void start(qint64 id, const QString &counterpartyHash, std::optional<Transaction> handedOver, bool sellerView,
               std::optional<QString> viewerHash);
    // The page is gone: answers still to come change nothing.
    void dispose();

    // Reads the transaction from the server again (the last one stays meanwhile).
    QCoro::Task<void> reload();
    // Brings the shown transaction's scope up to date (its failures ignored), then reads again.
    QCoro::Task<void> refresh();

    // Confirms or disputes the transaction; the seller's page then leaves, the buyer's reads again.
    QCoro::Task<void> updateStatus(TransactionStatus status);
    // The deletion steps: a request (the page reads again), the buyer's approval (the page
    // leaves) or rejection (the page reads again).
    QCoro::Task<void> requestDeletion();
    QCoro::Task<void> approveDeletion();
    QCoro::Task<void> rejectDeletion();
    // Reads the transaction afresh (the shown one stands in when that fails); while something
    // is still owed, smsReminderReady names the amount and the due date, else the page reads
    // again.
    QCoro::Task<void> prepareSmsReminder();
    // Whether a payment can be recorded at all (a signed-in account's repository is there).
    bool canRecordPayments() const { return repository() != nullptr; }
    // Records a payment of an installment; throws what the repository throws (the payment
    // sheet shows it). After it the page reads again.
    QCoro::Task<void> recordPayment(InstallmentPaymentDraft draft, int installmentNumber);
    // Confirms or rejects the payment of an installment that awaits approval.
    QCoro::Task<void> reviewPayment(Installment installment, bool confirm);
    // Builds the invoice (or fetches the receipt) of the shown transaction and offers it for
    // saving; a failure is a notice.
    QCoro::Task<void> shareDocument(bool invoice);

    // The key a payment review runs under ("confirm_payment_2", "reject_payment_2").
    static QString reviewKey(int installmentNumber, bool confirm);
    static inline const QString confirmKey = QStringLiteral("confirm_tx");
    static inline const QString disputeKey = QStringLiteral("dispute_tx");
    static inline const QString requestDeleteKey = QStringLiteral("request_delete");
    static inline const QString approveDeleteKey = QStringLiteral("approve_delete");
    static inline const QString rejectDeleteKey = QStringLiteral("reject_delete");

Q_SIGNALS:
    // A one-off message for the user; an invalid tint keeps the usual look.
    void notice(const QString &message, const QColor &tint);
    // The status was acknowledged on the server (the page's own sync may run again).
    void statusSaved();
    // The action ended the page (a seller's acknowledgement, an approved deletion).
    void leave();
    // The reminder may be sent for `transaction`: `amount` is owed, due on `dueDate`.
    void smsReminderReady(const Transaction &transaction, double amount, const QDateTime &dueDate);

private:
    struct Deletion {
        DeletionStep step;
        QString key;
        QString done;
        QRgb tint;
        bool leaves;
    };

    std::shared_ptr<TransactionRepository> repository() const;
    // Whether an answer asked under `generation` still belongs to the page and its account.
    bool live(int generation) const;

    static QCoro::Task<void> readFlow(QPointer<TransactionDetailNotifier> self, int generation);
    static QCoro::Task<void> refreshFlow(QPointer<TransactionDetailNotifier> self, int generation);
    // Runs `action` under `key` (nothing when that key already runs); true when it ran and
    // succeeded while the page is still the one that asked; a failure is a notice.
    static QCoro::Task<bool> runKeyed(QPointer<TransactionDetailNotifier> self, int generation, QString key,
                                      std::function<QCoro::Task<void>()> action);
    static QCoro::Task<void> statusFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                        TransactionStatus status);
    static QCoro::Task<void> deletionFlow(QPointer<TransactionDetailNotifier> self, int generation, Deletion deletion);
    static QCoro::Task<void> reminderFlow(QPointer<TransactionDetailNotifier> self, int generation);
    static QCoro::Task<void> paymentFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                         InstallmentPaymentDraft draft, int installmentNumber);
    static QCoro::Task<void> reviewFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                        Installment installment, bool confirm);
    static QCoro::Task<void> documentFlow(QPointer<TransactionDetailNotifier> self, int generation, bool invoice);

    RepoSource m_repo;
    AccountWork m_work;
};
