/*
 * Times a window's update requests by handling each one between two timer readings and passing the
 * milliseconds to the callback; without a callback, events pass through untimed.
 */
#include "shared/widgets/frame_timing_filter.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

FrameTimingFilter::FrameTimingFilter(QWidget *topLevel) : QObject(topLevel), m_window(topLevel) {
    topLevel->installEventFilter(this);
}

FrameTimingFilter::~FrameTimingFilter() {
    // A filter that has already been replaced as source must not remove its successor.
    if (FrameBudgetMonitor::timingsSource() == this) FrameBudgetMonitor::setTimingsSource(nullptr);
}

void FrameTimingFilter::setFrameTimingsCallback(Callback callback) { m_callback = std::move(callback); }

FrameTimingFilter *FrameTimingFilter::installForFrameBudget(QWidget *topLevel) {
    auto *filter = new FrameTimingFilter(topLevel);
    FrameBudgetMonitor::setTimingsSource(filter);
    return filter;
}

bool FrameTimingFilter::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_inFrame || !m_callback)
        return QObject::eventFilter(watched, event);
    // Deliver the update ourselves so its whole duration is measured, then stop the event.
    m_inFrame = true;
    QElapsedTimer timer;
    timer.start();
    // Calling event() directly bypasses the event filters, so this one is not entered again for
    // the same event; m_inFrame covers update requests nested inside it.
    watched->event(event);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    m_inFrame = false;
    if (auto callback = m_callback) callback({ms}); // a copy: the callback may detach itself
    return true;
}
