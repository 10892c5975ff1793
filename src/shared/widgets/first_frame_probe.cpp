#include "shared/widgets/first_frame_probe.h"

#include "core/utils/process_memory.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long monotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct ProbePhases {
    bool asked = false;
    int count = 0;
    std::array<const char *, 16> names{};
    std::array<long long, 16> endedNs{};
    // The resident size and private memory when each phase ended.
    std::array<long long, 16> residentKb{};
    std::array<long long, 16> privateKb{};
    // Time spent reading the memory figures, left out of the moments reported.
    long long readingNs = 0;
};

// Plain data, zero-initialised before any constructor runs, so a mark made from another
// static initialiser finds it ready.
ProbePhases g_probePhases;

// Runs before the program's other static initialisers (and after the libraries' own): the
// end of loading and linking the libraries.
[[gnu::constructor(101)]] void markLibrariesLoaded() {
    const char *value = std::getenv(FirstFrameProbe::kVariable);
    g_probePhases.asked = value != nullptr && *value != '\0';
    FirstFrameProbe::mark("libraries loaded");
}

// The moment now on the probe's clock (without the time its own readings took) and the
// memory figures, read after the moment is taken.
struct ProbeReading {
    long long ns = 0;
    ProcessMemory memory;
};

ProbeReading takeReading() {
    const long long now = monotonicNowNs();
    ProbeReading reading{now - g_probePhases.readingNs, readProcessMemory()};
    g_probePhases.readingNs += monotonicNowNs() - now;
    return reading;
}

} // namespace

void FirstFrameProbe::mark(const char *phase) {
    if (!g_probePhases.asked || g_probePhases.count >= int(g_probePhases.names.size())) return;
    const ProbeReading reading = takeReading();
    const int i = g_probePhases.count;
    g_probePhases.names[i] = phase;
    g_probePhases.endedNs[i] = reading.ns;
    g_probePhases.residentKb[i] = reading.memory.residentKb;
    g_probePhases.privateKb[i] = reading.memory.privateKb;
    ++g_probePhases.count;
}

void FirstFrameProbe::installIfAsked(QWidget *window) {
    if (!window || !g_probePhases.asked) return;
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
            const ProbeReading frame = takeReading();
            for (int i = 0; i < g_probePhases.count; ++i)
                std::printf("startup-phase %s %lld %lld %lld\n", g_probePhases.names[i], g_probePhases.endedNs[i],
                            g_probePhases.residentKb[i], g_probePhases.privateKb[i]);
            std::printf("first-frame-ns %lld %lld %lld\n", frame.ns, frame.memory.residentKb, frame.memory.privateKb);
            std::fflush(stdout);
            // The frame may come while start-up still waits in a nested loop, which a quit
            // would cut short: the measured process simply ends here.
            std::_Exit(0);
        });
    }
    return QObject::eventFilter(watched, event);
}
