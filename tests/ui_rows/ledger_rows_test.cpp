/*
 * Exercises the ledger's list rows: transaction tiles, due installment tiles, the wallet amount
 * badge and the table that holds rows. Small builders make fixed records, which the tests alter in
 * one or two fields before handing them to a widget. Text, colour and route are read from the
 * widget's accessors and often again from the view it shows. Other tests click a row inside a
 * RoutedWindow and inspect the page that opens, or read it as a screen reader would. Expected days
 * are local ones and hold for Tehran time, so dates given in UTC fall 3:30 later.
 */
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "features/seller/presentation/screens/transaction_detail_screen.h"
#include "features/seller/presentation/widgets/duty_installment_tile.h"
#include "rows_test_kit.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/ledger_amount_badge.h"
#include "shared/widgets/ledger_transaction_list_tile.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"
#include "support/widgets/bidi_probe.h"
#include "support/widgets/row_readout.h"

#include <QTest>

namespace {

// The base record for the transaction tests: a credit of 1250000, synced unless told otherwise.
// The id 120 and hash buyer-1 come back in the routes expected below, and since every value is
// fixed, two calls compare equal.
Transaction sale(TransactionStatus status = TransactionStatus::synced) {
    Transaction t;
    t.id = 120;
    t.type = TransactionType::credit;
    t.amount = 1250000;
    t.counterpartyName = QStringLiteral("علی رضایی");
    t.counterpartyHash = QStringLiteral("buyer-1");
    t.status = status;
    t.transactionDate = QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC);
    return t;
}

// Finds a text by its object name anywhere below the view. The result is null when there is none,
// and callers use it without checking, so the name must exist in the form being shown.
StyledText *named(const QWidget *view, const char *name) {
    return view->findChild<StyledText *>(QString::fromLatin1(name));
}

// Answers getById from a fixed transaction and counts the calls.
class FakeTransactionRepository : public TransactionRepository {
public:
    explicit FakeTransactionRepository(std::optional<Transaction> answer) : m_answer(std::move(answer)) {}
    // Records the key as well as the count, so a test can tell both that a lookup happened and
    // what it asked for. The answer is the same for every key.
    QCoro::Task<std::optional<Transaction>> getById(LedgerKey key) override {
        ++calls;
        lastKey = key;
        co_return m_answer;
    }
    // The rows only read.
    QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(LedgerKey) override { co_return std::nullopt; }
    QCoro::Task<TransactionSaveResult> save(Transaction, SaleSave) override { co_return TransactionSaveResult{}; }
    QCoro::Task<void> updateStatus(LedgerKey, TransactionStatus) override { co_return; }
    QCoro::Task<void> requestTransactionDeletion(LedgerKey) override { co_return; }
    QCoro::Task<void> approveTransactionDeletion(LedgerKey) override { co_return; }
    QCoro::Task<void> rejectTransactionDeletion(LedgerKey) override { co_return; }
    QCoro::Task<void> recordInstallmentPayment(InstallmentPaymentDraft, int, LedgerKey, PaymentFollowUps) override {
        co_return;
    }
    bool declarationAnswerLost(const QString &) override { return false; }
    void noteDeclarationAnswerLost(const QString &) override {}
    QCoro::Task<void> confirmInstallmentPayment(LedgerKey, Installment, QString) override { co_return; }
    QCoro::Task<void> rejectInstallmentPayment(LedgerKey, Installment, QString) override { co_return; }
    QCoro::Task<QList<ServerInstallment>> getServerInstallments(QString, LedgerKey) override { co_return {}; }
    void clearServerInstallmentCache(LedgerKey) override {}
    void clearAllServerInstallmentCaches() override {}
    // The watch is given no object to follow, and its query yields an empty list.
    QueryWatch<QList<Transaction>> watchAll() override {
        return QueryWatch<QList<Transaction>>(nullptr, {}, [] { return QList<Transaction>(); });
    }
    QCoro::Task<QList<Transaction>> getRecent(int) override { co_return {}; }
    QCoro::Task<TransactionSummary> getSummary() override { co_return TransactionSummary(); }
    QCoro::Task<LedgerTotals> getOutstandingTotals() override { co_return LedgerTotals(); }
    QCoro::Task<LedgerTotals> getContactOutstandingTotals(QString) override { co_return LedgerTotals(); }
    QCoro::Task<DutyInstallmentsOverview> getDutyInstallmentsOverview(int) override {
        co_return DutyInstallmentsOverview();
    }
    int calls = 0;
    LedgerKey lastKey;

private:
    // Fixed at construction. An empty optional would stand for a transaction that is not found.
    std::optional<Transaction> m_answer;
};

