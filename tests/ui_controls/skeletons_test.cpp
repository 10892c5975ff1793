/*
 * Checks the grey placeholder widgets shown while a page loads: the shimmer block, the list page
 * and the fixed page skeletons. The shimmer is tested in steps, first the arithmetic of its
 * gradient stops, then the pixels it paints for given stops, then when its animation runs. The
 * page tests build a skeleton at a phone's width, let Qt lay it out and compare the resulting
 * geometry with numbers in the data tables. Geometry is only meaningful after show() and a layout
 * pass, so the order of resize, show, process events and measure matters.
 */
#include "control_test_kit.h"

#include "shared/widgets/app_shimmer.h"
#include "shared/widgets/skeletons.h"
#include "support/test_registry.h"

#include <QTest>
#include <QVariantAnimation>

namespace {

// The heights of the full-width blocks of a page, top to bottom.
QList<int> fullWidthBlockHeights(QWidget *page) {
    // findChildren() returns widgets in object-tree order, which need not be their order on
    // screen, so the blocks are sorted by position first. mapTo() needs the page to be an ancestor
    // of each block, and positions are only final once the page has been laid out.
    QList<SkeletonBox *> blocks = page->findChildren<SkeletonBox *>();
    std::sort(blocks.begin(), blocks.end(), [page](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(page, QPoint(0, 0));
        const QPoint pb = b->mapTo(page, QPoint(0, 0));
        // Blocks on the same line are ordered by descending x, the reading order of a
        // right-to-left page: of two blocks at x 203 and x 16, the one at 203 comes first.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() > pb.x();
    });
    QList<int> heights;
    for (SkeletonBox *b : blocks) {
        // An Expanding horizontal policy is what marks a block as full-width here. Fixed-size
        // pieces such as icons and short text lines are left out of the list.
        if (b->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding) heights.append(b->height());
    }
    return heights;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class SkeletonsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shimmerStops_data() {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("first");
        QTest::addColumn<qreal>("middle");
        QTest::addColumn<qreal>("last");
        // The rows agree with value - 0.5, value and value + 0.5, each clamped to 0..1. For 1.2
        // that is 0.7, 1.2 cut to 1 and 1.7 cut to 1. At -1 and 2 the three stops fall together at
        // one edge, so no band is visible.
        QTest::newRow("start: plain grey") << -1.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("band entering") << 0.25 << 0.0 << 0.25 << 0.75;
        QTest::newRow("band leaving") << 1.2 << 0.7 << 1.0 << 1.0;
        QTest::newRow("end: plain grey") << 2.0 << 1.0 << 1.0 << 1.0;
    }
    void shimmerStops() {
        QFETCH(qreal, value);
        QFETCH(qreal, first);
        QFETCH(qreal, middle);
        QFETCH(qreal, last);
        const auto stops = AppShimmer::gradientStops(value);
        QCOMPARE(stops[0], first);
        QCOMPARE(stops[1], middle);
        QCOMPARE(stops[2], last);
    }

    // The block's colour across its width: base up to the first stop, rising to the highlight
    // at the middle one, falling back to base at the last.
    void shimmerPaintsItsBand_data() {
        QTest::addColumn<qreal>("value");
        QTest::newRow("band entering") << 0.25;
        // At 0.6 the peak lies inside the block, so both the rising and the falling slope are
        // sampled.
        QTest::newRow("band inside") << 0.6;
        QTest::newRow("band leaving") << 1.2;
    }
    void shimmerPaintsItsBand() {
        QFETCH(qreal, value);
        auto *shimmer = new AppShimmer(200, 14, 0);
        auto host = activeHost(shimmer);
        QVariantAnimation *animation = shimmer->findChild<QVariantAnimation *>();
        QVERIFY(animation);
        // The running animation is stopped first, so that no later tick can replace the value
        // under test. Emitting valueChanged by hand then drives the connected code just as a tick
        // would.
        animation->stop();
        Q_EMIT animation->valueChanged(value);
        const QImage image = shimmer->grab().toImage();
        const auto stops = AppShimmer::gradientStops(value);
        const auto channel = [](QRgb c) { return qRed(c); };
        // Every third column from 1 to 196 is sampled, which leaves out the outermost pixels.
        for (int x = 1; x < 199; x += 3) {
            // Colour is compared at the pixel's centre, as a fraction of the width: column 49 is
            // at 49.5 / 200 = 0.2475, which for stops 0, 0.25 and 0.75 gives t = 0.99.
            const qreal at = (x + 0.5) / 200.0;
            qreal t = 0; // 0 base, 1 highlight
            // The strict comparisons also keep the divisions below from dividing by zero: when two
            // stops coincide, no position lies between them and that branch is not taken.
            if (at > stops[0] && at <= stops[1])
                t = (at - stops[0]) / (stops[1] - stops[0]);
            else if (at > stops[1] && at < stops[2])
                t = (stops[2] - at) / (stops[2] - stops[1]);
            const qreal expected =
                channel(AppShimmer::kBase) + t * (channel(AppShimmer::kHighlight) - channel(AppShimmer::kBase));
            const int painted = channel(image.pixel(x, 7));
            // One level of difference is allowed for rounding to 8-bit colour, and the extra 0.01
            // covers floating-point error.
            QVERIFY2(qAbs(painted - expected) <= 1.01,
                     qPrintable(QStringLiteral("x %1: %2, expected %3").arg(x).arg(painted).arg(expected)));
        }
    }

    void shimmerAnimatesOnlyOnScreen() {
        auto *shimmer = new AppShimmer(120, 14, 4);
        QVERIFY(!shimmer->isAnimating());
        auto host = activeHost(shimmer);
        QVERIFY(shimmer->isAnimating());
        QCOMPARE(shimmer->size(), QSize(120, 14));
        shimmer->hide();
        QVERIFY(!shimmer->isAnimating());
        // At the start value the block is plain base grey.
        shimmer->show();
        // No events are processed between show() and grab(), so the animation has had no time to
        // move on. This also shows that hiding and showing starts the shimmer afresh instead of
        // resuming mid-sweep.
        const QImage image = shimmer->grab().toImage();
        QCOMPARE(image.pixelColor(60, 7).rgba(), AppShimmer::kBase);
    }

    void listPages_data() {
        QTest::addColumn<bool>("leading");
        QTest::addColumn<bool>("dividers");
        QTest::newRow("leading and dividers") << true << true;
        QTest::newRow("leading without dividers") << true << false;
        QTest::newRow("dividers without leading") << false << true;
    }
    void listPages() {
        QFETCH(bool, leading);
        QFETCH(bool, dividers);
        SkeletonListPage page({.itemCount = 8, .showLeading = leading, .showDividers = dividers});
        page.resize(390, 900);
        page.show();
        const QList<SkeletonListTile *> tiles = page.findChildren<SkeletonListTile *>();
        QCOMPARE(tiles.size(), 8);
        QCOMPARE(page.findChildren<SkeletonCircle *>().size(), leading ? 8 : 0);
        // Rows are 68 high (44 + 12 + 12) with a 1-px divider or a gap of 8 between them.
        QCOMPARE(tiles[0]->y(), 8);
        // The distance between two tiles is one row plus what separates them: 68 + 1 = 69 with
        // dividers, 68 + 8 = 76 without.
        QCOMPARE(tiles[1]->y() - tiles[0]->y(), tiles[0]->height() + (dividers ? 1 : 8));
    }

    void fixedPagesFollowTheirLayouts_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QList<int>>("heights");
        // Each list holds the heights in the order fullWidthBlockHeights() returns them, top to
        // bottom and right to left within a line, so blocks standing side by side have an entry
        // each.
        QTest::newRow("detail") << "detail" << QList<int>{130, 64, 64, 60, 60, 60, 48};
        QTest::newRow("credit score") << "credit" << QList<int>{200, 80, 80, 56, 56, 56, 56};
        QTest::newRow("reports") << "reports" << QList<int>{80, 80, 180, 52, 52, 52, 52, 52, 52};
        QTest::newRow("wallet") << "wallet" << QList<int>{120, 64, 64, 60, 60, 60, 60, 60};
        QTest::newRow("contact detail") << "contact" << QList<int>{72, 72, 68, 68, 68, 68, 68};
        QTest::newRow("buyer home") << "buyer" << QList<int>{90, 72, 72, 72, 96, 96, 64, 80, 80, 80};
    }
    void fixedPagesFollowTheirLayouts() {
        QFETCH(QString, page);
        QFETCH(QList<int>, heights);
        std::unique_ptr<SkeletonPage> view;
        // The names match the first column of the data table. Any other name ends in the last
        // branch and builds the buyer home, so a new row needs a branch of its own.
        if (page == QLatin1String("detail"))
            view = std::make_unique<SkeletonDetailPage>();
        else if (page == QLatin1String("credit"))
            view = std::make_unique<SkeletonCreditScore>();
        else if (page == QLatin1String("reports"))
            view = std::make_unique<SkeletonReportsPage>();
        else if (page == QLatin1String("wallet"))
            view = std::make_unique<SkeletonWalletPage>();
        else if (page == QLatin1String("contact"))
            view = std::make_unique<SkeletonContactDetail>();
        else
            view = std::make_unique<SkeletonBuyerHome>();
        view->resize(390, 600);
        view->show();
        // Pending layout events must run before measuring, otherwise the blocks may not have their
        // final positions and heights.
        QCoreApplication::processEvents();
        QCOMPARE(fullWidthBlockHeights(view.get()), heights);
        // The page never scrolls: what does not fit is cut off at the bottom.
        QVERIFY(view->content()->y() == 0);
    }

    void buyerHomeCardsKeepTheirShape() {
        SkeletonBuyerHome page;
        page.resize(390, 900);
        page.show();
        QCoreApplication::processEvents();
        // Four cards in two columns 12 apart, 1.3 times as wide as high, inside 16 padding.
        QList<SkeletonBox *> icons;
        for (SkeletonBox *b : page.findChildren<SkeletonBox *>()) {
            // The cards are found through their icons, recognised by size alone. Another 32 by 32
            // box anywhere on the page would change the count checked below.
            if (b->size() == QSize(32, 32)) icons.append(b);
        }
        QCOMPARE(icons.size(), 4);
        QWidget *card = icons.first()->parentWidget();
        // With the numbers put in, the width is (390 - 32 - 12) / 2 = 173 and the height is 173 /
        // 1.3 = 133.08, rounded to 133.
        QCOMPARE(card->width(), (390 - 32 - 12) / 2);
        QCOMPARE(card->height(), qRound(card->width() / 1.3));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, as done
// below; without it the test slots have no meta-object code.
TESSARO_TEST(SkeletonsTest)
#include "skeletons_test.moc"
