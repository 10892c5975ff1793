#pragma once

#include "core/async/completion_signal.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class ClockTimer;
class QWebSocket;

// One wait on a WebSocket's handshake or close, limited in time on the active clock. The
// first outcome counts; `finish` lets its owner end the wait early (an attempt abandoned).
class WebSocketWait {
public:
    // True once `socket` is connected; false when it disconnects, fails or goes away first,
    // or when `limit` passes.
    static std::shared_ptr<WebSocketWait> forOpening(QWebSocket *socket, std::chrono::milliseconds limit);
    // True once `socket` has disconnected; false when it goes away first or `limit` passes.
    static std::shared_ptr<WebSocketWait> forClosing(QWebSocket *socket, std::chrono::milliseconds limit);

    WebSocketWait();
    ~WebSocketWait();
    WebSocketWait(const WebSocketWait &) = delete;
    WebSocketWait &operator=(const WebSocketWait &) = delete;

    void finish(bool result);
    bool isDone() const { return m_done; }
    bool succeeded() const { return m_ok; }
    // The outcome, once there is one.
    QCoro::Task<bool> wait();
    // The context of the wait's connections: disconnecting a socket from it ends the watch.
    QObject *context() { return &m_signal; }

private:
    void limitTo(std::chrono::milliseconds limit);

    CompletionSignal m_signal;
    std::unique_ptr<ClockTimer> m_limit;
    bool m_done = false;
    bool m_ok = false;
};
