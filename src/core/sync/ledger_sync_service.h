#pragma once

#include "core/account/account_work.h"
#include "core/domain/ledger_models.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_push_lane.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountDataCipher;
class AppDatabase;
class QObject;
class HttpClient;
class UserRelationsApi;

// Keeps one account's local ledger in step with the server's, which is authoritative, and
// answers the screens' questions about the server's ledger from a cached copy of its list.
//
// The service belongs to the account whose database it is given (`owner`): every request it
// makes carries that account (the relations API it is given is bound to it, and relations()
// gives the bound one), so none goes out with another account's token and no other
// account's relations name its records, and its multi-request work (the push loops) stops
// at its next wait once another account is active, throwing AccountChangedError with nothing
// more sent or written.
//
// The list is fetched whole and kept for 90 s (8 s for a forced read); concurrent readers
// share one fetch. Once mapped for the screens, only the mapped list is kept past 8 s. A
// server record is known by (local id, counterparty); which local row holds it is kept by
// LedgerRecordIdentity.
//
// Seller side: an account whose role is "seller" or "admin" sees a record's buyer as its
// counterparty; every other account (and an unknown role) sees the seller.
class LedgerSyncService {
public:
    // Gives the owner's hash id or role ("seller" or "buyer"), or none.
    using AccountValue = std::function<QCoro::Task<std::optional<QString>>()>;

    LedgerSyncService(AccountWork owner, std::shared_ptr<AccountDataCipher> cipher, AppDatabase *database,
                      std::shared_ptr<HttpClient> dio, std::shared_ptr<UserRelationsApi> relations,
                      AccountValue activeHashId, AccountValue activeRole);
    ~LedgerSyncService();

    const AccountWork &owner() const;
    const std::shared_ptr<AccountDataCipher> &cipher() const;
    AppDatabase *database() const;
    const std::shared_ptr<UserRelationsApi> &relations() const;
    QCoro::Task<std::optional<QString>> activeHashId() const;
    QCoro::Task<std::optional<QString>> activeRole() const;

    // ---- pull and merge ------------------------------------------------------------------

    // Makes the local transactions, installments and payments match the server's list and
    // returns how many local transactions were inserted or changed (0 without a user hash
    // or when the list cannot be fetched; the tables then stay as they were). Local rows
    // of a counterparty the list names are removed when the server no longer lists them,
    // unless they were never pushed. Fails only when the local database fails; the rows
    // merged before the failure stay.
    QCoro::Task<int> pullAndMerge();
    // Drops the cached server list and the screens' mapped list (a fetch in flight goes on).
    void invalidateLedgerCache();
    // How many times the cached lists were dropped so far.
    quint64 ledgerCacheGeneration() const;
    // Drops the cached lists unless nothing dropped them since the count was `generation`:
    // a caller that dropped them, pulled, and finds the count unchanged knows that what is
    // cached came with its own pull.
    void invalidateLedgerCacheUnlessOf(quint64 generation);
    // Whether the cache still holds the decoded server list. It lets go of it once forced
    // reads no longer take it (8 s) and the screens' list is mapped; the screens' list then
    // answers unforced reads for as long as the server list would have.
    bool holdsServerList() const;

    // ---- reads for screens ---------------------------------------------------------------

