#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ClockTimer;

// Wraps a ledger screen and records, once per page key for the life of the process, that
// the page has scheduled its automatic synchronisation. The scheduled step runs 450 ms
// after the page's first frame and does nothing beyond checking the page is still there:
// pages stay current through the sync triggers (start-up, reconnection, pull-to-refresh,
// realtime events) and the generation counters that make them read again.
class PageAutoSync : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 450;

    PageAutoSync(QWidget *child, std::optional<QString> pageKey = std::nullopt, QWidget *parent = nullptr);
    ~PageAutoSync() override;

    QWidget *child() const { return m_child; }
    const std::optional<QString> &pageKey() const { return m_pageKey; }

    // Forgets `key`, so the next time its page is shown it schedules again.
    static void resetPageKey(const QString &key);
    // True when `key` has scheduled in this process (and was not reset since).
    static bool isPageKeyScheduled(const QString &key);

Q_SIGNALS:
    // The page scheduled its step (its first frame, for a new key or without a key).
    void syncScheduled();
    // The scheduled step ran while the page was still there.
    void syncStepReached();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void firstFrame();

    QWidget *m_child;
    std::optional<QString> m_pageKey;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_started = false;
};
