/*
 * Checks how a report is made from ledger transactions and quick records: which rows fall in a
 * date range, what each report kind shows, and how search, totals, months, statuses and party
 * counts follow from the rows. Small helpers build the input, ReportSnapshot::build makes one
 * report, and the results are compared with literal Persian labels. ReportSnapshotSet takes the
 * range and data once and then answers for different kinds and queries; its answers are held
 * against separate builds. Dates are in local time, because ranges are widened to whole local
 * days.
 */
#include "core/domain/report_snapshot.h"
#include "core/exceptions/app_exceptions.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The default hour is noon, so a date given without a time sits well inside its day; tests of
// range edges pass the time explicitly.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

// The fixed status and description are relied on below: synced shows as the "recorded" label, and
// the description is part of a row's detail, so searching for it matches rows made here. The hash,
// not the name, identifies the party.
Transaction tx(qint64 id, TransactionType type, const QDateTime &date, double amount, std::optional<QString> name,
               const QString &hash) {
    Transaction t;
    t.id = id;
    t.type = type;
    t.transactionDate = date;
    t.amount = amount;
    t.counterpartyName = std::move(name);
    t.counterpartyHash = hash;
    t.description = QStringLiteral("توضیح");
    t.status = TransactionStatus::synced;
    return t;
}

// The quick-record type of its own feature, seen here through the fields a report reads.
struct QuickRecordStandIn {
    // The tests fill this struct by position, so changing the field order changes what their rows
    // mean.
    QString manualPersonName;
    QString manualCompanyName;
    QString type;
    qint64 amountRials = 0;
    QString description;
    QDateTime transactionDate;
    int folderId = 0;
};

// The zero-width non-joiner is invisible in an editor, so it is spliced into expected labels by
// name. Labels typed without it look the same but compare unequal.
const QString kZwnj = QString(QChar(0x200C));

} // namespace

class ReportSnapshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindsHaveTitlesAndHints() {
        QCOMPARE(reportKindTitle(ReportKind::summary), QStringLiteral("خلاصه عملکرد"));
        QCOMPARE(reportKindTitle(ReportKind::customers), QStringLiteral("خلاصه کاربران"));
        QCOMPARE(reportKindDescription(ReportKind::installments),
                 QStringLiteral("اقساط تراکنش‌های عادی بر اساس تاریخ سررسید؛ کاربر همان طرف‌حساب تراکنش است"));
        QCOMPARE(userSourceHint(ReportKind::quick), QStringLiteral("کاربر = نام دستی در تراکنش سریع"));
        QCOMPARE(userSourceHint(ReportKind::receipts),
                 QStringLiteral("کاربر = مخاطب لینک") + kZwnj + QStringLiteral("شده در تراکنش عادی"));
    }

    // Start and end are given as 14:00 and 09:00 but must widen to the first and last millisecond
    // of their days. Transactions 1 and 2 sit exactly on those two edges and stay; 3 and 4 lie one
    // millisecond outside and drop out. That leaves credit 100, debit 40 and two parties.
    void rangeCoversWholeDays() {
        const QList<Transaction> list = {
            tx(1, TransactionType::credit, at(2024, 3, 1, 0, 0), 100, QStringLiteral("علی"), QStringLiteral("h1")),
            tx(2, TransactionType::debit, at(2024, 3, 3, 23, 59, 59, 999), 40, QStringLiteral("رضا"),
               QStringLiteral("h2")),
            tx(3, TransactionType::credit, at(2024, 3, 4, 0, 0), 7, QStringLiteral("علی"), QStringLiteral("h1")),
            tx(4, TransactionType::credit, at(2024, 2, 29, 23, 59, 59, 999), 9, QStringLiteral("علی"),
               QStringLiteral("h1")),
        };
        const ReportSnapshot s =
            ReportSnapshot::build(ReportKind::summary, at(2024, 3, 1, 14), at(2024, 3, 3, 9), list, {});
        QCOMPARE(s.from(), at(2024, 3, 1, 0, 0));
        QCOMPARE(s.to(), at(2024, 3, 3, 23, 59, 59, 999));
        QCOMPARE(s.entries().size(), 2);
        QCOMPARE(s.entries().at(0).date, at(2024, 3, 3, 23, 59, 59, 999)); // newest first
        QCOMPARE(s.entries().at(0).status, QStringLiteral("ثبت شده"));
        QCOMPARE(s.entries().at(0).detail, QStringLiteral("خرید کالا • توضیح"));
        QCOMPARE(s.credit(), 100.0);
        QCOMPARE(s.debit(), 40.0);
        QCOMPARE(s.parties(), 2);
        QCOMPARE(s.kind(), ReportKind::summary);

        // One day given twice is a valid range.
        const ReportSnapshot oneDay =
            ReportSnapshot::build(ReportKind::transactions, at(2024, 3, 4, 9), at(2024, 3, 4, 8), list, {});
        // The end time, 08:00, is before the start time, 09:00, yet the range holds because days
        // are compared, not times. Transaction 3, at midnight of that day, is the one match.
        QCOMPARE(oneDay.entries().size(), 1);
    }

    void endBeforeStartIsRefused() {
        // The message is checked as well as the type, hence the explicit try block; QFAIL is
        // reached if build returns normally.
        try {
            ReportSnapshot::build(ReportKind::summary, at(2024, 3, 2), at(2024, 3, 1), {}, {});
            QFAIL("an end day before the start day was accepted");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.toString(), QStringLiteral("invalid date range"));
        }
        // An invalid start date is refused with the same exception type.
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 ReportSnapshot::build(ReportKind::summary, QDateTime(), at(2024, 3, 1), {}, {}));
    }

    // A missing name and a name of spaces both get the same placeholder. Search looks at the
    // displayed party, so typing the placeholder finds both rows; the query is trimmed and its
    // case ignored.
    void unnamedCounterpartyAndSearch() {
        const QList<Transaction> list = {
            tx(1, TransactionType::credit, at(2024, 3, 1), 100, std::nullopt, QStringLiteral("h1")),
            tx(2, TransactionType::credit, at(2024, 3, 2), 50, QStringLiteral("  "), QStringLiteral("h2")),
            tx(3, TransactionType::debit, at(2024, 3, 2), 30, QStringLiteral("Zahra"), QStringLiteral("h3")),
        };
        const ReportSnapshot all =
            ReportSnapshot::build(ReportKind::transactions, at(2024, 3, 1), at(2024, 3, 2), list, {});
        QCOMPARE(all.entries().size(), 3);
        QCOMPARE(all.entries().last().party, QStringLiteral("مشتری بدون نام"));
        const ReportSnapshot unnamed = ReportSnapshot::build(ReportKind::transactions, at(2024, 3, 1), at(2024, 3, 2),
                                                             list, {}, QStringLiteral(" مشتری بدون نام "));
        QCOMPARE(unnamed.entries().size(), 2);
        const ReportSnapshot byCase = ReportSnapshot::build(ReportKind::transactions, at(2024, 3, 1), at(2024, 3, 2),
                                                            list, {}, QStringLiteral("zAHRA"));
        QCOMPARE(byCase.entries().size(), 1);
        // The party key of a ledger row is its counterparty hash.
        QCOMPARE(byCase.entries().first().partyKey, QStringLiteral("h3"));
    }

    // This kind has one row per installment, chosen by due date. The transaction's own date plays
    // no part: the first is a year old and still gives a row, while the second is dated inside the
    // range and gives none.
    void installmentsAreListedByDueDate() {
        // The clock stands ten days after the second installment's due date of 10 March, which is
        // where the expected ten-day delay comes from.
        ManualClock clock(at(2024, 3, 20));
        Transaction lastYear =
            tx(7, TransactionType::credit, at(2023, 3, 1), 900, QStringLiteral("علی"), QStringLiteral("h1"));
        for (int n = 1; n <= 3; ++n) {
            Installment inst;
            inst.transactionId = 7;
            inst.number = n;
            inst.amount = 300;
            // The due dates are 10 February, 10 March and 10 April, so just number 2 falls within
            // March.
            inst.dueDate = at(2024, n + 1, 10);
            inst.status =
                n == 1 ? InstallmentStatus::paid : (n == 2 ? InstallmentStatus::overdue : InstallmentStatus::pending);
            lastYear.installments.append(inst);
        }
        Transaction inRangeButLater =
            tx(8, TransactionType::credit, at(2024, 3, 5), 100, QStringLiteral("رضا"), QStringLiteral("h2"));
        Installment later;
        later.number = 1;
        later.dueDate = at(2024, 6, 1);
        inRangeButLater.installments.append(later);

        const ReportSnapshot s = ReportSnapshot::build(ReportKind::installments, at(2024, 3, 1), at(2024, 3, 31),
                                                       {lastYear, inRangeButLater}, {});
        QCOMPARE(s.entries().size(), 1);
        const ReportEntry &e = s.entries().first();
        // Numbers in the detail stay in ASCII digits, while the delay in the status uses Persian
        // ones. A search for an installment number has to match the ASCII form.
        QCOMPARE(e.detail, QStringLiteral("قسط 2 • تراکنش 7"));
        QCOMPARE(e.status, QStringLiteral("تأخیر ۱۰ روزه"));
        // The amount is the installment's 300, not the transaction's 900; the credit side comes
        // from the transaction.
        QCOMPARE(e.amount, 300.0);
        QVERIFY(e.isCredit);
    }

    // Receipts are rows per payment, dated by paidAt, so a transaction from 2023 still contributes
    // its March 2024 payments. A payment without a tracking number stays in the report with a "not
    // recorded" text in its place.
    void receiptsAreFoundByTrackingNumber() {
        Transaction t =
            tx(5, TransactionType::debit, at(2023, 1, 1), 1000, QStringLiteral("علی"), QStringLiteral("h1"));
        InstallmentPaymentRecord tracked;
        tracked.installmentNumber = 1;
        tracked.amount = 250;
        tracked.trackingNumber = QStringLiteral("TRK-998877");
        tracked.paidAt = at(2024, 3, 10);
        InstallmentPaymentRecord untracked = tracked;
        untracked.installmentNumber = 2;
        untracked.trackingNumber.clear();
        untracked.paidAt = at(2024, 3, 11);
        t.payments = {tracked, untracked};

        const ReportSnapshot all =
            ReportSnapshot::build(ReportKind::receipts, at(2024, 3, 1), at(2024, 3, 31), {t}, {});
        QCOMPARE(all.entries().size(), 2);
        // The untracked payment comes first because it was paid a day later.
        QCOMPARE(all.entries().at(0).detail, QStringLiteral("پیگیری: ثبت نشده • قسط 2"));
        QCOMPARE(all.entries().at(0).status, QStringLiteral("رسید ثبت") + kZwnj + QStringLiteral("شده"));
        QCOMPARE(all.statuses(),
                 (QList<std::pair<QString, int>>{{QStringLiteral("رسید ثبت") + kZwnj + QStringLiteral("شده"), 2}}));
        const ReportSnapshot found = ReportSnapshot::build(ReportKind::receipts, at(2024, 3, 1), at(2024, 3, 31), {t},
                                                           {}, QStringLiteral("trk-998877"));
        QCOMPARE(found.entries().size(), 1);
        QCOMPARE(found.entries().first().detail, QStringLiteral("پیگیری: TRK-998877 • قسط 1"));
        // The total sums the matching payments, 250, not the transaction's 1000, and counts as
        // debit like its transaction.
        QCOMPARE(found.debit(), 250.0);
    }

    // Quick reports read the quick records and leave the ledger out, so the transaction passed
    // here must not appear. Amounts arrive in rials and are shown in toman with the fraction kept:
    // 12345 / 10 = 1234.5.
    void quickRecords() {
        const QList<QuickRecordStandIn> records = {
            {QString(), QStringLiteral("شرکت"), QStringLiteral("credit"), 12345, QStringLiteral("خرید"), at(2024, 3, 2),
             1},
            {QStringLiteral("مریم"), QString(), QStringLiteral("debit"), 500, QString(), at(2024, 3, 3), 1},
        };
        const QList<Transaction> ignored = {
            tx(1, TransactionType::credit, at(2024, 3, 2), 9, QStringLiteral("x"), QStringLiteral("h"))};
        const ReportSnapshot s =
            ReportSnapshot::build(ReportKind::quick, at(2024, 3, 1), at(2024, 3, 31), ignored, records);
        QCOMPARE(s.entries().size(), 2);
        // The 2 March record follows the one of 3 March. With no person name it shows the
        // placeholder even though it has a company; the company goes into the detail instead.
        const ReportEntry &noName = s.entries().at(1);
        QCOMPARE(noName.party, QStringLiteral("بدون نام"));
        QCOMPARE(noName.amount, 1234.5);
        QVERIFY(noName.isCredit);
        QCOMPARE(noName.status, QStringLiteral("ثبت") + kZwnj + QStringLiteral("شده"));
        QCOMPARE(noName.detail, QStringLiteral("شرکت • خرید"));
        // A record without a person name has an empty key and is not counted as a party, so two
        // rows give one party.
        QCOMPARE(noName.partyKey, QString());
        QCOMPARE(s.parties(), 1);
        // Other kinds ignore quick records.
        QCOMPARE(
            ReportSnapshot::build(ReportKind::summary, at(2024, 3, 1), at(2024, 3, 31), {}, records).entries().size(),
            0);
    }

    void monthsAndStatusesInOrder() {
        // 2024-03-19 is 1402/12/29, 2024-03-20 is 1403/01/01, 2024-04-21 is 1403/02/02.
        Transaction a = tx(1, TransactionType::credit, at(2024, 3, 19), 100, QStringLiteral("a"), QStringLiteral("h1"));
        Transaction b = tx(2, TransactionType::debit, at(2024, 3, 20), 30, QStringLiteral("b"), QStringLiteral("h2"));
        b.status = TransactionStatus::confirmed;
        Transaction c = tx(3, TransactionType::credit, at(2024, 4, 21), 5, QStringLiteral("c"), QStringLiteral("h1"));
        Transaction d = tx(4, TransactionType::credit, at(2024, 3, 25), 1, QStringLiteral("d"), QStringLiteral("h3"));
        const ReportSnapshot s =
            ReportSnapshot::build(ReportKind::summary, at(2024, 3, 1), at(2024, 5, 30), {a, b, c, d}, {});
        const QList<ReportMonth> months = s.months();
        // Months run oldest first, opposite to the entries. The middle one combines b's debit of
        // 30 with d's credit of 1; the fields are label, credit, debit.
        QCOMPARE(months.size(), 3);
        QCOMPARE(months.at(0), (ReportMonth{QStringLiteral("1402/12"), 100, 0}));
        QCOMPARE(months.at(1), (ReportMonth{QStringLiteral("1403/01"), 1, 30}));
        QCOMPARE(months.at(2), (ReportMonth{QStringLiteral("1403/02"), 5, 0}));
        // Entries newest first: c, d, b, a; statuses in order of first appearance.
        QCOMPARE(s.statuses().size(), 2);
        // The newest entry, c, is synced, so that status leads with 3 rows; b alone is confirmed.
        QCOMPARE(s.statuses().at(0), (std::pair<QString, int>{QStringLiteral("ثبت شده"), 3}));
        QCOMPARE(s.statuses().at(1), (std::pair<QString, int>{QStringLiteral("تأیید شده"), 1}));
        // a and c share the hash h1, so four rows with four names give three parties.
        QCOMPARE(s.parties(), 3);
    }

    // Newest first whatever order the ledger holds; rows of one moment keep the ledger's
    // order; a user met again after others is counted once, in every search too.
    void newestFirstKeepsTheOrderOfOneMoment() {
        const QList<Transaction> list = {
            tx(1, TransactionType::credit, at(2024, 3, 2), 10, QStringLiteral("a"), QStringLiteral("h1")),
            tx(2, TransactionType::credit, at(2024, 3, 5), 20, QStringLiteral("b"), QStringLiteral("h2")),
            tx(3, TransactionType::debit, at(2024, 3, 2), 30, QStringLiteral("c"), QStringLiteral("h1")),
            tx(4, TransactionType::credit, at(2024, 3, 9), 40, QStringLiteral("d"), QStringLiteral("h3")),
            tx(5, TransactionType::credit, at(2024, 3, 2), 50, QStringLiteral("e"), QStringLiteral("h2")),
        };
        const ReportSnapshot s = ReportSnapshot::build(ReportKind::summary, at(2024, 3, 1), at(2024, 3, 31), list, {});
        QStringList parties;
        for (const ReportEntry &e : s.entries()) parties.append(e.party);
        QCOMPARE(parties, (QStringList{"d", "b", "a", "c", "e"}));
        QCOMPARE(s.parties(), 3);
        const ReportSnapshotSet set(at(2024, 3, 1), at(2024, 3, 31), list, {});
        QCOMPARE(set.report(ReportKind::summary).entries(), s.entries());
        // The query is the description shared by these transactions, so the filtered report keeps
        // all five rows and must still count three parties.
        QCOMPARE(set.search(ReportKind::summary, QStringLiteral("توضیح")).parties(), 3);
        const ReportSnapshot one = set.search(ReportKind::summary, QStringLiteral("c"));
        QCOMPARE(one.entries().size(), 1);
        QCOMPARE(one.parties(), 1);
        QCOMPARE(ReportSnapshot::build(ReportKind::summary, at(2024, 3, 1), at(2024, 3, 31), list, {},
                                       QStringLiteral("zzz"))
                     .parties(),
                 0);
    }

    // No input is a valid report, not an error: lists are empty and totals are zero.
    void emptySnapshot() {
        const ReportSnapshot s = ReportSnapshot::build(ReportKind::customers, at(2024, 3, 1), at(2024, 3, 1), {}, {});
        QVERIFY(s.entries().isEmpty());
        QVERIFY(s.statuses().isEmpty());
        QVERIFY(s.months().isEmpty());
        QCOMPARE(s.credit(), 0.0);
        QCOMPARE(s.debit(), 0.0);
        QCOMPARE(s.parties(), 0);
    }

    // The explorer's shared reports answer what a build of each kind and search answers.
    void sharedReportsMatchTheirBuilds_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("no search") << QString();
        QTest::newRow("blank search") << QStringLiteral("  ");
        QTest::newRow("party, any case") << QStringLiteral(" ALI ");
        QTest::newRow("detail") << QStringLiteral("قسط 2");
        QTest::newRow("status") << QStringLiteral("ثبت");
        QTest::newRow("tracking") << QStringLiteral("trk-1");
        QTest::newRow("nothing") << QStringLiteral("zzz");
    }
    void sharedReportsMatchTheirBuilds() {
        QFETCH(QString, query);
        QList<Transaction> list;
        for (int i = 1; i <= 12; ++i) {
            Transaction t = tx(i, i % 3 ? TransactionType::credit : TransactionType::debit, at(2024, 2, 20 + i % 20),
                               100 * i, i % 4 ? std::optional<QString>(QStringLiteral("Ali %1").arg(i % 5)) : std::nullopt,
                               QStringLiteral("h%1").arg(i % 5));
            // The row count is i % 3, so multiples of three have no installments or payments. Due
            // dates fall between 8 and 18 March and payments between 3 and 13 March, inside the
            // tested range.
            for (int n = 1; n <= i % 3; ++n) {
                Installment inst;
                inst.number = n;
                inst.amount = 10 * n;
                inst.dueDate = at(2024, 3, 1 + 7 * n + i % 4);
                t.installments.append(inst);
                InstallmentPaymentRecord paid;
                paid.installmentNumber = n;
                paid.amount = 5;
                // The query trk-1 is the start of TRK-1, TRK-10 and TRK-11, so a search can match
                // more than one receipt.
                paid.trackingNumber = QStringLiteral("TRK-%1").arg(i);
                paid.paidAt = at(2024, 3, 2 + i);
                t.payments.append(paid);
            }
            list.append(t);
        }
        // The first record matches the ALI search; the second, from January, lies before the
        // range.
        const QList<QuickRecordStandIn> quick = {
            {QStringLiteral("ALI"), QStringLiteral("شرکت"), QStringLiteral("credit"), 1000, QStringLiteral("خرید"),
             at(2024, 3, 5), 1},
            {QString(), QString(), QStringLiteral("debit"), 50, QString(), at(2024, 1, 5), 1},
        };
        const QDateTime start = at(2024, 3, 1, 15);
        const QDateTime end = at(2024, 3, 20, 8);
        // The set takes quick records already converted by reportQuickRecords, while build accepts
        // the feature's own type directly.
        const ReportSnapshotSet set(start, end, list, reportQuickRecords(quick));
        // The kinds are listed by hand, so a new kind has to be added here to be covered.
        for (ReportKind kind : {ReportKind::summary, ReportKind::transactions, ReportKind::quick,
                                ReportKind::installments, ReportKind::receipts, ReportKind::customers}) {
            const ReportSnapshot built = ReportSnapshot::build(kind, start, end, list, quick, query);
            const ReportSnapshot searched = set.search(kind, query);
            QCOMPARE(searched.kind(), kind);
            QCOMPARE(searched.from(), built.from());
            QCOMPARE(searched.to(), built.to());
            QCOMPARE(searched.entries(), built.entries());
            QCOMPARE(searched.parties(), built.parties());
            // The unsearched report is compared again after a search of the same kind, so a search
            // that altered the shared rows would fail here.
            QCOMPARE(set.report(kind).entries(), ReportSnapshot::build(kind, start, end, list, quick).entries());
            // A second search of the kind reads the same texts again.
            QCOMPARE(set.search(kind, query).entries(), built.entries());
        }
        // The set checks its range on construction, before a report is asked for.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, ReportSnapshotSet(end.addDays(1), end, list, {}));
    }
};

TESSARO_TEST(ReportSnapshotTest)
#include "report_snapshot_test.moc"