    // The server's ledger as domain transactions with counterparty names, newest
    // transaction date first. Rebuilt when forced, when the role changed or when the
    // server list was fetched again; errors of the fetch reach the caller.
    QCoro::Task<QList<Transaction>> listTransactionsForUi(bool force = false);
    // The hash under which the server files the counterparty a screen holds (a contact's
    // hash id or user hash); the trimmed input when nothing better is found.
    QCoro::Task<QString> resolveCounterpartyHashForUi(QString hash);
    // Every hash the server may file that counterparty under: the given one (trimmed) and, for
    // a contact's hash id, the contact's user hash.
    QCoro::Task<QSet<QString>> counterpartyKeys(QString hash);
    // The buyer's own keys: the national-id hash setting and the user hash, when set.
    QCoro::Task<QSet<QString>> buyerIdentityKeys();
    // The counterparty hash of the server record with that local id filed under `fallbackHash`
    // or, when `fallbackHash` is a contact's hash id, under the contact's user hash; otherwise
    // (or when the list cannot be fetched) `fallbackHash`.
    QCoro::Task<QString> resolveCounterpartyHashForLedger(qint64 localId, QString fallbackHash);
    // As resolveCounterpartyHashForLedger, for a write about to go: a list read that got no
    // answer in time (the server stalls) reaches the caller instead of the given hash, so the
    // write ends within one time-out of the read that stalled rather than waiting on another.
    QCoro::Task<QString> resolveCounterpartyHashUnlessStalled(qint64 localId, QString fallbackHash);
    // The server's copy of one transaction; none on any error.
    QCoro::Task<std::optional<LedgerTransactionDto>> fetchRemoteTransaction(QString counterpartyHash, qint64 localId);
    // The server's copy of one transaction filed under that counterparty hash as given (the
    // list is not read); none when the answer holds no record. Errors of the request reach
    // the caller.
    QCoro::Task<std::optional<LedgerTransactionDto>> fetchRemoteTransactionFiledUnder(QString counterpartyHash,
                                                                                      qint64 localId);
    // Copies the server's payments of one transaction into the local tables; whether the
    // local payments changed (false on any error).
    QCoro::Task<bool> syncTransactionPaymentsFromServer(QString counterpartyHash, qint64 localId);
    // The amount in Toman of one installment as the server has it; an installment without
    // its own amount takes the even share of the transaction. 0 when the server has no such
    // transaction; errors of the request reach the caller.
    QCoro::Task<double> installmentAmountTomanFromServer(QString counterpartyHash, int installmentNumber,
                                                         qint64 localId);
    // The buyer hash that the wallet's installment schedules use for the transaction of that
    // key (local id and counterparty): the server record filed under that counterparty, else
    // on the buyer's side the account's own hashes, else the counterparty.
    QCoro::Task<QString> resolveWalletBuyerHash(qint64 localId, QString fallbackHash);
    // Whether the active account is on the seller side.
    QCoro::Task<bool> isSellerOrAdminJwt();
    QCoro::Task<std::optional<QString>> currentUserHash();

    // ---- writes to the server ------------------------------------------------------------

    // How the server took a push: written at once, or accepted and queued (HTTP 202).
    enum class PushOutcome { pushed, queued };

    // The push body of a transaction under a local id with a status text; amounts in rials
    // (Toman x 10, halves away from zero), dates in UTC.
    static OrderedJson pushBody(const Transaction &transaction, qint64 localId, const QString &status);

