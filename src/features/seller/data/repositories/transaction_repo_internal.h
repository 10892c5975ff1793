#pragma once

// What the parts of the transaction repository share: its collaborators, the refresh after
// a ledger write and the sending of a transaction's installments to the wallet.

#include "features/seller/data/repositories/transaction_repo_impl.h"

#include "core/async/clock.h"
#include "core/domain/ledger_key.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

class AppDatabase;
struct LedgerTransactionDto;

class InstallmentsApi;
class LedgerSyncService;
class ProductRepository;
class SellerLocalDataSource;
class SellerRemoteDataSource;
class UserRelationsApi;

struct TransactionRepositoryImpl::Parts {
    // A schedule of the wallet still to be confirmed: the wallet's buyer, the ledger record
    // and the installment's number. With `ledgerHashToRead`, a recorded payment whose state
    // the ledger's copy could not tell then: the schedule takes the state the ledger (read
    // under that hash) holds at the try.
    struct OwedConfirmation {
        QString walletBuyerHash;
        LedgerKey transaction;
        int installmentNumber = 0;
        QString ledgerHashToRead;

        bool operator==(const OwedConfirmation &) const = default;
    };

    std::shared_ptr<SellerLocalDataSource> local;
    std::shared_ptr<SellerRemoteDataSource> remote;
    std::shared_ptr<InstallmentsApi> installments;
    std::shared_ptr<LedgerSyncService> ledger;
    std::shared_ptr<ProductRepository> products;
    std::shared_ptr<UserRelationsApi> relations;
    // What the account's writes whose answers were lost may have done, kept with the account's
    // database rather than with this repository: the registry builds a new repository whenever
    // what it watches changes (an account switched away from and back to, among others), and
    // the server may still take such a write after that.
    // A sale whose push lost its answer and that the server did not show then (not there yet,
    // or it could not be read): known by its origin and its customer, under every hash of the
    // customer, and by the local id it was pushed under.
    struct UnknownSale {
        quint64 serial = 0; // which remembered sale it is
        SaleOrigin origin;
        QSet<QString> keys; // every hash of its customer
        qint64 localId = 0;
        Transaction stored;  // as pushed
        Transaction entered; // as handed to the save (its lines are the product sales)
        QDateTime lostAt;
        // The database's count of wipes when the save began: its finishing writes nothing
        // into the database once it was emptied since.
        quint64 wipes = 0;
        // A read (a list, the last look) showed it filed and it was finished then. It stays
        // remembered until the next save for its customer, which is told of it without asking
        // the server again: a save of that very sale sends nothing, another one is asked.
        bool filed = false;
    };
    struct UnknownOutcomes {
        QList<UnknownSale> unsettledSales;
        quint64 nextSaleSerial = 1;
        // The latest repository of the account: it finishes a remembered sale that a read
        // shows, and looks at one again once its grace is over.
        std::weak_ptr<Parts> finisher;
        // Set for the first remembered sale whose grace has yet to pass.
        std::unique_ptr<ClockTimer> saleLook;
        // An installment payment whose request lost its answer and that no copy of the sale
        // has shown since. A copy shows it by what identifies it there: a payment on that
        // installment, recorded by that side, that is none of the payments the copy held
        // before it was sent (`knownBefore`, compared one by one: an old payment, refused or
        // not, is never taken for it).
        struct LostPayment {
            QString ledgerHash;
            qint64 localId = 0;
            int installmentNumber = 0;
            QString role; // "seller" or "buyer"
            QList<QJsonObject> knownBefore;
        };
        // By unsettledPaymentKey: the next recording of that installment reads the copy first,
        // and any copy that shows the payment (open or refused) ends the mark.
        QHash<QString, LostPayment> unsettledPayments;
        // The buyer's payment declarations to the seller (by the declaring page's key) whose
        // answer was lost: the server may have taken each and billed its SMS.
        QSet<QString> unsettledDeclarations;
    };
    // The database's own (one for as long as the database lives, emptied or not); a fresh
    // one without a database.
    static std::shared_ptr<UnknownOutcomes> unknownOutcomesOf(AppDatabase *database);
    // Every database's unknown outcomes that live now: what the process's end forgets.
    static QList<std::shared_ptr<UnknownOutcomes>> liveUnknownOutcomes();
    std::shared_ptr<UnknownOutcomes> unknown;
    // Wallet confirmations that failed after the ledger had the payment as paid, and wallet
    // steps of recorded payments whose ledger state could not be read, tried again on a timer
    // (walletRetryTimer, every walletRetryDelay, the delay doubling) until the wallet takes them.
    QHash<QString, OwedConfirmation> walletConfirmationsOwed;
    std::unique_ptr<ClockTimer> walletRetryTimer;
    std::chrono::milliseconds walletRetryDelay{0};
};

namespace transaction_repo {

using PartsPtr = std::shared_ptr<TransactionRepositoryImpl::Parts>;

// After every ledger write: the ledger pulled again (a failed pull leaves the write done)
// and the financial views told to read again.
QCoro::Task<void> afterLedgerMutation(PartsPtr parts, QString counterpartyHash, qint64 transactionId,
                                      QString sellerHash = {}, QString buyerHash = {});
// The local row that holds the ledger record `key`, or none (always none for an invalid key).
QCoro::Task<std::optional<qint64>> localRowOf(PartsPtr parts, LedgerKey key);
// Sends the transaction's installments to the wallet's schedules; nothing without a buyer.
QCoro::Task<void> syncInstallmentsToServer(PartsPtr parts, qint64 transactionId, Transaction tx, QString buyerHash);
// A copy of the sale read from the server: the installment payments whose answer was lost
// that it shows (open or refused) are no longer unknown.
void settleLostPaymentsShownIn(TransactionRepositoryImpl::Parts::UnknownOutcomes &outcomes,
                               const LedgerTransactionDto &copy);
// Takes the remembered sale `serial` out of what is unknown; none when it is no longer there
// (another read settled it first).
std::optional<TransactionRepositoryImpl::Parts::UnknownSale> takeUnknownSale(const PartsPtr &parts, quint64 serial);
// Notes that a read showed the remembered sale `serial` filed (see UnknownSale::filed) and gives
// it to be finished; none when it is no longer remembered or was noted filed before: it is
// finished once.
std::optional<TransactionRepositoryImpl::Parts::UnknownSale> markSaleFiled(const PartsPtr &parts, quint64 serial);
// What the push of a remembered sale that the server was found to hold would have done
// after its answer: the wallet's schedules, the sales of its lines, the ledger pulled. As for
// the save it belongs to, the database emptied since then gets neither the sales nor the pull.
QCoro::Task<TransactionSaveResult> finishLateSale(PartsPtr parts, TransactionRepositoryImpl::Parts::UnknownSale sale);

} // namespace transaction_repo
