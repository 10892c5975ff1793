/*
 * Builds the tappable kit widgets listed in one table and checks that the accessibility press, a
 * mouse click, Space, Return and the keypad's Enter each run the tap callback exactly once. An
 * entry of kinds() holds a tag, a host width, the expected role and a build function; the data
 * function makes a row from each entry's index, and the test builds that entry in a fresh host and
 * counts its taps. The two other tests cover the opposite case, a row without a tap and controls
 * that are inactive, which must offer no press. A new kind of widget is covered by adding an entry
 * to the table.
 */
#include "accessibility_probe.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/reorderable_list.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Tap = std::function<void()>;

// Made without a parent, as content for the cards and rows below.
QWidget *text(const QString &s) { return new StyledText(s); }

// One kind of tappable kit widget: placed in a host `width` wide, built with `onTap` as its
// tap callback; gives the widget that takes the taps.
struct TappableKind {
    const char *tag;
    // Matters for the navigation shell, which takes its form from the width: 1280 for the sidebar
    // entry, 480 for the bottom bar.
    int width;
    // Expected of the widget that build returns, which may be a part of the one placed in the
    // host.
    QAccessible::Role role;
    // Whatever it makes has to end up in the host's layout, as the host deletes it at the end of
    // the row. A null result fails the row at QVERIFY(target).
    std::function<QWidget *(QVBoxLayout *host, Tap onTap)> build;
};

// Gives the widget back as its own type, so that an entry can go on to ask it for an inner part,
// such as surface() or button(0), in the same expression. addWidget() makes the host its parent
// and so its owner.
template<typename W>
W *placed(QVBoxLayout *host, W *w) {
    host->addWidget(w);
    return w;
}

// A button of our own that reports taps by its click signal.
QWidget *clickable(QVBoxLayout *host, QAbstractButton *button, Tap onTap) {
    // The button is also the context object, so the connection ends with it. The lambda drops the
    // checked argument of clicked(), which a Tap has no use for.
    QObject::connect(button, &QAbstractButton::clicked, button, [onTap] { onTap(); });
    return placed(host, button);
}

// The second destination of a navigation shell that takes the form of its width.
QWidget *navItem(QVBoxLayout *host, Tap onTap, const QString &objectName) {
    auto *shell = placed(host, new AdaptiveNavShell(
                                   probe::destinations(), 0,
                                   [onTap](int i) {
                                       // Only the destination handed back below counts, so a press
                                       // that reported another index would leave the count short
                                       // and fail the row.
                                       if (i == 1) onTap();
                                   },
                                   new QWidget));
    // Shown, it takes its form: the expanded sidebar when wide, else the bottom bar.
    QWidget *window = host->parentWidget();
    // The layout was made on the host, so its parent widget is the host. It is shown here, ahead
    // of the test's own show(), because the item has to exist before it can be looked up.
    window->show();
    const bool wide = window->width() >= NavShellBreakpoints::expanded;
    // The outcome of the wait is not examined here: if the form never appears, the lookup finds no
    // item and the test stops at its check of the target.
    processEventsUntil([&] {
        return wide ? shell->desktopShell() && shell->desktopShell()->isExpanded() : shell->bottomBar() != nullptr;
    });
    // Carries out pending deleteLater() calls now, so that findChild() cannot return an item of a
    // form that is on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shell->findChild<QWidget *>(objectName);
}

