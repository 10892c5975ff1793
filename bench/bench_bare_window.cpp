// The baseline of bench_startup: a bare Qt Widgets window of Tessaro's size that reports its
// first frame the same way. It links Qt Widgets and nothing of Tessaro, so the baseline
// carries none of the application's own libraries.

#include "shared/widgets/first_frame_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    FirstFrameProbe::mark("static initialisers");
    QApplication app(argc, argv);
    FirstFrameProbe::mark("QApplication");
    QWidget window;
    window.resize(1280, 800);
    window.show();
    FirstFrameProbe::mark("window built and shown");
    FirstFrameProbe::installIfAsked(&window);
    return QApplication::exec();
}
