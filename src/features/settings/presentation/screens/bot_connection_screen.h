#pragma once

#include "core/providers/provider_container.h"
#include "features/settings/data/bot_connection_api.h"
#include "shared/widgets/app_bar_page.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppTextField;
class BotLinkSession;
class GlassSegmentTabBar;
class QStackedLayout;
class QVBoxLayout;
class StyledText;

// The link sheet of one messenger: a one-time code to send to the bot (polled until the
// server confirms the link) or the account id saved directly. The sheet renders its session.
class BotLinkSheet : public QWidget {
    Q_OBJECT
public:
    BotLinkSheet(std::shared_ptr<BotLinkSession> session, MessengerDirectoryEntry entry, QWidget *parent = nullptr);
    ~BotLinkSheet() override;

    BotLinkSession *session() const { return m_session.get(); }
    AppTextField *idField() const { return m_idField; }

private:
    void render();
    void renderCodeTab();
    void renderIdTab();

    std::shared_ptr<BotLinkSession> m_session;
    MessengerDirectoryEntry m_entry;
    GlassSegmentTabBar *m_tabs = nullptr;
    QStackedLayout *m_stack = nullptr;
    QVBoxLayout *m_codeSlot = nullptr;
    QPointer<QWidget> m_codeBody;
    QVBoxLayout *m_idSlot = nullptr;
    QPointer<QWidget> m_idBody;
    AppTextField *m_idField = nullptr;
};

// One card per messenger the server offers, with its link state: link opens the sheet,
// unlink removes the link at once.
class BotConnectionScreen : public QWidget {
    Q_OBJECT
public:
    explicit BotConnectionScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // Opens the link sheet of a messenger of the directory.
    BotLinkSheet *openLinkSheet(const QString &messenger);
    // "loading", "error" or "list".
    QString shownState() const { return m_shown; }

private:
    static QCoro::Task<void> unlinkFlow(QPointer<BotConnectionScreen> self, QString messenger);
    static QCoro::Task<void> sheetFlow(QPointer<BotConnectionScreen> self, QWidget *sheet);
    void render();
    QWidget *card(const MessengerDirectoryEntry &entry, bool linked);

    ProviderContainer *m_container;
    AppBarPage m_page;
    QString m_shown;
};
