#include "core/sync/ledger_sync_service.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/database/app_database.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/network_error.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_rules.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_list_notice.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"
#include "core/utils/process_heap.h"

#include <QThreadPool>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;
using ledger_sync::SharedState;
using RemoteList = LedgerSyncService::Shared::RemoteList;

namespace ledger_sync {

QString normalisedRole(const std::optional<QString> &role) { return role ? role->trimmed().toLower() : QString(); }

bool isSellerSide(const QString &role, bool emptyIsSeller) {
    if (role.isEmpty()) return emptyIsSeller;
    return role == QLatin1String("seller") || role == QLatin1String("admin");
}

QCoro::Task<std::optional<QString>> userHashOf(SharedState shared) {
    auto read = shared->userHash();
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QString>> roleValueOf(SharedState shared) {
    auto read = shared->role();
    co_return co_await std::move(read);
}

QCoro::Task<QString> roleOf(SharedState shared) {
    const auto role = co_await roleValueOf(shared);
    co_return normalisedRole(role);
}

namespace {

quint64 writeMarkOf(const SharedState &shared) {
    return shared->database ? LedgerRecordIdentity::of(shared->database).writeMark() : 0;
}

// How long the cached server list answers unforced and forced reads.
constexpr qint64 kUnforcedReuseMs = 90'000;
constexpr qint64 kForcedReuseMs = 8'000;

// Lets go of a list. When nothing else holds it, it is freed on a worker, which then gives
// the freed pages back: freeing a list of ten thousand records holds the calling thread for
// tens of milliseconds, and its many small blocks lie between blocks that stay.
void releaseOffThread(RemoteList list) {
    if (!list || list.use_count() > 1) return; // its last holder frees it
    QThreadPool::globalInstance()->start([last = std::move(list)]() mutable {
        last.reset();
        returnFreeHeapPages();
    });
}

// Lets go of the cached server list once nothing is served from it: forced reads no longer
// take it (8 s) and the screens' list is mapped, which unforced reads take instead. When the
// list is mapped sooner, a timer comes back at the 8 s mark.
void releaseWhenServed(LedgerSyncService::Shared &shared) {
    if (!shared.remoteList || !shared.uiList) return;
    const qint64 age = shared.remoteListAt.msecsTo(Clock::instance().now());
    if (age >= kForcedReuseMs) {
        if (shared.remoteListRelease) shared.remoteListRelease->stop();
        // A finished fetch's outcome holds the list too.
        if (!shared.remoteListInFlight.isPending()) shared.remoteListInFlight = SharedResult<RemoteList>();
        releaseOffThread(std::exchange(shared.remoteList, RemoteList()));
        return;
    }
    if (!shared.remoteListRelease) {
        shared.remoteListRelease = Clock::instance().createTimer();
        ClockTimer *timer = shared.remoteListRelease.get();
        // The timer belongs to the state, so it never fires after the state is gone.
        QObject::connect(timer, &ClockTimer::timeout, timer, [&shared] { releaseWhenServed(shared); });
    }
    shared.remoteListRelease->start(std::chrono::milliseconds(kForcedReuseMs - age));
}

// Whether an unforced read is answered from the cache: the cached list's fetch began after
// the latest local write and is younger than 90 s (the list itself may be let go by now).
bool cacheServesUnforced(const LedgerSyncService::Shared &shared, quint64 mark) {
    return shared.remoteListAt.isValid() && shared.remoteListMark >= mark &&
           shared.remoteListAt.msecsTo(Clock::instance().now()) < kUnforcedReuseMs;
}

QCoro::Task<RemoteList> fetchAndStore(SharedState shared, quint64 mark, quint64 generation) {
    auto pull = shared->api.pullTransactions();
    QList<LedgerTransactionDto> records = co_await std::move(pull);
    auto fetched = std::make_shared<FetchedLedgerList>();
    fetched->swap(records);
    fetched->writeMark = mark;
    RemoteList list = std::move(fetched);
    // What it shows settles the account's writes whose answers were lost, kept or not.
    if (shared->database) Q_EMIT LedgerListNotice::of(shared->database).listArrived(*list);
    // A list that misses a later local write, or a change that dropped the cache while it was
    // on its way, is handed to its callers but not kept.
    if (mark == writeMarkOf(shared) && generation == shared->generation) {
        releaseOffThread(std::exchange(shared->remoteList, list));
        shared->remoteListAt = Clock::instance().now();
        shared->remoteListMark = mark;
        releaseWhenServed(*shared);
    }
    co_return list;
}

} // namespace

QCoro::Task<RemoteList> remoteLedgerList(SharedState shared, bool force) {
    for (;;) {
        const quint64 mark = writeMarkOf(shared);
        const quint64 generation = shared->generation;
        // Copies: QCoro moves from a non-const lvalue that is co_returned.
        const RemoteList cached =
            shared->remoteList && shared->remoteList->writeMark >= mark ? shared->remoteList : RemoteList();
        const qint64 age = cached ? shared->remoteListAt.msecsTo(Clock::instance().now()) : 0;
        if (!force && cached && age < kUnforcedReuseMs) co_return cached;
        if (force && !shared->remoteListInFlight.isPending() && cached && age < kForcedReuseMs) co_return cached;
        // A fetch that began before the cache was dropped may miss the change that dropped it,
        // and one that began before a local write misses that write: neither is joined (the
        // older fetch runs on for its own callers).
        if (shared->remoteListInFlight.isPending() &&
            (shared->remoteListInFlightGeneration != generation || (force && shared->remoteListInFlightMark < mark)))
            shared->remoteListInFlight = SharedResult<RemoteList>();
        if (!shared->remoteListInFlight.isPending()) {
            shared->remoteListInFlightMark = mark;
            shared->remoteListInFlightGeneration = generation;
        }
        SharedResult<RemoteList>::Start start = [shared, mark, generation] {
            return fetchAndStore(shared, mark, generation);
        };
        auto fetch = shared->remoteListInFlight.run(std::move(start));
        const RemoteList list = co_await std::move(fetch);
        if (shared->generation == generation) co_return list;
        // The cache was dropped while the answer was on its way: the change that dropped it
        // may be missing from it, so the list is asked for again (joining a fetch that began
        // after the change, when one runs).
    }
}

double amountTomanFromLineItems(const QList<TransactionLineItem> &lineItems) {
    double total = 0;
    for (const TransactionLineItem &item : lineItems) total += item.lineTotal();
    return total;
}

QCoro::Task<QSet<QString>> counterpartyKeysOf(SharedState shared, QString input) {
    QSet<QString> keys{input};
    if (!shared->database) co_return keys;
    const std::optional<db::Contact> contact = co_await shared->database->contactsDao().getByHashId(input);
    if (contact && contact->userHash && !contact->userHash->trimmed().isEmpty())
        keys.insert(contact->userHash->trimmed());
    co_return keys;
}

ContactHashes contactHashesOf(AppDatabase *database) {
    ContactHashes others;
    if (!database) return others;
    ContactsTable &c = database->contacts();
    const QString sql = QStringLiteral("SELECT ") + c.hashId.quotedName() + QStringLiteral(", ") +
                        c.userHash.quotedName() + QStringLiteral(" FROM \"") + c.actualTableName() +
                        QStringLiteral("\" WHERE ") + c.userHash.quotedName() + QStringLiteral(" IS NOT NULL");
    database->customSelect(sql, {}, [&others](const Statement &s) {
        const QString hashId = s.textAt(0).trimmed();
        const QString userHash = s.textAt(1).trimmed();
        if (hashId.isEmpty() || userHash.isEmpty() || hashId == userHash) return;
        if (!others[hashId].contains(userHash)) others[hashId].append(userHash);
        if (!others[userHash].contains(hashId)) others[userHash].append(hashId);
    });
    return others;
}

} // namespace ledger_sync

namespace {

using namespace ledger_sync;

QCoro::Task<bool> sellerSideOf(SharedState shared) {
    const QString role = co_await roleOf(shared);
    co_return isSellerSide(role);
}

// The single-transaction read: none for an empty counterparty hash.
QCoro::Task<std::optional<LedgerTransactionDto>> transactionCached(SharedState shared, QString counterpartyHash,
                                                                   qint64 localId) {
    if (counterpartyHash.isEmpty()) co_return std::nullopt;
    co_return co_await shared->api.getTransaction(counterpartyHash, localId);
}

// The record of that key: the local id filed under `counterparty` (trimmed) on the given
// side. Local ids repeat across counterparties, so without a counterparty there is none.
const LedgerTransactionDto *recordForKey(const QList<LedgerTransactionDto> &list, qint64 localId,
                                         const QString &counterparty, bool sellerSide,
                                         bool (*usable)(const LedgerTransactionDto &)) {
    if (counterparty.isEmpty()) return nullptr;
    for (const auto &record : list)
        if (record.localId == localId && usable(record) && record.counterpartyFor(sellerSide).trimmed() == counterparty)
            return &record;
    return nullptr;
}

QHash<QString, QString> counterpartyNameIndex(const QList<UserRelationItem> &relations) {
    QHash<QString, QString> index;
    for (const auto &relation : relations) {
        const QString name = relation.displayName.trimmed();
        if (name.isEmpty() || isAccountDeletedSentinel(name) || looksLikeHashPrefixLabel(name) ||
            isPlaceholderDisplayName(name))
            continue;
        for (const QString &key : {relation.hashId.trimmed(), relation.userHash.value_or(QString()).trimmed(),
                                   relation.nationalIdHash.trimmed()})
            if (!key.isEmpty() && !index.contains(key)) index.insert(key, name);
    }
    return index;
}

// The server list mapped to domain transactions for the screens, kept as the screens' list.
QCoro::Task<QList<Transaction>> mapForUi(SharedState shared, RemoteList list, QString role) {
    const quint64 generation = shared->generation;
    const bool sellerSide = isSellerSide(role);
    QHash<QString, QString> names;
    if (shared->relations) {
        const QList<UserRelationItem> relations = co_await shared->relations->fetchAllMyRelations();
        names = counterpartyNameIndex(relations);
    }

    QList<Transaction> mapped;
    mapped.reserve(list->size());
    for (qsizetype i = 0; i < list->size(); ++i) {
        const LedgerTransactionDto &record = list->at(i);
        const QString &counterparty = record.counterpartyFor(sellerSide);
        if (record.localId > 0 && !counterparty.isEmpty()) {
            const auto name = names.constFind(counterparty);
            mapped.append(transactionFromLedgerDto(
                record, counterparty, name == names.constEnd() ? std::nullopt : std::optional<QString>(*name),
                record.localId));
        }
        // A long mapping lets the event loop run now and then.
        if (i % 40 == 39) co_await QCoro::sleepFor(0ms);
    }
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const Transaction &a, const Transaction &b) { return a.transactionDate > b.transactionDate; });
    // Dropped meanwhile: the list mapped may miss what made the caller drop it.
    if (shared->generation != generation) co_return mapped;
    shared->uiList = mapped;
    shared->uiListRole = role;
    releaseWhenServed(*shared);
    co_return mapped;
}

