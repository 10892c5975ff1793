/*
 * Lets one push of a database's sales run at a time and keeps, in memory only, what is known of
 * their outcome. A push awaits take(), sends with the turn's token, and frees the lane when the
 * last copy of the turn goes; stop() raises a counter that take() reads before and after its wait,
 * and cancels the token of the turn held now. Beside this, marks of lost answers drive one timer
 * that emits graceOver(), and sends are numbered so a pusher can tell which came after it began.
 */
#include "core/sync/ledger_push_lane.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/request_options.h"
#include "core/sync/ledger_record_identity.h"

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
        // Cleared before the lock is released: if the release resumes the next waiter at once, a
        // later reset would wipe that waiter's token and put its push out of stop()'s reach.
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

LedgerPushLane::LedgerPushLane(AppDatabase *database)
    : QObject(database), m_database(database), m_state(std::make_shared<State>()) {
    setObjectName(QStringLiteral("ledgerPushLane"));
    connect(database, &AppDatabase::wiped, this, [this] {
        // m_sends is not reset, so a count noted before the wipe still compares correctly with
        // sends made after it.
        m_unsettled.clear();
        m_sent.clear();
        if (m_graceTimer) m_graceTimer->stop();
    });
    connect(database, &AppDatabase::tablesChanged, this, [this](DbTables tables) {
        if (tables.testFlag(DbTable::LocalTransactions)) forgetRemovedRows();
    });
}

LedgerPushLane &LedgerPushLane::of(AppDatabase *database) {
    auto *existing = database->findChild<LedgerPushLane *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LedgerPushLane(database);
}

// An empty turn gives a static null pointer. Otherwise the reference points into the hold, so copy
// it if it must outlast the turn.
const std::shared_ptr<CancelToken> &LedgerPushLane::Turn::stopped() const {
    static const std::shared_ptr<CancelToken> none;
    return m_hold ? m_hold->stopped : none;
}

QCoro::Task<LedgerPushLane::Turn> LedgerPushLane::take() {
    // A copy on the coroutine's own frame: the lane may be destroyed during the wait, and nothing
    // after it touches a member.
    const std::shared_ptr<State> state = m_state;
    if (state->stops > 0) throw StateError(kLaneStoppedCode);
    AsyncMutex::Guard guard = co_await state->turns.lock();
    // Stopped while it waited: the turn passes on to the next one, which is refused too.
    if (state->stops > 0) throw StateError(kLaneStoppedCode);
    Turn turn;
    // No suspension lies between the check above and the hold storing its token, so a stop on this
    // thread is either seen by that check or finds a token to cancel.
    turn.m_hold = std::make_shared<Turn::Hold>(state, std::move(guard));
    co_return turn;
}

std::shared_ptr<void> LedgerPushLane::stop() {
    const std::shared_ptr<State> state = m_state;
    ++state->stops;
    if (const std::shared_ptr<CancelToken> current = state->current.lock()) current->cancel();
    // The handle holds a null pointer, yet its deleter runs when the last copy goes. Stops add up:
    // with two handles held, pushes start again only once both are gone.
    return std::shared_ptr<void>(nullptr, [state](void *) { --state->stops; });
}

bool LedgerPushLane::isStopped() const { return m_state->stops > 0; }

bool LedgerPushLane::isBusy() const { return m_state->turns.isLocked(); }

LedgerPushLane::~LedgerPushLane() = default;

void LedgerPushLane::markUnsettled(qint64 localId, const QString &counterpartyHash) {
    m_unsettled.insert({localId, counterpartyHash}, Clock::instance().now());
    armGraceTimer();
}

bool LedgerPushLane::graceHasPassed(const QDateTime &lostAt) {
    return lostAt.msecsTo(Clock::instance().now()) >= std::chrono::milliseconds(kLostAnswerGrace).count();
}

