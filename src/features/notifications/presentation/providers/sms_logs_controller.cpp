/*
 * Loads the SMS log of one scope page by page and publishes the growing list as an AsyncValue.
 * firstFlow starts over at page 1, and moreFlow appends the next page; both build on m_items,
 * m_total and m_page, which publish() copies into the state. m_generation ties each request to the
 * list it was made for, so an answer that arrives after a reload is dropped. resendAndReload runs
 * firstFlow once the server has accepted the resend.
 */
#include "features/notifications/presentation/providers/sms_logs_controller.h"

#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/providers/core_providers.h"

SmsLogsController::SmsLogsController(std::shared_ptr<SmsLogsApi> api, SmsLogScope scope, QObject *parent)
    : Notifier(AsyncValue<notifications::SmsLogsPage>::loading(), parent), m_api(std::move(api)), m_scope(scope) {
    runDetached(loadFirst(), QStringLiteral("sms logs"));
}

// With 20 per page and a total of 45, page 2 gives 40 < 45 and more remains; page 3 gives 60 and
// ends it. The product is computed in 64 bits so that it cannot overflow an int.
bool SmsLogsController::hasMore() const {
    const AsyncValue<notifications::SmsLogsPage> &s = state();
    if (s.isLoading() || s.hasError() || !s.hasValue()) return false;
    return qint64(s.value()->page) * s.value()->pageSize < s.value()->total;
}

void SmsLogsController::publish() {
    notifications::SmsLogsPage page;
    page.items = m_items;
    page.total = m_total;
    page.page = m_page;
    page.pageSize = SmsLogsApi::kPageSize;
    setState(AsyncValue<notifications::SmsLogsPage>::data(std::move(page)));
}

QCoro::Task<void> SmsLogsController::loadFirst() { return firstFlow(QPointer(this)); }

QCoro::Task<void> SmsLogsController::firstFlow(QPointer<SmsLogsController> self) {
    if (!self) co_return;
    // Raising the generation first makes every request still under way stale. m_loadingMore is
    // cleared below because a stale moreFlow leaves without touching it.
    const quint64 generation = ++self->m_generation;
    self->m_page = 1;
    self->m_items.clear();
    self->m_total = 0;
    self->m_loadingMore = false;
    self->setState(AsyncValue<notifications::SmsLogsPage>::loading());
    std::shared_ptr<SmsLogsApi> api = self->m_api;
    const SmsLogScope scope = self->m_scope;
    std::optional<notifications::SmsLogsPage> page;
    std::exception_ptr error;
    try {
        page = co_await api->listMyLogs(1, scope);
    } catch (...) {
        error = std::current_exception();
    }
    // A newer loadFirst owns the state now.
    if (!self || self->m_generation != generation) co_return;
    if (!page) {
        self->setState(AsyncValue<notifications::SmsLogsPage>::failure(error));
        co_return;
    }
    self->m_items.append(page->items);
    self->m_total = page->total;
    self->publish();
}

QCoro::Task<void> SmsLogsController::loadMore() { return moreFlow(QPointer(this)); }

// m_loadingMore is set before the await, so a second call meanwhile returns at once. m_page
// advances only after success, which lets a retry ask for the same page.
QCoro::Task<void> SmsLogsController::moreFlow(QPointer<SmsLogsController> self) {
    if (!self || self->m_loadingMore || !self->hasMore()) co_return;
    const quint64 generation = self->m_generation;
    self->m_loadingMore = true;
    std::shared_ptr<SmsLogsApi> api = self->m_api;
    const SmsLogScope scope = self->m_scope;
    const int next = self->m_page + 1;
    std::optional<notifications::SmsLogsPage> page;
    std::exception_ptr error;
    try {
        page = co_await api->listMyLogs(next, scope);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    // The flag is left alone here: firstFlow has already reset it, and a newer moreFlow may have
    // set it again.
    if (self->m_generation != generation) co_return; // a reload replaced the list meanwhile
    self->m_loadingMore = false;
    if (!page) std::rethrow_exception(error);
    self->m_page = next;
    self->m_items.append(page->items);
    self->m_total = page->total;
    self->publish();
}

QCoro::Task<void> SmsLogsController::resend(qint64 id) {
    std::shared_ptr<SmsLogsApi> api = m_api;
    co_await api->resend(id);
}

// The result speaks for the resend only. A reload that fails becomes the error state, and this
// still returns true.
QCoro::Task<bool> SmsLogsController::resendAndReload(qint64 id) {
    QPointer<SmsLogsController> self(this);
    std::shared_ptr<SmsLogsApi> api = m_api;
    try {
        co_await api->resend(id);
    } catch (...) {
        co_return false;
    }
    if (self) co_await firstFlow(self);
    co_return true;
}

Provider<std::shared_ptr<SmsLogsApi>> smsLogsApiProvider("smsLogsApiProvider", [](Ref &ref) {
    return std::make_shared<SmsLogsApi>(AccountWork::ofEntry(ref).client(ref));
});

ProviderFamily<NotifierProvider<SmsLogsController>, SmsLogScope> smsLogsControllerProvider(
    "smsLogsControllerProvider",
    [](Ref &ref, const SmsLogScope &scope) {
        return std::make_shared<SmsLogsController>(ref.watch(smsLogsApiProvider), scope);
    },
    ProviderLifetime::AutoDispose);

// The SMS history pages belong to the account that loaded them.
[[maybe_unused]] static const bool smsLogsScoped = AccountScope::registerPerAccount(
    [](ProviderContainer &container) { smsLogsControllerProvider.invalidateAll(container); });
