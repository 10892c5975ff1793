#include "core/account/unsent_work_guard.h"

#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_work.h"
#include "core/account/unsent_work_loss.h"
#include "core/async/with_timeout.h"
#include "core/database/app_database.h"
#include "core/network/request_options.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"

#include <QCoro/QCoroSignal>

namespace {

// The rows of one account's database that never reached the server, by id.
struct UnsentRows {
    QList<qint64> transactions;
    QList<qint64> requests;

    UnsentWork work() const { return UnsentWork{int(transactions.size()), int(requests.size())}; }
    bool isEmpty() const { return transactions.isEmpty() && requests.isEmpty(); }
};

UnsentRows unsentRowsIn(AppDatabase &database) {
    UnsentRows rows;
    LocalTransactionsTable &tx = database.localTransactions();
    const QList<LocalTransaction> waiting = tx.select(tx.status.equals(QStringLiteral("pending")));
    // Rows that came from the server are the server's already, whatever their status.
    const LedgerRecordIdentity &identity = LedgerRecordIdentity::of(&database);
    for (const LocalTransaction &row : waiting)
        if (!identity.cameFromServer(row.id)) rows.transactions.append(row.id);
    OfflineActionsQueueTable &queue = database.offlineActionsQueue();
    const QList<OfflineActionsQueueData> queued = queue.select(queue.status.equals(QStringLiteral("pending")) ||
                                                               queue.status.equals(QStringLiteral("failed_permanent")));
    for (const OfflineActionsQueueData &request : queued) rows.requests.append(request.id);
    return rows;
}

} // namespace

UnsentWork UnsentWork::in(AppDatabase &database) { return unsentRowsIn(database).work(); }

UnsentWorkGuard &UnsentWorkGuard::instance() {
    static UnsentWorkGuard guard;
    return guard;
}

UnsentWorkGuard::UnsentWorkGuard() = default;

void UnsentWorkGuard::setPrompt(QObject *prompt) {
    QObject::disconnect(m_promptGone);
    m_prompt = prompt;
    if (!prompt) return;
    m_promptGone = connect(prompt, &QObject::destroyed, this, [this, prompt] {
        if (m_prompt && m_prompt != prompt) return;
        m_prompt = nullptr;
        // Nobody is left to show the question: everything stays.
        answer(false);
    });
}

void UnsentWorkGuard::answer(bool goOn) {
    if (state().step != UnsentWorkGuardState::Step::asking || m_answer) return;
    m_answer = goOn;
    m_answered->fire();
}

namespace {

QList<UnsentWorkGuard::UnsentElsewhere> &unsentElsewhereParts() {
    static QList<UnsentWorkGuard::UnsentElsewhere> parts;
    return parts;
}

} // namespace

bool UnsentWorkGuard::registerUnsentElsewhere(UnsentElsewhere describe) {
    unsentElsewhereParts().append(std::move(describe));
    return true;
}

QStringList UnsentWorkGuard::unsentElsewhere(AccountLeaving leaving) {
    QStringList named;
    for (const UnsentElsewhere &describe : std::as_const(unsentElsewhereParts())) {
        const QString phrase = describe(leaving);
        if (!phrase.isEmpty()) named << phrase;
    }
    return named;
}

namespace {

QList<UnsentWorkGuard::UnknownOutcomes> &unknownOutcomeParts() {
    static QList<UnsentWorkGuard::UnknownOutcomes> parts;
    return parts;
}

} // namespace

bool UnsentWorkGuard::registerUnknownOutcomes(UnknownOutcomes describe) {
    unknownOutcomeParts().append(std::move(describe));
    return true;
}

QStringList UnsentWorkGuard::unknownOutcomes(AccountLeaving leaving) {
    QStringList named;
    for (const UnknownOutcomes &describe : std::as_const(unknownOutcomeParts()))
        for (const QString &phrase : describe(leaving))
            if (!phrase.isEmpty()) named << phrase;
    return named;
}

void UnsentWorkGuard::setStep(UnsentWorkGuardState::Step step, AccountLeaving leaving, UnsentWork left,
                              QStringList elsewhere, QStringList unknown) {
    UnsentWorkGuardState next{step, leaving, left, std::move(elsewhere), std::move(unknown)};
    if (next != state()) setState(std::move(next));
}