QCoro::Task<QList<Transaction>> listForUi(SharedState shared, bool force) {
    const QString role = co_await roleOf(shared);
    const auto mappedFor = [&shared, force, &role] { return !force && shared->uiList && shared->uiListRole == role; };
    for (;;) {
        // The screens' list outlives the server list it was mapped from: it is served for as
        // long as that list would have been.
        if (mappedFor() && cacheServesUnforced(*shared, writeMarkOf(shared))) {
            const QList<Transaction> built = *shared->uiList;
            co_return built;
        }
        const RemoteList list = co_await remoteLedgerList(shared, force);
        const quint64 generation = shared->generation;
        if (mappedFor() && list == shared->remoteList) {
            const QList<Transaction> built = *shared->uiList;
            co_return built;
        }
        // Readers join a running mapping of the very list they were given, for the same role, so
        // the screens opening together map the list once, forced or not: a forced read's list
        // is fresh, and that mapping builds exactly what it would. Otherwise a forced read maps
        // afresh.
        const bool joins = shared->uiListInFlight.isPending() && shared->uiListInFlightSource == list.get() &&
                           shared->uiListInFlightRole == role;
        if (!joins) {
            shared->uiListInFlight = SharedResult<QList<Transaction>>(); // a running mapping goes on for its callers
            shared->uiListInFlightSource = list.get();
            shared->uiListInFlightRole = role;
        }
        SharedResult<QList<Transaction>>::Start start = [shared, list, role] { return mapForUi(shared, list, role); };
        auto mapping = shared->uiListInFlight.run(std::move(start));
        QList<Transaction> mapped = co_await std::move(mapping);
        if (shared->generation == generation) co_return mapped;
        // Dropped while it was mapped: the list may miss the change that dropped it.
    }
}

