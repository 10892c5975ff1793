// The transaction repository's installment payments: recording or declaring a payment,
// the answer to a declared payment, and the wallet's schedule rows that follow the ledger.

#include "features/seller/data/repositories/transaction_repo_internal.h"

#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/database/app_database.h"
#include "core/domain/installment_payment_draft.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/network_error.h"
#include "core/sync/ledger_api.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/wallet/data/installments_api.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace transaction_repo;

namespace {

// A list of the wallet that failed in a way the ledger can stand in for: 401, 403, 502, 503
// and 504 answers, and failures that are not the HTTP client's. Others are rethrown.
void absorbListFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError &error) {
        const int status = error.statusCode().value_or(0);
        if (status == 401 || status == 403 || status == 502 || status == 503 || status == 504) return;
        throw;
    } catch (...) {
    }
}

// One wallet list: its rows, or its failure when absorbListFailure lets it through (the
// list is then unread, which says nothing of the rows the wallet holds).
struct ListedRows {
    QList<ServerInstallment> rows;
    std::exception_ptr unread;
};

QCoro::Task<ListedRows> tolerantList(QCoro::Task<QList<ServerInstallment>> list) {
    ListedRows listed;
    try {
        listed.rows = co_await std::move(list);
        co_return listed;
    } catch (...) {
        listed.unread = std::current_exception();
    }
    absorbListFailure(listed.unread);
    co_return listed;
}

// Whether the wallet refused a follow-up because it already has that state.
bool walletFollowUpAlreadyHandled(const NetworkError &error) {
    const int status = error.statusCode().value_or(0);
    if (status == 404 || status == 409) return true;
    if (status != 422) return false;
    QString message = error.message();
    const QJsonValue data = error.responseData();
    if (data.isObject()) {
        const QJsonValue field = data.toObject().value(QStringLiteral("error"));
        if (field.isString())
            message = field.toString();
        else if (!field.isNull() && !field.isUndefined())
            message = QString::fromUtf8(QJsonDocument::fromVariant(field.toVariant()).toJson(QJsonDocument::Compact));
    }
    // The server's English text is read before the translation too: translating it would
    // hide "not awaiting".
    for (const QString &text : {message, mapApiError(message)})
        for (const QStringView marker :
             {QStringView(u"یافت نشد"), QStringView(u"تأیید فروشنده نیست"), QStringView(u"not awaiting")})
            if (text.contains(marker)) return true;
    return false;
}

QList<ServerInstallment> filterBySeller(const QList<ServerInstallment> &rows, const QString &key) {
    const QString wanted = key.trimmed();
    if (wanted.isEmpty()) return rows;
    QList<ServerInstallment> kept;
    for (const ServerInstallment &row : rows) {
        const QString seller = row.sellerHash.trimmed();
        if (seller.isEmpty() || seller == wanted) kept.append(row);
    }
    return kept;
}

// By installment number: the first list's rows (a later one of a number replacing the
// earlier in place), then the second's new numbers; a second row with an id replaces a
// first row without one.
QList<ServerInstallment> unionByNumber(const QList<ServerInstallment> &first, const QList<ServerInstallment> &second) {
    QList<ServerInstallment> out;
    const auto indexOf = [&out](int number) {
        for (qsizetype i = 0; i < out.size(); ++i)
            if (out[i].installmentNumber == number) return i;
        return qsizetype(-1);
    };
    for (const ServerInstallment &row : first) {
        const qsizetype at = indexOf(row.installmentNumber);
        if (at < 0)
            out.append(row);
        else
            out[at] = row;
    }
    for (const ServerInstallment &row : second) {
        const qsizetype at = indexOf(row.installmentNumber);
        if (at < 0)
            out.append(row);
        else if (out[at].id < 1 && row.id > 0)
            out[at] = row;
    }
    return out;
}

QCoro::Task<bool> sellerSide(PartsPtr parts) { co_return co_await parts->ledger->isSellerOrAdminJwt(); }

// The seller hash by which the wallet rows of a transaction are kept. A seller's own rows
// carry its own hash; a buyer's rows carry the transaction's seller.
QCoro::Task<QString> sellerKeyForWallet(PartsPtr parts, bool seller, LedgerKey transaction) {
    if (seller) {
        const std::optional<QString> own = co_await parts->ledger->currentUserHash();
        co_return own.value_or(QString());
    }
    const QString counterpartyHash = transaction.counterpartyHash();
    const QString resolved =
        co_await parts->ledger->resolveCounterpartyHashForLedger(transaction.localId(), counterpartyHash);
    if (!resolved.isEmpty()) co_return resolved;
    if (counterpartyHash.isEmpty()) co_return QString();
    const std::optional<db::Contact> contact =
        co_await parts->local->database()->contactsDao().getByHashId(counterpartyHash);
    if (contact && contact->userHash && !contact->userHash->isEmpty()) co_return *contact->userHash;
    co_return counterpartyHash;
}