    // Sends the transaction with its installments. Pushed: the local row takes the status
    // ("synced" for "pending"), the caches are dropped and the wallet marked stale. Queued
    // (202): the row is marked "queued" and nothing else changes; the caller is told so.
    // A 402 throws InsufficientBalanceException; other errors reach the caller unchanged
    // and the row keeps its status. Without a user hash: StateError "user_hash_unavailable";
    // once another account is active, AccountChangedError (nothing sent). Once the database
    // is emptied (wipeAllLocalUserData) after the push began: StateError "local_data_wiped",
    // nothing sent; a request on its way is aborted and fails so too. An answer that came
    // all the same is the outcome, but nothing is written into the emptied database.
    // The push goes through the account's push lane (LedgerPushLane), under `turn` when the
    // caller holds one, else under a turn of its own that it waits for: a stopped lane sends
    // nothing (StateError "push_stopped") and aborts the request on its way.
    // A request that went out and got no answer to go by (see answerLost) leaves the sale
    // (local id and counterparty) unsettled in the lane. Every later push of an unsettled
    // sale, whoever makes it, first asks the server as settleLostPush does: held, nothing is
    // sent and the outcome is `pushed`; not held, it is sent, but only once
    // LedgerPushLane::kLostAnswerGrace has passed since the answer was lost (the server may
    // still be working on that request): before, nothing is sent and the push fails with
    // StateError "sale_may_be_saved", the sale still unsettled; a failed read sends nothing
    // and its error reaches the caller, the sale still unsettled.
    // A sale that another push sent while its row was there (the sync's walk, the guard's) is
    // not sent again: the outcome is that push's.
    QCoro::Task<PushOutcome> pushTransaction(Transaction transaction, qint64 localId,
                                             std::optional<QString> statusOverride = std::nullopt,
                                             LedgerPushLane::Turn turn = {});
    // Waits for the turn of the account's push lane, for a caller whose push and what settles
    // its outcome must stay one step (see LedgerPushLane::take).
    QCoro::Task<LedgerPushLane::Turn> takePushTurn();
    // After a push whose answer was lost (see answerLost): asks the server whether its
    // ledger now holds the transaction under that local id and counterparty, or under the
    // other hash it may file the counterparty by (a contact's user hash). When it does,
    // the row is settled as for a pushed answer ("synced", caches dropped, wallet marked
    // stale) and the result is true; only the API's answers under every hash (none held, or
    // its JSON 404) are "not held". Other errors of a request, and an answer that is not the
    // API's, reach the caller. A database emptied meanwhile is not written to. Held ends the
    // sale's unsettled mark in the push lane; not held ends it only once the lane's grace
    // after the lost answer has passed.
    QCoro::Task<bool> settleLostPush(QString counterpartyHash, qint64 localId);
    // Whether a failed request got no answer to go by, so that a write may still have
    // reached the server: none came (a time-out, a connection that closed), an accepted
    // answer could not be read, or the client found its outcome unknown (a gateway's 502 or
    // 504 page in place of the answer). A refusal (any other HTTP error status), a write held
    // back offline and anything but a NetworkError mean it did not.
    static bool answerLost(const std::exception_ptr &failure);
    // Pushes, one at a time, every local row still waiting for the server (status "pending"
    // or "queued", and never merged from the server). A row's error is skipped. Once another
    // account is active the loop stops: AccountChangedError, the rows not pushed yet left
    // as they are. Each row takes the account's push lane and is read again within its turn,
    // just before its push: one removed meanwhile, or sent by another push since the walk
    // began, is not sent, and a sale goes out with the
    // installments it has then. Once the database is emptied the loop ends (nothing of what
    // it listed is left to send): the request on its way is aborted and nothing more is sent
    // or written. Once `stop` is cancelled, or the lane stopped, the loop ends the same way:
    // the request on its way is aborted, and none starts after it. A row an earlier push left
    // unsettled is sent only as pushTransaction says; when the server cannot be read, or its
    // "not held" comes too soon after the lost answer, it stays "pending" and the loop goes
    // on with the next row.
    QCoro::Task<void> pushAllPending(std::shared_ptr<CancelToken> stop = nullptr);
    // What a push of imported rows did not send.
    struct ImportedPush {
        // Refused, or left without an answer: marked "pending" for a later push.
        QList<qint64> unsent;
        // Gone from the database (removed, or the database emptied) before their turn came,
        // or while their request was on its way, which the emptying aborts: nothing is left
        // to send later.
        QList<qint64> missing;
        bool operator==(const ImportedPush &) const = default;
    };
    // Pushes the given local rows with the status "synced", one at a time, each under a turn
    // of the account's push lane (a stopped lane sends nothing: the row counts as not sent).
    // The rows are the ones the caller has just written (a restore's): one that another push
    // sent while it was there (the sync's walk) is not sent again, and counts as sent.
    // A row that was
    // not sent (refused, or no answer) is marked "pending", so that the pull keeps it and a
    // later push sends it; a row no longer there when its turn comes or its request leaves
    // is counted as missing. Once the database is emptied, the row on its way (its request
    // aborted) and every later one are missing, and nothing more is sent or written. Once
    // another account is active the loop stops: AccountChangedError, the rows not pushed yet
    // left as they are.
    QCoro::Task<ImportedPush> pushImportedTransactions(QList<qint64> localIds);
    // Pushes the transaction when the server says it does not have it (its answer holds no
    // record, or a 404); the counterparty hash under which the server files it. A read that
    // failed tells nothing: its error reaches the caller and nothing is sent; so does the
    // error of the server's list when, without it, the sale may be filed under another hash
    // of the counterparty. The read and the push hold one turn of the account's push lane.
    // The database emptied after the call began (the transaction was read from it):
    // StateError "local_data_wiped", nothing sent. For a sale an earlier push left unsettled,
    // this read is the question: held, its row is settled as settleLostPush settles it; not
    // held within the lane's grace after the lost answer, nothing is sent: StateError
    // "sale_may_be_saved".
    QCoro::Task<QString> ensureLedgerTransaction(Transaction transaction, qint64 localId);

    struct PaymentRequest {
        qint64 amountRials = 0;
        QList<qint64> attachmentFileIds;
        std::optional<QString> bankCode;
        QString counterpartyHash;
        int installmentNumber = 1;
        qint64 localId = 0;
        std::optional<QString> note;
        QDateTime paidAt;
        QString paymentMethod;
        QString trackingNumber;
    };
    // Records a payment on the server; the server's payment, or none when the answer holds
    // none (the caches then stay).
    QCoro::Task<std::optional<InstallmentPaymentRecord>> recordInstallmentPayment(PaymentRequest request);
    // Drops the cached lists (nothing for an empty hash).
    void invalidateSingleTransactionCache(const QString &counterpartyHash, qint64 localId);
    QCoro::Task<void> confirmInstallment(QString counterpartyHash, int installmentNumber, qint64 localId);
    QCoro::Task<void> rejectInstallment(QString counterpartyHash, int installmentNumber, qint64 localId);
    // Sends the transaction's metadata with a status text; a 404 is tried once more under
    // the hash the server files the counterparty by. 402 throws InsufficientBalanceException.
    QCoro::Task<void> updateTransactionMetadata(QString counterpartyHash, qint64 localId, QString status,
                                                Transaction transaction);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    // Holds the service's connections: they go with the service.
    std::unique_ptr<QObject> m_context;
};
