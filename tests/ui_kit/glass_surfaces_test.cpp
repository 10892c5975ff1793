/*
 * Pins the look and behaviour of the glass surfaces to exact numbers: blended colours, shadows,
 * borders, radii, paddings, segment layout and motion switches. The colour rules are checked on
 * the decorations that resolveLiquidGlass and resolveGlassCard return, and again on the
 * decoration() of finished widgets. A slot whose name ends in _data fills a table, and Qt Test
 * runs the slot of the same name without that ending once per row, handing it the values through
 * QFETCH. Tests that need settled geometry or visibility show a window and wait until it is
 * exposed before they measure.
 */
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/glass_perf.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

namespace {
// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore. The
// translucent values used below, 0x80E74C3C and 0x33FFFFFF, depend on that.
std::optional<QColor> rgba(QRgb v) { return QColor::fromRgba(v); }
} // namespace

class GlassSurfacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compositingGivesTheDerivedColours() {
        QCOMPARE(GlassColors::navyGlassEnd().rgba(), QRgb(0xFF3C67CF));
        QCOMPARE(GlassColors::dangerGlassEnd().rgba(), QRgb(0xFFEA6456));
        // A fully transparent white must leave the colour below it untouched.
        QCOMPARE(alphaBlend(QColor::fromRgba(0x00FFFFFF), QColor::fromRgba(0xFF123456)).rgba(), QRgb(0xFF123456));
        // 0.12 of 255 is 30.6, so the alpha has to be rounded to 31; cutting off the fraction
        // would give 30.
        QCOMPARE(withOpacity(Qt::white, 0.12).alpha(), 31);
    }

    // A shadow is painted from a smaller image with its middle stretched: it must look as
    // the whole image would, wherever the box lies and whatever its size.
    void aShadowPaintsAsItsWholeImage_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<BoxShadow>("shadow");
        // The rows cover a long side in either direction, fractional positions, a non-zero spread,
        // and a 40 by 40 box whose sides are short beside the blur of 28. Radii are written 24.0
        // and not 24 because a row's value must have exactly the column's type, here qreal.
        QTest::newRow("wide card, navy") << QRectF(30, 40, 901.5, 120.25) << 24.0 << GlassColors::navyShadow();
        QTest::newRow("tall panel, danger") << QRectF(12.5, 8, 80, 611) << 12.0 << GlassColors::dangerShadow();
        QTest::newRow("spread and offset")
            << QRectF(40, 40, 420, 260) << 28.0 << BoxShadow{QColor(10, 20, 60, 90), QPointF(3, 9), 30, 4};
        QTest::newRow("pill") << QRectF(20, 20, 300, 40) << 20.0 << BoxShadow{QColor(0, 0, 0, 60), QPointF(), 12, 0};
        QTest::newRow("small, whole") << QRectF(20, 20, 40, 40) << 8.0 << GlassColors::navyShadow();
    }
    void aShadowPaintsAsItsWholeImage() {
        QFETCH(QRectF, box);
        QFETCH(qreal, radius);
        QFETCH(BoxShadow, shadow);
        // The extra 160 pixels leave room for the blur to the right of the box and below it; the
        // first row gets a canvas of 1091 by 320. Whatever reaches past the top or left edge is
        // cut off in both images alike.
        const QSize canvas(int(box.right()) + 160, int(box.bottom()) + 160);
        QImage painted(canvas, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // The copy shares its pixels with the first image until a painter opens on one of them, so
        // both start out equally transparent.
        QImage whole = painted;
        {
            QPainter p(&painted);
            paintBoxShadow(p, box, radius, shadow);
        }
        {
            QPainter p(&whole);
            // The rendered image is expected to carry a border of this width around the box: three
            // sigmas of blur, rounded up, plus the spread. Its top left corner therefore goes that
            // far up and left of the shifted box. If renderBoxShadow changes its border, this line
            // has to follow, or the two images are compared out of place.
            const qreal reach = std::ceil(3 * shadow.sigma()) + shadow.spreadRadius;
            p.drawImage(box.topLeft() + shadow.offset - QPointF(reach, reach),
                        renderBoxShadow(box.size(), radius, shadow));
        }
        int worst = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QRgb a = painted.pixel(x, y), b = whole.pixel(x, y);
                // Keeps the largest difference of any channel at any pixel. An average would hide
                // a thin seam where the stretched middle meets the rest.
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // The blur's running sums gather rounding along a long side of the whole image: the
        // two may differ by a level or two out of 255, never by a visible step.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
        // Two empty images would agree as well, so this makes sure that something was painted in
        // the middle of the shadow.
        QVERIFY(qAlpha(painted.pixel(int(box.center().x()), int(box.center().y() + shadow.offset.y()))) > 0);
    }

    void shadowsHaveTheirValues() {
        const BoxShadow navy = GlassColors::navyShadow();
        // The alpha is part of the value: 0x33 is 51 of 255, a fifth, and the danger shadow's 0x24
        // is 36, about 14 %.
        QCOMPARE(navy.color.rgba(), QRgb(0x330A2A6B));
        QCOMPARE(navy.offset, QPointF(0, 14));
        QCOMPARE(navy.blurRadius, 28.0);
        const BoxShadow danger = GlassColors::dangerShadow();
        QCOMPARE(danger.color.rgba(), QRgb(0x24E74C3C));
        QCOMPARE(danger.offset, QPointF(0, 8));
        QCOMPARE(danger.blurRadius, 18.0);
    }

    void darkTintTest_data() {
        QTest::addColumn<QRgb>("tint");
        QTest::addColumn<bool>("dark");
        QTest::newRow("deep navy") << QRgb(AppPalette::deepNavy) << true;
        QTest::newRow("navy") << QRgb(AppPalette::navy) << true;
        QTest::newRow("primary") << QRgb(AppPalette::primary) << true;
        QTest::newRow("error") << QRgb(AppPalette::error) << true;
        // Amber and white are the two light rows. Amber is the telling one: a strong, saturated
        // colour does not count as dark for that reason alone.
        QTest::newRow("amber F39C12") << QRgb(0xFFF39C12) << false;
        QTest::newRow("white") << QRgb(0xFFFFFFFF) << false;
    }
    void darkTintTest() {
        QFETCH(QRgb, tint);
        QFETCH(bool, dark);
        QCOMPARE(isDarkGlassTint(QColor::fromRgba(tint)), dark);
    }

    void luminanceOfTheExamples() {
        // These two colours stand for the two outcomes of the border rule in the next table: the
        // red, at about 0.23, gets no border, the amber, at about 0.43, keeps it. The tolerance of
        // 0.01 allows for the expected values being rounded to two places.
        QVERIFY(qAbs(relativeLuminance(QColor::fromRgba(0xFFE74C3C)) - 0.23) < 0.01);
        QVERIFY(qAbs(relativeLuminance(QColor::fromRgba(0xFFF39C12)) - 0.43) < 0.01);
    }

    void liquidGlassBorderAndShadowRules_data() {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("edgeToEdge");
        QTest::addColumn<bool>("shadowFlag");
        QTest::addColumn<bool>("withShadows");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("border");
        QTest::addColumn<int>("shadows");
        // An invalid colour stands for "no tint" in the table; the test body then leaves look.tint
        // as it was instead of assigning it.
        const QColor none;
        QTest::newRow("plain") << 16.0 << false << false << false << none << true << 0;
        // A radius of 0 removes border and shadow although flag and list are both given, and so
        // does edgeToEdge in the next row. Otherwise a shadow needs the flag and the list
        // together, as the last three rows show.
        QTest::newRow("radius 0: nothing") << 0.0 << false << true << true << none << false << 0;
        QTest::newRow("edge to edge flag") << 16.0 << true << true << true << none << false << 0;
        QTest::newRow("error tint: no border")
            << 16.0 << false << false << false << QColor::fromRgba(0xFFE74C3C) << false << 0;
        QTest::newRow("amber tint: border")
            << 16.0 << false << false << false << QColor::fromRgba(0xFFF39C12) << true << 0;
        QTest::newRow("flag without list") << 16.0 << false << true << false << none << true << 0;
        QTest::newRow("flag with list") << 16.0 << false << true << true << none << true << 1;
        QTest::newRow("list without flag") << 16.0 << false << false << true << none << true << 0;
    }
    void liquidGlassBorderAndShadowRules() {
        QFETCH(qreal, radius);
        QFETCH(bool, edgeToEdge);
        QFETCH(bool, shadowFlag);
        QFETCH(bool, withShadows);
        QFETCH(QColor, tint);
        QFETCH(bool, border);
        QFETCH(int, shadows);
        LiquidGlassLook look;
        look.radius = radius;
        look.edgeToEdge = edgeToEdge;
        look.shadow = shadowFlag;
        if (tint.isValid()) look.tint = tint;
        if (withShadows) look.shadows = QList<BoxShadow>{GlassColors::navyShadow()};
        const GlassDecoration d = resolveLiquidGlass(look);
        // Presence is compared first, and QCOMPARE leaves the function on a mismatch, so the next
        // line reads the border's colour only when there is one.
        QCOMPARE(d.border.has_value(), border);
        if (border) QCOMPARE(d.border->rgba(), QRgb(0xFFE2E8F0));
        QCOMPARE(int(d.shadows.size()), shadows);
    }

    void liquidGlassColours() {
        // No tint: the style's fills (white to white).
        LiquidGlassLook look;
        look.radius = 12;
        GlassDecoration d = resolveLiquidGlass(look);
        QCOMPARE(d.startColor.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(d.endColor.rgba(), QRgb(0xFFFFFFFF));
        // A tint without end tint: white at 12 % over it, made opaque.
        look.tint = rgba(0x80E74C3C);
        d = resolveLiquidGlass(look);
        // The tint becomes the end colour, with its alpha raised from 0x80 to 0xFF.
        QCOMPARE(d.endColor.rgba(), QRgb(0xFFE74C3C));
        QCOMPARE(d.startColor.alpha(), 255);
        // An explicit border colour and end tint.
        look.tint = rgba(0xFFFFFFFF);
        look.endTint = rgba(0xFF3C67CF);
        look.borderColor = rgba(0x33FFFFFF);
        d = resolveLiquidGlass(look);
        // The names cross here: endTint comes out as the start colour, while tint, as seen above,
        // gives the end colour. The explicit border colour keeps its own alpha of 0x33.
        QCOMPARE(d.startColor.rgba(), QRgb(0xFF3C67CF));
        QCOMPARE(d.border->rgba(), QRgb(0x33FFFFFF));
    }

    void glassCardDefaultsToAWhiteBorderedCardWithoutRipple() {
        GlassCard card(new QWidget, QMargins(16, 16, 16, 16), 26);
        QCOMPARE(card.decoration().startColor.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(card.decoration().endColor.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(card.decoration().border->rgba(), QRgb(0xFFE2E8F0));
        QCOMPARE(card.decoration().radius, 26.0);
        QVERIFY(!card.isTappable());
        QCOMPARE(card.padding(), QMargins(16, 16, 16, 16));
        // The splash is the default border colour at 12 %, and it is set even though this card is
        // not tappable.
        QCOMPARE(card.inkColors().splash, withOpacity(QColor::fromRgba(0xFFE2E8F0), 0.12));
    }

    void glassCardTintedStartsWhiter() {
        const GlassDecoration d = resolveGlassCard(QColor::fromRgba(0xFF0047AB), 20);
        QCOMPARE(d.endColor.rgba(), QRgb(0xFF0047AB));
        // White at 35 % lies over the tint here, against 12 % for the liquid glass above. For
        // 0047AB that gives about 89, 135, 200 in red, green and blue.
        QCOMPARE(d.startColor, alphaBlend(withOpacity(Qt::white, 0.35), QColor::fromRgba(0xFF0047AB)));
    }

    void materialCardShapeRadiusWins() {
        GlassMaterialCard::Options options;
        options.radius = 8;
        options.shape = GlassCardShape{GlassCardShape::Kind::RoundedRectangle, 12};
        options.margin = QMargins(4, 4, 4, 4);
        GlassMaterialCard card(new QWidget, options);
        // Three cases in order: a rounded rectangle's 12 beats the option's 8, a shape of another
        // kind leaves the 8 in force, and with neither given the radius is 26.
        QCOMPARE(card.card()->decoration().radius, 12.0);
        QCOMPARE(GlassMaterialCard::resolvedRadius(8, GlassCardShape{GlassCardShape::Kind::Other, 12}), 8.0);
        QCOMPARE(GlassMaterialCard(new QWidget).card()->decoration().radius, 26.0);
    }

    void navyCardHasShadowAndNoBorder() {
        QWidget parent;
        // The parent widget owns the card and deletes it, so there is no delete here.
        auto *card = new NavyGlassCard(new QWidget, QMargins(16, 16, 16, 16), 24, &parent);
        QVERIFY(!card->decoration().border);
        QCOMPARE(card->decoration().shadows, QList<BoxShadow>{GlassColors::navyShadow()});
        QCOMPARE(card->decoration().startColor.rgba(), QRgb(0xFF3C67CF));
        QCOMPARE(card->decoration().endColor.rgba(), QRgb(0xFF0A2A6B));
        // The shadow is painted by a layer below the card that reaches beyond it.
        parent.resize(300, 300);
        card->setGeometry(50, 50, 100, 60);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QVERIFY(card->shadowLayer());
        QVERIFY(card->shadowLayer()->isVisible());
        QVERIFY(card->shadowLayer()->geometry().contains(card->geometry()));
        // The card's last row is 109 (50 + 60 - 1). The offset of 14 alone would bring the shadow
        // to 123; the layer must end lower still, because the blur spreads beyond the shifted box.
        QVERIFY(card->shadowLayer()->geometry().bottom() > card->geometry().bottom() + 14);
    }

    void primaryTileLook() {
        // Declared before the tile, so that the reference held by the callback stays valid for as
        // long as the tile lives.
        int taps = 0;
        GlassPrimaryTile tile(
            new QWidget, [&] { ++taps; }, 18);
        QCOMPARE(tile.decoration().startColor.rgba(), QRgb(0xFF3C67CF));
        QCOMPARE(tile.decoration().endColor.rgba(), QRgb(0xFF0A2A6B));
        // 0.55 of 255 is 140.25, which rounds to 140.
        QCOMPARE(tile.decoration().border->alpha(), qRound(0.55 * 255));
        QCOMPARE(tile.padding(), QMargins(12, 12, 14, 12));
        tile.resize(200, 80);
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 40));
        QCOMPARE(taps, 1);
    }

    void infoBannerWrapsItsMessage() {
        GlassInfoBanner banner(QStringLiteral("پیام"), AppIcon::named(QStringLiteral("info_rounded")),
                               QColor::fromRgba(0xFF0047AB));
        QCOMPARE(banner.decoration().radius, 20.0);
        QCOMPARE(banner.padding(), QMargins(14, 14, 14, 14));
        QCOMPARE(banner.tint()->alpha(), qRound(0.08 * 255));
        QCOMPARE(banner.messageText()->maxLines(), 0);
        QCOMPARE(banner.messageText()->textStyle().fontSize, 12.0);
        QCOMPARE(banner.iconView()->iconSize(), 22.0);
    }

    void segmentBarOrderAndCallbacks() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        int reported = -1;
        auto *bar = new GlassSegmentTabBar(
            {QStringLiteral("یک"), QStringLiteral("دو"), QStringLiteral("سه")}, 0, [&](int i) { reported = i; },
            &window);
        // The width is chosen to divide evenly: three segments of 100 and two gaps of 6 make 312.
        // From right to left the slots cover 212 to 311, 106 to 205 and 0 to 99.
        bar->setGeometry(0, 0, 312, 40);
        window.resize(312, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->segment(0)->objectName(), QStringLiteral("sel-0"));
        QCOMPARE(bar->segment(1)->objectName(), QStringLiteral("unsel-1"));
        // Right to left: the first label is the rightmost segment; gaps of 6, equal widths.
        const QRect first = bar->segment(0)->parentWidget()->geometry();
        // The parent's geometry is measured because a segment's own position is relative to that
        // parent, not to the bar.
        const QRect second = bar->segment(1)->parentWidget()->geometry();
        const QRect third = bar->segment(2)->parentWidget()->geometry();
        QVERIFY(first.left() > second.left());
        QVERIFY(second.left() > third.left());
        // QRect::right() is the last column inside the rectangle, hence the extra 1: 212 - 205 - 1
        // = 6.
        QCOMPARE(first.left() - second.right() - 1, 6);
        QCOMPARE(first.width(), 100);
        QCOMPARE(third.left(), 0);
        QCOMPARE(first.right(), 311);
        // A tap only reports; the owner moves the selection.
        QTest::mouseClick(bar->segment(2), Qt::LeftButton, {}, bar->segment(2)->rect().center());
        QCOMPARE(reported, 2);
        QCOMPARE(bar->selectedIndex(), 0);
        // The object names carry the selection, so both the newly selected segment and the one
        // that loses it have to be renamed.
        bar->setSelectedIndex(2);
        QCOMPARE(bar->segment(2)->objectName(), QStringLiteral("sel-2"));
        QCOMPARE(bar->segment(0)->objectName(), QStringLiteral("unsel-0"));
        QVERIFY(!bar->segment(2)->decoration().border);
    }

    void segmentBarWithOneLabelIsFullWidth() {
        GlassSegmentTabBar bar({QStringLiteral("همه")}, 0, {});
        bar.resize(250, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // With a single label there is no gap to subtract, so the slot takes all 250 pixels.
        QCOMPARE(bar.segment(0)->parentWidget()->geometry(), QRect(0, 0, 250, 40));
    }

    void performanceSwitches_data() {
        QTest::addColumn<int>("tier");
        QTest::addColumn<bool>("platformReduces");
        QTest::addColumn<int>("cacheExtent");
        QTest::addColumn<int>("navMs");
        QTest::addColumn<bool>("reduce");
        QTest::newRow("high") << int(UiPerformanceTier::high) << false << 480 << 180 << false;
        QTest::newRow("medium") << int(UiPerformanceTier::medium) << false << 320 << 180 << false;
        QTest::newRow("low") << int(UiPerformanceTier::low) << false << 180 << 0 << true;
        // The platform's wish changes the reduce result alone; cache extent and navigation time
        // still follow the tier. The low tier reduces motion without being asked.
        QTest::newRow("high, platform reduces motion") << int(UiPerformanceTier::high) << true << 480 << 180 << true;
    }
    void performanceSwitches() {
        QFETCH(int, tier);
        QFETCH(bool, platformReduces);
        QFETCH(int, cacheExtent);
        QFETCH(int, navMs);
        QFETCH(bool, reduce);
        // The tier travels through the table as an int, the column's type, and becomes an enum
        // again here.
        const auto t = UiPerformanceTier(tier);
        QCOMPARE(GlassPerf::scrollCacheExtent(t), cacheExtent);
        QCOMPARE(int(GlassPerf::navAnimationDuration(t).count()), navMs);
        QCOMPARE(GlassPerf::reduceMotion(platformReduces, t), reduce);
        QCOMPARE(GlassPerf::homeScrollPhysics(reduce), reduce ? GlassPerf::HomeScrollPhysics::alwaysScrollableClamping
                                                              : GlassPerf::HomeScrollPhysics::alwaysScrollableBouncing);
    }

    void platformReduceMotionSwitch() {
        // This switch is static state that outlives the call, and the overloads without arguments
        // read it together with the device's tier. Once it is off, a low tier still reduces
        // motion, so the last check compares with the tier instead of expecting false.
        GlassPerf::setPlatformReducesMotion(true);
        QVERIFY(GlassPerf::reduceMotion());
        QCOMPARE(GlassPerf::homeScrollPhysics(), GlassPerf::HomeScrollPhysics::alwaysScrollableClamping);
        GlassPerf::setPlatformReducesMotion(false);
        QCOMPARE(GlassPerf::reduceMotion(), DeviceCapability::tier() == UiPerformanceTier::low);
    }

    void backgroundIsTheFlatBackdrop() {
        LiquidGlassBackground background;
        background.resize(20, 20);
        const QImage image = background.grab().toImage();
        // grab() paints the widget without showing it, so no window is needed to read the colour.
        // The attribute checked next lets clicks pass through to whatever lies underneath.
        QCOMPARE(image.pixel(10, 10), QRgb(0xFFF5F7FB));
        QVERIFY(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included in that file, after the class
// is complete; without it the meta-object would be undefined at link time.
TESSARO_TEST(GlassSurfacesTest)
#include "glass_surfaces_test.moc"
