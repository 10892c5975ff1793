/*
 * Shows the chat rooms as a searchable list that grows page by page. The first page comes from
 * chatRoomsProvider, while further pages and the search text live in ChatListPaging. render()
 * picks the body for loading, error, empty or list; renderRows() joins both sources into m_rooms
 * and tells the lazy list how its row count changed, and buildRow() then makes the tiles on
 * demand. A new state of the first page resets the paging before drawing, whereas a change in the
 * paging redraws the rows alone.
 */
#include "features/chat/presentation/screens/chat_list_screen.h"

#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "features/chat/presentation/providers/chat_list_paging.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/chat/presentation/widgets/chat_room_tile.h"
#include "features/chat/presentation/widgets/lazy_rows_view.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_perf.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QScrollBar>

// Works without a container as well: the paging then gets a null api, nothing is listened to, and
// render() shows the empty page.
ChatListScreen::ChatListScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("ChatListScreen"));
    m_paging = std::make_shared<ChatListPaging>(m_container ? m_container->read(chatApiProvider) : nullptr);
    QPointer<ChatListScreen> self(this);

    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(ChatViewTexts::roomsTitle);
    m_page = AppBarPage(this, std::move(bar));
    // The list scrolls by itself: the body is only kept to the wide page width, centred.
    m_page.slot()->setMaximumWidth(kMaxBodyWidth);

    // Search text and further pages touch only the rows. The body stays, so the search field keeps
    // its focus and cursor while the user types.
    connect(m_paging.get(), &NotifierBase::changed, this, [self] {
        if (self) self->renderRows();
    });
    if (m_container) {
        // Every new state of the first page (a refresh, a retry, an invalidation elsewhere)
        // drops the further pages.
        m_container->listen(chatRoomsProvider, this, [self](const AsyncValue<ChatRoomsPage> &) {
            if (!self) return;
            // Must come before render(), which would otherwise join the extra rooms of the
            // previous first page to the new one.
            self->m_paging->resetPaging();
            self->render();
        });
    }
    render();
}

ChatListScreen::~ChatListScreen() = default;

QList<ChatRoomSummary> ChatListScreen::rooms() const { return m_rooms; }
// Null while the loading, error or empty body is up; the same goes for the search field.
LazyRowsView *ChatListScreen::list() const { return m_list.data(); }
AppTextField *ChatListScreen::searchField() const { return m_search.data(); }

