#pragma once

#include "core/database/query_watch.h"
#include "core/domain/installment_payment_draft.h"
#include "core/domain/ledger_models.h"
#include "core/exceptions/app_exceptions.h"
#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// How a save ended. The transaction is saved whenever a result comes back: `id` is its
// new local id, which is also its id on the server's ledger. `queued` tells that the
// server accepted the push for later (it waits locally as "queued"). `followUpError` holds
// the first step after the accepted push that failed (sending the wallet's installment
// schedules, recording product sales): the transaction stands, that step did not happen.
struct TransactionSaveResult {
    qint64 id = 0;
    bool queued = false;
    std::exception_ptr followUpError;

    bool complete() const { return !queued && !followUpError; }
};

// Where a sale handed to a save comes from: one opening of the new-transaction form, or one
// row of one run of the bulk import. Two saves of one origin are the same sale (the second
// repeats the first after its answer was lost, perhaps corrected); saves of two origins are
// two sales, however alike.
struct SaleOrigin {
    QString source; // the form's opening, or the import's run
    int item = 0;   // the row within the run

    // An origin no other save has.
    static SaleOrigin fresh();
    bool operator==(const SaleOrigin &) const = default;
};

// How a save goes.
struct SaleSave {
    SaleOrigin origin = SaleOrigin::fresh();
    // The user, asked after kSaleSendAgainQuestion, chose to send the sale all the same.
    bool sendAgainConfirmed = false;
};

// An earlier sale to the same customer whose push lost its answer, as a save that stopped to
// ask names it.
struct EarlierSale {
    double amount = 0; // Toman
    QDateTime date;
    std::optional<QString> description;
    // The server was found to hold it (filed after its answer was lost); otherwise it did not
    // show it yet, and may still file it.
    bool held = false;

    bool operator==(const EarlierSale &) const = default;
};

// The StateError code of a save that stopped before sending: an earlier sale to the same
// customer lost its answer, and either the server still does not show it (it may yet file
// it) or it was found filed after all, while this save may be that sale entered again. The
// user is asked, the earlier sales named; a save with `sendAgainConfirmed` then sends it.
inline const QString kSaleSendAgainQuestion = QStringLiteral("sale_send_again_unconfirmed");

// The failure of such a save, naming the earlier sales.
class SaleSendAgainQuestion : public StateError {
public:
    explicit SaleSendAgainQuestion(QList<EarlierSale> earlier)
        : StateError(kSaleSendAgainQuestion), m_earlier(std::move(earlier)) {}
    const QList<EarlierSale> &earlier() const { return m_earlier; }

private:
    QList<EarlierSale> m_earlier;
};

// Whether a save stopped to ask the user as above.
inline bool asksToSendSaleAgain(const std::exception_ptr &failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return error.code() == kSaleSendAgainQuestion;
    } catch (...) {
    }
    return false;
}

// The earlier sales a save that stopped to ask names (none for any other failure).
inline QList<EarlierSale> earlierSalesNamedBy(const std::exception_ptr &failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const SaleSendAgainQuestion &question) {
        return question.earlier();
    } catch (...) {
    }
    return {};
}

// When a recorded payment's steps after the payment itself run (the server's payments read
// into the local tables, the wallet's schedule, the ledger pulled and the views told to read
// again): before the recording completes, or after it, on their own (a sheet then closes
// once the payment is answered). Each of them is best effort either way.
enum class PaymentFollowUps { awaited, afterwards };

// The seller's transactions as the screens read and change them. The ledger sync subsystem
// holds the one implementation; the operations join this interface as their callers land.
class TransactionRepository {
public:
    virtual ~TransactionRepository() = default;

    // A ledger transaction is known by its key, its local id together with its counterparty's
    // hash: two counterparties may both have a transaction with local id 1. Every call below
    // that reaches one record takes the whole key; an invalid key names nothing (reads give
    // none, writes fail with StateError "transaction_not_found" before anything is sent).

    // The transaction (the server's detail when a ledger sync service exists, else the local
    // row that holds the record), or none.
    virtual QCoro::Task<std::optional<Transaction>> getById(LedgerKey key) = 0;
    // The server's copy of the transaction, or none (also on any error).
    virtual QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(LedgerKey key) = 0;

    // Records a sale on the server's ledger and in the local database. Fails with
    // OnlineRequiredException before anything is written when the device is offline, and
    // with the push's own error (no local row left) when the server refuses it. A push whose
    // answer was lost and that the server's copy read right after does not show leaves the
    // outcome unknown (the server may still be filing it): the save fails with the lost
    // answer's error (or StateError "sale_may_be_saved" where that error does not say so),
    // no local row is left, and the sale is remembered with the account, by its origin and
    // its customer (under every hash of the customer), never by what it holds.
    //
    // While a sale to the customer is remembered so, every save for that customer reads the
    // server's copy of it first (a failed read fails the save, nothing sent). Held, it is
    // finished as its answered push would have been (the wallet's schedules, the sales of its
    // lines) and forgotten; a save of the same origin holding the same sale then ends there,
    // nothing sent. Not held two minutes (LedgerPushLane::kLostAnswerGrace) after its answer
    // was lost, the server's word counts: it was not filed, and it is forgotten. Otherwise
    // (held but perhaps entered again, or not held yet) the save stops with
    // SaleSendAgainQuestion naming it, nothing sent, unless `how.sendAgainConfirmed` says the
    // user, told of the risk of filing a sale twice, chose to send it; the sales named are
    // forgotten once that push is answered. Another row of the same import run is another
    // sale: it is read and finished, but never named.
    //
    // A remembered sale is also settled by whatever read shows it (a pull, a page's list): it
    // is finished once, and the next save for its customer is told of it as above, filed,
    // without reading it again. One still unknown when its grace passes is read once more then.
    virtual QCoro::Task<TransactionSaveResult> save(Transaction tx, SaleSave how = {}) = 0;
    // Sends the transaction's new status; StateError "transaction_not_found" (nothing sent)
    // when neither the server nor the database has it.
    virtual QCoro::Task<void> updateStatus(LedgerKey key, TransactionStatus status) = 0;
    virtual QCoro::Task<void> requestTransactionDeletion(LedgerKey key) = 0;
    virtual QCoro::Task<void> approveTransactionDeletion(LedgerKey key) = 0;
    virtual QCoro::Task<void> rejectTransactionDeletion(LedgerKey key) = 0;

