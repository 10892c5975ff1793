#include "app/tessaro_app.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QLayout>
#include <QTest>

#include <dlfcn.h>

// Counts the starts of fontconfig, which the font database makes the first time anything
// measures text: this definition stands before the library's own (the program's symbols
// come first) and hands each call on to it.
namespace {
int g_fontconfigStarts = 0;
} // namespace

extern "C" int FcInit() {
    ++g_fontconfigStarts;
    using Start = int (*)();
    static const auto next = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "FcInit"));
    return next ? next() : 0;
}

// The start-up splash is the first frame: building, laying out and painting it must not
// start the font database (fontconfig reads its whole configuration and font cache), which
// waits until the frame is on screen.
class StartupSplashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstFrameStartsNoFontDatabase() {
        if (g_fontconfigStarts > 0) QSKIP("the font database was started before this test");
        StartupSplash splash;
        splash.resize(1280, 800);
        splash.layout()->activate();
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QVERIFY(processEventsUntil([&splash] { return splash.hasPainted(); }));
        QCOMPARE(g_fontconfigStarts, 0);
    }
};

TESSARO_TEST(StartupSplashTest)
#include "startup_splash_test.moc"
