/*
 * Checks how a page stack shows and removes pages, stepping an animation clock by hand so that
 * opacity can be read in mid-transition. One test follows a fading page over an unanimated one
 * through push and pop; the other covers pages that switch without any transition. Pages are held
 * through QPointer, which turns null on deletion, so a test can see when the stack has let a
 * popped page go.
 */
#include "shared/navigation/route_pages.h"
#include "support/animation_clock.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

// The key is set to the location itself, so a page built for "/b" can be looked up and compared by
// that same text.
RouterState stateFor(const QString &location) {
    RouterState state = RouterState::fromLocation(location);
    state.pageKey = location;
    return state;
}

} // namespace

class PageTransitionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appPageFadesInAndOutOverTheBackdrop() {
        AnimationClock clock;
        PageStackView stack;
        stack.resize(400, 300);
        stack.show();
        QPointer<RoutePage> below =
            buildNoTransitionPage(stateFor(QStringLiteral("/a")), new QLabel(QStringLiteral("a")));
        stack.push(below);
        QPointer<RoutePage> page = buildAppPage(stateFor(QStringLiteral("/b")), new QLabel(QStringLiteral("b")));
        QCOMPARE(page->objectName(), QStringLiteral("/b")); // keyed by its page key
        stack.push(page);
        QCOMPARE(page->screenOpacity(), 0.0);
        QVERIFY(below->isVisible()); // the covered page neither moves nor fades
        clock.advanceBy(90);
        // Ease-out cubic: 1 − 0.5³ at half time.
        QVERIFY2(qAbs(page->screenOpacity() - 0.875) < 0.06, qPrintable(QString::number(page->screenOpacity())));
        QCOMPARE(below->screenOpacity(), 1.0);
        // The fade must reach the glass background by some way other than a graphics effect set on
        // that widget.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (w->inherits("LiquidGlassBackground")) QVERIFY(!w->graphicsEffect());
        }
        // 90 + 100 passes the full fade of 180, so the page is opaque and the covered one may be
        // hidden.
        clock.advanceBy(100);
        QCOMPARE(page->screenOpacity(), 1.0);
        QVERIFY(!below->isVisible());

        clock.restartTimeline();
        stack.pop();
        QVERIFY(below->isVisible());
        clock.advanceBy(75);
        // Ease-in cubic on the way out: 1 − 0.5³ left at half time.
        QVERIFY2(qAbs(page->screenOpacity() - 0.875) < 0.06, qPrintable(QString::number(page->screenOpacity())));
        clock.advanceBy(85);
        QVERIFY(processEventsUntil([&] { return page.isNull(); }));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top(), below.data());
    }

    void pagesWithoutTransitionShowAtOnce() {
        AnimationClock clock;
        PageStackView stack;
        stack.resize(400, 300);
        stack.show();
        QPointer<RoutePage> first = buildNoTransitionPage(stateFor(QStringLiteral("/seller/home")), new QLabel);
        stack.push(first);
        QPointer<RoutePage> second = buildNoTransitionPage(stateFor(QStringLiteral("/seller/reports")), new QLabel);
        stack.push(second);
        QCOMPARE(second->transitionDuration().count(), 0);
        QCOMPARE(second->screenOpacity(), 1.0);
        QVERIFY(!first->isVisible());
        // With no transition the popped page is gone by the time pop() returns; no events are
        // processed before the check.
        stack.pop();
        QVERIFY(second.isNull());
        QVERIFY(first->isVisible());
    }
};

TESSARO_TEST(PageTransitionTest)
#include "page_transition_test.moc"
