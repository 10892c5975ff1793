/*
 * Pins the values of the theme: grade colours and labels, text styles, colour slots and the
 * metrics of the desktop variant. The tests build a plain theme or take the current one and read
 * its fields; a few change their own theme object first, to see which field a lookup really uses.
 * Colours are compared as 32-bit ARGB numbers with the alpha in the first byte, so 0x14 in front
 * means nearly transparent.
 */
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/strings.h"
#include "support/test_registry.h"

#include <QTest>

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gradeColourAndLabel_data() {
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("label");
        QTest::newRow("A1") << QStringLiteral("A1") << QRgb(0xFF1A9E5F) << S::gradeExcellent;
        QTest::newRow("B alone") << QStringLiteral("B") << QRgb(0xFF27AE60) << S::gradeGood;
        QTest::newRow("C2") << QStringLiteral("C2") << QRgb(0xFFF39C12) << S::gradeAverage;
        QTest::newRow("D3") << QStringLiteral("D3") << QRgb(0xFFE67E22) << S::gradeWeak;
        QTest::newRow("E1") << QStringLiteral("E1") << QRgb(0xFFE74C3C) << S::gradeVeryWeak;
        // An empty grade and a lower-case letter both fall to the lowest grade: the match is
        // case-sensitive, and a missing grade has no colour of its own.
        QTest::newRow("empty") << QString() << QRgb(0xFFE74C3C) << S::gradeVeryWeak;
        QTest::newRow("lower-case a") << QStringLiteral("a1") << QRgb(0xFFE74C3C) << S::gradeVeryWeak;
    }
    void gradeColourAndLabel() {
        QFETCH(QString, grade);
        QFETCH(QRgb, colour);
        QFETCH(QString, label);
        QCOMPARE(AppColors::gradeColor(grade).rgba(), colour);
        QCOMPARE(AppColors::gradeLabel(grade), label);
    }

    // The table above compares with the S constants themselves, so an edited constant would still
    // pass there; the literals here catch it for two of them.
    void gradeLabelsAreTheExactTexts() {
        QCOMPARE(S::gradeExcellent, QStringLiteral("عالی"));
        QCOMPARE(S::gradeVeryWeak, QStringLiteral("خیلی ضعیف"));
    }

    // The theme is read while the table is filled, so each row carries the actual values first and
    // the expected ones after them. The test slot then only compares the two halves.
    void textThemeSizesWeightsAndHeights_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("expectedSize");
        QTest::addColumn<int>("expectedWeight");
        QTest::addColumn<qreal>("expectedHeight");
        QTest::addColumn<qreal>("expectedSpacing");
        const AppTextTheme t = AppTheme::buildTheme().textTheme;
        // The typed parameters turn literals such as 32 or 0 into qreal before they are streamed,
        // because Qt Test checks the type of each value against its column. The order of the
        // stream has to follow the addColumn calls.
        auto row = [](const char *name, const TextStyle &s, qreal size, int weight, qreal height, qreal spacing) {
            QTest::newRow(name) << s.fontSize << s.weight << s.height << s.letterSpacing << size << weight << height
                                << spacing;
        };
        row("displayLarge", t.displayLarge, 32, 700, 1.3, 0);
        row("displayMedium", t.displayMedium, 26, 700, 1.3, 0);
        row("headlineLarge", t.headlineLarge, 22, 700, 1.4, 0);
        row("headlineMedium", t.headlineMedium, 18, 700, 1.4, 0);
        row("headlineSmall", t.headlineSmall, 16, 700, 1.4, 0);
        row("titleLarge", t.titleLarge, 16, 700, 1.5, 0);
        row("titleMedium", t.titleMedium, 14, 700, 1.5, 0);
        row("titleSmall", t.titleSmall, 13, 700, 1.5, 0);
        row("bodyLarge", t.bodyLarge, 16, 400, 1.6, 0);
        row("bodyMedium", t.bodyMedium, 14, 400, 1.6, 0);
        row("bodySmall", t.bodySmall, 12, 400, 1.6, 0);
        row("labelLarge", t.labelLarge, 14, 700, 0, 0.1);
        row("labelMedium", t.labelMedium, 12, 700, 0, 0.1);
        row("labelSmall", t.labelSmall, 11, 400, 0, 0.1);
    }
    void textThemeSizesWeightsAndHeights() {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(qreal, height);
        QFETCH(qreal, spacing);
        QFETCH(qreal, expectedSize);
        QFETCH(int, expectedWeight);
        QFETCH(qreal, expectedHeight);
        QFETCH(qreal, expectedSpacing);
        // QCOMPARE on qreal allows a relative difference, so 1.3 tolerates rounding, while an
        // expected 0 is met only by 0 itself.
        QCOMPARE(size, expectedSize);
        QCOMPARE(weight, expectedWeight);
        QCOMPARE(height, expectedHeight);
        QCOMPARE(spacing, expectedSpacing);
    }

    void textStylesUseVazirmatn() {
        const TextStyle s = AppTheme::current().textTheme.bodyMedium;
        QCOMPARE(s.family, QStringLiteral("Vazirmatn"));
        // QFont::family() gives the requested name, so this holds even where the font is not
        // installed.
        QCOMPARE(s.font().family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(s.font().pixelSize(), 14);
        // The line height is the font size times the height factor: 14 * 1.6 = 22.4.
        QCOMPARE(s.lineHeight(), 14 * 1.6);
    }

    void adaptToThemeRecolours_data() {
        QTest::addColumn<QColor>("input");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("no colour") << QColor() << QRgb(0xFF0F1B33);
        QTest::newRow("main text") << QColor::fromRgba(0xFF0F1B33) << QRgb(0xFF0F1B33);
        QTest::newRow("secondary") << QColor::fromRgba(0xFF6B7280) << QRgb(0xFF6B7280);
        QTest::newRow("muted") << QColor::fromRgba(0xFFADB5BD) << QRgb(0xFFADB5BD);
        QTest::newRow("primary unchanged") << QColor::fromRgba(0xFF0047AB) << QRgb(0xFF0047AB);
    }
    void adaptToThemeRecolours() {
        QFETCH(QColor, input);
        QFETCH(QRgb, expected);
        TextStyle style;
        style.color = input;
        QCOMPARE(ThemedAppText::adaptToTheme(style).color.rgba(), expected);
    }

    // In the table above the secondary grey comes out as it went in, which does not show whether
    // it was looked up. Here the theme holds other values: a style without colour becomes
    // 0xFF111111, and one with the default grey 0xFF6B7280 becomes 0xFF222222.
    void adaptToThemeUsesTheThemesOwnColours() {
        ThemeData theme = AppTheme::buildTheme();
        theme.colorScheme.onSurface = QColor::fromRgba(0xFF111111);
        TessaroThemeColors ext = TessaroThemeColors::light();
        ext.textSecondary = QColor::fromRgba(0xFF222222);
        theme.extension = ext;
        TextStyle secondary;
        secondary.color = QColor::fromRgba(0xFF6B7280);
        QCOMPARE(ThemedAppText::adaptToTheme(TextStyle{}, theme).color.rgba(), QRgb(0xFF111111));
        QCOMPARE(ThemedAppText::adaptToTheme(secondary, theme).color.rgba(), QRgb(0xFF222222));
    }

    void qivColorsFallsBackToTheLightInstance() {
        ThemeData theme = AppTheme::buildTheme();
        // With the extension gone the lookup has to fall back. The result is compared with light()
        // as a whole before single slots are pinned.
        theme.extension.reset();
        const TessaroThemeColors c = TessaroThemeContext::qivColors(theme);
        QCOMPARE(c, TessaroThemeColors::light());
        QCOMPARE(c.shadow.rgba(), QRgb(0x141A3C5E));
        QCOMPARE(c.warningFill.rgba(), QRgb(0x14F39C12));
        QCOMPARE(c.warningBorder.rgba(), QRgb(0x4DF39C12));
        QCOMPARE(c.overlay.rgba(), QRgb(0x00000000));
        QCOMPARE(TessaroThemeContext::appBorder(theme).rgba(), QRgb(0xFFE2E8F0));
        QCOMPARE(TessaroThemeContext::appOnSurface(theme).rgba(), QRgb(0xFF0F1B33));
        QVERIFY(!TessaroThemeContext::isDarkTheme());
    }

    void lerpInterpolatesEverySlot() {
        const TessaroThemeColors a = TessaroThemeColors::light();
        TessaroThemeColors b = a;
        b.surface = QColor::fromRgba(0xFF000000);
        b.overlay = QColor::fromRgba(0xFFFFFFFF);
        QCOMPARE(a.lerp(nullptr, 0.5), a);
        QCOMPARE(a.lerp(&b, 0), a);
        QCOMPARE(a.lerp(&b, 1), b);
        const TessaroThemeColors mid = a.lerp(&b, 0.5);
        // Halfway from 255 to 0 is 127.5, which comes out as 128, or 0x80. The overlay goes from
        // alpha 0 to 255 and meets the same rounding.
        QCOMPARE(mid.surface.rgba(), QRgb(0xFF808080));
        QCOMPARE(mid.overlay.alpha(), 128);
        QCOMPARE(mid.border, a.border);
    }

    void colourSchemeIsLight() {
        const AppColorScheme cs = AppTheme::current().colorScheme;
        QVERIFY(!cs.dark);
        QCOMPARE(cs.primary.rgba(), QRgb(0xFF0047AB));
        QCOMPARE(cs.secondary.rgba(), QRgb(0xFF2E7DFF));
        QCOMPARE(cs.secondaryContainer.rgba(), QRgb(0xFF002B5B));
        QCOMPARE(cs.error.rgba(), QRgb(0xFFE74C3C));
        QCOMPARE(cs.surfaceContainerHighest.rgba(), QRgb(0xFFEEF2F8));
        QCOMPARE(cs.outline.rgba(), QRgb(0xFFE2E8F0));
        QCOMPARE(cs.onSurfaceVariantOrOnSurface().rgba(), QRgb(0xFF0F1B33));
    }

    void desktopTuningOverridesThePlainTheme() {
        const ThemeData plain = AppTheme::buildTheme();
        const ThemeData desk = desktopWorkspaceTheme(plain);
        QCOMPARE(plain.pageBackground.alpha(), 0);
        QCOMPARE(desk.pageBackground.rgba(), QRgb(0xFFF3F6FB));
        // The infinite minimum width has to be gone from the desktop theme, or its buttons would
        // go on asking for unlimited width.
        QVERIFY(qIsInf(plain.elevatedButton.minimumWidth));
        QCOMPARE(plain.elevatedButton.minimumHeight, 52.0);
        QCOMPARE(desk.elevatedButton.minimumWidth, 0.0);
        QCOMPARE(desk.elevatedButton.minimumHeight, 44.0);
        QCOMPARE(desk.outlinedButton.minimumHeight, 44.0);
        QCOMPARE(desk.outlinedButton.sideWidth, 1.5);
        QVERIFY(plain.appBar.centerTitle);
        QVERIFY(!desk.appBar.centerTitle);
        QCOMPARE(desk.appBar.bottomBorder->rgba(), QRgb(0xFFDFE7F1));
        QCOMPARE(desk.appBar.scrolledUnderElevation, 0.0);
        QCOMPARE(desk.card.radius, 12.0);
        QCOMPARE(desk.card.side.rgba(), QRgb(0xFFDFE7F1));
        // The margin is compared with the plain theme instead of a number: the tuning must leave
        // it as it was.
        QCOMPARE(desk.card.margin, plain.card.margin);
        QCOMPARE(desk.input.fill.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(desk.input.contentPadding, 14.0);
        QVERIFY(desk.input.dense);
        // The radius depends on the state of the field, 10 when enabled and 12 when focused, so
        // the two borders are separate values.
        QCOMPARE(desk.input.enabled.radius, 10.0);
        QCOMPARE(desk.input.focused.radius, 12.0);
        QCOMPARE(desk.dialog.radius, 16.0);
        QCOMPARE(desk.dialog.maxWidth, 640.0);
        QCOMPARE(desk.bottomSheet.maxWidth, 720.0);
        QCOMPARE(plain.tooltip.waitMs, 500);
        QCOMPARE(desk.tooltip.waitMs, 350);
        QCOMPARE(desk.scrollbar.thickness, 7.0);
        QCOMPARE(desk.dataTable.headingRowColor->rgba(), QRgb(0xFFF0F5FC));
        QCOMPARE(desk.dataTable.headingRowHeight, 48.0);
        QCOMPARE(desk.dataTable.dataRowMinHeight, 60.0);
        QCOMPARE(desk.dataTable.dataRowMaxHeight, 72.0);
        // The current theme carries the desktop page background, not the transparent one that
        // buildTheme() gives.
        QCOMPARE(AppTheme::current().pageBackground.rgba(), QRgb(0xFFF3F6FB));
    }
};

TESSARO_TEST(ThemeTest)
#include "theme_test.moc"
