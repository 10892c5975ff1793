/*
 * Drives the seller's page of one customer through the router with a scripted server behind it,
 * from the header's totals and the tabs to the paid credit query, the report, the deletion request
 * and the ways into a new transaction. A check sets the relations and the ledger, scripts the
 * routes it needs, calls open() with a customer's hash and waits with processEventsUntil() until
 * the loaded data shows. A tab can be built again when it is selected, so its widgets are looked
 * up by object name. Ledger amounts are given in rials and shown in Toman, a tenth of the figure.
 */
#include "contact_page_fixture.h"

#include "app/app_router.h"
#include "core/account/account_providers.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/screens/advanced_credit_inquiry_screen.h"
#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/contact_detail_screen.h"
#include "features/seller/presentation/screens/new_transaction_screen.h"
#include "features/seller/presentation/widgets/add_transaction_dialog.h"
#include "features/seller/presentation/widgets/contact_credit_tab.h"
#include "features/seller/presentation/widgets/contact_detail_header.h"
#include "features/seller/presentation/widgets/contact_ledger_tabs.h"
#include "features/seller/presentation/widgets/transaction_add_actions.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "shared/navigation/router.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/styled_text.h"
#include "support/account_switch_probe.h"
#include "support/saving_file_dialogs.h"
#include "support/test_registry.h"
#include "support/widgets/bidi_probe.h"
#include "support/widgets/gauge_check.h"
#include "support/widgets/layout_check.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace synctest;
namespace T = ContactDetailTexts;

namespace {

using contactpage::customer;
using contactpage::PageFixture;
using contactpage::typed;

// The sellers "S" and "S2" signed in, "S" active; made before the page's ledger fixture, so
// that its ledger service is S's.
struct PageSellers {
    TwoSignedInAccounts accounts{QStringLiteral("S"), QStringLiteral("S2"), QStringLiteral("seller"),
                                 std::make_shared<HttpClient>(HttpClient::Options{})};
};

// S's customer page, every request passing the token stage; the wallet charges 1,000 Toman
// for a credit lookup.
struct SwitchingPageFixture : PageSellers, PageFixture {
    // The lookup route lowers this and the balance route reports it, so a query that runs to its
    // end reads 250,000 before the lookup and 249,000 after it.
    int balanceToman = 250000;

    // The accounts are attached to the page's client before the page is opened, so that each of
    // its requests can later be told by the account it was sent as.
    SwitchingPageFixture() {
        accounts.attach(*client);
        server.on("GET", "/api/v1/wallet/balance", [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), balanceToman}});
        });
        server.on("GET", "/api/v1/credit/lookup/*", [this](const RecordedRequest &) {
            balanceToman -= 1000;
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("grade"), QStringLiteral("A2")}, {QStringLiteral("score"), 785}});
        });
    }
    // Picks out the steps of a paid query: the balance, the lookup and the balance again. The
    // page's other requests are left out, so a position n means the nth step of the query.
    static bool ofCreditQuery(const RecordedRequest &r) {
        return r.path == QLatin1String("/api/v1/wallet/balance") ||
               r.path.startsWith(QLatin1String("/api/v1/credit/lookup/"));
    }
    // A query that runs to its end gives 3; one stopped at step n has to stay at n.
    int creditQueryRequests() const {
        int n = 0;
        for (const RecordedRequest &r : server.requests()) n += ofCreditQuery(r) ? 1 : 0;
        return n;
    }
};

// The order is kept, so the comparisons below check the sorting too.
QList<qint64> ids(const QList<Transaction> &list) {
    QList<qint64> out;
    for (const Transaction &t : list) out.append(t.id);
    return out;
}

} // namespace

// The seller's page of one customer: header, tabs and actions over a stand-in server.
class ContactDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transactionsNewestFirstAndTheExactReverse() {
        PageFixture f;
        // Two on one local day (5 March 2024 in Tehran, 4 March in UTC for the first).
        f.ledger = {record(1, QStringLiteral("h1"), 10000, {}, QStringLiteral("2024-03-01T10:00:00Z")),
                    record(2, QStringLiteral("h1"), 20000, {}, QStringLiteral("2024-03-04T21:00:00Z")),
                    record(3, QStringLiteral("h1"), 30000, {}, QStringLiteral("2024-03-04T21:00:00Z")),
                    record(4, QStringLiteral("h2"), 40000)};
        // Record 4 belongs to h2 and must stay off this page, hence three rows. Records 2 and 3
        // carry the same instant, so the id settles their order.
        ContactDetailScreen *page = f.open(QStringLiteral("h1"));
        QVERIFY(page);
        ContactTransactionsTab *tab = nullptr;
        // The tab is asked for again in each round of the wait, since the current tab page can be
        // missing or of another kind until the customer has loaded.
        QVERIFY(processEventsUntil([&] {
            tab = qobject_cast<ContactTransactionsTab *>(f.page()->currentTabPage());
            return tab && tab->shownTransactions().size() == 3;
        }));
        QCOMPARE(ids(tab->shownTransactions()), QList<qint64>({3, 2, 1}));
        // The sort menu's second entry turns the order round exactly.
        QMenu *menu = tab->toolbar()->sortButton()->openMenu();
        QCOMPARE(menu->actions().at(1)->text(), T::oldestFirst);
        menu->actions().at(1)->trigger();
        QVERIFY(processEventsUntil([&] { return !tab->newestFirst(); }));
        // The tie turns round as well: 3, 2, 1 becomes 1, 2, 3 and not 1, 3, 2.
        QCOMPARE(ids(tab->shownTransactions()), QList<qint64>({1, 2, 3}));
        QCOMPARE(tab->toolbar()->sortButton()->text(), T::oldestFirst);

