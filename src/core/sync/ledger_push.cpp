// The ledger service's writes: pushes of local transactions, installment payments and
// their confirmation, and the metadata update.

#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_rows.h"
#include "core/network/network_error.h"
#include "core/network/request_options.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"
#include "core/wallet/wallet_refresh_coordinator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

using ledger_sync::SharedState;

namespace {

qint64 rialsOf(double toman) { return std::llround(toman * 10); }

QString utcIso(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// The status text a push sends for a transaction status.
QString pushStatusOf(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::queued: return QStringLiteral("queued");
    case TransactionStatus::synced: return QStringLiteral("synced");
    case TransactionStatus::confirmed: return QStringLiteral("confirmed");
    case TransactionStatus::disputed: return QStringLiteral("disputed");
    case TransactionStatus::pending:
    case TransactionStatus::deletionRequested: break;
    }
    return QStringLiteral("pending");
}

QString pushInstallmentStatusOf(InstallmentStatus status) {
    switch (status) {
    case InstallmentStatus::awaitingApproval: return QStringLiteral("declared");
    case InstallmentStatus::paid: return QStringLiteral("confirmed");
    case InstallmentStatus::overdue: return QStringLiteral("overdue");
    case InstallmentStatus::pending: break;
    }
    return QStringLiteral("pending");
}

OrderedJson installmentObject(int number, qint64 rials, const QDateTime &due, const QString &status) {
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("number"), number);
    json.insert(QStringLiteral("amount_rials"), rials);
    json.insert(QStringLiteral("due_date"), utcIso(due));
    json.insert(QStringLiteral("status"), status);
    return json;
}

// The domain transaction of a local row with its installments (amounts revealed).
QCoro::Task<Transaction> rowToDomain(SharedState shared, LocalTransaction row) {
    Transaction tx = transactionFromRow(row);
    tx.amount = row.amount;
    if (shared->cipher) tx.amount = co_await shared->cipher->revealTxAmount(row.id, row.amount);
    QList<LocalInstallment> rows = co_await shared->database->installmentsDao().getByTransactionId(row.id);
    std::stable_sort(rows.begin(), rows.end(), [](const LocalInstallment &a, const LocalInstallment &b) {
        return a.installmentNumber < b.installmentNumber;
    });
    for (const LocalInstallment &r : std::as_const(rows)) {
        double amount = r.amount;
        if (shared->cipher) amount = co_await shared->cipher->revealInstAmount(r.id, r.amount);
        tx.installments.append(installmentFromRow(r, amount));
    }
    co_return tx;
}

std::optional<int> statusOfError(const NetworkError &error) { return error.statusCode(); }

// A push that starts from local rows reads them, waits, and sends what it read. What it read
// must still be there when it sends, and what the server answers goes nowhere else.
const QString kLocalDataWiped = QStringLiteral("local_data_wiped");
const QString kRowGone = QStringLiteral("transaction_not_found");
// The caller stopped the push: nothing more is sent.
const QString kPushStopped = QStringLiteral("push_stopped");

// The count of wipes of the service's database; a push notes it when it starts.
quint64 wipesOf(const SharedState &shared) { return shared->database ? shared->database->wipeGeneration() : 0; }

// Whether the database was emptied (or has gone) since the push noted `wipes`.
bool wipedSince(const SharedState &shared, quint64 wipes) {
    return !shared->database || shared->database->wipeGeneration() != wipes;
}

void ensureNotWipedSince(const SharedState &shared, quint64 wipes) {
    if (wipedSince(shared, wipes)) throw StateError(kLocalDataWiped);
}

bool isStateError(const std::exception_ptr &failure, const QString &code) {
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return error.code() == code;
    } catch (...) {
    }
    return false;
}

// Whether the database still holds the transaction row (read at once, without a wait).
bool holdsRow(const SharedState &shared, qint64 localId) {
    if (!shared->database) return false;
    LocalTransactionsTable &t = shared->database->localTransactions();
    return t.count(t.id.equals(localId)) > 0;
}

// The account's push lane (its database must still be there).
LedgerPushLane &laneOf(const SharedState &shared) { return LedgerPushLane::of(shared->database.data()); }

