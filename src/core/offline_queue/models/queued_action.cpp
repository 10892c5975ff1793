/*
 * Translates action types to names and back through one table, so both directions agree.
 */
#include "core/offline_queue/models/queued_action.h"

#include <array>

namespace {
// A new type needs an entry and a larger array size. Renaming an entry makes rows stored under the
// old name read as syncMetadata.
constexpr std::array<std::pair<ActionType, const char *>, 6> kNames{{
    {ActionType::syncTransaction, "syncTransaction"},
    {ActionType::syncLedger, "syncLedger"},
    {ActionType::syncInstallment, "syncInstallment"},
    {ActionType::syncMetadata, "syncMetadata"},
    {ActionType::sendShare, "sendShare"},
    {ActionType::updateContact, "updateContact"},
}};
} // namespace

QString actionTypeName(ActionType type) {
    for (const auto &[value, name] : kNames)
        if (value == type) return QString::fromLatin1(name);
    // For a value outside the table the name is null, and actionTypeToString() gives just
    // "ActionType.".
    return QString();
}

QString actionTypeToString(ActionType type) { return QStringLiteral("ActionType.") + actionTypeName(type); }

QDebug operator<<(QDebug debug, ActionType type) {
    // Restores the stream's quoting, which noquote() changes.
    QDebugStateSaver saver(debug);
    debug.noquote() << actionTypeToString(type);
    return debug;
}

ActionType QueuedAction::typeFromString(const QString &text) {
    for (const auto &[value, name] : kNames)
        if (text == QLatin1String(name)) return value;
    return ActionType::syncMetadata;
}
