#include "features/seller/data/repositories/transaction_repo_internal.h"

#include "core/account/unsent_work_guard.h"
#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/network_error.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/financial_cache_flush.h"
#include "core/sync/ledger_list_notice.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/wallet/data/installments_api.h"

#include <QTimer>
#include <QUuid>

namespace transaction_repo {

QCoro::Task<void> afterLedgerMutation(PartsPtr parts, QString counterpartyHash, qint64 transactionId,
                                      QString sellerHash, QString buyerHash) {
    const quint64 pulled = co_await pullLedgerAfresh(parts->ledger);
    if (ProviderContainer *container = AppContainer::instance().container) {
        const FinancialFlushScope scope{int(transactionId), counterpartyHash, sellerHash, buyerHash};
        flushFinancialCachesAfterPull(*container, parts->ledger, pulled, scope);
    }
}

QCoro::Task<void> syncInstallmentsToServer(PartsPtr parts, qint64 transactionId, Transaction tx, QString buyerHash) {
    if (buyerHash.isEmpty()) co_return;
    QList<OrderedJson> maps = InstallmentsApi::scheduleMaps(tx.installments);
    co_await parts->installments->createSchedules(buyerHash, std::move(maps), transactionId,
                                                  tx.type == TransactionType::credit);
}

} // namespace transaction_repo

using namespace transaction_repo;

QCoro::Task<std::optional<qint64>> transaction_repo::localRowOf(PartsPtr parts, LedgerKey key) {
    if (!key.isValid()) co_return std::nullopt;
    AppDatabase *database = parts->local->database();
    co_return co_await LedgerRecordIdentity::of(database).findRow(key.localId(), key.counterpartyHash());
}