// Builds a row as the server would list it. A localTransactionId of 0 means that no local
// transaction belongs to it, which takes away both its route and its lookup. The amount is in
// rials, ten to the toman that the tile displays.
ServerInstallment installment(int number, qint64 localTransactionId, const QDateTime &due, const QString &status,
                              bool credit = true) {
    ServerInstallment row;
    // The same for every row and different from the installment numbers used here, so a route
    // built from the id instead of the number would be noticed.
    row.id = 7;
    row.installmentNumber = number;
    row.amountRials = 25000000;
    row.dueDate = due;
    row.status = status;
    row.localTransactionId = localTransactionId;
    row.sellerHash = QStringLiteral("S");
    row.buyerHash = QStringLiteral("buyer-1");
    row.transactionIsCredit = credit;
    return row;
}

// Options for a seller looking at a buyer. The key buyer-1 becomes the cp part of the route, after
// the prefix, the installment number and the tx part.
DutyInstallmentTile::Options sellerList(const ServerInstallment &row) {
    return {.installment = row,
            .perspective = BalancePerspective::seller,
            .routePrefix = QStringLiteral("/seller/installment/"),
            .counterpartyKey = QStringLiteral("buyer-1"),
            .counterpartyIsSeller = false};
}

// The rows of the kit's lists, each with a button of its own where it can carry one.
enum class ListRowKind { transaction, relation, dueInstallment };

// Shared by the row that carries this button and by the test that checks its name is not heard as
// part of the row.
const QString kRowButton = QStringLiteral("دریافت رسید");

