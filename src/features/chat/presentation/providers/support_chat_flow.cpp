/*
 * Lets the user pick a support topic and opens the support room for it. selectTopic() records the
 * choice; open() marks the state busy and passes the topic to request(), which gives back the
 * room's id, or nothing together with an error in the state.
 */
#include "features/chat/presentation/providers/support_chat_flow.h"

#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/chat_view_texts.h"

const QList<SupportTopic> &SupportChatFlow::topics() {
    static const QList<SupportTopic> all{
        {QStringLiteral("criticism"), QStringLiteral(u"انتقاد")},
        {QStringLiteral("report"), QStringLiteral(u"گزارش تخلف")},
        {QStringLiteral("technical"), QStringLiteral(u"مشکل فنی")},
        {QStringLiteral("question"), QStringLiteral(u"سوال / راهنمایی")},
        {QStringLiteral("suggestion"), QStringLiteral(u"پیشنهاد")},
        {QStringLiteral("other"), QStringLiteral(u"سایر")},
    };
    return all;
}

SupportChatFlow::SupportChatFlow(std::shared_ptr<ChatApi> api, QObject *parent)
    : Notifier(SupportChatState{}, parent), m_api(std::move(api)) {}

void SupportChatFlow::selectTopic(const QString &id) {
    if (state().busy || state().selectedTopic == id) return;
    const bool known =
        std::any_of(topics().cbegin(), topics().cend(), [&id](const SupportTopic &t) { return t.id == id; });
    // An id outside topics() is ignored, so the category sent to the server comes from that list.
    if (!known) return;
    SupportChatState next = state();
    next.selectedTopic = id;
    setState(std::move(next));
}

QCoro::Task<std::optional<qint64>> SupportChatFlow::open() {
    if (!state().canStart()) return []() -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; }();
    SupportChatState next = state();
    next.busy = true;
    next.error.reset();
    // The state turns busy before the request starts, so selectTopic() refuses a change while the
    // answer is awaited.
    setState(std::move(next));
    return request(QPointer(this), m_api, *state().selectedTopic);
}

QCoro::Task<std::optional<qint64>> SupportChatFlow::request(QPointer<SupportChatFlow> self,
                                                            std::shared_ptr<ChatApi> api, QString category) {
    std::optional<qint64> roomId;
    try {
        if (api) {
            std::optional<QString> topic = category;
            const ChatRoomSummary room = co_await api->getSupportRoom(topic);
            // An id of zero or less counts as no room and ends as a failure below.
            if (room.roomId > 0) roomId = room.roomId;
        }
    } catch (...) {
        roomId.reset();
    }
    // The flow may be gone by now. The caller still gets the id, but no state is touched.
    if (!self) co_return roomId;
    if (!roomId) {
        // Only busy and the error change, so the chosen topic stays for another try.
        SupportChatState failed = self->state();
        failed.busy = false;
        failed.error = ChatViewTexts::supportFailed;
        self->setState(std::move(failed));
    }
    co_return roomId;
}