QCoro::Task<bool> UnsentWorkGuard::mayLeave(ProviderContainer *container, AccountLeaving leaving,
                                            std::function<bool()> mayAsk, std::function<bool()> stillGoes) {
    if (m_running) co_return false;
    m_running = true;
    QPointer<ProviderContainer> registry(container ? container : AppContainer::instance().container);
    bool goOn = false;
    try {
        QCoro::Task<bool> checking = check(registry, leaving, std::move(mayAsk), std::move(stillGoes));
        goOn = co_await std::move(checking);
    } catch (...) {
        // Whatever failed, the account's data stays as it is.
        goOn = false;
    }
    m_running = false;
    m_answer.reset();
    setStep(UnsentWorkGuardState::Step::idle, leaving, {});
    co_return goOn;
}

namespace {

using Holding = QList<std::pair<QString, UnsentRows>>;

// The accounts whose unsent work the road loses: the active one, and with `everyAccount`
// every listed one besides (the active one first).
QStringList accountsLeft(const std::optional<QString> &active, bool everyAccount) {
    QStringList accounts;
    if (active && !active->isEmpty()) accounts << *active;
    if (!everyAccount) return accounts;
    QList<LocalAccount> listed;
    try {
        listed = AccountManager::instance().accounts();
    } catch (...) {
        // An unreadable list names no further account.
    }
    for (const LocalAccount &account : std::as_const(listed))
        if (!account.hashId.isEmpty() && !accounts.contains(account.hashId)) accounts << account.hashId;
    return accounts;
}

Holding unsentOf(const QStringList &accounts) {
    Holding holding;
    for (const QString &account : accounts) {
        UnsentRows rows = unsentRowsIn(AccountDatabase::forAccount(account));
        if (!rows.isEmpty()) holding.append({account, std::move(rows)});
    }
    return holding;
}

// What `account` holds of `holding`; nothing when it holds none.
UnsentWork workOf(const Holding &holding, const QString &account) {
    for (const auto &[holder, rows] : holding)
        if (holder == account) return rows.work();
    return {};
}

UnsentWork total(const Holding &holding) {
    UnsentWork sum;
    for (const auto &[account, rows] : holding) {
        sum.transactions += rows.transactions.size();
        sum.requests += rows.requests.size();
    }
    return sum;
}

// The body of letGo(): runs inside its transaction and waits on nothing.
QCoro::Task<void> deleteRows(AppDatabase *database, UnsentRows rows) {
    LocalTransactionsTable &tx = database->localTransactions();
    LocalInstallmentsTable &installments = database->localInstallments();
    LocalInstallmentPaymentsTable &payments = database->localInstallmentPayments();
    const LedgerRecordIdentity &identity = LedgerRecordIdentity::of(database);
    for (const qint64 id : std::as_const(rows.transactions)) {
        if (identity.cameFromServer(id)) continue;
        if (tx.count(tx.id.equals(id) && tx.status.equals(QStringLiteral("pending"))) == 0) continue;
        payments.deleteWhere(payments.transactionId.equals(id));
        installments.deleteWhere(installments.transactionId.equals(id));
        tx.deleteWhere(tx.id.equals(id));
    }
    OfflineActionsQueueTable &queue = database->offlineActionsQueue();
    for (const qint64 id : std::as_const(rows.requests)) queue.deleteWhere(queue.id.equals(id));
    co_return;
}

// The user let `rows` go: they leave the database at once, in one transaction, each sale with
// its installments and payments. A sale the server took meanwhile (no longer "pending") stays.
QCoro::Task<void> letGo(AppDatabase *database, UnsentRows rows) {
    std::function<QCoro::Task<void>()> body = [database, rows] { return deleteRows(database, rows); };
    auto deleting = database->transactionAsync(std::move(body));
    co_await std::move(deleting);
}

} // namespace

void UnsentWorkGuard::beforeWipe(const QString &hashId) {
    if (hashId.isEmpty()) return;
    // What a question let go left the database at the answer: whatever is here now was
    // never put to the user.
    const UnsentWork lost = UnsentWork::in(AccountDatabase::forAccount(hashId));
    if (!lost.isEmpty()) UnsentWorkLoss::instance().note(hashId, lost);
}