// The count of sends of the account's sales so far (see LedgerPushLane::sendCount); a pusher
// notes it when it begins. 0 without a database: nothing is sent then anyway.
quint64 sendsOf(const SharedState &shared) { return shared->database ? laneOf(shared).sendCount() : 0; }

// The account's push lane: the turn every push of its sales is sent under. Without a database
// (gone with its account) there is nothing left to send: StateError "local_data_wiped".
QCoro::Task<LedgerPushLane::Turn> takeTurn(SharedState shared) {
    if (!shared->database) throw StateError(kLocalDataWiped);
    auto taking = laneOf(shared).take();
    co_return co_await std::move(taking);
}

// The server holds the sale whose push lost its answer: its row is settled as a pushed answer
// settles it ("synced", unless the database was emptied since `wipes`), the caches dropped
// and the wallet marked stale.
QCoro::Task<void> settleAsSent(SharedState shared, qint64 localId, QString counterpartyHash, quint64 wipes) {
    if (!wipedSince(shared, wipes)) {
        co_await shared->database->transactionsDao().updateStatus(localId, QStringLiteral("synced"));
        LedgerRecordIdentity::of(shared->database).noteLocalWrite(localId);
        if (!wipedSince(shared, wipes)) laneOf(shared).noteSent(localId, counterpartyHash, LedgerPushLane::Sent::taken);
    }
    shared->invalidate();
    WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
}

// What the server's word on a sale whose push lost its answer settles.
enum class LostPush {
    held,    // the server holds it: the row is settled as sent
    notHeld, // it does not, and the request was lost long enough ago: it may be sent
    mayLand, // it does not yet, but the request was lost too recently to say never
};

// Asks the server whether it holds the sale (see LedgerSyncService::settleLostPush), under
// every hash it may file the counterparty by: the one given first, then the contact's user
// hash; a record that names the counterparty as its seller is not the sale. Only the server's
// own word under each of them is "not held"; a read that failed tells nothing, and its error
// stands. Held, the sale is no longer unsettled in the lane. Not held is not never: read
// within the lane's grace after the answer was lost, the server may still be working on the
// request, so the sale stays unsettled (mayLand); after it, the mark goes. A failed read
// leaves the mark.
QCoro::Task<LostPush> settleLost(SharedState shared, QString counterpartyHash, qint64 localId) {
    const quint64 wipes = wipesOf(shared);
    QCoro::Task<QSet<QString>> looking = ledger_sync::counterpartyKeysOf(shared, counterpartyHash);
    QSet<QString> others = co_await std::move(looking);
    others.remove(counterpartyHash);
    QStringList keys{counterpartyHash};
    QStringList rest(others.begin(), others.end());
    rest.sort();
    keys += rest;
    bool held = false;
    for (const QString &key : std::as_const(keys)) {
        std::optional<LedgerTransactionDto> copy;
        try {
            copy = co_await shared->api.getTransaction(key, localId);
        } catch (const NetworkError &error) {
            if (!isApiNotFound(error)) throw;
        }
        // A record the counterparty sold (to this account) is his own, numbered by his device:
        // it may bear the same local id, and says nothing of this account's sale.
        if (copy && !keys.contains(copy->sellerHash.trimmed())) {
            held = true;
            break;
        }
    }
    if (!held) {
        if (wipedSince(shared, wipes)) co_return LostPush::notHeld;
        if (laneOf(shared).mayStillLand(localId, counterpartyHash)) co_return LostPush::mayLand;
        laneOf(shared).clearUnsettled(localId, counterpartyHash);
        co_return LostPush::notHeld;
    }
    if (!wipedSince(shared, wipes)) laneOf(shared).clearUnsettled(localId, counterpartyHash);
    co_await settleAsSent(shared, localId, counterpartyHash, wipes);
    co_return LostPush::held;
}

// The StateError of a push not sent because an earlier push of the sale lost its answer too
// recently for the server's "not held" to count: the sale may yet be saved by that one.
const QString kSaleMayBeSaved = QStringLiteral("sale_may_be_saved");

