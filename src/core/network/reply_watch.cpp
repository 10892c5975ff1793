/*
 * Turns the signals of a network reply into one single-shot timer, restarted for the current
 * phase, and one completion that wait() awaits. The constructor makes the connections and starts
 * the connect limit; the reply's signals then move the phase forward through enter() or renew its
 * limit through restart(). A passed limit or a cancellation goes through abortWith(), and endings
 * after construction meet in finish(). ReplyHolder separately looks after the reply's deletion.
 */
#include "core/network/reply_watch.h"

#include "core/network/request_options.h"

#include <QNetworkReply>

#include <QCoro/QCoroSignal>

ReplyWatch::ReplyWatch(QNetworkReply *reply, Limits limits, CancelToken *cancelToken)
    : m_reply(reply), m_timer(Clock::instance().createTimer()), m_limits(limits) {
    m_timer->setSingleShot(true);
    // The timer is the context of the connections, so they end with it and their lambdas do not
    // outlive the watch they capture.
    QObject *context = m_timer.get();
    QObject::connect(m_timer.get(), &ClockTimer::timeout, context, [this] { abortWith(true); });
    // Plain http has no encrypted signal; there the connect phase ends with the first upload
    // progress, the sent request or the answer.
    QObject::connect(reply, &QNetworkReply::encrypted, context, [this] {
        if (m_phase == Phase::connect) enter(Phase::send);
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, [this](qint64 sent, qint64) {
        if (sent <= 0) return;
        // In the receive phase restart(Phase::send) does nothing, so late upload progress cannot
        // replace the receive limit.
        if (m_phase == Phase::connect)
            enter(Phase::send);
        else
            restart(Phase::send);
    });
    QObject::connect(reply, &QNetworkReply::requestSent, context, [this] {
        if (m_phase != Phase::receive) enter(Phase::receive);
    });
    const auto received = [this] {
        if (m_phase != Phase::receive)
            enter(Phase::receive);
        else
            restart(Phase::receive);
    };
    // readyRead comes with every piece of the answer; downloadProgress is held back to one
    // signal per 100 ms of real time, and may come before any byte did.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, received);
    QObject::connect(reply, &QIODevice::readyRead, context, received);
    QObject::connect(reply, &QNetworkReply::finished, context, [this] { finish(); });
    // A reply deleted with its manager never emits finished.
    QObject::connect(reply, &QObject::destroyed, context, [this] { finish(); });
    if (cancelToken) {
        QObject::connect(cancelToken, &CancelToken::cancelled, context, [this] { abortWith(false); });
        // A token cancelled earlier has already sent its signal and will not send it again, so its
        // state is read here.
        if (cancelToken->isCancelled()) m_cancelled = true;
    }
    // No signal is fired for a reply that is already over; wait() sees the flag and returns at
    // once.
    if (reply->isFinished()) {
        m_finished = true;
    } else if (m_cancelled) {
        abortWith(false);
    } else {
        m_timer->start(m_limits.connect);
    }
}

ReplyWatch::~ReplyWatch() = default;

QCoro::Task<void> ReplyWatch::wait() {
    // The flag comes first: a signal fired before the wait began would never wake it.
    if (!m_finished) co_await qCoro(&m_done, &CompletionSignal::fired);
}

void ReplyWatch::enter(Phase phase) {
    if (m_finished) return;
    m_phase = phase;
    if (phase != Phase::connect) m_sendingBegan = true;
    restart(phase);
}

void ReplyWatch::restart(Phase phase) {
    if (m_finished || m_phase != phase) return;
    switch (phase) {
    case Phase::connect: m_timer->start(m_limits.connect); break;
    case Phase::send: m_timer->start(m_limits.send); break;
    case Phase::receive: m_timer->start(m_limits.receive); break;
    }
}

void ReplyWatch::abortWith(bool timedOut) {
    if (m_finished) return;
    // The reason is recorded before abort(), which can emit finished before it returns and so wake
    // a waiter that reads these flags.
    if (timedOut)
        m_timedOut = true;
    else
        m_cancelled = true;
    m_timer->stop();
    if (m_reply && m_reply->isRunning()) m_reply->abort();
    // An aborted reply reports finished by itself; one that cannot is ended here.
    if (!m_reply || m_reply->isFinished()) finish();
}

void ReplyWatch::finish() {
    if (m_finished) return;
    m_timer->stop();
    // Set before firing, so a call that comes back in from the woken code returns at the top.
    m_finished = true;
    m_done.fire();
}

ReplyHolder::~ReplyHolder() {
    if (!m_reply) return;
    if (m_reply->isRunning()) m_reply->abort();
    // Deferred deletion, because the holder may go while one of the reply's own signals is still
    // being delivered.
    m_reply->deleteLater();
}
