#pragma once

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QString>

// The kind of a queued action; the queue's action_type column holds the value's name.
enum class ActionType { syncTransaction, syncLedger, syncInstallment, syncMetadata, sendShare, updateContact };

// The value's name ("sendShare").
QString actionTypeName(ActionType type);
// "ActionType." followed by the name.
QString actionTypeToString(ActionType type);
QDebug operator<<(QDebug debug, ActionType type);

// One queued action as the queue's screens see it.
struct QueuedAction {
    qint64 id = 0;
    ActionType type = ActionType::syncMetadata;
    QJsonObject payload;
    QString endpoint;
    QString method;
    QDateTime createdAt;
    QString status;

    // The action type whose name equals `text` exactly; syncMetadata when none does.
    static ActionType typeFromString(const QString &text);

    bool operator==(const QueuedAction &other) const = default;
};
