#pragma once

// The test kit's stand-in server answering from a thread of its own, as a real server
// answers from another machine: its work of sending a list is not the client's time.

#include "support/stand_in_server.h"

#include <QMetaObject>
#include <QThread>

#include <functional>

class ThreadedStandIn {
public:
    // Starts the server and runs `routes` on its thread before it takes requests.
    explicit ThreadedStandIn(std::function<void(StandInServer &)> routes) {
        m_thread.start();
        m_server = new StandInServer;
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this, &routes] {
                m_listening = m_server->listen();
                routes(*m_server);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedStandIn() {
        StandInServer *server = m_server;
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedStandIn(const ThreadedStandIn &) = delete;
    ThreadedStandIn &operator=(const ThreadedStandIn &) = delete;

    bool isListening() const { return m_listening; }
    QString baseUrl() const { return m_server->baseUrl().toString(); }

private:
    QThread m_thread;
    StandInServer *m_server = nullptr;
    bool m_listening = false;
};
