/*
 * Checks what the kit's widgets tell assistive technology through QAccessible: role, name,
 * description, state and available actions. The slots build their own widgets, fetch interfaces
 * through the probe helpers, act by accessible press or by key, then read the interfaces again.
 * Selection belongs to the owner, so the tests play that part by wiring the change callback back
 * to the widget's setter. Where a change may replace a child widget, the child is looked up anew
 * instead of being kept. Slots that send keys first wait for an active window, because keyboard
 * focus depends on it.
 */
#include "accessibility_probe.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/nav_texts.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A checkable button whose owner decides its state: a tap only reports itself.
class OwnerCheckedButton : public QAbstractButton {
public:
    OwnerCheckedButton() {
        // Being checkable is what leads the test to expect the CheckBox role and a toggle action
        // on this button.
        setCheckable(true);
        setText(QStringLiteral("فقط بدهکارها"));
    }

protected:
    // QAbstractButton calls this during a click, before it emits clicked(), and the base version
    // flips the checked state. The empty body leaves isChecked() false after a click, so a change
    // could come only from an owner calling setChecked().
    void nextCheckState() override {}
    // Pure virtual in QAbstractButton, so it needs a body before the class can be instantiated.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// A slot ending in _data supplies rows for the slot of the same name, which Qt Test then runs once
// per row.
class KitStatesTest : public QObject {
    Q_OBJECT

    // Item `i` of the shell's current form.
    static QAccessibleInterface *navItem(AdaptiveNavShell &shell, int i) {
        // An item dropped with deleteLater() stays a child of its parent until the deferred delete
        // is delivered. Flushing first keeps findChild() from returning an outgoing item that has
        // the same object name as its successor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The form is asked for on each call, so one index works in both: i = 2 looks for
        // "sidebarItem2" in the desktop form and "bottomItem2" otherwise.
        const QString name = shell.isDesktop() ? QStringLiteral("sidebarItem%1") : QStringLiteral("bottomItem%1");
        auto *item = shell.findChild<QWidget *>(name.arg(i));
        // Null means the item does not exist yet; the selection test polls on that while the shell
        // is being built.
        return item ? probe::of(item) : nullptr;
    }

private Q_SLOTS:
    // Navigation items are buttons announced as selected or not, following the owner's
    // current index; the keyboard's press keeps focus on the item it pressed.
    void navItemsReportTheirSelection_data() {
        QTest::addColumn<int>("width");
        // The two widths put the shell in its two forms, so the same checks run against the
        // sidebar items and the bottom bar items.
        QTest::newRow("sidebar") << 1280;
        QTest::newRow("bottom bar") << 480;
    }
    void navItemsReportTheirSelection() {
        QFETCH(int, width);
        // The callback has to be passed to the constructor of the very shell it drives. It
        // captures this pointer by reference, and the pointer is filled in right after
        // construction; a callback before that would go through null.
        AdaptiveNavShell *shell = nullptr;
        AdaptiveNavShell nav(
            probe::destinations(), 0, [&shell](int i) { shell->setCurrentIndex(i); }, new QWidget);
        shell = &nav;
        nav.setLayoutDirection(Qt::RightToLeft);
        nav.resize(width, 700);
        nav.show();
        nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        // Index 2 is the last item the test touches, so waiting for it lets the layout settle into
        // its form before the loop reads the items.
        QVERIFY(processEventsUntil([&] { return navItem(nav, 2) != nullptr; }));

        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface *item = navItem(nav, i);
            QCOMPARE(item->role(), QAccessible::Button);
            QCOMPARE(probe::name(item), probe::destinations()[i].label);
            // Selectable but not checkable: the item is to be announced as one of a set that is
            // selected or not, rather than as a toggle that is on or off.
            QVERIFY(item->state().selectable);
            QVERIFY(!item->state().checkable);
            // The state fields are one-bit integers; the cast gives QCOMPARE two operands of type
            // bool.
            QCOMPARE(bool(item->state().selected), i == 0);
        }
        // The shortcut description is checked in the sidebar form alone. Shortcut numbers start at
        // one while indexes start at zero, so item 1 is expected to mention 2.
        if (nav.isDesktop())
            QCOMPARE(probe::description(navItem(nav, 1)), NavTexts::shortcutTooltip(QStringLiteral("مشتریان"), 2));

