/*
 * Recognises the refusal to send another one-time code by searching the error text for known
 * Persian and English phrases. The NetworkError overload picks the text and leaves the matching to
 * the other.
 */
#include "features/auth/data/auth_error_messages.h"

#include "core/network/network_error.h"

#include <QJsonObject>

bool isOtpRecentlySentError(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return false;
    const QString trimmed = text->trimmed();
    // Written with a zero-width non-joiner or with a space.
    if (trimmed.contains(QStringLiteral(u"به\u200Cتازگی ارسال")) || trimmed.contains(QStringLiteral(u"به تازگی ارسال")))
        return true;
    const QString lower = trimmed.toLower();
    return lower.contains(QLatin1String("recently sent")) || lower.contains(QLatin1String("resend_cooldown"));
}

bool isOtpRecentlySentError(const NetworkError &error) {
    const QJsonValue data = error.responseData();
    // An object without a textual "error" gives an empty string, hence false; the failure's
    // message is not consulted then.
    return isOtpRecentlySentError(data.isObject() ? data.toObject().value(QStringLiteral("error")).toString()
                                                  : error.message());
}