// The ledger's installments of the transaction as schedule rows without a schedule id.
QCoro::Task<QList<ServerInstallment>> ledgerInstallmentsAsServer(PartsPtr parts, QString ledgerHash,
                                                                 qint64 transactionId) {
    QList<ServerInstallment> rows;
    if (ledgerHash.isEmpty()) co_return rows;
    const std::optional<LedgerTransactionDto> record =
        co_await parts->ledger->fetchRemoteTransaction(ledgerHash, transactionId);
    if (!record) co_return rows;
    for (const LedgerInstallmentDto &installment : record->installments) {
        ServerInstallment row;
        row.sellerHash = record->sellerHash;
        row.buyerHash = record->buyerHash;
        row.installmentNumber = installment.number;
        row.amountRials = installment.amountRials;
        row.dueDate = installment.dueDate;
        row.status = installment.status;
        row.localTransactionId = transactionId;
        row.transactionIsCredit = true;
        rows.append(row);
    }
    co_return rows;
}

// The rows of one transaction as the signed-in side sees them (the wallet's, or the ledger's
// installments with id 0 when the wallet lists none), and the failure of the first wallet
// list that failed as absorbListFailure allows: the wallet's own rows are then not known.
struct ServerRows {
    QList<ServerInstallment> rows;
    std::exception_ptr walletUnread;
};

QCoro::Task<ServerRows> fetchServerInstallments(PartsPtr parts, bool seller, QString key, QString walletHash,
                                                LedgerKey transaction) {
    const qint64 transactionId = transaction.localId();
    const QString counterpartyHash = transaction.counterpartyHash();
    ServerRows out;
    QCoro::Task<ListedRows> listing = tolerantList(parts->installments->listForSeller(walletHash, transactionId));
    const ListedRows listed = co_await std::move(listing);
    out.walletUnread = listed.unread;
    out.rows = filterBySeller(listed.rows, key);
    if (!seller && !key.isEmpty()) {
        QCoro::Task<ListedRows> owning = tolerantList(parts->installments->listForBuyerTransaction(transactionId, key));
        const ListedRows own = co_await std::move(owning);
        if (!out.walletUnread) out.walletUnread = own.unread;
        out.rows = unionByNumber(out.rows, own.rows);
    }
    if (!out.rows.isEmpty()) co_return out;
    // The ledger files the record under the counterparty: for a seller that is the buyer.
    QString ledgerHash = key;
    if (seller) ledgerHash = co_await parts->ledger->resolveCounterpartyHashForLedger(transactionId, counterpartyHash);
    out.rows = co_await ledgerInstallmentsAsServer(parts, ledgerHash, transactionId);
    co_return out;
}

// The rows above kept to the transaction's seller; errors on the way reach the caller.
QCoro::Task<ServerRows> serverRowsOf(PartsPtr parts, QString walletHash, LedgerKey transaction) {
    if (!transaction.isValid()) co_return ServerRows();
    const bool seller = co_await sellerSide(parts);
    QString key = co_await sellerKeyForWallet(parts, seller, transaction);
    if (key.isEmpty()) key = transaction.counterpartyHash();
    ServerRows fetched = co_await fetchServerInstallments(parts, seller, key, walletHash, transaction);
    fetched.rows = filterBySeller(fetched.rows, key);
    co_return fetched;
}

// The rows to show; never fails (a failure gives none, a wallet list that failed leaves the
// ledger's installments to stand in).
QCoro::Task<QList<ServerInstallment>> serverInstallmentsOf(PartsPtr parts, QString walletHash, LedgerKey transaction) {
    try {
        const ServerRows fetched = co_await serverRowsOf(parts, walletHash, transaction);
        co_return fetched.rows;
    } catch (...) {
        co_return QList<ServerInstallment>();
    }
}

// The wallet's schedule row of one installment, with a schedule id; none only when the wallet
// answered without one. A read that failed on the way (a wallet list, the seller's key)
// throws: it says nothing of what the wallet holds.
QCoro::Task<std::optional<ServerInstallment>> resolveServerInstallment(PartsPtr parts, QString walletHash,
                                                                       int installmentNumber, LedgerKey transaction) {
    const ServerRows fetched = co_await serverRowsOf(parts, walletHash, transaction);
    for (const ServerInstallment &candidate : fetched.rows)
        if (candidate.installmentNumber == installmentNumber && candidate.id > 0) co_return candidate;
    if (fetched.walletUnread) std::rethrow_exception(fetched.walletUnread);
    co_return std::nullopt;
}

// The schedule row of the installment; when the wallet answered that it has none, the
// transaction's schedules are created first. None when it still has none (a failure of the
// creation included). Throws when the wallet's rows cannot be read: nothing is created on
// the strength of a read that failed.
QCoro::Task<std::optional<ServerInstallment>> tryResolveWalletInstallment(PartsPtr parts, QString walletHash,
                                                                          LedgerKey transaction, int number) {
    std::optional<ServerInstallment> found = co_await resolveServerInstallment(parts, walletHash, number, transaction);
    if (found) co_return found;
    try {
        const std::optional<qint64> row = co_await localRowOf(parts, transaction);
        std::optional<Transaction> tx;
        if (row) tx = co_await parts->local->getTransactionById(*row);
        if (tx && tx->hasInstallments()) {
            co_await syncInstallmentsToServer(parts, transaction.localId(), *tx, walletHash);
            found = co_await resolveServerInstallment(parts, walletHash, number, transaction);
        }
    } catch (...) {
        found.reset();
    }
    co_return found;
}