// An error is looked at first, so a state that carries both an error and an earlier value shows
// the error page. Loading is what remains when there is neither.
void ChatListScreen::render() {
    const AsyncValue<ChatRoomsPage> first =
        m_container ? m_container->read(chatRoomsProvider) : AsyncValue<ChatRoomsPage>::data({});
    QPointer<ChatListScreen> self(this);
    const auto refresh = [self]() -> QCoro::Task<void> {
        // The indicator completes at once; the rooms shown stay until the new page lands.
        if (self && self->m_container) self->m_container->invalidate(chatRoomsProvider);
        return []() -> QCoro::Task<void> { co_return; }();
    };
    QString shown;
    if (first.hasError())
        shown = QStringLiteral("error");
    else if (first.hasValue())
        shown = first.value()->rooms.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    else
        shown = QStringLiteral("loading");
    // The list body is kept when it is already up. Building it again on every refresh would throw
    // away the scroll position and the focus in the search field.
    if (shown == QLatin1String("list") && m_shown == shown && m_list) {
        renderRows();
        return;
    }
    QWidget *body = nullptr;
    // Cleared before a new body is chosen, and set again only in the list branch. renderRows()
    // checks it, so paging changes do nothing while another body is shown.
    m_list = nullptr;
    m_search = nullptr;
    m_shown = shown;
    if (shown == QLatin1String("loading")) {
        SkeletonListPage::Options skeleton;
        skeleton.itemCount = 8;
        body = new SkeletonListPage(skeleton);
        body->setObjectName(QStringLiteral("chatRoomsLoading"));
    } else if (shown == QLatin1String("error")) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("chatRoomsError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new StyledText(ChatViewTexts::connectionFailed, kitTextStyle(15, 600, kitMainTextColor())), 0,
                     Qt::AlignHCenter);
        auto *detail = new StyledText(userFacingErrorMessage(first.error()), kitTextStyle(12, 400, kitSecondaryTextColor()));
        detail->setMaxLines(0);
        detail->setAlignment(Qt::AlignHCenter);
        l->addWidget(detail);
        l->addSpacing(12);
        GlassFilledButton::Options retry;
        retry.label = ChatViewTexts::retry;
        retry.expand = false;
        retry.height = 44;
        // Starts no drawing of its own: the new state reaches render() through the listener set up
        // in the constructor.
        retry.onTap = [self] {
            if (self && self->m_container) self->m_container->invalidate(chatRoomsProvider);
        };
        auto *button = new GlassFilledButton(std::move(retry));
        button->setObjectName(QStringLiteral("chatRoomsRetry"));
        l->addWidget(button, 0, Qt::AlignHCenter);
        l->addStretch(1);
        body = box;
    } else if (shown == QLatin1String("empty")) {
        // A scroll area although the text is short, so that the empty page can be pulled to
        // refresh just like the list.
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("chatRoomsEmpty"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        auto *text = new StyledText(ChatViewTexts::noRooms, kitTextStyle(14, 500, kitSecondaryTextColor()));
        text->setObjectName(QStringLiteral("chatRoomsEmptyText"));
        l->addWidget(text, 0, Qt::AlignCenter);
        // Takes 40 percent of the screen's height but at least 120 pixels, with the text centred
        // in it: a height of 700 gives 280, while a height of 200 would give 80 and gets 120.
        box->setMinimumHeight(std::max(120, int(height() * 0.4)));
        area->setWidget(box);
        new PullToRefresh(area, area, refresh);
        body = area;
        m_rooms.clear();
    } else {
        auto *column = new QWidget;
        auto *l = new QVBoxLayout(column);
        l->setContentsMargins(16, 12, 16, 0);
        l->setSpacing(8);
        AppTextField::Options search;
        search.hintText = ChatViewTexts::searchHint;
        search.isDense = true;
        search.prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
        auto *clear = new CompactIconButton(AppIcon::named(QStringLiteral("close")), ChatViewTexts::clearSearch, 18,
                                            kitSecondaryTextColor(), [self] {
                                                if (!self || !self->m_search) return;
                                                self->m_search->setText(QString());
                                                // The query is cleared explicitly and does not
                                                // depend on the field reporting a text that was set
                                                // by code.
                                                self->m_paging->clearQuery();
                                            });
        clear->setObjectName(QStringLiteral("chatSearchClear"));
        clear->setVisible(!m_paging->state().query.isEmpty());
        search.suffixIcon = clear;
        // Taken from the paging state, so a list body built anew shows the same search text that
        // filters its rows.
        search.text = m_paging->state().query;
        QPointer<CompactIconButton> clearButton(clear);
        search.onChanged = [self, clearButton](const QString &text) {
            if (clearButton) clearButton->setVisible(!text.isEmpty());
            if (self) self->m_paging->setQuery(text);
        };
        m_search = new AppTextField(std::move(search));
        m_search->setObjectName(QStringLiteral("chatSearch"));
        m_search->lineEdit()->setAccessibleName(ChatViewTexts::searchHint);
        l->addWidget(m_search);
        m_list = new LazyRowsView([self](int index) { return self ? self->buildRow(index) : nullptr; });
        m_list->setObjectName(QStringLiteral("chatRoomsList"));
        m_list->setCacheExtent(GlassPerf::scrollCacheExtent());
        m_list->setEstimatedRowHeight(76);
        m_list->setSpacing(10);
        m_list->setPadding(QMargins(0, 4, 0, 16));
        connect(m_list, &LazyRowsView::scrolled, this, [self] {
            if (self) self->onScroll();
        });
        new PullToRefresh(m_list, m_list, refresh);
        l->addWidget(m_list, 1);
        body = column;
        m_rooms.clear();
    }
    m_page.setBody(body);
    if (m_shown == QLatin1String("list")) renderRows();
}

// Joins the pages and decides whether the list may keep its rows. It may when the rooms shown
// before are still the first ones, in the same order. A new search text takes this path too: the
// count stays the same, no row is appended, and the rebuild runs the filter in buildRow() again.
void ChatListScreen::renderRows() {
    if (!m_list || !m_container) return;
    const AsyncValue<ChatRoomsPage> first = m_container->read(chatRoomsProvider);
    if (!first.hasValue()) return;
    QList<ChatRoomSummary> rooms = first.value()->rooms;
    rooms.append(m_paging->state().extraRooms);
    const bool more = m_paging->announcesMore(*first.value());
    // The spinner counts as a row, before and after. With 20 rooms and a spinner shown and 40
    // rooms and a spinner to come, the counts are 21 and 41, and 20 rows are appended.
    const int oldCount = int(m_rooms.size()) + (m_more ? 1 : 0);
    // The size is compared first, because std::equal reads as many new rooms as there are old ones
    // and would run past the end of a shorter list. Only the ids count: a room with a new preview
    // is still the same row.
    const bool grew = rooms.size() >= m_rooms.size() &&
                      std::equal(m_rooms.cbegin(), m_rooms.cend(), rooms.cbegin(),
                                 [](const ChatRoomSummary &a, const ChatRoomSummary &b) { return a.roomId == b.roomId; });
    // Replaced before the list is told, since building a row reads m_rooms.
    m_rooms = rooms;
    m_more = more;
    const int count = int(rooms.size()) + (more ? 1 : 0);
    if (grew && count >= oldCount && oldCount > 0) {
        // Pages appended: the rows shown stay; the spinner row becomes a room.
        m_list->appendRows(count - oldCount);
        // The rows already there are built again as well: the former spinner position now holds a
        // room, and previews or unread counts may have changed.
        m_list->rebuildRows();
    } else {
        m_list->setCount(count);
    }
}

