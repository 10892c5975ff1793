#pragma once

#include "core/async/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppDatabase;
class CancelToken;
class ClockTimer;

// The one way by which an account's sales go to the server. Every push of one of its sales,
// whoever starts it (a save, the full sync, the unsent-work guard, an import, a restore, a
// payment that makes sure the server holds its sale), takes the lane's turn for as long as its
// request is on its way and its answer is written back. So one push of the account runs at a
// time, in the order they asked, and the next one finds each row as the previous one left it:
// a push that starts from a row checks, within its turn, that the row is still unsent.
//
// stop() stops every push of the account at once: the request on its way under the turn is
// aborted, pushes waiting for their turn are refused, and none starts while the stop is held.
//
// The lane also remembers which sales a push left unsettled: its request went out and no
// answer came to go by (a time-out, a closed connection, an abort), so the server may hold
// the sale or not. A push of such a sale first asks the server what it holds (see
// LedgerSyncService::pushTransaction). A sale is known by its key, local id and
// counterparty. The mark holds when the answer was lost: the server may still be working on
// the request and file the sale seconds later, so its word that it does not hold the sale
// counts only once kLostAnswerGrace has passed since. The mark goes once the server has
// told (held at any time, not held after the grace), once the row is removed from the
// database, and with everything else when the database is emptied.
//
// The lane also keeps the account's sends: each sale a push sent (the server took it, queued
// it, or was found to hold it after a lost answer) with the count of sends then. A push that
// starts from a row checks, within its turn, that no push sent the sale since its pusher began
// (see sentSince); the push itself does this (LedgerSyncService's one push helper), so no
// pusher can forget it. A send belongs to the row it was made from: a new row under the same
// local id and counterparty (the old one removed) is another sale.
//
// One lane lives with each account's database (a child of it), for the life of the process.
class LedgerPushLane : public QObject {
    Q_OBJECT
public:
    static LedgerPushLane &of(AppDatabase *database);
    ~LedgerPushLane() override;

    struct State;

    // One push's hold on the lane; released when the last copy goes.
    class Turn {
    public:
        Turn() = default;
        // Cancelled when the lane is stopped while the turn is held: a request sent under
        // the turn is sent with it, and is aborted then.
        const std::shared_ptr<CancelToken> &stopped() const;
        bool holds() const { return m_hold != nullptr; }
        void release() { m_hold.reset(); }

    private:
        friend class LedgerPushLane;
        struct Hold;
        std::shared_ptr<Hold> m_hold;
    };

    // Waits for the lane, then holds it. A stopped lane, now or by the time the turn comes,
    // refuses: StateError "push_stopped".
    QCoro::Task<Turn> take();

    // Stops every push of the account (see above) until the returned handle goes.
    std::shared_ptr<void> stop();
    bool isStopped() const;
    // Whether a push holds the lane now.
    bool isBusy() const;

    // How long after a lost answer the server's word that it does not hold the sale is
    // still no answer: a request it is still working on may yet be filed.
    static constexpr std::chrono::minutes kLostAnswerGrace{2};
    // When, after a lost answer, the one more look at a sale still unsettled comes: a moment
    // after the grace is over, when the server's "not held" counts.
    static constexpr std::chrono::milliseconds kLookAfterGrace = kLostAnswerGrace + std::chrono::seconds(1);
    // Whether the grace after an answer lost at `lostAt` has passed (read through the Clock).
    static bool graceHasPassed(const QDateTime &lostAt);
    // How long until the first look after the grace of an answer lost at one of `lostAt` is due;
    // none when every such look is past.
    static std::optional<std::chrono::milliseconds> untilNextLook(const QList<QDateTime> &lostAt);

    // Marks the sale unsettled, its answer lost now (read through the Clock). Once its grace
    // has passed, graceOver() is emitted.
    void markUnsettled(qint64 localId, const QString &counterpartyHash);
    void clearUnsettled(qint64 localId, const QString &counterpartyHash);
    bool isUnsettled(qint64 localId, const QString &counterpartyHash) const;
    // Whether the sale is unsettled and its answer was lost less than kLostAnswerGrace ago:
    // "not held" does not settle it yet.
    bool mayStillLand(qint64 localId, const QString &counterpartyHash) const;

    // How a push sent a sale.
    enum class Sent { taken, queued };
    // The count of sends so far; a pusher notes it when it begins.
    quint64 sendCount() const { return m_sends; }
    // Notes that a push sent the sale of the row (local id and counterparty) as the database
    // holds it now.
    void noteSent(qint64 localId, const QString &counterpartyHash, Sent how);
    // How a push sent the sale after the count was `since` (0: while its row was there), or
    // none.
    std::optional<Sent> sentSince(qint64 localId, const QString &counterpartyHash, quint64 since) const;

Q_SIGNALS:
    // A sale still unsettled has waited out kLookAfterGrace since its answer was lost: the
    // server's word on it now counts, so whatever pushes the account's waiting rows looks
    // again (nothing else may come to do it while the application stays open and connected).
    void graceOver();

private:
    explicit LedgerPushLane(AppDatabase *database);
    // Sets the timer for the first unsettled sale whose grace has yet to pass.
    void armGraceTimer();
    std::unique_ptr<ClockTimer> m_graceTimer;
    // Drops the marks of sales whose row the database no longer holds.
    void forgetRemovedRows();

    AppDatabase *m_database;
    std::shared_ptr<State> m_state;
    // Each unsettled sale with the time its answer was lost.
    QHash<QPair<qint64, QString>, QDateTime> m_unsettled;
    struct Send {
        quint64 count = 0;
        Sent how = Sent::taken;
        // The row's creation time when it was sent (null without a row): a row written
        // afterwards under the same key is another sale.
        QDateTime rowCreated;
    };
    // When the row of a key holds no creation time, none.
    QDateTime rowCreatedAt(qint64 localId, const QString &counterpartyHash) const;
    QHash<QPair<qint64, QString>, Send> m_sent;
    quint64 m_sends = 0;
};