// Built once, on first use, and kept, so an index taken by the data function means the same entry
// in the test. The entries hold only functions; no widget is made until build is called.
const QList<TappableKind> &kinds() {
    static const QList<TappableKind> list = {
        {"filled button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new GlassFilledButton({.onTap = t, .label = QStringLiteral("ثبت")}));
         }},
        {"outlined button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new GlassOutlinedButton(t, S::createNewAccount, std::nullopt));
         }},
        {"floating action button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // An icon has no wording of its own, so the tooltip is the only text here that can
             // give the button the name the test asks for.
             return placed(h, new GlassFloatingActionButton({.onTap = t,
                                                             .icon = AppIcon::named(QStringLiteral("chat_rounded")),
                                                             .tooltip = QStringLiteral("گفتگو")}));
         }},
        {"glass card", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new GlassCard(text(QStringLiteral("کارت")), {}, 26, std::nullopt, t));
         }},
        {"material card", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // The card inside the placed widget takes the taps, so it is returned in place of its
             // wrapper.
             return placed(h,
                           new GlassMaterialCard(text(QStringLiteral("کارت")), GlassMaterialCard::Options{.onTap = t}))
                 ->card();
         }},
        {"primary tile", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) { return placed(h, new GlassPrimaryTile(text(QStringLiteral("قسط")), t, 20)); }},
        {"segment tab", 480, QAccessible::PageTab,
         [](QVBoxLayout *h, Tap t) {
             // Segment 0 starts as the selected one and segment 1 is pressed. The test activates
             // it five times, so it has to report each activation and not only the first, which
             // changes the selection.
             auto *bar =
                 placed(h, new GlassSegmentTabBar({QStringLiteral("همه"), QStringLiteral("فعال")}, 0, [t](int i) {
                            if (i == 1) t();
                        }));
             return bar->segment(1);
         }},
        {"surface card", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // Role, press and focus belong to the surface inside the card, so that is what the
             // test gets; the quick tile and the wallet strip below do the same.
             return placed(h, new TessaroSurfaceCard(text(QStringLiteral("سارا")), t, {}, {}, 18))->surface();
         }},
        {"quick tile", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new TessaroQuickTile(AppIcon::named(QStringLiteral("people_alt_rounded")),
                                                   QStringLiteral("مشتریان"), QStringLiteral("۴۸"), QString(), Qt::blue,
                                                   Qt::blue, t))
                 ->surface();
         }},
        {"wallet strip", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new TessaroWalletStrip(QStringLiteral("۲۵۰ سکه"), t))->surface();
         }},
        {"call to action", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h,
                           new TessaroPrimaryCta(S::newTransaction, t, AppIcon::named(QStringLiteral("add_rounded"))));
         }},
        {"search button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // Only the search side has a callback here, and only the filter side in the next
             // entry, so a tap that reached the wrong button would not be counted.
             return placed(h, new TessaroSearchFilterButtons(t, {}, false, false, S::search, S::filter))->button(0);
         }},
        {"filter button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new TessaroSearchFilterButtons({}, t, false, true, S::search, S::filter))->button(1);
         }},
        {"table row", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(
                 h, new DesktopRecordRow({DesktopRecordRow::textCell(QStringLiteral("علی رضایی"), false)}, t, false));
         }},
        {"pager arrow", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // Takes no callback when it is made and reports by clicked(), so the counter is
             // connected from outside.
             return clickable(h, new PagerArrowButton(PagerArrowButton::Direction::next), t);
         }},
        {"date picker button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) { return clickable(h, new PickerSheetButton(QStringLiteral("تأیید"), true), t); }},
        {"app button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // AppButton is a wrapper: the button it builds inside takes the taps. Should it build
             // another class for this variant, findChild() gives null and the row fails.
             return static_cast<QWidget *>(placed(h, new AppButton({.label = QStringLiteral("ادامه"), .onPressed = t}))
                                               ->findChild<GlassFilledButton *>());
         }},
        {"text app button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return static_cast<QWidget *>(
                 placed(h, new AppButton(
                               {.label = QStringLiteral("ادامه"), .onPressed = t, .variant = AppButtonVariant::text}))
                     ->findChild<QAbstractButton *>());
         }},
        {"filter chip", 480, QAccessible::CheckBox,
         [](QVBoxLayout *h, Tap t) {
             // The new state is dropped, so turning the chip on and turning it off count alike and
             // five activations give five taps. The choice chip and the switches do the same.
             return placed(
                 h, new AppFilterChip({.label = QStringLiteral("فقط بدهکارها"), .onSelected = [t](bool) { t(); }}));
         }},
        {"choice chip", 480, QAccessible::CheckBox,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new AppChoiceChip({.label = QStringLiteral("ماهانه"), .onSelected = [t](bool) { t(); }}));
         }},
        {"underline tab", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // Works like the segment bar above: the second tab is pressed, and only a report of
             // index 1 counts.
             auto *tabs = placed(h, new SoftUnderlineTabs({.labels = {QStringLiteral("عادی"), QStringLiteral("سریع")},
                                                           .onChanged = [t](int i) {
                                                               if (i == 1) t();
                                                           }}));
             return static_cast<QWidget *>(tabs->tab(1));
         }},
        {"option tile", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return clickable(h, new GlassOptionTile({.value = 1, .label = QStringLiteral("ماهانه")}, false), t);
         }},
        {"switch", 480, QAccessible::CheckBox,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new AppSwitch(
                                  false, [t](bool) { t(); }, QStringLiteral("اقساطی کردن")));
         }},
        {"list row", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // The onTap is what makes this row a button; without it a ListRow is a plain text, as
             // a test further down checks.
             return placed(h, new ListRow({.title = QStringLiteral("تاریخ اولین قسط"),
                                           .subtitle = QStringLiteral("۱۴۰۳/۰۱/۰۱"),
                                           .onTap = t}));
         }},
        {"text action button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return clickable(h,
                              new TextActionButton(QStringLiteral("توزیع مساوی"),
                                                   AppIcon::named(QStringLiteral("auto_fix_high")), 36),
                              t);
         }},
        {"schedule switch row", 480, QAccessible::CheckBox,
         [](QVBoxLayout *h, Tap t) {
             auto *editor = placed(h, new InstallmentScheduleEditor({.onEnabledChanged = [t](bool) { t(); }}));
             // The row around the switch is the target, not the switch itself, so the check box
             // role is expected of the switch's parent.
             return static_cast<QWidget *>(editor->enableSwitch()->parentWidget());
         }},
        {"period chip", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             auto *editor = placed(h, new InstallmentScheduleEditor({.enabled = true, .totalToman = 900}));
             // clickable() adds the chip to the host's layout, which takes it out of the editor
             // and makes the host its parent; the editor stays in the host beside it.
             return clickable(h, editor->monthlyChip(), t);
         }},
        {"installment date box", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             auto *editor = placed(
                 h, new InstallmentScheduleEditor(
                        {.enabled = true, .firstDate = JalaliDate::fromParts(1403, 1, 1).value(), .totalToman = 900}));
             QAbstractButton *box = editor->rowDateButton(0);
             // The date picker it opens is not wanted here: the tap is counted and the sheet closed.
             QObject::connect(box, &QAbstractButton::clicked, box, [t, box] {
                 t();
                 // A sheet left open would lie over the box and hold the focus, and the box still
                 // has further presses to take.
                 if (auto *route = OverlayHost::of(box)->topRoute()) route->dismiss();
             });
             return static_cast<QWidget *>(box);
         }},
        {"bank tile", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             auto *sheet = placed(h, new InstallmentPaymentSheet({.installmentAmount = 100}));
             // Needs at least three tiles, as at() does not allow an index out of range. Like the
             // period chip, the tile moves from its sheet into the host's layout.
             return clickable(h, sheet->bankTiles().at(2), t);
         }},
        {"receipt remove button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // The path names no file, so the remove button has to be there and work without a
             // picture.
             auto *row = placed(
                 h, new PaymentAttachmentPreviewRow({{1, QStringLiteral("/no/such/receipt.png")}}, [t](int) { t(); }));
             return row->removeButtonAt(0);
         }},
        {"sidebar item", 1280, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) { return navItem(h, t, QStringLiteral("sidebarItem1")); }},
        {"bottom bar item", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) { return navItem(h, t, QStringLiteral("bottomItem1")); }},
        {"reorderable row", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) -> QWidget * {
             // A press lifts the row (or sets it down): each one is counted.
             auto *rows = placed(h, new ReorderableList([](int, int) {}));
             rows->setRows({{text(QStringLiteral("علی رضایی")), QStringLiteral("جابجایی تراکنش علی رضایی")}});
             ReorderableRow *row = rows->rows().first();
             // Each activation flips the state: the five of the test lift, set down, lift, set
             // down and lift again, which makes five signals. With a single row there is nothing
             // to reorder, so the list's own callback stays empty.
             QObject::connect(row, &ReorderableRow::liftedChanged, row, [t](bool) { t(); });
             return row;
         }},
        {"compact icon button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             return placed(h, new CompactIconButton(AppIcon::named(QStringLiteral("notifications_none_rounded")),
                                                    S::notifications, 24, Qt::black, t));
         }},
        {"header primary button", 480, QAccessible::Button,
         [](QVBoxLayout *h, Tap t) {
             // The header widget wraps the button that takes the taps, so the inner one is
             // returned.
             return placed(h, new HomeHeaderPrimaryButton(
                                  {S::newTransaction, AppIcon::named(QStringLiteral("add_rounded")), t}))
                 ->button();
         }},
    };
    return list;
}

} // namespace

