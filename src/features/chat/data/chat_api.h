#pragma once

#include "core/utils/ordered_json.h"
#include "features/chat/data/chat_records.h"

#include <QString>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountWork;
class HttpClient;

// The server's chat service: public keys and Signal prekeys, rooms, messages and their
// history, read receipts, the support room and the SMS a seller sends from a room. Every call
// goes through the shared HTTP client and fails with its error (NetworkError carrying the
// Persian text) unless a call says otherwise.
class ChatApi {
public:
    static constexpr int kHistoryPageSize = 30;

    explicit ChatApi(std::shared_ptr<HttpClient> dio);

    // The same service with every request bound to the account of that work.
    std::shared_ptr<ChatApi> boundTo(const AccountWork &work) const;

    // PUT /api/v1/chat/keys {"public_key"}; the answer is ignored.
    QCoro::Task<void> registerPublicKey(QString publicKey);
    // The peer's legacy public key; none for an empty body, a missing or null key, or a 404.
    QCoro::Task<std::optional<QString>> fetchPeerPublicKey(QString userHash);
    // PUT /api/v1/chat/prekeys with the body as given.
    QCoro::Task<void> uploadPreKeys(OrderedJson body);
    // How many one-time prekeys the server still holds for the signed-in user.
    QCoro::Task<qint64> preKeyCount();
    // The peer's published keys; none for an empty body or a 404.
    QCoro::Task<std::optional<SignalPreKeyBundleDto>> fetchPreKeyBundle(QString userHash);

    QCoro::Task<ChatRoomsPage> listRooms(int pageSize, int page = 1);
    QCoro::Task<ChatRoomSummary> createRoom(QString sellerHash, QString buyerHash);
    QCoro::Task<ChatRoomSummary> getSupportRoom(std::optional<QString> category = std::nullopt);
    // Posts a message to a room (or the support room). A plain body is trimmed and cut to 512
    // code points; an enciphered body ("SIG:" or "ENC:" and base64) goes out whole, since a
    // cut one could never be deciphered: the length limit belongs to the text before it was
    // enciphered.
    QCoro::Task<ChatMessageDto> sendMessage(QString body, QString ownHash, qint64 roomId, bool support,
                                            std::optional<QString> category = std::nullopt);
    QCoro::Task<HistoryResult> fetchBootstrapHistory(QString ownHash, qint64 roomId);
    QCoro::Task<HistoryResult> fetchHistoryBefore(qint64 messageId, QString ownHash, qint64 roomId);
    QCoro::Task<HistoryResult> fetchHistoryAfter(qint64 messageId, QString ownHash, qint64 roomId);
    // {"up_to_message_id"} for an id above 0, else {}; the answer is ignored.
    QCoro::Task<void> markMessagesRead(qint64 roomId, qint64 lastReadMessageId);
    QCoro::Task<void> sendChatSMS(qint64 roomId, QString senderName, QString text);
    // GET /api/v1/notifications/sms/logs: "scope", "page", "page_size" 20 and, when the peer
    // hash is not blank, "peer_hash" (trimmed).
    QCoro::Task<SmsLogsPage> listSmsLogs(int page, QString scope, std::optional<QString> peerHash = std::nullopt);
    // POST /api/v1/notifications/sms/logs/<id>/resend without a body; the answer is not read.
    QCoro::Task<void> resendSms(qint64 id);

    // The body as sendMessage sends it.
    static QString outgoingBody(const QString &body);

private:
    // The JSON object of a GET; none for an empty body or a 404.
    QCoro::Task<std::optional<QJsonObject>> getObjectOrNone(QString path);
    QCoro::Task<HistoryResult> fetchHistory(qint64 roomId, QString ownHash, QUrlQuery query);

    std::shared_ptr<HttpClient> m_dio;
};
