/*
 * Checks what assistive technology can read and press while AppLockGate covers a page. A page of
 * known texts is built under the gate with a dialog over it, the lock is raised by signing in and
 * sending the application to the background and back, and the QAccessible tree is walked and its
 * interfaces called directly. Entering the PIN on the lock screen's keys then has to bring back
 * the same state. Both tests wait for the initialized state before they sign in, so the lock comes
 * from the return to the foreground.
 */
#include "app/app_lock_gate.h"
#include "app/app_lock_screen.h"
#include "lock_fixture.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace lock_accessibility {

// The texts double as search marks: each belongs to one kind of widget on the page or dialog, so
// finding one while locked tells which part is still being read.
const QString kRow = QStringLiteral("خرید خدمت · بستانکار، ۱۴۰۵/۰۹/۲۳، ۸۰۰٬۰۰۰ تومان");
const QString kTabs = QStringLiteral("تراکنش‌ها");
const QString kInstallments = QStringLiteral("اقساط");
const QString kSave = QStringLiteral("ذخیره یادداشت");
const QString kNote = QStringLiteral("یادداشت خریدار");
const QString kConfirm = QStringLiteral("تأیید پرداخت");

// Every node an assistive technology is shown below `node` (invisible ones left out), with
// all it says of itself.
void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0) {
    // An invisible node hides its whole subtree, and child() may return null. The depth limit ends
    // the walk should the tree ever lead back into itself.
    if (!node || node->state().invisible || depth > 60) return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), visit, depth + 1);
}

// Action names are included with the texts, so a node with no name that still offers a press does
// not pass as silent.
QString said(QAccessibleInterface *node) {
    QStringList parts;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        parts.append(node->text(t));
    if (QAccessibleActionInterface *actions = node->actionInterface()) parts.append(actions->actionNames());
    return parts.join(QLatin1Char('|'));
}

// The page of the buyer's seller: its two tabs, a long list in a scroll area, a note field
// and a button; a dialog stands over it, as one may when the application locks.
struct PageUnderLock {
    // The gate works with the fixture's container, so the LockFixture must outlive this object;
    // the tests declare it first, and it is therefore destroyed last.
    explicit PageUnderLock(LockFixture &f) {
        window = new QWidget;
        window->setObjectName(QStringLiteral("TessaroWindow"));
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(420, 780);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        SoftUnderlineTabs::Options options;
        options.labels = {kTabs, kInstallments};
        options.keys = {QStringLiteral("sellerTabTransactions"), QStringLiteral("sellerTabInstallments")};
        // The callback reads the member when a tab is pressed, not now, so it may be set up before
        // tabs is assigned on the next line.
        options.onChanged = [this](int index) { tabs->setSelectedIndex(index); };
        tabs = new SoftUnderlineTabs(options);
        column->addWidget(tabs);
        note = new QLineEdit(kNote);
        column->addWidget(note);
        save = new QPushButton(kSave);
        QObject::connect(save, &QPushButton::clicked, save, [this] { ++saves; });
        column->addWidget(save);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *rows = new QWidget;
        auto *list = new QVBoxLayout(rows);
        // Forty rows are far more than the 780-pixel window can show, which gives the scroll bar a
        // range to keep a position in.
        for (int i = 0; i < 40; ++i) list->addWidget(new StyledText(kRow));
        area->setWidget(rows);
        column->addWidget(area, 1);
        gate = new AppLockGate(f.container.get(), page);
        layout->addWidget(gate);
        window->show();
        dialogButton = new GlassFilledButton({.onTap = [this] { ++confirms; }, .label = kConfirm});
        OverlayHost::of(window)->openDialog(dialogButton);
    }
    // The window has no parent, so it is deleted here; the widgets placed in it go with it, and
    // the pointers below own nothing.
    ~PageUnderLock() { delete window; }

    // Null while unlocked. The tests use that as the sign of the lock state, and ask again each
    // time rather than keep the pointer.
    AppLockScreen *screen() const { return gate->lockScreen(); }

    QWidget *window;
    AppLockGate *gate;
    SoftUnderlineTabs *tabs;
    QLineEdit *note;
    QPushButton *save;
    QScrollArea *area;
    GlassFilledButton *dialogButton;
    // Both counters go up only in the press handlers, so a press that gets through the lock shows
    // here even if nothing visible changes.
    int saves = 0;
    int confirms = 0;
};

} // namespace lock_accessibility