// Every kind of tappable kit widget is pressed the same way by the mouse, by assistive
// technologies (the press action) and by the keyboard (Space and Enter).
class KitPressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressRunsTheSameHandlerAsAClick_data() {
        QTest::addColumn<int>("kind");
        // The row carries the index, as an entry with its function is not a type a test column can
        // hold without being registered; the tag names the row in the results.
        for (int i = 0; i < kinds().size(); ++i) QTest::newRow(kinds()[i].tag) << i;
    }
    void pressRunsTheSameHandlerAsAClick() {
        QFETCH(int, kind);
        const TappableKind &k = kinds()[kind];
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        // The width has to be set before build, since the navigation entries show the host and
        // read its width while they are being built.
        host.resize(k.width, 600);
        auto *column = new QVBoxLayout(&host);
        int taps = 0;
        QWidget *target = k.build(column, [&taps] { ++taps; });
        QVERIFY(target);
        host.show();
        host.activateWindow();
        // Without an active window QApplication::focusWidget() stays null and the keyboard half of
        // the test could not work.
        QVERIFY(QTest::qWaitForWindowActive(&host));

        QAccessibleInterface *node = probe::of(target);
        QCOMPARE(node->role(), k.role);
        // Only asks for some name; what the names say is compared in the gallery's tests.
        QVERIFY(!probe::name(node).isEmpty());
        QVERIFY(probe::canPress(node));
        probe::press(node);
        // The count runs on through the test: 1 after the press action, 2 after the mouse, then 3,
        // 4 and 5 for the keys. A missed or doubled tap therefore shows at the step that caused
        // it.
        QCOMPARE(taps, 1);

        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCOMPARE(taps, 2);

        target->setFocus(Qt::TabFocusReason);
        // A disabled or hidden widget does not get the focus from setFocus(), so this is checked
        // before keys are sent.
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(taps, 3);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(taps, 4);
        // The keypad's Enter has a key code of its own, apart from Return: a widget that handled
        // only Return would stay at 4.
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(taps, 5);
    }

    // A row without a tap of its own is a text with its state: it offers no press (which would
    // do nothing) and takes no Tab stop, while the button in it is pressed as any other.
    void aRowWithoutATapOffersOnlyItsButtonsPress() {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        int taps = 0;
        auto *button = new TextActionButton(QStringLiteral("مدیریت"), std::nullopt, 36);
        QObject::connect(button, &QAbstractButton::clicked, button, [&taps] { ++taps; });
        // No onTap is given, which is the case under test; the trailing button keeps its own click
        // handler.
        auto *row =
            new ListRow({.title = QStringLiteral("فروشنده"), .subtitle = QStringLiteral("فعال"), .trailing = button});
        column->addWidget(row);
        host.show();
        // Exposed is enough here, where the other test waits for an active window: no key is sent
        // and no focus is read.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QAccessibleInterface *node = probe::of(row);
        QCOMPARE(node->role(), QAccessible::StaticText);
        // The name is the title alone; the subtitle is found as a text node of its own below.
        QCOMPARE(probe::name(node), QStringLiteral("فروشنده"));
        QVERIFY(!probe::canPress(node));
        QVERIFY(!KitAccessibility::focusOrder(&host).contains(row));
        QVERIFY(probe::find(row, QStringLiteral("فعال"), QAccessible::StaticText));
        // Collected from the row downwards, so the row itself would be in the list if it offered a
        // press; one entry means the button only.
        const QList<QAccessibleInterface *> pressable = probe::pressable(row);
        QCOMPARE(pressable.size(), 1);
        QCOMPARE(probe::name(pressable.first()), QStringLiteral("مدیریت"));
        probe::press(pressable.first());
        QCOMPARE(taps, 1);
    }

    // A control that takes no taps offers no press, and pressing it anyway does nothing.
    void controlsThatTakeNoTapsOfferNoPress_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("loading button") << QStringLiteral("loading");
        QTest::newRow("button without callback") << QStringLiteral("no callback");
        QTest::newRow("inactive call to action") << QStringLiteral("cta");
    }
    void controlsThatTakeNoTapsOfferNoPress() {
        QFETCH(QString, what);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        int taps = 0;
        const Tap tap = [&taps] { ++taps; };
        QWidget *target = nullptr;
        // The loading button keeps its callback, so in that row the zero at the end shows that
        // loading holds the tap back. The other two have no callback to run, so for them the
        // disabled state, the missing press and the Tab policy are what tell.
        if (what == QStringLiteral("loading"))
            target = new GlassFilledButton({.onTap = tap, .label = QStringLiteral("ذخیره"), .loading = true});
        else if (what == QStringLiteral("no callback"))
            target = new GlassFilledButton({.label = QStringLiteral("ذخیره")});
        else
            target = new TessaroPrimaryCta(S::addCustomer, {}, AppIcon::named(QStringLiteral("add_rounded")));
        column->addWidget(target);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QAccessibleInterface *node = probe::of(target);
        QCOMPARE(node->role(), QAccessible::Button);
        QVERIFY(node->state().disabled);
        QVERIFY(!probe::canPress(node));
        // The TabFocus bit is also part of StrongFocus and WheelFocus, so testing the bit rules
        // those out too, while focus by click alone would pass.
        QVERIFY(!(target->focusPolicy() & Qt::TabFocus));
        // A client can ask for the action even though it is not offered, so both the press and a
        // real click are tried before the count is read.
        probe::press(node);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCOMPARE(taps, 0);
    }
};

// The .moc file is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
TESSARO_TEST(KitPressTest)
#include "kit_press_test.moc"