bool awaitsApproval(const ServerInstallment &row) {
    return InstallmentStatusUtil::fromWire(row.status) == InstallmentStatus::awaitingApproval;
}

bool isPaid(const ServerInstallment &row) {
    return InstallmentStatusUtil::fromWire(row.status) == InstallmentStatus::paid;
}

// The ledger's state of the installment, from the server's copy of the transaction; none when
// the copy lists no installment of that number. Throws when no copy comes (the read failed,
// or the server no longer holds the transaction): that says nothing of the state.
QCoro::Task<std::optional<InstallmentStatus>> ledgerStatusOf(PartsPtr parts, QString ledgerHash, int installmentNumber,
                                                             qint64 transactionId) {
    const std::optional<LedgerTransactionDto> record =
        co_await parts->ledger->fetchRemoteTransaction(ledgerHash, transactionId);
    if (!record) throw StateError(QStringLiteral("ledger_copy_unread"));
    for (const LedgerInstallmentDto &installment : record->installments)
        if (installment.number == installmentNumber) co_return InstallmentStatusUtil::fromWire(installment.status);
    co_return std::nullopt;
}

QCoro::Task<void> declareOnWallet(PartsPtr parts, qint64 scheduleId) {
    try {
        co_await parts->installments->declarePayment(scheduleId);
    } catch (const NetworkError &error) {
        const int status = error.statusCode().value_or(0);
        if (status != 409 && status != 422) throw;
    }
}

// Brings a schedule row to paid as the ledger already has it: declared first unless it
// already awaits approval, then confirmed. The ledger checked who may confirm; the wallet
// only mirrors it.
QCoro::Task<void> confirmOnWallet(PartsPtr parts, ServerInstallment row) {
    if (isPaid(row)) co_return;
    if (!awaitsApproval(row)) {
        try {
            co_await declareOnWallet(parts, row.id);
        } catch (...) {
        }
    }
    co_await parts->installments->confirmPayment(row.id);
}

QString owedConfirmationKey(const QString &walletBuyer, const LedgerKey &transaction, int installmentNumber) {
    return walletBuyer + QLatin1Char('|') + QString::number(transaction.localId()) + QLatin1Char('|') +
           transaction.counterpartyHash() + QLatin1Char('|') + QString::number(installmentNumber);
}

// The first wait before a failed wallet confirmation is tried again, and the longest one.
constexpr std::chrono::milliseconds kWalletConfirmationFirstRetry = std::chrono::seconds(30);
constexpr std::chrono::milliseconds kWalletConfirmationLongestRetry = std::chrono::minutes(10);

QCoro::Task<void> confirmOwedOnWallet(PartsPtr parts);

// Arms the next try while confirmations are owed, each wait twice the one before up to the
// longest; the first try of a new spell waits the shortest again. The timer belongs to the
// repository's parts, so the tries end with the account's repository.
void scheduleWalletConfirmationRetry(const PartsPtr &parts) {
    if (parts->walletConfirmationsOwed.isEmpty()) {
        parts->walletRetryDelay = std::chrono::milliseconds(0);
        return;
    }
    if (!parts->walletRetryTimer) {
        parts->walletRetryTimer = Clock::instance().createTimer();
        parts->walletRetryTimer->setSingleShot(true);
        const std::weak_ptr<TransactionRepositoryImpl::Parts> weak = parts;
        QObject::connect(parts->walletRetryTimer.get(), &ClockTimer::timeout, parts->walletRetryTimer.get(), [weak] {
            if (const PartsPtr alive = weak.lock())
                runDetached(confirmOwedOnWallet(alive), QStringLiteral("wallet confirmation"));
        });
    }
    if (parts->walletRetryTimer->isActive()) return;
    parts->walletRetryDelay = parts->walletRetryDelay.count() == 0
                                  ? kWalletConfirmationFirstRetry
                                  : std::min(parts->walletRetryDelay * 2, kWalletConfirmationLongestRetry);
    parts->walletRetryTimer->start(parts->walletRetryDelay);
}

// The ledger has the installment as paid and the wallet did not take its confirmation: it
// is tried again later rather than dropped.
void oweWalletConfirmation(const PartsPtr &parts, const QString &walletBuyer, const LedgerKey &transaction,
                           int installmentNumber) {
    parts->walletConfirmationsOwed.insert(owedConfirmationKey(walletBuyer, transaction, installmentNumber),
                                          {walletBuyer, transaction, installmentNumber, QString()});
    scheduleWalletConfirmationRetry(parts);
}