// Gives the placeholder whenever there is no name, whether it is still loading or could not be
// fetched.
QString ChatListScreen::nameOf(const ChatRoomSummary &room) const {
    if (!m_container) return ChatViewTexts::nameLoading;
    const AsyncValue<QString> name = m_container->read(chatPeerDisplayNameProvider(room));
    return name.hasValue() ? *name.value() : ChatViewTexts::nameLoading;
}

// Rooms that do not match the search give a null widget but keep their position. A row's index is
// therefore the index into m_rooms with or without a filter, and openRoom() can use it directly.
// The first index after the rooms is the spinner.
QWidget *ChatListScreen::buildRow(int index) {
    if (index >= m_rooms.size()) {
        auto *spinner = chatRoomsSpinnerRow();
        spinner->setObjectName(QStringLiteral("chatRoomsMore"));
        return spinner;
    }
    const ChatRoomSummary room = m_rooms.at(index);
    // Rows are built many times, and without this set each build would add another listener for
    // the same room.
    if (m_container && !m_watchedNames.contains(room.roomId)) {
        // A name that arrives later rebuilds the rows in view.
        m_watchedNames.insert(room.roomId);
        QPointer<ChatListScreen> self(this);
        m_container->listen(chatPeerDisplayNameProvider(room), this, [self](const AsyncValue<QString> &) {
            // Queued, so that the rows are rebuilt after the notification has returned and not in
            // the middle of it, when a row may be under construction.
            if (self && self->m_list) QMetaObject::invokeMethod(self->m_list, &LazyRowsView::rebuildRows, Qt::QueuedConnection);
        });
    }
    const QString name = nameOf(room);
    // While the name is loading, the placeholder is what gets compared. The row is judged again
    // once the real name arrives, because that rebuilds the rows.
    if (!m_paging->matches(name, room)) return nullptr;
    ChatRoomTile::Data tileData;
    tileData.name = name;
    tileData.preview = room.lastMessage.value_or(ChatViewTexts::noLastMessage);
    tileData.time = chatListTimeText(room.lastMessageAt);
    tileData.unreadCount = room.unreadCount;
    QPointer<ChatListScreen> self(this);
    auto *tile = new ChatRoomTile(tileData, [self, index] {
        if (self) self->openRoom(index);
    });
    tile->setObjectName(QStringLiteral("chatRoom_") + QString::number(room.roomId));
    return tile;
}

void ChatListScreen::onScroll() {
    if (!m_list || m_rooms.isEmpty()) return;
    // Called for each scroll step near the end. The screen keeps no loading flag of its own, so
    // loadMore() can be called several times in a row.
    if (m_list->isNearEnd(kLoadMoreExtent)) m_paging->loadMore();
}

void ChatListScreen::openRoom(int index) {
    // The tile remembers the index from when it was built, and the list may have become shorter
    // since.
    if (index < 0 || index >= m_rooms.size() || !m_container) return;
    const ChatRoomSummary room = m_rooms.at(index);
    // The peer's hash decides how the conversation enciphers: a room whose peer is not known
    // (no active account) is not opened, never as if it were the support room.
    const std::optional<QString> peer = m_container->read(chatPeerHashProvider(room));
    if (!peer || peer->isEmpty()) return;
    const AsyncValue<QString> name = m_container->read(chatPeerDisplayNameProvider(room));
    // The name may still be missing and is then passed as an empty QVariant, while the hash is
    // known to be non-empty here. Room 42 opens as "/chat/42".
    const QVariantMap extra{{QStringLiteral("name"), name.hasValue() ? QVariant(*name.value()) : QVariant()},
                            {QStringLiteral("hash"), *peer}};
    if (Router *router = Router::of(this)) router->push(QStringLiteral("/chat/") + QString::number(room.roomId), extra);
}
