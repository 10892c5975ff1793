/*
 * Reduces the possible endings of a WebSocket handshake or close to one yes or no. Each factory
 * connects the socket's signals to finish() and then starts the time limit; the first call of
 * finish() fixes the result and wakes whoever awaits wait().
 */
#include "core/network/web_socket_wait.h"

#include "core/async/clock.h"

#include <QCoro/QCoroSignal>
#include <QWebSocket>

WebSocketWait::WebSocketWait() = default;
WebSocketWait::~WebSocketWait() = default;

// Only signals sent after this call count, so the wait has to exist before the handshake can end.
std::shared_ptr<WebSocketWait> WebSocketWait::forOpening(QWebSocket *socket, std::chrono::milliseconds limit) {
    auto wait = std::make_shared<WebSocketWait>();
    // The lambdas hold a plain pointer: a shared one would let the connections keep the wait
    // alive. They end with its context instead.
    WebSocketWait *w = wait.get();
    QObject::connect(socket, &QWebSocket::connected, w->context(), [w] { w->finish(true); });
    QObject::connect(socket, &QWebSocket::disconnected, w->context(), [w] { w->finish(false); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), w->context(),
                     [w] { w->finish(false); });
    QObject::connect(socket, &QObject::destroyed, w->context(), [w] { w->finish(false); });
    w->limitTo(limit);
    return wait;
}

// Must be made before the socket disconnects; one already disconnected sends no new signal, and
// the wait would end as false at the limit.
std::shared_ptr<WebSocketWait> WebSocketWait::forClosing(QWebSocket *socket, std::chrono::milliseconds limit) {
    auto wait = std::make_shared<WebSocketWait>();
    WebSocketWait *w = wait.get();
    QObject::connect(socket, &QWebSocket::disconnected, w->context(), [w] { w->finish(true); });
    QObject::connect(socket, &QObject::destroyed, w->context(), [w] { w->finish(false); });
    w->limitTo(limit);
    return wait;
}

void WebSocketWait::limitTo(std::chrono::milliseconds limit) {
    m_limit = Clock::instance().createTimer();
    m_limit->setSingleShot(true);
    QObject::connect(m_limit.get(), &ClockTimer::timeout, &m_signal, [this] { finish(false); });
    m_limit->start(limit);
}

void WebSocketWait::finish(bool result) {
    if (m_done) return;
    m_done = true;
    // The result is stored before the signal fires, since the woken wait() returns it.
    m_ok = result;
    if (m_limit) m_limit->stop();
    m_signal.fire();
}

QCoro::Task<bool> WebSocketWait::wait() {
    if (!m_done) co_await qCoro(&m_signal, &CompletionSignal::fired);
    co_return m_ok;
}
