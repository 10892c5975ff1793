/*
 * Checks when the back button is shown and where it leads, using the real application router with
 * its page view on screen. Each test navigates, takes the current screen and asks AppBackButton
 * about it, or puts a button or an app bar on it. With a page to pop, the button pops it; with
 * nothing to pop, the target is worked out from the location. The animation switch and the app
 * bar's leading factory are static, so cleanup puts them back for the tests that follow.
 */
#include "app/app_router.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/nav_texts.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/styled_text.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

class AppBackButtonTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock;
    // Declared after the clock and so destroyed before it, the same order that cleanup uses.
    std::unique_ptr<Router> m_router;

    // Runs the event loop until the navigation has finished, so the caller can use screen()
    // straight away.
    bool navigate(Router::NavigationKind kind, const QString &location) {
        return QCoro::waitFor(m_router->navigate(kind, location));
    }
    bool go(const QString &location) { return navigate(Router::NavigationKind::Go, location); }
    QWidget *screen() const { return m_router->currentScreen(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no page stack carries over
    // from one row to the next.
    void init() {
        PageStackView::setAnimationsEnabled(false);
        m_clock = std::make_unique<ManualClock>();
        m_router = createAppRouter();
        m_router->view()->resize(1000, 700);
        m_router->view()->show();
    }

    void cleanup() {
        GlassAppBar::setAutomaticLeadingFactory({});
        m_router.reset();
        m_clock.reset();
        PageStackView::setAnimationsEnabled(true);
    }

    // The two expectations are independent: goBack has a target even where the button is hidden.
    // For "/settings" the button isn't shown, yet goBack leads to "/". The from=seller query sends
    // the same sub-page to the seller's settings instead of the general ones.
    void showsAndLeadsBackWithNothingToPop_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("target");
        QTest::newRow("settings sub-page of a seller") << "/settings/notifications?from=seller" << true << "/seller/settings";
        QTest::newRow("settings sub-page") << "/settings/notifications" << true << "/settings";
        QTest::newRow("settings itself") << "/settings" << false << "/";
        QTest::newRow("seller page") << "/seller/contacts" << false << "/seller/home";
        QTest::newRow("buyer page") << "/buyer/sellers" << false << "/buyer/home";
        QTest::newRow("any other page") << "/landing" << false << "/";
    }
    void showsAndLeadsBackWithNothingToPop() {
        QFETCH(QString, location);
        QFETCH(bool, shown);
        QFETCH(QString, target);
        QVERIFY(go(location));
        // Precondition of the test: a Go leaves no earlier page, so goBack has to use its fallback
        // target.
        QVERIFY(!m_router->canPop());
        QCOMPARE(AppBackButton::shouldShow(screen()), shown);
        AppBackButton::goBack(screen());
        // The location may change only after goBack has returned, so events are processed until it
        // does.
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == target; }));
    }

    void aPushedPageShowsItAndACoveredPageHidesIt() {
        QVERIFY(go(QStringLiteral("/seller/home")));
        // A QPointer turns null when its widget is destroyed, so the later QVERIFY(home) proves
        // that the push kept the covered page alive.
        QPointer<QWidget> home = screen();
        QVERIFY(!AppBackButton::shouldShow(home));
        QVERIFY(navigate(Router::NavigationKind::Push, QStringLiteral("/seller/transaction/5")));
        QVERIFY(AppBackButton::shouldShow(screen()));
        QVERIFY(home);
        QVERIFY(!AppBackButton::shouldShow(home));
        // The button itself pops, and hides once its page is covered.
        auto *button = new AppBackButton({}, screen());
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        button->show();
        QCOMPARE(button->sizeHint(), QSize(48, 48));
        QCOMPARE(button->toolTip(), NavTexts::back);
        QCOMPARE(button->accessibleName(), NavTexts::back);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(processEventsUntil([&] { return m_router->currentLocation() == QStringLiteral("/seller/home"); }));
    }

    void aBarWithoutLeadingShowsTheButtonOnlyWhenItCanGoBack() {
        // The factory has to be in place before the bars are built, since neither of them sets a
        // leading widget of its own.
        AppBackButton::installAsAppBarLeading();
        QVERIFY(go(QStringLiteral("/settings/notifications")));
        GlassAppBar::Options options;
        options.title = GlassAppBar::titleText(QStringLiteral("اعلانها"));
        auto *bar = new GlassAppBar(options, screen());
        bar->show();
        QVERIFY(qobject_cast<AppBackButton *>(bar->leading()));
        QVERIFY(go(QStringLiteral("/settings")));
        options.title = GlassAppBar::titleText(QStringLiteral("تنظیمات"));
        auto *plain = new GlassAppBar(options, screen());
        plain->show();
        // "/settings" has nothing to pop and isn't a sub-page, so the bar is left without a
        // leading widget at all, not with a hidden button.
        QVERIFY(!plain->leading());
    }
};

TESSARO_TEST(AppBackButtonTest)
#include "app_back_button_test.moc"
