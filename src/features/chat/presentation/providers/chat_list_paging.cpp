/*
 * Loads the chat rooms beyond the first page and keeps the search text, publishing each change as
 * a whole new state. loadMore marks the state as loading and starts a detached fetch, which later
 * adds its answer. A reset raises the generation, so a fetch begun earlier ends without touching
 * the new list.
 */
#include "features/chat/presentation/providers/chat_list_paging.h"

#include "core/async/detached.h"
#include "features/chat/data/chat_api.h"

ChatListPaging::ChatListPaging(std::shared_ptr<ChatApi> api, QObject *parent)
    : Notifier(ChatListState{}, parent), m_api(std::move(api)) {}

void ChatListPaging::resetPaging() {
    ++m_generation; // a page on its way belongs to the old list
    ChatListState next = state();
    next.extraRooms.clear();
    next.page = 1;
    next.hasMore = true;
    next.loadingMore = false;
    if (!(next == state())) setState(std::move(next));
}

void ChatListPaging::loadMore() {
    if (state().loadingMore || !state().hasMore) return;
    ChatListState next = state();
    next.loadingMore = true;
    setState(std::move(next));
    // The page advances only on success: from page 1 this asks for 2, and after a failure asks for
    // 2 again.
    runDetached(fetch(QPointer(this), m_api, state().page + 1, m_generation), QStringLiteral("chat rooms page"));
}

QCoro::Task<void> ChatListPaging::fetch(QPointer<ChatListPaging> self, std::shared_ptr<ChatApi> api, int page,
                                        quint64 generation) {
    std::optional<ChatRoomsPage> answer;
    try {
        if (api) answer = co_await api->listRooms(kPageSize, page);
    } catch (...) {
        answer.reset();
    }
    // A stale fetch must leave loadingMore alone, as a newer fetch may have set it.
    if (!self || generation != self->m_generation) co_return;
    // Read after the wait, so a query typed meanwhile survives.
    ChatListState next = self->state();
    next.loadingMore = false;
    if (answer) {
        next.extraRooms.append(answer->rooms);
        next.page = page;
        next.hasMore = answer->hasMore;
    }
    self->setState(std::move(next));
}

void ChatListPaging::setQuery(const QString &text) {
    const QString query = text.trimmed();
    // Compared after trimming: " ali " following "ali" notifies nobody.
    if (query == state().query) return;
    ChatListState next = state();
    next.query = query;
    setState(std::move(next));
}

bool ChatListPaging::announcesMore(const ChatRoomsPage &first) const {
    return state().extraRooms.isEmpty() ? first.hasMore : state().hasMore;
}

bool ChatListPaging::matches(const QString &name, const ChatRoomSummary &room) const {
    const QString query = state().query;
    if (query.isEmpty()) return true;
    return name.contains(query, Qt::CaseInsensitive) ||
           room.lastMessage.value_or(QString()).contains(query, Qt::CaseInsensitive);
}

QString chatListTimeText(const std::optional<QDateTime> &at) {
    if (!at || !at->isValid()) return {};
    return at->toLocalTime().toString(QStringLiteral("HH:mm"));
}
