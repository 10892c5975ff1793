#pragma once

#include "core/providers/notifier.h"
#include "features/chat/data/chat_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

class ChatApi;

// The room list's own state beside its first page (which the registry holds): the rooms of
// the further pages, the paging position and the search text.
struct ChatListState {
    QList<ChatRoomSummary> extraRooms;
    int page = 1;
    // Used once a further page has been loaded; before that the first page's flag counts.
    bool hasMore = true;
    bool loadingMore = false;
    QString query; // trimmed

    bool operator==(const ChatListState &) const = default;
};

// The room list's paging and search. Further pages of twenty rooms are appended as they
// arrive, without merging; a new first page resets the paging (a reload drops them).
class ChatListPaging : public Notifier<ChatListState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit ChatListPaging(std::shared_ptr<ChatApi> api, QObject *parent = nullptr);

    // The first page changed: pages after it are dropped and paging starts again from page 2.
    void resetPaging();
    // The next page, unless one is loading or the last answer said there is none. A failure
    // shows nothing; the next call tries again.
    void loadMore();
    void setQuery(const QString &text);
    void clearQuery() { setQuery(QString()); }

    // Whether more pages are announced, given the first page.
    bool announcesMore(const ChatRoomsPage &first) const;
    // Whether a room shows under the current search: its name or last message holds the
    // search text in any letter case.
    bool matches(const QString &name, const ChatRoomSummary &room) const;

private:
    static QCoro::Task<void> fetch(QPointer<ChatListPaging> self, std::shared_ptr<ChatApi> api, int page,
                                   quint64 generation);

    std::shared_ptr<ChatApi> m_api;
    quint64 m_generation = 0;
};

// A room's time as the list shows it: local hours and minutes in ASCII digits ("09:05"), or
// nothing without a last message time.
QString chatListTimeText(const std::optional<QDateTime> &at);
