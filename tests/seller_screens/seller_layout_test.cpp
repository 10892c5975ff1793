/*
 * Shows the seller's transaction and customer pages in real windows and fails on the layout faults
 * found in them. SellerLayoutTxPage builds the transaction page over a one-sale ledger, while the
 * customer pages come from contactpage::PageFixture, whose relations, ledger and overrides have to
 * be set before open(). Each page is waited for until its data has loaded, then goes through
 * expectWhole, which settles, photographs and checks it. The chat tab has a second test that
 * measures its column in the tab's own coordinates.
 */
#include "contact_page_fixture.h"
#include "sync/transaction_repo_fixture.h"

#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/seller/presentation/screens/transaction_detail_screen.h"
#include "features/seller/presentation/widgets/customer_chat_sms_tab.h"
#include "features/seller/presentation/widgets/transaction_add_actions.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

namespace {

// The seller's transaction page of a sale the buyer recorded, still unconfirmed: all four
// actions show.
struct SellerLayoutTxPage : synctest::RepoFixture {
    // Owns the screen through Qt's parent link, so screen is a plain pointer that nobody deletes
    // by hand. As a member it is destroyed before the RepoFixture base, so the widgets go before
    // the repository and client they use.
    QWidget window;
    TransactionDetailScreen *screen = nullptr;

    // Ends with a wait whose result is not looked at: a page that never loads shows up as an empty
    // shownTransaction(), which the test checks first.
    explicit SellerLayoutTxPage(int width) {
        window.resize(width, 844);
        // Two installments of 22750000 make up the whole 45500000, so the sale is consistent with
        // its plan.
        QJsonObject sale =
            synctest::record(31, QStringLiteral("B"), 45500000,
                             QJsonArray{synctest::installment(1, 22750000, QStringLiteral("2024-03-01T08:00:00Z")),
                                        synctest::installment(2, 22750000, QStringLiteral("2024-04-01T08:00:00Z"))});
        sale.insert(QStringLiteral("created_by_hash"), QStringLiteral("B"));
        sale.insert(QStringLiteral("description"),
                    QStringLiteral("خرید لوازم یدکی و سرویس دوره‌ای خودرو"));
        ledger.append(sale);
        // Both closures below hold their shared pointers by value, so the repository and the
        // remote source live as long as the screen may call them, even after this constructor has
        // returned.
        std::shared_ptr<TransactionRepository> shared = repo;
        auto remote = std::make_shared<SellerRemoteDataSource>(client);
        SmsReminderSheet::Sender sender = [remote](QString buyer, QDateTime due, double amount) {
            return remote->sendSmsReminder(std::move(buyer), std::move(due), amount);
        };
        screen = new TransactionDetailScreen(
            31, QStringLiteral("B"), std::nullopt, true, QStringLiteral("S"), [shared] { return shared; }, sender,
            &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window.show();
        processEventsUntil([this] { return !screen->isLoading() && screen->shownTransaction(); });
    }
    ~SellerLayoutTxPage() {
        // Waits for a running load to end while the window, the repository and the server are
        // still there; the destructor's body runs before any of them is destroyed.
        processEventsUntil([this] { return !screen->isLoading(); });
    }
};

// The customer "h1" with a name of two words and sales of every kind.
QJsonArray sellerLayoutLedger() {
    QJsonArray out;
    const QStringList kinds{QStringLiteral("service"), QStringLiteral("other"), QStringLiteral("goods"),
                            QStringLiteral("loan_taken")};
    // Gives ids 1 to 4, amounts from 45500000 to 48500000 and days 2026-09-20 to 2026-09-23. The
    // day is made by appending i to a 2, so the dates hold only while there are at most ten kinds.
    for (int i = 0; i < kinds.size(); ++i) {
        QJsonObject sale =
            synctest::record(i + 1, QStringLiteral("h1"), 45500000 + i * 1000000,
                             QJsonArray{synctest::installment(1, 22750000, QStringLiteral("2026-10-01T08:00:00Z"))},
                             QStringLiteral("2026-09-2%1T10:00:00").arg(i));
        sale.insert(QStringLiteral("business_type"), kinds.at(i));
        // Odd places become debit sales: "other" (1) and "loan_taken" (3). The two at even places
        // stay as record() made them.
        if (i % 2) sale = contactpage::typed(sale, QStringLiteral("debit"));
        out.append(sale);
    }
    return out;
}

// Saves the picture before checking, so a page that fails still leaves one to look at. The check
// returns from this helper alone, and a caller with more steps goes on after a failure.
void expectWhole(QWidget *root, const QString &shot) {
    layoutcheck::settleLayout();
    saveWindowShot(root, shot);
    const QStringList found = layoutcheck::faults(root);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

} // namespace

// The seller's pages at a phone's width and on the desktop: every child inside its parent,
// nothing drawn over anything else, no text cut where it could wrap.
class SellerLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { layoutcheck::useApplicationLook(); }