        // The press reaches the shell through the owner's callback: item 1 reports its index, the
        // lambda calls setCurrentIndex(1), and the items then have to report the new selection.
        probe::press(navItem(nav, 1));
        QCOMPARE(nav.currentIndex(), 1);
        QVERIFY(!navItem(nav, 0)->state().selected);
        QVERIFY(navItem(nav, 1)->state().selected);

        // Focus is placed on item 2 by hand so that the key press starts from a focused,
        // unselected item.
        QWidget *third = probe::widgetOf(navItem(nav, 2));
        third->setFocus(Qt::TabFocusReason);
        QTest::keyClick(third, Qt::Key_Return);
        QCOMPARE(nav.currentIndex(), 2);
        // Selecting may have replaced the pressed widget, so the item is fetched again. Focus is
        // then compared with the widget standing now, which fails if focus was lost along with the
        // old one.
        QAccessibleInterface *now = navItem(nav, 2);
        QVERIFY(now->state().selected);
        QCOMPARE(probe::focused(), probe::widgetOf(now));
        QVERIFY(now->state().focused);
    }

    // Segment tabs are tabs in a tab list; the tapped segment, rebuilt as the selected
    // one, keeps the keyboard focus.
    void segmentTabsReportTheirSelection() {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&host);
        // Declared before it is assigned because the lambda captures the variable itself; by the
        // time a segment is tapped it holds the finished bar.
        GlassSegmentTabBar *bar = nullptr;
        bar = new GlassSegmentTabBar({QStringLiteral("همه"), QStringLiteral("فعال"), QStringLiteral("تسویه شده")}, 0,
                                     [&bar](int i) { bar->setSelectedIndex(i); });
        column->addWidget(bar);
        host.resize(480, 100);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QCOMPARE(probe::of(bar)->role(), QAccessible::PageTabList);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface *tab = probe::of(bar->segment(i));
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QVERIFY(tab->state().selectable);
            QCOMPARE(bool(tab->state().selected), i == 0);
        }
        // This pointer is not used after the key press, since selecting rebuilds the segment. The
        // checks below ask the bar for segment(1) again.
        QWidget *second = bar->segment(1);
        second->setFocus(Qt::TabFocusReason);
        QTest::keyClick(second, Qt::Key_Space);
        QCOMPARE(bar->selectedIndex(), 1);
        // The object name shows that segment 1 now stands in its selected form, before state and
        // focus are checked on that same widget.
        QCOMPARE(bar->segment(1)->objectName(), QStringLiteral("sel-1"));
        QVERIFY(probe::of(bar->segment(1))->state().selected);
        QVERIFY(!probe::of(bar->segment(0))->state().selected);
        QCOMPARE(probe::focused(), bar->segment(1));
        QCOMPARE(probe::name(probe::of(probe::focused())), QStringLiteral("فعال"));
    }

    // Underline tabs are buttons with their selected state, carrying the keys they are given.
    void underlineTabsReportTheirSelectionUnderTheirKeys() {
        SoftUnderlineTabs *tabs = nullptr;
        SoftUnderlineTabs bar({.labels = {QStringLiteral("تراکنشهای عادی"), QStringLiteral("تراکنشهای سریع")},
                               .onChanged = [&tabs](int i) { tabs->setSelectedIndex(i); },
                               .keys = {QStringLiteral("buyer-shared-transactions-tab"),
                                        QStringLiteral("buyer-quick-transactions-tab")}});
        // The bar lives on the stack, so the pointer used by onChanged can be set only once the
        // constructor has returned.
        tabs = &bar;
        // The keys pair up with the labels by position and serve as object names: the second key
        // finds the tab with the second label, which is index 1.
        QAbstractButton *quick = bar.findChild<QAbstractButton *>(QStringLiteral("buyer-quick-transactions-tab"));
        QVERIFY(quick);
        QAccessibleInterface *node = probe::of(quick);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(probe::name(node), QStringLiteral("تراکنشهای سریع"));
        QVERIFY(node->state().selectable);
        QVERIFY(!node->state().selected);
        // The same node is read before and after the press, so these tabs have to change state in
        // place; a rebuilt tab would leave the node dangling.
        probe::press(node);
        QCOMPARE(bar.selectedIndex(), 1);
        QVERIFY(node->state().selected);
        QVERIFY(!probe::of(bar.tab(0))->state().selected);
    }

    // Loading has to withdraw the press action as well as set the states, and setLoading(false)
    // has to bring it back on the same interface. The final count of 1 comes from the one press
    // made after loading ended.
    void busyButtonReportsBusyAndDisabled() {
        int taps = 0;
        GlassFilledButton button({.onTap = [&taps] { ++taps; },
                                  .label = QStringLiteral("تأیید پرداخت"),
                                  .tooltip = QStringLiteral("تأیید دریافت مبلغ این قسط"),
                                  .loading = true});
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QAccessibleInterface *node = probe::of(&button);
        // Only the spinner shows; the label still names it and the tooltip describes it.
        QCOMPARE(probe::name(node), QStringLiteral("تأیید پرداخت"));
        QCOMPARE(probe::description(node), QStringLiteral("تأیید دریافت مبلغ این قسط"));
        QVERIFY(node->state().busy);
        QVERIFY(node->state().disabled);
        QVERIFY(!probe::canPress(node));
        button.setLoading(false);
        QVERIFY(!node->state().busy);
        QVERIFY(!node->state().disabled);
        probe::press(node);
        QCOMPARE(taps, 1);
    }

    // A checkable button of our own whose owner decides its state: the toggle action (as
    // the press) goes through the click, so the owner hears of it and the state stays the
    // owner's.
    void checkableButtonsToggleThroughTheClick() {
        OwnerCheckedButton button;
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QAccessibleInterface *node = probe::of(&button);
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QCOMPARE(probe::name(node), QStringLiteral("فقط بدهکارها"));
        QVERIFY(probe::actions(node).contains(QAccessibleActionInterface::toggleAction()));
        // An action that flipped the state directly would leave the spy at 0 and the button
        // checked. Going through the click gives one clicked() signal and, with nextCheckState()
        // empty, an unchecked button.
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!button.isChecked());
        QVERIFY(!node->state().checked);
    }

    // Icons, avatars and spinners are decoration unless they carry a name or a tooltip.
    void decorationStaysOutOfTheWay() {
        IconView plain(AppIcon::named(QStringLiteral("info_outline_rounded")));
        IconView named(AppIcon::named(QStringLiteral("warning_amber_rounded")));
        named.setToolTip(QStringLiteral("سررسید گذشته"));
        TessaroInitialAvatar avatar(QStringLiteral("علی رضایی"), 20, Qt::blue);
        GlassSpinner spinner;
        // The casts give the braced list a single element type, which the range-based for needs in
        // order to deduce it.
        for (QWidget *w : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&named),
                           static_cast<QWidget *>(&avatar), static_cast<QWidget *>(&spinner)}) {
            // A hidden widget is reported invisible anyway. Showing all four first means that the
            // invisible state below can be put down to their being decoration.
            w->show();
        }
        QVERIFY(probe::of(&plain)->state().invisible);
        QVERIFY(probe::of(&avatar)->state().invisible);
        QVERIFY(probe::of(&spinner)->state().invisible);
        // With no accessible name set, the tooltip is enough to bring the icon into the tree, and
        // it also becomes the icon's name.
        QAccessibleInterface *image = probe::of(&named);
        QVERIFY(!image->state().invisible);
        QCOMPARE(image->role(), QAccessible::Graphic);
        QCOMPARE(probe::name(image), QStringLiteral("سررسید گذشته"));
        // The avatar was reported invisible a moment ago, so this fails if being decoration were
        // settled once, at the first query.
        avatar.setAccessibleName(QStringLiteral("علی رضایی"));
        QVERIFY(!probe::of(&avatar)->state().invisible);
    }

    // A widget described after its interface was made (or while it was being built) reads
    // as described.
    void widgetsDescribedLateReadAsDescribed() {
        QWidget painted;
        // This first query makes the interface, with the Client role of a bare QWidget, so the
        // changes below really do come late.
        QCOMPARE(probe::of(&painted)->role(), QAccessible::Client);
        painted.setAccessibleName(QStringLiteral("بانک ملی"));
        KitAccessibility::setRole(&painted, QAccessible::Graphic);
        // Asking through probe::of() after each change lets the test hold whether the existing
        // interface is updated or a new one takes its place.
        QCOMPARE(probe::of(&painted)->role(), QAccessible::Graphic);
        QCOMPARE(probe::name(probe::of(&painted)), QStringLiteral("بانک ملی"));
        // Decoration wins over the role and name already given: the widget turns invisible
        // although both are still set.
        KitAccessibility::setDecorative(&painted);
        QVERIFY(probe::of(&painted)->state().invisible);
    }

    // A card that takes taps is named by its texts as the eye reads them; a button in it is
    // a node of its own and stays out of the card's name.
    void aCardIsNamedByItsTextsAsTheyRead_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("withButton");
        QTest::addColumn<QString>("name");
        // The rows fix how texts are joined. Plain texts get a Persian comma between them, but a
        // text that already ends in a colon, a full stop or a question mark is followed by a space
        // alone: "گیرنده:" and "مریم" read "گیرنده: مریم", without a comma.
        QTest::newRow("texts") << QStringList{QStringLiteral("علی رضایی"), QStringLiteral("تسویه")} << false
                               << QStringLiteral("علی رضایی، تسویه");
        QTest::newRow("label and value") << QStringList{QStringLiteral("گیرنده:"), QStringLiteral("مریم")} << false
                                         << QStringLiteral("گیرنده: مریم");
        QTest::newRow("sentence") << QStringList{QStringLiteral("قسط شما سررسید شده است."), QStringLiteral("۵۰۰ تومان")}
                                  << false << QStringLiteral("قسط شما سررسید شده است. ۵۰۰ تومان");
        QTest::newRow("question") << QStringList{QStringLiteral("ادامه می‌دهید؟"), QStringLiteral("بله")}
                                  << false << QStringLiteral("ادامه می‌دهید؟ بله");
        QTest::newRow("with a button") << QStringList{QStringLiteral("علی رضایی"), QStringLiteral("تسویه")} << true
                                       << QStringLiteral("علی رضایی، تسویه");
    }
    void aCardIsNamedByItsTextsAsTheyRead() {
        QFETCH(QStringList, texts);
        QFETCH(bool, withButton);
        QFETCH(QString, name);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The order in the column is the order in which the texts are expected in the name.
        for (const QString &t : std::as_const(texts)) column->addWidget(new StyledText(t));
        // Declared before the card, so it outlives the button callback that refers to it.
        int receipts = 0;
        if (withButton) {
            column->addWidget(new CompactIconButton(AppIcon::named(QStringLiteral("receipt_long")),
                                                    QStringLiteral("دریافت رسید"), 20, Qt::gray,
                                                    [&receipts] { ++receipts; }));
        }
        // The empty callback at the end is what makes the card take taps; it gives the card its
        // Button role and a place among the pressable nodes.
        GlassCard card(content, QMargins(), 18, std::nullopt, [] {});
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QAccessibleInterface *node = probe::of(&card);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(probe::name(node), name);
        const QList<QAccessibleInterface *> pressable = probe::pressable(&card);
        // The card counts as one pressable node and its icon button as a second. The card comes
        // first, so last() is the inner button when there is one.
        QCOMPARE(pressable.size(), withButton ? 2 : 1);
        if (withButton) {
            QCOMPARE(probe::name(pressable.last()), QStringLiteral("دریافت رسید"));
            probe::press(pressable.last());
            QCOMPARE(receipts, 1);
        }
    }

    // A text's new words reach assistive technologies, also through the button that reads it.
    // A tooltip carries names and messages from outside (a file's name, the server's word on
    // a failure): it reads as it is written, and no picture it names is read from disk.
    void tooltipsReadAsWritten_data() {
        QTest::addColumn<QString>("tip");
        QTest::newRow("plain") << QStringLiteral("رسید پرداخت");
        QTest::newRow("heading") << QStringLiteral("<h1 style=\"color:#16A34A\">تأیید شده</h1>");
        // The path is known only at run time, so the row carries a placeholder that the test
        // replaces with an img tag.
        QTest::newRow("picture") << QStringLiteral("رسید {picture}");
    }
    void tooltipsReadAsWritten() {
        QFETCH(QString, tip);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        // A real file 600 pixels tall: had the tip loaded it, the tip would grow far beyond the
        // height limit checked at the end.
        QImage picture(400, 600, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(path));
        tip.replace(QStringLiteral("{picture}"), QStringLiteral("<img src='file://") + path + QStringLiteral("'>"));
        QWidget window;
        window.resize(240, 120);
        auto *target = new QWidget(&window);
        target->setGeometry(0, 0, 120, 60);
        target->setToolTip(tip);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sending the event directly avoids waiting for the hover delay. The point (10, 10) lies
        // inside the target and is given in both local and global coordinates.
        QHelpEvent hover(QEvent::ToolTip, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(target, &hover);
        QVERIFY(QToolTip::isVisible());
        // Taken while the tip is up, because the next line dismisses it.
        const QString shown = QToolTip::text();
        QToolTip::hideText();
        // What the tip draws, read as a user reads it: the tip as it is written.
        const QString reads = Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
        // Markup shown raw would fail here: the heading row would read as the two words inside the
        // tag, whereas the tip includes the tag itself. Text escaped for display turns back into
        // the original and passes.
        QCOMPARE(reads, tip);
        QLabel *tipLabel = nullptr;
        // Qt offers no public access to the tooltip's label, so it is found among the top-level
        // widgets by its internal object name. No events are processed after hideText(), which
        // could let Qt take the label away first.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label")) tipLabel = qobject_cast<QLabel *>(w);
        QVERIFY(tipLabel);
        // The texts need a few lines at most, while the picture alone would take 600 pixels, so
        // 150 separates the two cases.
        QVERIFY2(tipLabel->sizeHint().height() < 150, qPrintable(QString::number(tipLabel->sizeHint().height())));
    }

    void renamedTextsRenameTheirButton() {
        GlassFilledButton button({.onTap = [] {}, .label = QStringLiteral("ثبت")});
        // The node is kept across setLabel(), so its name has to follow the current label instead
        // of a copy made when the interface was created.
        QAccessibleInterface *node = probe::of(&button);
        QCOMPARE(probe::name(node), QStringLiteral("ثبت"));
        button.setLabel(QStringLiteral("ثبت تراکنش"));
        QCOMPARE(probe::name(node), QStringLiteral("ثبت تراکنش"));
        StyledText text(QStringLiteral("۲۵۰ سکه"));
        text.setText(QStringLiteral("۳۰۰ سکه"));
        QCOMPARE(probe::name(probe::of(&text)), QStringLiteral("۳۰۰ سکه"));
    }
};

TESSARO_TEST(KitStatesTest)
#include "kit_states_test.moc"
