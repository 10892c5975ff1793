/*
 * Checks the rules behind a ledger of sales and their installments: wire texts and labels, overdue
 * days, today's totals, which side of a sale a viewer is on, which counterparties count as active,
 * and list order. Small builders make transactions and rows with only the fields a test needs,
 * leaving the rest at their defaults. Tests that depend on the current time first set up a
 * ManualClock and keep it in scope while they call the model. The other tests use fixed dates, so
 * their results do not depend on the day they run.
 */
#include "core/domain/balance_perspective.h"
#include "core/domain/ledger_models.h"
#include "core/domain/ledger_order.h"
#include "core/domain/relation_filter.h"
#include "core/domain/transaction_catalogue.h"
#include "core/exceptions/app_exceptions.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Times are local because the day checks below go by the local date. The default of noon leaves
// twelve hours to midnight on either side, so tests of day limits pass their hours explicitly.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// The counterparty hash comes from the id, such as "h3" for 3, so it differs between ids and
// matches no relation key used below. Installments are numbered from 1 and carry only the sale's
// id and their number; with the default of 0 the list stays empty.
Transaction makeTransaction(qint64 id, TransactionType type, const QDateTime &date, int installments = 0) {
    Transaction t;
    t.id = id;
    t.type = type;
    t.transactionDate = date;
    t.counterpartyHash = QStringLiteral("h%1").arg(id);
    for (int i = 1; i <= installments; ++i) {
        Installment inst;
        inst.transactionId = id;
        inst.number = i;
        t.installments.append(inst);
    }
    return t;
}

// The installment made here is not added to the transaction's own list. Labels that give a total
// count that list, so the caller has to build the transaction with as many installments as the
// label should show.
InstallmentWithTransaction row(const Transaction &t, int number, const QDateTime &due, InstallmentStatus status,
                               double amount = 100) {
    Installment inst;
    inst.transactionId = t.id;
    inst.number = number;
    inst.dueDate = due;
    inst.status = status;
    inst.amount = amount;
    return {inst, t};
}

// activeRelationCounterpartyKeys works on this local type, so it is generic and finds the three
// fields by name. Renaming one of them here breaks the build.
struct LedgerModelRelation {
    QString hashId;
    QString userHash;
    std::optional<QString> nationalIdHash;
};

} // namespace

class LedgerModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enumsHaveTheirWireTextsAndLabels() {
        QCOMPARE(toWire(TransactionType::credit), QStringLiteral("credit"));
        QCOMPARE(transactionTypeFromWire(QStringLiteral("credit")), TransactionType::credit);
        // Transaction texts are matched with their case, and one that is not recognised becomes
        // debit without an error.
        QCOMPARE(transactionTypeFromWire(QStringLiteral("CREDIT")), TransactionType::debit);
        QCOMPARE(typeLabel(TransactionType::credit), QStringLiteral("بستانکار"));
        QCOMPARE(typeColor(TransactionType::debit), QColor::fromRgba(0xFFE74C3C));
        QCOMPARE(toWire(TransactionStatus::deletionRequested), QStringLiteral("deletion_requested"));
        QCOMPARE(transactionStatusFromWire(QStringLiteral("deletion_requested")), TransactionStatus::deletionRequested);
        // Here too the case matters: capitals are not recognised, and the status falls back to
        // pending.
        QCOMPARE(transactionStatusFromWire(QStringLiteral("DISPUTED")), TransactionStatus::pending);
        QCOMPARE(statusLabel(TransactionStatus::synced), QStringLiteral("ثبت شده"));
        QCOMPARE(toWire(InstallmentStatus::awaitingApproval), QStringLiteral("awaiting_approval"));
        QCOMPARE(statusLabel(InstallmentStatus::pending, 0), QStringLiteral("پرداخت نشده"));
        // The numeric values are pinned as well as the texts. An enumerator inserted ahead of one
        // of these shifts its number and fails here; a new one has to go at the end.
        QCOMPARE(int(TransactionStatus::deletionRequested), 5);
        QCOMPARE(int(TransactionBusinessType::other), 6);
        QCOMPARE(int(PaymentMethod::other), 6);
    }

    // Unlike the transaction enums, this parser ignores case and outer blanks. Several wire texts
    // share one status: "confirmed" reads as paid and "declared" as awaitingApproval. Empty or
    // unknown text gives pending, so an unfamiliar status never shows as paid.
    void installmentStatusFromWire_data() {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<InstallmentStatus>("expected");
        QTest::newRow("paid in capitals with blank") << QStringLiteral(" PAID") << InstallmentStatus::paid;
        QTest::newRow("confirmed") << QStringLiteral("confirmed") << InstallmentStatus::paid;
        QTest::newRow("declared in capitals") << QStringLiteral("DECLARED") << InstallmentStatus::awaitingApproval;
        QTest::newRow("awaiting_approval")
            << QStringLiteral("awaiting_approval") << InstallmentStatus::awaitingApproval;
        QTest::newRow("overdue") << QStringLiteral("overdue") << InstallmentStatus::overdue;
        QTest::newRow("synced") << QStringLiteral("synced") << InstallmentStatus::pending;
        QTest::newRow("empty") << QString() << InstallmentStatus::pending;
        QTest::newRow("unknown") << QStringLiteral("refunded") << InstallmentStatus::pending;
    }
    void installmentStatusFromWire() {
        QFETCH(QString, wire);
        QFETCH(InstallmentStatus, expected);
        QCOMPARE(InstallmentStatusUtil::fromWire(wire), expected);
    }

    void overdueDaysCountsWholeDaysOnlyWhileOverdue() {
        // overdueDays() takes no time argument, so it can give the expected 1 for a date in 2024
        // only by reading this clock. The clock must outlive the calls.
        ManualClock clock(local(2024, 3, 20, 12));
        Installment inst;
        // 36 hours is a day and a half, and the part day is dropped: the result is 1, not 2.
        inst.dueDate = clock.now().addSecs(-36 * 3600);
        inst.status = InstallmentStatus::overdue;
        QCOMPARE(inst.overdueDays(), qint64(1));
        QCOMPARE(inst.statusLabel(), QStringLiteral("تأخیر ۱ روزه"));
        // The due date is still in the past, but the count depends on the status first, so a
        // pending installment gives 0.
        inst.status = InstallmentStatus::pending;
        QCOMPARE(inst.overdueDays(), qint64(0));
        inst.status = InstallmentStatus::overdue;
        inst.dueDate = clock.now().addDays(3);
        // There is no floor at zero. A row marked overdue with a due date three days ahead gives
        // -3, so callers cannot rely on a count of zero or more.
        QCOMPARE(inst.overdueDays(), qint64(-3));
    }

    void installmentRowLabels() {
        const Transaction t = makeTransaction(7, TransactionType::credit, local(2024, 7, 30), 3);
        const InstallmentWithTransaction r = row(t, 2, local(2024, 8, 30), InstallmentStatus::pending);
        // The 2 is the row's own number, and the 3 is the size of the transaction's installment
        // list.
        QCOMPARE(r.installmentOfTotalLabel(), QStringLiteral("قسط ۲ از ۳"));
        // 2024-07-30 is 1403/05/09.
        QCOMPARE(r.transactionSummary(), QStringLiteral("خرید کالا · بستانکار · ۱۴۰۳/۰۵/۰۹"));
        // The sale is a credit, which the summary names from the seller's side. For the buyer the
        // same sale is a debt, so the label turns round.
        QCOMPARE(r.balanceSideLabel(BalancePerspective::buyer), QStringLiteral("بدهکاری"));
        // This transaction has an empty installment list, so there is no total to show and the
        // label leaves out the "of" part.
        const InstallmentWithTransaction lone = row(makeTransaction(8, TransactionType::debit, local(2024, 7, 30)), 1,
                                                    local(2024, 8, 30), InstallmentStatus::pending);
        QCOMPARE(lone.installmentOfTotalLabel(), QStringLiteral("قسط ۱"));
    }

    void todayStatsCountOnlyTodaysLocalDate() {
        ManualClock clock(local(2024, 3, 20, 10));
        QCOMPARE(todayInstallmentHomeStats({}).count, 0);
        const Transaction credit = makeTransaction(1, TransactionType::credit, local(2024, 3, 1));
        const Transaction debit = makeTransaction(2, TransactionType::debit, local(2024, 3, 1));
        // The clock stands at 10:00, yet the rows at 00:00 and 23:59 of that day both count, since
        // the date is compared and not the time. Midnight of the next day is already outside; its
        // 999 would stand out in the totals.
        const QList<InstallmentWithTransaction> rows = {
            row(credit, 1, local(2024, 3, 20, 23, 59), InstallmentStatus::pending, 300),
            row(debit, 1, local(2024, 3, 20, 0, 0), InstallmentStatus::pending, 50),
            row(credit, 2, local(2024, 3, 21, 0, 0), InstallmentStatus::pending, 999),
        };
        const TodayInstallmentHomeStats stats = todayInstallmentHomeStats(rows);
        QCOMPARE(stats.count, 2);
        // The sale's type picks the total: the credit row's 300 is money coming in, and the debit
        // row's 50 is money going out.
        QCOMPARE(stats.received, 300.0);
        QCOMPARE(stats.paid, 50.0);
    }

    void contactDerivedValues() {
        domain::Contact c;
        c.isVerified = true;
        // The contact is verified, but messaging also needs a user hash, and one that is present
        // but empty does not count.
        c.userHash = QString(QLatin1String(""));
        QVERIFY(!c.canMessage());
        c.userHash = QStringLiteral("u1");
        QVERIFY(c.canMessage());
        // A grade of blanks counts as no grade.
        c.creditGrade = QStringLiteral("  ");
        QVERIFY(!c.hasCredit());
        const domain::Contact graded = c.copyWith(QStringLiteral("B1"), 560);
        QVERIFY(graded.hasCredit());
        QCOMPARE(graded.creditScore, std::optional<int>(560));
        // Only the grade and the score were passed, so the hash must be carried over from the
        // original.
        QCOMPARE(graded.userHash, c.userHash);
    }

    void transactionCopyWithKeepsWhatIsNotGiven() {
        Transaction t = makeTransaction(3, TransactionType::credit, local(2024, 1, 1), 2);
        t.counterpartyName = QStringLiteral("علی");
        const Transaction renamed = t.copyWith(std::optional<QString>(QStringLiteral("رضا")));
        QCOMPARE(renamed.counterpartyName, std::optional<QString>(QStringLiteral("رضا")));
        QCOMPARE(renamed.installments.size(), 2);
        // A std::optional<QString> that is passed but empty counts as given, so it clears the
        // name. The arguments go by position, and the status is the fourth.
        const Transaction cleared =
            t.copyWith(std::optional<QString>(), std::nullopt, std::nullopt, TransactionStatus::confirmed);
        QVERIFY(!cleared.counterpartyName.has_value());
        QCOMPARE(cleared.status, TransactionStatus::confirmed);
        // No status was set on this transaction, and its default needs no acknowledgment. The same
        // sale with the status synced does.
        QVERIFY(!t.needsBuyerAcknowledgment());
        QVERIFY(
            t.copyWith(std::nullopt, std::nullopt, std::nullopt, TransactionStatus::synced).needsBuyerAcknowledgment());
    }

    // The four rows cover each pairing of viewer and type. Seller with credit and buyer with debit
    // are both the creditor's side and share text and colour; the other two are the debtor's. Only
    // the icons tell the viewers apart, as the buyer gets the rounded arrows.
    void balancePerspective_data() {
        QTest::addColumn<BalancePerspective>("perspective");
        QTest::addColumn<TransactionType>("type");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<LedgerListIcon>("icon");
        const QString creditorHint = QStringLiteral("بستانکاری — مشتری باید این قسط را بپردازد");
        const QString debtorHint = QStringLiteral("بدهکاری — شما باید این قسط را بپردازید");
        QTest::newRow("seller credit") << BalancePerspective::seller << TransactionType::credit
                                       << QStringLiteral("بستانکار") << QStringLiteral("بستانکاری") << creditorHint
                                       << QRgb(0xFF22C55E) << LedgerListIcon::arrowDownward;
        QTest::newRow("seller debit") << BalancePerspective::seller << TransactionType::debit
                                      << QStringLiteral("بدهکار") << QStringLiteral("بدهکاری") << debtorHint
                                      << QRgb(0xFFE74C3C) << LedgerListIcon::arrowUpward;
        QTest::newRow("buyer credit") << BalancePerspective::buyer << TransactionType::credit
                                      << QStringLiteral("بدهکار") << QStringLiteral("بدهکاری") << debtorHint
                                      << QRgb(0xFFE74C3C) << LedgerListIcon::arrowUpwardRounded;
        QTest::newRow("buyer debit") << BalancePerspective::buyer << TransactionType::debit
                                     << QStringLiteral("بستانکار") << QStringLiteral("بستانکاری") << creditorHint
                                     << QRgb(0xFF22C55E) << LedgerListIcon::arrowDownwardRounded;
    }
    void balancePerspective() {
        QFETCH(BalancePerspective, perspective);
        QFETCH(TransactionType, type);
        const Transaction t = makeTransaction(1, type, local(2024, 1, 1));
        QTEST(BalancePerspectiveX::rolePrefix(perspective, t), "prefix");
        QTEST(BalancePerspectiveX::sideLabel(perspective, t), "label");
        QTEST(BalancePerspectiveX::sideHint(perspective, t), "hint");
        QTEST(BalancePerspectiveX::sideColor(perspective, t).rgba(), "colour");
        QTEST(BalancePerspectiveX::listIcon(perspective, t), "icon");
        // Inflow has no column of its own and is checked against the colour: green must mean money
        // coming in, and red must not. For a buyer and a debit sale the flag passed is false, the
        // colour is green, and so inflow must be true.
        const bool inflow =
            BalancePerspectiveX::amountIsInflowForCreditTx(perspective, type == TransactionType::credit);
        QFETCH(QRgb, colour);
        QCOMPARE(inflow, colour == 0xFF22C55E);
    }

    // These functions get only the credit flag and no perspective. Their results must equal the
    // two buyer rows of the table above: a credit sale is a debt, shown in red.
    void creditFlagRowsUseTheBuyerSide() {
        QCOMPARE(BalancePerspectiveX::sideHintForCreditTx(true),
                 QStringLiteral("بدهکاری — شما باید این قسط را بپردازید"));
        QCOMPARE(BalancePerspectiveX::sideColorForCreditTx(true).rgba(), QRgb(0xFFE74C3C));
        QCOMPARE(BalancePerspectiveX::sideHintForCreditTx(false),
                 QStringLiteral("بستانکاری — مشتری باید این قسط را بپردازد"));
        QCOMPARE(BalancePerspectiveX::sideColorForCreditTx(false).rgba(), QRgb(0xFF22C55E));
    }

    void relationFilter() {
        // Of the six fields, four become keys. " a1 " is trimmed first, while the empty national
        // id hash and the null user hash are skipped.
        const QList<LedgerModelRelation> relations = {
            {QStringLiteral(" a1 "), QStringLiteral("u1"), QString(QLatin1String(""))},
            {QStringLiteral("a2"), QString(), QStringLiteral("n2")}};
        const QSet<QString> keys = activeRelationCounterpartyKeys(relations);
        QCOMPARE(keys, (QSet<QString>{QStringLiteral("a1"), QStringLiteral("u1"), QStringLiteral("a2"),
                                      QStringLiteral("n2")}));
        // The lookup trims its argument as well, so blanks on either side of the match do no harm.
        QVERIFY(counterpartyInActiveRelations(QStringLiteral("n2 "), keys));
        // An empty hash must never match; otherwise sales without a counterparty would pass as
        // active.
        QVERIFY(!counterpartyInActiveRelations(QString(), keys));

        Transaction empty = makeTransaction(1, TransactionType::credit, local(2024, 1, 1));
        empty.counterpartyHash.clear();
        Transaction matching = makeTransaction(2, TransactionType::credit, local(2024, 1, 1));
        matching.counterpartyHash = QStringLiteral("u1 ");
        Transaction other = makeTransaction(3, TransactionType::credit, local(2024, 1, 1));
        // No keys means no active relations, so nothing is kept. An empty set does not switch the
        // filter off.
        QCOMPARE(transactionsForActiveRelations({empty, matching, other}, {}).size(), 0);
        const QList<Transaction> kept = transactionsForActiveRelations({empty, matching, other}, keys);
        // Of the three, one has no hash, one has "h3", which is not a key, and only "u1 " matches
        // once it is trimmed.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().id, qint64(2));
    }

    // The dashboard's totals, newest rows and due rows each filter the whole ledger: with every
    // counterparty active they share its one list instead of each copying it; a row dropped in
    // the middle leaves the others in their order.
    void relationFilterSharesAWholeList() {
        const QSet<QString> keys{QStringLiteral("a1"), QStringLiteral("u1")};
        // Replaces the hash that makeTransaction derives from the id, so the test can choose which
        // relation a sale belongs to.
        const auto tx = [](qint64 id, const QString &counterparty) {
            Transaction t = makeTransaction(id, TransactionType::credit, local(2024, 1, 1));
            t.counterpartyHash = counterparty;
            return t;
        };
        // " u1 " matches only after trimming, but the sale must come back with its blanks. Writing
        // the trimmed text back would change the list and end the sharing.
        const QList<Transaction> active{tx(1, QStringLiteral("a1")), tx(2, QStringLiteral(" u1 ")),
                                        tx(4, QStringLiteral("a1"))};
        const QList<Transaction> shared = transactionsForActiveRelations(active, keys);
        QCOMPARE(shared, active);
        // Equal addresses show that no element was copied. Both lists are const, so reading them
        // cannot detach them.
        QCOMPARE(shared.constData(), active.constData());

        // The sale to drop sits in third place, with a match on each side of it, so the result has
        // to join the part before and the part after: ids 1, 2 and 4.
        const QList<Transaction> mixed{active.at(0), active.at(1), tx(3, QStringLiteral("gone")), active.at(2)};
        const QList<Transaction> kept = transactionsForActiveRelations(mixed, keys);
        QCOMPARE(kept, active);
        QVERIFY(kept.constData() != mixed.constData());
    }

    void listOrders() {
        QList<Transaction> list = {makeTransaction(1, TransactionType::credit, local(2024, 1, 1)),
                                   makeTransaction(5, TransactionType::credit, local(2024, 1, 2)),
                                   makeTransaction(9, TransactionType::credit, local(2024, 1, 1))};
        // The later date goes first, and on the same date the higher id: 5 leads with 2 January,
        // then 9 comes before 1.
        sortTransactionsNewestFirst(list);
        QCOMPARE(list.at(0).id, qint64(5));
        QCOMPARE(list.at(1).id, qint64(9));
        QCOMPARE(list.at(2).id, qint64(1));

        const Transaction t = makeTransaction(1, TransactionType::credit, local(2024, 1, 1));
        const QDateTime today = local(2024, 3, 20);
        QList<InstallmentWithTransaction> rows = {
            row(t, 1, today.addDays(-1), InstallmentStatus::paid),
            row(t, 4, today.addMonths(1), InstallmentStatus::pending),
            row(t, 3, today, InstallmentStatus::overdue),
            row(t, 2, today, InstallmentStatus::pending),
        };
        // Unpaid rows come first by due date, and rows due on the same day go by number, 2 before
        // 3. The paid row goes last although its due date is the earliest.
        sortInstallmentRowsByDue(rows);
        QCOMPARE(rows.at(0).installment.number, 2);
        QCOMPARE(rows.at(1).installment.number, 3);
        QCOMPARE(rows.at(2).installment.number, 4);
        QCOMPARE(rows.at(3).installment.number, 1);

        const Transaction newer = makeTransaction(2, TransactionType::credit, local(2024, 2, 1));
        // A negative result puts the first argument ahead. Both rows are due on the same day, so
        // the sale's date decides, and number 3 of the newer sale goes before number 1 of the
        // older.
        QVERIFY(compareInstallmentRowsNewestFirst(row(newer, 3, today, InstallmentStatus::pending),
                                                  row(t, 1, today, InstallmentStatus::pending)) < 0);
        // Within one sale the numbers still rise, even though the sales themselves run from new to
        // old.
        QVERIFY(compareInstallmentRowsNewestFirst(row(t, 1, today, InstallmentStatus::pending),
                                                  row(t, 2, today, InstallmentStatus::pending)) < 0);
    }

    // Either order turns the sales round; a sale's installments read 1, 2, 3 in both.
    void installmentRowsKeepTheirNumberOrderBothWays_data() {
        QTest::addColumn<bool>("newestFirst");
        // Each row as sale id × 10 + installment number.
        QTest::addColumn<QList<int>>("order");
        // Simply reversing the oldest-first list would give 23, 22, 21, 13, 12, 11, so the
        // direction may apply to the sales only.
        QTest::newRow("newest first") << true << QList<int>{21, 22, 23, 11, 12, 13};
        QTest::newRow("oldest first") << false << QList<int>{11, 12, 13, 21, 22, 23};
    }
    void installmentRowsKeepTheirNumberOrderBothWays() {
        QFETCH(bool, newestFirst);
        QFETCH(QList<int>, order);
        const Transaction older = makeTransaction(1, TransactionType::credit, local(2024, 1, 1));
        const Transaction newer = makeTransaction(2, TransactionType::credit, local(2024, 2, 1));
        const QDateTime due = local(2024, 3, 20);
        QList<InstallmentWithTransaction> rows;
        // The rows start as 13, 23, 11, 21, 12, 22, with sales and numbers mixed. That is neither
        // of the expected orders, so a function that returned its input would fail both ways.
        for (const int number : {3, 1, 2})
            for (const Transaction &t : {older, newer}) rows.append(row(t, number, due, InstallmentStatus::pending));
        QList<int> shown;
        // Id times 10 plus number stays unambiguous while the numbers are below 10, and a failure
        // then shows the sale and the installment in one figure.
        for (const InstallmentWithTransaction &r : installmentRowsInLedgerOrder(rows, newestFirst))
            shown.append(int(r.transaction.id) * 10 + r.installment.number);
        QCOMPARE(shown, order);
    }
};

TESSARO_TEST(LedgerModelTest)
#include "ledger_model_test.moc"
