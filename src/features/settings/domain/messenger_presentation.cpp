/*
 * Maps a messenger's wire id to its display data by exact, case-sensitive comparison. An unknown
 * id falls through to a default entry that shows the id itself as the name.
 */
#include "features/settings/domain/messenger_presentation.h"

MessengerPresentation MessengerPresentation::forId(const QString &id) {
    // For "bale" this gives ":/messengers/bale.svg", so the resource file must be named after the
    // id.
    const auto logo = [&id] { return QStringLiteral(":/messengers/%1.svg").arg(id); };
    if (id == QLatin1String("bale"))
        return {QStringLiteral("بله"), 0xFF0077CC, QStringLiteral("chat_bubble_outline"), logo()};
    if (id == QLatin1String("rubika")) return {QStringLiteral("روبیکا"), 0xFF00B388, QStringLiteral("forum"), logo()};
    // The empty picture path makes the icon the one to draw.
    if (id == QLatin1String("telegram")) return {QStringLiteral("تلگرام"), 0xFF2CA5E0, QStringLiteral("telegram"), {}};
    if (id == QLatin1String("eitaa")) return {QStringLiteral("ایتا"), 0xFF1B6CA8, QStringLiteral("message"), logo()};
    if (id == QLatin1String("gap")) return {QStringLiteral("گپ"), 0xFF4CAF50, QStringLiteral("groups"), logo()};
    if (id == QLatin1String("whatsapp")) return {QStringLiteral("واتساپ"), 0xFF25D366, QStringLiteral("phone"), logo()};
    return {id, 0xFF0047AB, QStringLiteral("chat_bubble_outline"), {}};
}