// Sends one push under the lane's `turn` and settles the local row with the answer (see
// pushTransaction). The push belongs to the database as it was when `wipes` was noted: once
// it was emptied, nothing is sent (StateError "local_data_wiped", also for a request on its
// way, which is aborted), and an answer that still came writes nothing into it. A sale that
// another push sent after the lane's count of sends was `sentSince` (0: while its row was
// there) is not sent again, whoever pushes: the outcome is that push's, and the row stays as
// it left it. Every push of a sale comes through here, so no pusher skips this check. With
// `fromRow`, the transaction was built from the row `localId`, which must still be there when
// the request leaves (else StateError "transaction_not_found", nothing sent). A stop of the
// lane or of the caller sends nothing (StateError "push_stopped") and aborts the request on
// its way. A push whose request went out and got no answer to go by leaves the sale unsettled
// in the lane; the next push of it first asks the server (see settleLost): held, the row is
// settled as sent and nothing is sent; only the server's word that it does not hold the sale
// sends it, and only once the lane's grace after the lost answer has passed: before, the
// server may still file the earlier request, so nothing is sent, the sale stays unsettled and
// the push fails with StateError "sale_may_be_saved" (the row keeps its status, as after a
// failed read). A failed read sends nothing, and its error stands.
QCoro::Task<LedgerSyncService::PushOutcome> pushOne(SharedState shared, Transaction transaction, qint64 localId,
                                                    std::optional<QString> statusOverride, quint64 wipes,
                                                    quint64 sentSince, bool fromRow, LedgerPushLane::Turn turn,
                                                    std::shared_ptr<CancelToken> stop = nullptr) {
    const std::optional<QString> userHash = co_await ledger_sync::userHashOf(shared);
    if (!userHash) throw StateError(QStringLiteral("user_hash_unavailable"));
    const QString counterpartyHash = transaction.counterpartyHash;
    const std::shared_ptr<CancelToken> &laneStop = turn.stopped();
    const auto lookBeforeSending = [&] {
        shared->owner.ensureCurrent();
        ensureNotWipedSince(shared, wipes);
        if (fromRow && !holdsRow(shared, localId)) throw StateError(kRowGone);
        if ((stop && stop->isCancelled()) || !laneStop || laneStop->isCancelled()) throw StateError(kPushStopped);
    };
    // Within the turn: whether another push sent the sale since the pusher began.
    const auto sentMeanwhile = [&]() -> std::optional<LedgerSyncService::PushOutcome> {
        const std::optional<LedgerPushLane::Sent> sent = laneOf(shared).sentSince(localId, counterpartyHash, sentSince);
        if (!sent) return std::nullopt;
        return *sent == LedgerPushLane::Sent::queued ? LedgerSyncService::PushOutcome::queued
                                                     : LedgerSyncService::PushOutcome::pushed;
    };
    lookBeforeSending();
    if (const std::optional<LedgerSyncService::PushOutcome> sent = sentMeanwhile()) co_return *sent;
    if (laneOf(shared).isUnsettled(localId, counterpartyHash)) {
        auto asking = settleLost(shared, counterpartyHash, localId);
        const LostPush told = co_await std::move(asking);
        if (told == LostPush::held) co_return LedgerSyncService::PushOutcome::pushed;
        if (told == LostPush::mayLand) throw StateError(kSaleMayBeSaved);
    }
    // The last look before the request leaves: no wait comes between it and the sending.
    lookBeforeSending();
    if (const std::optional<LedgerSyncService::PushOutcome> sent = sentMeanwhile()) co_return *sent;
    const QString status = statusOverride ? *statusOverride : pushStatusOf(transaction.status);
    // A wipe while the request is on its way aborts it, and so do the caller's stop and the
    // lane's.
    const auto cancel = std::make_shared<CancelToken>();
    QObject::connect(shared->database.data(), &AppDatabase::wiped, cancel.get(),
                     [token = cancel.get()] { token->cancel(); });
    for (const std::shared_ptr<CancelToken> &stopping : {stop, laneStop})
        if (stopping)
            QObject::connect(stopping.get(), &CancelToken::cancelled, cancel.get(),
                             [token = cancel.get()] { token->cancel(); });
    HttpResponse response;
    try {
        auto send = shared->api.pushTransaction(LedgerSyncService::pushBody(transaction, localId, status), cancel);
        response = co_await std::move(send);
    } catch (const NetworkError &error) {
        // Aborted by the wipe, or failed after it: either way nothing is left to settle.
        ensureNotWipedSince(shared, wipes);
        if (statusOfError(error) == 402) throw InsufficientBalanceException::instance();
        if (LedgerSyncService::answerLost(std::current_exception()))
            laneOf(shared).markUnsettled(localId, counterpartyHash);
        throw;
    }
    const LedgerSyncService::PushOutcome outcome =
        response.statusCode == 202 ? LedgerSyncService::PushOutcome::queued : LedgerSyncService::PushOutcome::pushed;
    if (wipedSince(shared, wipes)) {
        // The server took it before the abort could stop it, and the caller is told so; the
        // row the answer is for went with everything else, and nothing is written back.
        shared->invalidate();
        WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
        co_return outcome;
    }
    if (outcome == LedgerSyncService::PushOutcome::queued) {
        // Accepted and queued by the server: nothing to undo, the row waits as "queued".
        co_await shared->database->transactionsDao().updateStatus(localId, QStringLiteral("queued"));
        LedgerRecordIdentity::of(shared->database).noteLocalWrite(localId);
        if (!wipedSince(shared, wipes))
            laneOf(shared).noteSent(localId, counterpartyHash, LedgerPushLane::Sent::queued);
        co_return LedgerSyncService::PushOutcome::queued;
    }
    const QString stored = status == QLatin1String("pending") ? QStringLiteral("synced") : status;
    co_await shared->database->transactionsDao().updateStatus(localId, stored);
    // A list asked for before this push does not hold the row yet.
    LedgerRecordIdentity::of(shared->database).noteLocalWrite(localId);
    if (!wipedSince(shared, wipes)) laneOf(shared).noteSent(localId, counterpartyHash, LedgerPushLane::Sent::taken);
    shared->invalidate();
    WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
    co_return LedgerSyncService::PushOutcome::pushed;
}

