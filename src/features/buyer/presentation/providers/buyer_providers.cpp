/*
 * Loads the buyer's home dashboard and provides the seller, transaction and installment lists. A
 * load starts its reads side by side, waits for them, then walks the wallet's schedules and after
 * them the ledger, with a set of covered keys keeping an installment from appearing twice. Both
 * walks fill date buckets that are deduplicated, counted and cut for the home. The notifier runs
 * this at build, on a silent sync, on reload and on refresh, checking after its waits that it
 * still exists. The list views rebuild when the sync generation changes, and the invalidators at
 * the end drop views by name.
 */
#include "features/buyer/presentation/providers/buyer_providers.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/outcome.h"
#include "core/async/with_timeout.h"
#include "core/credit/credit_defaults.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/database/installments_dao.h"
#include "core/database/transactions_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/domain/ledger_order.h"
#include "core/domain/relation_filter.h"
#include "core/network/http_client.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "core/sync/user_refresh.h"
#include "core/utils/json_fields.h"
#include "core/wallet/wallet_caches.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/wallet/data/installments_api.h"

#include <QPair>

#include <algorithm>
#include <chrono>
#include <tuple>

// ---- items ---------------------------------------------------------------------------------

QString buyerItemStatusWire(InstallmentStatus status) {
    // Awaiting approval goes out as "declared" and paid as "confirmed", the words walkSchedules
    // also looks for in the wallet's rows, so ledger and wallet items carry one vocabulary.
    switch (status) {
    case InstallmentStatus::pending: return QStringLiteral("pending");
    case InstallmentStatus::awaitingApproval: return QStringLiteral("declared");
    case InstallmentStatus::paid: return QStringLiteral("confirmed");
    case InstallmentStatus::overdue: return QStringLiteral("overdue");
    }
    // Reached only by a value outside the enum; it counts as pending, so the installment stays
    // visible as open.
    return QStringLiteral("pending");
}

namespace {

// Picks the strongest identity an item has. Transaction 12, installment 3 of seller "ab" gives
// "l:12:3:ab", even when a server id is known too, so a wallet item and a ledger item of the same
// installment meet under one key. Without local numbers, server id 77 gives "s:77". The prefixes
// keep the forms from colliding.
QString identityOf(const BuyerInstallmentItem &item) {
    if (item.localTransactionId >= 1 && item.installmentNumber >= 1)
        return QStringLiteral("l:%1:%2:%3")
            .arg(item.localTransactionId)
            .arg(item.installmentNumber)
            .arg(item.sellerHash.trimmed());
    if (item.serverInstallmentId && *item.serverInstallmentId >= 1)
        return QStringLiteral("s:%1").arg(*item.serverInstallmentId);
    // The last resort: seller, number and the due date to the millisecond, so two such items merge
    // only when the three agree.
    return QStringLiteral("w:%1:%2:%3")
        .arg(item.sellerHash)
        .arg(item.installmentNumber)
        .arg(item.dueDate.toString(Qt::ISODateWithMs));
}

} // namespace

// Keeps one item per identity. A copy with a local installment id beats one without; when both or
// neither have it, the higher server id wins, and on a tie the first stays. For example, a held
// copy with no local id and server id 9 gives way to one with local id 5 and no server id.
QList<BuyerInstallmentItem> dedupeBuyerInstallmentItems(const QList<BuyerInstallmentItem> &items) {
    QList<BuyerInstallmentItem> kept;
    // Maps an identity to its position in kept. A better copy is written over the held one in
    // place, so the stored positions stay right until the sort, after which the map is no longer
    // used.
    QHash<QString, qsizetype> at;
    at.reserve(items.size());
    for (const BuyerInstallmentItem &item : items) {
        const QString key = identityOf(item);
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, kept.size());
            kept.append(item);
            continue;
        }
        BuyerInstallmentItem &held = kept[*found];
        const bool newHasLocal = item.localInstallmentId >= 1;
        const bool heldHasLocal = held.localInstallmentId >= 1;
        if (newHasLocal && !heldHasLocal) {
            held = item;
        } else if (heldHasLocal && !newHasLocal) {
            continue;
        } else if (item.serverInstallmentId.value_or(0) > held.serverInstallmentId.value_or(0)) {
            held = item;
        }
    }
    // Sorted by due date, then seller name; being stable, the sort leaves items equal in both in
    // the order they came, so the list does not shuffle between loads of the same data.
    std::stable_sort(kept.begin(), kept.end(), [](const BuyerInstallmentItem &a, const BuyerInstallmentItem &b) {
        if (a.dueDate != b.dueDate) return a.dueDate < b.dueDate;
        return a.sellerName < b.sellerName;
    });
    return kept;
}

// Everything but paid needs action, a payment still waiting for the seller's approval included.
bool buyerInstallmentNeedsAction(const BuyerInstallmentItem &item) {
    return InstallmentStatusUtil::fromWire(item.status) != InstallmentStatus::paid;
}

