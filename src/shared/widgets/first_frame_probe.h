#pragma once

#include <QObject>

class QWidget;

// For start-up measurements: when the environment variable TESSARO_FIRST_FRAME_PROBE is set,
// the first frame a window paints prints the moments at which the start-up phases marked
// before it ended with the process's resident size and private memory then
// ("startup-phase <name> <monotonic clock in ns> <resident kB> <private kB>", in order), then
// "first-frame-ns <monotonic clock in ns> <resident kB> <private kB>" on the standard output,
// and ends the process. The moments leave out the time the probe spent reading the memory.
// The first phase, "libraries loaded", ends when the program's own static initialisers
// begin. Without the variable nothing is installed and marks record nothing.
class FirstFrameProbe final : public QObject {
    Q_OBJECT
public:
    static void installIfAsked(QWidget *window);
    // Notes that the start-up phase `phase` (a string literal) ends now.
    static void mark(const char *phase);
    static constexpr const char *kVariable = "TESSARO_FIRST_FRAME_PROBE";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FirstFrameProbe(QWidget *window);
    QWidget *m_window;
    bool m_seen = false;
};