// While the application is locked, assistive technology reads and presses nothing but the
// lock screen; the unlock gives the page back as it was.
class LockAccessibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingBehindTheLockIsReadOrPressed() {
        LockFixture f;
        lock_accessibility::PageUnderLock w(f);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
        QVERIFY(!w.screen());
        w.window->activateWindow();
        // The middle of the range differs from both ends, so a page rebuilt or scrolled back to
        // the top could not pass the later comparison.
        const int scrolled = w.area->verticalScrollBar()->maximum() / 2;
        QVERIFY(scrolled > 0);
        w.area->verticalScrollBar()->setValue(scrolled);
        w.note->setFocus(Qt::OtherFocusReason);
        // Unlocked, the page and the dialog are there for assistive technology.
        bool pageRead = false;
        lock_accessibility::walk(QAccessible::queryAccessibleInterface(w.window), [&](QAccessibleInterface *node) {
            pageRead = pageRead || lock_accessibility::said(node).contains(lock_accessibility::kConfirm);
        });
        // Shows that the walk does find texts. Without this, the absences checked under the lock
        // would also hold for a walk that reads nothing.
        QVERIFY(pageRead);

        f.signInWithPin();
        // The signals are emitted by hand to stand for leaving and coming back; the lock screen
        // appears some time after them, hence the wait below.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.screen()->isVisible(); }));
        processEventsFor(10);

        // The tree, from the window and from the application, holds the lock screen only.
        QStringList heard;
        QList<QWidget *> reached;
        const auto visit = [&](QAccessibleInterface *node) {
            heard.append(lock_accessibility::said(node));
            if (auto *widget = qobject_cast<QWidget *>(node->object())) reached.append(widget);
        };
        lock_accessibility::walk(QAccessible::queryAccessibleInterface(w.window), visit);
        // The application's own node is a second way in: it lists top-level windows, so a dialog
        // in a window of its own would be met here and not from w.window.
        lock_accessibility::walk(QAccessible::queryAccessibleInterface(qApp), visit);
        // The lock screen itself must be readable. The list row holds this digit too, but the loop
        // below rules the row out, so the digit can only come from the lock.
        QVERIFY(heard.join(QLatin1Char('\n')).contains(QStringLiteral("۱")));
        for (const QString &behind :
             {lock_accessibility::kRow, lock_accessibility::kTabs, lock_accessibility::kInstallments,
              lock_accessibility::kSave, lock_accessibility::kNote, lock_accessibility::kConfirm})
            QVERIFY2(!heard.join(QLatin1Char('\n')).contains(behind), qPrintable(behind));
        // isAncestorOf is false for the widget itself, so the lock screen is named beside its
        // descendants. The window is allowed as the root that holds it.
        for (QWidget *widget : std::as_const(reached))
            QVERIFY2(widget == w.window || widget == w.screen() || w.screen()->isAncestorOf(widget),
                     qPrintable(widget->metaObject()->className()));

