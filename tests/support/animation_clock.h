#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

// Drives Qt's animations by hand: while one exists, animations move only when the test
// advances it, so fades and highlights can be checked at exact times without waiting.
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }

    qint64 elapsed() const override { return m_elapsed; }

    // Qt measures a new animation from zero when it starts after a spell with nothing
    // animating; call this before the action that starts one after such a spell (time that
    // passed while nothing moved would otherwise be handed to it as its first step).
    void restartTimeline() { m_elapsed = 0; }

    // Moves every running animation forward by `ms`, in steps of at most 10 ms. Qt starts
    // new animations on the next turn of the event loop, so pending events run first.
    void advanceBy(int ms) {
        QCoreApplication::processEvents();
        while (ms > 0) {
            const int step = qMin(ms, 10);
            m_elapsed += step;
            ms -= step;
            advanceAnimation();
            QCoreApplication::processEvents();
        }
    }

protected:
    void advance() override { advanceAnimation(); }
    // Qt counts the driver's time from its latest start.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};
