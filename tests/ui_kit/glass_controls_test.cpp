/*
 * Checks the measurements, colours and behaviour of the glass-style buttons and the app bar
 * against fixed numbers. Most tests construct a widget from an options struct and read back its
 * decoration, padding and child widgets; those about clicks, eliding or placement also give it a
 * size, and mostly show it, before looking. The palette is tested apart from the buttons that use
 * it, since a button may leave out part of what its palette offers. The app bar's automatic
 * leading widget comes from a factory shared by all bars, so cleanup() resets it after each test.
 */
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QHBoxLayout>
#include <QTest>

// Options are written with designated initializers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

class GlassControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function, even one that stopped at a failed check. The
    // factory set in automaticBackButton() captures a local counter by reference, so leaving it in
    // place would let a later bar write to a variable that no longer exists.
    void cleanup() { GlassAppBar::setAutomaticLeadingFactory({}); }

    void filledButtonMetrics_data() {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<qreal>("icon");
        QTest::addColumn<qreal>("label");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QMargins>("padding");
        // A button 44 high has smaller parts and 8 of vertical padding. The rows from 48 up share
        // one set of larger sizes and have no vertical padding.
        QTest::newRow("44 small") << 44.0 << true << 18.0 << 14.0 << 14.0 << QMargins(16, 8, 16, 8);
        QTest::newRow("48 large") << 48.0 << true << 20.0 << 16.0 << 16.0 << QMargins(16, 0, 16, 0);
        QTest::newRow("52 default") << 52.0 << true << 20.0 << 16.0 << 16.0 << QMargins(16, 0, 16, 0);
        // Only the horizontal padding differs from the first row: 18 instead of 16 when the button
        // does not expand.
        QTest::newRow("44 not expanded") << 44.0 << false << 18.0 << 14.0 << 14.0 << QMargins(18, 8, 18, 8);
    }
    void filledButtonMetrics() {
        QFETCH(qreal, height);
        QFETCH(bool, expand);
        QFETCH(qreal, icon);
        QFETCH(qreal, label);
        QFETCH(qreal, radius);
        QFETCH(QMargins, padding);
        GlassFilledButton button({.onTap = [] {},
                                  .label = QStringLiteral("ثبت"),
                                  .tooltip = std::nullopt,
                                  .icon = AppIcon::named(QStringLiteral("add_rounded")),
                                  .loading = false,
                                  .expand = expand,
                                  .height = height,
                                  .tone = GlassButtonTone::navy,
                                  .color = std::nullopt});
        QCOMPARE(button.iconView()->iconSize(), icon);
        QCOMPARE(button.labelText()->textStyle().fontSize, label);
        QCOMPARE(button.labelText()->textStyle().weight, 700);
        QCOMPARE(button.labelText()->textStyle().height, 1.1);
        QCOMPARE(button.decoration().radius, radius);
        QCOMPARE(button.padding(), padding);
        QCOMPARE(button.height(), int(height));
        // No tooltip was given, so the label serves as one.
        QCOMPARE(button.toolTip(), QStringLiteral("ثبت"));
        // An expanding button fills the width its layout offers; otherwise it keeps the width of
        // its content.
        QCOMPARE(button.sizePolicy().horizontalPolicy(), expand ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }

    void filledButtonPalettes() {
        const GlassButtonPalette navy = GlassButtonPalette::of(GlassButtonTone::navy, std::nullopt);
        // Colours are compared as ARGB with alpha first, so 0xFF is opaque and 0x33 in the border
        // is 51 / 255, white at 20 percent.
        QCOMPARE(navy.fill.rgba(), QRgb(0xFF002B5B));
        QCOMPARE(navy.start.rgba(), QRgb(0xFF002B5B));
        QCOMPARE(navy.border.rgba(), QRgb(0x33FFFFFF));
        QCOMPARE(navy.shadows, QList<BoxShadow>{GlassColors::navyShadow()});
        const GlassButtonPalette danger = GlassButtonPalette::of(GlassButtonTone::danger, std::nullopt);
        QCOMPARE(danger.fill.rgba(), QRgb(0xFFE74C3C));
        // The danger gradient starts lighter than its fill, whereas the navy one starts at the
        // fill colour itself.
        QCOMPARE(danger.start.rgba(), QRgb(0xFFEA6456));
        QCOMPARE(danger.shadows, QList<BoxShadow>{GlassColors::dangerShadow()});
        const QColor green = QColor::fromRgba(0xFF27AE60);
        // A colour of one's own wins over the tone. Although danger is passed, fill and start are
        // both mixed from the green, and the shadow is the navy one.
        const GlassButtonPalette custom = GlassButtonPalette::of(GlassButtonTone::danger, green);
        // The expected colours are computed with the same blending helpers the theme code offers,
        // so the comparison covers the opacities and the backdrop and not the arithmetic of
        // blending.
        QCOMPARE(custom.fill, alphaBlend(withOpacity(green, 0.78), QColor::fromRgba(0xCC0A1520)));
        QCOMPARE(custom.start, alphaBlend(withOpacity(Qt::white, 0.28), withOpacity(green, 0.92)));
        QCOMPARE(custom.shadows, QList<BoxShadow>{GlassColors::navyShadow()});
    }

    void navyAndDangerButtonsHaveNoBorderButLightColoursDo() {
        const auto tap = [] {};
        GlassFilledButton navy({.onTap = tap, .label = QStringLiteral("a")});
        // The navy palette does carry a border colour, as filledButtonPalettes() checks. Leaving
        // it undrawn is the button's decision.
        QVERIFY(!navy.decoration().border);
        QCOMPARE(navy.decoration().shadows.size(), 1);
        GlassFilledButton danger({.onTap = tap, .label = QStringLiteral("a"), .tone = GlassButtonTone::danger});
        QVERIFY(!danger.decoration().border);
        // White stands for the light colours, where the border is kept and has the palette's 20
        // percent white.
        GlassFilledButton light({.onTap = tap, .label = QStringLiteral("a"), .color = QColor(Qt::white)});
        QVERIFY(light.decoration().border);
        QCOMPARE(light.decoration().border->rgba(), QRgb(0x33FFFFFF));
    }

    void loadingButtonShowsTheSpinnerAndIgnoresClicks() {
        int taps = 0;
        GlassFilledButton button({.onTap = [&] { ++taps; }, .label = QStringLiteral("ذخیره"), .loading = true});
        button.resize(200, 52);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(button.spinner());
        QCOMPARE(button.spinner()->size(), QSize(22, 22));
        // The spinner takes the label's place, so labelText() is null while loading and must not
        // be dereferenced. The tooltip still gives the label's text.
        QVERIFY(!button.labelText());
        QCOMPARE(button.toolTip(), QStringLiteral("ذخیره"));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 26));
        QCOMPARE(taps, 0);
        // The same button and the same click position are used again, so the loading state is the
        // only thing that can explain the difference.
        button.setLoading(false);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 26));
        QCOMPARE(taps, 1);
    }

    // A button with nothing to do says so by its look instead of taking a silent press.
    void buttonWithoutCallbackLooksDisabledAndIgnoresClicks() {
        GlassFilledButton button({.label = QStringLiteral("a")});
        QVERIFY(button.looksDisabled());
        // The end colour must differ from the opaque navy of a working button; the exact disabled
        // colour is left open.
        QVERIFY(button.decoration().endColor.rgba() != QRgb(0xFF002B5B));
        QVERIFY(!button.isTappable());
        // Qt still regards the widget as enabled. The disabled look and the missing tap come from
        // the absent callback, not from setEnabled(false).
        QVERIFY(button.isEnabled());
    }

    void longLabelStaysOnOneLineWithAnEllipsis() {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        // Sixty letters without a space leave no place to break between words, and they are far
        // wider than the window, so the label has to be elided.
        auto *button = new GlassFilledButton({.label = QString(60, QChar(0x0628))});
        layout->addWidget(button);
        window.resize(200, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The button has to shrink to what the window gives it. A minimum width taken from the
        // full label would push it past 200.
        QVERIFY(button->width() <= 200);
        QCOMPARE(button->labelText()->maxLines(), 1);
        QVERIFY(button->labelText()->isElided());
        // maxLines() is only the setting; this checks the lines really laid out at the label's
        // current width.
        QCOMPARE(button->labelText()->layoutLines(button->labelText()->width()).size(), 1);
    }

    void customTooltipWins() {
        GlassFilledButton button({.label = QStringLiteral("a"), .tooltip = QStringLiteral("b")});
        QCOMPARE(button.toolTip(), QStringLiteral("b"));
    }

    void outlinedButtonDrawsAFilledNavyButton() {
        int taps = 0;
        GlassOutlinedButton button([&] { ++taps; }, QStringLiteral("ساخت حساب جدید"),
                                   AppIcon::named(QStringLiteral("add")));
        QCOMPARE(button.height(), 52);
        // Despite its name, the outlined button has the same solid navy fill as GlassFilledButton.
        QCOMPARE(button.palette().fill.rgba(), QRgb(0xFF002B5B));
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QVERIFY(button.iconView());
        // No layout sizes the button here, so it is resized by hand to put the click point at its
        // centre.
        button.resize(300, 52);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(150, 26));
        QCOMPARE(taps, 1);
    }

    void floatingActionButtonShapes() {
        GlassFloatingActionButton plain({.onTap = [] {},
                                         .icon = AppIcon::named(QStringLiteral("add")),
                                         .label = std::nullopt,
                                         .tooltip = QStringLiteral("افزودن"),
                                         .heroTag = QStringLiteral("fab_chat"),
                                         .color = std::nullopt});
        QCOMPARE(plain.size(), QSize(56, 56));
        QCOMPARE(plain.iconView()->iconSize(), 26.0);
        // Half of the 56 side, which makes the button without a label a circle.
        QCOMPARE(plain.decoration().radius, 28.0);
        // The gradient has its own pair of blues, running from the lighter start to the darker
        // end, and neither is the navy of the filled buttons.
        QCOMPARE(plain.decoration().endColor.rgba(), QRgb(0xFF0A2A6B));
        QCOMPARE(plain.decoration().startColor.rgba(), QRgb(0xFF3C67CF));
        QVERIFY(!plain.decoration().border);
        QCOMPARE(plain.heroTag(), QStringLiteral("fab_chat"));
        QCOMPARE(plain.toolTip(), QStringLiteral("افزودن"));
        GlassFloatingActionButton labelled({.onTap = [] {},
                                            .icon = AppIcon::named(QStringLiteral("add")),
                                            .label = QStringLiteral("ثبت"),
                                            .tooltip = std::nullopt,
                                            .heroTag = QStringLiteral("fab_credit"),
                                            .color = std::nullopt});
        // A label changes the shape: the icon shrinks from 26 to 22 and the content gets padding
        // around it.
        QCOMPARE(labelled.iconView()->iconSize(), 22.0);
        QCOMPARE(labelled.padding(), QMargins(20, 14, 20, 14));
        QCOMPARE(labelled.labelText()->textStyle().fontSize, 14.0);
    }

    void appBarHeights() {
        GlassAppBar plain({.title = GlassAppBar::titleText(QStringLiteral("عنوان"))});
        QCOMPARE(plain.preferredHeight(), 56);
        // The size hint must agree with preferredHeight(), so that a layout gives the bar the
        // height it asks for.
        QCOMPARE(plain.sizeHint().height(), 56);
        auto *tabs = new QWidget;
        GlassAppBar withBottom(
            {.title = GlassAppBar::titleText(QStringLiteral("عنوان")), .bottom = tabs, .bottomHeight = 48});
        // The bottom widget's height is added to the bar's own: 56 + 48 = 104. It comes from
        // bottomHeight, as the widget passed in is an empty one without a size of its own.
        QCOMPARE(withBottom.preferredHeight(), 104);
        QCOMPARE(withBottom.height(), 104);
        QCOMPARE(withBottom.backgroundColor().rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(withBottom.foregroundColor().rgba(), QRgb(0xFF0F1B33));
    }

    void appBarTitleStartsAtTheStartSide() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QHBoxLayout(&window);
        // Without margins the bar spans the full 600 of the window, which the position checked
        // below relies on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *title = GlassAppBar::titleText(QStringLiteral("عنوان"));
        // The automatic leading widget is turned off so that nothing can stand between the bar's
        // edge and the title.
        auto *bar = new GlassAppBar({.title = title, .automaticallyImplyLeading = false});
        layout->addWidget(bar);
        window.resize(600, 56);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Right to left: the title's start edge is 24 from the bar's right edge.
        QCOMPARE(title->mapTo(bar, QPoint(title->width(), 0)).x(), 600 - 24);
        QCOMPARE(title->textStyle().fontSize, 16.0);
        QCOMPARE(title->textStyle().weight, 700);
    }

    void automaticBackButton() {
        int built = 0;
        // The factory is given the bar and its foreground colour and returns the widget to place
        // in front of the title. The counter shows how often bars ask for one.
        GlassAppBar::setAutomaticLeadingFactory([&](GlassAppBar *, const QColor &fg) -> QWidget * {
            ++built;
            auto *back = new IconView(AppIcon::named(QStringLiteral("arrow_back_rounded")), 24, fg);
            back->setObjectName(QStringLiteral("back"));
            return back;
        });
        GlassAppBar bar({.title = GlassAppBar::titleText(QStringLiteral("جزئیات"))});
        bar.resize(400, 56);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.leading());
        QCOMPARE(bar.leading()->objectName(), QStringLiteral("back"));
        // Constructing, resizing and showing the bar must together call the factory just once.
        QCOMPARE(built, 1);

        GlassAppBar noLeading(
            {.title = GlassAppBar::titleText(QStringLiteral("خانه")), .automaticallyImplyLeading = false});
        noLeading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noLeading));
        QVERIFY(!noLeading.leading());
        // A bar that opts out must not call the factory at all, rather than build a widget and
        // drop it.
        QCOMPARE(built, 1);

        auto *given = new QWidget;
        GlassAppBar withLeading({.leading = given});
        withLeading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withLeading));
        // A leading widget passed in takes precedence. The factory is still set and the automatic
        // leading is not turned off, yet the count stays at one.
        QCOMPARE(withLeading.leading(), given);
        QCOMPARE(built, 1);
    }

    void actionIconsTakeTheForeground() {
        // Made without a colour, this icon leaves the choice to the bar, while the next one brings
        // its own red.
        auto *icon = new IconView(AppIcon::named(QStringLiteral("search")), 18);
        auto *own = new IconView(AppIcon::named(QStringLiteral("close")), 18, Qt::red);
        GlassAppBar bar({.actions = {icon, own}, .foregroundColor = QColor(Qt::blue)});
        QCOMPARE(icon->color(), QColor(Qt::blue));
        // The bar also overrides the size: the icon was made at 18 and ends up at 24.
        QCOMPARE(icon->iconSize(), 24.0);
        // An explicitly chosen colour survives; only icons without one take the bar's foreground.
        QCOMPARE(own->color(), QColor(Qt::red));
    }
};

TESSARO_TEST(GlassControlsTest)
#include "glass_controls_test.moc"
