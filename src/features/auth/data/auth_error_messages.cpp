#include "features/auth/data/auth_error_messages.h"

bool isOtpRecentlySentError(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return false;
    const QString trimmed = text->trimmed();
    // Written with a zero-width non-joiner or with a space.
    if (trimmed.contains(QStringLiteral(u"به\u200Cتازگی ارسال")) || trimmed.contains(QStringLiteral(u"به تازگی ارسال")))
        return true;
    const QString lower = trimmed.toLower();
    return lower.contains(QLatin1String("recently sent")) || lower.contains(QLatin1String("resend_cooldown"));
}
