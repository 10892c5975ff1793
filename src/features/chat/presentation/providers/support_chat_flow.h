#pragma once

#include "core/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ChatApi;

// One topic of a support conversation: the id the server files it under and its label.
struct SupportTopic {
    QString id;
    QString label;
};

// What the support screen shows: the chosen topic, whether the room is being asked for, and
// the text of the last failure.
struct SupportChatState {
    std::optional<QString> selectedTopic;
    bool busy = false;
    std::optional<QString> error;

    bool canStart() const { return selectedTopic.has_value() && !busy; }
    bool operator==(const SupportChatState &) const = default;
};

// The support screen's flow: the user picks a topic, then asks for the support room filed
// under it. A failure clears the busy flag and leaves the topic, so the user can try again;
// a success stays busy, since the screen is replaced by the conversation.
class SupportChatFlow : public Notifier<SupportChatState> {
    Q_OBJECT
public:
    static const QList<SupportTopic> &topics();

    explicit SupportChatFlow(std::shared_ptr<ChatApi> api, QObject *parent = nullptr);

    // Ignored while busy or for an unknown id; a shown error stays until the next attempt.
    void selectTopic(const QString &id);
    // The support room's id for the selected topic; nothing when no topic is chosen, while
    // busy, or when the request failed (the state then carries the error text).
    QCoro::Task<std::optional<qint64>> open();

private:
    static QCoro::Task<std::optional<qint64>> request(QPointer<SupportChatFlow> self, std::shared_ptr<ChatApi> api,
                                                      QString category);

    std::shared_ptr<ChatApi> m_api;
};