// ---- the load ------------------------------------------------------------------------------

BuyerDashboardServices BuyerDashboardServices::from(ProviderContainer &container) {
    // The services are taken from the container in one go, before the load first waits, so the
    // load itself does not go back to a container that may have switched account or gone in the
    // meantime.
    BuyerDashboardServices s;
    s.activeHash = container.read(activeAccountHashProvider);
    // The dashboard's requests, its relations read among them, carry the account whose
    // repository and database it reads.
    const AccountWork work(s.activeHash.value_or(QString()));
    s.client = work.client(container);
    s.repository = container.read(transactionRepoProvider);
    s.ledger = container.read(ledgerSyncServiceProvider);
    const std::shared_ptr<UserRelationsApi> relations = container.read(userRelationsApiProvider);
    s.relations = relations ? relations->boundTo(work) : nullptr;
    s.database = container.read(appDatabaseProvider);
    return s;
}

namespace {

// An empty grade with score 0 stands for nothing known; load passes the pair through
// CreditDefaults::effective before showing it.
struct CreditRecord {
    QString grade;
    int score = 0;
};

// ok tells a ledger that was read and is empty from one that could not be read: load walks the
// local database only in the second case.
struct LedgerRead {
    bool ok = true;
    QList<Transaction> list;
};

// No error is caught here, nor in totalsOf or sellerDisplayNames, so a failure of one of them
// fails the whole dashboard. The wallet, ledger and credit reads instead fall back to what can
// still be shown.
QCoro::Task<QList<UserRelationItem>> relationsOf(std::shared_ptr<UserRelationsApi> api) {
    if (!api) co_return QList<UserRelationItem>();
    co_return co_await api->fetchAllMyRelations();
}

QCoro::Task<LedgerTotals> totalsOf(std::shared_ptr<TransactionRepository> repository) {
    if (!repository) co_return LedgerTotals{};
    co_return co_await repository->getOutstandingTotals();
}

// A seller's usable local names by hash id and by user hash.
QCoro::Task<QHash<QString, QString>> sellerDisplayNames(AppDatabase *database) {
    QHash<QString, QString> names;
    if (!database) co_return names;
    auto read = database->contactsDao().watchAll().first();
    const QList<db::Contact> rows = co_await std::move(read);
    for (const db::Contact &row : rows) {
        if (row.role != QLatin1String("seller")) continue;
        const QString name = row.displayName.trimmed();
        if (name.isEmpty() || isAccountDeletedSentinel(name) || looksLikeHashPrefixLabel(name) ||
            isPlaceholderDisplayName(name))
            continue;
        // The name is filed under both hashes because a ledger row or a schedule may carry either
        // one. When two contact rows share a key, the later row's name replaces the earlier.
        names.insert(row.hashId, name);
        if (row.userHash && !row.userHash->isEmpty()) names.insert(*row.userHash, name);
    }
    co_return names;
}

// A failed request gives an empty list, the same as a buyer with no schedules; the dashboard then
// rests on the ledger alone.
QCoro::Task<QList<ServerInstallment>> walletSchedules(std::shared_ptr<HttpClient> client) {
    if (!client) co_return QList<ServerInstallment>();
    try {
        InstallmentsApi api(client);
        co_return co_await api.listForBuyer();
    } catch (...) {
        co_return QList<ServerInstallment>();
    }
}

QCoro::Task<HttpResponse> creditScoreRequest(std::shared_ptr<HttpClient> client) {
    co_return co_await client->get(QStringLiteral("/api/v1/credit/score"));
}

// The record is filled after both reads have succeeded, so an error in either gives the empty pair
// and not a score without its grade. A stored score that is not a number counts as 0.
QCoro::Task<CreditRecord> storedCredit(AppDatabase *database) {
    CreditRecord record;
    if (!database) co_return record;
    try {
        auto scoreRead = database->userSettingsDao().get(BuyerDashboardTexts::scoreSetting);
        const std::optional<QString> score = co_await std::move(scoreRead);
        auto gradeRead = database->userSettingsDao().get(BuyerDashboardTexts::gradeSetting);
        const std::optional<QString> grade = co_await std::move(gradeRead);
        bool ok = false;
        const int parsed = score ? score->trimmed().toInt(&ok) : 0;
        record.score = ok ? parsed : 0;
        record.grade = grade.value_or(QString());
    } catch (...) {
    }
    co_return record;
}

// The server's score and grade (kept in the account's settings), else the stored pair.
QCoro::Task<CreditRecord> creditScore(AppDatabase *database, std::shared_ptr<HttpClient> client) {
    bool fetched = false;
    CreditRecord record;
    try {
        if (client) {
            auto request = creditScoreRequest(client);
            // Past the time limit the result is empty; that, or an answer that is not a JSON
            // object, leaves fetched false and leads to the stored pair.
            const std::optional<HttpResponse> response = co_await withTimeout(
                std::move(request), std::chrono::milliseconds(BuyerDashboardNotifier::kCreditScoreTimeoutMs));
            if (response && response->data.isObject()) {
                const QJsonObject body = response->data.toObject();
                record.score = int(json_fields::optionalTruncatedInt(body, QStringLiteral("score")).value_or(0));
                record.grade = body.value(QStringLiteral("grade")).toString();
                if (database) {
                    auto writeScore = database->userSettingsDao().set(BuyerDashboardTexts::scoreSetting,
                                                                      QString::number(record.score));
                    co_await std::move(writeScore);
                    auto writeGrade = database->userSettingsDao().set(BuyerDashboardTexts::gradeSetting, record.grade);
                    co_await std::move(writeGrade);
                }
                // Set after the writes: an error while storing lands in the catch below, and the
                // pair is then read back from the settings instead of taken from the answer.
                fetched = true;
            }
        }
    } catch (...) {
        fetched = false;
    }
    if (fetched) co_return record;
    co_return co_await storedCredit(database);
}

// Turns a missing service or an error into ok = false instead of throwing, so that load can choose
// its fallback.
QCoro::Task<LedgerRead> ledgerOf(std::shared_ptr<LedgerSyncService> ledger) {
    LedgerRead read;
    if (!ledger) {
        read.ok = false;
        co_return read;
    }
    try {
        read.list = co_await ledger->listTransactionsForUi(true);
    } catch (...) {
        read.ok = false;
        read.list.clear();
    }
    co_return read;
}

// Drops errors, because a failed pull should not spoil the figures on screen. Load runs it
// detached, while refreshFlow waits for it; the parameter keeps the service alive in both cases.
QCoro::Task<void> pullInBackground(std::shared_ptr<LedgerSyncService> ledger) {
    if (!ledger) co_return;
    try {
        co_await ledger->pullAndMerge();
    } catch (...) {
    }
}

// Sets a task going and hands back the shared place its result or error lands in. Load can thus
// start several reads and collect them later, instead of waiting for one before starting the next.
template<typename T>
std::shared_ptr<async_detail::Outcome<T>> started(QCoro::Task<T> task) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome);
    return outcome;
}

