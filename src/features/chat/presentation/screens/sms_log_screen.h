#pragma once

#include "core/providers/provider_container.h"
#include "shared/widgets/app_bar_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class ChatSmsHistory;
class GlassSegmentTabBar;
class QScrollArea;
class QVBoxLayout;

// The chat's view of the user's SMS log, pushed from a conversation: every party's SMS in
// the tabs all, sent and received, with cards, a detail sheet and sending again.
class SmsLogScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadMoreExtent = 120;

    explicit SmsLogScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~SmsLogScreen() override;

    ChatSmsHistory *history() const { return m_history.get(); }
    GlassSegmentTabBar *tabBar() const { return m_tabs; }
    QScrollArea *list() const;
    // "loading", "error", "empty" or "list".
    QString shownState() const { return m_shown; }
    void openEntry(int index);

private:
    static QCoro::Task<void> resendFlow(QPointer<SmsLogScreen> self, std::shared_ptr<ChatSmsHistory> history,
                                        qint64 id);
    void render();
    void onScroll();

    ProviderContainer *m_container;
    std::shared_ptr<ChatSmsHistory> m_history;
    GlassSegmentTabBar *m_tabs = nullptr;
    AppBarPage m_page;
    QPointer<QScrollArea> m_list;
    QPointer<QVBoxLayout> m_rows;
    QPointer<QWidget> m_endSpinner;
    int m_rowsShown = 0;
    QString m_shown;
};
