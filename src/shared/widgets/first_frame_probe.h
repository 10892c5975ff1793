#pragma once

#include <QObject>

class QWidget;

// For start-up measurements: when the environment variable TESSARO_FIRST_FRAME_PROBE is set,
// the first frame a window paints prints "first-frame-ns <monotonic clock in ns>" on the
// standard output and ends the event loop. Without the variable nothing is installed.
class FirstFrameProbe final : public QObject {
    Q_OBJECT
public:
    static void installIfAsked(QWidget *window);
    static constexpr const char *kVariable = "TESSARO_FIRST_FRAME_PROBE";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FirstFrameProbe(QWidget *window);
    QWidget *m_window;
    bool m_seen = false;
};
