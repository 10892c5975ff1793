#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

// One run of a long piece of backup or export work, shared by the run and whoever started
// it: a cancel, the share of the work done, and whether the account the work is for is
// still the one it was started for. The run reads it between its steps; the steps that
// run on a worker thread are waited for on the starting thread, where every check runs.
class BackupRun {
public:
    // Asks the run to stop at its next step. A restore that has begun writing rows
    // finishes its writes (see AccountExporter::restoreFromEnvelope).
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    // Told, on the starting thread, the share of the work done (0 to 1) after each step.
    std::function<void(double)> progress;
    // Asked, on the starting thread, before each step; false stops the run at once, also
    // in the middle of a restore's writes (the account it works for went away).
    std::function<bool()> keepGoing;
    // Told once, on the starting thread, when a restore begins writing rows: from then
    // on a cancel no longer stops it.
    std::function<void()> writing;

    void report(double done) const {
        if (progress) progress(done);
    }
    bool mayGoOn() const { return !keepGoing || keepGoing(); }
    // Throws BackupCancelled when the run was cancelled or may not go on.
    void check() const;
    // Throws BackupCancelled when the run may not go on (a cancel is not looked at).
    void checkAccount() const;

private:
    std::atomic<bool> m_cancelled{false};
};

// A run stopped by its cancel, or because the account it worked for is no longer active.
class BackupCancelled : public TessaroException {
public:
    BackupCancelled() : TessaroException(QStringLiteral("cancelled")) {}
};

namespace backup_slices {

// How long the work between two turns of the event loop takes at most, in milliseconds.
constexpr qint64 kSliceMs = 8;

// Milliseconds of a monotonic clock that sizes the slices; tests may install their own
// (empty: the process's own).
void setSliceClock(std::function<qint64()> clock);
qint64 now();

// The number of items of the next slice: about kSliceMs of work, going by the last one.
struct SliceSize {
    qsizetype items = 64;
    void adapt(qint64 tookMs);
};

} // namespace backup_slices