// Writes the wallet's word for one installment into the local row of that transaction and
// number: the row the ledger merged for that seller's record. Nothing is written while the
// pair has no row (before the first merge, or while one runs): a row with the same id may
// hold another seller's record.
QCoro::Task<void> syncWalletInstallmentStatus(AppDatabase *database, ServerInstallment schedule) {
    const LedgerKey key(schedule.localTransactionId, schedule.sellerHash);
    if (!database || !key.isValid()) co_return;
    // The schedule names its transaction by local id and seller, while the installments table goes
    // by the database row's id; the identity lookup translates one into the other.
    auto find = LedgerRecordIdentity::of(database).findRow(key.localId(), key.counterpartyHash());
    const std::optional<qint64> rowId = co_await std::move(find);
    if (!rowId) co_return;
    auto read = database->installmentsDao().getByTransactionId(*rowId);
    const QList<LocalInstallment> rows = co_await std::move(read);
    for (const LocalInstallment &row : rows) {
        if (row.installmentNumber != schedule.installmentNumber) continue;
        // The wallet's word is parsed and written back in the local spelling before comparing, so
        // a mere difference of spelling causes no write.
        const QString text = toWire(InstallmentStatusUtil::fromWire(schedule.status));
        if (row.status != text) {
            auto update = database->installmentsDao().updateStatus(row.id, text);
            co_await std::move(update);
        }
        // The first row with this number is the one updated; further rows are not looked at.
        co_return;
    }
}

// Where open installments go: before tomorrow, within the week, or nowhere.
struct Buckets {
    QDateTime tomorrow;
    QDateTime weekEnd;
    QList<BuyerInstallmentItem> priority;
    QList<BuyerInstallmentItem> upcoming;

