#pragma once

#include <QtGlobal>

#include <functional>

namespace ledger_sync {

// The merge of the server's list works in slices of a few milliseconds each and lets the
// event loop run between them, so the window never waits on a long list. `clock`
// (milliseconds of a monotonic clock) measures the slices; empty: the process's own
// monotonic clock.
void setMergeSliceClock(std::function<qint64()> clock);

} // namespace ledger_sync
