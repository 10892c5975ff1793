#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// A one-time link code just issued by the server.
struct BotLinkStart {
    QString code;
    QDateTime expiresAt;
    QString botUsername; // without a leading "@"

    bool operator==(const BotLinkStart &) const = default;
    // Fails (TypeError / FormatError) on a value of the wrong type or a missing or
    // unparsable "expires_at".
    static BotLinkStart fromJson(const QJsonObject &json);
};

// One messenger account the signed-in user has linked.
struct BotAccount {
    QString messenger;
    bool isVerified = false;

    bool operator==(const BotAccount &) const = default;
    static BotAccount fromJson(const QJsonObject &json);
};

// One messenger the server offers.
struct MessengerDirectoryEntry {
    QString id;
    QString label;
    QString botUsername;
    QString deepLinkBase; // without trailing "/"
    QString idHint;
    bool enabled = true;
    bool comingSoon = false;

    bool operator==(const MessengerDirectoryEntry &) const = default;
    static MessengerDirectoryEntry fromJson(const QJsonObject &json);
};

namespace bot_records {
// Trimmed, then one leading "@" removed.
QString botUserName(const QString &raw);
} // namespace bot_records

// The notification bots' service. Only `disconnect` lets failures through; the others turn
// every failure into their empty answer.
class BotConnectionApi {
public:
    explicit BotConnectionApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // POST /api/v1/bots/link {"messenger"}; none on any failure.
    QCoro::Task<std::optional<BotLinkStart>> startLink(QString messenger);
    // PUT /api/v1/bots/direct-link {"messenger", "chat_id"}; false on any failure.
    QCoro::Task<bool> directLink(QString messenger, QString chatId);
    // GET /api/v1/bots/accounts; empty on any failure.
    QCoro::Task<QList<BotAccount>> listAccounts();
    // GET /api/v1/bots/directory, entries without an id dropped; empty on any failure.
    QCoro::Task<QList<MessengerDirectoryEntry>> listDirectory();
    // DELETE /api/v1/bots/link/<messenger> without a body; failures reach the caller.
    QCoro::Task<void> disconnect(QString messenger);

private:
    std::shared_ptr<HttpClient> m_dio;
};
