/*
 * Drives when a ledger detail page reads, leaving to the subclass how it reads and draws. The
 * first read, a sync generation and a pull all end in the virtual `reload()`; a pull first
 * refreshes the shown transaction's scope. Coroutines hold guarded pointers and check them after
 * each wait, because the page may close meanwhile.
 */
#include "features/seller/presentation/widgets/ledger_detail_page.h"

#include "core/async/detached.h"
#include "core/sync/user_refresh.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/pull_to_refresh.h"

#include <QScrollArea>

namespace {

// The guarded pointer is a by-value parameter, so it lives in the coroutine's own frame and does
// not depend on the calling lambda.
QCoro::Task<void> refreshIfShown(QPointer<LedgerDetailPage> page) {
    if (page) co_await page->refresh();
}

QCoro::Task<void> reloadIfShown(QPointer<LedgerDetailPage> page) {
    if (page) co_await page->reload();
}

} // namespace

LedgerDetailPage::LedgerDetailPage(RepoSource repo, QWidget *parent) : QWidget(parent), m_repo(std::move(repo)) {}

void LedgerDetailPage::startReading(const QString &context) {
    m_loading = true;
    // A virtual call, so the subclass must already be constructed; the loading flag is set first
    // for it to see.
    rebuild();
    runDetached(reload(), context);
    QPointer<LedgerDetailPage> self(this);
    if (ProviderContainer *container = registry())
        bindSilentSyncGeneration(*container, this, [self] { return reloadIfShown(self); });
}

void LedgerDetailPage::followPulls(QScrollArea *scroll) {
    QPointer<LedgerDetailPage> self(this);
    new PullToRefresh(scroll, this, [self] { return refreshIfShown(self); });
}

std::shared_ptr<TransactionRepository> LedgerDetailPage::repository() const {
    try {
        return m_repo ? m_repo() : nullptr;
    } catch (const std::exception &) {
        return nullptr; // no signed-in account's services: nothing to read or change
    }
}

QCoro::Task<void> LedgerDetailPage::refresh() {
    QPointer<LedgerDetailPage> self(this);
    QPointer<ProviderContainer> container(registry());
    const std::optional<Transaction> tx = refreshedTransaction();
    if (tx && container) {
        try {
            // A failed scope refresh is swallowed, and the reload below still runs.
            co_await refreshTransactionScope(container, *tx);
        } catch (const std::exception &) {
            // the page still reads what the server has
        }
    }
    if (!self) co_return;
    co_await reload();
}

QCoro::Task<bool> LedgerDetailPage::runShowingFailure(QString key, std::function<QCoro::Task<void>()> action,
                                                      ErrorTextMapper describe, QString fallback) {
    QPointer<LedgerDetailPage> self(this);
    QCoro::Task<bool> running = runActionBusy(std::move(key), std::move(action));
    QCoro::Task<UserAttempt<bool>> trying =
        tryForUserText(std::move(running), std::move(describe), std::move(fallback));
    const UserAttempt<bool> ran = co_await std::move(trying);
    // A page closed during the action yields false, even if the action succeeded.
    if (!self) co_return false;
    if (!ran.ok()) {
        showSnackBar(this, ran.failure);
        co_return false;
    }
    co_return *ran.value;
}
