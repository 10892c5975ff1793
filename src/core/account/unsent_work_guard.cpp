#include "core/account/unsent_work_guard.h"

#include "core/account/account_database.h"
#include "core/account/account_events.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_work.h"
#include "core/account/unsent_work_loss.h"
#include "core/async/with_timeout.h"
#include "core/database/app_database.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"

#include <QCoro/QCoroSignal>

UnsentWork UnsentWork::in(AppDatabase &database) {
    UnsentWork work;
    LocalTransactionsTable &tx = database.localTransactions();
    const QList<LocalTransaction> waiting = tx.select(tx.status.equals(QStringLiteral("pending")));
    // Rows that came from the server are the server's already, whatever their status.
    const LedgerRecordIdentity &identity = LedgerRecordIdentity::of(&database);
    for (const LocalTransaction &row : waiting)
        if (!identity.cameFromServer(row.id)) ++work.transactions;
    OfflineActionsQueueTable &queue = database.offlineActionsQueue();
    work.requests = int(queue.count(queue.status.equals(QStringLiteral("pending")) ||
                                    queue.status.equals(QStringLiteral("failed_permanent"))));
    return work;
}

UnsentWorkGuard &UnsentWorkGuard::instance() {
    static UnsentWorkGuard guard;
    return guard;
}

UnsentWorkGuard::UnsentWorkGuard() {
    // An account the user works in again is asked about afresh.
    connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, this, [this] {
        if (const std::optional<QString> active = AccountManager::instance().activeAccountId()) m_letGo.remove(*active);
    });
}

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

void UnsentWorkGuard::setStep(UnsentWorkGuardState::Step step, AccountLeaving leaving, UnsentWork left) {
    UnsentWorkGuardState next{step, leaving, left};
    if (next != state()) setState(std::move(next));
}

QCoro::Task<bool> UnsentWorkGuard::mayLeave(ProviderContainer *container, AccountLeaving leaving,
                                            std::function<bool()> mayAsk) {
    if (m_running) co_return false;
    m_running = true;
    QPointer<ProviderContainer> registry(container ? container : AppContainer::instance().container);
    bool goOn = false;
    try {
        QCoro::Task<bool> checking = check(registry, leaving, std::move(mayAsk));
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

using Holding = QList<std::pair<QString, UnsentWork>>;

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
        const UnsentWork work = UnsentWork::in(AccountDatabase::forAccount(account));
        if (!work.isEmpty()) holding.append({account, work});
    }
    return holding;
}

// What `account` holds of `holding`; nothing when it holds none.
UnsentWork workOf(const Holding &holding, const QString &account) {
    for (const auto &[holder, work] : holding)
        if (holder == account) return work;
    return {};
}

UnsentWork total(const Holding &holding) {
    UnsentWork sum;
    for (const auto &[account, work] : holding) {
        sum.transactions += work.transactions;
        sum.requests += work.requests;
    }
    return sum;
}

} // namespace

bool UnsentWorkGuard::letGoOfAll(const Holding &left) const {
    for (const auto &[account, work] : left) {
        const auto letGo = m_letGo.constFind(account);
        if (letGo == m_letGo.constEnd() || work.transactions > letGo->work.transactions ||
            work.requests > letGo->work.requests)
            return false;
    }
    return true;
}

void UnsentWorkGuard::beforeWipe(const QString &hashId) {
    if (hashId.isEmpty()) return;
    const UnsentWork lost = UnsentWork::in(AccountDatabase::forAccount(hashId));
    const std::optional<LetGo> letGo =
        m_letGo.contains(hashId) ? std::optional<LetGo>(m_letGo.take(hashId)) : std::nullopt;
    if (lost.isEmpty()) return;
    const bool chosen = letGo && lost.transactions <= letGo->work.transactions && lost.requests <= letGo->work.requests;
    // Let go on a road that says nothing more of it: the question named it already.
    if (chosen && !letGo->named) return;
    UnsentWorkLoss::instance().note(hashId, lost);
}

QCoro::Task<bool> UnsentWorkGuard::check(QPointer<ProviderContainer> container, AccountLeaving leaving,
                                         std::function<bool()> mayAsk) {
    UnsentWorkGuard &guard = instance();
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    const std::optional<QString> active = manager.activeAccountId();
    const bool everyAccount = leaving == AccountLeaving::signOutAll;
    const QStringList accounts = accountsLeft(active, everyAccount);
    Holding left = unsentOf(accounts);
    // The sign-in page names what it empties, also what the user let go on the way there.
    const auto nameLetGo = [&guard, everyAccount](const Holding &holding) {
        if (!everyAccount) return;
        for (const auto &[account, work] : holding) guard.m_letGo[account].named = true;
    };
    if (left.isEmpty()) co_return true;
    if (guard.letGoOfAll(left)) {
        nameLetGo(left);
        co_return true;
    }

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
            const std::chrono::milliseconds limit = kSendLimit;
            QCoro::Task<void> pushing = sync->pushAllPending();
            try {
                auto limited = withTimeout(std::move(pushing), limit);
                co_await std::move(limited);
            } catch (...) {
                // What could not be sent is counted below.
            }
        }
        if (!work.isCurrent()) co_return false;
        left = unsentOf(accounts);
        if (left.isEmpty()) co_return true;
        if (guard.letGoOfAll(left)) {
            nameLetGo(left);
            co_return true;
        }
    }
    // Nobody can be asked now, and the road does not wait for anyone.
    if (mayAsk && !mayAsk()) co_return true;
    if (!guard.m_prompt) co_return false;

    guard.m_answer.reset();
    guard.setStep(UnsentWorkGuardState::Step::asking, leaving, total(left));
    while (!guard.m_answer) co_await qCoro(guard.m_answered.get(), &CompletionSignal::fired);
    const bool goOn = *guard.m_answer;
    if (!work.isCurrent()) co_return false;
    // What the user let go stays let go until its database is emptied; a quit empties none.
    if (goOn && leaving != AccountLeaving::quit)
        for (const auto &[account, lost] : std::as_const(left))
            guard.m_letGo.insert(account, LetGo{lost, everyAccount});
    co_return goOn;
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