// Returns a new widget without a parent, ready to be placed in a window. Only the transaction row
// is given an extra button here.
QWidget *listRowOf(ListRowKind kind) {
    switch (kind) {
    case ListRowKind::transaction:
        // The tile gets a function instead of finished buttons. Each call makes a new one, so no
        // two views have to share a widget.
        return new LedgerTransactionListTile(sale(), BalancePerspective::seller, [] {
            return QList<QWidget *>{
                new CompactIconButton(AppIcon::named(QStringLiteral("receipt_long")), kRowButton, 20, Qt::gray, [] {})};
        });
    case ListRowKind::relation: {
        CounterpartyRelationCard::Options options;
        options.counterpartyKey = QStringLiteral("buyer-1");
        options.title = [] { return static_cast<QWidget *>(new StyledText(QStringLiteral("علی رضایی"))); };
        options.subtitle = [] { return static_cast<QWidget *>(new StyledText(QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"))); };
        options.grade = QStringLiteral("A2");
        options.initials = QStringLiteral("علی");
        options.balanceLabel = QStringLiteral("تسویه");
        options.onTap = [] {};
        return new CounterpartyRelationCard(options);
    }
    case ListRowKind::dueInstallment:
        return new DutyInstallmentTile(
            sellerList(installment(3, 120, QDateTime(QDate(2024, 3, 20), QTime(10, 0)), QStringLiteral("pending"))));
    }
    // Reached only for a value outside the enum. The switch has no default, which lets the
    // compiler warn when a new kind is left out.
    return nullptr;
}

} // namespace

class LedgerRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The same credit sale seen from both sides: money coming in for the seller, with a plus,
    // green and an arrow down, and money going out for the buyer. The perspective travels as an
    // int and is cast back in the test.
    void creditSaleIsSignedAndColouredForTheViewer_data() {
        QTest::addColumn<int>("perspective");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("route");
        QTest::newRow("seller") << int(BalancePerspective::seller) << "+" << QRgb(0xFF2ECC71) << "south_west_rounded"
                                << "/seller/transaction/120?cp=buyer-1";
        QTest::newRow("buyer") << int(BalancePerspective::buyer) << "-" << QRgb(0xFFE74C3C) << "north_east_rounded"
                               << "/buyer/transaction/120?cp=buyer-1";
    }
    void creditSaleIsSignedAndColouredForTheViewer() {
        QFETCH(int, perspective);
        QFETCH(QString, sign);
        QFETCH(QRgb, colour);
        QFETCH(QString, arrow);
        QFETCH(QString, route);
        // Expected is U+2066, the sign, the digits and U+2069, with the unit outside the isolate.
        // The amount 1250000 is shown undivided, so a transaction's amount is already in toman,
        // unlike an installment's.
        LedgerTransactionListTile tile(sale(), BalancePerspective(perspective));
        // The signed number is isolated left to right, so its sign stays before its digits.
        QCOMPARE(tile.amountLabel(),
                 QChar(0x2066) + sign + QStringLiteral("۱٬۲۵۰٬۰۰۰") + QChar(0x2069) + QStringLiteral(" تومان"));
        QCOMPARE(tile.color().rgba(), colour);
        QCOMPARE(tile.arrowIcon().name(), arrow);
        QCOMPARE(tile.route(), route);
        auto *amount = named(tile.currentView(), "amount");
        QCOMPARE(amount->text(), tile.amountLabel());
        QCOMPARE(amount->effectiveColor().rgba(), colour);
        // Drawn as the cell draws it: from the right the number (its sign at its left end),
        // then the unit.
        const QString text = amount->text();
        // Lays the text out with the cell's own direction and font, because the order on screen
        // differs from the order in the string.
        const BidiProbe shown(text, amount->textDirection(), amount->font());
        // In the string, index 0 is the isolate mark, 1 the sign, 2 the first digit and 13 the
        // unit. So signAt + 1 below stands for the number itself.
        const int signAt = int(text.indexOf(sign));
        const int unitAt = int(text.indexOf(QStringLiteral("تومان")));
        QVERIFY(amount->scalesDownToFit());
        QVERIFY(!amount->textStyle().strikeThrough);
        QVERIFY(shown.readsBefore(signAt + 1, unitAt));
        // Read from the right, the digit comes before the sign, which means that the sign is drawn
        // to the left of the digits.
        QVERIFY(shown.readsBefore(signAt + 1, signAt));
    }

    // Status alters the look in two separate places: confirmed strikes the amount through, while
    // disputed adds its word after the date. The plain synced sale above is the counterpart
    // without a strike.
    void confirmedIsStruckThroughAndDisputedSaysSo() {
        LedgerTransactionListTile confirmed(sale(TransactionStatus::confirmed), BalancePerspective::seller);
        QVERIFY(named(confirmed.currentView(), "amount")->textStyle().strikeThrough);
        LedgerTransactionListTile disputed(sale(TransactionStatus::disputed), BalancePerspective::seller);
        QVERIFY(
            named(disputed.currentView(), "dateStatus")->text().endsWith(S::separatorDot + QStringLiteral("اختلاف")));
    }

    // A transaction's day is the local calendar day of its instant: 21:00 UTC on 19 March
    // 2024 is half past midnight on 20 March in Tehran, the first day of 1403.
    void theDateIsTheLocalDayOfTheInstant() {
        // Only the instant is changed. Taking the UTC day instead would give the last day of 1402,
        // so the expected text tells the two apart. It relies on the process running in Tehran
        // time.
        Transaction t = sale();
        t.transactionDate = QDateTime(QDate(2024, 3, 19), QTime(21, 0), Qt::UTC);
        LedgerTransactionListTile tile(t, BalancePerspective::seller);
        QCOMPARE(tile.dateText(), QStringLiteral("۱۴۰۳/۰۱/۰۱"));
        QVERIFY(named(tile.currentView(), "dateStatus")->text().startsWith(QStringLiteral("۱۴۰۳/۰۱/۰۱")));
    }

    // The viewer's side decides the fallback: a seller reads the word for customer, a buyer the
    // word for seller.
    void aPlaceholderNameWithoutHashShowsTheRole_data() {
        QTest::addColumn<int>("perspective");
        QTest::addColumn<QString>("name");
        QTest::newRow("seller") << int(BalancePerspective::seller) << QStringLiteral("مشتری");
        QTest::newRow("buyer") << int(BalancePerspective::buyer) << QStringLiteral("فروشنده");
    }
    void aPlaceholderNameWithoutHashShowsTheRole() {
        QFETCH(int, perspective);
        QFETCH(QString, name);
        Transaction t = sale();
        t.counterpartyName = QStringLiteral("کاربر");
        // Two spaces, not an empty string, so the test also covers that a blank hash counts as no
        // hash.
        t.counterpartyHash = QStringLiteral("  ");
        LedgerTransactionListTile tile(t, BalancePerspective(perspective));
        QVERIFY(!tile.usableName());
        QStringList texts;
        // Gathers every text in the view, so the check does not depend on which label shows the
        // name, and a failure prints them all.
        for (auto *text : tile.currentView()->findChildren<StyledText *>()) texts.append(text->text());
        QVERIFY2(texts.contains(name), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // Both conditions are needed. 650 fails on the list's width, 700 just meets it, and 760 would
    // be wide enough but stands in a window of 839 without desktop space.
    void rowsBecomeATableFrom700WithDesktopSpace_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<bool>("table");
        QTest::newRow("desktop space, 650") << 1000 << 650 << false;
        QTest::newRow("desktop space, 700") << 1000 << 700 << true;
        QTest::newRow("no desktop space") << 839 << 760 << false;
    }
    void rowsBecomeATableFrom700WithDesktopSpace() {
        QFETCH(int, windowWidth);
        QFETCH(int, listWidth);
        QFETCH(bool, table);
        // Collects the flag of each call to the builder. It is declared before the window, so it
        // outlives the list whose builder refers to it.
        QList<bool> asTableSeen;
        auto *list = new DesktopLedgerTable([&asTableSeen](QWidget *, bool asTable) {
            asTableSeen.append(asTable);
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            // Without this, the layout's default margins would push the row inwards, and its
            // columns would no longer line up with the header's.
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new LedgerTransactionListTile(sale(), BalancePerspective::seller));
            return box;
        });
        auto window = showInWindow(list, windowWidth);
        list->setFixedWidth(listWidth);
        QTRY_COMPARE(list->isTable(), table);
        // The list is shown before its width is fixed, so the builder may already have run for the
        // other form. The test therefore asks whether the flag was seen, not whether it was the
        // only one.
        QVERIFY(asTableSeen.contains(table));
        // Searched below the current view, so that a row left from an earlier form is not picked
        // up.
        auto *shown = list->currentView()->findChild<LedgerTransactionListTile *>();
        QVERIFY(shown);
        QTRY_COMPARE(shown->form(), int(table ? LedgerTransactionListTile::tableRow : LedgerTransactionListTile::card));
        // As cards the list has no header, and each row draws its own surface. The column checks
        // below apply to the table alone.
        if (!table) {
            QVERIFY(!list->header());
            QVERIFY(shown->currentView()->findChild<GlassSurface *>());
            return;
        }
        auto *header = qobject_cast<DesktopRecordRow *>(list->header());
        QVERIFY(header);
        QVERIFY(header->isHeader());
        QStringList labels;
        for (QWidget *cell : header->cells()) labels.append(qobject_cast<StyledText *>(cell)->text());
        QCOMPARE(labels, (QStringList{QStringLiteral("طرف حساب"), QStringLiteral("تاریخ"), QStringLiteral("مبلغ"),
                                      QStringLiteral("وضعیت")}));
        auto *row = qobject_cast<DesktopRecordRow *>(shown->currentView());
        QVERIFY(row);
        // Four labels were matched above and the counts agree here, so the loop below can index
        // both lists up to 3.
        QCOMPARE(row->cells().size(), header->cells().size());
        // The columns line up with the header's.
        for (int i = 0; i < 4; ++i) {
            // Compares the cells' parents, mapped into the list, so the way a cell is aligned
            // within its column does not matter.
            QCOMPARE(row->cells()[i]->parentWidget()->mapTo(list, QPoint(0, 0)).x(),
                     header->cells()[i]->parentWidget()->mapTo(list, QPoint(0, 0)).x());
        }
    }

    // Tab on a row says every text the row shows, as a card at a phone's width as in the
    // desktop table; the buttons in it are read as buttons of their own, not in its name.
    void aRowIsHeardWithWhatItShowsAtEveryWidth_data() {
        QTest::addColumn<int>("kind"); // a ListRowKind
        QTest::addColumn<int>("width");
        // Two widths and three kinds give six rows, with names such as "transaction 390".
        for (const int width : {390, 1280}) {
            const QByteArray at = QByteArray::number(width);
            QTest::newRow("transaction " + at) << int(ListRowKind::transaction) << width;
            QTest::newRow("relation " + at) << int(ListRowKind::relation) << width;
            QTest::newRow("due installment " + at) << int(ListRowKind::dueInstallment) << width;
        }
    }
    void aRowIsHeardWithWhatItShowsAtEveryWidth() {
        QFETCH(int, kind);
        QFETCH(int, width);
        // Set to the very moment at which the installment from listRowOf is due, so its status
        // text is that of a payment due today whenever the test runs.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        QWidget *row = listRowOf(ListRowKind(kind));
        auto window = showInWindow(row, width);
        QTRY_VERIFY(row->width() == width);
        // Lets events still queued after the resize run, so that the form and its texts are
        // settled before they are read.
        QCoreApplication::processEvents();
        // The two-form rows are a card at a phone's width and a table row on the desktop.
        if (auto *forms = qobject_cast<WidthSwitchView *>(row)) QCOMPARE(forms->form(), width > 840 ? 1 : 0);
        QAccessibleInterface *target = readout::target(row);
        QVERIFY(target);
        const QString heard = readout::heard(target);
        // Lists the texts that the row shows but its target does not say. The list must be empty,
        // and a failure prints what was left out.
        QVERIFY2(readout::unheard(row, target).isEmpty(), qPrintable(readout::unheard(row, target).join(" | ")));
        // mid(1) leaves out the first press target and keeps the ones nested in the row. None of
        // their names may turn up in what is heard for the row.
        for (QAccessibleInterface *nested : readout::pressTargets(row).mid(1))
            QVERIFY2(!heard.contains(nested->text(QAccessible::Name)), qPrintable(heard));
        // Checks three known button names as well, so the test still means something for a row
        // where the loop above finds no nested target.
        for (const QString &control : {kRowButton, S::viewDetails, S::moreContactOptions})
            QVERIFY2(!heard.contains(control), qPrintable(heard));
    }

    void aTapOpensTheTransactionWithIt() {
        ManualClock clock;
        RoutedWindow window(800);
        QVERIFY(window.go(QStringLiteral("/seller/home")));
        auto *tile = new LedgerTransactionListTile(sale(), BalancePerspective::seller);
        window.place(tile);
        // The click below goes to a position in the card, so the card must be on screen first.
        QTRY_VERIFY(tile->currentView()->isVisible());
        QCOMPARE(tile->form(), int(LedgerTransactionListTile::card));
        auto *surface = tile->currentView()->findChild<GlassSurface *>();
        // A real mouse click at a point near the card's corner, so hit testing is covered too,
        // which a direct tap() would skip.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_COMPARE(window.location(), QStringLiteral("/seller/transaction/120?cp=buyer-1"));
        // The transaction page opens on the id and the record handed along.
        auto *page = qobject_cast<TransactionDetailScreen *>(window.router->currentScreen());
        QVERIFY(page);
        QCOMPARE(page->transactionId(), 120);
        QVERIFY(page->shownTransaction());
        // Compares the whole record, so a page that received only the id would fail.
        QCOMPARE(*page->shownTransaction(), sale());
    }

    void aDueInstallmentOpensItsDetail() {
        ManualClock clock;
        RoutedWindow window;
        QVERIFY(window.go(QStringLiteral("/seller/home")));
        auto *tile = new DutyInstallmentTile(sellerList(installment(3, 120, clock.now(), QStringLiteral("pending"))));
        // The path takes the number 3 within the transaction, not the row's own id 7. The
        // transaction follows as tx and the counterparty as cp.
        QCOMPARE(tile->route(), std::optional<QString>(QStringLiteral("/seller/installment/3?tx=120&cp=buyer-1")));
        window.place(tile);
        tile->card()->findChild<GlassSurface *>()->tap();
        QTRY_COMPARE(window.location(), QStringLiteral("/seller/installment/3?tx=120&cp=buyer-1"));
        // The installment page opens on the number within the transaction.
        auto *page = qobject_cast<InstallmentDetailScreen *>(window.router->currentScreen());
        QVERIFY(page);
        QCOMPARE(page->key(), (InstallmentDetailKey{3, 120, QStringLiteral("buyer-1")}));
    }

    // With transaction id 0 there is no route, so all three ways in must do nothing: the surface
    // refuses taps, a mouse click is ignored, and open() called directly stays on the page.
    void aDueInstallmentWithoutLocalTransactionIgnoresTaps() {
        ManualClock clock;
        RoutedWindow window;
        QVERIFY(window.go(QStringLiteral("/seller/home")));
        auto *tile = new DutyInstallmentTile(sellerList(installment(3, 0, clock.now(), QStringLiteral("pending"))));
        QVERIFY(!tile->route());
        window.place(tile);
        auto *surface = tile->card()->findChild<GlassSurface *>();
        QVERIFY(!surface->isTappable());
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
        tile->open();
        // There is no change to wait for, so pending events are run once to give an unwanted
        // navigation the chance to happen.
        QCoreApplication::processEvents();
        QCOMPARE(window.location(), QStringLiteral("/seller/home"));
    }

    // The clock stands at 10:00 on 20 March 2024, Tehran time.
    void dueInstallmentStatus_data() {
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        // Given without a time zone, so it is local time and matches the clock set in the test.
        const QDateTime today(QDate(2024, 3, 20), QTime(10, 0));
        // A paid status wins over the date, here 30 days past, and its letter case does not
        // matter, as with "Paid" in the next row.
        QTest::newRow("settled in capitals")
            << today.addDays(-30) << "SETTLED" << S::installmentPaid << QRgb(0xFF22C55E);
        QTest::newRow("paid") << today.addDays(5) << "Paid" << S::installmentPaid << QRgb(0xFF22C55E);
        // Yesterday and tomorrow share a label and colour. Only a due day equal to today sets an
        // unpaid installment apart.
        QTest::newRow("unpaid, due yesterday")
            << today.addDays(-1) << "pending" << S::installmentUnpaid << QRgb(0xFFE74C3C);
        // Twelve hours on is 22:00 the same day, so the comparison is by calendar day and not by
        // time elapsed.
        QTest::newRow("unpaid, due today")
            << today.addSecs(3600 * 12) << "pending" << S::installmentDueToday << QRgb(0xFFF59E0B);
        // Half past midnight in Tehran is still the previous day in UTC.
        QTest::newRow("due today, UTC yesterday") << QDateTime(QDate(2024, 3, 19), QTime(21, 0), Qt::UTC) << "pending"
                                                  << S::installmentDueToday << QRgb(0xFFF59E0B);
        QTest::newRow("unpaid, due tomorrow")
            << today.addDays(1) << "pending" << S::installmentUnpaid << QRgb(0xFFE74C3C);
    }
    void dueInstallmentStatus() {
        QFETCH(QDateTime, due);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        // Created before the tile, so that the tile finds this time when it works out its status.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        DutyInstallmentTile tile(sellerList(installment(2, 5, due, status)));
        QCOMPARE(tile.statusText(), label);
        QCOMPARE(tile.statusColor().rgba(), colour);
        // The pill must show the same label that the accessor reports, so the two cannot drift
        // apart.
        QCOMPARE(tile.pill()->labelText()->text(), label);
    }

    void aDueInstallmentShowsItsNumberDateAndAmount() {
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        DutyInstallmentTile tile(sellerList(
            installment(3, 0, QDateTime(QDate(2024, 3, 19), QTime(21, 0), Qt::UTC), QStringLiteral("pending"))));
        QCOMPARE(tile.detailLine(), QStringLiteral("قسط ۳ · ۱۴۰۳/۰۱/۰۱"));
        // 25000000 rials divided by 10 gives the 2500000 toman shown.
        QCOMPARE(tile.amountLabel(), QStringLiteral("۲٬۵۰۰٬۰۰۰ تومان"));
        QCOMPARE(tile.amountView()->textStyle().fontSize, 13.0);
    }

    // A row carries its own credit flag, but a local transaction found by lookup overrules it.
    // Three tiles cover a lookup that changes the side, a row without a lookup, and the same flag
    // seen by a buyer.
    void theCreditSideComesFromTheLocalTransaction() {
        ManualClock clock;
        ProviderContainer container;
        Transaction debit = sale();
        debit.type = TransactionType::debit;
        auto repository = std::make_shared<FakeTransactionRepository>(debit);
        // Set before a tile is given the container, so its lookup meets the fake. The test keeps
        // its own pointer to the same object to read the counters afterwards.
        container.overrideWith(transactionRepoProvider,
                               [repository](Ref &) { return std::shared_ptr<TransactionRepository>(repository); });
        // The row says credit (green for the seller) until the lookup finds a debit.
        DutyInstallmentTile tile(sellerList(installment(3, 120, clock.now(), QStringLiteral("pending"), true)),
                                 &container);
        // The lookup is asynchronous, so the tile starts from the row's flag and the change has to
        // be awaited.
        QTRY_VERIFY(!tile.isCredit());
        QCOMPARE(repository->calls, 1);
        // The key joins the row's local transaction id with buyer-1.
        QCOMPARE(repository->lastKey, LedgerKey(120, QStringLiteral("buyer-1")));
        QCOMPARE(tile.amountView()->effectiveColor().rgba(), QRgb(0xFFE74C3C));

        // Without a local transaction there is no lookup: the row's flag holds.
        DutyInstallmentTile orphan(sellerList(installment(4, 0, clock.now(), QStringLiteral("pending"), false)),
                                   &container);
        QCoreApplication::processEvents();
        // Still 1 after the second tile, so that tile asked for nothing.
        QCOMPARE(repository->calls, 1);
        QVERIFY(!orphan.isCredit());
        QCOMPARE(orphan.amountView()->effectiveColor().rgba(), QRgb(0xFFE74C3C));
        DutyInstallmentTile buyerSide({.installment = installment(5, 0, clock.now(), QStringLiteral("pending"), true),
                                       .perspective = BalancePerspective::buyer,
                                       .routePrefix = QStringLiteral("/buyer/installment/"),
                                       .counterpartyKey = QStringLiteral("seller-1"),
                                       .counterpartyIsSeller = true},
                                      &container);
        // A credit is money going out for the buyer, so it is red here, although the same flag
        // would be green for the seller.
        QCOMPARE(buyerSide.amountView()->effectiveColor().rgba(), QRgb(0xFFE74C3C));
    }

    // The amount is divided by 1000: 2500 becomes 2.5, and 3000 becomes 3 without a decimal part.
    // The flag sets only the colour, and no minus sign is expected for a negative badge.
    void walletAmountBadge_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("positive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("two and a half") << 2500.0 << true << QStringLiteral("۲٫۵ تولان") << QRgb(0xFF22C55E);
        QTest::newRow("whole") << 3000.0 << false << QStringLiteral("۳ تولان") << QRgb(0xFFE74C3C);
    }
    void walletAmountBadge() {
        QFETCH(double, amount);
        QFETCH(bool, positive);
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        LedgerAmountBadge badge(amount, positive);
        QCOMPARE(badge.text(), text);
        QCOMPARE(badge.textView()->text(), text);
        QCOMPARE(badge.color().rgba(), colour);
    }

    // A long amount in a narrow box is drawn smaller, never cut.
    void anAmountScalesDownInsteadOfBeingCut() {
        Transaction t = sale();
        // Twelve digits with separators and a unit, far too long for a tile only 160 wide.
        t.amount = 128450000000;
        auto *tile = new LedgerTransactionListTile(t, BalancePerspective::seller);
        auto window = showInWindow(tile, 160);
        auto *amount = named(tile->currentView(), "amount");
        // The width is 0 until the layout has run, and the scale checked below depends on it.
        QTRY_VERIFY(amount->width() > 0);
        QVERIFY(!amount->isElided());
        QVERIFY(amount->fitScale() < 1);
        // The first laid-out line must hold the entire label, which rules out wrapping as well as
        // cutting.
        QCOMPARE(amount->layoutLines(amount->width()).value(0), tile->amountLabel());
    }
};

TESSARO_TEST(LedgerRowsTest)
#include "ledger_rows_test.moc"