// A payment was recorded and the ledger's copy could not be read to tell the wallet which
// state to take: the ledger's state is read again at the later try, which then sends it.
void oweWalletFollowUp(const PartsPtr &parts, const QString &walletBuyer, const LedgerKey &transaction,
                       int installmentNumber, const QString &ledgerHash) {
    parts->walletConfirmationsOwed.insert(owedConfirmationKey(walletBuyer, transaction, installmentNumber),
                                          {walletBuyer, transaction, installmentNumber, ledgerHash});
    scheduleWalletConfirmationRetry(parts);
}

// The later try of a recorded payment's wallet step: the schedule follows the ledger's state
// as it is now. Paid there: declared and confirmed; a payment still awaiting approval there:
// declared; anything else (refused since) leaves the schedule as it is, and so does a wallet
// that answers without a schedule for it. Throws when the wallet's rows or the ledger's copy
// cannot be read, or the wallet refuses.
QCoro::Task<void> followLedgerOnWallet(PartsPtr parts, TransactionRepositoryImpl::Parts::OwedConfirmation owed) {
    auto resolving = resolveServerInstallment(parts, owed.walletBuyerHash, owed.installmentNumber, owed.transaction);
    const std::optional<ServerInstallment> row = co_await std::move(resolving);
    if (!row) co_return;
    auto reading = ledgerStatusOf(parts, owed.ledgerHashToRead, owed.installmentNumber, owed.transaction.localId());
    const std::optional<InstallmentStatus> status = co_await std::move(reading);
    if (status == InstallmentStatus::paid)
        co_await confirmOnWallet(parts, *row);
    else if (status == InstallmentStatus::awaitingApproval)
        co_await declareOnWallet(parts, row->id);
}

// Tries every owed step once more; one the wallet took (or whose schedule it no longer has,
// even after creating them) is no longer owed.
QCoro::Task<void> confirmOwedOnWallet(PartsPtr parts) {
    const QHash<QString, TransactionRepositoryImpl::Parts::OwedConfirmation> owed = parts->walletConfirmationsOwed;
    for (auto it = owed.cbegin(); it != owed.cend(); ++it) {
        const TransactionRepositoryImpl::Parts::OwedConfirmation confirmation = it.value();
        bool settled = false;
        try {
            if (!confirmation.ledgerHashToRead.isEmpty()) {
                auto following = followLedgerOnWallet(parts, confirmation);
                co_await std::move(following);
            } else {
                auto resolving = tryResolveWalletInstallment(parts, confirmation.walletBuyerHash,
                                                             confirmation.transaction, confirmation.installmentNumber);
                const std::optional<ServerInstallment> row = co_await std::move(resolving);
                if (row) co_await confirmOnWallet(parts, *row);
            }
            settled = true;
        } catch (...) {
        }
        // A step owed anew while this try ran (another payment's) stays owed.
        if (settled && parts->walletConfirmationsOwed.value(it.key()) == confirmation)
            parts->walletConfirmationsOwed.remove(it.key());
    }
    scheduleWalletConfirmationRetry(parts);
}

// The wallet's side of a recorded payment: declared on the schedule, and confirmed as well
// when the ledger took the payment as paid at once (a confirmation the wallet refuses is
// tried again later). When the ledger's copy cannot be read, no state is chosen on a guess:
// the later try reads the ledger again and sends the state it holds then.
QCoro::Task<void> declareOnServerIfPossible(PartsPtr parts, QString walletBuyer, int installmentNumber,
                                            LedgerKey transaction, QString ledgerHash) {
    const std::optional<ServerInstallment> row =
        co_await resolveServerInstallment(parts, walletBuyer, installmentNumber, transaction);
    if (!row) throw StateError(QStringLiteral("wallet_installment_not_found"));
    std::optional<InstallmentStatus> status;
    bool read = false;
    try {
        auto reading = ledgerStatusOf(parts, ledgerHash, installmentNumber, transaction.localId());
        status = co_await std::move(reading);
        read = true;
    } catch (...) {
    }
    if (!read) {
        oweWalletFollowUp(parts, walletBuyer, transaction, installmentNumber, ledgerHash);
        co_return;
    }
    if (status == InstallmentStatus::paid) {
        bool confirmed = false;
        try {
            co_await confirmOnWallet(parts, *row);
            confirmed = true;
        } catch (...) {
        }
        if (!confirmed) oweWalletConfirmation(parts, walletBuyer, transaction, installmentNumber);
        co_return;
    }
    co_await declareOnWallet(parts, row->id);
}

// A declared payment is answered only while it awaits approval, and only by the party that
// did not record or declare it.
QCoro::Task<void> requireAnswerable(TransactionRepositoryImpl *repository, PartsPtr parts, LedgerKey transaction,
                                    Installment installment) {
    const std::optional<Transaction> tx = co_await repository->getById(transaction);
    if (!tx) throw StateError(QStringLiteral("transaction_not_found"));
    const auto current = std::find_if(tx->installments.cbegin(), tx->installments.cend(),
                                      [&installment](const Installment &i) { return i.number == installment.number; });
    if (current == tx->installments.cend()) throw StateError(QStringLiteral("installment_not_found"));
    if (current->status != InstallmentStatus::awaitingApproval)
        throw StateError(QStringLiteral("installment_not_awaiting_approval"));
    const bool seller = co_await sellerSide(parts);
    const QString ownRole = seller ? QStringLiteral("seller") : QStringLiteral("buyer");
    for (const InstallmentPaymentRecord &payment : tx->payments)
        if (payment.installmentNumber == installment.number && payment.recordedByRole.trimmed() == ownRole)
            throw StateError(QStringLiteral("payment_answer_not_allowed"));
}