        // Each row carries the local calendar day of its instant, never the UTC day.
        QWidget *row = nullptr;
        QVERIFY(processEventsUntil([&] { return (row = f.shown(QStringLiteral("tx-2"))) != nullptr; }));
        StyledText *date = nullptr;
        // A row can hold more than one text named txDate; the one visible in the row is the one
        // the user reads.
        for (auto *text : row->findChildren<StyledText *>(QStringLiteral("txDate")))
            if (text->isVisibleTo(row)) date = text;
        QVERIFY(date);
        // 21:00 UTC on 4 March is 00:30 on 5 March in Tehran, at +03:30. That day is 15 Esfand
        // 1402; the UTC day would read 14.
        QCOMPARE(date->text(), QStringLiteral("۱۴۰۲/۱۲/۱۵"));
        // A wide window frames the list as a table under its header.
        QVERIFY(f.shown<DesktopRecordRow>(QStringLiteral("ledgerTableHeader")));
    }

    // The cover collapses as the transactions list is scrolled down, with the wheel.
    void theCoverCollapsesAsTheListScrolls() {
        PageFixture f;
        // Ten rows in a window 700 high are more than the list can show at once. With fewer it
        // might not scroll, and the wait for a scrollable area would fail.
        for (int i = 1; i <= 10; ++i) f.ledger.append(record(i, QStringLiteral("h1"), 10000 * i));
        ContactDetailScreen *page = f.open(QStringLiteral("h1"), QSize(1280, 700));
        QVERIFY(page);
        auto *cover = page->findChild<CounterpartyGlassCover *>(QStringLiteral("contactCover"));
        QVERIFY(cover);
        // Fixes the full height before the wheel is turned, so that a smaller height later can be
        // put down to the scrolling.
        QCOMPARE(cover->height(), 240);
        QAbstractScrollArea *list = nullptr;
        // An area counts once it is visible and its scroll bar has a range. Until the rows are
        // laid out the maximum is zero, and a turn of the wheel would move nothing.
        QVERIFY(processEventsUntil([&] {
            for (auto *area : page->currentTabPage()->findChildren<QAbstractScrollArea *>())
                if (area->isVisibleTo(page) && area->verticalScrollBar()->maximum() > 0) list = area;
            return list != nullptr;
        }));
        const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
        // An angle delta of -120 is one notch of an ordinary wheel, turned down. The event goes to
        // the viewport, because that is where a scroll area takes its wheel events.
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        QVERIFY(processEventsUntil([&] { return cover->height() < 240; }));
        // The smaller height has to come from this very list: the cover follows it and holds the
        // same offset as its scroll bar.
        QCOMPARE(cover->followedScrollArea(), list);
        QCOMPARE(cover->scrollOffset(), list->verticalScrollBar()->value());
    }

    // An amount and its unit read number first, then "تومان", from the right: the table
    // cell's text laid out in the cell's own direction.
    void theTablesAmountReadsNumberThenUnit() {
        PageFixture f;
        f.ledger = {record(1, QStringLiteral("h1"), 8000000)};
        QVERIFY(f.open(QStringLiteral("h1")));
        QWidget *row = nullptr;
        QVERIFY(processEventsUntil([&] { return (row = f.shown(QStringLiteral("tx-1"))) != nullptr; }));
        StyledText *amount = nullptr;
        for (auto *text : row->findChildren<StyledText *>(QStringLiteral("txAmount")))
            if (text->isVisibleTo(row)) amount = text;
        QVERIFY(amount);
        const QString text = amount->text();
        // 8,000,000 rials are 800,000 Toman, grouped with the Persian separator.
        QCOMPARE(text, QStringLiteral("۸۰۰٬۰۰۰ ") + T::toman);
        // The string holds the number first in any case. What may differ is the drawn order, where
        // a number meets a right-to-left word, so the text is laid out with the cell's own
        // direction and font before its first digit is compared with the unit.
        const BidiProbe shown(text, amount->textDirection(), amount->font());
        QVERIFY(shown.readsBefore(0, int(text.indexOf(T::toman))));
    }

    void transactionsCarryTheirAssessmentState() {
        PageFixture f;
        f.ledger = {record(1, QStringLiteral("h1"), 10000), record(2, QStringLiteral("h1"), 20000)};
        // The answer names transaction 2 alone, so row 2 has to be marked while row 1 stays as it
        // was and serves as the contrast.
        f.server.on(
            "POST", QStringLiteral("/api/v1/credit/assessment/transactions/status"),
            ScriptedResponse::json(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), QJsonArray{2}}}));
        QVERIFY(f.open(QStringLiteral("h1")));
        // The listed ids go to the server once the list is drawn; its answer marks the rows.
        QVERIFY(processEventsUntil(
            [&] { return f.server.countOf(QStringLiteral("/api/v1/credit/assessment/transactions/status")) > 0; }));
        const QJsonArray asked = f.server.requestsTo(QStringLiteral("/api/v1/credit/assessment/transactions/status"))
                                     .first()
                                     .json()
                                     .toObject()
                                     .value(QStringLiteral("local_transaction_ids"))
                                     .toArray();
        // The ids are sent in the order in which the list shows them, 2 ahead of 1.
        QCOMPARE(asked, QJsonArray({2, 1}));
        // Gives the review action visible in a row, or null while the row is not there yet. The
        // wait below can therefore call it again and again until the answer has marked the row.
        auto reviewIn = [&](const QString &tile) -> QWidget * {
            QWidget *row = f.shown(tile);
            if (!row) return nullptr;
            for (auto *w : row->findChildren<QWidget *>(QStringLiteral("txReview")))
                if (w->isVisibleTo(row)) return w;
            return nullptr;
        };
        QVERIFY(processEventsUntil([&] {
            QWidget *two = reviewIn(QStringLiteral("tx-2"));
            return two && two->property("reviewed").toBool();
        }));
        QWidget *one = reviewIn(QStringLiteral("tx-1"));
        QVERIFY(one && !one->property("reviewed").toBool());
        QCOMPARE(reviewIn(QStringLiteral("tx-2"))->toolTip(), CreditTexts::alreadyAssessed);
        QCOMPARE(one->toolTip(), CreditTexts::reviewTooltip);
        // Pressing the assessed row's action refuses with the notice, without another question.
        qobject_cast<QAbstractButton *>(reviewIn(QStringLiteral("tx-2")))->click();
        QVERIFY(processEventsUntil([&] { return f.snack() == CreditTexts::alreadyAssessed; }));
        // The notice alone answers the press; a dialog here would mean that the assessment is
        // offered a second time.
        QVERIFY(!f.dialog());
    }

    void headerBalanceAndCreditLine_data() {
        QTest::addColumn<QJsonArray>("ledger");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("breakdown");
        // A debit of 12,000,000 less a credit of 2,000,000 leaves 10,000,000 rials, shown as
        // 1,000,000 Toman in red. The next row swaps the two amounts: the figure is the same,
        // without a minus sign, and the colour turns to green.
        QTest::newRow("owes") << QJsonArray{typed(record(1, QStringLiteral("h1"), 12000000), QStringLiteral("debit")),
                                            record(2, QStringLiteral("h1"), 2000000)}
                              << QStringLiteral("۱٬۰۰۰٬۰۰۰ تومان") << QRgb(0xFFE74C3C) << true;
        QTest::newRow("is owed") << QJsonArray{typed(record(1, QStringLiteral("h1"), 2000000), QStringLiteral("debit")),
                                               record(2, QStringLiteral("h1"), 12000000)}
                                 << QStringLiteral("۱٬۰۰۰٬۰۰۰ تومان") << QRgb(0xFF22C55E) << true;
        // The expected colour is taken from netColor(0), so this row checks that the text wears
        // it, not which colour it is. With no records there are no debit and credit rows either.
        QTest::newRow("settled") << QJsonArray{} << QStringLiteral("۰ تومان") << HeaderLedgerSummary::netColor(0).rgba()
                                 << false;
    }
    void headerBalanceAndCreditLine() {
        QFETCH(QJsonArray, ledger);
        QFETCH(QString, net);
        QFETCH(QRgb, color);
        QFETCH(bool, breakdown);
        PageFixture f;
        f.ledger = ledger;
        QVERIFY(f.open(QStringLiteral("h1")));
        HeaderLedgerSummary *summary = nullptr;
        // Waits for the figure and not just for the summary, because the summary may be there
        // before the totals have come.
        QVERIFY(processEventsUntil([&] {
            summary = f.page()->header() ? f.page()->header()->summary() : nullptr;
            return summary && summary->netText()->text() == net;
        }));
        QCOMPARE(summary->netText()->effectiveColor().rgba(), color);
        QCOMPARE(summary->debitRow() != nullptr, breakdown);
        QCOMPARE(summary->creditRow() != nullptr, breakdown);
        if (breakdown) {
            const QString debit = summary->debitRow()->findChild<StyledText *>(QStringLiteral("value"))->text();
            // This slot does not know which data row it runs, so it accepts the debit of either
            // one: 12,000,000 or 2,000,000 rials.
            QVERIFY(debit == QStringLiteral("۱٬۲۰۰٬۰۰۰") || debit == QStringLiteral("۲۰۰٬۰۰۰"));
        }
        // The score and the name come from the fixture's relation for h1, so they are the same for
        // each of the three ledgers.
        QCOMPARE(f.page()->header()->creditLine()->text(), QStringLiteral("A2 (۷۸۵)"));
        QCOMPARE(f.page()->header()->nameText()->text(), QStringLiteral("مریم"));
    }

    // The net's colour says who owes whom; a screen reader hears it in words after the figure,
    // at a phone's width as on the desktop, and the figure drawn stays as it was.
    void theNetIsHeardWithTheSideItsColourShows_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QJsonArray>("ledger");
        QTest::addColumn<QString>("heard");
        // Both ledgers set 50,000,000 against 4,500,000 rials. The difference of 45,500,000 gives
        // 4,550,000 Toman either way, so the words after the figure are what tells the two apart.
        const QJsonArray owes{typed(record(1, QStringLiteral("h1"), 50000000), QStringLiteral("debit")),
                              record(2, QStringLiteral("h1"), 4500000)};
        const QJsonArray owed{typed(record(1, QStringLiteral("h1"), 4500000), QStringLiteral("debit")),
                              record(2, QStringLiteral("h1"), 50000000)};
        const QString figure = QStringLiteral("۴٬۵۵۰٬۰۰۰ تومان");
        for (const QSize window : {QSize(390, 844), QSize(1280, 800)}) {
            const QByteArray at = window.width() == 390 ? "390" : "1280";
            QTest::newRow(at + ", owes") << window << owes << figure + QLatin1Char(' ') + T::netDebtor;
            QTest::newRow(at + ", is owed") << window << owed << figure + QLatin1Char(' ') + T::netCreditor;
            // A balance of zero has no side, so nothing follows the unit.
            QTest::newRow(at + ", settled") << window << QJsonArray{} << QStringLiteral("۰ تومان");
        }
    }
    void theNetIsHeardWithTheSideItsColourShows() {
        QFETCH(QSize, window);
        QFETCH(QJsonArray, ledger);
        QFETCH(QString, heard);
        PageFixture f;
        f.ledger = ledger;
        QVERIFY(f.open(QStringLiteral("h1"), window));
        HeaderLedgerSummary *summary = nullptr;
        // With records in the ledger the debit row is the sign that the totals have come; with an
        // empty one it has to be absent. The ! belongs to isEmpty() and is applied before the
        // comparison.
        QVERIFY(processEventsUntil([&] {
            summary = f.page()->header() ? f.page()->header()->summary() : nullptr;
            return summary && !ledger.isEmpty() == (summary->debitRow() != nullptr);
        }));
        // Asks Qt's accessibility interface, as a screen reader does, instead of the widget's own
        // text.
        QAccessibleInterface *net = QAccessible::queryAccessibleInterface(summary->netText());
        QCOMPARE(net->role(), QAccessible::StaticText);
        QCOMPARE(net->text(QAccessible::Name), heard);
        // Cuts the heard sentence right after the unit. What is left must equal the drawn text,
        // which shows that the words about the side are heard but not drawn.
        QCOMPARE(summary->netText()->text(), heard.left(heard.indexOf(T::toman) + T::toman.size()));
        // The caption above it is read too, so the figure is heard under its meaning.
        bool captionHeard = false;
        for (StyledText *text : summary->findChildren<StyledText *>())
            captionHeard |= QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name) == T::netCaption;
        QVERIFY(captionHeard);
    }

    // The header reads whole at a phone's width as on the desktop: the name and the credit
    // line keep the room they need, the amounts beside them stay whole and nothing overlaps.
    void theHeaderReadsWholeAtEveryWidth_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("hash");
        QTest::newRow("phone") << QSize(390, 844) << QStringLiteral("h1");
        // The customer h2 has no score, so the header has a different credit line to fit in beside
        // the amounts.
        QTest::newRow("phone, no credit") << QSize(390, 844) << QStringLiteral("h2");
        QTest::newRow("desktop") << QSize(1280, 800) << QStringLiteral("h1");
    }
    void theHeaderReadsWholeAtEveryWidth() {
        QFETCH(QSize, window);
        QFETCH(QString, hash);
        PageFixture f;
        // Long amounts press on the name's room: 5,000,000 Toman of debit, 9,550,000 of credit and
        // a net of 4,550,000.
        f.ledger = QJsonArray{typed(record(1, hash, 50000000), QStringLiteral("debit")), record(2, hash, 95500000)};
        QVERIFY(f.open(hash, window));
        ContactHeader *header = f.page()->header();
        HeaderLedgerSummary *summary = nullptr;
        QVERIFY(processEventsUntil([&] {
            summary = header->summary();
            return summary && summary->debitRow();
        }));
        // The arrival of the totals changes how the header shares out its room. These rounds of
        // events let the pending layout work run before anything is measured.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Maps a widget into the header's coordinates. geometry() is relative to each widget's own
        // parent, so rectangles from different parents could not be compared.
        const auto box = [header](const QWidget *w) { return QRect(w->mapTo(header, QPoint(0, 0)), w->size()); };
        StyledText *name = header->nameText();
        QVERIFY2(name->width() >= name->sizeHint().width(), qPrintable(QString::number(name->width())));
        const QList<StyledText *> texts{name, header->creditLine(), summary->netText(),
                                        summary->debitRow()->findChild<StyledText *>(QStringLiteral("value")),
                                        summary->creditRow()->findChild<StyledText *>(QStringLiteral("value"))};
        for (StyledText *text : texts) {
            // Whole: not cut, and an amount scaled to fit stays easy to read.
            const bool whole = text->scalesDownToFit() ? text->fitScale() >= 0.65 : !text->isElided();
            // A text that scales down counts as whole while its scale is 0.65 or more; any other
            // text must not be elided. The width is checked too, because a text squeezed to
            // nothing could pass otherwise.
            QVERIFY2(text->width() > 0 && whole, qPrintable(text->text()));
            // A wrapped text needs the height that belongs to its width; with less, some of its
            // lines would be cut off.
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(text->text()));
            QVERIFY2(header->rect().contains(box(text)), qPrintable(text->text()));
        }
        QVERIFY(!box(name).intersects(box(summary)));
        QVERIFY(!box(header->creditLine()).intersects(box(summary)));
    }

    // A name of two words stands on one line in the header, in a phone's window as on the
    // desktop, in the application's fonts: its column has room for it.
    void theHeaderKeepsANameOnOneLine_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("hash");
        QTest::newRow("phone") << QSize(390, 844) << QStringLiteral("h1");
        QTest::newRow("phone, no credit") << QSize(390, 844) << QStringLiteral("h2");
        QTest::newRow("desktop") << QSize(1280, 800) << QStringLiteral("h1");
        QTest::newRow("desktop, no credit") << QSize(1280, 800) << QStringLiteral("h2");
    }
    void theHeaderKeepsANameOnOneLine() {
        QFETCH(QSize, window);
        QFETCH(QString, hash);
        // Fonts decide the widths measured here, so the application's look is set before the page
        // is built.
        layoutcheck::useApplicationLook();
        PageFixture f;
        const QString name = QStringLiteral("علی رضایی");
        // Both customers get the same name of two words. The second has no grade and a score of 0,
        // so the rows of the table differ in the credit line and the window, not in the name.
        f.relations = {customer(QStringLiteral("h1"), name, QStringLiteral("u-h1"), QStringLiteral("A2"), 785),
                       customer(QStringLiteral("h2"), name, QStringLiteral("u-h2"), QString(), 0)};
        f.ledger = QJsonArray{typed(record(1, hash, 50000000), QStringLiteral("debit")), record(2, hash, 95500000)};
        QVERIFY(f.open(hash, window));
        ContactHeader *header = f.page()->header();
        QVERIFY(processEventsUntil([&] { return header->summary() && header->summary()->debitRow(); }));
        layoutcheck::settleLayout();
        StyledText *shown = header->nameText();
        QCOMPARE(shown->text(), name);
        // layoutLines() breaks the text at the width the widget really has. A column too narrow
        // for the name would give back two lines, one for each word.
        QCOMPARE(shown->layoutLines(shown->width()), QStringList{name});
        QVERIFY2(shown->width() >= shown->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(shown->width()).arg(shown->sizeHint().width())));
    }

    void headerShowsUnknownTotalsWhenTheirReadFails() {
        PageFixture f;
        // The route is set before the page opens, so the first read of the ledger fails already. A
        // failed read must not look like a settled account: the net shows unknownAmount instead of
        // zero, and an error text stands in the summary.
        f.server.on("GET", kLedgerPath, ScriptedResponse::json(QJsonObject(), 500));
        QVERIFY(f.open(QStringLiteral("h1")));
        HeaderLedgerSummary *summary = nullptr;
        QVERIFY(processEventsUntil([&] {
            summary = f.page()->header() ? f.page()->header()->summary() : nullptr;
            return summary && summary->netText()->text() == T::unknownAmount;
        }));
        QVERIFY(!summary->debitRow());
        QVERIFY(summary->findChild<StyledText *>(QStringLiteral("headerTotalsError")));
    }

    void installmentsOnePerNumberAndOpenedByNumber() {
        PageFixture f;
        // Number 1 comes twice within one sale. The tab keeps one row for each number, so these
        // three entries give two rows.
        f.ledger = {record(7, QStringLiteral("h1"), 20000,
                           {installment(1, 10000, QStringLiteral("2024-04-01T00:00:00Z")),
                            installment(1, 10000, QStringLiteral("2024-04-01T00:00:00Z")),
                            installment(2, 10000, QStringLiteral("2024-05-01T00:00:00Z"))})};
        QVERIFY(f.open(QStringLiteral("h1")));
        f.page()->selectTab(ContactDetailScreen::installmentsTab);
        ContactInstallmentsTab *tab = nullptr;
        QVERIFY(processEventsUntil([&] {
            tab = qobject_cast<ContactInstallmentsTab *>(f.page()->currentTabPage());
            return tab && !tab->shownRows().isEmpty();
        }));
        QCOMPARE(tab->shownRows().size(), 2);
        QCOMPARE(tab->shownRows().at(0).installment.number, 1);
        QWidget *row = nullptr;
        // The row's name is made of the sale and the number: installment 1 of sale 7.
        QVERIFY(processEventsUntil([&] { return (row = f.shown(QStringLiteral("installment-7-1"))) != nullptr; }));
        KitTappable *tappable = nullptr;
        // The table row visible inside this one is what a user would press at this width, so the
        // tap goes to it.
        for (auto *r : row->findChildren<DesktopRecordRow *>())
            if (r->isVisibleTo(row)) tappable = r;
        QVERIFY(tappable);
        tappable->tap();
        // The number alone does not say which sale is meant, so the location carries the sale in
        // tx and the customer in cp.
        QVERIFY(processEventsUntil(
            [&] { return f.router->currentLocation() == QStringLiteral("/seller/installment/1?tx=7&cp=h1"); }));
    }

    // Oldest first turns the sales round, each sale's installments still in number order.
    void installmentsTabOrdersSalesNotNumbers() {
        const auto sale = [](qint64 id, const QDateTime &date) {
            Transaction t;
            t.id = id;
            t.transactionDate = date;
            return t;
        };
        const Transaction older = sale(1, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
        const Transaction newer = sale(2, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
        QList<InstallmentWithTransaction> rows;
        // The rows go in with falling numbers and the two sales mixed: 1/5, 2/5, 1/4 and so on.
        // Neither the grouping nor the order of numbers in the result can then come from the
        // input.
        for (const int number : {5, 4, 3, 2, 1})
            for (const Transaction &t : {older, newer}) {
                Installment i;
                i.transactionId = t.id;
                i.number = number;
                rows.append({i, t});
            }
        // Writes each row as sale/number, which makes a wrong order readable in the failure
        // message: 2/1 is the first installment of sale 2.
        const auto read = [](const QList<InstallmentWithTransaction> &list) {
            QStringList out;
            for (const InstallmentWithTransaction &r : list)
                out.append(QStringLiteral("%1/%2").arg(r.transaction.id).arg(r.installment.number));
            return out.join(u' ');
        };
        QCOMPARE(read(ContactInstallmentsTab::sorted(rows, true)),
                 QStringLiteral("2/1 2/2 2/3 2/4 2/5 1/1 1/2 1/3 1/4 1/5"));
        // Turning the whole newest-first list round would put 1/5 in front. The expected 1/1 shows
        // that the flag moves the sales and leaves the numbers rising.
        QCOMPARE(read(ContactInstallmentsTab::sorted(rows, false)),
                 QStringLiteral("1/1 1/2 1/3 1/4 1/5 2/1 2/2 2/3 2/4 2/5"));
    }

    void unknownHashAndTheUserHash() {
        PageFixture f;
        QVERIFY(f.open(QStringLiteral("nobody")));
        // A hash with no relation behind it has to end in the missing page and not in one that
        // goes on waiting for its customer.
        QVERIFY(processEventsUntil([&] { return f.page()->isNotFound(); }));
        QVERIFY(processEventsUntil([&] { return f.shown(QStringLiteral("contactNotFoundMessage")); }));
        QCOMPARE(f.shown<StyledText>(QStringLiteral("contactDetailMessage"))->text(), T::notFound);

        // The customer's user hash opens the same page, keyed by its hash id.
        QVERIFY(f.open(QStringLiteral("u-h1")));
        QVERIFY(processEventsUntil([&] { return f.page()->contact().has_value(); }));
        QCOMPARE(f.page()->contact()->hashId, QStringLiteral("h1"));
        QVERIFY(qobject_cast<ContactTransactionsTab *>(f.page()->currentTabPage()));

        // A customer gone from the list while the page shows turns it into the missing page.
        f.relations = {f.relations.at(1)};
        // The relations' cache is dropped along with the provider. With the provider alone
        // invalidated, the list could be read again from the cache, where h1 is still present.
        UserRelationsApi::invalidateAllCache();
        f.container.invalidate(contactListProvider);
        QVERIFY(processEventsUntil([&] { return f.page()->isNotFound(); }));
        QVERIFY(processEventsUntil([&] { return f.shown(QStringLiteral("contactNotFoundMessage")); }));
    }

    // The server may charge for the report: while one download runs, presses (also on a tab
    // built again meanwhile) fetch nothing more.
    void aReportDownloadIsFetchedOncePerPress() {
        PageFixture f;
        QVERIFY(f.open(QStringLiteral("h1")));
        f.page()->selectTab(ContactDetailScreen::creditTab);
        QVERIFY(processEventsUntil([&] { return f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton")); }));
        SavingFileDialogs dialogs;
        const QString path = QStringLiteral("/api/v1/credit/report/data/for/h1");
        // The answer is held for five seconds of the fixture's clock, so the download stays open
        // through the presses below until the clock is advanced.
        f.server.on("GET", path,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), 785}}).after(std::chrono::seconds(5)));
        auto *pdf = f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"));
        pdf->tap();
        QVERIFY(processEventsUntil([&] { return f.server.countOf(path) == 1; }));
        QVERIFY(!pdf->isEnabled());
        pdf->tap();
        // Leaving the tab and coming back builds a new button. That one has to be disabled as
        // well, so the running download must be known outside the button. The old pointer is
        // compared from here on but not used.
        f.page()->selectTab(ContactDetailScreen::transactionsTab);
        f.page()->selectTab(ContactDetailScreen::creditTab);
        QVERIFY(processEventsUntil([&] {
            auto *rebuilt = f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"));
            return rebuilt && rebuilt != pdf;
        }));
        auto *rebuilt = f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"));
        QVERIFY(!rebuilt->isEnabled());
        rebuilt->tap();
        // Leaves a moment for a second request to reach the server, so that the count below would
        // catch it.
        processEventsFor(20);
        QCOMPARE(f.server.countOf(path), 1);
        f.clock.advance(std::chrono::seconds(5));
        // The longer limit leaves time for the document to be made from the answer and saved.
        QVERIFY(processEventsUntil([&] { return !dialogs.saved().isEmpty(); }, 30000));
        // The button has to come back once the download is over, or the report could not be asked
        // for again. It is looked up afresh, because the tab was built again meanwhile.
        QVERIFY(processEventsUntil(
            [&] { return f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"))->isEnabled(); }));
        QCOMPARE(f.server.countOf(path), 1);
    }

    void creditBodyActions() {
        PageFixture f;
        QVERIFY(f.open(QStringLiteral("h1")));
        f.page()->selectTab(ContactDetailScreen::creditTab);
        ScoreGauge *gauge = nullptr;
        QVERIFY(processEventsUntil([&] { return (gauge = f.shown<ScoreGauge>(QStringLiteral("creditGauge"))); }));
        QCOMPARE(gauge->displayScore(), 785);
        QCOMPARE(gauge->displayGrade(), QStringLiteral("A2"));
        QVERIFY(!f.shown(QStringLiteral("creditLastUpdate"))); // relations carry no update time

        // The credit report of this customer is fetched once and offered for saving.
        SavingFileDialogs dialogs;
        // The server sends the report's data as JSON while the saved bytes begin with %PDF, so the
        // document is made on this side. Its suggested name carries the customer's hash.
        f.server.on("GET", QStringLiteral("/api/v1/credit/report/data/for/h1"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), 785}}));
        f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"))->tap();
        QVERIFY(processEventsUntil([&] { return !dialogs.saved().isEmpty(); }, 30000));
        QVERIFY(dialogs.saved().startsWith("%PDF"));
        QCOMPARE(dialogs.suggested, QStringList{QStringLiteral("credit_h1.pdf")});
        QVERIFY(!f.dialog());
        // Saved, it says so, as every export does.
        QVERIFY(processEventsUntil([&] { return f.snack() == ContactDetailTexts::documentSaved; }));
        // Takes the notice of the saved file away first, so that the next one read is the one
        // about the wallet.
        OverlayHost::of(f.window())->hideCurrentSnackBar();
        // A wallet that cannot pay shows why, on red.
        f.server.on("GET", QStringLiteral("/api/v1/credit/report/data/for/h1"),
                    ScriptedResponse::json(QJsonObject(), 402));
        f.shown<GlassFilledButton>(QStringLiteral("creditPdfButton"))->tap();
        // The expected text is made from the exception by the application's own mapping, so this
        // check follows a change of the wording.
        const QString unpaid =
            userFacingErrorMessage(std::make_exception_ptr(InsufficientBalanceException::instance()));
        QVERIFY(processEventsUntil([&] { return f.snack() == unpaid; }));

        // The advanced inquiry opens for this customer, not as the buyer's own.
        f.shown<GlassFilledButton>(QStringLiteral("creditAdvancedButton"))->tap();
        QVERIFY(processEventsUntil(
            [&] { return f.router->currentLocation() == QStringLiteral("/seller/advanced-inquiry"); }));
        // The location names no customer, so the form itself is asked whom it was opened for.
        // isManual() is false because the customer was handed over and not typed in.
        auto *inquiry = qobject_cast<AdvancedCreditInquiryScreen *>(f.router->currentScreen());
        QVERIFY(inquiry);
        QCOMPARE(inquiry->form()->contactNidHash(), QStringLiteral("h1"));
        QCOMPARE(inquiry->form()->contactName(), QStringLiteral("مریم"));
        QCOMPARE(inquiry->form()->isManual(), false);
    }

    // The credit card holds its actions and its note whole at every window width: in a
    // phone's window the actions wrap onto rows of their own, the card grows to hold them
    // and the tab scrolls to each one.
    void creditActionsStayInsideTheirCard_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("phone") << QSize(390, 844);
        QTest::newRow("desktop") << QSize(1280, 800);
    }
    void creditActionsStayInsideTheirCard() {
        QFETCH(QSize, window);
        PageFixture f;
        QVERIFY(f.open(QStringLiteral("h1"), window));
        f.page()->selectTab(ContactDetailScreen::creditTab);
        QVERIFY(processEventsUntil([&] { return f.shown<ScoreGauge>(QStringLiteral("creditGauge")); }));
        QCoreApplication::processEvents();
        auto *scroll = f.shown<QScrollArea>(QStringLiteral("creditBody"));
        QVERIFY(scroll);
        // The first three names are the buttons that the last loop compares with one another. The
        // note stands after them on purpose: a new button goes ahead of it, and the loop's bound
        // of 3 grows with it.
        const QStringList names{QStringLiteral("creditQueryButton"), QStringLiteral("creditPdfButton"),
                                QStringLiteral("creditAdvancedButton"), QStringLiteral("creditQuestionsNote")};
        for (const QString &name : names) {
            QWidget *item = f.shown(name);
            QVERIFY2(item, qPrintable(name));
            // Climbs to the nearest GlassCard around the item instead of counting parents, since
            // wrapping can put further boxes between the two.
            GlassCard *card = nullptr;
            for (QWidget *w = item->parentWidget(); w && !card; w = w->parentWidget())
                card = qobject_cast<GlassCard *>(w);
            QVERIFY2(card, qPrintable(name));
            // Every box between the item and its card holds it whole.
            for (QWidget *w = item->parentWidget(); w != card->parentWidget(); w = w->parentWidget())
                QVERIFY2(w->rect().contains(QRect(item->mapTo(w, QPoint(0, 0)), item->size())),
                         qPrintable(name + QStringLiteral(" in ") + QString::fromLatin1(w->metaObject()->className())));
            // Scrolled to, it shows whole.
            scroll->ensureWidgetVisible(item, 0, 0);
            // The scrolling has to be carried out before the visible region is read. That region
            // leaves out what the parents clip, so a bounding rectangle equal to the item's own
            // means that no edge is cut off.
            QCoreApplication::processEvents();
            QCOMPARE(item->visibleRegion().boundingRect(), item->rect());
        }
        // The actions never cover one another.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                QVERIFY(!f.shown(names[i])->geometry().intersects(f.shown(names[j])->geometry()));
    }

    // The credit tab's gauge keeps its figures off its arc in a phone's window (the smaller
    // gauge) as on the desktop (the larger), with nothing drawn under «از ۹۰۰».
    void theCreditGaugesFiguresStayOffItsArc_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("phone") << QSize(390, 844);
        QTest::newRow("desktop") << QSize(1280, 800);
    }
    void theCreditGaugesFiguresStayOffItsArc() {
        QFETCH(QSize, window);
        // The figures' sizes depend on the fonts, so the look is set before the gauge is made.
        layoutcheck::useApplicationLook();
        PageFixture f;
        // Gives h1 another grade and score before the page loads. The check of the text below then
        // proves that the measured gauge is showing 742.
        f.relations[0] =
            customer(QStringLiteral("h1"), QStringLiteral("مریم"), QStringLiteral("u-h1"), QStringLiteral("A1"), 742);
        QVERIFY(f.open(QStringLiteral("h1"), window));
        f.page()->selectTab(ContactDetailScreen::creditTab);
        ScoreGauge *gauge = nullptr;
        QVERIFY(processEventsUntil([&] { return (gauge = f.shown<ScoreGauge>(QStringLiteral("creditGauge"))); }));
        layoutcheck::settleLayout();
        QCOMPARE(gauge->scoreText()->text(), QStringLiteral("۷۴۲"));
        // The check gives back its findings as texts: an empty list passes, otherwise they are all
        // printed, one to a line.
        const QStringList faults = gaugecheck::faults(*gauge);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void deletionRequestTargetsTheTrimmedUserHash_data() {
        QTest::addColumn<QJsonValue>("userHash");
        QTest::addColumn<QString>("target");
        // The user hash is preferred and sent without the spaces around it. A blank or null one
        // gives way to the customer's hash id, h1.
        QTest::newRow("user hash") << QJsonValue(QStringLiteral("  u-h1 ")) << QStringLiteral("u-h1");
        QTest::newRow("blank user hash") << QJsonValue(QStringLiteral("   ")) << QStringLiteral("h1");
        QTest::newRow("no user hash") << QJsonValue(QJsonValue::Null) << QStringLiteral("h1");
    }
    void deletionRequestTargetsTheTrimmedUserHash() {
        QFETCH(QJsonValue, userHash);
        QFETCH(QString, target);
        PageFixture f;
        f.relations = {customer(QStringLiteral("h1"), QStringLiteral("مریم"), userHash, QStringLiteral("A2"), 785)};
        const QString path = QStringLiteral("/api/v1/users/me/relations/request-deletion");
        f.server.on("POST", path,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
        QVERIFY(f.open(QStringLiteral("h1")));
        QVERIFY(processEventsUntil([&] { return f.page()->contact().has_value(); }));

        // Cancelling sends nothing.
        QMenu *menu = f.page()->openMenu();
        // The count and the text are fixed here because the steps below trigger the entry by its
        // position.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), T::requestDelete);
        menu->actions().at(0)->trigger();
        QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
        QVERIFY(f.tapInDialog(QStringLiteral("deleteRequestCancel")));
        QVERIFY(processEventsUntil([&] { return !f.dialog(); }));
        // Checked after the dialog has closed, so that a request sent on cancelling would have had
        // its chance to go out.
        QCOMPARE(f.server.countOf(path, "POST"), 0);

        f.page()->openMenu()->actions().at(0)->trigger();
        QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
        QVERIFY(f.tapInDialog(QStringLiteral("deleteRequestSend")));
        // Success leads back to the list of contacts. The notice is read after this move, so it
        // has to outlast the customer's page.
        QVERIFY(processEventsUntil([&] { return f.router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        QCOMPARE(f.server.countOf(path, "POST"), 1);
        QCOMPARE(
            f.server.requestsTo(path).last().json().toObject().value(QStringLiteral("counterparty_hash")).toString(),
            target);
        QCOMPARE(f.snack(), T::deletionRequested);
    }

    void failedDeletionRequestKeepsThePage() {
        PageFixture f;
        const QString path = QStringLiteral("/api/v1/users/me/relations/request-deletion");
        f.server.on("POST", path,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 500));
        QVERIFY(f.open(QStringLiteral("h1")));
        QVERIFY(processEventsUntil([&] { return f.page()->contact().has_value(); }));
        f.page()->openMenu()->actions().at(0)->trigger();
        QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
        QVERIFY(f.tapInDialog(QStringLiteral("deleteRequestSend")));
        // Some notice has to come, and it must not be the one for success; the exact wording of
        // the failure is left open here.
        QVERIFY(processEventsUntil([&] { return !f.snack().isEmpty(); }));
        QVERIFY(f.snack() != T::deletionRequested);
        QVERIFY(f.page());
        // A success would have led to /seller/contacts. After a failure the seller stays with the
        // customer and can send the request again.
        QCOMPARE(f.router->currentLocation(), QStringLiteral("/seller/contacts/h1"));
    }

    // The paid query ends in a result or an error, each saying what the wallet paid: the
    // server may charge for an empty or failed answer too.
    void creditQueryFromTheCreditTab_data() {
        // chargedToman is what the scripted wallet loses at the lookup, and the notice has to find
        // it as the difference between two balances. For 10,000 that is 250,000 down to 240,000,
        // shown as ۱۰ تولان: one stands for 1,000 Toman, so 500 reads ۰٫۵.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<int>("chargedToman");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("gauge");
        const QString scored = QStringLiteral("امتیاز اعتباری: ۷۸۵ — A2");
        const QString chargedForNothing = WalletTexts::chargedForFailure.arg(QStringLiteral("۱۰ تولان"));
        QTest::newRow("scored and charged")
            << 200 << QStringLiteral("A2") << 10000
            << scored + QLatin1Char('\n') + WalletTexts::costPrefix + QStringLiteral("۱۰ تولان") << true;
        QTest::newRow("scored for half a tolan")
            << 200 << QStringLiteral("A2") << 500
            << scored + QLatin1Char('\n') + WalletTexts::costPrefix + QStringLiteral("۰٫۵ تولان") << true;
        // When both readings are equal the cost line is left out instead of showing zero.
        QTest::newRow("scored, nothing taken") << 200 << QStringLiteral("A2") << 0 << scored << true;
        // An answer without a grade counts as a failed query although its status is 200, and the
        // notice still says what was paid for it.
        QTest::newRow("an empty answer charged")
            << 200 << QString() << 10000 << T::creditQueryFailed + QLatin1Char('\n') + chargedForNothing << false;
        QTest::newRow("a failure charged") << 500 << QStringLiteral("A2") << 10000
                                           << T::creditQueryFailed + QLatin1Char('\n') + chargedForNothing << false;
        QTest::newRow("a failure, nothing taken") << 500 << QStringLiteral("A2") << 0 << T::creditQueryFailed << false;
        // Status 402 is told apart from other failures and has a text of its own.
        QTest::newRow("wallet too low") << 402 << QStringLiteral("A2") << 0 << T::walletTooLow << false;
    }
    void creditQueryFromTheCreditTab() {
        QFETCH(int, status);
        QFETCH(QString, grade);
        QFETCH(int, chargedToman);
        QFETCH(QString, snack);
        QFETCH(bool, gauge);
        PageFixture f;
        int balanceToman = 250000;
        f.server.on("GET", "/api/v1/wallet/balance", [&balanceToman](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), balanceToman}});
        });
        f.server.on("GET", "/api/v1/credit/lookup/*", [&](const RecordedRequest &) {
            // The balance falls whatever the status is, so a failing answer can cost money as
            // well. An empty grade is sent with a score of 0.
            balanceToman -= chargedToman;
            QJsonObject body{{QStringLiteral("grade"), grade}, {QStringLiteral("score"), grade.isEmpty() ? 0 : 785}};
            return ScriptedResponse::json(body, status);
        });
        // The customer h2 starts without a score, so the tab opens with creditEmpty, and a gauge
        // seen afterwards is the result of this query.
        QVERIFY(f.open(QStringLiteral("h2")));
        QVERIFY(processEventsUntil([&] { return f.page()->contact().has_value(); }));
        f.page()->selectTab(ContactDetailScreen::creditTab);
        GlassFilledButton *query = nullptr;
        QVERIFY(processEventsUntil(
            [&] { return (query = f.shown<GlassFilledButton>(QStringLiteral("creditQueryButton"))); }));
        QVERIFY(f.shown(QStringLiteral("creditEmpty")));
        QCOMPARE(query->label(), T::queryCredit);
        query->tap();
        QVERIFY(processEventsUntil([&] { return !f.snack().isEmpty(); }));
        QCOMPARE(f.snack(), snack);
        // The busy state has to end on each path, the failing ones included, or the query could
        // not be started again.
        QVERIFY(!f.page()->isCreditBusy());
        // One press asks once; a repeated lookup could be charged a second time.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/credit/lookup/h2")), 1);
        if (gauge) {
            QVERIFY(processEventsUntil([&] { return f.shown<ScoreGauge>(QStringLiteral("creditGauge")) != nullptr; }));
            QVERIFY(!f.shown(QStringLiteral("creditEmpty")));
            QCOMPARE(f.shown<ScoreGauge>(QStringLiteral("creditGauge"))->displayScore(), 785);
            // The new score has to reach the header as well, which is a separate widget from the
            // tab where the query was pressed.
            QCOMPARE(f.page()->header()->creditLine()->text(), QStringLiteral("A2 (۷۸۵)"));
        } else {
            QVERIFY(processEventsUntil([&] { return f.shown(QStringLiteral("creditEmpty")) != nullptr; }));
            QVERIFY(!f.shown(QStringLiteral("creditGauge")));
        }
    }

    // The paid query reads S's wallet, asks for the score and reads the wallet again. S2
    // made active at any of these waits ends it there: no reading of S2's wallet is taken
    // for the cost, nothing more is asked, and nothing is said on S's page.
    void theCreditQueryStopsAtASwitch() {
        // The count follows the query's steps: 1 is the first balance, 2 the lookup, 3 the second
        // balance. Each pass takes a fresh fixture, because the switch leaves S2 active in the old
        // one.
        for (int n = 1; n <= 3; ++n) {
            SwitchingPageFixture f;
            QVERIFY(f.open(QStringLiteral("h2")));
            QVERIFY(processEventsUntil([&] { return f.page()->contact().has_value(); }));
            f.page()->selectTab(ContactDetailScreen::creditTab);
            GlassFilledButton *query = nullptr;
            QVERIFY(processEventsUntil(
                [&] { return (query = f.shown<GlassFilledButton>(QStringLiteral("creditQueryButton"))); }));
            // Set up right before the press and limited to the query's own requests, so that n
            // picks a step of the query and not one of the page's loading.
            SwitchAtRequest at(f.server, QStringLiteral("S2"), n, SwitchingPageFixture::ofCreditQuery);
            query->tap();
            // Both have to hold: the switch has happened and the page has given up its busy state.
            // The short wait after it lets a stray request or notice show up before the checks.
            QVERIFY(processEventsUntil([&] { return at.switched() && !f.page()->isCreditBusy(); }));
            processEventsFor(50);
            const QString where = QStringLiteral("switch during %1: ").arg(n);
            const QList<RecordedRequest> asOther = TwoSignedInAccounts::sentAs(f.server, QStringLiteral("S2"));
            QVERIFY2(asOther.isEmpty(), qPrintable(where + asOther.value(0).path + QStringLiteral(" went out as S2")));
            // Exactly n requests means that the step under way was the last. With n = 1 the lookup
            // is not sent at all, so this query costs nothing.
            QVERIFY2(f.creditQueryRequests() == n, qPrintable(where + QStringLiteral("asked on after it")));
            QVERIFY2(f.snack().isEmpty(), qPrintable(where + f.snack()));
        }
    }

    void addActionsOpenTheFormWithTheCustomer() {
        PageFixture f;
        QVERIFY(f.open(QStringLiteral("h1")));
        TransactionAddActionsBar *bar = nullptr;
        QVERIFY(processEventsUntil(
            [&] { return (bar = f.shown<TransactionAddActionsBar>(QStringLiteral("transactionAddActions"))); }));
        bar->showAddTypeSheet();
        QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
        QVERIFY(f.tapInDialog(QStringLiteral("addTypeImport")));
        // The add-type dialog closes before the import opens: one dialog at a time.
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(f.window())->routes().size() == 1; }));
        // The customer has to be handed on from the page through the add-type dialog, so the
        // import dialog is asked whom it holds.
        auto *import = qobject_cast<AddTransactionDialog *>(f.dialog()->content());
        QVERIFY(import);
        QCOMPARE(import->customer().hashId, QStringLiteral("h1"));
        // Closed before the second round, so that the dialog awaited below is the new add-type
        // sheet and not this one.
        f.dialog()->dismiss();
        QVERIFY(processEventsUntil([&] { return !f.dialog(); }));

        bar->showAddTypeSheet();
        QVERIFY(processEventsUntil([&] { return f.dialog() != nullptr; }));
        QVERIFY(f.tapInDialog(QStringLiteral("addTypeManual")));
        QVERIFY(processEventsUntil(
            [&] { return f.router->currentLocation() == QStringLiteral("/seller/new-transaction"); }));
        // Moving to the form must also close the add-type dialog; one left open would lie over the
        // new screen.
        QVERIFY(processEventsUntil([&] { return !f.dialog(); }));
        auto *form = qobject_cast<NewTransactionScreen *>(f.router->currentScreen());
        QVERIFY(form);
        QVERIFY(form->customer().has_value());
        // The location /seller/new-transaction names no customer, so the form itself has to show
        // that h1 was passed along.
        QCOMPARE(form->customer()->hashId, QStringLiteral("h1"));
        // Back from the form is the customer's page again.
        QVERIFY(f.router->pop());
        QVERIFY(processEventsUntil([&] { return f.page() != nullptr; }));
    }
};

TESSARO_TEST(ContactDetailTest)
#include "contact_detail_test.moc"
