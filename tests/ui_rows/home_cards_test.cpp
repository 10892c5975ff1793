/*
 * Exercises the home page's balance card, header bar and dashboard summary at two levels. The arc
 * shares and geometry are computed and compared as plain values, while the widgets are shown in a
 * window of a chosen width and read back through their accessors. Tests that follow a click to
 * another page place the widget in a RoutedWindow already standing at /seller/home, then wait for
 * its location to change. Layout and provider changes may arrive through the event loop, so the
 * first check after showing or changing something is usually a QTRY one.
 */
#include "core/providers/provider_container.h"
#include "core/version/app_version_info.h"
#include "rows_test_kit.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_dashboard_summary.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

#include <cmath>

namespace {

// Builds four identical tiles, enough to fill two rows of two columns. They have no parent here,
// and each call makes new ones, so two summaries never share a tile.
QList<QWidget *> quickTiles() {
    QList<QWidget *> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.append(new TessaroQuickTile(AppIcon::named(QStringLiteral("people_alt_rounded")),
                                          QStringLiteral("مشتریان"), QStringLiteral("۴۸"), QStringLiteral("این ماه"),
                                          Qt::blue, Qt::blue, {}));
    return tiles;
}

} // namespace

class HomeCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives two amounts and the drawing expected from them. QtTest runs the slot of the
    // same name without _data once per row, and QFETCH there finds a column by the name given
    // here.
    void heroSharesAndArcs_data() {
        QTest::addColumn<double>("receivable");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("receivableShare");
        QTest::addColumn<int>("colouredArcs");
        QTest::addColumn<QList<QRgb>>("dots");
        QTest::addColumn<double>("pointer"); // in units of π; 0 for none
        const QRgb green = 0xFF2ECC71;
        const QRgb red = 0xFFE74C3C;
        // With both amounts zero there is nothing to divide: both shares are 0, and only the track
        // is left, without dots or pointer.
        QTest::newRow("nothing") << 0.0 << 0.0 << 0.0 << 0 << QList<QRgb>{} << 0.0;
        // With one side only, a single arc carries both end dots, so the same colour is listed
        // twice and there is no boundary to point at.
        QTest::newRow("all receivable") << 500000.0 << 0.0 << 1.0 << 1 << QList<QRgb>{green, green} << 0.0;
        QTest::newRow("all payable") << 0.0 << 200000.0 << 0.0 << 1 << QList<QRgb>{red, red} << 0.0;
        QTest::newRow("three to one") << 300000.0 << 100000.0 << 0.75 << 2 << QList<QRgb>{red, green} << 1.25;
        // Shares go by absolute value: 300000 / (300000 + 100000) = 0.75, the same drawing as the
        // row above.
        QTest::newRow("negative by its size") << -300000.0 << 100000.0 << 0.75 << 2 << QList<QRgb>{red, green} << 1.25;
    }
    void heroSharesAndArcs() {
        QFETCH(double, receivable);
        QFETCH(double, payable);
        QFETCH(double, receivableShare);
        QFETCH(int, colouredArcs);
        QFETCH(QList<QRgb>, dots);
        QFETCH(double, pointer);
        const HeroArcShares shares = tessaroHeroArcShares(receivable, payable);
        QCOMPARE(shares.receivableShare, receivableShare);
        const bool any = receivable != 0 || payable != 0;
        // The shares add up to 1 except when both amounts are zero. There 1 - 0 would wrongly
        // expect a payable share of 1, hence the separate case.
        QCOMPARE(shares.payableShare, any ? 1 - receivableShare : 0.0);
        const HeroArcGeometry g = HeroArcGeometry::of(QSizeF(300, 108), shares);
        QCOMPARE(g.centre, QPointF(150, 0.92 * 108));
        // For 300 by 108 the height is the tighter limit: min(120, 88.56) gives a radius of 88.56.
        QCOMPARE(g.radius, std::min(0.4 * 300, 0.82 * 108));
        // The faint track is always there.
        QCOMPARE(g.arcs.first().color, withOpacity(Qt::white, 0.16));
        QVERIFY(g.arcs.first().roundCaps);
        // The first arc is the track, so it is left out of the coloured count. This also
        // guarantees that arcs 1 and 2 exist when they are indexed below.
        QCOMPARE(g.arcs.size() - 1, colouredArcs);
        QList<QRgb> dotColours;
        for (const auto &dot : g.endDots) dotColours.append(dot.color.rgba());
        QCOMPARE(dotColours, dots);
        // Comparing has_value() first matters, because the optional is dereferenced in the branch
        // below.
        QCOMPARE(g.pointerAngle.has_value(), pointer > 0);
        if (pointer > 0) {
            QVERIFY(std::abs(*g.pointerAngle - pointer * M_PI) < 1e-12);
            // The red part covers the left quarter, overlapping the green one by 0.012 rad.
            QVERIFY(std::abs(g.arcs.at(1).sweep - (0.25 * M_PI + 0.012)) < 1e-12);
            QCOMPARE(g.arcs.at(1).color.rgba(), QRgb(0xFFE74C3C));
            // The colours meet at 1.25π, a quarter of the half circle on from π. Green starts
            // 0.012 rad before that point, and the red sweep is 0.012 rad longer than its quarter.
            QVERIFY(std::abs(g.arcs.at(2).start - (1.25 * M_PI - 0.012)) < 1e-12);
            // The pointer stands upper left of the centre.
            const QPointF at = g.pointAt(*g.pointerAngle);
            // Widget y grows downwards, so a smaller y means higher up. At 1.25π both cosine and
            // sine are about -0.71, which puts the point left of and above the centre.
            QVERIFY(at.x() < g.centre.x() && at.y() < g.centre.y());
        }
    }

    void heroFiguresShowTheAmounts() {
        TessaroHeroBalanceCard zero(0, 0, S::thisMonth, S::financialSummary);
        QCOMPARE(zero.receivableFigure()->text(), QStringLiteral("۰"));
        QCOMPARE(zero.payableFigure()->text(), QStringLiteral("۰"));
        // The card keeps the minus sign in its text, although the arcs take a negative amount by
        // its size.
        TessaroHeroBalanceCard negative(-40000, 1000, S::thisMonth, S::financialSummary);
        QCOMPARE(negative.receivableFigure()->text(), QStringLiteral("-۴۰٬۰۰۰"));
        QVERIFY(negative.receivableFigure()->scalesDownToFit());
        QCOMPARE(negative.periodPill()->toolTip(), S::summaryRangeTooltip);
        QCOMPARE(negative.periodPill()->property(kTooltipWaitProperty).toInt(), 250);
        // The receivable figure stands at the right, on the side of the gauge's green end.
        auto window = showInWindow(new TessaroHeroBalanceCard(300000, 100000, S::thisMonth, S::financialSummary), 400);
        auto *card = window->findChild<TessaroHeroBalanceCard *>();
        // Both corners are mapped into the card's coordinates, since the two figures need not
        // share a parent.
        QVERIFY(card->receivableFigure()->mapTo(card, QPoint(0, 0)).x() >
                card->payableFigure()->mapTo(card, QPoint(0, 0)).x());
    }

    // Follows the badge from absent to shown as the version provider changes, then checks that a
    // click runs the configured action exactly once.
    void theUpdateButtonShowsADotOnceAnUpdateIsKnown() {
        ProviderContainer container;
        int checks = 0;
        // The actions belong to the class, not to one header, and are set before the header is
        // built. The lambda holds a reference to the local counter, so it must not outlive this
        // test.
        HomeHeaderBar::setActions({.checkForAppUpdate = [&checks](QWidget *, ProviderContainer *) { ++checks; },
                                   .showMobileAppDownloadSheet = {}});
        auto *bar = new HomeHeaderBar(std::nullopt, &container);
        auto window = showInWindow(bar, 1280);
        QTRY_COMPARE(bar->form(), int(HomeHeaderBar::desktop));
        QVERIFY(bar->updateButton());
        QVERIFY(!bar->updateButton()->showsBadge());
        // The download sheet action is empty, so its button is not there at all.
        QVERIFY(!bar->mobileAppButton());
        appVersionInfoProvider.set(container, AppVersionInfo{.forceUpdate = false,
                                                             .softUpdate = true,
                                                             .latestVersion = QStringLiteral("1.3.0"),
                                                             .upgradeUrl = {},
                                                             .announcement = {}});
        QTRY_VERIFY(bar->updateButton()->showsBadge());
        bar->updateButton()->click();
        QCOMPARE(checks, 1);
        // Clears the shared actions, which drops the reference to the counter and leaves none for
        // the next test.
        HomeHeaderBar::setActions({});
    }

    // A primary action is passed in on purpose: the missing button then shows that the narrow form
    // leaves it out, not that there was nothing to show.
    void aNarrowWindowHasOnlyTheSwitcherAndNotifications() {
        ProviderContainer container;
        auto *bar = new HomeHeaderBar(
            HomeHeaderPrimaryAction{S::newTransaction, AppIcon::named(QStringLiteral("add_rounded")), [] {}},
            &container);
        auto window = showInWindow(bar, 800);
        QTRY_COMPARE(bar->form(), int(HomeHeaderBar::narrow));
        QCOMPARE(bar->height(), 56);
        QVERIFY(bar->accountSwitcher());
        QVERIFY(bar->notificationsButton());
        QCOMPARE(bar->notificationsButton()->toolTip(), S::notifications);
        QVERIFY(!bar->updateButton());
        QVERIFY(!bar->mobileAppButton());
        QVERIFY(!bar->primaryButton());
    }

    void theDesktopHeaderHoldsThePrimaryAction() {
        ManualClock clock;
        // Declared before the window, so it is destroyed after the window and the header that uses
        // it.
        ProviderContainer container;
        RoutedWindow window(1280);
        QVERIFY(window.go(QStringLiteral("/seller/home")));
        int pressed = 0;
        auto *bar =
            new HomeHeaderBar(HomeHeaderPrimaryAction{S::newTransaction, AppIcon::named(QStringLiteral("add_rounded")),
                                                      [&pressed] { ++pressed; }},
                              &container);
        window.place(bar, 64);
        QTRY_COMPARE(bar->form(), int(HomeHeaderBar::desktop));
        QVERIFY(bar->primaryButton());
        QVERIFY(bar->primaryButton()->button()->height() >= 44);
        qobject_cast<QAbstractButton *>(bar->primaryButton()->button())->click();
        QCOMPARE(pressed, 1);
        bar->notificationsButton()->click();
        QTRY_COMPARE(window.location(), QStringLiteral("/settings/notifications"));
    }

    // The two widths sit on either side of the limit, so a shift of one pixel fails a row.
    void theSummaryStacksBelow850_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("849") << 849 << false;
        QTest::newRow("850") << 850 << true;
    }
    void theSummaryStacksBelow850() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        auto *summary = new DesktopDashboardSummary(1250000, 400000, QStringLiteral("۲۵۰ تولان"), quickTiles());
        auto window = showInWindow(summary, 1000);
        // The window stays 1000 wide while the summary is fixed at 849 or 850, so it is the
        // summary's own width that decides the layout.
        summary->setFixedWidth(width);
        QTRY_COMPARE(summary->width(), width);
        QCOMPARE(summary->isSideBySide(), sideBySide);
        const QRect hero = summary->hero()->geometry();
        const QRect grid = summary->grid()->geometry();
        QCOMPARE(hero.height(), DesktopDashboardSummary::kHeroHeight);
        if (sideBySide) {
            QCOMPARE(hero.top(), grid.top());
            // Hero 5 : grid 6 with 16 between, the hero at the right.
            QCOMPARE(hero.width() + grid.width() + 16, width);
            // At 850 the two share 834 pixels, about 379 and 455. Whole pixels miss the exact
            // ratio slightly (379 * 6 / 455 = 4.998), which the tolerance allows for.
            QVERIFY(std::abs(hero.width() * 6.0 / grid.width() - 5.0) < 0.05);
            QVERIFY(hero.left() > grid.left());
        } else {
            QCOMPARE(hero.width(), width);
            // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the
            // first row below it before the gap of 16.
            QCOMPARE(grid.top(), hero.bottom() + 1 + 16);
        }
        // The strip lies below whichever part reaches lower, so one check serves both layouts.
        QCOMPARE(summary->walletStrip()->geometry().top(), qMax(hero.bottom(), grid.bottom()) + 1 + 16);
    }

    // Even 2400 pixels, room for all four tiles in a row, must give two columns of fixed-height
    // tiles.
    void theTileGridNeverPassesTwoColumns() {
        auto *summary = new DesktopDashboardSummary(0, 0, S::balanceNotLoaded, quickTiles());
        auto window = showInWindow(summary, 2400);
        QTRY_COMPARE(summary->width(), 2400);
        QCOMPARE(summary->grid()->columns(), 2);
        for (QWidget *tile : summary->grid()->tiles()) QCOMPARE(tile->height(), DesktopDashboardSummary::kTileHeight);
    }

    void theWalletStripOpensTheWallet() {
        ManualClock clock;
        RoutedWindow window(1280);
        QVERIFY(window.go(QStringLiteral("/seller/home")));
        auto *summary = new DesktopDashboardSummary(0, 0, S::balanceNotLoaded, quickTiles());
        window.place(summary, 600);
        // Calls tap() directly, so the test does not depend on where the strip lies in the window.
        summary->walletStrip()->surface()->tap();
        QTRY_COMPARE(window.location(), QStringLiteral("/settings/wallet"));
    }
};

// The moc file is included below because a Q_OBJECT class is defined in this source file and not
// in a header.
TESSARO_TEST(HomeCardsTest)
#include "home_cards_test.moc"