// Which installment payment a lost answer is remembered under.
QString unsettledPaymentKey(const QString &ledgerHash, qint64 localId, int installmentNumber) {
    return ledgerHash + QLatin1Char(':') + QString::number(localId) + QLatin1Char(':') +
           QString::number(installmentNumber);
}

// Takes `payment` out of `known` when it is one of them: the same id, or, for a payment
// without one, the same record.
bool takeKnownPayment(QList<QJsonObject> &known, const QJsonObject &payment) {
    const QJsonValue id = payment.value(QStringLiteral("id"));
    const bool hasId = !id.isUndefined() && !id.isNull();
    for (qsizetype i = 0; i < known.size(); ++i) {
        if (hasId ? known.at(i).value(QStringLiteral("id")) != id : known.at(i) != payment) continue;
        known.removeAt(i);
        return true;
    }
    return false;
}

// The server's copy of the sale filed under `ledgerHash` as given (the list is not read):
// none when the server says it holds none (no record in its answer, or the API's 404). A read
// that failed otherwise says nothing of what it holds: its error reaches the caller.
QCoro::Task<std::optional<LedgerTransactionDto>> serverCopyOf(PartsPtr parts, QString ledgerHash, qint64 localId) {
    std::optional<LedgerTransactionDto> copy;
    if (ledgerHash.isEmpty()) co_return copy;
    try {
        auto reading = parts->ledger->fetchRemoteTransactionFiledUnder(ledgerHash, localId);
        copy = co_await std::move(reading);
    } catch (const NetworkError &error) {
        if (!isApiNotFound(error)) throw;
    }
    co_return copy;
}

// Whether a payment the server's copy lists was recorded by this side (`ownRole`); one whose
// side the server does not say may be.
bool recordedBy(const InstallmentPaymentRecord &payment, const QString &ownRole) {
    const QString role = payment.recordedByRole.trimmed();
    return role.isEmpty() || role == ownRole;
}

// A payment of the copy as this side's payment of the installment; none when it is another
// installment's or side's, or cannot be read.
std::optional<InstallmentPaymentRecord> ownPaymentOf(const QJsonObject &raw, int installmentNumber,
                                                     const QString &ownRole) {
    InstallmentPaymentRecord payment;
    try {
        payment = InstallmentPaymentRecord::fromJson(raw);
    } catch (...) {
        return std::nullopt;
    }
    if (payment.installmentNumber != installmentNumber || !recordedBy(payment, ownRole)) return std::nullopt;
    return payment;
}

// The payment a server's copy (its `payments`) holds of that installment, recorded by this
// side (`ownRole`), that is none of the payments it held before (`known`, compared one by
// one, whatever their installment); none when it holds no such payment.
std::optional<InstallmentPaymentRecord> newPaymentIn(const QList<QJsonObject> &payments, QList<QJsonObject> known,
                                                     int installmentNumber, const QString &ownRole) {
    for (const QJsonObject &raw : payments) {
        if (takeKnownPayment(known, raw)) continue;
        if (std::optional<InstallmentPaymentRecord> payment = ownPaymentOf(raw, installmentNumber, ownRole))
            return payment;
    }
    return std::nullopt;
}

// This side's open payment of the installment in a server's copy: the installment awaits
// approval or is paid there, and the copy holds a payment on it by this side (the latest by
// id). None otherwise: a refused payment (its installment back to unpaid) is not open.
struct OpenPayment {
    InstallmentPaymentRecord payment;
    InstallmentStatus status = InstallmentStatus::awaitingApproval;
};

std::optional<OpenPayment> openPaymentIn(const LedgerTransactionDto &copy, int installmentNumber,
                                         const QString &ownRole) {
    std::optional<InstallmentStatus> status;
    for (const LedgerInstallmentDto &installment : copy.installments)
        if (installment.number == installmentNumber) status = InstallmentStatusUtil::fromWire(installment.status);
    if (status != InstallmentStatus::awaitingApproval && status != InstallmentStatus::paid) return std::nullopt;
    std::optional<OpenPayment> open;
    for (const QJsonObject &raw : copy.payments) {
        const std::optional<InstallmentPaymentRecord> payment = ownPaymentOf(raw, installmentNumber, ownRole);
        if (payment && (!open || payment->id.value_or(0) >= open->payment.id.value_or(0)))
            open = OpenPayment{*payment, *status};
    }
    return open;
}

// Whether a payment request failed only in reading an answer the server gave as accepted: a
// 2xx whose body is no JSON, is cut, or holds a payment of unexpected types. The server took
// the payment whatever its body says.
bool acceptedButUnread(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError &error) {
        const int status = error.statusCode().value_or(0);
        return status >= 200 && status <= 299;
    } catch (const TypeError &) {
        return true;
    } catch (const FormatError &) {
        return true;
    } catch (...) {
    }
    return false;
}