    // ---- installment payments ------------------------------------------------------------

    // Records (seller) or declares (buyer) the payment of one installment of the transaction
    // `key` on the ledger, keeps it on the local row that holds the record and declares it on
    // the wallet's schedule (when the ledger's copy cannot tell its state then, the wallet's
    // step is tried again later with the state the ledger holds). Each read before the payment
    // is made once and waits only its own request's time limit. StateError
    // "transaction_not_found", "installment_not_found" or "installment_amount_unknown" before
    // anything is sent; "payment_not_sent" when a sale pushed on the way cannot be read back
    // (nothing is sent then).
    // One open payment per installment and side: when the server's copy read before sending
    // already holds this side's payment on the installment and the installment awaits
    // approval or is paid there, nothing is sent and that payment is the recorded one; a
    // refused payment is not open. "payment_may_be_recorded" when the payment's answer was
    // lost and the server's copy read right after does not show it: the outcome is unknown
    // (kept with the account's database), and any later copy that shows that payment, open
    // or refused, ends it; while no copy has, a recording of that installment finding no open
    // payment stops with kPaymentSendAgainQuestion, nothing sent, unless the draft says the
    // user chose to send it again (sendAgainConfirmed). An accepted answer whose body cannot
    // be read is the server's "taken": the payment is read from the copy.
    virtual QCoro::Task<void> recordInstallmentPayment(InstallmentPaymentDraft payment, int installmentNumber,
                                                       LedgerKey key,
                                                       PaymentFollowUps followUps = PaymentFollowUps::awaited) = 0;
    // The buyer's payment declarations to the seller (PaymentsApi), by the declaring page's
    // key, whose answer was lost: the server may have taken each and billed its SMS. Kept with
    // the account's database like the repository's own unknown outcomes, so that a page
    // opened again, or the account's next repository, still knows them; the quit question
    // names them.
    virtual bool declarationAnswerLost(const QString &declarationKey) = 0;
    virtual void noteDeclarationAnswerLost(const QString &declarationKey) = 0;
    // The answer to a payment that awaits approval of installment `installment` (its number
    // and local row) of the transaction `key`, by the party that did not record or declare it
    // (StateError "installment_not_awaiting_approval" or "payment_answer_not_allowed"
    // otherwise, before anything is sent): the ledger first, then the wallet's schedule (a
    // confirmation the wallet does not take, or whose schedules cannot be listed, is tried
    // again later; schedules are created only when the wallet answers that it has none).
    virtual QCoro::Task<void> confirmInstallmentPayment(LedgerKey key, Installment installment,
                                                        QString walletBuyerHash) = 0;
    virtual QCoro::Task<void> rejectInstallmentPayment(LedgerKey key, Installment installment,
                                                       QString walletBuyerHash) = 0;
    // The wallet's schedule rows of a transaction (the ledger's installments, with id 0, when
    // the wallet lists none); never fails: any failure gives none.
    virtual QCoro::Task<QList<ServerInstallment>> getServerInstallments(QString walletHash, LedgerKey key) = 0;
    // Nothing is kept between calls: both only keep the callers' contract.
    virtual void clearServerInstallmentCache(LedgerKey key) = 0;
    virtual void clearAllServerInstallmentCaches() = 0;

    // ---- reads of the server's ledger ----------------------------------------------------

    // The local transactions, newest created first, again after every change.
    virtual QueryWatch<QList<Transaction>> watchAll() = 0;
    // The local transactions once, with what a period's figures need (date, type, amount,
    // status), in no particular order; the event loop keeps running while they are read.
    // By default: watchAll's current list.
    virtual QCoro::Task<QList<Transaction>> readAllForTotals();
    // The first `limit` ledger transactions of the active relations.
    virtual QCoro::Task<QList<Transaction>> getRecent(int limit = 5) = 0;
    // What the active relations still owe and are owed, and how many they are.
    virtual QCoro::Task<TransactionSummary> getSummary() = 0;
    virtual QCoro::Task<LedgerTotals> getOutstandingTotals() = 0;
    // The whole ledger's transactions of one counterparty (under the given or the ledger's hash).
    virtual QCoro::Task<LedgerTotals> getContactOutstandingTotals(QString counterpartyHash) = 0;
    // The first page of the wallet's due rows whose transaction is on the ledger of an active
    // relation and not settled there, one per installment, unpaid first and by due date.
    virtual QCoro::Task<DutyInstallmentsOverview> getDutyInstallmentsOverview(int limit = 50) = 0;

    // Whether the ledger settled the installment: its installment of that number is paid, the
    // rule the balance reads too (isInstallmentNumberPaid). A confirmed sale is not settled:
    // its unpaid installments stay due.
    static bool isDutyInstallmentSettledInLedger(const Transaction &tx, int installmentNumber);
    // One installment per number, by number: a later one replaces the kept one when that has
    // no id, or when it has a smaller id of its own.
    static QList<Installment> dedupeByInstallmentNumber(const QList<Installment> &installments);
};
