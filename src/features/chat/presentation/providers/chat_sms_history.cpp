/*
 * Loads the SMS log page by page and keeps the list, the tab and the loading flags in one state.
 * start(), refresh(), selectTab() and loadMore() each adjust the state, raise the shared sequence
 * number and hand it to fetch(), which writes its answer only if that number is still the latest.
 * resend() stands apart and leaves the state alone.
 */
#include "features/chat/presentation/providers/chat_sms_history.h"

#include "core/async/detached.h"
#include "features/chat/data/chat_api.h"

ChatSmsHistory::ChatSmsHistory(std::shared_ptr<ChatApi> api, QObject *parent)
    : Notifier(ChatSmsHistoryState{}, parent), m_api(std::move(api)) {}

void ChatSmsHistory::update(const std::function<void(ChatSmsHistoryState &)> &change) {
    ChatSmsHistoryState next = state();
    change(next);
    // An unchanged state is not set again, so a change that alters nothing sets off no update.
    if (next != state()) setState(std::move(next));
}

void ChatSmsHistory::start(bool seller) {
    if (m_started) return;
    m_started = true;
    const int tab = seller ? 1 : 2;
    update([tab](ChatSmsHistoryState &s) { s.tab = tab; });
    runDetached(fetch(QPointer(this), 1, ++m_sequence), QStringLiteral("chat sms history"));
}

QCoro::Task<void> ChatSmsHistory::refresh() {
    update([](ChatSmsHistoryState &s) {
        s.loading = true;
        // A next page still on its way is superseded by the new number and will return without
        // clearing its own flag, so the flag is cleared here.
        s.loadingMore = false;
        s.error.reset();
    });
    return fetch(QPointer(this), 1, ++m_sequence);
}

void ChatSmsHistory::selectTab(int tab) {
    if (tab < 0 || tab > 2 || tab == state().tab) return;
    update([tab](ChatSmsHistoryState &s) {
        s.tab = tab;
        s.loading = true;
        s.loadingMore = false;
        s.hasMore = false;
        s.error.reset();
        s.items.clear();
    });
    runDetached(fetch(QPointer(this), 1, ++m_sequence), QStringLiteral("chat sms history"));
}

void ChatSmsHistory::loadMore() {
    const ChatSmsHistoryState &s = state();
    if (s.loading || s.loadingMore || !s.hasMore) return;
    update([](ChatSmsHistoryState &next) { next.loadingMore = true; });
    runDetached(fetch(QPointer(this), state().page + 1, ++m_sequence), QStringLiteral("chat sms history"));
}

QCoro::Task<void> ChatSmsHistory::fetch(QPointer<ChatSmsHistory> self, int page, quint64 sequence) {
    if (!self) co_return;
    std::shared_ptr<ChatApi> api = self->m_api;
    // The scope is read before the await, so the request is for the tab that was selected when it
    // began.
    QString scope = sms_log_scope::wireValue(self->state().scope());
    std::optional<SmsLogsPage> answer;
    try {
        if (api) answer = co_await api->listSmsLogs(page, scope);
    } catch (...) {
        answer.reset();
    }
    if (!self || sequence != self->m_sequence) co_return; // superseded
    self->update([&](ChatSmsHistoryState &s) {
        s.loading = false;
        s.loadingMore = false;
        if (!answer) {
            // The error appears only when there are no rows to show; otherwise the rows stay. Page
            // and hasMore are untouched by a failure, so the next loadMore() asks for the same
            // page again.
            if (s.items.isEmpty()) s.error = kLoadError;
            return;
        }
        if (page == 1) s.items.clear();
        s.items.append(answer->items);
        // With 45 entries and 20 a page, page 2 gives 40 < 45, so there is more; page 3 gives 60
        // and ends the list. The product is taken in 64 bits so that it cannot overflow an int.
        s.hasMore = qint64(answer->page) * answer->pageSize < answer->total;
        s.page = page;
        s.error.reset();
    });
}

QCoro::Task<bool> ChatSmsHistory::resend(qint64 id) {
    // The local copy keeps the client alive across the await, so nothing after it touches this
    // object.
    std::shared_ptr<ChatApi> api = m_api;
    try {
        if (!api) co_return false;
        co_await api->resendSms(id);
    } catch (...) {
        co_return false;
    }
    co_return true;
}
