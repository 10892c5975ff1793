#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"
#include "features/settings/data/bot_connection_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class ClockTimer;

extern Provider<std::shared_ptr<BotConnectionApi>> botConnectionApiProvider;
// The messengers the server offers, fetched once and kept until invalidated.
extern FutureProvider<QList<MessengerDirectoryEntry>> botDirectoryProvider;
// The user's linked messenger accounts, fetched once and kept until invalidated.
extern FutureProvider<QList<BotAccount>> botAccountsProvider;

// Whether the list holds a verified account of that messenger.
bool botIsLinked(const QList<BotAccount> &accounts, const QString &messenger);

// What one opened link sheet shows.
struct BotLinkState {
    int selectedTab = 0; // 0 the code, 1 the account id
    std::optional<BotLinkStart> linkStart;
    int secondsLeft = 0;
    bool linked = false;
    bool starting = false;
    bool polling = false;
    bool savingId = false;
    bool idSaved = false;

    bool operator==(const BotLinkState &) const = default;
};

// The link sheet of one messenger: a one-time code polled every 2 s until the server
// confirms the link or the code expires, or an account id saved directly. The session
// ends with its sheet (close()); answers that arrive later are dropped and no timer runs on.
class BotLinkSession : public Notifier<BotLinkState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kLinkedCloseDelay{1500};
    static constexpr std::chrono::milliseconds kIdSavedCloseDelay{800};

    BotLinkSession(std::shared_ptr<BotConnectionApi> api, QString messenger, QObject *parent = nullptr);
    ~BotLinkSession() override;

    const QString &messenger() const { return m_messenger; }
    bool isPolling() const;

    void selectTab(int tab);
    // Asks for a code (nothing while one is being asked for); false when the request failed.
    QCoro::Task<bool> startCode();
    // Saves the account id (trimmed; nothing when empty).
    QCoro::Task<void> saveId(QString chatId);
    // The sheet has closed: stop polling and drop what arrives later.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    // The sheet should close now (after a confirmed link or a saved id).
    void closeRequested();

private:
    static QCoro::Task<bool> startFlow(QPointer<BotLinkSession> self);
    static QCoro::Task<void> pollFlow(QPointer<BotLinkSession> self);
    static QCoro::Task<void> saveFlow(QPointer<BotLinkSession> self, QString chatId);
    static QCoro::Task<void> closeLater(QPointer<BotLinkSession> self, std::chrono::milliseconds delay);
    void tick();
    int secondsTo(const QDateTime &when) const;
    void update(const std::function<void(BotLinkState &)> &change);

    std::shared_ptr<BotConnectionApi> m_api;
    QString m_messenger;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_closed = false;
};