QCoro::Task<void> sendMetadata(SharedState shared, QString counterpartyHash, qint64 localId, QString status,
                               Transaction transaction) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_id"), localId);
    body.insert(QStringLiteral("counterparty_hash"), counterpartyHash);
    body.insert(QStringLiteral("type"),
                transaction.type == TransactionType::credit ? QStringLiteral("credit") : QStringLiteral("debit"));
    body.insert(QStringLiteral("transaction_date"), utcIso(transaction.transactionDate));
    body.insert(QStringLiteral("status"), status);
    co_await shared->api.updateMetadata(std::move(body));
}

// Confirms or rejects a declared payment; the cached lists go once the server took it.
QCoro::Task<void> answerDeclaredPayment(SharedState shared, bool confirm, QString counterpartyHash,
                                        int installmentNumber, qint64 localId) {
    if (confirm)
        co_await shared->api.confirmInstallment(counterpartyHash, installmentNumber, localId);
    else
        co_await shared->api.rejectInstallment(counterpartyHash, installmentNumber, localId);
    shared->invalidate();
}

} // namespace

OrderedJson LedgerSyncService::pushBody(const Transaction &transaction, qint64 localId, const QString &status) {
    OrderedJson lineItems = OrderedJson::array();
    for (const TransactionLineItem &item : transaction.lineItems) lineItems.append(item.toJson());
    OrderedJson installments = OrderedJson::array();
    if (transaction.installments.isEmpty()) {
        installments.append(
            installmentObject(1, rialsOf(transaction.amount), transaction.transactionDate, QStringLiteral("pending")));
    } else {
        for (const Installment &i : transaction.installments)
            installments.append(
                installmentObject(i.number, rialsOf(i.amount), i.dueDate, pushInstallmentStatusOf(i.status)));
    }
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_id"), localId);
    body.insert(QStringLiteral("counterparty_hash"), transaction.counterpartyHash);
    body.insert(QStringLiteral("type"),
                transaction.type == TransactionType::credit ? QStringLiteral("credit") : QStringLiteral("debit"));
    body.insert(QStringLiteral("business_type"), toWire(transaction.businessType));
    body.insert(QStringLiteral("line_items"), std::move(lineItems));
    body.insert(QStringLiteral("amount_rials"), rialsOf(transaction.amount));
    body.insert(QStringLiteral("description"), transaction.description.value_or(QString()));
    body.insert(QStringLiteral("transaction_date"), utcIso(transaction.transactionDate));
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("installments"), std::move(installments));
    return body;
}