        // Reached directly (an assistive technology that kept them from before), the widgets
        // behind say nothing, offer nothing, and their presses do nothing.
        const QList<QWidget *> behind{w.tabs->tab(1), w.save, w.note, w.dialogButton, w.area->widget()};
        for (QWidget *widget : behind) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(node);
            const QAccessible::State state = node->state();
            QVERIFY2(state.invisible || state.disabled, qPrintable(widget->metaObject()->className()));
            QAccessibleActionInterface *actions = node->actionInterface();
            QVERIFY2(!actions || actions->actionNames().isEmpty(), qPrintable(lock_accessibility::said(node)));
            // The actions are called although none is listed, since a caller that remembers the
            // names can still send them. The counters and the tab index below show whether they
            // had an effect.
            if (actions) {
                actions->doAction(QAccessibleActionInterface::pressAction());
                actions->doAction(QAccessibleActionInterface::setFocusAction());
            }
        }
        QVERIFY(QAccessible::queryAccessibleInterface(w.tabs->tab(1))->text(QAccessible::Name).isEmpty());
        QVERIFY(QAccessible::queryAccessibleInterface(w.dialogButton)->text(QAccessible::Name).isEmpty());
        // QTest delivers these events to the named widget itself, so lying under the lock screen
        // is not enough to stop them; the widgets must refuse input on their own.
        QTest::mouseClick(w.tabs->tab(1), Qt::LeftButton);
        QTest::keyClick(w.save, Qt::Key_Space);
        processEventsFor(10);
        QCOMPARE(w.tabs->selectedIndex(), 0);
        QCOMPARE(w.saves, 0);
        QCOMPARE(w.confirms, 0);
        QCOMPARE(w.note->text(), lock_accessibility::kNote);
        QVERIFY(w.screen()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w.screen());

        // The unlock gives the page back as it was: the same tab, scroll and text, the focus
        // where it stood, the dialog over it, and everything read and pressed again.
        for (const QChar digit : QStringLiteral("1234"))
            w.screen()->findChild<QAbstractButton *>(QStringLiteral("pinKey_") + digit)->click();
        // The fourth digit submits the PIN without a further key, and the gate then drops the lock
        // screen.
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        processEventsFor(10);
        QCOMPARE(w.tabs->selectedIndex(), 0);
        QCOMPARE(w.area->verticalScrollBar()->value(), scrolled);
        QCOMPARE(w.note->text(), lock_accessibility::kNote);
        // The focus had moved to the lock screen, so the gate has to remember the field and hand
        // the focus back.
        QCOMPARE(QApplication::focusWidget(), w.note);
        QVERIFY(OverlayHost::of(w.window)->topRoute());
        QVERIFY(w.save->isEnabled() && w.tabs->tab(1)->isEnabled() && w.dialogButton->isEnabled());
        QStringList after;
        lock_accessibility::walk(QAccessible::queryAccessibleInterface(w.window),
                                 [&](QAccessibleInterface *node) { after.append(lock_accessibility::said(node)); });
        QVERIFY(after.join(QLatin1Char('\n')).contains(lock_accessibility::kConfirm));
        // Asked for anew after the unlock, since the interface used under the lock offered no
        // actions.
        QAccessibleInterface *confirm = QAccessible::queryAccessibleInterface(w.dialogButton);
        QVERIFY(confirm->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        confirm->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one: the press just made works, and the one sent during the lock was not held
        // back and delivered later.
        QCOMPARE(w.confirms, 1);
    }

    // An assistive technology keeps what it was told by id (as the AT-SPI bridge does): the
    // focused field's description from before the lock reads nothing and sets nothing while
    // locked, and the field reads again after the unlock.
    void aFieldDescribedBeforeTheLockReadsNothing() {
        LockFixture f;
        lock_accessibility::PageUnderLock w(f);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
        w.window->activateWindow();
        w.note->setFocus(Qt::OtherFocusReason);
        // Only the id is carried over the lock. The interface pointer stays inside the block
        // below, as it may no longer be valid once the lock is up.
        QAccessible::Id kept = 0;
        {
            QAccessibleInterface *before = QAccessible::queryAccessibleInterface(w.note);
            QCOMPARE(before->text(QAccessible::Value), lock_accessibility::kNote);
            QVERIFY(before->editableTextInterface()); // the toolkit's: it sets the text too
            kept = QAccessible::uniqueId(before);
        }

        f.signInWithPin();
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.screen()->isVisible(); }));
        processEventsFor(10);

        // Through the id kept from before, and asked afresh, the field takes and says nothing.
        const QString typed = QStringLiteral("۱۲۳۴");
        // Tries every way of writing before it reads, so a write that got through would show in
        // the texts read back or in the field itself. An empty result means silence.
        const auto heard = [&](QAccessibleInterface *node) {
            QStringList out;
            // An id that no longer leads to an interface counts as silent too.
            if (!node) return out;
            node->setText(QAccessible::Value, typed);
            if (QAccessibleEditableTextInterface *edit = node->editableTextInterface()) {
                edit->insertText(0, typed);
                edit->replaceText(0, 1, typed);
                edit->deleteText(0, 1);
            }
            for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                out.append(node->text(t));
            if (QAccessibleTextInterface *text = node->textInterface())
                out.append(text->text(0, text->characterCount()));
            // Empty answers are dropped, so the checks below can demand an empty list and print
            // whatever is left.
            out.removeAll(QString());
            return out;
        };
        const QStringList throughKept = heard(QAccessible::accessibleInterface(kept));
        // The field's own text is compared after each of the two routes, so a change is tied to
        // the route that made it.
        QCOMPARE(w.note->text(), lock_accessibility::kNote);
        QVERIFY2(throughKept.isEmpty(), qPrintable(throughKept.join(QLatin1Char('|'))));
        const QStringList askedAfresh = heard(QAccessible::queryAccessibleInterface(w.note));
        QCOMPARE(w.note->text(), lock_accessibility::kNote);
        QVERIFY2(askedAfresh.isEmpty(), qPrintable(askedAfresh.join(QLatin1Char('|'))));

        for (const QChar digit : QStringLiteral("1234"))
            w.screen()->findChild<QAbstractButton *>(QStringLiteral("pinKey_") + digit)->click();
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        processEventsFor(10);
        // Reading and editing must both return: a field left silent after the unlock would be lost
        // to its user.
        QAccessibleInterface *after = QAccessible::queryAccessibleInterface(w.note);
        QCOMPARE(after->text(QAccessible::Value), lock_accessibility::kNote);
        QVERIFY(after->editableTextInterface());
        QVERIFY(!after->state().invisible);
    }
};

// As with any Q_OBJECT class in a .cpp file, the .moc include has to follow the class.
TESSARO_TEST(LockAccessibilityTest)
#include "lock_accessibility_test.moc"