    explicit Buckets(const QDateTime &now) {
        // Both limits count from local midnight and are exclusive. On 10 March at 15:00, tomorrow
        // is 11 March 00:00 and weekEnd, eight days of seconds on, is 18 March 00:00. Due on the
        // 10th or before goes to priority, the 11th to the 17th to upcoming, and the 18th to
        // neither. A clock change in between shifts the limits by its length.
        const QDateTime midnight(now.toLocalTime().date(), QTime(0, 0));
        tomorrow = midnight.addSecs(86'400);
        weekEnd = midnight.addSecs(691'200);
    }
    void add(const BuyerInstallmentItem &item) {
        const QDateTime due = item.dueDate.toLocalTime();
        if (due < tomorrow)
            priority.append(item);
        else if (due < weekEnd)
            upcoming.append(item);
    }
};

// The key under which walkSchedules marks an installment as dealt with and addLedgerItems looks it
// up, for example "12:3:ab". Both sides must build it here, since a difference in format would
// show the installment twice. The seller is trimmed so that padding does not matter.
QString coveredKey(qint64 transactionId, int number, const QString &sellerHash) {
    return QStringLiteral("%1:%2:%3").arg(transactionId).arg(number).arg(sellerHash.trimmed());
}

bool isOpenLedgerStatus(InstallmentStatus status) {
    return status == InstallmentStatus::pending || status == InstallmentStatus::overdue ||
           status == InstallmentStatus::awaitingApproval;
}

// The ledger's open installments of one transaction, the first of each number.
void addLedgerItems(Buckets &buckets, const Transaction &tx, const QList<Installment> &installments,
                    const QHash<QString, QString> &names, const QSet<QString> &covered) {
    const QString name = names.value(tx.counterpartyHash, BuyerDashboardTexts::unknownSeller);
    QSet<int> seen;
    for (const Installment &installment : installments) {
        if (seen.contains(installment.number)) continue;
        // The number is marked before the tests below, so the first row of a number decides for
        // the rest: if it is paid, a later pending row with the same number is not shown either.
        seen.insert(installment.number);
        if (covered.contains(coveredKey(tx.id, installment.number, tx.counterpartyHash))) continue;
        if (!isOpenLedgerStatus(installment.status)) continue;
        BuyerInstallmentItem item;
        item.sellerName = name;
        item.sellerHash = tx.counterpartyHash;
        item.amount = installment.amount;
        item.dueDate = installment.dueDate;
        item.status = buyerItemStatusWire(installment.status);
        item.installmentNumber = installment.number;
        item.serverInstallmentId = installment.serverInstallmentId;
        item.localTransactionId = tx.id;
        item.localInstallmentId = installment.id;
        item.isCredit = tx.type == TransactionType::credit;
        buckets.add(item);
    }
}

// The ledger's list with each record's position by its key (positions, not copies of the
// rows: the list may hold ten thousand transactions).
struct LedgerIndex {
    // The positions in byKey hold only while this list keeps its order and length, so the two
    // travel together and neither is changed once filled.
    QList<Transaction> list;
    QHash<LedgerKey, qsizetype> byKey;
};

// The ledger transaction of a schedule, filed under its seller: the ledger's list, else the
// repository's copy.
QCoro::Task<std::optional<Transaction>> transactionOfSchedule(const LedgerIndex *ledger,
                                                              std::shared_ptr<TransactionRepository> repository,
                                                              ServerInstallment schedule) {
    // Takes the index by pointer to avoid a copy per schedule; walkSchedules owns it and waits for
    // this task at once, so the pointer outlives the use.
    const LedgerKey key(schedule.localTransactionId, schedule.sellerHash);
    const auto exact = ledger->byKey.constFind(key);
    if (exact != ledger->byKey.constEnd()) co_return std::optional<Transaction>(ledger->list.at(*exact));
    if (key.isValid() && repository) co_return co_await repository->getById(key);
    co_return std::nullopt;
}

// The first two parameters point into load's frame, so load has to wait for this walk before
// reading them. The rest are passed by value and live in the coroutine.
QCoro::Task<void> walkSchedules(Buckets *buckets, QSet<QString> *covered, QList<ServerInstallment> schedules,
                                QSet<QString> activeKeys, QHash<QString, QString> names, LedgerIndex ledger,
                                BuyerDashboardServices services) {
    try {
        for (const ServerInstallment &schedule : schedules) {
            if (!counterpartyInActiveRelations(schedule.sellerHash, activeKeys)) continue;
            // Runs before the status is filtered, so a schedule the wallet holds as paid also
            // reaches the local row, although it yields no item.
            co_await syncWalletInstallmentStatus(services.database, schedule);
            const bool hasKey = schedule.localTransactionId >= 1 && schedule.installmentNumber >= 1;
            const QString key =
                coveredKey(schedule.localTransactionId, schedule.installmentNumber, schedule.sellerHash);
            const QString wire = schedule.status.trimmed().toLower();
            if (wire == QLatin1String("confirmed") || wire == QLatin1String("paid")) {
                // Paid according to the wallet: marking it covered keeps the ledger's copy, which
                // may still say pending, off the home.
                if (hasKey) covered->insert(key);
                continue;
            }
            if (wire != QLatin1String("pending") && wire != QLatin1String("overdue") &&
                wire != QLatin1String("declared"))
                continue;
            auto find = transactionOfSchedule(&ledger, services.repository, schedule);
            const std::optional<Transaction> tx = co_await std::move(find);
            if (!tx) continue;
            QString status =
                schedule.status == QLatin1String("declared") ? QStringLiteral("awaiting_approval") : schedule.status;
            qint64 localInstallmentId = 0;
            bool paid = false;
            // The ledger's own installment has the last word over the wallet's status: paid there
            // drops the item, otherwise its status and local id are taken. When the transaction
            // has no such number, the wallet's status stays and the local id remains 0.
            for (const Installment &installment : tx->installments) {
                if (installment.number != schedule.installmentNumber) continue;
                if (installment.status == InstallmentStatus::paid) {
                    paid = true;
                } else {
                    status = buyerItemStatusWire(installment.status);
                    localInstallmentId = installment.id;
                }
                break;
            }
            if (paid) continue;
            // Marked only now that the item is sure to be built. A schedule whose transaction was
            // not found stays unmarked, so the ledger walk can still show it.
            if (hasKey) covered->insert(key);
            BuyerInstallmentItem item;
            item.sellerName = names.value(schedule.sellerHash, BuyerDashboardTexts::unknownSeller);
            item.sellerHash = schedule.sellerHash;
            // Rials to toman: 1,250,000 becomes 125,000. Items from the ledger take the
            // installment's amount without this step.
            item.amount = double(schedule.amountRials) / 10.0;
            item.dueDate = schedule.dueDate;
            item.status = status;
            item.installmentNumber = schedule.installmentNumber;
            item.serverInstallmentId = schedule.id;
            item.localTransactionId = schedule.localTransactionId;
            item.localInstallmentId = localInstallmentId;
            item.isCredit = tx->type == TransactionType::credit;
            buckets->add(item);
        }
    } catch (...) {
        // The walk ends here; what was bucketed stays.
    }
}

// Without the server's list: the local transactions of active sellers.
QCoro::Task<void> walkLocalLedger(Buckets *buckets, QSet<QString> covered, QSet<QString> activeKeys,
                                  QHash<QString, QString> names, BuyerDashboardServices services) {
    if (!services.database || !services.repository) co_return;
    auto readAll = services.database->transactionsDao().getAll();
    const QList<LocalTransaction> rows = co_await std::move(readAll);
    SellerLocalDataSource local(services.database, nullptr);
    for (const LocalTransaction &row : rows) {
        // The try is inside the loop, so a row that fails costs itself alone and the walk goes on,
        // unlike the walk over the schedules, which ends at the first error.
        try {
            // Two ids are in play: the repository's key needs the server's local id with the
            // seller, while the installments below are read by the database row's own id.
            const LedgerKey key(LedgerRecordIdentity::of(services.database).serverLocalIdOf(row.id),
                                row.counterpartyHash);
            auto load = services.repository->getById(key);
            const std::optional<Transaction> tx = co_await std::move(load);
            // With no active relation nothing is shown, rather than everything.
            if (!tx || activeKeys.isEmpty() || !activeKeys.contains(tx->counterpartyHash.trimmed())) continue;
            auto installmentsRead = local.getInstallmentsByTransaction(row.id);
            const QList<Installment> installments = co_await std::move(installmentsRead);
            addLedgerItems(*buckets, *tx, TransactionRepository::dedupeByInstallmentNumber(installments), names,
                           covered);
        } catch (...) {
        }
    }
}

// Takes the bucket's items: they are let go once deduplicated, and the paid ones are dropped
// in place (a ledger of ten thousand transactions may give tens of thousands of items). Gives
// how many stay open and the first of them the home shows.
std::pair<qsizetype, QList<BuyerInstallmentItem>> openOnly(QList<BuyerInstallmentItem> items) {
    QList<BuyerInstallmentItem> kept = dedupeBuyerInstallmentItems(items);
    items = QList<BuyerInstallmentItem>();
    // Paid items go after deduplication, not before: if the better copy of an installment is paid,
    // it must first displace the open one so that neither is shown.
    kept.removeIf([](const BuyerInstallmentItem &item) { return !buyerInstallmentNeedsAction(item); });
    // Counted before the cut, so the home can state 37 open installments while listing no more
    // than kBuyerHomeItems. The min below is needed because first() must not be asked for more
    // than the list holds.
    const qsizetype count = kept.size();
    return {count, kept.first(std::min(count, kBuyerHomeItems))};
}

} // namespace

QCoro::Task<BuyerDashboard> BuyerDashboardNotifier::load(BuyerDashboardServices services) {
    // Without an account the ledger is neither read nor pulled, and ledger stays null, which the
    // waits below test for.
    const bool hasAccount = services.activeHash && !services.activeHash->trimmed().isEmpty();
    // Everything starts before the first result is awaited.
    auto relations = started(relationsOf(services.relations));
    auto totals = started(totalsOf(services.repository));
    auto names = started(sellerDisplayNames(services.database));
    auto schedules = started(walletSchedules(services.client));
    auto credit = started(creditScore(services.database, services.client));
    std::shared_ptr<async_detail::Outcome<LedgerRead>> ledger;
    if (hasAccount) ledger = started(ledgerOf(services.ledger));

    // Every read ends before anything is taken, so that none outlives the load (a failed
    // one included): they hold the account's database.
    co_await async_detail::waitUntilDone(relations);
    co_await async_detail::waitUntilDone(totals);
    co_await async_detail::waitUntilDone(names);
    co_await async_detail::waitUntilDone(schedules);
    co_await async_detail::waitUntilDone(credit);
    if (ledger) co_await async_detail::waitUntilDone(ledger);

    // The results are taken in the order they are needed. A failure of the relations, the totals
    // or the names surfaces here and ends the load; loadGuarded catches it.
    const QList<UserRelationItem> relationItems = co_await provider_detail::awaitOutcome(relations);
    const QSet<QString> activeKeys = activeRelationCounterpartyKeys(relationItems);
    const LedgerTotals sums = co_await provider_detail::awaitOutcome(totals);
    QHash<QString, QString> sellerNames = co_await provider_detail::awaitOutcome(names);
    // A seller the buyer holds no contact row of is still named by his relation, under each of
    // its keys, so that no installment of his reads as a bare "seller".
    for (const UserRelationItem &relation : relationItems) {
        const QString name = relation.displayName.trimmed();
        if (!isUsableCounterpartyName(name)) continue;
        for (const QString &key : {relation.hashId, relation.userHash.value_or(QString()), relation.nationalIdHash}) {
            const QString trimmed = key.trimmed();
            // A name from the buyer's contacts is already in the map by now and wins over the
            // relation's; when two relations share a key, the first one names it.
            if (!trimmed.isEmpty() && !sellerNames.contains(trimmed)) sellerNames.insert(trimmed, name);
        }
    }
    const QList<ServerInstallment> walletRows = co_await provider_detail::awaitOutcome(schedules);
    LedgerRead ledgerRead;
    if (ledger) ledgerRead = co_await provider_detail::awaitOutcome(ledger);

    Buckets buckets(Clock::instance().now());
    // QList shares its data, so the index does not duplicate the ledger, and ledgerRead.list stays
    // usable for the ledger walk after the index has been moved away.
    LedgerIndex index{ledgerRead.list, {}};
    index.byKey.reserve(index.list.size());
    for (qsizetype i = 0; i < index.list.size(); ++i) index.byKey.insert(index.list.at(i).key(), i);
    QSet<QString> covered;
    // Has to finish before either ledger walk: it fills covered, which they use to skip what the
    // wallet has already accounted for.
    co_await walkSchedules(&buckets, &covered, walletRows, activeKeys, sellerNames, std::move(index), services);

    if (hasAccount) {
        if (ledgerRead.ok) {
            for (const Transaction &tx : transactionsForActiveRelations(ledgerRead.list, activeKeys))
                addLedgerItems(buckets, tx, tx.installments, sellerNames, covered);
        } else {
            co_await walkLocalLedger(&buckets, covered, activeKeys, sellerNames, services);
        }
        // Started after the ledger was read and not waited for, so this dashboard shows the ledger
        // as it was before the pull.
        runDetached(pullInBackground(services.ledger), QStringLiteral("buyer ledger pull"));
    }

    const CreditRecord record = co_await provider_detail::awaitOutcome(credit);
    const CreditDefaults::Effective effective = CreditDefaults::effective(record.score, record.grade);

    BuyerDashboard dashboard;
    dashboard.totalCredit = sums.totalCredit;
    dashboard.totalDebit = sums.totalDebit;
    // Counts the relations, whether or not a seller has open installments.
    dashboard.sellerCount = int(relationItems.size());
    dashboard.creditScore = effective.score;
    dashboard.creditGrade = effective.grade;
    std::tie(dashboard.priorityCount, dashboard.priorityItems) = openOnly(std::move(buckets.priority));
    std::tie(dashboard.upcomingCount, dashboard.upcomingItems) = openOnly(std::move(buckets.upcoming));
    co_return dashboard;
}

// ---- the holder ----------------------------------------------------------------------------

BuyerDashboardNotifier::BuyerDashboardNotifier(ProviderContainer *container, QObject *parent)
    : Notifier(AsyncValue<BuyerDashboard>::loading(), parent), m_container(container) {}

// Carries an error back as a value, so that loadFlow can first check that the notifier still
// exists and then set either outcome in one place.
QCoro::Task<BuyerDashboardNotifier::Loaded> BuyerDashboardNotifier::loadGuarded(BuyerDashboardServices services) {
    Loaded out;
    try {
        out.data = co_await load(std::move(services));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

void BuyerDashboardNotifier::setLoaded(const Loaded &loaded) {
    // On failure the previous figures go along with the error, so a failed reload does not have to
    // blank the page.
    setState(loaded.data ? AsyncValue<BuyerDashboard>::data(*loaded.data)
                         : AsyncValue<BuyerDashboard>::failure(loaded.error, state().value()));
}

namespace {

QCoro::Task<void> reloadOf(QPointer<BuyerDashboardNotifier> self) {
    if (!self) co_return;
    co_await self->reloadSilently();
}

} // namespace

// Kept apart from the constructor because the provider registers the disposal first. The sync
// listener is bound before the first load starts and holds the notifier weakly, so a sync after
// its end does nothing.
void BuyerDashboardNotifier::build() {
    if (!m_container) return;
    QPointer<BuyerDashboardNotifier> self(this);
    bindSilentSyncGeneration(*m_container, this, [self] { return reloadOf(self); });
    runDetached(loadFlow(self), QStringLiteral("buyer dashboard"));
}

void BuyerDashboardNotifier::reload() {
    if (!m_alive) return;
    // Announces loading with the old figures still attached; reloadSilently skips this step, so a
    // background sync replaces the figures without a loading state.
    setState(AsyncValue<BuyerDashboard>::loading(state().value()));
    runDetached(loadFlow(QPointer(this)), QStringLiteral("buyer dashboard"));
}

QCoro::Task<void> BuyerDashboardNotifier::bootLoad() { return loadFlow(QPointer(this)); }

QCoro::Task<void> BuyerDashboardNotifier::reloadSilently() { return loadFlow(QPointer(this)); }

// Static and handed a QPointer because the notifier may be destroyed while the load waits; members
// are touched again only after the second check. Overlapping loads are not ordered: the last to
// finish sets the state.
QCoro::Task<void> BuyerDashboardNotifier::loadFlow(QPointer<BuyerDashboardNotifier> self) {
    if (!self || !self->m_container) co_return;
    const Loaded loaded = co_await loadGuarded(BuyerDashboardServices::from(*self->m_container));
    if (!self || !self->m_alive) co_return;
    self->setLoaded(loaded);
}

QCoro::Task<void> BuyerDashboardNotifier::refresh() { return refreshFlow(QPointer(this)); }

QCoro::Task<void> BuyerDashboardNotifier::refreshFlow(QPointer<BuyerDashboardNotifier> self) {
    if (!self || !self->m_container) co_return;
    QPointer<ProviderContainer> container = self->m_container;
    // The order matters: the ledger cache is dropped before the sync, so that what follows does
    // not rest on old rows, and the installment and wallet caches after the pull, so that the
    // final load reads what it brought.
    if (const auto service = container->read(ledgerSyncServiceProvider)) service->invalidateLedgerCache();
    co_await triggerUserRefreshSync(container.data());
    // Checked after each wait, since the notifier or the container may have gone meanwhile; the
    // remaining steps are then skipped.
    if (!self || !container) co_return;
    co_await pullInBackground(container->read(ledgerSyncServiceProvider));
    if (!self || !container) co_return;
    if (const auto repo = container->read(transactionRepoProvider)) repo->clearAllServerInstallmentCaches();
    invalidateWalletCaches(*container);
    co_await loadFlow(self);
}

NotifierProvider<BuyerDashboardNotifier> buyerDashboardProvider("buyerDashboardProvider", [](Ref &ref) {
    // Another account gets a new holder with a fresh loading state.
    ref.watch(activeAccountHashProvider);
    auto notifier = std::make_shared<BuyerDashboardNotifier>(&ref.container());
    std::weak_ptr<BuyerDashboardNotifier> weak = notifier;
    // The callback holds the notifier weakly, so registering it does not prolong the notifier's
    // life.
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    notifier->build();
    return notifier;
});

// ---- ledger views --------------------------------------------------------------------------

namespace {

QList<BuyerSellerEntry> entriesOf(const QList<UserRelationItem> &relations) {
    QList<BuyerSellerEntry> out;
    out.reserve(relations.size());
    for (const UserRelationItem &relation : relations) {
        BuyerSellerEntry entry;
        entry.sellerHash = relation.hashId;
        entry.userHash = relation.userHash;
        const QString name = relation.displayName.trimmed();
        // A placeholder or otherwise unusable name becomes empty, so a view can test for emptiness
        // instead of repeating the name rules.
        entry.displayName = isUsableCounterpartyName(name) ? name : QString();
        entry.phone = relation.phone.trimmed();
        out.append(entry);
    }
    return out;
}

QCoro::Task<QList<BuyerSellerEntry>> sellerEntries(std::shared_ptr<UserRelationsApi> api) {
    if (!api) co_return QList<BuyerSellerEntry>();
    const QList<UserRelationItem> relations = co_await api->fetchAllMyRelations();
    co_return entriesOf(relations);
}

QCoro::Task<QList<BuyerSellerEntry>> pendingEntries(std::shared_ptr<UserRelationsApi> api) {
    if (!api) co_return QList<BuyerSellerEntry>();
    const QList<UserRelationItem> relations = co_await api->fetchPendingRelationDeletions();
    co_return entriesOf(relations);
}

// Flattens the ledger into one row per installment, paid ones included, each with its transaction.
// A missing service gives an empty list, but an error passes on to the provider.
QCoro::Task<QList<InstallmentWithTransaction>> allInstallments(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return QList<InstallmentWithTransaction>();
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(true);
    // Two sellers may use the same local id: a row is one seller's transaction and number.
    QSet<QString> seen;
    QList<InstallmentWithTransaction> rows;
    for (const Transaction &tx : ledger) {
        for (const Installment &installment : tx.installments) {
            const QString key =
                QStringLiteral("%1:%2:%3").arg(tx.id).arg(installment.number).arg(tx.counterpartyHash.trimmed());
            if (seen.contains(key)) continue;
            seen.insert(key);
            rows.append({installment, tx});
        }
    }
    // Sorted once at the end, across transactions, because the rows were gathered seller by seller
    // as the ledger lists them.
    sortInstallmentRowsByDue(rows);
    co_return rows;
}

} // namespace

FutureProvider<QList<BuyerSellerEntry>> buyerSellerListProvider("buyerSellerListProvider", [](Ref &ref) {
    // Watching the generation is what makes the list load again after a sync; the API is merely
    // read, so a change of it alone does not rebuild the list. The views below follow the same
    // pattern.
    ref.watch(syncGenerationProvider);
    return sellerEntries(ref.container().read(userRelationsApiProvider));
});

FutureProvider<QList<BuyerSellerEntry>> buyerPendingDeletionsProvider(
    "buyerPendingDeletionsProvider",
    [](Ref &ref) {
        ref.watch(syncGenerationProvider);
        return pendingEntries(ref.container().read(userRelationsApiProvider));
    },
    ProviderLifetime::AutoDispose);

// One cached list per seller hash, so opening a second seller does not discard the first one's
// transactions, and one seller can be invalidated alone.
FutureProviderFamily<QList<Transaction>, QString> buyerSellerTransactionsProvider(
    "buyerSellerTransactionsProvider", [](Ref &ref, const QString &hash) {
        ref.watch(syncGenerationProvider);
        return counterpartyTransactions(ref.container().read(ledgerSyncServiceProvider), hash, true);
    });

FutureProviderFamily<QList<InstallmentWithTransaction>, QString> buyerSellerInstallmentsProvider(
    "buyerSellerInstallmentsProvider", [](Ref &ref, const QString &hash) {
        ref.watch(syncGenerationProvider);
        return counterpartyInstallmentRows(ref.container().read(ledgerSyncServiceProvider), hash, true);
    });

FutureProvider<QList<InstallmentWithTransaction>> buyerAllInstallmentsProvider(
    "buyerAllInstallmentsProvider", [](Ref &ref) {
        ref.watch(syncGenerationProvider);
        return allInstallments(ref.container().read(ledgerSyncServiceProvider));
    });

namespace {

template<typename Family>
void invalidateBySeller(const Family &family, ProviderContainer &container, const CachedViewKey &key) {
    // A key that names a hash drops that seller's view; a key of another kind drops the views of
    // the whole family.
    if (key.kind == CachedViewKey::Kind::hash)
        family.invalidate(container, key.hash);
    else
        family.invalidateAll(container);
}

// The account switch and the financial flush drop these views by name.
const bool kBuyerViewInvalidatorsInstalled = [] {
    // The enclosing lambda runs while the program's statics are initialised, so the invalidators
    // are in place without a call from elsewhere; its result only gives the constant a value.
    setCachedViewInvalidator(CachedView::buyerDashboard, [](ProviderContainer &c, const CachedViewKey &) {
        // A dashboard that was not built yet has nothing to refresh, and asking for its notifier
        // could build it. One that exists is reloaded instead of invalidated, which keeps its
        // figures on screen while the new ones load.
        if (!c.exists(buyerDashboardProvider)) return;
        buyerDashboardProvider.notifier(c)->reload();
    });
    setCachedViewInvalidator(CachedView::buyerSellerList, [](ProviderContainer &c, const CachedViewKey &) {
        c.invalidate(buyerSellerListProvider);
    });
    setCachedViewInvalidator(CachedView::buyerPendingDeletions, [](ProviderContainer &c, const CachedViewKey &) {
        c.invalidate(buyerPendingDeletionsProvider);
    });
    setCachedViewInvalidator(CachedView::buyerAllInstallments, [](ProviderContainer &c, const CachedViewKey &) {
        c.invalidate(buyerAllInstallmentsProvider);
    });
    setCachedViewInvalidator(CachedView::buyerSellerTransactions, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateBySeller(buyerSellerTransactionsProvider, c, key);
    });
    setCachedViewInvalidator(CachedView::buyerSellerInstallments, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateBySeller(buyerSellerInstallmentsProvider, c, key);
    });
    return true;
}();

} // namespace

// Another account gets a new holder that starts loading, never the last account's figures.
[[maybe_unused]] static const bool buyerDashboardScoped = AccountScope::registerPerAccount(buyerDashboardProvider);