QCoro::Task<LedgerSyncService::PushOutcome> LedgerSyncService::pushTransaction(Transaction transaction, qint64 localId,
                                                                               std::optional<QString> statusOverride,
                                                                               LedgerPushLane::Turn turn) {
    const SharedState shared = m_shared;
    const quint64 wipes = wipesOf(shared);
    if (!turn.holds()) turn = co_await takeTurn(shared);
    // A send of the sale while its row was there, by any push, counts.
    auto pushing =
        pushOne(shared, std::move(transaction), localId, std::move(statusOverride), wipes, 0, false, std::move(turn));
    co_return co_await std::move(pushing);
}

QCoro::Task<LedgerPushLane::Turn> LedgerSyncService::takePushTurn() { return takeTurn(m_shared); }

bool LedgerSyncService::answerLost(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError &error) {
        if (error.causeAs<OnlineRequiredException>()) return false; // refused before it left
        // The client's own verdict, a gateway's error in place of the answer included.
        if (error.outcomeUnknown()) return true;
        const std::optional<int> status = error.statusCode();
        return !status || (*status >= 200 && *status <= 299);
    } catch (...) {
    }
    return false;
}

QCoro::Task<bool> LedgerSyncService::settleLostPush(QString counterpartyHash, qint64 localId) {
    auto asking = settleLost(m_shared, std::move(counterpartyHash), localId);
    const LostPush told = co_await std::move(asking);
    co_return told == LostPush::held;
}

QCoro::Task<void> LedgerSyncService::pushAllPending(std::shared_ptr<CancelToken> stop) {
    return ledger_sync::pushAllPending(m_shared, std::move(stop));
}

QCoro::Task<void> ledger_sync::pushAllPending(SharedState shared, std::shared_ptr<CancelToken> stop) {
    shared->owner.ensureCurrent();
    const auto stopped = [&stop] { return stop && stop->isCancelled(); };
    // The rows below are this database's as it is now: once it is emptied, none of them is
    // sent any more, whatever the list still names.
    const quint64 wipes = wipesOf(shared);
    // What another push sends from now on is not sent again by this walk.
    const quint64 sends = sendsOf(shared);
    const QList<LocalTransaction> rows = co_await shared->database->transactionsDao().getPendingSync();
    for (const LocalTransaction &listed : rows) {
        // Every wait of the loop may have seen another account become active, or the
        // database emptied.
        shared->owner.ensureCurrent();
        if (wipedSince(shared, wipes) || stopped()) co_return;
        // Rows that came from the server are the server's already, whatever their status.
        if (LedgerRecordIdentity::of(shared->database).cameFromServer(listed.id)) continue;
        // One push of the account's sales at a time: another one (a save, another walk)
        // may be sending this very row now. Stopped, nothing more is sent.
        LedgerPushLane::Turn turn;
        try {
            turn = co_await takeTurn(shared);
        } catch (const StateError &) {
            co_return;
        }
        shared->owner.ensureCurrent();
        if (wipedSince(shared, wipes) || stopped()) co_return;
        // Read again within the turn: a row removed since the list was read is not sent, nor
        // one another push has sent meanwhile (its status is no longer the one listed), and
        // the sale goes out as its rows are now, never rebuilt around rows that are gone.
        const std::optional<LocalTransaction> row = co_await shared->database->transactionsDao().getById(listed.id);
        if (!row || row->status != listed.status) continue;
        if (LedgerRecordIdentity::of(shared->database).cameFromServer(row->id)) continue;
        Transaction tx = co_await rowToDomain(shared, *row);
        try {
            auto pushing =
                pushOne(shared, std::move(tx), row->id, std::nullopt, wipes, sends, true, std::move(turn), stop);
            co_await std::move(pushing);
        } catch (const AccountChangedError &) {
            throw;
        } catch (...) {
            // Stopped: the request on its way was aborted, and no other one starts.
            if (stopped() || !shared->database || LedgerPushLane::of(shared->database.data()).isStopped()) co_return;
            if (isStateError(std::current_exception(), kLocalDataWiped)) {
                // Another account active by now still says so, as at every other step.
                shared->owner.ensureCurrent();
                co_return;
            }
        }
    }
}