namespace {

QList<ProductSaleLine> saleLinesOf(const Transaction &tx) {
    QList<ProductSaleLine> lines;
    for (const TransactionLineItem &item : tx.lineItems)
        lines.append(ProductSaleLine{item.unitPrice * item.quantity, item.productId, item.quantity, item.title});
    return lines;
}

// Awaits one follow-up of an accepted save; its error is kept when it is the first.
QCoro::Task<void> followUp(TransactionSaveResult *result, QCoro::Task<void> step) {
    try {
        co_await std::move(step);
    } catch (...) {
        if (!result->followUpError) result->followUpError = std::current_exception();
    }
}

// One step of a transaction's deletion on the server, then the ledger pulled; a refused
// step pulls nothing.
using DeletionCall = QCoro::Task<void> (SellerRemoteDataSource::*)(QString, qint64);
QCoro::Task<void> deletionStep(PartsPtr parts, DeletionCall call, LedgerKey key) {
    if (!key.isValid()) throw StateError(QStringLiteral("transaction_not_found"));
    SellerRemoteDataSource &remote = *parts->remote;
    const QString counterpartyHash = key.counterpartyHash();
    co_await (remote.*call)(counterpartyHash, key.localId());
    co_await afterLedgerMutation(parts, counterpartyHash, key.localId());
}

// The StateError code of a save whose push lost its answer where the push's own error does
// not say the outcome is unknown (an accepted answer that could not be read): the sale may
// have been saved.
const QString kSaleMayBeSaved = QStringLiteral("sale_may_be_saved");

// Whether the server holds a transaction whose push answer was lost; none when it cannot
// tell either.
QCoro::Task<std::optional<bool>> settledOnServer(PartsPtr parts, QString counterpartyHash, qint64 id) {
    try {
        const bool held = co_await parts->ledger->settleLostPush(counterpartyHash, id);
        co_return held;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> sellerHashOf(PartsPtr parts);

// The count of wipes of the repository's database (see AppDatabase::wipeGeneration).
quint64 wipesOf(const PartsPtr &parts) {
    const AppDatabase *database = parts->local->database();
    return database ? database->wipeGeneration() : 0;
}

// The steps of a save after the server took the transaction: the wallet's schedules, the
// local status, the sales of its lines, then the ledger pulled. The save belongs to the
// database as it was when `wipes` was noted: once it was emptied (its local data cleared, its
// account left), the server's answer writes nothing into it, neither the row's status nor
// the sales of its lines, and no pull fills it again. `ownRow`: the row `id` is the save's
// own, which takes the status "synced"; a sale finished after its answer was lost has none
// (the row that holds it came from the server, with the server's status).
QCoro::Task<TransactionSaveResult> completeSave(PartsPtr parts, qint64 id, Transaction stored, Transaction tx,
                                                bool queued, quint64 wipes, bool ownRow = true) {
    TransactionSaveResult result;
    result.id = id;
    result.queued = queued;
    const QString buyerHash = stored.counterpartyHash;
    if (stored.hasInstallments()) {
        QCoro::Task<void> schedules = syncInstallmentsToServer(parts, id, stored, buyerHash);
        co_await followUp(&result, std::move(schedules));
    }
    if (wipesOf(parts) != wipes) co_return result;
    if (ownRow && !result.queued) co_await parts->local->updateTransactionStatus(id, TransactionStatus::synced);
    if (!tx.lineItems.isEmpty()) {
        QCoro::Task<void> sales = parts->products->recordSalesFromLineItems(saleLinesOf(tx));
        co_await followUp(&result, std::move(sales));
    }
    const QString sellerHash = co_await sellerHashOf(parts);
    if (wipesOf(parts) != wipes) co_return result;
    co_await afterLedgerMutation(parts, stored.counterpartyHash, id, sellerHash, buyerHash);
    co_return result;
}

QCoro::Task<QString> sellerHashOf(PartsPtr parts) {
    try {
        const std::optional<QString> hash = co_await parts->ledger->currentUserHash();
        co_return hash.value_or(QString());
    } catch (...) {
        co_return QString();
    }
}

using UnknownSale = TransactionRepositoryImpl::Parts::UnknownSale;
using UnknownOutcomes = TransactionRepositoryImpl::Parts::UnknownOutcomes;

// Whether the grace after a remembered sale's lost answer has passed: the server's word that
// it does not hold the sale counts from then on.
bool graceOver(const UnknownSale &sale) { return LedgerPushLane::graceHasPassed(sale.lostAt); }

EarlierSale earlierSaleOf(const UnknownSale &sale, bool held) {
    return EarlierSale{sale.stored.amount, sale.stored.transactionDate, sale.stored.description, held};
}

// Whether two sales of one origin hold the same sale: their push bodies agree, local id aside.
// Used only between saves of one origin (a sale pressed again), never to tell two origins apart.
bool sameSale(const Transaction &a, const Transaction &b) {
    const QString status = QStringLiteral("synced");
    return LedgerSyncService::pushBody(a, 0, status).toJson() == LedgerSyncService::pushBody(b, 0, status).toJson();
}

// The remembered sales to a customer known by `keys` (any of his hashes).
QList<UnknownSale> unknownSalesFor(const PartsPtr &parts, const QSet<QString> &keys) {
    QList<UnknownSale> related;
    for (const UnknownSale &sale : std::as_const(parts->unknown->unsettledSales))
        if (sale.keys.intersects(keys)) related.append(sale);
    return related;
}

void armSaleLook(const std::shared_ptr<UnknownOutcomes> &outcomes);

// Finishes a remembered sale a read showed, once; what fails of it is left as it is.
QCoro::Task<void> finishQuietly(PartsPtr parts, UnknownSale sale) {
    try {
        co_await finishLateSale(parts, std::move(sale));
    } catch (...) {
    }
}

// Forgets the remembered sale `serial` unless a read noted it filed meanwhile.
void forgetUnlessFiled(const PartsPtr &parts, quint64 serial) {
    for (const UnknownSale &sale : std::as_const(parts->unknown->unsettledSales))
        if (sale.serial == serial) {
            if (!sale.filed) takeUnknownSale(parts, serial);
            return;
        }
}

// The one more look at remembered sales whose grace has passed: held, each is finished (and
// noted filed); not held, the server's word counts and it is forgotten; a read that fails
// leaves it for the next read (a save for its customer, a list).
QCoro::Task<void> lookAfterGrace(std::weak_ptr<UnknownOutcomes> weak) {
    std::shared_ptr<UnknownOutcomes> outcomes = weak.lock();
    const PartsPtr parts = outcomes ? outcomes->finisher.lock() : nullptr;
    // Another account active: its sales wait for the next save for their customer, or a read.
    if (!parts || !parts->ledger->owner().isCurrent()) co_return;
    QList<UnknownSale> due;
    for (const UnknownSale &sale : std::as_const(outcomes->unsettledSales))
        if (!sale.filed && graceOver(sale)) due.append(sale);
    outcomes.reset();
    for (const UnknownSale &sale : std::as_const(due)) {
        bool held = false;
        try {
            held = co_await parts->ledger->settleLostPush(sale.stored.counterpartyHash, sale.localId);
        } catch (...) {
            continue;
        }
        if (!held) {
            forgetUnlessFiled(parts, sale.serial);
            continue;
        }
        if (std::optional<UnknownSale> filed = markSaleFiled(parts, sale.serial))
            co_await finishQuietly(parts, std::move(*filed));
    }
    armSaleLook(parts->unknown);
}

// Sets the look for the first remembered sale whose grace has yet to pass.
void armSaleLook(const std::shared_ptr<UnknownOutcomes> &outcomes) {
    QList<QDateTime> lost;
    for (const UnknownSale &sale : std::as_const(outcomes->unsettledSales))
        if (!sale.filed) lost.append(sale.lostAt);
    const std::optional<std::chrono::milliseconds> next = LedgerPushLane::untilNextLook(lost);
    if (!next) {
        if (outcomes->saleLook) outcomes->saleLook->stop();
        return;
    }
    if (!outcomes->saleLook) {
        outcomes->saleLook = Clock::instance().createTimer();
        outcomes->saleLook->setSingleShot(true);
        ClockTimer *timer = outcomes->saleLook.get();
        QObject::connect(timer, &ClockTimer::timeout, timer, [weak = std::weak_ptr<UnknownOutcomes>(outcomes)] {
            runDetached(lookAfterGrace(weak), QStringLiteral("a lost sale's last look"));
        });
    }
    outcomes->saleLook->start(*next);
}

} // namespace

std::optional<UnknownSale> transaction_repo::takeUnknownSale(const PartsPtr &parts, quint64 serial) {
    QList<UnknownSale> &sales = parts->unknown->unsettledSales;
    for (qsizetype i = 0; i < sales.size(); ++i)
        if (sales.at(i).serial == serial) return sales.takeAt(i);
    return std::nullopt;
}

std::optional<UnknownSale> transaction_repo::markSaleFiled(const PartsPtr &parts, quint64 serial) {
    for (UnknownSale &sale : parts->unknown->unsettledSales)
        if (sale.serial == serial) {
            if (sale.filed) return std::nullopt;
            sale.filed = true;
            return sale;
        }
    return std::nullopt;
}

QCoro::Task<TransactionSaveResult> transaction_repo::finishLateSale(PartsPtr parts, UnknownSale sale) {
    TransactionSaveResult result =
        co_await completeSave(parts, sale.localId, sale.stored, sale.entered, false, sale.wipes, false);
    // The row that holds it now, under whichever hash the server files its customer by.
    AppDatabase *database = parts->local->database();
    QStringList keys(sale.keys.begin(), sale.keys.end());
    keys.sort();
    keys.prepend(sale.stored.counterpartyHash);
    for (const QString &key : std::as_const(keys)) {
        if (!database) break;
        const std::optional<qint64> row = co_await LedgerRecordIdentity::of(database).findRow(sale.localId, key);
        if (row) {
            result.id = *row;
            break;
        }
    }
    co_return result;
}

SaleOrigin SaleOrigin::fresh() { return SaleOrigin{QUuid::createUuid().toString(QUuid::WithoutBraces), 0}; }

TransactionRepositoryImpl::TransactionRepositoryImpl(std::shared_ptr<SellerLocalDataSource> local,
                                                     std::shared_ptr<SellerRemoteDataSource> remote,
                                                     std::shared_ptr<InstallmentsApi> installments,
                                                     std::shared_ptr<LedgerSyncService> ledger,
                                                     std::shared_ptr<ProductRepository> products,
                                                     std::shared_ptr<UserRelationsApi> relations)
    : m_parts(std::make_shared<Parts>(Parts{std::move(local),
                                            std::move(remote),
                                            std::move(installments),
                                            std::move(ledger),
                                            std::move(products),
                                            std::move(relations),
                                            {},
                                            {},
                                            {},
                                            {}})) {
    m_parts->unknown = Parts::unknownOutcomesOf(m_parts->local ? m_parts->local->database() : nullptr);
    // The account's newest repository finishes what a read shows of its remembered sales.
    m_parts->unknown->finisher = m_parts;
}

namespace {

// Keeps a database's unknown outcomes as its child, so that they live as long as it does.
class UnknownOutcomesHolder : public QObject {
public:
    static inline const QString kName = QStringLiteral("transactionUnknownOutcomes");
    explicit UnknownOutcomesHolder(AppDatabase *database) : QObject(database) {
        setObjectName(kName);
        // Whatever read brings the server's list settles the remembered sales it shows: each is
        // finished once, by the account's newest repository, after the read is done, and kept
        // as filed for the next save for its customer.
        connect(&LedgerListNotice::of(database), &LedgerListNotice::listArrived, this,
                [this](const QList<LedgerTransactionDto> &records) { noteShown(records); });
    }
    std::shared_ptr<TransactionRepositoryImpl::Parts::UnknownOutcomes> outcomes =
        std::make_shared<TransactionRepositoryImpl::Parts::UnknownOutcomes>();

private:
    void noteShown(const QList<LedgerTransactionDto> &records) {
        // An installment payment whose answer was lost that the list shows is no longer unknown.
        if (!outcomes->unsettledPayments.isEmpty())
            for (const LedgerTransactionDto &record : records) settleLostPaymentsShownIn(*outcomes, record);
        if (outcomes->unsettledSales.isEmpty()) return;
        // The seller's sale is filed with its customer as the buyer. A record the customer
        // sold (he the seller) is his own, numbered by his device: it may bear the same local id.
        QList<quint64> shown;
        for (const UnknownSale &sale : std::as_const(outcomes->unsettledSales))
            for (const LedgerTransactionDto &record : records)
                if (!sale.filed && record.localId == sale.localId && sale.keys.contains(record.buyerHash.trimmed())) {
                    shown.append(sale.serial);
                    break;
                }
        if (shown.isEmpty()) return;
        QTimer::singleShot(0, this, [this, shown] {
            const PartsPtr parts = outcomes->finisher.lock();
            if (!parts) return; // left for the next read, or the next save for its customer
            for (const quint64 serial : shown)
                if (std::optional<UnknownSale> sale = markSaleFiled(parts, serial))
                    runDetached(finishQuietly(parts, std::move(*sale)), QStringLiteral("a sale filed late"));
        });
    }
};

QList<std::weak_ptr<TransactionRepositoryImpl::Parts::UnknownOutcomes>> &unknownOutcomesKept() {
    static QList<std::weak_ptr<TransactionRepositoryImpl::Parts::UnknownOutcomes>> kept;
    return kept;
}

// The databases live in memory, and with them what their writes left unknown: the process's
// end forgets it, and the next sending after a start no longer asks first (it still reads
// the server's copy). The quit question names it, kind by kind, over every account.
[[maybe_unused]] const bool transactionUnknownOutcomesNamed =
    UnsentWorkGuard::registerUnknownOutcomes([](AccountLeaving leaving) {
        QStringList named;
        if (leaving != AccountLeaving::quit) return named;
        int sales = 0;
        int payments = 0;
        int declarations = 0;
        for (const auto &outcomes : TransactionRepositoryImpl::Parts::liveUnknownOutcomes()) {
            // A sale a read showed filed is known, kept only for the next save for its customer.
            for (const auto &sale : std::as_const(outcomes->unsettledSales))
                if (!sale.filed) ++sales;
            payments += int(outcomes->unsettledPayments.size());
            declarations += int(outcomes->unsettledDeclarations.size());
        }
        if (sales > 0) named << ErrorTexts::unknownSales(sales);
        if (payments > 0) named << ErrorTexts::unknownPayments(payments);
        if (declarations > 0) named << ErrorTexts::unknownDeclarations(declarations);
        return named;
    });

} // namespace

std::shared_ptr<TransactionRepositoryImpl::Parts::UnknownOutcomes> TransactionRepositoryImpl::Parts::unknownOutcomesOf(
    AppDatabase *database) {
    if (!database) return std::make_shared<UnknownOutcomes>();
    QObject *kept = database->findChild<QObject *>(UnknownOutcomesHolder::kName, Qt::FindDirectChildrenOnly);
    auto *holder = kept ? static_cast<UnknownOutcomesHolder *>(kept) : new UnknownOutcomesHolder(database);
    if (!kept) unknownOutcomesKept().append(holder->outcomes);
    return holder->outcomes;
}

QList<std::shared_ptr<TransactionRepositoryImpl::Parts::UnknownOutcomes>>
TransactionRepositoryImpl::Parts::liveUnknownOutcomes() {
    QList<std::shared_ptr<UnknownOutcomes>> live;
    QList<std::weak_ptr<UnknownOutcomes>> &kept = unknownOutcomesKept();
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        if (std::shared_ptr<UnknownOutcomes> outcomes = kept.at(i).lock())
            live.prepend(std::move(outcomes));
        else
            kept.removeAt(i);
    }
    return live;
}

TransactionRepositoryImpl::~TransactionRepositoryImpl() = default;

QCoro::Task<TransactionSaveResult> TransactionRepositoryImpl::save(Transaction tx, SaleSave how) {
    const PartsPtr parts = m_parts;
    co_await ensureOnlineForMutation();

    Installment whole;
    whole.number = 1;
    whole.amount = tx.amount;
    whole.dueDate = tx.transactionDate;
    QList<Installment> installments = tx.installments.isEmpty() ? QList<Installment>{whole} : tx.installments;
    QList<TransactionLineItem> lineItems =
        tx.businessType == TransactionBusinessType::goods ? tx.lineItems : QList<TransactionLineItem>();
    const Transaction toStore = tx.copyWith(std::nullopt, installments, lineItems, TransactionStatus::pending);
    // What the server answers is written into the database as it is now, and nowhere once it
    // was emptied.
    const quint64 wipes = wipesOf(parts);
    const QSet<QString> keys = co_await parts->ledger->counterpartyKeys(toStore.counterpartyHash);

    // Earlier sales to this customer whose push lost its answer: each is read first. Only the
    // server's own answer tells: while a copy cannot be read, the save fails and nothing is
    // sent. Filed since, a sale is finished as its answer would have finished it; this save
    // ends there when it repeats that very sale. Not there yet is not never: within the grace
    // after its loss the server may still file it, and this save may be that sale entered
    // again (corrected, or on a new page), so nothing is sent unless the user, told of the
    // risk of filing a sale twice, chose to send it. Another row of the same import is
    // another sale, whatever it holds: it is never named.
    std::optional<TransactionSaveResult> repeatFiled;
    QList<EarlierSale> named;
    QList<quint64> namedUnsettled;
    const QList<UnknownSale> earlierSales = unknownSalesFor(parts, keys);
    for (const UnknownSale &earlier : earlierSales) {
        // One a read already showed filed (and finished) is not asked about again.
        bool held = earlier.filed;
        std::exception_ptr unanswered;
        try {
            if (!held) held = co_await parts->ledger->settleLostPush(earlier.stored.counterpartyHash, earlier.localId);
        } catch (...) {
            unanswered = std::current_exception();
        }
        if (unanswered) std::rethrow_exception(unanswered);
        const bool sameOrigin = earlier.origin == how.origin;
        const bool otherRowOfRun = !sameOrigin && earlier.origin.source == how.origin.source;
        if (held) {
            // Another read may have settled it meanwhile: it is finished once. This save waits
            // for the finishing only when it is that very sale; otherwise it goes on at once.
            std::optional<UnknownSale> taken = takeUnknownSale(parts, earlier.serial);
            if (taken && taken->filed) taken.reset(); // finished by the read that showed it
            if (sameOrigin && sameSale(earlier.stored, toStore)) {
                TransactionSaveResult finished;
                finished.id = earlier.localId;
                if (taken) finished = co_await finishLateSale(parts, std::move(*taken));
                if (!repeatFiled) repeatFiled = finished;
                continue;
            }
            if (taken) runDetached(finishQuietly(parts, std::move(*taken)), QStringLiteral("a sale filed late"));
            if (!otherRowOfRun) named.append(earlierSaleOf(earlier, true));
            continue;
        }
        if (graceOver(earlier)) {
            // Still not there long after its loss: the server did not file it.
            forgetUnlessFiled(parts, earlier.serial);
            continue;
        }
        if (otherRowOfRun) continue;
        named.append(earlierSaleOf(earlier, false));
        namedUnsettled.append(earlier.serial);
    }
    if (repeatFiled) co_return *repeatFiled;
    if (!named.isEmpty() && !how.sendAgainConfirmed) throw SaleSendAgainQuestion(named);

    const qint64 id = co_await parts->local->insertTransaction(toStore);
    const std::optional<Transaction> stored = co_await parts->local->getTransactionById(id);
    if (!stored) throw StateError(QStringLiteral("local_save_failed"));

    // Only a push the server did not take undoes the local row: what the server took stays
    // taken. A push whose answer was lost may have landed; the server is asked, and a landed
    // push saves on as if answered (undoing it would bring the server's copy back with the
    // next pull, beside the row of the user's retry). Otherwise the row goes and the sale is
    // remembered, whatever that read said: the server may still be working on the push. The
    // earlier sales the user was told of stay remembered until this push is answered.
    // The row waits as "pending" until the answer: the push, and what settles an outcome it
    // left unknown, hold one turn of the account's push lane, so no other push (the sync's,
    // the unsent-work guard's) sends the sale meanwhile; they find the row as this one left it.
    LedgerSyncService::PushOutcome outcome = LedgerSyncService::PushOutcome::pushed;
    std::exception_ptr refused;
    LedgerPushLane::Turn turn;
    try {
        turn = co_await parts->ledger->takePushTurn();
        const QString status = QStringLiteral("synced");
        outcome = co_await parts->ledger->pushTransaction(*stored, id, status, turn);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused && LedgerSyncService::answerLost(refused)) {
        const std::optional<bool> landed = co_await settledOnServer(parts, stored->counterpartyHash, id);
        if (landed == true) {
            refused = nullptr;
        } else {
            UnknownSale lost;
            lost.serial = parts->unknown->nextSaleSerial++;
            lost.origin = how.origin;
            lost.keys = keys;
            lost.localId = id;
            lost.stored = *stored;
            lost.entered = tx;
            lost.lostAt = Clock::instance().now();
            lost.wipes = wipes;
            parts->unknown->unsettledSales.append(std::move(lost));
            armSaleLook(parts->unknown);
            // The user reads that the sale may have been saved, whichever way the answer went.
            if (!isUnknownOutcome(refused)) refused = std::make_exception_ptr(StateError(kSaleMayBeSaved));
        }
    }
    if (refused) {
        // Emptied meanwhile, the row went with everything else (and its id may be another's).
        if (wipesOf(parts) == wipes) co_await parts->local->deleteTransaction(id);
        std::rethrow_exception(refused);
    }
    // Answered: the sales the user sent this one in spite of are let go.
    for (const quint64 serial : std::as_const(namedUnsettled)) takeUnknownSale(parts, serial);
    turn.release();
    co_return co_await completeSave(parts, id, *stored, tx, outcome == LedgerSyncService::PushOutcome::queued, wipes);
}

QCoro::Task<void> TransactionRepositoryImpl::updateStatus(LedgerKey key, TransactionStatus status) {
    const PartsPtr parts = m_parts;
    co_await ensureOnlineForMutation();
    const std::optional<Transaction> tx = co_await getById(key);
    if (!tx) throw StateError(QStringLiteral("transaction_not_found"));
    const qint64 id = key.localId();
    const QString given = key.counterpartyHash();
    const QString counterparty = co_await parts->ledger->resolveCounterpartyHashForLedger(id, given);
    co_await parts->ledger->updateTransactionMetadata(counterparty, id, toWire(status), *tx);
    std::optional<qint64> row = co_await localRowOf(parts, key);
    if (!row && counterparty != given) {
        const LedgerKey resolved(id, counterparty);
        row = co_await localRowOf(parts, resolved);
    }
    if (row) co_await parts->local->updateTransactionStatus(*row, status);
    co_await afterLedgerMutation(parts, counterparty, id);
}

QCoro::Task<void> TransactionRepositoryImpl::requestTransactionDeletion(LedgerKey key) {
    co_await deletionStep(m_parts, &SellerRemoteDataSource::requestTransactionDeletion, key);
}

QCoro::Task<void> TransactionRepositoryImpl::approveTransactionDeletion(LedgerKey key) {
    co_await deletionStep(m_parts, &SellerRemoteDataSource::approveTransactionDeletion, key);
}

QCoro::Task<void> TransactionRepositoryImpl::rejectTransactionDeletion(LedgerKey key) {
    co_await deletionStep(m_parts, &SellerRemoteDataSource::rejectTransactionDeletion, key);
}

QCoro::Task<std::optional<Transaction>> TransactionRepositoryImpl::getById(LedgerKey key) {
    const PartsPtr parts = m_parts;
    std::optional<Transaction> remote = co_await fetchDetailFromServer(key);
    if (remote) co_return remote;
    const std::optional<qint64> row = co_await localRowOf(parts, key);
    if (!row) co_return std::nullopt;
    const std::optional<Transaction> local = co_await parts->local->getTransactionById(*row);
    if (!local) co_return std::nullopt;
    try {
        co_await parts->ledger->syncTransactionPaymentsFromServer(local->counterpartyHash, key.localId());
    } catch (...) {
    }
    co_return co_await parts->local->getTransactionById(*row);
}

QCoro::Task<std::optional<Transaction>> TransactionRepositoryImpl::fetchDetailFromServer(LedgerKey key) {
    const PartsPtr parts = m_parts;
    if (!key.isValid()) co_return std::nullopt;
    const QString hash = key.counterpartyHash();
    const qint64 id = key.localId();
    const std::optional<LedgerTransactionDto> record = co_await parts->ledger->fetchRemoteTransaction(hash, id);
    if (!record) co_return std::nullopt;
    // A page's read is a look at the server too: a payment whose answer was lost that it
    // shows is no longer unknown.
    settleLostPaymentsShownIn(*parts->unknown, *record);
    // The buyer's name as the local list gives it: his contact found by hash id, else by user
    // hash (a contact is kept under its national-id hash), its name only when it is one.
    ContactsDao &contacts = parts->local->database()->contactsDao();
    std::optional<db::Contact> contact = co_await contacts.getByHashId(hash);
    if (!contact) contact = co_await contacts.getByUserHash(hash);
    std::optional<QString> name;
    if (contact && isUsableCounterpartyName(contact->displayName)) name = contact->displayName.trimmed();
    try {
        co_return transactionFromLedgerDto(*record, hash, name, id);
    } catch (const TessaroException &) {
        co_return std::nullopt; // a record whose lines cannot be read counts as none
    }
}