QCoro::Task<QSet<QString>> identityKeys(SharedState shared) {
    QSet<QString> keys;
    const auto nationalIdHash = co_await readAccountNationalIdHash(shared->database);
    if (nationalIdHash && !nationalIdHash->trimmed().isEmpty()) keys.insert(nationalIdHash->trimmed());
    const auto userHash = co_await userHashOf(shared);
    if (userHash && !userHash->trimmed().isEmpty()) keys.insert(userHash->trimmed());
    co_return keys;
}

QCoro::Task<QString> resolveForUi(SharedState shared, QString hash) {
    const QString input = hash.trimmed();
    // The database goes with its account: a service that outlived it resolves nothing.
    if (input.isEmpty() || !shared->database) co_return input;
    const QString role = co_await roleOf(shared);
    const bool sellerSide = isSellerSide(role);
    RemoteList list;
    QSet<QString> keys;
    try {
        list = co_await remoteLedgerList(shared, true);
        if (!shared->database) co_return input;
        QCoro::Task<QSet<QString>> looking = counterpartyKeysOf(shared, input);
        keys = co_await std::move(looking);
    } catch (...) {
        co_return input;
    }
    for (const auto &record : *list) {
        const QString counterparty = record.counterpartyFor(sellerSide).trimmed();
        if (keys.contains(counterparty)) co_return counterparty;
    }
    if (!sellerSide && shared->database) {
        const QSet<QString> own = co_await identityKeys(shared);
        QSet<QString> sellers;
        for (const auto &record : *list) {
            const QString seller = record.sellerHash.trimmed();
            if (!seller.isEmpty() && own.contains(record.buyerHash.trimmed())) sellers.insert(seller);
        }
        if (sellers.size() == 1) co_return *sellers.constBegin();
    }
    co_return input;
}

