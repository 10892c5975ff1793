// A text message of the realtime connection, and what the service reads of its event.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_notice.h"

#include <QJsonDocument>
#include <QJsonObject>

TESSARO_FUZZ_TARGET(realtime_frame) {
    const QString text = QString::fromUtf8(data);
    const std::optional<RealtimeEvent> event = RealtimeClient::parseFrame(text);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        FUZZ_ASSERT(!event);
        return;
    }
    const QJsonValue type = document.object().value(QStringLiteral("type"));
    if (type == QJsonValue(QStringLiteral("pong"))) FUZZ_ASSERT(!event);
    if (!event) return;
    FUZZ_ASSERT(event->type() == (type.isString() ? type.toString() : QString()));

    // A payload member of another kind is refused with TypeError, never more.
    try {
        event->ledgerAction();
        event->buyerHash();
        event->sellerHash();
        event->localTransactionId();
        realtimeNoticeFor(*event, QStringLiteral("S"));
        realtimeNoticeFor(*event, event->buyerHash());
        realtimeNoticeFor(*event, event->sellerHash());
    } catch (const TypeError &) {
    }
}
