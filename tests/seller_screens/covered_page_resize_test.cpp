#include "contact_page_fixture.h"

#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/route_pages.h"
#include "support/animation_clock.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QImage>
#include <QSet>
#include <QTest>

namespace {

// Counts the paints of one widget (a page's screen drawn through its fade).
class CoveredPagePaints : public QObject {
public:
    explicit CoveredPagePaints(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Runs the fade of `page` (in or out) to its end, drawing the window part way through as a
// person's screen would: the fade paints the page through its opacity effect.
bool fadeWithAPaint(AnimationClock &clock, RoutePage *page) {
    if (!page || !page->screen()) return false;
    CoveredPagePaints paints(page->screen());
    clock.advanceBy(60);
    page->window()->update();
    if (!processEventsUntil([&] { return paints.count > 0; })) return false;
    clock.advanceBy(200);
    return true;
}

// The page's box in its window.
QRect boxInWindow(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// How many colours the window paints inside `box`: the customer's header is a gradient with
// texts, an unpainted page only the backdrop's plain colour.
int coloursPainted(QWidget *window, const QRect &box) {
    const QImage image = window->grab(box).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

// A page covered by pages pushed over it while the window changes width (the workspace shell
// changing between its sidebar and bottom bar underneath) comes back after the pops painted
// and laid out at the window's new width.
class CoveredPageResizeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { layoutcheck::useApplicationLook(); }

    void comesBackAtTheNewWidth_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("covers");
        // Pages pushed before the window changes width; the rest are pushed after it.
        QTest::addColumn<int>("pushedBefore");
        for (const auto &[from, to] : {std::pair{1280, 390}, std::pair{390, 1280}}) {
            QTest::addRow("%d to %d under one page", from, to) << from << to << 1 << 1;
            QTest::addRow("%d to %d, second page pushed after", from, to) << from << to << 2 << 1;
            QTest::addRow("%d to %d under two pages", from, to) << from << to << 2 << 2;
        }
    }
    void comesBackAtTheNewWidth() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, covers);
        QFETCH(int, pushedBefore);
        AnimationClock clock;
        contactpage::PageFixture f;
        std::shared_ptr<HttpClient> http = f.client;
        f.container.overrideWith(chatApiProvider, [http](Ref &) { return std::make_shared<ChatApi>(http); });
        QVERIFY(f.open(QStringLiteral("h1"), QSize(from, 844)));
        QPointer<ContactDetailScreen> page = f.page();
        page->selectTab(ContactDetailScreen::chatTab);
        layoutcheck::settleLayout();

        // The customer's chat tab opens the SMS history over the page, the history another page.
        const QStringList locations{QStringLiteral("/chat/sms-logs"), QStringLiteral("/settings")};
        for (int i = 0; i < covers; ++i) {
            if (i == pushedBefore) {
                f.router->view()->resize(to, 844);
                layoutcheck::settleLayout();
            }
            clock.restartTimeline();
            QVERIFY(QCoro::waitFor(f.router->navigate(Router::NavigationKind::Push, locations.at(i))));
            auto *pushed = qobject_cast<RoutePage *>(f.router->currentScreen()->parentWidget());
            QVERIFY(fadeWithAPaint(clock, pushed));
            QVERIFY(!page->isVisible());
        }
        if (pushedBefore == covers) {
            f.router->view()->resize(to, 844);
            layoutcheck::settleLayout();
        }
        for (int i = 0; i < covers; ++i) {
            QPointer<RoutePage> leaving = qobject_cast<RoutePage *>(f.router->currentScreen()->parentWidget());
            clock.restartTimeline();
            QVERIFY(f.router->pop());
            QVERIFY(fadeWithAPaint(clock, leaving));
            QVERIFY(processEventsUntil([&] { return leaving.isNull(); }));
        }
        QVERIFY(page);
        QCOMPARE(f.page(), page.data());
        layoutcheck::settleLayout();
        QWidget *window = f.window();
        saveWindowShot(window, QStringLiteral("covered-%1-%2-%3-%4").arg(from).arg(to).arg(covers).arg(pushedBefore));

        // The shell has the form of the new width, and the page fills the room beside or above it.
        auto *nav = window->findChild<AdaptiveNavShell *>();
        QVERIFY(nav);
        const bool desktop = to >= NavShellBreakpoints::desktop;
        QCOMPARE(nav->isDesktop(), desktop);
        QWidget *navigation = desktop ? nav->desktopShell()->sidebar() : nav->bottomBar();
        QVERIFY(navigation && navigation->isVisible());
        QVERIFY(page->isVisible());
        const QRect pageBox = boxInWindow(page);
        QCOMPARE(pageBox.width(), desktop ? to - navigation->width() : to);
        QVERIFY2(window->rect().contains(pageBox), qPrintable(layoutcheck::rectText(pageBox)));

        // Its content shows inside the window, and the window paints it.
        ContactHeader *header = page->header();
        QVERIFY(header);
        for (QWidget *part : {static_cast<QWidget *>(header), page->currentTabPage(), navigation}) {
            QVERIFY2(part->isVisible() && !part->size().isEmpty(), qPrintable(layoutcheck::describe(part)));
            const QRect box = boxInWindow(part);
            QVERIFY2(window->rect().contains(box),
                     qPrintable(layoutcheck::describe(part) + layoutcheck::rectText(box)));
            const int colours = coloursPainted(window, box);
            QVERIFY2(
                colours > 4,
                qPrintable(QStringLiteral("%1 painted in %2 colours").arg(layoutcheck::describe(part)).arg(colours)));
        }
        const QStringList faults = layoutcheck::faults(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

TESSARO_TEST(CoveredPageResizeTest)

#include "covered_page_resize_test.moc"
