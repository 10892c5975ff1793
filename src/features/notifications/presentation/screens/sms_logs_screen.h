#pragma once

#include "core/providers/provider_container.h"
#include "features/notifications/data/sms_logs_api.h"
#include "shared/widgets/app_bar_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class GlassSegmentTabBar;
class QScrollArea;
class QVBoxLayout;
class SmsLogsController;

// The user's SMS log in three tabs (all, sent, received), twenty entries a page, the next
// page loaded as the list nears its end. A card opens the entry's sheet, from which an
// entry the user sent and the server allows is sent again. Each tab's list lives in its
// controller; leaving a tab drops it, so returning loads it again from page 1.
class SmsLogsScreen : public QWidget {
    Q_OBJECT
public:
    // The list asks for its next page within this many pixels of its end.
    static constexpr int kLoadMoreExtent = 200;

    explicit SmsLogsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    SmsLogScope scope() const { return m_scope; }
    void setScope(SmsLogScope scope);
    GlassSegmentTabBar *tabBar() const { return m_tabs; }
    QScrollArea *list() const;
    // "loading", "error", "empty" or "list".
    QString shownState() const { return m_shown; }
    // Opens the sheet of the entry at `index` of the list shown.
    void openEntry(int index);

private:
    static QCoro::Task<void> resendFlow(QPointer<SmsLogsScreen> self, std::shared_ptr<SmsLogsController> controller,
                                        qint64 id);
    static QCoro::Task<void> loadMoreQuietly(std::shared_ptr<SmsLogsController> controller);
    std::shared_ptr<SmsLogsController> controller() const;
    void watchScope();
    void render();
    void onScroll();

    ProviderContainer *m_container;
    SmsLogScope m_scope = SmsLogScope::received;
    QSet<QString> m_hashes;
    ListenerHandle m_listener;
    GlassSegmentTabBar *m_tabs = nullptr;
    AppBarPage m_page;
    QPointer<QScrollArea> m_list;
    QPointer<QVBoxLayout> m_rows;
    QPointer<QWidget> m_endSpinner;
    int m_rowsShown = 0;
    QString m_shown;
};
