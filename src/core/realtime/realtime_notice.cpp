/*
 * Chooses the text an event earns by comparing the event's parties with the active account's hash,
 * and defines the provider that such a text is posted to. Choosing and posting are separate: the
 * function changes no state, so the caller sets the provider.
 */
#include "core/realtime/realtime_notice.h"

#include "core/realtime/realtime_event.h"

std::optional<QString> realtimeNoticeFor(const RealtimeEvent &event, const std::optional<QString> &activeHash) {
    // An absent hash and a blank one both become the empty string here. Leaving early on it keeps
    // an event whose party hash is empty from matching a missing account.
    const QString active = activeHash.value_or(QString()).trimmed();
    if (active.isEmpty()) return std::nullopt;
    const QString action = event.ledgerAction();
    if (action == QLatin1String("deletion_requested")) {
        if (event.buyerHash() == active) return RealtimeTexts::deletionRequested;
    } else if (action == QLatin1String("deletion_approved")) {
        if (event.sellerHash() == active) return RealtimeTexts::deletionApproved;
    } else if (action == QLatin1String("deletion_rejected")) {
        if (event.sellerHash() == active) return RealtimeTexts::deletionRejected;
    } else if (action == QLatin1String("transaction_synced")) {
        if (event.buyerHash() == active) return RealtimeTexts::transactionSynced;
    } else if (action == QLatin1String("status_updated")) {
        return RealtimeTexts::statusUpdated;
    }
    return std::nullopt;
}

StateProvider<std::optional<QString>> realtimeNoticeProvider("realtimeNoticeProvider",
                                                             [](Ref &) { return std::optional<QString>(); });
