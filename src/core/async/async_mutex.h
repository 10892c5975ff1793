#pragma once

#include "core/async/completion_signal.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <utility>

// A lock for coroutines on the event loop: holders run one at a time, in the order they
// asked. lock() gives a guard that releases the lock when it goes out of scope, so a step
// that waits (reads, writes, network) keeps everyone else out until it is done.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release() {
            if (auto *mutex = std::exchange(m_mutex, nullptr)) mutex->unlock();
        }
        bool holds() const { return m_mutex != nullptr; }

    private:
        AsyncMutex *m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }
    int waiting() const { return int(m_waiters.size()); }

private:
    struct Waiter {
        CompletionSignal granted;
    };

    void unlock();

    bool m_locked = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
};
