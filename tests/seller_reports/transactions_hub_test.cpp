/*
 * Checks how the ledger's rows are searched, ordered, paged and exported, first on plain lists and
 * then on the hub screens with a scripted server behind them. The plain checks build rows with
 * tx() and compare ids or positions in order. The screen checks mostly follow one path: fill the
 * ledger, call open(), wait on loaded(), then act on list() and read back its rows, its message or
 * the snack bar. Qt Test runs a slot once for each row that the slot of the same name ending in
 * _data gives it.
 */
#include "reports_kit.h"

#include "core/async/detached.h"
#include "core/export/transactions_csv_export.h"
#include "features/buyer/presentation/screens/buyer_transactions_hub_screen.h"
#include "features/seller/presentation/screens/seller_transactions_screen.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"

#include <QFile>
#include <QTest>

using namespace reportstest;

namespace {

// The hash follows from the id: tx(2, ...) carries H2, and a phone filed under "H2" belongs to it.
// An empty name or description is not assigned, so the field stays as Transaction makes it.
Transaction tx(qint64 id, double amount, const QString &name,
               const QDateTime &date = QDateTime(QDate(2024, 3, 1), QTime(9, 0)), const QString &description = {}) {
    Transaction t;
    t.id = id;
    t.amount = amount;
    t.counterpartyHash = QStringLiteral("H%1").arg(id);
    if (!name.isEmpty()) t.counterpartyName = name;
    if (!description.isEmpty()) t.description = description;
    t.transactionDate = date;
    return t;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which rows
// were found.
QList<qint64> idsOf(const QList<Transaction> &list) {
    QList<qint64> out;
    for (const Transaction &t : list) out.append(t.id);
    return out;
}

// Owns the hub on top of the kit's container. The hub is the last member and so is destroyed
// first, while the dialog stub and the container it was given still exist.
struct HubFixture : ReportsKit {
    SaveDialogStub dialogs;
    std::unique_ptr<SellerTransactionsHubScreen> hub;

    void open(int width = 480) {
        hub = std::make_unique<SellerTransactionsHubScreen>(&container);
        hub->resize(width, 800);
        hub->show();
    }
    // Null while the quick tab is shown, and another list may stand here after a change of tab, so
    // it is asked for on each use instead of being kept.
    SellerTransactionsScreen *list() const { return hub->transactionsList(); }
    // Loading is over when there are rows or a message in their place. Accepting either lets a
    // test with an empty ledger go on instead of running into the time limit.
    bool loaded() {
        return processEventsUntil(
            [this] { return list() && (!list()->shownTransactions().isEmpty() || !list()->emptyMessage().isEmpty()); });
    }
    // Opens a dialog of the list and presses `steps` in it, in order (object names; a
    // chip or button by its kind).
    void runDialog(bool order, const QStringList &steps) {
        // The task is started without waiting for it, because the steps below have to be pressed
        // while the dialog is still open.
        runDetached(order ? list()->showFilterDialog() : list()->showSearchDialog());
        GlassModalRoute *route = awaitTopRoute(hub.get());
        // A check that fails here returns from this helper, not from the test that called it.
        QVERIFY(route);
        for (const QString &step : steps) {
            QWidget *w = route->findChild<QWidget *>(step);
            QVERIFY2(w, qPrintable(step));
            if (auto *b = qobject_cast<AppButton *>(w))
                b->press();
            else
                qobject_cast<QAbstractButton *>(w)->click();
            // Each press is handled before the next name is looked up, so a chip's choice is in
            // place when dialogApply is pressed.
            QCoreApplication::processEvents();
        }
        // The route has to be gone before a caller reads the result. The round of events after it
        // gives the code waiting on the dialog a turn to apply the choice to the list.
        processEventsUntil([&] { return OverlayHost::of(hub.get())->topRoute() == nullptr; });
        QCoreApplication::processEvents();
    }
    QString snack() { return awaitSnackMessage(hub.get()); }
};

} // namespace

// The transactions hub and its ledger list over the stand-in server.
class TransactionsHubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ids are expected newest first: row 3 is dated 2 March, rows 1 and 2 share 1 March and the
    // higher id goes ahead. A query that leaves nothing to look for therefore gives 3, 2, 1.
    void searchMatches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        // Found because the name and the amount of row 1 stand next to each other in what is
        // searched, as in "ali500".
        QTest::newRow("fields run together") << QStringLiteral("ali5") << QList<qint64>{1};
        QTest::newRow("upper case") << QStringLiteral("ALI") << QList<qint64>{1};
        QTest::newRow("grouped with commas") << QStringLiteral("1,500,000") << QList<qint64>{2};
        QTest::newRow("Persian digits and separator") << QStringLiteral("۱٬۵۰۰٬۰۰۰") << QList<qint64>{2};
        // The amount 1234.5 is searched as 1235. Rounding half to even would make it 1234, and
        // this query would miss the row.
        QTest::newRow("rounded half away from zero") << QStringLiteral("1235") << QList<qint64>{3};
        // The phone is given as +989123456789, so a match needs the Persian digits read as plain
        // ones and the number found in its local form, which begins with 0912.
        QTest::newRow("phone in Persian digits") << QStringLiteral("۰۹۱۲") << QList<qint64>{2};
        QTest::newRow("international phone") << QStringLiteral("+98 912 345 6789") << QList<qint64>{2};
        QTest::newRow("only spaces") << QStringLiteral("   ") << QList<qint64>{3, 2, 1};
        // Brackets are dropped from a query. With nothing left it counts as no query, not as a
        // query without a match.
        QTest::newRow("only removed characters") << QStringLiteral("()") << QList<qint64>{3, 2, 1};
        QTest::newRow("no match") << QStringLiteral("zzz") << QList<qint64>{};
    }
    void searchMatches() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        const QList<Transaction> ledger{tx(1, 500, QStringLiteral("Ali")), tx(2, 1500000, QStringLiteral("رضا")),
                                        tx(3, 1234.5, QString(), QDateTime(QDate(2024, 3, 2), QTime(9, 0)))};
        // Phones are keyed by the counterparty's hash, not by the transaction's id; H2 is what
        // tx() gives row 2.
        const QHash<QString, QString> phones{{QStringLiteral("H2"), QStringLiteral("+989123456789")}};
        QCOMPARE(idsOf(filterAndSortTransactions(ledger, phones, query, true)), ids);
    }

    void orderBreaksDateTiesById() {
        const QDateTime same(QDate(2024, 3, 1), QTime(9, 0));
        // Rows 5 and 9 share one moment and row 7 is a day older. Newest first gives 9, 5, 7, and
        // oldest first is the same order read backwards, the tie included.
        const QList<Transaction> ledger{tx(5, 1, QString(), same), tx(9, 1, QString(), same),
                                        tx(7, 1, QString(), same.addDays(-1))};
        QCOMPARE(idsOf(filterAndSortTransactions(ledger, {}, QString(), true)), (QList<qint64>{9, 5, 7}));
        QCOMPARE(idsOf(filterAndSortTransactions(ledger, {}, QString(), false)), (QList<qint64>{7, 5, 9}));
    }

    // The search texts are made with the rows; the phones, when they come later, are added to
    // them; a keystroke answers positions in the ledger in the list's order.
    void searchIndexTakesPhonesLater() {
        const QList<Transaction> ledger{tx(1, 500, QStringLiteral("Ali")), tx(2, 1500000, QStringLiteral("رضا")),
                                        tx(3, 1234.5, QString(), QDateTime(QDate(2024, 3, 2), QTime(9, 0)))};
        LedgerSearchIndex index(ledger);
        // Answers are positions in the ledger given to the constructor, not ids: position 1 is the
        // row with id 2. No phone is known yet, so a phone query finds nothing.
        QCOMPARE(index.matches(QStringLiteral("۰۹۱۲"), true), QList<qsizetype>{});
        index.setPhones({{QStringLiteral("H2"), QStringLiteral("+989123456789")}});
        QCOMPARE(index.matches(QStringLiteral("۰۹۱۲"), true), QList<qsizetype>{1});
        QCOMPARE(index.matches(QString(), true), (QList<qsizetype>{2, 1, 0}));
        QCOMPARE(index.matches(QStringLiteral("a"), false), (QList<qsizetype>{0}));
        QCOMPARE(idsOf(index.rowsAt(index.matches(QStringLiteral("1235"), false))), (QList<qint64>{3}));
        // setPhones() replaces the phones given before instead of adding to them, so an empty
        // table makes the same number miss again.
        index.setPhones({});
        QCOMPARE(index.matches(QStringLiteral("0912"), true), QList<qsizetype>{});
    }

    void listFollowsTheLedgerAndTheSearch() {
        HubFixture f;
        for (int i = 1; i <= 45; ++i) f.ledger.append(record(i, QStringLiteral("B1"), 10000 * i));
        f.open();
        QVERIFY(f.loaded());
        // shownTransactions() holds the rows of all pages together, which is why it gives 45
        // although the view splits them into three pages.
        QCOMPARE(f.list()->shownTransactions().size(), 45);
        // The list is paged.
        auto *paged = f.list()->findChild<PaginatedListViewBase *>(QStringLiteral("txList"));
        QVERIFY(paged);
        QCOMPARE(paged->totalPages(), 3);
        QCOMPARE(f.list()->shownTransactions().first().id, 45);
        f.list()->setQuery(QStringLiteral("zzz"));
        QCOMPARE(f.list()->emptyMessage(), LedgerViewTexts::noMatch);
        f.list()->setQuery(QString());
        QCOMPARE(f.list()->shownTransactions().size(), 45);
    }

    // A new search or a new order opens the list at its first page.
    void aNewSearchOrOrderStartsAtPageOne() {
        HubFixture f;
        for (int i = 1; i <= 45; ++i) f.ledger.append(record(i, QStringLiteral("B1"), 10000 * i));
        f.open();
        QVERIFY(f.loaded());
        auto *paged = f.list()->findChild<PaginatedListViewBase *>(QStringLiteral("txList"));
        QVERIFY(paged);
        // Starts on the last of the three pages, so that a view left where it was would fail the
        // check for page 1.
        paged->goToPage(3);
        f.list()->setQuery(QStringLiteral("1")); // 1,000, 10,000 to 19,000, 21,000, 31,000 and 41,000 Toman
        QVERIFY(f.list()->shownTransactions().size() > 10);
        // The search has to fill the same view again. The pointer taken above is used to the end
        // of the test, so a newly built view would leave it stale.
        QCOMPARE(paged, f.list()->findChild<PaginatedListViewBase *>(QStringLiteral("txList")));
        QCOMPARE(paged->currentPage(), 1);
        paged->goToPage(2);
        f.list()->setNewestFirst(false);
        QCOMPARE(paged->currentPage(), 1);
        QCOMPARE(f.list()->shownTransactions().first().id, 1);
        paged->goToPage(2);
        f.list()->setQuery(QString());
        QCOMPARE(paged->currentPage(), 1);
    }

    void orderDialog_data() {
        // startNewest is the order before the dialog opens, newest the one expected after it
        // closes. The chip takes effect with dialogApply and is dropped by dialogClose. Clearing
        // starts from oldest first, because from newest first its effect could not be seen.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("startNewest");
        QTest::addColumn<bool>("newest");
        QTest::newRow("apply oldest") << QStringList{"orderOldest", "dialogApply"} << true << false;
        QTest::newRow("close after a chip") << QStringList{"orderOldest", "dialogClose"} << true << true;
        QTest::newRow("clear restores newest") << QStringList{"dialogClear"} << false << true;
    }
    void orderDialog() {
        QFETCH(QStringList, steps);
        QFETCH(bool, startNewest);
        QFETCH(bool, newest);
        HubFixture f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 10000, {}, QStringLiteral("2024-03-01T10:00:00")),
                              record(2, QStringLiteral("B1"), 10000, {}, QStringLiteral("2024-03-02T10:00:00"))};
        f.open();
        QVERIFY(f.loaded());
        f.list()->setNewestFirst(startNewest);
        f.runDialog(true, steps);
        QCOMPARE(f.list()->newestFirst(), newest);
        // Record 2 is a day later than record 1, so the first row shows the order the list really
        // has, apart from what the flag says.
        QCOMPARE(f.list()->shownTransactions().first().id, newest ? 2 : 1);
    }

    void searchDialog() {
        HubFixture f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 5000), record(2, QStringLiteral("B2"), 70000)};
        f.open();
        QVERIFY(f.loaded());
        runDetached(f.list()->showSearchDialog());
        GlassModalRoute *route = nullptr;
        QVERIFY(processEventsUntil([&] { return (route = OverlayHost::of(f.hub.get())->topRoute()) != nullptr; }));
        // The spaces around the query are trimmed, its Persian digits are kept. It stands for
        // 7000: record 2's 70,000 rials are 7,000 Toman and record 1's 5,000 rials are 500, so one
        // row is left.
        route->findChild<FormattedLineEdit *>(QStringLiteral("txSearchField"))->setText(QStringLiteral("  ۷۰۰۰  "));
        route->findChild<AppButton *>(QStringLiteral("dialogApply"))->press();
        QVERIFY(processEventsUntil([&] { return f.list()->query() == QStringLiteral("۷۰۰۰"); }));
        QCOMPARE(f.list()->shownTransactions().size(), 1);
        // Closing keeps the query; clearing drops it.
        f.runDialog(false, {QStringLiteral("dialogClose")});
        QCOMPARE(f.list()->query(), QStringLiteral("۷۰۰۰"));
        f.runDialog(false, {QStringLiteral("dialogClear")});
        QCOMPARE(f.list()->query(), QString());
        QCOMPARE(f.list()->shownTransactions().size(), 2);
    }

    void emptyLedgerWhateverTheQuery() {
        HubFixture f;
        f.open();
        QVERIFY(f.loaded());
        f.list()->setQuery(QStringLiteral("ali"));
        // An empty ledger keeps its own message under a query; noMatch is for a ledger whose rows
        // all fail to match.
        QCOMPARE(f.list()->emptyMessage(), LedgerViewTexts::noTransactions);
    }

    void localCsvHoldsTheWholeLedger() {
        HubFixture f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 5000000,
                                     QJsonArray{installment(1, 2000000, QStringLiteral("2024-04-01T08:00:00Z")),
                                                installment(2, 3000000, QStringLiteral("2024-05-01T08:00:00Z"))}),
                              record(2, QStringLiteral("B2"), 1000000)};
        f.open();
        QVERIFY(f.loaded());
        f.list()->setQuery(QStringLiteral("zzz")); // a search narrows the list, not the file
        awaitTask(f.list()->exportCsv(SellerTransactionsScreen::ExportKind::local));
        QCOMPARE(f.snack(), LedgerViewTexts::exportReady);
        QCOMPARE(f.dialogs.requests.size(), 1);
        // 1 Farvardin 1403 is the manual clock's day.
        QCOMPARE(f.dialogs.requests.first().suggestedName, QStringLiteral("tessaro_transactions_14030101.csv"));
        QFile file(f.dialogs.dir.filePath(QStringLiteral("tessaro_transactions_14030101.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file begins with the three bytes of the UTF-8 byte order mark. They are cut off
        // before decoding, so that the first line can equal the header exactly.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), kTransactionsCsvHeader);
        QCOMPARE(lines.size(), 4); // two installments of one, a row for the other
        QVERIFY(!f.list()->isExporting());
    }

    void serverCsvFailureAndCancel() {
        HubFixture f;
        f.open();
        QVERIFY(f.loaded());
        // With exportBody empty the export ends in the server error, before a save dialog is asked
        // for.
        f.exportBody.clear();
        awaitTask(f.list()->exportCsv(SellerTransactionsScreen::ExportKind::server));
        QCOMPARE(f.snack(), LedgerViewTexts::serverError);
        QVERIFY(f.dialogs.requests.isEmpty());
        // The first export's error would otherwise still count at the end, where no snack bar may
        // be shown.
        OverlayHost::of(f.hub.get())->clearSnackBars();

        // A cancelled save says nothing.
        f.exportBody = "local_id,counterparty_hash,type,amount_rials,transaction_date,status\n1,B1,credit,10,"
                       "2024-03-20T06:30:00Z,synced\n";
        f.dialogs.cancel = true;
        awaitTask(f.list()->exportCsv(SellerTransactionsScreen::ExportKind::server));
        // The failed export asked for no dialog, so this single request belongs to the cancelled
        // save.
        QCOMPARE(f.dialogs.requests.size(), 1);
        QCOMPARE(f.dialogs.requests.first().suggestedName, QStringLiteral("tessaro_ledger_synced_14030101.csv"));
        // Gives a late snack bar the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!OverlayHost::of(f.hub.get())->currentSnackBar());
    }

    void quickTabReplacesTheList() {
        HubFixture f;
        f.server.on("GET", QStringLiteral("/api/v1/sync/manual/*"), ScriptedResponse::json(QJsonObject{}));
        f.open();
        QVERIFY(f.loaded());
        f.list()->setQuery(QStringLiteral("ali"));
        f.hub->setKind(SellerTransactionsHubScreen::TxKind::quick);
        // The list is gone while the quick tab is shown, and coming back gives one that starts
        // without the query "ali".
        QVERIFY(!f.hub->transactionsList());
        f.hub->setKind(SellerTransactionsHubScreen::TxKind::normal);
        QVERIFY(f.hub->transactionsList());
        QCOMPARE(f.hub->transactionsList()->query(), QString());
    }

    void buyerHubOpensOnTheTabItIsGiven() {
        ReportsKit kit;
        kit.server.on("GET", QStringLiteral("/api/v1/sync/manual/*"), ScriptedResponse::json(QJsonObject{}));
        // Reads the tab's button, so that what the user sees as chosen is checked apart from
        // kind(). A missing button counts as not chosen.
        const auto tab = [](QWidget *hub, const char *key) {
            auto *b = hub->findChild<QAbstractButton *>(QLatin1String(key));
            return b && b->isChecked();
        };
        // The first argument picks the tab: true for quick, false for shared. The hubs are
        // declared after the kit, so they are destroyed before its container.
        BuyerTransactionsHubScreen quick(true, &kit.container);
        QCOMPARE(quick.kind(), SellerTransactionsHubScreen::TxKind::quick);
        QVERIFY(tab(&quick, "buyer-quick-transactions-tab"));
        QVERIFY(!quick.transactionsList());

        BuyerTransactionsHubScreen shared(false, &kit.container);
        QCOMPARE(shared.kind(), SellerTransactionsHubScreen::TxKind::normal);
        QVERIFY(tab(&shared, "buyer-shared-transactions-tab"));
        SellerTransactionsScreen *list = shared.transactionsList();
        QVERIFY(list);
        QCOMPARE(list->options().perspective, BalancePerspective::buyer);
        QVERIFY(!list->options().showFab && !list->options().showExport && !list->options().showReceipt);
        bool titled = false;
        for (StyledText *t : shared.findChildren<StyledText *>()) titled |= t->text() == LedgerViewTexts::transactions;
        QVERIFY(titled);
    }
};

// The test class is declared in a .cpp file, so the .moc include below has to stay: it brings in
// the meta-object code that Q_OBJECT asks for and through which Qt Test finds the slots.
TESSARO_TEST(TransactionsHubTest)
#include "transactions_hub_test.moc"
