#include "shared/widgets/first_frame_probe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

void FirstFrameProbe::installIfAsked(QWidget *window) {
    if (!window || qEnvironmentVariableIsEmpty(kVariable)) return;
    // The window's own widget may paint nothing itself: any paint inside it counts.
    qApp->installEventFilter(new FirstFrameProbe(window));
}

FirstFrameProbe::FirstFrameProbe(QWidget *window) : QObject(window), m_window(window) {}

bool FirstFrameProbe::eventFilter(QObject *watched, QEvent *event) {
    const auto *widget = event->type() == QEvent::Paint ? qobject_cast<QWidget *>(watched) : nullptr;
    if (!m_seen && widget && widget->window() == m_window) {
        m_seen = true;
        // The frame is on screen once the paint returns and the back store is flushed:
        // the next turn of the event loop.
        QTimer::singleShot(0, this, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            // The frame may come while start-up still waits in a nested loop, which a quit
            // would cut short: the measured process simply ends here.
            std::_Exit(0);
        });
    }
    return QObject::eventFilter(watched, event);
}