std::optional<std::chrono::milliseconds> LedgerPushLane::untilNextLook(const QList<QDateTime> &lostAt) {
    const QDateTime now = Clock::instance().now();
    std::optional<std::chrono::milliseconds> next;
    for (const QDateTime &lost : lostAt) {
        // Lost 100 s and 30 s ago, against 121 s: 21 s and 91 s are left, so the result is 21 s. A
        // look already due is skipped, since its mark may stay and would keep the timer firing
        // without a wait.
        const std::chrono::milliseconds left = kLookAfterGrace - std::chrono::milliseconds(lost.msecsTo(now));
        if (left.count() > 0 && (!next || left < *next)) next = left;
    }
    return next;
}

void LedgerPushLane::armGraceTimer() {
    const std::optional<std::chrono::milliseconds> next = untilNextLook(m_unsettled.values());
    if (!next) {
        if (m_graceTimer) m_graceTimer->stop();
        return;
    }
    if (!m_graceTimer) {
        m_graceTimer = Clock::instance().createTimer();
        m_graceTimer->setSingleShot(true);
        connect(m_graceTimer.get(), &ClockTimer::timeout, this, [this] {
            // Marks whose grace passes now are past it once the timer is armed again.
            armGraceTimer();
            Q_EMIT graceOver();
        });
    }
    m_graceTimer->start(*next);
}

void LedgerPushLane::clearUnsettled(qint64 localId, const QString &counterpartyHash) {
    m_unsettled.remove({localId, counterpartyHash});
}

bool LedgerPushLane::isUnsettled(qint64 localId, const QString &counterpartyHash) const {
    return m_unsettled.contains({localId, counterpartyHash});
}

bool LedgerPushLane::mayStillLand(qint64 localId, const QString &counterpartyHash) const {
    const auto lost = m_unsettled.constFind({localId, counterpartyHash});
    if (lost == m_unsettled.constEnd()) return false;
    return !graceHasPassed(*lost);
}

QDateTime LedgerPushLane::rowCreatedAt(qint64 localId, const QString &counterpartyHash) const {
    LocalTransactionsTable &t = m_database->localTransactions();
    const std::optional<LocalTransaction> row =
        t.selectFirst(t.id.equals(localId) && t.counterpartyHash.equals(counterpartyHash));
    return row ? row->createdAt : QDateTime();
}

void LedgerPushLane::noteSent(qint64 localId, const QString &counterpartyHash, Sent how) {
    // Numbers start at 1, so a `since` of 0 passes the count test for any send. A pusher that
    // began at 4 sees the send numbered 5; one that began after it noted 5 and does not.
    m_sent.insert({localId, counterpartyHash}, Send{++m_sends, how, rowCreatedAt(localId, counterpartyHash)});
}

std::optional<LedgerPushLane::Sent> LedgerPushLane::sentSince(qint64 localId, const QString &counterpartyHash,
                                                              quint64 since) const {
    const auto sent = m_sent.constFind({localId, counterpartyHash});
    if (sent == m_sent.constEnd() || sent->count <= since) return std::nullopt;
    // Sent from a row that is gone: the row there now (if any) is another sale.
    if (sent->rowCreated != rowCreatedAt(localId, counterpartyHash)) return std::nullopt;
    return sent->how;
}

void LedgerPushLane::forgetRemovedRows() {
    if (m_unsettled.isEmpty()) return;
    const LedgerRecordIdentity &identity = LedgerRecordIdentity::of(m_database);
    LocalTransactionsTable &t = m_database->localTransactions();
    try {
        for (auto it = m_unsettled.begin(); it != m_unsettled.end();) {
            // A merged sale may sit in a row with another id: for local id 7 stored in row 12, row
            // 12 is checked. Unlike rowFor(), heldRow() changes nothing in the identity map.
            const std::optional<qint64> row = identity.heldRow(it.key().first, it.key().second);
            const bool held = row && t.count(t.id.equals(*row) && t.counterpartyHash.equals(it.key().second)) > 0;
            it = held ? std::next(it) : m_unsettled.erase(it);
        }
    } catch (const std::exception &) {
        // No statement may run now (an open transaction waits on something else): the marks
        // are looked at again after the table's next change.
    }
}