    // Six screens at two widths make twelve rows, named like "customer-chat at 390". A screen name
    // added here also needs its branch in the test, or it is checked as the plain customer page.
    void pagesFitTheirWindow_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        for (const char *screen : {"transaction", "customer", "customer-installments", "customer-credit",
                                   "customer-chat", "add-transaction-chooser"})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", screen, width) << QString::fromLatin1(screen) << width;
    }
    void pagesFitTheirWindow() {
        QFETCH(QString, screen);
        QFETCH(int, width);
        const QString shot = QStringLiteral("%1-%2").arg(screen).arg(width);
        // This page has a fixture of its own, so the row ends here and the customer fixture below
        // is not built for it.
        if (screen == QLatin1String("transaction")) {
            SellerLayoutTxPage page(width);
            QVERIFY(page.screen->shownTransaction());
            expectWhole(&page.window, shot);
            return;
        }
        contactpage::PageFixture f;
        f.relations = {contactpage::customer(QStringLiteral("h1"), QStringLiteral("علی رضایی"), QStringLiteral("u-h1"),
                                             QStringLiteral("A2"), 785)};
        f.ledger = sellerLayoutLedger();
        QVERIFY(f.open(QStringLiteral("h1"), QSize(width, 844)));
        ContactDetailScreen *page = f.page();
        // The header and its summary may both still be null just after opening, so the wait tests
        // them in that order before a tab is chosen.
        QVERIFY(processEventsUntil([&] { return page->header() && page->header()->summary(); }));
        if (screen == QLatin1String("customer-installments")) page->selectTab(ContactDetailScreen::installmentsTab);
        if (screen == QLatin1String("customer-credit")) page->selectTab(ContactDetailScreen::creditTab);
        if (screen == QLatin1String("customer-chat")) page->selectTab(ContactDetailScreen::chatTab);
        // Opens the chooser as a user would, from the actions bar. The wait assigns bar as it
        // polls, so bar is set once the wait has succeeded.
        if (screen == QLatin1String("add-transaction-chooser")) {
            TransactionAddActionsBar *bar = nullptr;
            QVERIFY(processEventsUntil(
                [&] { return (bar = f.shown<TransactionAddActionsBar>(QStringLiteral("transactionAddActions"))); }));
            bar->showAddTypeSheet();
            QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
            // The whole window is only photographed, and needs settling of its own because
            // expectWhole settles later. The layout check then covers the dialog's panel and not
            // the page behind it.
            layoutcheck::settleLayout();
            saveWindowShot(f.window(), shot + QStringLiteral("-window"));
            // The dialog's panel, with the content it holds.
            expectWhole(f.dialog()->content()->parentWidget(), shot);
            return;
        }
        QVERIFY(processEventsUntil([&] { return f.settled(); }));
        expectWhole(page, shot);
    }