QCoro::Task<QString> ownPaymentRole(PartsPtr parts) {
    const bool seller = co_await sellerSide(parts);
    co_return seller ? QStringLiteral("seller") : QStringLiteral("buyer");
}

// The sale a payment is for, read once: the hash the server files it under (from the
// server's list), then its copy there, with every payment that copy holds (the sale keeps one
// per installment). A server that holds no copy leaves the local row and no copy; a copy
// whose lines cannot be read stands for the sale's presence and payments, the local row for
// the sale itself.
struct PaymentSale {
    std::optional<Transaction> tx;
    QString ledgerHash;
    std::optional<LedgerTransactionDto> copy;
};

QCoro::Task<PaymentSale> paymentSaleOf(PartsPtr parts, LedgerKey key) {
    PaymentSale sale;
    if (!key.isValid()) co_return sale;
    const qint64 localId = key.localId();
    sale.ledgerHash = co_await parts->ledger->resolveCounterpartyHashUnlessStalled(localId, key.counterpartyHash());
    auto reading = serverCopyOf(parts, sale.ledgerHash, localId);
    sale.copy = co_await std::move(reading);
    if (sale.copy) {
        try {
            sale.tx = transactionFromLedgerDto(*sale.copy, key.counterpartyHash(), std::nullopt, localId);
            co_return sale;
        } catch (const TessaroException &) {
            sale.tx.reset(); // a record whose lines cannot be read counts as none
        }
    }
    const std::optional<qint64> row = co_await localRowOf(parts, key);
    if (row) sale.tx = co_await parts->local->getTransactionById(*row);
    co_return sale;
}

// What follows a payment the server holds: its payments read into the local tables, the
// wallet's schedule (best effort), then the ledger pulled and the views told.
QCoro::Task<void> followRecordedPayment(PartsPtr parts, LedgerKey key, QString ledgerHash, int installmentNumber,
                                        QString counterpartyHash) {
    const qint64 transactionId = key.localId();
    try {
        co_await parts->ledger->syncTransactionPaymentsFromServer(ledgerHash, transactionId);
    } catch (...) {
    }
    const QString walletBuyer = co_await parts->ledger->resolveWalletBuyerHash(transactionId, counterpartyHash);
    try {
        co_await declareOnServerIfPossible(parts, walletBuyer, installmentNumber, key, ledgerHash);
    } catch (...) {
    }
    auto refreshing = afterLedgerMutation(parts, counterpartyHash, transactionId, QString(), walletBuyer);
    co_await std::move(refreshing);
}

// The same after the recording has completed: nobody waits for it, and what fails of it
// (the account left meanwhile, a read) leaves the payment as recorded.
QCoro::Task<void> followRecordedPaymentLater(PartsPtr parts, LedgerKey key, QString ledgerHash, int installmentNumber,
                                             QString counterpartyHash) {
    try {
        auto following = followRecordedPayment(std::move(parts), std::move(key), std::move(ledgerHash),
                                               installmentNumber, std::move(counterpartyHash));
        co_await std::move(following);
    } catch (...) {
    }
}

} // namespace

void transaction_repo::settleLostPaymentsShownIn(TransactionRepositoryImpl::Parts::UnknownOutcomes &outcomes,
                                                 const LedgerTransactionDto &copy) {
    QHash<QString, TransactionRepositoryImpl::Parts::UnknownOutcomes::LostPayment> &lost = outcomes.unsettledPayments;
    for (auto it = lost.begin(); it != lost.end();) {
        const auto &mark = it.value();
        // The sale is filed with the counterparty on the other side of this side's role: a
        // record he is on the same side of is one of his own, which may bear the same local id.
        const QString &counterparty = mark.role == QLatin1String("seller") ? copy.buyerHash : copy.sellerHash;
        const bool ofThisCopy = mark.localId == copy.localId && mark.ledgerHash == counterparty;
        if (ofThisCopy && newPaymentIn(copy.payments, mark.knownBefore, mark.installmentNumber, mark.role))
            it = lost.erase(it);
        else
            ++it;
    }
}

bool TransactionRepository::isDutyInstallmentSettledInLedger(const Transaction &tx, int installmentNumber) {
    return isInstallmentNumberPaid(tx, installmentNumber);
}