QCoro::Task<LedgerSyncService::ImportedPush> LedgerSyncService::pushImportedTransactions(QList<qint64> localIds) {
    const SharedState shared = m_shared;
    const quint64 wipes = wipesOf(shared);
    ImportedPush result;
    for (qsizetype i = 0; i < localIds.size(); ++i) {
        const qint64 id = localIds.at(i);
        // Every wait of the loop may have seen another account become active.
        shared->owner.ensureCurrent();
        if (wipedSince(shared, wipes)) {
            // Emptied meanwhile: none of the rest is there to send, now or later.
            result.missing += localIds.mid(i);
            break;
        }
        // One push of the account's sales at a time: the row is read within the turn, as the
        // push before left it. A stopped lane sends nothing (the row then waits as "pending").
        std::exception_ptr failure;
        LedgerPushLane::Turn turn;
        try {
            turn = co_await takeTurn(shared);
        } catch (const StateError &) {
            failure = std::current_exception();
        }
        if (!failure) {
            const std::optional<LocalTransaction> row = co_await shared->database->transactionsDao().getById(id);
            if (!row) {
                // Written, then removed before it could be sent: it reached no one.
                result.missing.append(id);
                continue;
            }
            Transaction tx = co_await rowToDomain(shared, *row);
            try {
                // The rows were written by the import for this push: a send of one by any other
                // push while it was there (the sync's walk) is not made again.
                auto pushing =
                    pushOne(shared, std::move(tx), id, QStringLiteral("synced"), wipes, 0, true, std::move(turn));
                co_await std::move(pushing);
            } catch (const AccountChangedError &) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        turn.release();
        if (!failure) continue;
        // A push refused because another account became active on its way leaves the row.
        shared->owner.ensureCurrent();
        if (isStateError(failure, kRowGone) || wipedSince(shared, wipes) || !holdsRow(shared, id)) {
            // Gone from the database before an answer came: nothing is left to send later.
            result.missing.append(id);
            continue;
        }
        result.unsent.append(id);
        co_await shared->database->transactionsDao().updateStatus(id, QStringLiteral("pending"));
        LedgerRecordIdentity::of(shared->database).noteLocalWrite(id);
    }
    co_return result;
}

QCoro::Task<QString> LedgerSyncService::ensureLedgerTransaction(Transaction transaction, qint64 localId) {
    const SharedState shared = m_shared;
    // The sale was read from the database as it is now: emptied while the server is asked
    // for its copy, it is not sent.
    const quint64 wipes = wipesOf(shared);
    // The question and the push it may lead to are one step of the account's push lane: no
    // other push of the sale comes between the server's answer and this one's.
    LedgerPushLane::Turn turn = co_await takeTurn(shared);
    const ledger_sync::LedgerHashResolution resolution =
        co_await ledger_sync::resolveLedgerHash(shared, localId, transaction.counterpartyHash);
    const QString hash = resolution.hash;
    // Only the server's own word that it does not hold the sale (no record in its answer, or
    // its JSON 404) leads to a push; a read that failed tells nothing, and its error stands.
    std::optional<LedgerTransactionDto> remote;
    if (!hash.isEmpty()) {
        try {
            remote = co_await shared->api.getTransaction(hash, localId);
        } catch (const NetworkError &error) {
            if (!isApiNotFound(error)) throw;
        }
    }
    // The read also tells what an earlier push of the sale that lost its answer did.
    const QString fallback = transaction.counterpartyHash;
    const bool unsettled = !wipedSince(shared, wipes) && laneOf(shared).isUnsettled(localId, fallback);
    if (remote) {
        if (unsettled) {
            laneOf(shared).clearUnsettled(localId, fallback);
            co_await settleAsSent(shared, localId, fallback, wipes);
        }
        co_return hash;
    }
    // Without the server's list the sale may be filed under another hash of the counterparty
    // (a contact's user hash): "not under this one" does not say "not held".
    if (resolution.unread) std::rethrow_exception(resolution.unread);
    if (unsettled) {
        // Not held yet, read too soon after the lost answer: that push may still be filed.
        if (laneOf(shared).mayStillLand(localId, fallback)) throw StateError(kSaleMayBeSaved);
        laneOf(shared).clearUnsettled(localId, fallback);
    }
    auto pushing = pushOne(shared, std::move(transaction), localId, QStringLiteral("synced"), wipes, sendsOf(shared),
                           false, std::move(turn));
    co_await std::move(pushing);
    invalidateLedgerCache();
    co_return co_await resolveCounterpartyHashForLedger(localId, fallback);
}

QCoro::Task<std::optional<InstallmentPaymentRecord>> LedgerSyncService::recordInstallmentPayment(
    PaymentRequest request) {
    const SharedState shared = m_shared;
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_id"), request.localId);
    body.insert(QStringLiteral("counterparty_hash"), request.counterpartyHash);
    body.insert(QStringLiteral("installment_number"), request.installmentNumber);
    body.insert(QStringLiteral("amount_rials"), request.amountRials);
    body.insert(QStringLiteral("bank_code"), request.bankCode ? OrderedJson(*request.bankCode) : OrderedJson(nullptr));
    body.insert(QStringLiteral("payment_method"), request.paymentMethod);
    body.insert(QStringLiteral("tracking_number"), request.trackingNumber);
    body.insert(QStringLiteral("paid_at"), utcIso(request.paidAt));
    body.insert(QStringLiteral("note"), request.note ? OrderedJson(*request.note) : OrderedJson(nullptr));
    if (!request.attachmentFileIds.isEmpty()) {
        OrderedJson ids = OrderedJson::array();
        for (const qint64 id : std::as_const(request.attachmentFileIds)) ids.append(id);
        body.insert(QStringLiteral("attachment_file_ids"), std::move(ids));
    }
    auto send = shared->api.recordInstallmentPayment(std::move(body));
    const std::optional<QJsonObject> payment = co_await std::move(send);
    if (!payment) co_return std::nullopt;
    invalidateSingleTransactionCache(request.counterpartyHash, request.localId);
    invalidateLedgerCache();
    co_return InstallmentPaymentRecord::fromJson(*payment);
}

void LedgerSyncService::invalidateSingleTransactionCache(const QString &counterpartyHash, qint64 localId) {
    Q_UNUSED(localId) // the cached lists are whole lists: one transaction drops them all
    if (counterpartyHash.isEmpty()) return;
    m_shared->invalidate();
}

QCoro::Task<void> LedgerSyncService::confirmInstallment(QString counterpartyHash, int installmentNumber,
                                                        qint64 localId) {
    co_await answerDeclaredPayment(m_shared, true, counterpartyHash, installmentNumber, localId);
}

QCoro::Task<void> LedgerSyncService::rejectInstallment(QString counterpartyHash, int installmentNumber,
                                                       qint64 localId) {
    co_await answerDeclaredPayment(m_shared, false, counterpartyHash, installmentNumber, localId);
}

QCoro::Task<void> LedgerSyncService::updateTransactionMetadata(QString counterpartyHash, qint64 localId, QString status,
                                                               Transaction transaction) {
    const SharedState shared = m_shared;
    const std::optional<QString> userHash = co_await ledger_sync::userHashOf(shared);
    if (!userHash) throw StateError(QStringLiteral("user_hash_unavailable"));
    const QString trimmed = counterpartyHash.trimmed();
    if (trimmed.isEmpty()) throw StateError(QStringLiteral("counterparty_hash_required"));
    std::optional<NetworkError> notFound;
    try {
        co_await sendMetadata(shared, trimmed, localId, status, transaction);
    } catch (const NetworkError &error) {
        const std::optional<int> code = statusOfError(error);
        if (code == 402) throw InsufficientBalanceException::instance();
        if (code != 404) throw;
        notFound = error;
    }
    if (notFound) {
        const QString found = co_await resolveCounterpartyHashForUi(trimmed);
        const QString resolved = found.trimmed();
        if (resolved.isEmpty() || resolved == trimmed) throw *notFound;
        co_await sendMetadata(shared, resolved, localId, status, transaction);
    }
    invalidateLedgerCache();
    WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
}
