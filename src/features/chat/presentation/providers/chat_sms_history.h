#pragma once

#include "core/providers/notifier.h"
#include "features/chat/data/chat_records.h"
#include "features/notifications/data/sms_logs_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class ChatApi;

// What the chat's SMS history shows.
struct ChatSmsHistoryState {
    QList<SmsLogItem> items;
    int page = 1;
    int tab = 0; // index into sms_log_scope::kAll
    bool loading = true;
    bool loadingMore = false;
    bool hasMore = false;
    std::optional<QString> error;

    bool operator==(const ChatSmsHistoryState &) const = default;
    SmsLogScope scope() const { return sms_log_scope::kAll[tab]; }
};

// The user's SMS log as the chat shows it: every party's SMS (no peer filter), three tabs,
// twenty a page. Every request carries a sequence number, so a refresh or a tab switch
// supersedes a page on its way and a late answer is dropped.
class ChatSmsHistory : public Notifier<ChatSmsHistoryState> {
    Q_OBJECT
public:
    static inline const QString kLoadError = QStringLiteral("خطا در دریافت پیامک‌ها");

    explicit ChatSmsHistory(std::shared_ptr<ChatApi> api, QObject *parent = nullptr);

    // The first tab (sent for a seller, received otherwise) and its page 1; once.
    void start(bool seller);
    // Page 1 of the current tab; the list is replaced when it arrives.
    QCoro::Task<void> refresh();
    // Another tab: the list empties at once and its page 1 loads.
    void selectTab(int tab);
    // The next page, when there is one and none is loading.
    void loadMore();
    // Sends an entry again; false when the request failed.
    QCoro::Task<bool> resend(qint64 id);

private:
    static QCoro::Task<void> fetch(QPointer<ChatSmsHistory> self, int page, quint64 sequence);
    void update(const std::function<void(ChatSmsHistoryState &)> &change);

    std::shared_ptr<ChatApi> m_api;
    quint64 m_sequence = 0;
    bool m_started = false;
};
