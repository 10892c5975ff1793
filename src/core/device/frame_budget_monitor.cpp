/*
 * Counts finished frames until there are enough to judge, then lowers the stored performance tier
 * if too many were slow, and detaches from the source. One function-local state holds the counter,
 * the running flag and the source pointer. Timings flow from the source through the callback into
 * the counter, and batches that arrive while stopped are dropped uncounted.
 */
#include "core/device/frame_budget_monitor.h"

#include "core/async/detached.h"
#include "core/device/device_capability.h"

FrameBudgetCounter::Verdict FrameBudgetCounter::addBatch(const QList<double> &frameDurationsMs) {
    for (double ms : frameDurationsMs) {
        ++m_frames;
        if (ms > kSlowFrameMs) ++m_slow;
    }
    if (m_frames < kFramesNeeded) return Verdict::NeedMoreFrames;
    // The cast avoids integer division, which would give 0. 27 slow frames of 150 are exactly 0.18
    // and count as too many; 26 are about 0.173 and pass.
    return double(m_slow) / double(m_frames) >= kDowngradeShare ? Verdict::TooManySlowFrames : Verdict::WithinBudget;
}

namespace {

struct MonitorState {
    FrameBudgetCounter counter;
    bool running = false;
    FrameTimingsSource *source = nullptr;
};

MonitorState &frameBudgetState() {
    static MonitorState s;
    return s;
}

} // namespace

void FrameBudgetMonitor::start() {
    auto &s = frameBudgetState();
    // The tier is read here, so it should be loaded before the start; at `low` there is no step
    // left to take.
    if (s.running || DeviceCapability::tier() == UiPerformanceTier::low) return;
    s.running = true;
    if (s.source) s.source->setFrameTimingsCallback(&FrameBudgetMonitor::onFrameTimings);
}

void FrameBudgetMonitor::stop() {
    auto &s = frameBudgetState();
    if (!s.running) return;
    s.running = false;
    if (s.source) s.source->setFrameTimingsCallback({});
}

bool FrameBudgetMonitor::isRunning() { return frameBudgetState().running; }

void FrameBudgetMonitor::setTimingsSource(FrameTimingsSource *source) {
    auto &s = frameBudgetState();
    // The old source is detached while its pointer is still held. The running flag stays, so a
    // source installed after the start is attached at once.
    if (s.source && s.running) s.source->setFrameTimingsCallback({});
    s.source = source;
    if (s.source && s.running) s.source->setFrameTimingsCallback(&FrameBudgetMonitor::onFrameTimings);
}

FrameTimingsSource *FrameBudgetMonitor::timingsSource() { return frameBudgetState().source; }

void FrameBudgetMonitor::onFrameTimings(const QList<double> &frameDurationsMs) {
    auto &s = frameBudgetState();
    if (!s.running) return;
    const auto verdict = s.counter.addBatch(frameDurationsMs);
    if (verdict == FrameBudgetCounter::Verdict::NeedMoreFrames) return;
    if (verdict == FrameBudgetCounter::Verdict::TooManySlowFrames)
        runDetached(DeviceCapability::downgradeOneTier(), QStringLiteral("frame budget"));
    stop();
}

const FrameBudgetCounter &FrameBudgetMonitor::counter() { return frameBudgetState().counter; }

void FrameBudgetMonitor::resetForTesting() {
    // Stopping comes first because the new state forgets the source that must be detached.
    stop();
    frameBudgetState() = MonitorState{};
}
