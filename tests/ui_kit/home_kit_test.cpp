/*
 * Checks the small widgets a home screen is built from, such as avatars, buttons, tiles, pills and
 * cards, along with the record rows of a desktop list. The test class has no fields: each test
 * builds its own widgets and checks them alone. Sizes, colours and text styles are read through
 * accessors, callbacks are proved by local counters that lambdas raise, and painting is proved by
 * grabbing a widget and reading single pixels. Where a layout has to settle first, the test shows
 * a window and waits for its exposure.
 */
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>
#include <QVBoxLayout>

class HomeKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialAvatarGlyph_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("empty") << QString() << S::unknownInitial;
        QTest::newRow("blank") << QStringLiteral("   ") << S::unknownInitial;
        QTest::newRow("leading blanks") << QStringLiteral("  علی") << QStringLiteral("ع");
        QTest::newRow("latin") << QStringLiteral("Sara") << QStringLiteral("S");
        // This character takes two UTF-16 units in a QString. Taking just the first QChar would
        // give half a surrogate pair, so the glyph must be a whole code point.
        QTest::newRow("outside the basic plane")
            << QString::fromUcs4(U"\U0001F600x") << QString::fromUcs4(U"\U0001F600");
    }
    void initialAvatarGlyph() {
        QFETCH(QString, text);
        QFETCH(QString, glyph);
        TessaroInitialAvatar avatar(text, 26, Qt::blue);
        QCOMPARE(avatar.glyph(), glyph);
        // The second constructor argument is a radius: 26 gives a widget 52 wide and high. The
        // glyph size of 22.1 is 0.85 of that radius, compared with a tolerance because it is a
        // floating-point product.
        QCOMPARE(avatar.size(), QSize(52, 52));
        QVERIFY(qAbs(avatar.glyphSize() - 22.1) < 1e-9);
    }

    void searchFilterButtonsShowTheActiveOne() {
        int searched = 0, filtered = 0;
        TessaroSearchFilterButtons buttons([&] { ++searched; }, [&] { ++filtered; }, true, false, S::search, S::filter);
        // The flags true and false in the constructor call belong to search and filter in that
        // order, so button 0 is active and button 1 is not.
        QVERIFY(TessaroSearchFilterButtons::isButtonActive(buttons.button(0)));
        QVERIFY(!TessaroSearchFilterButtons::isButtonActive(buttons.button(1)));
        QVERIFY(!buttons.button(1)->findChild<QWidget *>(QStringLiteral("activeDot")));
        // The expected text contains a zero-width non-joiner, which editors may not show; retyping
        // the word without it breaks the comparison.
        QCOMPARE(buttons.button(0)->toolTip(), QStringLiteral("جست‌وجو"));
        QCOMPARE(buttons.button(1)->toolTip(), QStringLiteral("فیلتر"));
        auto *searchIcon = buttons.button(0)->findChild<IconView *>();
        QCOMPARE(searchIcon->color().rgba(), QRgb(0xFF0047AB));
        QCOMPARE(searchIcon->iconSize(), 22.0);
        QCOMPARE(buttons.button(1)->findChild<IconView *>()->color().rgba(), QRgb(0xFF0F1B33));
        QCOMPARE(searchIcon->icon().codepoint(), AppIcon::named(QStringLiteral("search")).codepoint());
        QTest::mouseClick(buttons.button(0), Qt::LeftButton);
        QTest::mouseClick(buttons.button(1), Qt::LeftButton);
        QCOMPARE(searched, 1);
        QCOMPARE(filtered, 1);
        // The active fill is drawn; the inactive button stays clear.
        const QImage active = buttons.button(0)->grab().toImage();
        const QImage inactive = buttons.button(1)->grab().toImage();
        // The sample lies 3 pixels from the left edge, clear of the icon, so its alpha tells
        // whether the button's own fill was drawn.
        QVERIFY(qAlpha(active.pixel(3, 20)) > 0);
        QCOMPARE(qAlpha(inactive.pixel(3, 20)), 0);
    }

    void primaryCtaWithoutCallbackIsDisabledAndStill52High() {
        // An empty callback is what disables the button; there is no separate flag. The height
        // stays 52 either way, so a layout does not jump when the action becomes available.
        TessaroPrimaryCta cta(S::newTransaction, {}, AppIcon::named(QStringLiteral("add_rounded")));
        QVERIFY(!cta.isEnabled());
        QCOMPARE(cta.height(), 52);
        int pressed = 0;
        TessaroPrimaryCta active(
            S::newTransaction, [&] { ++pressed; }, AppIcon::named(QStringLiteral("add_rounded")));
        QVERIFY(active.isEnabled());
        QCOMPARE(active.height(), 52);
        QCOMPARE(active.labelText()->textStyle().fontSize, 13.0);
        QCOMPARE(active.labelText()->textStyle().weight, 800);
        active.resize(300, 52);
        QTest::mouseClick(&active, Qt::LeftButton, {}, QPoint(150, 26));
        QCOMPARE(pressed, 1);
        // The sample is taken 3 pixels below the top edge, above the label, so it shows the plain
        // fill.
        QCOMPARE(active.grab().toImage().pixel(150, 3), QRgb(0xFF0047AB));
    }

    void quickTileScalesALongValueDown() {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The value has 30 digits at font size 22, while a tile 160 wide leaves 136 between its
        // side paddings of 12, so the text cannot fit at full size.
        auto *tile = new TessaroQuickTile(AppIcon::named(QStringLiteral("people_alt_rounded")),
                                          QStringLiteral("مشتریان"), QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰"),
                                          QStringLiteral("زیرنویس"), Qt::blue, Qt::darkBlue, [] {});
        layout->addWidget(tile);
        window.resize(160, 104);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The figure may be an amount: never cut, drawn smaller instead.
        QVERIFY(!tile->valueText()->isElided());
        QVERIFY(tile->valueText()->scalesDownToFit());
        QVERIFY(tile->valueText()->fitScale() < 1);
        QCOMPARE(tile->valueText()->maxLines(), 1);
        QCOMPARE(tile->iconBox()->size(), QSize(34, 34));
        // The icon box stays inside the tile, at the end side (left in right-to-left text).
        const QRect box(tile->iconBox()->mapTo(tile, QPoint(0, 0)), tile->iconBox()->size());
        // The icon box has been mapped to the tile's coordinates first; its own position is
        // relative to its direct parent and could not be compared with the tile's rectangle.
        QVERIFY(tile->rect().contains(box));
        // The style still says 22: shrinking to fit shows up in fitScale() and leaves the style's
        // font size alone.
        QCOMPARE(tile->valueText()->textStyle().fontSize, 22.0);
        QCOMPARE(tile->titleText()->textStyle().fontSize, 13.0);
        QCOMPARE(tile->subtitleText()->textStyle().fontSize, 11.0);
        QCOMPARE(tile->surface()->decoration().radius, 18.0);
        QCOMPARE(tile->surface()->padding(), QMargins(12, 12, 12, 10));
    }

    void pillsAndChipsAreTinted() {
        TessaroStatusPill pill(QStringLiteral("پرداخت شده"), QColor::fromRgba(0xFF27AE60));
        // The fill is the pill's own colour at 12 %, an alpha of 31.
        QCOMPARE(pill.fillColor(), withOpacity(QColor::fromRgba(0xFF27AE60), 0.12));
        QCOMPARE(pill.labelText()->textStyle().fontSize, 11.0);
        QCOMPARE(pill.layout()->contentsMargins(), QMargins(10, 4, 10, 4));
        TessaroGradeChip chip(QStringLiteral("B1"));
        // The chip is given nothing but the grade text and picks its colour from it; B1 yields
        // this green.
        QCOMPARE(chip.color().rgba(), QRgb(0xFF27AE60));
        QCOMPARE(chip.labelText()->text(), QStringLiteral("B1"));
        QCOMPARE(chip.labelText()->textStyle().weight, 800);
        QCOMPARE(chip.layout()->contentsMargins(), QMargins(7, 3, 7, 3));
    }

    void surfaceCardAndWalletStrip() {
        int taps = 0;
        TessaroSurfaceCard card(
            new QWidget, [&] { ++taps; }, QMargins(12, 12, 12, 12), QMargins(0, 0, 0, 10), 18);
        QCOMPARE(card.surface()->decoration().radius, 12.0);
        // 0.85 of 255 is 216.75, which rounds to 217.
        QCOMPARE(card.surface()->decoration().border->alpha(), qRound(0.85 * 255));
        // The outer margin sits in the card's own layout, so the lowest 10 pixels belong to the
        // card but not to its surface. The click below is therefore sent to the surface.
        QCOMPARE(card.layout()->contentsMargins(), QMargins(0, 0, 0, 10));
        card.resize(200, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(card.surface(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);
        TessaroWalletStrip strip(S::balanceNotLoaded, {});
        QCOMPARE(strip.balanceText()->text(), QStringLiteral("—"));
        QCOMPARE(strip.surface()->padding(), QMargins(16, 14, 16, 14));
        QCOMPARE(strip.surface()->decoration().radius, 18.0);
    }

    void recordRowHeightsAndFill() {
        // The cell and the row take separate header flags, which have to agree: the cell's flag
        // goes with the weight, 700 against 500, the row's with fill and minimum height.
        DesktopRecordRow header({DesktopRecordRow::textCell(QStringLiteral("نام"), true)}, {}, true);
        DesktopRecordRow data(
            {DesktopRecordRow::textCell(QStringLiteral("علی"), false)}, [] {}, false);
        QVERIFY(header.minimumSizeHint().height() >= 46);
        QVERIFY(data.minimumSizeHint().height() >= 76);
        QCOMPARE(header.fillColor(), withOpacity(QColor::fromRgba(0xFF0047AB), 0.06));
        QCOMPARE(data.fillColor().rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(header.borderColor(), withOpacity(QColor::fromRgba(0xFFE2E8F0), 0.45));
        QCOMPARE(qobject_cast<StyledText *>(header.cells()[0])->textStyle().weight, 700);
        QCOMPARE(qobject_cast<StyledText *>(data.cells()[0])->textStyle().weight, 500);
        QCOMPARE(qobject_cast<StyledText *>(data.cells()[0])->textStyle().fontSize, 13.0);
        // The faint bottom border darkens the last pixel row of the white row.
        data.resize(400, 76);
        const QImage image = data.grab().toImage();
        QCOMPARE(image.pixel(200, 10), QRgb(0xFFFFFFFF));
        // Rows count from 0, so 75 is the last one of a widget 76 high.
        QVERIFY(image.pixel(200, 75) != QRgb(0xFFFFFFFF));
    }

    void recordRowColumnsFollowTheFlexRule() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QWidget *> cells;
        // 200 letters without a space are far wider than any slot, which shows that the columns
        // ignore the length of their content.
        cells.append(DesktopRecordRow::textCell(QString(200, QChar(0x0645)), false));
        for (int i = 0; i < 3; ++i) cells.append(DesktopRecordRow::textCell(QStringLiteral("۱۲"), false));
        int taps = 0;
        auto *row = new DesktopRecordRow(
            cells, [&] { ++taps; }, false);
        layout->addWidget(row);
        // 32 of padding leaves 900 for the four slots: 300, 200, 200, 200.
        window.resize(932, 76);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The slots share the width 3 : 2 : 2 : 2. That is nine parts of 100, so the first gets
        // 300 and the others 200.
        QCOMPARE(cells[0]->parentWidget()->width(), 300);
        for (int i = 1; i < 4; ++i) QCOMPARE(cells[i]->parentWidget()->width(), 200);
        // Each slot keeps 16 at its end; the first cell stands at the right.
        QCOMPARE(cells[0]->width(), 300 - 16);
        QVERIFY(cells[0]->parentWidget()->x() > cells[1]->parentWidget()->x());
        QVERIFY(qobject_cast<StyledText *>(cells[0])->isElided());
        // The click goes to the row itself, away from its edges, and must be reported exactly
        // once.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(400, 38));
        QCOMPARE(taps, 1);
    }
};

TESSARO_TEST(HomeKitTest)
#include "home_kit_test.moc"