    // The chat tab's column takes the width the tab has, up to its 760 (centred), and its
    // history fills the tab's height below the composer, as the other tabs fill theirs.
    void chatTabTakesTheTabsWidth_data() {
        QTest::addColumn<int>("width");
        for (const int width : {390, 1280}) QTest::addRow("%d", width) << width;
    }
    void chatTabTakesTheTabsWidth() {
        QFETCH(int, width);
        contactpage::PageFixture f;
        f.relations = {contactpage::customer(QStringLiteral("h1"), QStringLiteral("علی رضایی"), QStringLiteral("u-h1"),
                                             QStringLiteral("A2"), 785)};
        // Two SMS with the customer, the second long enough to wrap.
        std::shared_ptr<HttpClient> http = f.client;
        // Set before open(), so that the page's chat reads through the fixture's client and gets
        // the two messages scripted below.
        f.container.overrideWith(chatApiProvider, [http](Ref &) { return std::make_shared<ChatApi>(http); });
        // The id is taken from the list's size before appending, which gives 1 and 2. With total 2
        // and a page size of 20, this one answer holds the whole history.
        f.server.on("GET", "/api/v1/notifications/sms/logs", [](const RecordedRequest &) {
            QJsonArray items;
            for (const QString &text :
                 {QStringLiteral("قسط اسفند پرداخت شد"),
                  QStringLiteral("یادآوری: قسط دوم شما به مبلغ ۲۲٬۷۵۰٬۰۰۰ تومان فردا سررسید "
                                 "می‌شود؛ لطفاً پیش از موعد پرداخت کنید.")})
                items.append(QJsonObject{{QStringLiteral("id"), items.size() + 1},
                                         {QStringLiteral("sender_hash"), QStringLiteral("S")},
                                         {QStringLiteral("recipient_hash"), QStringLiteral("u-h1")},
                                         {QStringLiteral("status"), QStringLiteral("sent")},
                                         {QStringLiteral("payload_preview"), text},
                                         {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}});
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), 2},
                                                      {QStringLiteral("page"), 1},
                                                      {QStringLiteral("page_size"), 20}});
        });
        QVERIFY(f.open(QStringLiteral("h1"), QSize(width, 844)));
        ContactDetailScreen *page = f.page();
        page->selectTab(ContactDetailScreen::chatTab);
        // The tab page is asked for after chatTab is selected; the cast gives null if another kind
        // of page is showing.
        auto *tab = qobject_cast<CustomerChatSmsTab *>(page->currentTabPage());
        QVERIFY(tab);
        QVERIFY(processEventsUntil([&] { return !tab->isLoading(); }));
        expectWhole(page, QStringLiteral("customer-chat-width-%1").arg(width));

        QWidget *column = tab->findChild<QWidget *>(QStringLiteral("sms-column"));
        QVERIFY(column);
        // Mapped into the tab's coordinates, because the column's own position is relative to its
        // direct parent, which need not be the tab.
        const QRect box(column->mapTo(tab, QPoint(0, 0)), column->size());
        // 24 at the sides, 8 above and 16 below.
        const int expected = qMin(tab->width() - 48, 760);
        // A tab 390 wide leaves 390 - 48 = 342 for the column; one 1280 wide would leave 1232, so
        // the limit of 760 applies.
        QVERIFY2(box.width() == expected,
                 qPrintable(QStringLiteral("column %1 wide in a tab %2 wide").arg(box.width()).arg(tab->width())));
        // One pixel of slack is for whole-number centres: a column of 760 in a tab 1281 wide
        // starts at 260 and has its centre at 639, while the tab's is at 640.
        QVERIFY2(
            qAbs(box.center().x() - tab->rect().center().x()) <= 1,
            qPrintable(QStringLiteral("column at %1, tab's centre %2").arg(box.x()).arg(tab->rect().center().x())));
        QCOMPARE(box.top(), 8);
        // QRect::bottom() is the last row inside the box, hence the extra 1: in a tab 700 high the
        // column ends at row 683, with 16 rows free below it.
        QCOMPARE(box.bottom(), tab->height() - 1 - 16);
        // The composer and the history below it share the column's width and the history
        // reaches the column's foot.
        QCOMPARE(tab->composer()->width(), expected);
        QScrollArea *history = tab->historyArea();
        const QRect historyBox(history->mapTo(tab, QPoint(0, 0)), history->size());
        QCOMPARE(historyBox.width(), expected);
        QCOMPARE(historyBox.bottom(), box.bottom());
        // Each SMS card spans the list less 12 at either side.
        QCOMPARE(tab->items().size(), 2);
        // Measured against the viewport and not the scroll area, since a scroll bar may take width
        // from the viewport. A viewport of 342 gives cards of 318.
        const QList<QWidget *> cards = history->widget()->findChildren<QWidget *>(QStringLiteral("sms-card"));
        QCOMPARE(cards.size(), 2);
        for (QWidget *card : cards) QCOMPARE(card->width(), history->viewport()->width() - 24);
    }
};

// The moc include below has to stay in this file, because a class with Q_OBJECT is defined here
// and not in a header.
TESSARO_TEST(SellerLayoutTest)

#include "seller_layout_test.moc"
