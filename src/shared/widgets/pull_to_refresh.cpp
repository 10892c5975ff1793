/*
 * Watches a scroll area through an event filter and turns a downward drag or an upward wheel turn
 * at its top into a refresh. The filter tracks the distance in m_pull or m_wheel and lets showPull
 * move the bubble. Once the distance is enough it calls refresh, as the two shortcuts do. That
 * starts the coroutine run, which holds m_refreshing until the work ends, and the filter ignores
 * gestures meanwhile.
 */
#include "shared/widgets/pull_to_refresh.h"

#include "core/async/detached.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/kit_accessibility.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {
constexpr int kBubble = 40;
constexpr int kRestOffset = 12;
} // namespace

PullToRefresh::PullToRefresh(QScrollArea *area, QWidget *shortcutScope, std::function<QCoro::Task<void>()> onRefresh)
    : QObject(area), m_area(area), m_onRefresh(std::move(onRefresh)) {
    // A child of the area, not of the viewport, so the bubble stays in place while the content
    // scrolls. The margins of 9 on both sides and the spinner's 22 make up the 40 of kBubble.
    auto *bubble = new FilledBox(Qt::white, kBubble / 2.0, QMargins(9, 9, 9, 9), area);
    bubble->setBorder(QColor::fromRgba(AppPalette::border));
    m_spinner = new GlassSpinner(QColor::fromRgba(AppPalette::primary), 22, 2.5);
    bubble->row()->addWidget(m_spinner);
    bubble->resize(kBubble, kBubble);
    // Without this a press or wheel turn over the bubble would miss the viewport, where the filter
    // waits for it.
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    KitAccessibility::setDecorative(bubble);
    bubble->hide();
    m_bubble = bubble;
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    area->installEventFilter(this);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, shortcutScope ? shortcutScope : area);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PullToRefresh::refresh);
    }
}

PullToRefresh::~PullToRefresh() = default;

void PullToRefresh::setEnabled(bool enabled) {
    m_enabled = enabled;
    // A running refresh keeps its bubble; run hides it at the end.
    if (!enabled && !m_refreshing) m_bubble->hide();
}

bool PullToRefresh::atTop() const { return m_area && m_area->verticalScrollBar()->value() <= 0; }

void PullToRefresh::placeIndicator(int offset) {
    if (!m_area) return;
    m_bubble->move((m_area->width() - kBubble) / 2, offset);
    m_bubble->show();
    m_bubble->raise();
}

// With kPullDistance at 80, a pull of 30 puts the bubble at 15 - 20 + 12 = 7, and any pull from 80
// on holds it at 32.
void PullToRefresh::showPull(int distance) {
    m_pull = distance;
    if (distance <= 0) {
        if (!m_refreshing) m_bubble->hide();
        return;
    }
    // The bubble comes down with the pull, half as fast, and rests once the pull is enough.
    placeIndicator(qMin(distance / 2, kPullDistance / 2) - kBubble / 2 + kRestOffset);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
    // Only these events are looked at (the others come also while the view is destroyed).
    const QEvent::Type type = event->type();
    if (type != QEvent::Resize && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::Wheel)
        return false;
    if (!m_area) return false;
    if (watched == m_area && type == QEvent::Resize && m_bubble->isVisible())
        m_bubble->move((m_area->width() - kBubble) / 2, m_bubble->y());
    if (watched != m_viewport || !m_enabled || m_refreshing) return false;
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a drag that starts at the top counts; one that merely arrives there while scrolling
        // does not.
        m_pulling = e->button() == Qt::LeftButton && atTop();
        m_pressY = int(e->position().y());
        m_pull = 0;
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pulling || !(e->buttons() & Qt::LeftButton)) return false;
        showPull(int(e->position().y()) - m_pressY);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // m_pull holds the last position, not the furthest, so moving back up before the release
        // cancels the refresh.
        const bool pulled = m_pulling && m_pull >= kPullDistance;
        m_pulling = false;
        if (pulled)
            refresh();
        else
            showPull(0);
        return false;
    }
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        const int dy = e->angleDelta().y();
        if (dy <= 0 || !atTop()) {
            m_wheel = 0;
            showPull(0);
            return false;
        }
        // Each notch of 120 adds up: the first shows a pull of 120 * 80 / 360 = 26, the second 53,
        // and the third reaches 360 and refreshes.
        m_wheel += dy;
        if (m_wheel >= kWheelDistance) {
            m_wheel = 0;
            refresh();
        } else {
            showPull(m_wheel * kPullDistance / kWheelDistance);
        }
        return false;
    }
    default: return false;
    }
}

void PullToRefresh::refresh() {
    if (m_refreshing || !m_enabled || !m_onRefresh) return;
    runDetached(run(this), QStringLiteral("pull to refresh"));
}

// Static, with a guarded pointer, because the object may be destroyed while the work is awaited.
// QCoro tasks start at once, so self is still valid up to the co_await and must be tested after
// it.
QCoro::Task<void> PullToRefresh::run(QPointer<PullToRefresh> self) {
    self->m_refreshing = true;
    self->m_pull = 0;
    self->placeIndicator(kRestOffset);
    KitAccessibility::setBusy(self->m_area, true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> work = self->m_onRefresh();
        co_await work;
    } catch (...) {
        // Kept until the state is reset, so a failed refresh also frees m_refreshing and hides the
        // bubble before the error goes on.
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_refreshing = false;
    self->m_bubble->hide();
    if (self->m_area) KitAccessibility::setBusy(self->m_area, false);
    // Nothing touches self after this signal, so a slot may delete the object.
    Q_EMIT self->refreshed();
    if (failure) std::rethrow_exception(failure);
}
