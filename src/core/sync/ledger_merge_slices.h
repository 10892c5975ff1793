#pragma once

#include <QtGlobal>

#include <functional>

namespace ledger_sync {

// The merge of the server's list works in slices of a few milliseconds each and lets the
// event loop run between them, so the window never waits on a long list. `clock`
// (milliseconds of a monotonic clock) measures the slices; empty: the process's own
// monotonic clock.
void setMergeSliceClock(std::function<qint64()> clock);

// Ledger pulls on their way (fetching, waiting for their database's merge lane, or merging),
// in every service of the process. Whoever tears down a database waits for none to be left.
int pullsInFlight();

} // namespace ledger_sync
