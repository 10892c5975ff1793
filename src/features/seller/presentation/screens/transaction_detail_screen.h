#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/presentation/providers/transaction_detail_notifier.h"
#include "features/seller/presentation/transaction_detail_texts.h"
#include "features/seller/presentation/widgets/sms_reminder_sheet.h"
#include "shared/widgets/action_busy_mixin.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

// The page of one ledger transaction, for the seller ("/seller/transaction/:id") and the
// buyer ("/buyer/transaction/:id"): amount, status, dates and kinds, goods lines, the
// installment schedule, a banner while a deletion waits, and the actions the viewer's side
// and the status allow. Its flow (reads, actions, documents) is TransactionDetailNotifier's;
// the page renders its state, asks before the actions that need an answer and opens the
// sheets.
class TransactionDetailScreen : public QWidget, public ActionBusyMixin {
    Q_OBJECT
public:
    using RepoSource = TransactionDetailNotifier::RepoSource;

    // The transaction is the ledger's (id, counterpartyHash); an empty hash takes the
    // handed-over transaction's, else the local row with that id. `viewerHash` is the
    // signed-in account's hash: the side that created the transaction is never offered to
    // confirm or dispute it.
    TransactionDetailScreen(qint64 id, QString counterpartyHash, std::optional<Transaction> handedOver, bool sellerView,
                            std::optional<QString> viewerHash, RepoSource repo, SmsReminderSheet::Sender smsSender,
                            QWidget *parent = nullptr);
    ~TransactionDetailScreen() override;

    // Reads the transaction from the server again and rebuilds the page.
    QCoro::Task<void> reload();
    // The pull-to-refresh: the shown transaction's scope is refreshed, then the page reads again.
    QCoro::Task<void> refresh();
    // Builds the invoice (or fetches the receipt) of the shown transaction and offers it for saving.
    QCoro::Task<void> shareDocument(bool invoice);
    bool isLoading() const { return m_flow->state().loading; }

    qint64 transactionId() const { return m_flow->state().key.localId(); }
    // The shown record's key: the page's id with the route's (or the handed-over) counterparty.
    LedgerKey key() const { return m_flow->state().key; }
    bool isSellerView() const { return m_flow->state().sellerView; }
    // The transaction on screen: the loaded one, else the handed-over one.
    std::optional<Transaction> shownTransaction() const { return m_flow->state().shown(); }
    // The centred message shown instead of a body ("اطلاعات یافت نشد", a load error), or empty.
    QString message() const;
    // The page's flow.
    TransactionDetailNotifier &flow() const { return *m_flow; }

Q_SIGNALS:
    // The page closed itself after an action that ends it (the router pops it too).
    void closeRequested();
    // A tap on an installment asks for its page.
    void openRequested(const QString &location);
    // Rebuilt after a read.
    void rebuilt();

private:
    void render();
    void rebuild();
    QWidget *buildBody(const Transaction &tx);
    void addActions(QVBoxLayout *layout, const Transaction &tx);
    void addInstallmentRow(QVBoxLayout *layout, const Transaction &tx, const Installment &inst);
    void openLocation(const QString &location);
    void confirmThen(const QString &title, const QString &message, std::function<void()> action);
    void closePage();
    void openSmsReminder(const Transaction &tx, double amount, const QDateTime &dueDate);
    // The payment entry sheet for one installment (seller); a recorded payment reads the page again.
    static QCoro::Task<void> openPaymentSheet(QPointer<TransactionDetailScreen> self, int installmentNumber,
                                              double amount);

    std::shared_ptr<TransactionDetailNotifier> m_flow;
    SmsReminderSheet::Sender m_smsSender;
    int m_shownReads = -1;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_documents = nullptr;
};
