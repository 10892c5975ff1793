#include "app/global_layers.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_notice.h"
#include "shared/widgets/glass_overlay.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QTest>

// The listener above every page: each realtime notice once in a snack bar, the page untouched.
class RealtimeNoticeListenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNoticeShowsOnceAndIsCleared() {
        ManualClock clock;
        ProviderContainer container;
        QWidget window;
        auto *page = new QLabel(QStringLiteral("page"));
        auto *listener = new RealtimeNoticeListener(&container, page, &window);
        window.resize(400, 600);
        listener->resize(window.size());
        window.show();
        QCOMPARE(page->parentWidget(), listener);
        OverlayHost *host = OverlayHost::of(&window);

        realtimeNoticeProvider.set(container, RealtimeTexts::deletionRequested);
        QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
        QCOMPARE(host->currentSnackBar()->message(), RealtimeTexts::deletionRequested);
        QVERIFY(processEventsUntil([&] { return !container.read(realtimeNoticeProvider).has_value(); }));
        processEventsFor(10);
        QCOMPARE(host->queuedSnackBars(), 0); // clearing it shows nothing more

        // The same text again is a new notice.
        realtimeNoticeProvider.set(container, RealtimeTexts::deletionRequested);
        QVERIFY(processEventsUntil([&] { return host->queuedSnackBars() == 1; }));
        host->clearSnackBars();

        // A blank notice is not shown and stays.
        realtimeNoticeProvider.set(container, QStringLiteral("  "));
        processEventsFor(20);
        QVERIFY(!host->currentSnackBar());
        QCOMPARE(container.read(realtimeNoticeProvider), std::optional<QString>(QStringLiteral("  ")));
    }
};

TESSARO_TEST(RealtimeNoticeListenerTest)
#include "realtime_notice_listener_test.moc"
