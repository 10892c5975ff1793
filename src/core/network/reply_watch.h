#pragma once

#include "core/async/clock.h"
#include "core/async/completion_signal.h"

#include <QPointer>

#include <chrono>
#include <memory>

class CancelToken;
class QNetworkReply;

// Watches one reply through its phases, each with its own limit on the active clock:
// connecting (until the connection stands: the encrypted channel is up, the body starts
// to go out or the request has been sent), sending the body (restarted as the upload
// progresses) and receiving the answer (restarted by every piece received). When a limit passes,
// or the caller cancels, the reply is aborted. The watch also ends when the reply is
// deleted without finishing (its client went away), so nobody waits for ever.
class ReplyWatch {
public:
    enum class Phase { connect, send, receive };
    struct Limits {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds send;
        std::chrono::milliseconds receive;
    };

    ReplyWatch(QNetworkReply *reply, Limits limits, CancelToken *cancelToken = nullptr);
    ~ReplyWatch();
    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    // Completes when the reply finished, timed out, was cancelled or was deleted.
    QCoro::Task<void> wait();

    bool timedOut() const { return m_timedOut; }
    // The phase whose limit passed (meaningful when timedOut()).
    Phase timedOutPhase() const { return m_phase; }
    bool cancelled() const { return m_cancelled; }
    // The connection stood and the request started to go out (the connect phase ended).
    bool sendingBegan() const { return m_sendingBegan; }
    // The reply while it exists; null once it was deleted.
    QNetworkReply *reply() const { return m_reply.data(); }

private:
    void enter(Phase phase);
    void restart(Phase phase);
    void abortWith(bool timedOut);
    void finish();

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ClockTimer> m_timer;
    Limits m_limits;
    Phase m_phase = Phase::connect;
    CompletionSignal m_done;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_sendingBegan = false;
};

// Deletes the reply when the call is over (aborting it when it still runs), unless its
// manager already did.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyHolder();
    ReplyHolder(const ReplyHolder &) = delete;
    ReplyHolder &operator=(const ReplyHolder &) = delete;

private:
    QPointer<QNetworkReply> m_reply;
};