// Every read before the payment is made once, each bounded by its own request's time limit
// only: a server that answers each read in time gets the payment through, whatever they sum
// to; one that stalls ends the recording within one time-out of the read that stalls, with
// nothing sent.
QCoro::Task<void> TransactionRepositoryImpl::recordInstallmentPayment(InstallmentPaymentDraft payment,
                                                                      int installmentNumber, LedgerKey key,
                                                                      PaymentFollowUps followUps) {
    const PartsPtr parts = m_parts;
    co_await ensureOnlineForMutation();
    const qint64 transactionId = key.localId();
    auto reading = paymentSaleOf(parts, key);
    PaymentSale sale = co_await std::move(reading);
    const std::optional<Transaction> tx = sale.tx;
    if (!tx) throw StateError(QStringLiteral("transaction_not_found"));
    const auto match =
        std::find_if(tx->installments.cbegin(), tx->installments.cend(),
                     [installmentNumber](const Installment &i) { return i.number == installmentNumber; });
    if (match == tx->installments.cend()) throw StateError(QStringLiteral("installment_not_found"));
    const Installment installment = *match;

    // The amount is settled before anything is written: an unknown amount sends nothing.
    double amount = installment.amount;
    if (amount <= 0)
        amount =
            co_await parts->ledger->installmentAmountTomanFromServer(sale.ledgerHash, installmentNumber, transactionId);
    const qint64 rials = std::llround(amount * 10);
    if (rials <= 0) throw StateError(QStringLiteral("installment_amount_unknown"));

    // A sale the server holds no copy of is sent first (the push asks the server once more
    // within its turn of the push lane); then every payment its copy holds is read, and
    // nothing is sent while that cannot be told.
    QString ledgerHash = sale.ledgerHash;
    if (!sale.copy) {
        ledgerHash = co_await parts->ledger->ensureLedgerTransaction(*tx, transactionId);
        auto again = serverCopyOf(parts, ledgerHash, transactionId);
        sale.copy = co_await std::move(again);
        if (!sale.copy) throw StateError(QStringLiteral("payment_not_sent"));
    }
    const LedgerTransactionDto copy = *sale.copy;
    const QList<QJsonObject> known = copy.payments;
    const QString ownRole = co_await ownPaymentRole(parts);

    LedgerSyncService::PaymentRequest request;
    request.amountRials = rials;
    request.attachmentFileIds = payment.attachmentIds;
    request.bankCode = payment.bankCode;
    request.counterpartyHash = ledgerHash;
    request.installmentNumber = installmentNumber;
    request.localId = transactionId;
    request.note = payment.note;
    request.paidAt = payment.paidAt;
    request.paymentMethod = toWire(payment.method);
    request.trackingNumber = payment.reference;

    // One open payment per installment and side: the copy just read is the server's memory,
    // whatever this page or process remembers. This side's payment there, awaiting approval
    // or paid, is the payment, and nothing is sent; a refused one is not open, and a new
    // payment goes. The copy also settles an earlier sending whose answer was lost: showing
    // it, open or refused, it is no longer unknown. Not shown yet is not never: the server
    // may still be working on it, so while no payment is open nothing is sent until the user,
    // told of the risk of paying twice, asks for it.
    const QString unsettledKey = unsettledPaymentKey(ledgerHash, transactionId, installmentNumber);
    settleLostPaymentsShownIn(*parts->unknown, copy);
    std::optional<InstallmentPaymentRecord> record;
    std::optional<InstallmentStatus> heldStatus;
    if (const std::optional<OpenPayment> open = openPaymentIn(copy, installmentNumber, ownRole)) {
        record = open->payment;
        heldStatus = open->status;
    }
    if (!record && parts->unknown->unsettledPayments.contains(unsettledKey) && !payment.sendAgainConfirmed)
        throw StateError(kPaymentSendAgainQuestion);
    if (!heldStatus) {
        std::exception_ptr failure;
        try {
            record = co_await parts->ledger->recordInstallmentPayment(request);
        } catch (...) {
            failure = std::current_exception();
        }
        // Answered: this sending is the payment, and an earlier one left unknown is let go.
        if (!failure) parts->unknown->unsettledPayments.remove(unsettledKey);
        const bool taken = failure && acceptedButUnread(failure);
        if (failure && !taken && !LedgerSyncService::answerLost(failure)) std::rethrow_exception(failure);
        if (failure) {
            // The server took it (an accepted answer that could not be read) or may hold it
            // (the answer was lost): the copy tells which payment it is. One that does not
            // show it (or cannot be read) leaves it unknown until a copy does; a lost answer
            // is then told as such, a taken one is recorded all the same.
            std::optional<InstallmentPaymentRecord> shown;
            try {
                auto asking = serverCopyOf(parts, ledgerHash, transactionId);
                const std::optional<LedgerTransactionDto> after = co_await std::move(asking);
                if (after) shown = newPaymentIn(after->payments, known, installmentNumber, ownRole);
            } catch (...) {
                shown.reset();
            }
            if (shown) {
                parts->unknown->unsettledPayments.remove(unsettledKey);
            } else {
                parts->unknown->unsettledPayments.insert(
                    unsettledKey, {ledgerHash, transactionId, installmentNumber, ownRole, known});
                if (!taken) throw StateError(QStringLiteral("payment_may_be_recorded"));
            }
            record = shown;
        }
    }

    // Kept on the local row that holds the record; a record that has no row yet gets its
    // payment with the pull that follows.
    const std::optional<qint64> row = co_await localRowOf(parts, key);
    SellerLocalDataSource::PaymentEntry entry;
    entry.transactionId = row.value_or(0);
    entry.installmentNumber = installmentNumber;
    entry.amount = record && record->amount > 0 ? record->amount : amount;
    entry.bankCode = record && !record->bankCode.isEmpty() ? record->bankCode : payment.bankCode.value_or(QString());
    entry.paymentMethod = toWire(record ? record->paymentMethod : payment.method);
    entry.trackingNumber = record && !record->trackingNumber.isEmpty() ? record->trackingNumber : payment.reference;
    entry.paidAt = record && record->paidAt.isValid() ? record->paidAt : payment.paidAt;
    entry.note = record && !record->note.isEmpty() ? record->note : payment.note.value_or(QString());
    entry.recordedByRole = record ? record->recordedByRole : QString();
    entry.serverPaymentId = record ? record->id : std::nullopt;
    entry.attachmentFileIds =
        record && !record->attachmentFileIds.isEmpty() ? record->attachmentFileIds : payment.attachmentIds;
    if (row) co_await parts->local->insertInstallmentPayment(entry);
    // The installment's row takes the state the payment has: awaiting approval, or paid when
    // the payment found open on the server was already confirmed.
    if (installment.id > 0 && heldStatus == InstallmentStatus::paid)
        co_await parts->local->markInstallmentPaid(installment.id);
    else if (installment.id > 0)
        co_await parts->local->updateInstallmentStatus(installment.id, InstallmentStatus::awaitingApproval);

    if (followUps == PaymentFollowUps::afterwards) {
        runDetached(followRecordedPaymentLater(parts, key, ledgerHash, installmentNumber, tx->counterpartyHash),
                    QStringLiteral("installment payment follow-ups"));
        co_return;
    }
    auto following = followRecordedPayment(parts, key, ledgerHash, installmentNumber, tx->counterpartyHash);
    co_await std::move(following);
}

