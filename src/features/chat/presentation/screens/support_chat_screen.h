#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppChoiceChip;
class GlassFilledButton;
class ProviderContainer;
class StyledText;
class SupportChatFlow;
class TextActionButton;

// The support screen: the user picks a topic and starts a conversation with the support team,
// which replaces this screen by the support room's conversation.
class SupportChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportChatScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~SupportChatScreen() override;

    SupportChatFlow *flow() const { return m_flow.get(); }
    const QList<AppChoiceChip *> &chips() const { return m_chips; }
    GlassFilledButton *startButton() const { return m_start; }
    TextActionButton *backButton() const { return m_back; }
    StyledText *errorText() const { return m_error; }

    // Picks the topic and opens its room at once, as "start" would: the screen a report or a
    // link that already names its topic shows, so nobody is asked for a topic twice. An
    // unknown topic leaves the screen to the user.
    void openTopic(const QString &id);

private:
    static QCoro::Task<void> openSupport(QPointer<SupportChatScreen> self);
    void render();

    std::shared_ptr<SupportChatFlow> m_flow;
    QList<AppChoiceChip *> m_chips;
    GlassFilledButton *m_start = nullptr;
    TextActionButton *m_back = nullptr;
    StyledText *m_error = nullptr;
};
