#pragma once

// Shared state and steps of LedgerSyncService, split over its source files.

#include "core/async/clock.h"
#include "core/async/shared_result.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_sync_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// A ledger list as the server sent it, with the local write mark (LedgerRecordIdentity)
// taken when its fetch began: rows written after that mark are newer than the list.
struct FetchedLedgerList : QList<LedgerTransactionDto> {
    quint64 writeMark = 0;
};

// Everything the service's operations use. Operations hold it by shared pointer, so an
// operation still running when the service goes away finishes on state of its own.
struct LedgerSyncService::Shared {
    using RemoteList = std::shared_ptr<const FetchedLedgerList>;

    AccountWork owner;
    std::shared_ptr<AccountDataCipher> cipher;
    // Null once the database is gone: an operation that outlives it finds out instead of
    // writing into freed memory.
    QPointer<AppDatabase> database;
    std::shared_ptr<UserRelationsApi> relations; // bound to the owner
    AccountValue userHash;
    AccountValue role;
    LedgerApi api;

    // The decoded server list, let go (null) once nothing is served from it any more: forced
    // reads take it while it is younger than 8 s, unforced reads the screens' list once that
    // is mapped. Its fetch time and write mark stay until the cache is dropped, so the screens'
    // list is served for as long as the server list would have been.
    RemoteList remoteList;
    QDateTime remoteListAt;
    quint64 remoteListMark = 0;
    std::unique_ptr<ClockTimer> remoteListRelease;
    SharedResult<RemoteList> remoteListInFlight;
    quint64 remoteListInFlightMark = 0;       // the write mark when the running fetch began
    quint64 remoteListInFlightGeneration = 0; // the cache generation when the running fetch began

    std::optional<QList<Transaction>> uiList;
    std::optional<QString> uiListRole;
    // The running mapping of a server list for the screens, which readers of the same list
    // and role join instead of each mapping the whole list again.
    SharedResult<QList<Transaction>> uiListInFlight;
    const FetchedLedgerList *uiListInFlightSource = nullptr; // compared only while it runs
    QString uiListInFlightRole;

    // Raised each time the cached lists are dropped. A mapping that began before a drop
    // hands its list to its callers but does not keep it as the screens' list.
    quint64 generation = 0;

    // `api` sends through `client`, and `relations` through its own, with every request
    // bound to the owner.
    Shared(AccountWork ownerWork, std::shared_ptr<AccountDataCipher> accountCipher, AppDatabase *accountDatabase,
           std::shared_ptr<HttpClient> client, std::shared_ptr<UserRelationsApi> relationsApi, AccountValue userHashOf,
           AccountValue roleOf)
        : owner(std::move(ownerWork)), cipher(std::move(accountCipher)), database(accountDatabase),
          relations(relationsApi ? relationsApi->boundTo(owner) : nullptr), userHash(std::move(userHashOf)),
          role(std::move(roleOf)), api(owner.client(client)) {}

    void invalidate() {
        ++generation;
        remoteList.reset();
        remoteListAt = QDateTime();
        remoteListMark = 0;
        uiList.reset();
        uiListRole.reset();
    }
};

namespace ledger_sync {

using SharedState = std::shared_ptr<LedgerSyncService::Shared>;

// The active account's hash id and role, as the getters give them.
QCoro::Task<std::optional<QString>> userHashOf(SharedState shared);
QCoro::Task<std::optional<QString>> roleValueOf(SharedState shared);
// The role text trimmed and lower-cased; empty when none.
QCoro::Task<QString> roleOf(SharedState shared);

// The role text trimmed and lower-cased; empty when none.
QString normalisedRole(const std::optional<QString> &role);
// Whether that role sees buyers as counterparties ("seller" or "admin"); an empty role
// counts as the seller side only where `emptyIsSeller` says so.
bool isSellerSide(const QString &role, bool emptyIsSeller = false);

// The cached server list: not forced, a list younger than 90 s; forced, one younger than
// 8 s while no fetch runs; otherwise the running fetch or a new one. A list whose fetch
// began before the latest local write is never served from the cache, and a forced read
// never joins such a fetch: it starts a fresh one. A fetch that began before the cache was
// last dropped is neither joined nor kept, and its answer is not handed on: the list is
// asked for again. A failed fetch leaves the cached list as it was and reaches every
// waiting caller.
QCoro::Task<LedgerSyncService::Shared::RemoteList> remoteLedgerList(SharedState shared, bool force);

QCoro::Task<int> pullAndMerge(SharedState shared);
// See LedgerSyncService::pushAllPending.
QCoro::Task<void> pushAllPending(SharedState shared, std::shared_ptr<CancelToken> stop);

// The hashes the server may file a counterparty under: `input` (trimmed, not empty) itself
// and, when it is a contact's hash id, the contact's user hash.
QCoro::Task<QSet<QString>> counterpartyKeysOf(SharedState shared, QString input);

// By hash, the other hashes the same contact is known by: a contact kept under his national-id
// hash (or any hash id) with a user hash beside it is known by both, each naming the other.
using ContactHashes = QHash<QString, QStringList>;
// Read at once from the database's contacts.
ContactHashes contactHashesOf(AppDatabase *database);

// A counterparty hash resolved for the ledger (see resolveCounterpartyHashForLedger).
struct LedgerHashResolution {
    QString hash;
    // Why the server's list could not be read, the hash then being the one given; null when
    // it was read.
    std::exception_ptr unread;
};
QCoro::Task<LedgerHashResolution> resolveLedgerHash(SharedState shared, qint64 localId, QString fallbackHash);

// The sum of unit price × quantity over line items, in Toman.
double amountTomanFromLineItems(const QList<TransactionLineItem> &lineItems);

// Replaces the transaction's local payments with the server's (one per installment
// number) and marks the installments they pay as awaiting approval; with no server
// payments left, installments awaiting approval go back to pending. Whether anything
// changed. Runs in one database transaction.
QCoro::Task<bool> mergePaymentsFromRemote(AppDatabase *database, qint64 transactionId, QList<QJsonObject> payments,
                                          QDateTime now);

} // namespace ledger_sync
