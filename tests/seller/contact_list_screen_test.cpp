/*
 * Drives the customer list screen, alone in a window or inside the app's router, over relations
 * that the kit serves. A test fills the kit, opens the screen and waits for the list or the empty
 * view, then acts through widgets found by object name. It checks the rows shown, the state of the
 * list provider and how many requests were sent, which tells a fresh read from narrowing in
 * memory. Screen updates arrive through the event loop, so most checks are preceded by a wait.
 */
#include "seller_kit.h"

#include "app/app_router.h"
#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/cached_views.h"
#include "features/seller/presentation/screens/contact_detail_screen.h"
#include "features/seller/presentation/screens/contact_list_screen.h"
#include "features/seller/presentation/screens/seller_shell_screen.h"
#include "features/seller/presentation/seller_texts.h"
#include "shared/navigation/adaptive_nav_shell.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/row_readout.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace sellertest;

namespace {

// The customer list screen in a window of the given size, over the kit's registry.
struct ScreenFixture {
    // Declared before the screen, so it is destroyed after it: the screen holds a pointer to the
    // kit's container.
    SellerKit kit;
    std::unique_ptr<ContactListScreen> screen;

    // The tests fill the kit before calling this, because the opened screen reads the relations. A
    // width of 1000 gives the wide layout, 800 the narrow one.
    void open(int width, int height = 700) {
        screen = std::make_unique<ContactListScreen>(&kit.container);
        screen->resize(width, height);
        screen->show();
    }
    // Hidden lists of the same name may exist beside the shown one, so the first one visible
    // within the screen is taken. Gives null while another view, such as the empty one, stands in
    // its place.
    PaginatedListViewBase *list() const {
        auto lists = screen->findChildren<PaginatedListViewBase *>(QStringLiteral("contactList"));
        for (auto *l : lists)
            if (l->isVisibleTo(screen.get())) return l;
        return nullptr;
    }
    bool listShown() {
        return processEventsUntil([this] { return list() != nullptr; });
    }
    // The same rule for any widget: a hidden one counts as absent, which lets tests assert that a
    // layout does not show something.
    template<typename W = QWidget>
    W *visible(const QString &name) const {
        for (W *w : screen->findChildren<W *>(name))
            if (w->isVisibleTo(screen.get())) return w;
        return nullptr;
    }
    bool emptyShown() {
        return processEventsUntil([this] { return visible(QStringLiteral("contactListEmpty")); });
    }
    // Covers the rows of the current page only, and is empty when no list is shown.
    QStringList rowTexts() const {
        QStringList out;
        if (PaginatedListViewBase *l = list())
            for (QWidget *row : l->rowWidgets()) out.append(KitAccessibility::visibleText(row));
        return out;
    }
    // Counts the customers left after search and filter on all pages, not the rows on screen:
    // twelve customers give 12 although a page holds ten. Without a list it gives 0.
    int shownItems() const { return list() ? list()->itemCount() : 0; }
    // The topmost dialog, or null when none is open.
    GlassModalRoute *route() const { return OverlayHost::of(screen.get())->topRoute(); }
    QWidget *inDialog(const QString &name) const {
        GlassModalRoute *r = route();
        return r ? r->findChild<QWidget *>(name) : nullptr;
    }
    // Presses a dialog's button (a kit button or a chip) by object name.
    bool pressInDialog(const QString &name) {
        // A missing widget fails both casts and gives false, so wrapping the call in QVERIFY also
        // checks that the button exists.
        QWidget *w = inDialog(name);
        if (auto *b = qobject_cast<AppButton *>(w))
            b->press();
        else if (auto *a = qobject_cast<QAbstractButton *>(w))
            a->click();
        else
            return false;
        // Lets the press take effect before the caller looks at the result.
        QCoreApplication::processEvents();
        return true;
    }
    // The dialog's task runs detached, so the test can press its buttons. The result of the wait
    // is dropped: if the dialog never came, the next pressInDialog returns false and fails the
    // test.
    void openFilter() {
        runDetached(screen->showFilterDialog());
        processEventsUntil([this] { return inDialog(QStringLiteral("contactFilterDialog")); });
    }
};

// Takes the number from a line such as "VmRSS: 5120 kB": the label's six characters are cut off,
// the rest is trimmed and split at the blank, which leaves 5120. Gives -1 where the file or the
// line does not exist.
qint64 residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// The customer list screen against stand-in relations.
class ContactListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. The switch is static, so cleanup turns it on again
    // for whatever runs afterwards in the same process.
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    void twentyFiveCustomersInThreePages() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(25);
        // The second to fifth customers get names that are no use to a reader: none, a generic
        // word, a piece of hash and the mark of a deleted account.
        f.kit.relations[1] = relation(QStringLiteral("h2"), QString());
        f.kit.relations[2] = relation(QStringLiteral("h3"), QStringLiteral("کاربر"));
        f.kit.relations[3] = relation(QStringLiteral("h4"), QStringLiteral("0a1b2c3d"));
        f.kit.relations[4] = relation(QStringLiteral("h5"), QStringLiteral("__ACCOUNT_DELETED__"));
        f.open(1000);
        QVERIFY(f.listShown());
        PaginatedListViewBase *list = f.list();
        QVERIFY(list->isPagerShown());
        QList<int> pageSizes;
        for (int page = 1; page <= list->totalPages(); ++page) {
            list->goToPage(page);
            // Read straight after the page change, without turning the event loop: the rows exist
            // at once, and only their contents may come later.
            pageSizes.append(int(list->rowWidgets().size()));
            // The balance can arrive after the row, so each page is given time until all its rows
            // show it.
            QVERIFY(processEventsUntil([&] {
                const QStringList texts = f.rowTexts();
                return std::all_of(texts.begin(), texts.end(),
                                   [](const QString &t) { return t.contains(SellerTexts::settled); });
            }));
        }
        // 25 customers at ten a page: two full pages and five left over.
        QCOMPARE(pageSizes, QList<int>({10, 10, 5}));
        list->goToPage(1);
        QVERIFY(processEventsUntil([&] { return f.rowTexts().value(0).contains(SellerTexts::settled); }));
        const QStringList first = f.rowTexts();
        // Rows 1 to 4, counted from 0, are the four customers renamed above; each must show the
        // fallback name instead.
        for (int i = 1; i <= 4; ++i)
            QVERIFY2(first[i].contains(SellerTexts::customerFallbackName), qPrintable(first[i]));
    }

    void phoneInPersianDigitsLeftToRight_data() {
        QTest::addColumn<int>("width");
        // The same label has to come out right in both layouts, and the width alone picks the
        // layout.
        QTest::newRow("table row") << 1000;
        QTest::newRow("card") << 800;
    }
    void phoneInPersianDigitsLeftToRight() {
        QFETCH(int, width);
        ScreenFixture f;
        f.kit.relations = {relation(QStringLiteral("h1"), QStringLiteral("مریم"), QStringLiteral("09121234567"))};
        f.open(width);
        QVERIFY(f.listShown());
        auto *phone = f.visible<StyledText>(QStringLiteral("contactPhone"));
        QVERIFY(phone);
        // The relation holds the number in ASCII digits; only the display turns them into Persian
        // ones.
        QCOMPARE(phone->text(), QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"));
        // Set on the label itself, so the number keeps its order within a right-to-left page.
        QCOMPARE(phone->textDirection(), Qt::LeftToRight);
    }

    // Tab on a customer says what the row shows, as a card at a phone's width as in the
    // desktop table: the name, the phone, the state of the account and the grade.
    void aCustomerIsHeardWithWhatItsRowShows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shownPhone");
        QTest::newRow("card 390, phone") << 390 << QStringLiteral("09121234567") << QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷");
        QTest::newRow("card 390, no phone") << 390 << QString() << QString();
        QTest::newRow("table 1280, phone") << 1280 << QStringLiteral("09121234567") << QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷");
        QTest::newRow("table 1280, no phone") << 1280 << QString() << QString();
    }
    void aCustomerIsHeardWithWhatItsRowShows() {
        QFETCH(int, width);
        QFETCH(QString, phone);
        QFETCH(QString, shownPhone);
        ScreenFixture f;
        f.kit.relations = {relation(QStringLiteral("h1"), QStringLiteral("مریم"), phone)};
        f.open(width, 844);
        QVERIFY(f.listShown());
        QWidget *row = nullptr;
        // Assigns the row inside the condition, so the pointer is ready for use once the wait
        // succeeds.
        QVERIFY(processEventsUntil([&] { return (row = f.visible(QStringLiteral("contact-h1"))) != nullptr; }));
        QAccessibleInterface *target = readout::target(row);
        QVERIFY(target);
        const QString heard = readout::heard(target);
        // For the rows without a phone the last text is empty, and any text contains the empty
        // one, so those rows ask for the other three only.
        for (const QString &said : {QStringLiteral("مریم"), SellerTexts::settled, QStringLiteral("B1"), shownPhone})
            QVERIFY2(heard.contains(said), qPrintable(heard));
        // The reverse check: nothing the row shows may be missing from what is heard. The message
        // lists whatever was left out.
        QVERIFY2(readout::unheard(row, target).isEmpty(), qPrintable(readout::unheard(row, target).join(" | ")));
        // The row's own buttons are read as buttons of their own, not inside its name.
        QVERIFY2(!heard.contains(S::viewDetails) && !heard.contains(S::moreContactOptions), qPrintable(heard));
    }

    void typingNarrowsAtEachKeystrokeWithoutARequest() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(3);
        // The odd one out: its number starts with 0935, so it drops out of the list once 091 has
        // been typed.
        f.kit.relations.append(relation(QStringLiteral("x"), QStringLiteral("نادر"), QStringLiteral("09351112233")));
        f.open(1000);
        QVERIFY(f.listShown());
        QCOMPARE(f.shownItems(), 4);
        // Taken after the first load, so any request caused by typing would raise the count.
        const int requests = f.kit.relationRequests();
        auto *field = f.visible<QLineEdit>(QStringLiteral("contactSearchField"));
        QVERIFY(field);
        // Each key with the number of customers left. A blank or the first two digits still match
        // all four, the third digit leaves three, and a blank at the end changes nothing. The keys
        // are Persian digits while the stored phones are ASCII, so the search has to treat both as
        // equal.
        const QList<QPair<QString, int>> steps{{" ", 4}, {"۰", 4}, {"۹", 4}, {"۱", 3}, {"۲", 3}, {" ", 3}};
        for (const auto &[key, count] : steps) {
            field->insert(key); // one keystroke (the test kit types ASCII only)
            QVERIFY(processEventsUntil([&] { return f.shownItems() == count; }));
        }
        // The field keeps the blanks as typed; they are ignored only in the matching.
        QCOMPARE(f.screen->searchText(), QStringLiteral(" ۰۹۱۲ "));
        // The narrowing happens on the customers already loaded.
        QCOMPARE(f.kit.relationRequests(), requests);
    }

    // A cache flush drops the list holder: the list is read again behind the one shown, and
    // the search typed and the filter chosen still narrow it.
    void rebuiltListKeepsTheSearchAndTheFilter() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(12);
        f.open(1000);
        QVERIFY(f.listShown());
        f.visible<QLineEdit>(QStringLiteral("contactSearchField"))->setText(QStringLiteral("خریدار 1"));
        QVERIFY(processEventsUntil([&] { return f.shownItems() == 4; })); // 1, 10, 11, 12
        // Kept to compare later: the same pointer shows that the list widget was never replaced.
        PaginatedListViewBase *shown = f.list();
        const int requests = f.kit.relationRequests();
        // The API's own cache goes first; otherwise the rebuilt view could be served from it and
        // send no request.
        UserRelationsApi::invalidateAllCache();
        invalidateCachedView(f.kit.container, CachedView::contactList);
        QVERIFY(processEventsUntil([&] { return f.kit.relationRequests() == requests + 1; }));
        // The view's value is read below, so the reload must have finished first.
        QVERIFY(processEventsUntil([&] { return !f.kit.list().isLoading(); }));
        // The holder is new, so the search must have been handed on to it.
        QCOMPARE(f.kit.list().value()->query, QStringLiteral("خریدار 1"));
        QCOMPARE(f.list(), shown); // no skeleton came between
        QCOMPARE(f.shownItems(), 4);
    }

    void filterDialogApplyClearAndClose() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(12);
        f.open(1000);
        QVERIFY(f.listShown());

        f.openFilter();
        // All twelve customers are settled, so filtering for debtors leaves none and the empty
        // view replaces the list.
        QVERIFY(f.pressInDialog(QStringLiteral("filterChip-debtor")));
        QVERIFY(f.pressInDialog(QStringLiteral("dialogApply")));
        QVERIFY(f.emptyShown());
        QVERIFY(KitAccessibility::visibleText(f.visible(QStringLiteral("contactListEmpty")))
                    .contains(SellerTexts::noCustomers));

        f.openFilter();
        // Clearing applies at once: the list is back and the filter reset without pressing apply.
        QVERIFY(f.pressInDialog(QStringLiteral("dialogClear")));
        QVERIFY(f.listShown());
        QCOMPARE(f.shownItems(), 12);
        QCOMPARE(f.kit.list().value()->filter, ContactListState::kAll);

        f.openFilter();
        // A chip chosen and then closed without apply must leave the filter as it was.
        QVERIFY(f.pressInDialog(QStringLiteral("filterChip-creditor")));
        QVERIFY(f.pressInDialog(QStringLiteral("dialogClose")));
        QVERIFY(processEventsUntil([&] { return !f.route(); }));
        QCOMPARE(f.kit.list().value()->filter, ContactListState::kAll);
        QCOMPARE(f.shownItems(), 12);
    }

    void searchDialogOfTheNarrowLayout() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(12);
        // At this width the page has no search field of its own, so the search goes through a
        // dialog.
        f.open(800);
        QVERIFY(f.listShown());
        runDetached(f.screen->showSearchDialog());
        QVERIFY(processEventsUntil([&] { return f.inDialog(QStringLiteral("searchDialogField")); }));
        auto *field = qobject_cast<QLineEdit *>(f.inDialog(QStringLiteral("searchDialogField")));
        // Of the twelve names only number 11 contains this text. The blanks around it are dropped
        // before the query is stored.
        field->setText(QStringLiteral(" خریدار 11 "));
        QVERIFY(f.pressInDialog(QStringLiteral("dialogApply")));
        QVERIFY(processEventsUntil([&] { return f.shownItems() == 1; }));
        QCOMPARE(f.kit.list().value()->query, QStringLiteral("خریدار 11"));
        // Its button now shows the search as active.
        auto *buttons = f.visible<TessaroSearchFilterButtons>(QStringLiteral("contactSearchFilterButtons"));
        // Looked up again on each turn, because the buttons may be rebuilt after the search and an
        // earlier pointer would then be stale.
        QVERIFY(processEventsUntil([&] {
            buttons = f.visible<TessaroSearchFilterButtons>(QStringLiteral("contactSearchFilterButtons"));
            return buttons && TessaroSearchFilterButtons::isButtonActive(buttons->button(0));
        }));
    }

    void failedFirstPageShowsAnEmptyListAndReloadAsksAgain() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(3);
        // Set before opening, so the very first read fails.
        f.kit.relationsStatus = 500;
        f.open(1000);
        QVERIFY(f.emptyShown());
        // A failed first read is shown as an empty list, not as an error view.
        QVERIFY(!f.visible(QStringLiteral("contactListError")));
        const int requests = f.kit.relationRequests();
        // The server answers again from here on, but the screen asks only when the button is
        // pressed.
        f.kit.relationsStatus = 200;
        auto *reload = f.visible<QAbstractButton>(QStringLiteral("contactRefreshButton"));
        QVERIFY(reload);
        QCOMPARE(reload->toolTip(), SellerTexts::reload);
        reload->click();
        // Exactly one more request: a press must not ask twice.
        QVERIFY(processEventsUntil([&] { return f.kit.relationRequests() == requests + 1; }));
        QVERIFY(f.listShown());
        QCOMPARE(f.shownItems(), 3);
    }

    void pullingTheListOrF5ReadsItAgain() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(3);
        f.open(1000);
        QVERIFY(f.listShown());
        PaginatedListViewBase *shown = f.list();
        // The refresh control is looked up from the list's parent, not inside the list.
        auto *pull = shown->parentWidget()->findChild<PullToRefresh *>();
        QVERIFY(pull);
        const int requests = f.kit.relationRequests();
        // Changed before the refresh, so a count of 5 can come only from a new read.
        f.kit.relations = numberedRelations(5);
        // Called directly in place of the drag, which is not what this test is about.
        pull->refresh();
        QVERIFY(processEventsUntil([&] { return f.shownItems() == 5; }));
        QCOMPARE(f.kit.relationRequests(), requests + 1);
        QCOMPARE(f.list(), shown); // the list stayed while it was read again
        // F5 from the search field does the same.
        auto *field = f.visible<QLineEdit>(QStringLiteral("contactSearchField"));
        // A field can take the keyboard focus only in an active window, so the window is activated
        // before the key is sent.
        f.screen->activateWindow();
        field->setFocus();
        QVERIFY(processEventsUntil([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_F5);
        QVERIFY(processEventsUntil([&] { return f.kit.relationRequests() == requests + 2; }));
    }

    void wideAndNarrowLayouts() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(3);
        f.open(1000);
        QVERIFY(f.listShown());
        QVERIFY(f.screen->isWideLayout());
        auto *add = f.visible<GlassFilledButton>(QStringLiteral("contactAddButton"));
        QVERIFY(add);
        QCOMPARE(add->label(), SellerTexts::addCustomer);
        // The header is waited for, since it may appear later than the list.
        QVERIFY(processEventsUntil([&] { return f.visible<DesktopRecordRow>(QStringLiteral("contactListHeader")); }));
        // The join fixes the order of the columns as well as their titles.
        QCOMPARE(KitAccessibility::visibleText(f.visible(QStringLiteral("contactListHeader"))),
                 QStringList({SellerTexts::headerCustomer, SellerTexts::headerPhone, SellerTexts::headerBalance,
                              SellerTexts::headerCredit})
                     .join(QStringLiteral("، ")));
        QVERIFY(!f.visible(QStringLiteral("contactAddCta")));

        f.screen->resize(800, 700);
        // Waits for both the switch and the new layout's list, since the checks below use the
        // list.
        QVERIFY(processEventsUntil([&] { return !f.screen->isWideLayout() && f.listShown(); }));
        // The narrow layout drops the header and the search field, and has the pair of search and
        // filter buttons in their place.
        QVERIFY(!f.visible(QStringLiteral("contactListHeader")));
        QVERIFY(f.visible<TessaroSearchFilterButtons>(QStringLiteral("contactSearchFilterButtons")));
        QVERIFY(!f.visible(QStringLiteral("contactSearchField")));
        auto *cta = f.visible<TessaroPrimaryCta>(QStringLiteral("contactAddCta"));
        QVERIFY(cta);
        QCOMPARE(cta->labelText()->text(), SellerTexts::addCustomer);
        // The call to action stands at the foot, below the list.
        QVERIFY(cta->mapTo(f.screen.get(), QPoint()).y() > f.list()->mapTo(f.screen.get(), QPoint()).y());
    }

    void shellDestinationsAndReturnToTheCustomerList() {
        SellerKit kit;
        kit.relations = numberedRelations(3);
        // Holds a slash, a question mark and a hash sign, each of which would split a path if it
        // went in unescaped.
        kit.relations.append(relation(QStringLiteral("a/b?c#d"), QStringLiteral("نشانی")));
        // The customer's page reads the ledger: none here.
        kit.container.overrideWith(ledgerSyncServiceProvider,
                                   [](Ref &) { return std::shared_ptr<LedgerSyncService>(); });
        // The screens made by the router get their container from here, so it is set before the
        // router is created. The inner block destroys the router before the pointer is cleared.
        AppContainer::instance().container = &kit.container;
        {
            auto router = createAppRouter();
            router->view()->resize(1280, 800);
            router->view()->show();
            // Starts on a customer's page, so the sidebar click below has to lead back from it to
            // the list.
            QVERIFY(
                QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/seller/contacts/h1"))));
            auto *shell = router->view()->findChild<SellerShellScreen *>();
            QVERIFY(shell);
            QStringList labels;
            for (const AppNavDestination &d : SellerShellScreen::destinations()) labels.append(d.label);
            QCOMPARE(labels, QStringList({"خانه", "مشتریان", "تراکنش‌ها", "گزارش‌ها", "تنظیمات"}));
            AdaptiveNavShell *nav = shell->navShell();
            // Destinations count from 0, so item 1 is the customers entry.
            QVERIFY(
                processEventsUntil([&] { return nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem1")); }));
            nav->findChild<QAbstractButton *>(QStringLiteral("sidebarItem1"))->click();
            QVERIFY(
                processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/seller/contacts"); }));
            auto *list = qobject_cast<ContactListScreen *>(router->currentScreen());
            QVERIFY(list);
            // A card opens its customer under the exact hash, whatever characters it holds.
            DesktopRecordRow *row = nullptr;
            // The card may appear some time after the page does, so the search is repeated until a
            // visible one is found.
            QVERIFY(processEventsUntil([&] {
                for (auto *card : list->findChildren<CounterpartyRelationCard *>(QStringLiteral("contact-a/b?c#d")))
                    if (card->isVisible()) row = card->findChild<DesktopRecordRow *>();
                return row != nullptr;
            }));
            row->tap();
            // In the path the slash becomes %2F, the question mark %3F and the hash sign %23, so
            // the customer stays a single segment.
            QVERIFY(processEventsUntil(
                [&] { return router->currentLocation() == QStringLiteral("/seller/contacts/a%2Fb%3Fc%23d"); }));
            auto *detail = qobject_cast<ContactDetailScreen *>(router->currentScreen());
            QVERIFY(detail);
            // The screen gets the hash back decoded, exactly as the relation holds it.
            QCOMPARE(detail->hash(), QStringLiteral("a/b?c#d"));
            QVERIFY(processEventsUntil([&] { return detail->contact().has_value(); }));
        }
        // The kit lives on the stack of this test, so the shared pointer to its container must not
        // outlast it.
        AppContainer::instance().container = nullptr;
    }

    // Measures the list of 2,000 customers: the time from opening the screen to the first
    // page on screen, and the process's resident memory. Only a page of rows is built.
    void twoThousandCustomersBuildOnePage() {
        ScreenFixture f;
        f.kit.relations = numberedRelations(2000);
        // Measured once the relations exist, so the data of 2,000 customers is already part of the
        // first figure.
        const qint64 before = residentKilobytes();
        QElapsedTimer timer;
        timer.start();
        f.open(1000);
        // Has a longer limit than the other waits, so a slow machine does not fail the test.
        QVERIFY(processEventsUntil([&] { return f.list() && !f.list()->rowWidgets().isEmpty(); }, 30000));
        const qint64 shownMs = timer.elapsed();
        PaginatedListViewBase *list = f.list();
        QCOMPARE(list->itemCount(), 2000);
        // 2,000 customers at ten a page.
        QCOMPARE(list->totalPages(), 200);
        // Rows of an earlier page are deleted through posted events, which would not have run yet.
        // Handling them first makes the count show what really stays alive.
        const auto builtCards = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // rows of a page left behind
            return f.list()->findChildren<CounterpartyRelationCard *>().size();
        };
        QCOMPARE(list->rowWidgets().size(), 10);
        QCOMPARE(builtCards(), 10);
        // Jumps from the first page to the last: the 198 pages between must not leave rows behind.
        list->goToPage(200);
        QCOMPARE(list->rowWidgets().size(), 10);
        QCOMPARE(builtCards(), 10);
        // Only reported, with no limit checked, because time and memory depend on the machine.
        qInfo("2000 customers: list shown after %lld ms; resident memory %lld kB (%lld kB before opening)", shownMs,
              residentKilobytes(), before);
    }
};

// The generated moc code is included after the class, since a Q_OBJECT class declared in a .cpp is
// not visible to it otherwise.
TESSARO_TEST(ContactListScreenTest)
#include "contact_list_screen_test.moc"
