/*
 * Checks the look, the reports and the keyboard access of the buttons, chips, tabs and option
 * pickers. The controls that hold a selection tell their owner about a tap through a callback and
 * keep their old state until the owner sets a new one, so the tests compare the report and the
 * unchanged state side by side. Tests that need focus or real input put the control in a window
 * from activeHost, which then owns it; the rest build it on the stack and call it directly. The
 * underline's movement is driven by an AnimationClock, and the option sheet is awaited by polling
 * the event loop.
 */
#include "control_test_kit.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/animation_clock.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAccessible>
#include <QTest>

namespace {

// Gives an empty list while no sheet is open, so it can serve as a polling condition before the
// route exists.
QList<GlassOptionTile *> openTiles(QWidget *window) {
    GlassModalRoute *route = OverlayHost::of(window)->topRoute();
    return route ? route->content()->findChildren<GlassOptionTile *>() : QList<GlassOptionTile *>();
}

} // namespace

class ButtonsChipsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonVariants_data() {
        QTest::addColumn<AppButtonVariant>("variant");
        QTest::addColumn<bool>("glass");
        QTest::addColumn<QRgb>("fill");
        QTest::newRow("primary") << AppButtonVariant::primary << true << QRgb(0xFF002B5B);
        // An outline button is the same navy filled button.
        QTest::newRow("outline") << AppButtonVariant::outline << true << QRgb(0xFF002B5B);
        QTest::newRow("danger") << AppButtonVariant::danger << true << QRgb(0xFFE74C3C);
        // The text variant has no glass button, so its fill of 0 is a filler that the test does
        // not compare.
        QTest::newRow("text") << AppButtonVariant::text << false << QRgb(0);
    }
    void buttonVariants() {
        QFETCH(AppButtonVariant, variant);
        QFETCH(bool, glass);
        QFETCH(QRgb, fill);
        int presses = 0;
        AppButton button({.label = QStringLiteral("ثبت"), .onPressed = [&] { ++presses; }, .variant = variant});
        button.resize(300, 52);
        QCOMPARE(button.height(), AppButton::kHeight);
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // Exactly one of the two inner buttons exists: the glass one for the filled variants, the
        // text one otherwise.
        QCOMPARE(bool(button.glassButton()), glass);
        QCOMPARE(bool(button.textButton()), !glass);
        if (glass) {
            QCOMPARE(button.glassButton()->palette().fill.rgba(), fill);
            QCOMPARE(button.glassButton()->height(), 52);
        }
        // Calls the button directly, so the window need not be shown or active.
        button.press();
        QCOMPARE(presses, 1);
        // A loading button cannot be pressed, whatever its variant.
        button.setLoading(true);
        QVERIFY(!button.isPressable());
        // The count must stay at 1: loading blocks the callback itself, not only mouse input.
        button.press();
        QCOMPARE(presses, 1);
        if (glass)
            QVERIFY(button.glassButton()->spinner());
        else
            QVERIFY(!button.textButton()->isEnabled());
        button.setLoading(false);
        // The callback survived the loading state, so the next press brings the count to 2.
        button.press();
        QCOMPARE(presses, 2);
    }

    // A glass button that a press cannot reach (no callback, or disabled) wears the theme's
    // disabled look; a loading one keeps its own.
    void aButtonThatCannotBePressedLooksDisabled_data() {
        // The state name picks the one change the test makes to an otherwise pressable button.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("disabledLook");
        QTest::newRow("pressable") << QStringLiteral("pressable") << false;
        QTest::newRow("no callback") << QStringLiteral("no callback") << true;
        QTest::newRow("disabled widget") << QStringLiteral("disabled") << true;
        QTest::newRow("disabled parent") << QStringLiteral("disabled parent") << true;
        // Loading also stops presses, yet it must not bring the disabled look.
        QTest::newRow("loading") << QStringLiteral("loading") << false;
    }
    void aButtonThatCannotBePressedLooksDisabled() {
        QFETCH(QString, state);
        QFETCH(bool, disabledLook);
        QWidget parent;
        // Starts out pressable and enabled, so whatever differs later comes from the row's single
        // change.
        auto *button = new AppButton({.label = QStringLiteral("تأیید"), .onPressed = [] {}}, &parent);
        if (state == QStringLiteral("no callback")) button->setOnPressed({});
        if (state == QStringLiteral("disabled")) button->setEnabled(false);
        // Qt disables the children along with their parent, so the button has to notice a change
        // that was not made on itself.
        if (state == QStringLiteral("disabled parent")) parent.setEnabled(false);
        if (state == QStringLiteral("loading")) button->setLoading(true);
        GlassFilledButton *glass = button->glassButton();
        const ButtonStyle &theme = AppTheme::current().elevatedButton;
        QCOMPARE(glass->looksDisabled(), disabledLook);
        // Comparing the equality with the flag checks both directions: a disabled look must have
        // the theme's background, and any other look must not have it.
        QCOMPARE(glass->palette().fill == theme.disabledBackground, disabledLook);
        QCOMPARE(glass->palette().shadows.isEmpty(), disabledLook);
        // The label may be absent, so its colour is checked only when there is one.
        if (glass->labelText())
            QCOMPARE(glass->labelText()->textStyle().color,
                     disabledLook ? theme.disabledForeground : QColor(Qt::white));
        // Made pressable again, it looks pressable again.
        parent.setEnabled(true);
        // Undoes all the possible changes whatever the row was; the ones that were not made are
        // simply set again.
        button->setEnabled(true);
        button->setLoading(false);
        button->setOnPressed([] {});
        QVERIFY(!glass->looksDisabled());
        QCOMPARE(glass->palette().fill.rgba(), QRgb(0xFF002B5B));
    }

    void textVariantShowsItsLabelAsTooltip() {
        // With no tooltip given, the label takes its place; the second button below shows that a
        // given tooltip wins.
        AppButton plain({.label = QStringLiteral("بیشتر"), .onPressed = [] {}, .variant = AppButtonVariant::text});
        QCOMPARE(plain.textButton()->toolTip(), QStringLiteral("بیشتر"));
        QCOMPARE(plain.textButton()->accessibleName(), QStringLiteral("بیشتر"));
        AppButton tipped({.label = QStringLiteral("بیشتر"),
                          .tooltip = QStringLiteral("نمایش همه"),
                          .onPressed = [] {},
                          .variant = AppButtonVariant::text});
        QCOMPARE(tipped.textButton()->toolTip(), QStringLiteral("نمایش همه"));
        // Enter presses it as a click does.
        int presses = 0;
        auto *button = new AppButton(
            {.label = QStringLiteral("بیشتر"), .onPressed = [&] { ++presses; }, .variant = AppButtonVariant::text});
        auto host = activeHost(button);
        button->textButton()->setFocus();
        QTest::keyClick(button->textButton(), Qt::Key_Return);
        QTest::keyClick(button->textButton(), Qt::Key_Space);
        // Return and Space press once each, which makes 2.
        QCOMPARE(presses, 2);
    }

    void chipsReportAndDoNotToggleThemselves_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("unselected") << false;
        QTest::newRow("selected") << true;
    }
    // The chip reports the state it would change to but does not take it. With selected = true a
    // click reports false, and the chip stays selected until its owner calls setSelected.
    void chipsReportAndDoNotToggleThemselves() {
        QFETCH(bool, selected);
        QList<bool> reports;
        auto *choice =
            new AppChoiceChip({.label = QStringLiteral("ماهانه"), .selected = selected, .onSelected = [&](bool on) {
                                   reports.append(on);
                               }});
        auto host = activeHost(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        QCOMPARE(reports, QList<bool>{!selected});
        QCOMPARE(choice->isSelected(), selected);
        // These colours are read after the click, so they also show that the look did not follow
        // the tap.
        QCOMPARE(choice->fillColor().rgba(), selected ? QRgb(0xFF0047AB) : QRgb(0xFFFFFFFF));
        QCOMPARE(choice->borderColor().rgba(), selected ? QRgb(0xFF0047AB) : QRgb(0xFFE2E8F0));
        QCOMPARE(choice->labelColor().rgba(), selected ? QRgb(0xFFFFFFFF) : QRgb(0xFF0F1B33));
        choice->setFocus();
        QTest::keyClick(choice, Qt::Key_Enter);
        // The second report comes from Enter.
        QCOMPARE(reports.size(), 2);
    }

    // The chips join the row in label order, and Tab must follow that order even though the
    // right-to-left window places them from the right.
    void tabReachesChipsInReadingOrder() {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        QList<AppChip *> chips;
        for (const QString &label : {QStringLiteral("همه"), QStringLiteral("فعال"), QStringLiteral("تسویه")}) {
            chips.append(new AppChoiceChip({.label = label, .selected = false, .onSelected = [](bool) {}}));
            layout->addWidget(chips.last());
        }
        layout->addStretch(1);
        auto host = activeHost(row);
        chips[0]->setFocus();
        for (int i = 1; i < chips.size(); ++i) {
            // The key goes to whichever widget has the focus now, so each turn moves one chip on
            // from where the last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), chips[i]);
            // Right to left: each next chip stands left of the one before.
            QVERIFY(chips[i]->x() < chips[i - 1]->x());
        }
        // QAccessible owns the interface it hands out, so it is not deleted here.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chips[0]);
        QVERIFY(iface && iface->actionInterface());
        // A chip carries its selection, so it is pressed by toggling.
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        QVERIFY(iface->state().checkable);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("همه"));
    }

    void filterChipShowsItsCheckMarkOnlyWhenAsked() {
        // The last argument asks for the check mark. It shows only while the chip is also
        // selected, and a selected chip that did not ask, such as `plain` below, shows none.
        AppFilterChip asked({.label = QStringLiteral("معوق"), .selected = true, .onSelected = [](bool) {}},
                            std::nullopt, true);
        QVERIFY(asked.showsCheckMark());
        asked.setSelected(false);
        QVERIFY(!asked.showsCheckMark());
        AppFilterChip plain({.label = QStringLiteral("معوق"), .selected = true, .onSelected = [](bool) {}});
        QVERIFY(!plain.showsCheckMark());
        QVERIFY(asked.isCheckable());
    }

    void tabsReportEveryTapAndAnimateTheUnderline() {
        // Stands in for running time, so the test decides how far the underline has moved.
        AnimationClock clock;
        QList<int> taps;
        auto *tabs = new SoftUnderlineTabs({.labels = {S::ordinaryTransactions, S::quickTransactions},
                                            .selectedIndex = 0,
                                            .onChanged = [&](int i) { taps.append(i); },
                                            .keys = {QStringLiteral("buyer-shared-transactions-tab"),
                                                     QStringLiteral("buyer-quick-transactions-tab")}});
        auto host = activeHost(tabs);
        QCOMPARE(tabs->tab(1)->objectName(), QStringLiteral("buyer-quick-transactions-tab"));
        QVERIFY(tabs->tab(0)->isChecked());
        // The first tab stands at the right.
        QVERIFY(tabs->tab(0)->x() > tabs->tab(1)->x());
        QCOMPARE(tabs->tab(0)->width(), tabs->tab(1)->width());
        // Tapping the tab that is already selected is reported as well, so the list becomes 0, 1
        // and not just 1.
        QTest::mouseClick(tabs->tab(0), Qt::LeftButton);
        QTest::mouseClick(tabs->tab(1), Qt::LeftButton);
        QCOMPARE(taps, QList<int>({0, 1}));
        QVERIFY(tabs->tab(0)->isChecked()); // the owner decides
        // Restarted right before the change so that the steps below are counted from the start of
        // the movement.
        clock.restartTimeline();
        tabs->setSelectedIndex(1);
        clock.advanceBy(90);
        // After 90 the movement is still under way, and after 90 + 100 = 190 it must have ended. A
        // duration of 90 or less, or one above 190, would break this test.
        QVERIFY(tabs->selection(1) > 0 && tabs->selection(1) < 1);
        clock.advanceBy(100);
        // Exact values, not near ones: the animation has to land on its end points.
        QCOMPARE(tabs->selection(1), 1.0);
        QCOMPARE(tabs->selection(0), 0.0);
        QVERIFY(tabs->tab(1)->isChecked());
    }

    void optionTileIndentsNestedOptions() {
        GlassOptionTile flat({.value = 1, .label = QStringLiteral("غذا")}, false);
        QCOMPARE(flat.startPadding(), 12);
        QVERIFY(!flat.showsSubfolderArrow());
        // At depth 2 the tile starts 40 further in than the flat one, 52 against 12. The second
        // argument marks it as selected, which gives it the tinted surface checked below.
        GlassOptionTile nested({.value = 2, .label = QStringLiteral("نان"), .icon = std::nullopt, .depth = 2}, true);
        QCOMPARE(nested.startPadding(), 52);
        QVERIFY(nested.showsSubfolderArrow());
        QCOMPARE(nested.surfaceColor(), withOpacity(AppTheme::current().colorScheme.primary, 0.1));
        QCOMPARE(flat.surfaceColor(), AppTheme::current().colorScheme.surfaceContainerHighest);
    }

    void optionFieldReportsTheChoiceEvenWhenEmpty() {
        QList<QVariant> chosen;
        // The first option carries an empty string as its value. That is a real choice, and it
        // must be reported like the others.
        const QList<GlassOption> options = {
            {.value = QString(), .label = QStringLiteral("همه")},
            {.value = QStringLiteral("food"), .label = QStringLiteral("غذا")},
            {.value = QStringLiteral("bread"), .label = QStringLiteral("نان"), .depth = 1}};
        auto *field = new GlassOptionField({.label = QStringLiteral("دسته"),
                                            .valueText = QStringLiteral("غذا"),
                                            .hasValue = true,
                                            .sheetTitle = QStringLiteral("انتخاب دسته"),
                                            .options = options,
                                            .selectedValue = QVariant(QStringLiteral("food")),
                                            .onSelected = [&](const QVariant &v) { chosen.append(v); }});
        // The window is 600 wide and activeHost makes it 400 high, so the sheet's limit checked
        // below comes to 220.
        auto host = activeHost(field, 600);
        QCOMPARE(field->accessibleName(), QStringLiteral("دسته"));
        QTest::mouseClick(field, Qt::LeftButton);
        // The sheet opens through the event loop, so the tiles are waited for; only then is the
        // list taken that the later lines index.
        QVERIFY(processEventsUntil([&] { return openTiles(host.get()).size() == 3; }));
        QList<GlassOptionTile *> tiles = openTiles(host.get());
        QVERIFY(!tiles[0]->isSelected());
        // The tile is marked because its value equals the field's selectedValue, "food".
        QVERIFY(tiles[1]->isSelected());
        QCOMPARE(tiles[2]->depth(), 1);
        // The sheet takes at most 0.55 of the window's height.
        QVERIFY(OverlayHost::of(host.get())->topRoute()->content()->maximumHeight() <= int(host->height() * 0.55));
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        // The count is what proves the report: an empty value alone would look the same as none.
        QVERIFY(processEventsUntil([&] { return chosen.size() == 1; }));
        QCOMPARE(chosen.first().toString(), QString());
        // A choice closes the sheet by itself.
        QVERIFY(!OverlayHost::of(host.get())->topRoute());
        // A dismissed sheet reports nothing.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        QVERIFY(processEventsUntil([&] { return openTiles(host.get()).size() == 3; }));
        OverlayHost::of(host.get())->dismissTop();
        QVERIFY(processEventsUntil([&] { return !OverlayHost::of(host.get())->topRoute(); }));
        // One more turn of the event loop, so that a late report would arrive before the count is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(chosen.size(), 1);
    }
};

TESSARO_TEST(ButtonsChipsTest)
#include "buttons_chips_test.moc"
