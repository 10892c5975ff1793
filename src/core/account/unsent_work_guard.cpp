#include "core/account/unsent_work_guard.h"

#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_work.h"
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

QCoro::Task<bool> UnsentWorkGuard::check(QPointer<ProviderContainer> container, AccountLeaving leaving,
                                         std::function<bool()> mayAsk) {
    UnsentWorkGuard &guard = instance();
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    const std::optional<QString> active = manager.activeAccountId();
    if (!active || active->isEmpty()) co_return true;
    AppDatabase &database = AccountDatabase::forAccount(*active);
    UnsentWork left = UnsentWork::in(database);
    if (left.isEmpty()) co_return true;

    // The check is this account's: once another one is active, the road changes nothing.
    const AccountWork work(*active);
    if (left.transactions > 0 && container) {
        guard.setStep(UnsentWorkGuardState::Step::sending, leaving, left);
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
        left = UnsentWork::in(database);
        if (left.isEmpty()) co_return true;
    }
    // Nobody can be asked now, and the road does not wait for anyone.
    if (mayAsk && !mayAsk()) co_return true;
    if (!guard.m_prompt) co_return false;

    guard.m_answer.reset();
    guard.setStep(UnsentWorkGuardState::Step::asking, leaving, left);
    while (!guard.m_answer) co_await qCoro(guard.m_answered.get(), &CompletionSignal::fired);
    const bool goOn = *guard.m_answer;
    if (!work.isCurrent()) co_return false;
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