QCoro::Task<bool> UnsentWorkGuard::check(QPointer<ProviderContainer> container, AccountLeaving leaving,
                                         std::function<bool()> mayAsk, std::function<bool()> stillGoes) {
    UnsentWorkGuard &guard = instance();
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    const std::optional<QString> active = manager.activeAccountId();
    const bool everyAccount = leaving == AccountLeaving::signOutAll;
    const QStringList accounts = accountsLeft(active, everyAccount);
    Holding left = unsentOf(accounts);
    QStringList elsewhere = unsentElsewhere(leaving);
    QStringList unknown = unknownOutcomes(leaving);
    if (left.isEmpty() && elsewhere.isEmpty() && unknown.isEmpty()) co_return true;

    // The check is this account's (or, without one, of no account): once another one is
    // active, the road changes nothing.
    const bool hasActive = active && !active->isEmpty();
    const AccountWork work(hasActive ? *active : QString());
    if (hasActive && workOf(left, *active).transactions > 0 && container) {
        AppDatabase &database = AccountDatabase::forAccount(*active);
        guard.setStep(UnsentWorkGuardState::Step::sending, leaving, total(left));
        std::shared_ptr<LedgerSyncService> sync = container->read(ledgerSyncServiceProvider);
        // Only the service of this account's database sends its rows (with its own session).
        if (sync && sync->owner() == work && sync->database() == &database) {
            // The push ends with the wait: a request on its way is aborted and none starts
            // after it. It shares the account's push lane with every other push of its sales,
            // so it waits for a push under way (a save's, the sync's) and sends nothing that
            // one has sent meanwhile.
            const auto stop = std::make_shared<CancelToken>();
            QCoro::Task<void> pushing = sync->pushAllPending(stop);
            try {
                auto limited = withTimeout(std::move(pushing), kSendLimit);
                const bool done = co_await std::move(limited);
                if (!done) stop->cancel();
            } catch (...) {
                stop->cancel();
            }
        }
    }
    // Before anything is counted, every push of these accounts stops, whoever started it (the
    // sync's, a save's, an import's, not only the one above): the request on its way is
    // aborted, and none starts until the check ends. What is counted below is what the server
    // never took, and stays so while the user is asked.
    QList<std::shared_ptr<void>> stopped;
    for (const QString &account : accounts)
        stopped.append(LedgerPushLane::of(&AccountDatabase::forAccount(account)).stop());
    if (hasActive && !work.isCurrent()) co_return false;
    left = unsentOf(accounts);
    elsewhere = unsentElsewhere(leaving);
    unknown = unknownOutcomes(leaving);
    if (left.isEmpty() && elsewhere.isEmpty() && unknown.isEmpty()) co_return true;
    // Nobody can be asked now, and the road does not wait for anyone.
    if (mayAsk && !mayAsk()) co_return true;
    if (!guard.m_prompt) co_return false;

    guard.m_answer.reset();
    guard.setStep(UnsentWorkGuardState::Step::asking, leaving, total(left), elsewhere, unknown);
    while (!guard.m_answer) co_await qCoro(guard.m_answered.get(), &CompletionSignal::fired);
    const bool goOn = *guard.m_answer;
    if (!goOn || !work.isCurrent()) co_return false;
    if (stillGoes && !stillGoes()) co_return false;
    // The answer is the act: what the question counted leaves each database now. The sign-in
    // page names it again on its own page, as every account's loss.
    for (const auto &[account, rows] : std::as_const(left)) {
        if (everyAccount) UnsentWorkLoss::instance().note(account, rows.work());
        QCoro::Task<void> letting = letGo(&AccountDatabase::forAccount(account), rows);
        co_await std::move(letting);
    }
    co_return true;
}

QCoro::Task<bool> UnsentWorkGuard::mayEndSession(ProviderContainer *container, std::function<bool()> allowsInteraction,
                                                 std::function<void()> cancel) {
    // Asked at most once, and only once something is left.
    auto interactive = std::make_shared<std::optional<bool>>();
    const std::function<bool()> mayAsk = [interactive, allowsInteraction] {
        if (!interactive->has_value()) *interactive = allowsInteraction && allowsInteraction();
        return **interactive;
    };
    bool mayEnd = false;
    // A restore's rows are not counted as unsent until their push fails: while it holds the
    // account, the session stays if it can.
    if (!AccountHold::refusal()) {
        QCoro::Task<bool> asking = mayLeave(container, AccountLeaving::quit, mayAsk);
        mayEnd = co_await std::move(asking);
    }
    if (mayEnd || !mayAsk()) co_return true;
    if (cancel) cancel();
    co_return false;
}
