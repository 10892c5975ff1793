#pragma once

#include "core/providers/provider_container.h"
#include "shared/widgets/app_bar_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class AppTextField;
class ChatListPaging;
class LazyRowsView;
struct ChatRoomSummary;

// The user's chat rooms in the server's order, with a search over names and last messages,
// pull-to-refresh and further pages on scrolling; a tap opens the room's conversation.
class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    // How close to the end a scroll asks for the next page.
    static constexpr int kLoadMoreExtent = 200;
    static constexpr int kMaxBodyWidth = 1100;

    explicit ChatListScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~ChatListScreen() override;

    ChatListPaging *paging() const { return m_paging.get(); }
    // "loading", "error", "empty" or "list".
    QString shownState() const { return m_shown; }
    LazyRowsView *list() const;
    AppTextField *searchField() const;
    // The rooms the list holds now: the first page's, then the further pages'.
    QList<ChatRoomSummary> rooms() const;
    // Opens the conversation of the room at `index`, as a tap does.
    void openRoom(int index);

private:
    void render();
    void renderRows();
    QWidget *buildRow(int index);
    QString nameOf(const ChatRoomSummary &room) const;
    void onScroll();

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<ChatListPaging> m_paging;
    AppBarPage m_page;
    QPointer<LazyRowsView> m_list;
    QPointer<AppTextField> m_search;
    QList<ChatRoomSummary> m_rooms;
    bool m_more = false;
    QString m_shown;
    QSet<qint64> m_watchedNames;
};
