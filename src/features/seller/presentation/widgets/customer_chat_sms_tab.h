#pragma once

#include "core/domain/ledger_models.h"
#include "features/chat/data/chat_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppButton;
class GlassFilledButton;
class ProviderContainer;
class QPlainTextEdit;
class QScrollArea;
class StyledText;
class QVBoxLayout;

// The customer's chat and SMS tab: a composer that texts the customer through his chat room
// (at most 64 code points), calls his phone or opens the chat conversation (the screen's
// own action), and below it the SMS exchanged with him, twenty a page, the next page loaded
// as the list nears its end. Every history request carries a sequence number: a refresh
// supersedes a load-more on its way and a late answer is dropped, so pages never mix.
class CustomerChatSmsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmsMaxRunes = 64;
    // The list loads its next page when scrolled within this many pixels of its end.
    static constexpr int kLoadMoreExtent = 120;

    // `openChat` opens the conversation with the customer (the detail screen's action);
    // `openingChat` is true while the screen resolves the room.
    CustomerChatSmsTab(ProviderContainer *container, domain::Contact contact, std::function<void()> openChat,
                       bool openingChat, QWidget *parent = nullptr);

    void setOpeningChat(bool openingChat);

    // The history rows held, in server order.
    const QList<SmsLogItem> &items() const { return m_items; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isSending() const { return m_sending; }
    const std::optional<QString> &error() const { return m_error; }
    QPlainTextEdit *composer() const { return m_text; }
    QScrollArea *historyArea() const { return m_scroll; }

    // Reads page 1 again (pull-down, retry, after a send).
    QCoro::Task<void> refresh();
    QCoro::Task<void> sendSms();
    QCoro::Task<void> callContact();

    // A history row's label and colour for a delivery status (compared in lower case).
    static QString statusLabel(const QString &status);
    static QRgb statusColor(const QString &status);
    // The "tel:" link of a number normalizeIranMobile accepts; nothing for any other text.
    static std::optional<QUrl> telLink(const QString &phone);

Q_SIGNALS:
    // A history page came back (or failed); `applied` is false when a newer request had
    // superseded it and it was dropped.
    void historyAnswered(int page, bool applied);

private:
    static QCoro::Task<void> fetchPage(QPointer<CustomerChatSmsTab> self, int page, quint64 sequence);
    static QCoro::Task<void> sendFlow(QPointer<CustomerChatSmsTab> self);
    static QCoro::Task<void> callFlow(QPointer<CustomerChatSmsTab> self);
    QString peerHash() const;
    bool hasPeer() const { return !peerHash().isEmpty(); }
    void startFetch(int page);
    void onScroll();
    void loadMore();
    void setSending(bool sending);
    void showHistory();
    QWidget *historyCard(const SmsLogItem &item) const;

    ProviderContainer *m_container;
    domain::Contact m_contact;
    std::function<void()> m_openChat;
    bool m_openingChat;
    QList<SmsLogItem> m_items;
    std::optional<qint64> m_roomId;
    int m_page = 1;
    bool m_sending = false;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    std::optional<QString> m_error;
    // The sequence number of the newest history request; an answer of any other is dropped.
    quint64 m_sequence = 0;
    QPlainTextEdit *m_text = nullptr;
    StyledText *m_counter = nullptr;
    AppButton *m_send = nullptr;
    GlassFilledButton *m_chat = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_historyContent;
};
