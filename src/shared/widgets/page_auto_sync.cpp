#include "shared/widgets/page_auto_sync.h"

#include "core/async/clock.h"
#include "core/sync/page_sync.h"

#include <QBoxLayout>
#include <QTimer>

PageAutoSync::PageAutoSync(QWidget *child, std::optional<QString> pageKey, QWidget *parent)
    : QWidget(parent), m_child(child), m_pageKey(std::move(pageKey)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) layout->addWidget(m_child);
}

PageAutoSync::~PageAutoSync() = default;

void PageAutoSync::resetPageKey(const QString &key) { syncedPageKeys().remove(key); }

bool PageAutoSync::isPageKeyScheduled(const QString &key) { return syncedPageKeys().contains(key); }

void PageAutoSync::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // After the first frame: the show has been painted by the next turn of the loop.
    QTimer::singleShot(0, this, &PageAutoSync::firstFrame);
}

void PageAutoSync::firstFrame() {
    if (m_pageKey) {
        if (syncedPageKeys().contains(*m_pageKey)) return;
        syncedPageKeys().insert(*m_pageKey);
    }
    m_timer = Clock::instance().createTimer();
    m_timer->setSingleShot(true);
    // The timer dies with the page, so the step never runs for a page that is gone.
    connect(m_timer.get(), &ClockTimer::timeout, this, &PageAutoSync::syncStepReached);
    m_timer->start(std::chrono::milliseconds(kDelayMs));
    Q_EMIT syncScheduled();
}
