#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "features/notifications/data/sms_logs_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

// One scope of the SMS log, paged 20 at a time: the published page holds every item loaded
// so far, the server's total and the last page loaded. A failed first page is the error
// state; a failed further page leaves the state alone and reaches the caller, so the next
// call asks for the same page again.
class SmsLogsController : public Notifier<AsyncValue<notifications::SmsLogsPage>> {
    Q_OBJECT
public:
    SmsLogsController(std::shared_ptr<SmsLogsApi> api, SmsLogScope scope, QObject *parent = nullptr);

    SmsLogScope scope() const { return m_scope; }
    bool isLoadingMore() const { return m_loadingMore; }
    // Whether the server holds more than the pages loaded (page × 20 < total).
    bool hasMore() const;

    // Page 1 again; never throws.
    QCoro::Task<void> loadFirst();
    // The next page; nothing without data, when everything is loaded or while one loads.
    QCoro::Task<void> loadMore();
    // Asks the server to send an entry again; reloads nothing. Failures reach the caller.
    QCoro::Task<void> resend(qint64 id);
    // Sends an entry again and then reads page 1 again; false when the resend failed (the
    // list is then left as it was).
    QCoro::Task<bool> resendAndReload(qint64 id);

private:
    static QCoro::Task<void> firstFlow(QPointer<SmsLogsController> self);
    static QCoro::Task<void> moreFlow(QPointer<SmsLogsController> self);
    void publish();

    std::shared_ptr<SmsLogsApi> m_api;
    SmsLogScope m_scope;
    int m_page = 1;
    QList<notifications::SmsLogItem> m_items;
    int m_total = 0;
    bool m_loadingMore = false;
    quint64 m_generation = 0;
};

extern Provider<std::shared_ptr<SmsLogsApi>> smsLogsApiProvider;
// One controller per scope, dropped when nothing watches it; the next watcher starts again
// at page 1.
extern ProviderFamily<NotifierProvider<SmsLogsController>, SmsLogScope> smsLogsControllerProvider;
