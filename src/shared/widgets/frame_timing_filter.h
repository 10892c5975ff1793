#pragma once

#include "core/device/frame_budget_monitor.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Measures the frames of one top-level window: the time the window takes to handle each
// update request (painting the dirty region and flushing it to the screen). Each finished
// frame is handed to the callback as a batch of one.
class FrameTimingFilter final : public QObject, public FrameTimingsSource {
    Q_OBJECT
public:
    explicit FrameTimingFilter(QWidget *topLevel);
    ~FrameTimingFilter() override;

    void setFrameTimingsCallback(Callback callback) override;

    // Creates a filter for `topLevel` (owned by it) and makes it the frame-budget source.
    static FrameTimingFilter *installForFrameBudget(QWidget *topLevel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    Callback m_callback;
    bool m_inFrame = false;
};
