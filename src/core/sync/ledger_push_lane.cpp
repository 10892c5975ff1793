#include "core/sync/ledger_push_lane.h"

#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/request_options.h"

struct LedgerPushLane::State {
    AsyncMutex turns;
    // Stops held now: while any is, no push starts.
    int stops = 0;
    // The token of the turn held now, cancelled by a stop.
    std::weak_ptr<CancelToken> current;
};

struct LedgerPushLane::Turn::Hold {
    Hold(std::shared_ptr<State> laneState, AsyncMutex::Guard turnGuard)
        : state(std::move(laneState)), guard(std::move(turnGuard)), stopped(std::make_shared<CancelToken>()) {
        state->current = stopped;
    }
    ~Hold() {
        state->current.reset();
        guard.release();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    std::shared_ptr<State> state; // kept past the guard: the lock lives in it
    AsyncMutex::Guard guard;
    std::shared_ptr<CancelToken> stopped;
};

namespace {

const QString kLaneStoppedCode = QStringLiteral("push_stopped");

} // namespace

LedgerPushLane::LedgerPushLane(AppDatabase *database) : QObject(database), m_state(std::make_shared<State>()) {
    setObjectName(QStringLiteral("ledgerPushLane"));
}

LedgerPushLane &LedgerPushLane::of(AppDatabase *database) {
    auto *existing = database->findChild<LedgerPushLane *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LedgerPushLane(database);
}

const std::shared_ptr<CancelToken> &LedgerPushLane::Turn::stopped() const {
    static const std::shared_ptr<CancelToken> none;
    return m_hold ? m_hold->stopped : none;
}

QCoro::Task<LedgerPushLane::Turn> LedgerPushLane::take() {
    const std::shared_ptr<State> state = m_state;
    if (state->stops > 0) throw StateError(kLaneStoppedCode);
    AsyncMutex::Guard guard = co_await state->turns.lock();
    // Stopped while it waited: the turn passes on to the next one, which is refused too.
    if (state->stops > 0) throw StateError(kLaneStoppedCode);
    Turn turn;
    turn.m_hold = std::make_shared<Turn::Hold>(state, std::move(guard));
    co_return turn;
}

std::shared_ptr<void> LedgerPushLane::stop() {
    const std::shared_ptr<State> state = m_state;
    ++state->stops;
    if (const std::shared_ptr<CancelToken> current = state->current.lock()) current->cancel();
    return std::shared_ptr<void>(nullptr, [state](void *) { --state->stops; });
}

bool LedgerPushLane::isStopped() const { return m_state->stops > 0; }

bool LedgerPushLane::isBusy() const { return m_state->turns.isLocked(); }
