#pragma once

#include <QList>

#include <functional>

// The counting rule of the frame-budget measurement, without any clock or toolkit: it is
// fed the durations of finished frames in batches and says when it has seen enough.
class FrameBudgetCounter {
public:
    static constexpr int kFramesNeeded = 150;
    static constexpr double kSlowFrameMs = 22.0; // strictly above is slow
    static constexpr double kDowngradeShare = 0.18;

    enum class Verdict { NeedMoreFrames, WithinBudget, TooManySlowFrames };

    // Counts every frame of the batch, then judges all frames counted so far.
    Verdict addBatch(const QList<double> &frameDurationsMs);

    int frames() const { return m_frames; }
    int slowFrames() const { return m_slow; }

private:
    int m_frames = 0;
    int m_slow = 0;
};

// Where frame timings come from: the view layer installs an implementation that measures
// the top-level window's frames and hands them over in batches.
class FrameTimingsSource {
public:
    using Callback = std::function<void(const QList<double> &frameDurationsMs)>;
    virtual ~FrameTimingsSource() = default;
    virtual void setFrameTimingsCallback(Callback callback) = 0; // an empty callback detaches
};

// Measures the first 150 frames once per process and lowers the performance tier one step
// when 18 % or more of them took longer than 22 ms. The counters survive stop/start.
class FrameBudgetMonitor {
public:
    static void start();
    static void stop();
    static bool isRunning();

    // Installs the source of frame timings (not owned); nullptr removes it.
    static void setTimingsSource(FrameTimingsSource *source);
    static FrameTimingsSource *timingsSource();
    // The callback the source calls with each batch of frame durations in milliseconds.
    static void onFrameTimings(const QList<double> &frameDurationsMs);

    static const FrameBudgetCounter &counter();
    static void resetForTesting();
};