bool hasBuyer(const LedgerTransactionDto &r) { return !r.buyerHash.isEmpty(); }

QCoro::Task<QString> resolveForLedger(SharedState shared, qint64 localId, QString fallbackHash) {
    const LedgerHashResolution resolution = co_await resolveLedgerHash(shared, localId, std::move(fallbackHash));
    co_return resolution.hash;
}

QCoro::Task<std::optional<LedgerTransactionDto>> fetchRemote(SharedState shared, QString counterpartyHash,
                                                             qint64 localId) {
    try {
        const QString resolved = co_await resolveForLedger(shared, localId, counterpartyHash);
        co_return co_await transactionCached(shared, resolved, localId);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<bool> syncPayments(SharedState shared, QString counterpartyHash, qint64 localId) {
    try {
        const QString resolved = co_await resolveForLedger(shared, localId, counterpartyHash);
        const auto remote = co_await transactionCached(shared, resolved, localId);
        if (!remote) co_return false;
        AppDatabase *database = shared->database;
        const auto rowId = co_await LedgerRecordIdentity::of(database).findRow(localId, resolved);
        if (!rowId) co_return false;
        const QDateTime now = Clock::instance().now();
        const bool changed = co_await mergePaymentsFromRemote(database, *rowId, remote->payments, now);
        if (changed) {
            auto &t = database->localTransactions();
            LocalTransactionsCompanion values;
            values.updatedAt = Clock::instance().now();
            t.update(values, t.id.equals(*rowId));
        }
        co_return changed;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<double> installmentAmount(SharedState shared, QString counterpartyHash, int installmentNumber,
                                      qint64 localId) {
    const auto remote = co_await transactionCached(shared, counterpartyHash, localId);
    if (!remote) co_return 0.0;
    for (const auto &installment : remote->installments)
        if (installment.number == installmentNumber && installment.amountRials > 0)
            co_return installment.amountRials / 10.0;
    const double total =
        remote->amountRials < 1 ? amountTomanFromLineItems(remote->lineItems) : remote->amountRials / 10.0;
    // Without an amount of its own an installment takes an even share, as the merge stores it.
    co_return total / std::max<qsizetype>(1, remote->installments.size());
}

QCoro::Task<QString> walletBuyerHash(SharedState shared, qint64 localId, QString fallbackHash) {
    const QString role = co_await roleOf(shared);
    const bool sellerSide = isSellerSide(role, true);
    try {
        const RemoteList list = co_await remoteLedgerList(shared, true);
        if (const auto *record = recordForKey(*list, localId, fallbackHash.trimmed(), sellerSide, hasBuyer))
            co_return record->buyerHash;
    } catch (...) {
    }
    if (!sellerSide) {
        const auto nationalIdHash = co_await readAccountNationalIdHash(shared->database);
        if (nationalIdHash && !nationalIdHash->isEmpty()) co_return *nationalIdHash;
        const auto userHash = co_await userHashOf(shared);
        if (userHash && !userHash->isEmpty()) co_return *userHash;
    }
    co_return fallbackHash;
}

// The walk after a lost answer's grace: for the account that owns the service, while it is
// the active one; what fails is left for the next walk.
QCoro::Task<void> walkAfterGrace(SharedState shared) {
    if (!shared->database || !shared->owner.isCurrent()) co_return;
    try {
        co_await ledger_sync::pushAllPending(shared, nullptr);
    } catch (...) {
    }
}

} // namespace

LedgerSyncService::LedgerSyncService(AccountWork owner, std::shared_ptr<AccountDataCipher> cipher,
                                     AppDatabase *database, std::shared_ptr<HttpClient> dio,
                                     std::shared_ptr<UserRelationsApi> relations, AccountValue activeHashId,
                                     AccountValue activeRole)
    : m_shared(std::make_shared<Shared>(std::move(owner), std::move(cipher), database, std::move(dio),
                                        std::move(relations), std::move(activeHashId), std::move(activeRole))),
      m_context(std::make_unique<QObject>()) {
    // A sale whose push lost its answer and that the server did not show within the grace is
    // looked for again once the grace is over, and sent when the server still lacks it: the
    // walk does both. Nothing else may come to start a walk while the application stays open.
    if (database)
        QObject::connect(&LedgerPushLane::of(database), &LedgerPushLane::graceOver, m_context.get(),
                         [weak = std::weak_ptr<Shared>(m_shared)] {
                             if (const SharedState shared = weak.lock()) runDetached(walkAfterGrace(shared));
                         });
}

LedgerSyncService::~LedgerSyncService() = default;

const AccountWork &LedgerSyncService::owner() const { return m_shared->owner; }
const std::shared_ptr<AccountDataCipher> &LedgerSyncService::cipher() const { return m_shared->cipher; }
AppDatabase *LedgerSyncService::database() const { return m_shared->database; }
const std::shared_ptr<UserRelationsApi> &LedgerSyncService::relations() const { return m_shared->relations; }
QCoro::Task<std::optional<QString>> LedgerSyncService::activeHashId() const { return userHashOf(m_shared); }
QCoro::Task<std::optional<QString>> LedgerSyncService::activeRole() const { return roleValueOf(m_shared); }

QCoro::Task<int> LedgerSyncService::pullAndMerge() { return ledger_sync::pullAndMerge(m_shared); }

QCoro::Task<QSet<QString>> LedgerSyncService::counterpartyKeys(QString hash) {
    return ledger_sync::counterpartyKeysOf(m_shared, hash.trimmed());
}

void LedgerSyncService::invalidateLedgerCache() { m_shared->invalidate(); }

quint64 LedgerSyncService::ledgerCacheGeneration() const { return m_shared->generation; }

void LedgerSyncService::invalidateLedgerCacheUnlessOf(quint64 generation) {
    if (m_shared->generation != generation) m_shared->invalidate();
}

bool LedgerSyncService::holdsServerList() const { return m_shared->remoteList != nullptr; }

QCoro::Task<QList<Transaction>> LedgerSyncService::listTransactionsForUi(bool force) {
    return listForUi(m_shared, force);
}

QCoro::Task<QString> LedgerSyncService::resolveCounterpartyHashForUi(QString hash) {
    return resolveForUi(m_shared, std::move(hash));
}

QCoro::Task<QSet<QString>> LedgerSyncService::buyerIdentityKeys() { return identityKeys(m_shared); }

QCoro::Task<QString> LedgerSyncService::resolveCounterpartyHashForLedger(qint64 localId, QString fallbackHash) {
    return resolveForLedger(m_shared, localId, std::move(fallbackHash));
}

QCoro::Task<QString> LedgerSyncService::resolveCounterpartyHashUnlessStalled(qint64 localId, QString fallbackHash) {
    const SharedState shared = m_shared;
    const LedgerHashResolution resolution = co_await resolveLedgerHash(shared, localId, std::move(fallbackHash));
    if (resolution.unread) {
        try {
            std::rethrow_exception(resolution.unread);
        } catch (const NetworkError &error) {
            using Kind = NetworkError::Kind;
            if (error.kind() == Kind::connectionTimeout || error.kind() == Kind::receiveTimeout ||
                error.kind() == Kind::sendTimeout)
                throw;
        } catch (...) {
        }
    }
    co_return resolution.hash;
}

QCoro::Task<std::optional<LedgerTransactionDto>> LedgerSyncService::fetchRemoteTransaction(QString counterpartyHash,
                                                                                           qint64 localId) {
    return fetchRemote(m_shared, std::move(counterpartyHash), localId);
}

QCoro::Task<std::optional<LedgerTransactionDto>> LedgerSyncService::fetchRemoteTransactionFiledUnder(
    QString counterpartyHash, qint64 localId) {
    return transactionCached(m_shared, std::move(counterpartyHash), localId);
}

QCoro::Task<bool> LedgerSyncService::syncTransactionPaymentsFromServer(QString counterpartyHash, qint64 localId) {
    return syncPayments(m_shared, std::move(counterpartyHash), localId);
}

QCoro::Task<double> LedgerSyncService::installmentAmountTomanFromServer(QString counterpartyHash, int installmentNumber,
                                                                        qint64 localId) {
    return installmentAmount(m_shared, std::move(counterpartyHash), installmentNumber, localId);
}

QCoro::Task<QString> LedgerSyncService::resolveWalletBuyerHash(qint64 localId, QString fallbackHash) {
    return walletBuyerHash(m_shared, localId, std::move(fallbackHash));
}

QCoro::Task<bool> LedgerSyncService::isSellerOrAdminJwt() { return sellerSideOf(m_shared); }

QCoro::Task<std::optional<QString>> LedgerSyncService::currentUserHash() { return userHashOf(m_shared); }

// The counterparty of the server record keyed by `localId` and `fallbackHash` (or, for a
// contact, its user hash); a record filed under the hash as given comes first.
QCoro::Task<ledger_sync::LedgerHashResolution> ledger_sync::resolveLedgerHash(SharedState shared, qint64 localId,
                                                                              QString fallbackHash) {
    const QString role = co_await roleOf(shared);
    const bool sellerSide = isSellerSide(role, true);
    const QString given = fallbackHash.trimmed();
    LedgerHashResolution resolution{fallbackHash, nullptr};
    try {
        const RemoteList list = co_await remoteLedgerList(shared, true);
        if (given.isEmpty()) co_return resolution;
        QCoro::Task<QSet<QString>> looking = counterpartyKeysOf(shared, given);
        const QSet<QString> keys = co_await std::move(looking);
        const LedgerTransactionDto *throughContact = nullptr;
        for (const auto &record : *list) {
            if (record.localId != localId) continue;
            const QString counterparty = record.counterpartyFor(sellerSide).trimmed();
            if (counterparty == given) {
                resolution.hash = record.counterpartyFor(sellerSide);
                co_return resolution;
            }
            if (!throughContact && keys.contains(counterparty)) throughContact = &record;
        }
        if (throughContact) resolution.hash = throughContact->counterpartyFor(sellerSide);
    } catch (...) {
        resolution.unread = std::current_exception();
    }
    co_return resolution;
}
