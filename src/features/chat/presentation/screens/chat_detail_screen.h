#pragma once

#include "core/providers/provider_container.h"
#include "features/chat/presentation/providers/chat_conversation.h"
#include "shared/widgets/app_bar_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ChatInputBar;
class CompactIconButton;
class GlassFilledButton;
class LazyRowsView;
class NavyGlassCard;
class ProviderContainer;
class StyledText;

// The conversation screen of one chat room: the title, the connection strip, the messages
// (built only for the rows in view), the new-messages button, the SMS strip and the composer.
// Every decision is the conversation's; the screen renders its state and forwards input.
class ChatDetailScreen : public QWidget {
    Q_OBJECT
public:
    // How close to either end a scroll asks for the next page.
    static constexpr int kPageEdge = 80;

    explicit ChatDetailScreen(ChatConversationArgs args, ProviderContainer *container = nullptr,
                              QWidget *parent = nullptr);
    ~ChatDetailScreen() override;

    ChatConversation *conversation() const { return m_conversation; }
    // "loading", "error" or "conversation".
    QString shownState() const { return m_shown; }
    QString titleText() const;
    // The lock action, shown while the older scheme's key is held.
    CompactIconButton *lockAction() const { return m_lock; }
    StyledText *errorText() const;
    // The connection strip's text; empty while it is hidden.
    QString statusText() const;
    LazyRowsView *messageList() const;
    QWidget *newMessagesButton() const;
    ChatInputBar *inputBar() const;
    QWidget *identityNotice() const;

    // What the controls do.
    void send();
    void pickImage();
    void openSmsSheet();
    void openSmsHistory();

private:
    struct Item {
        enum Kind { olderSpinner, row, newerSpinner } kind = row;
        int rowIndex = -1;
    };
    static QCoro::Task<void> pickFlow(QPointer<ChatDetailScreen> self, QPointer<ChatConversation> conversation);
    // Sends a failed row again; when the server may still take the first post, asks first.
    static QCoro::Task<void> resendFlow(QPointer<ChatDetailScreen> self, QPointer<ChatConversation> conversation,
                                        quint64 localKey);
    // Gives a failed row up; one whose post the server may still take says so first.
    static QCoro::Task<void> discardFlow(QPointer<ChatDetailScreen> self, QPointer<ChatConversation> conversation,
                                         quint64 localKey);
    void render();
    QWidget *buildConversation();
    void renderList();
    // Gives the composer the keyboard when the conversation first shows.
    void focusComposerOnArrival();
    QWidget *buildItem(int index);
    void onScroll();
    void placeNewMessagesButton();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Tells the conversation whether the user can see it: the screen and its window shown,
    // the window not minimised and the active one, the app lock open.
    void updateSeen();
    void scheduleSeenUpdate();

    QPointer<ProviderContainer> m_container;
    ChatConversation *m_conversation = nullptr;
    StyledText *m_title = nullptr;
    CompactIconButton *m_lock = nullptr;
    AppBarPage m_page;
    QPointer<StyledText> m_error;
    QPointer<QWidget> m_banner;
    QPointer<StyledText> m_bannerText;
    QPointer<QWidget> m_identity;
    QPointer<QWidget> m_listBox;
    QPointer<LazyRowsView> m_list;
    QPointer<NavyGlassCard> m_newMessages;
    QPointer<ChatInputBar> m_input;
    QPointer<QWidget> m_watchedWindow;
    ListenerHandle m_lockListener;
    QList<Item> m_items;
    QStringList m_itemKeys;
    QList<ChatConversationRow> m_rows;
    QString m_shown;
};