bool TransactionRepositoryImpl::declarationAnswerLost(const QString &declarationKey) {
    return m_parts->unknown->unsettledDeclarations.contains(declarationKey);
}

void TransactionRepositoryImpl::noteDeclarationAnswerLost(const QString &declarationKey) {
    m_parts->unknown->unsettledDeclarations.insert(declarationKey);
}

QCoro::Task<void> TransactionRepositoryImpl::confirmInstallmentPayment(LedgerKey key, Installment installment,
                                                                       QString walletBuyerHash) {
    const PartsPtr parts = m_parts;
    co_await ensureOnlineForMutation();
    co_await requireAnswerable(this, parts, key, installment);
    const QString ledgerHash = key.counterpartyHash();
    co_await parts->ledger->confirmInstallment(ledgerHash, installment.number, key.localId());
    if (installment.id > 0) co_await parts->local->markInstallmentPaid(installment.id);
    co_await afterLedgerMutation(parts, ledgerHash, key.localId(), QString(), walletBuyerHash);
    // The wallet follows whatever state its schedule is in (one created on the way starts
    // pending); the ledger's confirmation stands whatever the wallet answers, and a
    // confirmation the wallet did not take, or whose schedules could not be listed, is tried
    // again later.
    bool confirmed = false;
    try {
        const std::optional<ServerInstallment> row =
            co_await tryResolveWalletInstallment(parts, walletBuyerHash, key, installment.number);
        if (row) co_await confirmOnWallet(parts, *row);
        confirmed = true;
    } catch (...) {
    }
    if (!confirmed) oweWalletConfirmation(parts, walletBuyerHash, key, installment.number);
}

QCoro::Task<void> TransactionRepositoryImpl::rejectInstallmentPayment(LedgerKey key, Installment installment,
                                                                      QString walletBuyerHash) {
    const PartsPtr parts = m_parts;
    co_await ensureOnlineForMutation();
    co_await requireAnswerable(this, parts, key, installment);
    const QString ledgerHash = key.counterpartyHash();
    co_await parts->ledger->rejectInstallment(ledgerHash, installment.number, key.localId());
    if (installment.id > 0) {
        const std::optional<qint64> row = co_await localRowOf(parts, key);
        if (row) co_await parts->local->clearInstallmentDeclaredPayment(installment.number, *row);
        co_await parts->local->updateInstallmentStatus(installment.id, InstallmentStatus::pending);
    }
    co_await afterLedgerMutation(parts, ledgerHash, key.localId(), QString(), walletBuyerHash);
    // The wallet's rows unread: its schedule is left as it is (nothing is created on a guess).
    std::optional<ServerInstallment> row;
    try {
        auto resolving = tryResolveWalletInstallment(parts, walletBuyerHash, key, installment.number);
        row = co_await std::move(resolving);
    } catch (...) {
        row.reset();
    }
    if (!row || !awaitsApproval(*row)) co_return;
    try {
        co_await parts->installments->rejectPayment(row->id);
    } catch (const NetworkError &error) {
        if (!walletFollowUpAlreadyHandled(error)) throw;
    } catch (...) {
    }
}

QCoro::Task<QList<ServerInstallment>> TransactionRepositoryImpl::getServerInstallments(QString walletHash,
                                                                                       LedgerKey key) {
    co_return co_await serverInstallmentsOf(m_parts, walletHash, key);
}
