/*
 * Pages through the wallet history and exports it as CSV. The first load, a refresh and a page
 * change share fetchGuarded, which returns either a page or the caught exception, and setLoaded
 * turns that into the data or failure state. A page change starts only from a settled data state,
 * while a refresh also works after a failure. The export bypasses the state: its bytes go from
 * downloadExport to the save dialog and the outcome is returned to the caller.
 */
#include "features/wallet/presentation/providers/wallet_history_notifier.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/utils/wallet_csv_share.h"

namespace {

QCoro::Task<HttpResponse> historyPage(std::shared_ptr<HttpClient> client, int page) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(WalletHistoryNotifier::kPageSize));
    co_return co_await client->get(QStringLiteral("/api/v1/wallet/history"), query);
}

QCoro::Task<HttpResponse> exportRequest(std::shared_ptr<HttpClient> client) {
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/wallet/history/export");
    // Asks for the answer as raw bytes, which downloadExport takes from response.body instead of
    // the parsed data.
    request.bytesResponse = true;
    co_return co_await client->fetch(std::move(request));
}

} // namespace

WalletHistoryNotifier::WalletHistoryNotifier(std::shared_ptr<HttpClient> client, QObject *parent)
    : Notifier(AsyncValue<WalletHistoryState>::loading(), parent), m_client(std::move(client)) {}

QCoro::Task<WalletHistoryState> WalletHistoryNotifier::fetchPage(std::shared_ptr<HttpClient> client, int page) {
    // Thrown inside the coroutine, so it surfaces when the task is awaited; fetchGuarded then
    // turns a missing client into a failure state like any other error.
    if (!client) throw StateError(QStringLiteral("wallet_client_unavailable"));
    const HttpResponse response = co_await historyPage(client, page);
    co_return wallet_records::parseHistoryPage(response.data, page, Clock::instance().now());
}

QCoro::Task<WalletHistoryNotifier::Loaded> WalletHistoryNotifier::fetchGuarded(std::shared_ptr<HttpClient> client,
                                                                               int page) {
    Loaded out;
    try {
        out.page = co_await fetchPage(client, page);
    } catch (...) {
        // The exception is kept as a value so that the flows can check that the notifier is still
        // there before they publish it. Exactly one of page and error is set when this returns.
        out.error = std::current_exception();
    }
    co_return out;
}

void WalletHistoryNotifier::setLoaded(const Loaded &loaded) {
    setState(loaded.page ? AsyncValue<WalletHistoryState>::data(*loaded.page)
                         : AsyncValue<WalletHistoryState>::failure(loaded.error));
}

void WalletHistoryNotifier::build() {
    // markLoading is false because the constructor has already put the state in loading.
    runDetached(loadFlow(QPointer(this), 1, false), QStringLiteral("wallet history"));
}

QCoro::Task<void> WalletHistoryNotifier::refresh() { return loadFlow(QPointer(this), 1, true); }

QCoro::Task<void> WalletHistoryNotifier::loadFlow(QPointer<WalletHistoryNotifier> self, int page, bool markLoading) {
    if (!self || !self->m_alive) co_return;
    // Keeps the page on show inside the loading state; after a failure this also replaces the
    // error while page 1 loads.
    if (markLoading) self->setState(AsyncValue<WalletHistoryState>::loading(self->state().value()));
    const Loaded loaded = co_await fetchGuarded(self->m_client, page);
    // The notifier may have been destroyed or disposed during the request, and its result is then
    // discarded.
    if (!self || !self->m_alive) co_return;
    self->setLoaded(loaded);
}

QCoro::Task<void> WalletHistoryNotifier::goToPage(int page) { return pageFlow(QPointer(this), page); }

QCoro::Task<void> WalletHistoryNotifier::pageFlow(QPointer<WalletHistoryNotifier> self, int page) {
    if (!self || !self->m_alive) co_return;
    const AsyncValue<WalletHistoryState> current = self->state();
    // Refuses a page change during the first load, during a refresh and after a failure, since
    // there is no settled page to move from.
    if (current.status() != AsyncValue<WalletHistoryState>::Status::Data || !current.hasValue()) co_return;
    const WalletHistoryState shown = *current.value();
    // With page 2 of 3 on show, 1 and 3 go through, while 0, 2 and 4 are ignored.
    if (shown.loading || page < 1 || page > shown.totalPages || page == shown.page) co_return;
    // The state stays data, with the page on show marked as loading; that mark is what makes the
    // check above turn down a second tap.
    self->setState(AsyncValue<WalletHistoryState>::data(shown.asLoading()));
    const Loaded loaded = co_await fetchGuarded(self->m_client, page);
    if (!self || !self->m_alive) co_return;
    self->setLoaded(loaded);
}

QCoro::Task<QByteArray> WalletHistoryNotifier::downloadExport() {
    // The local copy keeps the client alive through the request, and no member is read after the
    // wait, so the download does not depend on the notifier outliving it.
    std::shared_ptr<HttpClient> client = m_client;
    if (!client) throw StateError(QStringLiteral("wallet_client_unavailable"));
    const HttpResponse response = co_await exportRequest(client);
    co_return response.body;
}

// The shared_ptr is taken by value and lives in the coroutine, so the notifier stays in existence
// until the export ends, even if the provider drops it.
QCoro::Task<WalletExportResult> exportWalletHistory(std::shared_ptr<WalletHistoryNotifier> notifier) {
    if (!notifier) co_return WalletExportResult::failed;
    try {
        const QByteArray bytes = co_await notifier->downloadExport();
        // An empty body is reported as a failure before the save dialog opens, so no empty file is
        // offered.
        if (bytes.isEmpty()) co_return WalletExportResult::failed;
        const bool saved = co_await shareWalletCsv(bytes);
        co_return saved ? WalletExportResult::saved : WalletExportResult::cancelled;
    } catch (...) {
        co_return WalletExportResult::failed;
    }
}

NotifierProvider<WalletHistoryNotifier> walletHistoryProvider("walletHistoryProvider", [](Ref &ref) {
    auto notifier = std::make_shared<WalletHistoryNotifier>(AccountWork::ofEntry(ref).client(ref));
    std::weak_ptr<WalletHistoryNotifier> weak = notifier;
    ref.onDispose([weak] {
        // Only marks the notifier as dead; requests under way run on, and their results are
        // dropped by the m_alive checks.
        if (const auto n = weak.lock()) n->dispose();
    });
    notifier->build();
    return notifier;
});

namespace {

// Registers at start-up how this view is dropped; a later read of the provider builds a new
// notifier, which loads page 1.
const bool kWalletHistoryInvalidatorInstalled = [] {
    setCachedViewInvalidator(CachedView::walletHistory,
                             [](ProviderContainer &c, const CachedViewKey &) { c.invalidate(walletHistoryProvider); });
    return true;
}();

} // namespace
