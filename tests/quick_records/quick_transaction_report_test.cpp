/*
 * Checks the figures that QuickTransactionReport::build() derives from a filter, a list of folders
 * and a list of records. Records and folders come from the small builders below, build() turns
 * them into a report, and the cases compare the ids that got through, the totals, the groups by
 * person and by folder, or the monthly trend. Record ids double as the expected result, so the
 * order of the transactions is checked along with their selection. Cases share no state and use
 * fixed dates, so a result does not depend on the day of the run.
 */
#include "core/utils/jalali_date.h"
#include "features/quick_transaction/domain/quick_transaction_report.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The amount stays positive in both directions; the type alone decides on which side the rials
// count. A null folder makes the record unfiled, and fields not set here keep their defaults until
// a case changes them.
QuickTransaction rec(qint64 id, const QString &person, qint64 rials, const QDateTime &when,
                     const QString &type = QStringLiteral("credit"), std::optional<qint64> folder = std::nullopt) {
    QuickTransaction r;
    r.localId = id;
    r.manualPersonName = person;
    r.amountRials = rials;
    r.transactionDate = when;
    r.type = type;
    r.folderId = folder;
    return r;
}

// Gives local time, as QDateTime does without a zone. The default of noon keeps a record away from
// the edges of its day, so a case about those edges states the hour itself.
QDateTime local(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

QuickFolder folder(qint64 id, const QString &name, std::optional<qint64> parent = std::nullopt) {
    QuickFolder f;
    f.id = id;
    f.name = name;
    f.parentId = parent;
    return f;
}

// Keeps the report's own order, so a comparison with a list such as {2, 1} fails on a wrong order
// as well as on a wrong record.
QList<qint64> ids(const QuickTransactionReport &r) {
    QList<qint64> out;
    for (const QuickTransaction &t : r.transactions) out.append(t.localId);
    return out;
}

} // namespace

class QuickTransactionReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyInputGivesAnEmptyReport() {
        const QuickTransactionReport none = QuickTransactionReport::build({}, {}, {});
        QVERIFY(none.transactions.isEmpty());
        QCOMPARE(none.creditRials, 0);
        QCOMPARE(none.debitRials, 0);
        // With no records there is nothing to divide by, and the average has to come out as 0.
        QCOMPARE(none.averageRials(), 0);
        QVERIFY(none.byPerson.isEmpty() && none.byFolder.isEmpty() && none.trend.isEmpty());

        // The one record is a credit by default, so the debit filter drops it and the groups must
        // be as empty as with no input at all.
        QuickReportFilter f;
        f.type = QuickReportTypeFilter::debit;
        const QuickTransactionReport unmatched =
            QuickTransactionReport::build(f, {}, {rec(1, QStringLiteral("a"), 10, local(2024, 3, 1))});
        QVERIFY(unmatched.transactions.isEmpty());
        QVERIFY(unmatched.byPerson.isEmpty() && unmatched.trend.isEmpty());
    }

    void dayBoundsCoverWholeDays() {
        QuickReportFilter f;
        f.from = local(2024, 3, 10, 15); // the time of day is dropped
        f.to = local(2024, 3, 12, 0);
        const QList<QuickTransaction> records = {
            rec(1, QStringLiteral("a"), 1, local(2024, 3, 10, 8)),      // morning of the first day
            rec(2, QStringLiteral("a"), 1, local(2024, 3, 12, 23, 30)), // late on the last day
            rec(3, QStringLiteral("a"), 1, local(2024, 3, 13, 0)),      // midnight after
            rec(4, QStringLiteral("a"), 1, local(2024, 3, 9, 23, 59)),
        };
        // Newest first: record 2 of 12 March comes before record 1 of 10 March. Record 1 is
        // earlier in its day than the 15:00 in from, and record 2 later than the 00:00 in to, yet
        // both days count in full. Midnight of 13 March and 23:59 of 9 March fall outside.
        QCOMPARE(ids(QuickTransactionReport::build(f, {}, records)), (QList<qint64>{2, 1}));
    }

    void partyGroupsFoldLetterFormsCaseAndBlanks() {
        const QList<QuickTransaction> records = {
            rec(1, QStringLiteral("علي"), 100, local(2024, 1, 1)),                            // Arabic yeh, older
            rec(2, QStringLiteral("  علی "), 50, local(2024, 2, 1), QStringLiteral("debit")), // Persian yeh, newer
            rec(3, QStringLiteral("Sara"), 10, local(2024, 1, 5)),
            rec(4, QStringLiteral(" sara"), 10, local(2024, 1, 6)),
        };
        const QuickTransactionReport r = QuickTransactionReport::build({}, {}, records);
        QCOMPARE(r.byPerson.size(), 2);
        // Both spellings fall into one group with 100 credit and 50 debit over 2 records. Its
        // label is the trimmed name from the newest record, here the one of February.
        QCOMPARE(r.byPerson[0], (QuickReportBreakdown{QStringLiteral("علی"), 100, 50, 2}));
        // Letter case folds in the same way: two records of 10 make 20, labelled after the later
        // one.
        QCOMPARE(r.byPerson[1], (QuickReportBreakdown{QStringLiteral("sara"), 20, 0, 2}));
    }

    void blankPersonFallsBackToCompanyThenNoName() {
        QuickTransaction company = rec(1, QStringLiteral("  "), 30, local(2024, 1, 1));
        // A person name made of blanks counts as missing, so the company name steps in, trimmed of
        // its own blanks.
        company.manualCompanyName = QStringLiteral(" شرکت نور ");
        QuickTransaction nobody = rec(2, QString(), 20, local(2024, 1, 2));
        const QuickTransactionReport r = QuickTransactionReport::build({}, {}, {company, nobody});
        QCOMPARE(r.byPerson[0].label, QStringLiteral("شرکت نور"));
        // With neither name the record still forms a group under a fixed label, so its 20 rials do
        // not drop out of the breakdown.
        QCOMPARE(r.byPerson[1].label, QuickReportTexts::noName);
    }

    void folderGroupsAndScope() {
        // Folder 5 holds 7, which holds 9, while 11 stands at the top level; a filter on 5
        // therefore has to descend two levels.
        const QList<QuickFolder> folders = {folder(5, QStringLiteral("خانه")), folder(7, QStringLiteral("اجاره"), 5),
                                            folder(9, QStringLiteral("قبض"), 7), folder(11, QStringLiteral("کار"))};
        const QList<QuickTransaction> records = {
            rec(1, QStringLiteral("a"), 40, local(2024, 1, 1), QStringLiteral("credit"), 5),
            rec(2, QStringLiteral("a"), 30, local(2024, 1, 2), QStringLiteral("credit"), 7),
            rec(3, QStringLiteral("a"), 20, local(2024, 1, 3), QStringLiteral("credit"), 9),
            rec(4, QStringLiteral("a"), 10, local(2024, 1, 4), QStringLiteral("credit"), 11),
            rec(5, QStringLiteral("a"), 5, local(2024, 1, 5)),
            rec(6, QStringLiteral("a"), 1, local(2024, 1, 6), QStringLiteral("credit"), 99), // deleted folder
        };
        const QuickTransactionReport all = QuickTransactionReport::build({}, folders, records);
        QStringList labels;
        for (const QuickReportBreakdown &b : all.byFolder) labels << b.label;
        // There is one record per group, and the labels follow the amounts from 40 down to 1. A
        // record without a folder and one whose folder id is not in the list get different labels.
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("خانه"), QStringLiteral("اجاره"), QStringLiteral("قبض"),
                              QStringLiteral("کار"), QuickReportTexts::unfiled, QuickReportTexts::deletedFolder}));

        QuickReportFilter f;
        // Lets in the folder and what lies below it: 5 brings 7 and 9 along, so records 1, 2 and 3
        // pass, while 11, 99 and the unfiled record do not.
        f.folderId = 5;
        QCOMPARE(ids(QuickTransactionReport::build(f, folders, records)), (QList<qint64>{3, 2, 1}));
        // Zero asks for the unfiled records. That differs from a folderId left unset, as in the
        // report above, which filters nothing.
        f.folderId = 0;
        QCOMPARE(ids(QuickTransactionReport::build(f, folders, records)), (QList<qint64>{5}));
        f.folderId = 99; // a folder that no longer exists still passes its own records
        QCOMPARE(ids(QuickTransactionReport::build(f, folders, records)), (QList<qint64>{6}));
    }

    void folderCycleEnds() {
        const QList<QuickFolder> folders = {folder(1, QStringLiteral("a"), 2), folder(2, QStringLiteral("b"), 1)};
        // The two folders name each other as parent. A walk that did not remember where it had
        // been would not end; from 1 it must stop with both ids in the set.
        QCOMPARE(QuickTransactionReport::allowedFolderIds(folders, 1), (QSet<qint64>{1, 2}));
        // Zero stands for unfiled records, so there is no folder id to allow.
        QVERIFY(QuickTransactionReport::allowedFolderIds(folders, 0).isEmpty());
    }

    void anyTypeButCreditIsDebit() {
        const QList<QuickTransaction> records = {
            rec(1, QStringLiteral("a"), 10000, local(2024, 1, 1), QStringLiteral("debit")),
            rec(2, QStringLiteral("a"), 20000, local(2024, 1, 2), QStringLiteral("loan")),
            rec(3, QStringLiteral("a"), 25001, local(2024, 1, 3), QStringLiteral("credit")),
        };
        const QuickTransactionReport all = QuickTransactionReport::build({}, {}, records);
        QCOMPARE(all.creditRials, 25001);
        // The type "loan" falls on the debit side: 10,000 + 20,000 = 30,000.
        QCOMPARE(all.debitRials, 30000);
        // 55,001 rials over 3 records are 18,333.67; the average in rials drops the fraction.
        QCOMPARE(all.averageRials(), 18333);
        QCOMPARE(all.averageToman(), 1833); // 1,833.4 Toman
        // Only the credit total changes in the copy; its three transactions stay and remain the
        // divisor. The result, 1,000.83, must go up to 1,001, so the Toman average is rounded and
        // not cut.
        QuickTransactionReport halves = all;
        halves.creditRials = 25; // (25 + 30,000) rials over 3: 1,000.83 Toman
        QCOMPARE(halves.averageToman(), 1001);
        QuickReportFilter f;
        f.type = QuickReportTypeFilter::debit;
        QCOMPARE(ids(QuickTransactionReport::build(f, {}, records)), (QList<qint64>{2, 1}));
        f.type = QuickReportTypeFilter::credit;
        QCOMPARE(ids(QuickTransactionReport::build(f, {}, records)), (QList<qint64>{3}));
    }

    void trendIsMonthlyOldestFirst() {
        // 1403/01/01 is 2024-03-20; 1402/12/29 is 2024-03-19.
        const QuickTransactionReport r = QuickTransactionReport::build(
            {}, {},
            {rec(1, QStringLiteral("a"), 70, local(2024, 3, 21), QStringLiteral("debit")),
             rec(2, QStringLiteral("a"), 30, local(2024, 3, 19)), rec(3, QStringLiteral("a"), 5, local(2024, 3, 1))});
        QCOMPARE(r.trend.size(), 2);
        // Months are those of the Jalali calendar: 19 March and 1 March lie in 1402/12 and add up
        // to 30 + 5 = 35 credit, while 21 March falls in the next year with 70 debit. Gregorian
        // months would put all three into one point.
        QCOMPARE(r.trend[0], (QuickReportTrendPoint{1402, 12, 35, 0}));
        QCOMPARE(r.trend[1], (QuickReportTrendPoint{1403, 1, 0, 70}));
    }

    void searchFoldsArabicLettersAndFindsPhones_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        // The query has the Arabic kaf and the description the Persian one; both must fold to the
        // same letter to match.
        QTest::newRow("arabic kaf") << QStringLiteral("كتاب") << QList<qint64>{1};
        QTest::newRow("phone fragment") << QStringLiteral("1234") << QList<qint64>{2};
        QTest::newRow("company, any case") << QStringLiteral("  ACME ") << QList<qint64>{2};
        // A query of blanks alone counts as no query and lets both records through.
        QTest::newRow("blank") << QStringLiteral("   ") << QList<qint64>{2, 1};
    }
    void searchFoldsArabicLettersAndFindsPhones() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        // The two records carry text in different fields, so a hit shows what was searched: the
        // description for record 1, the phone or the company for record 2.
        QuickTransaction book = rec(1, QStringLiteral("a"), 1, local(2024, 1, 1));
        book.description = QStringLiteral("خرید کتاب");
        QuickTransaction phone = rec(2, QStringLiteral("b"), 1, local(2024, 1, 2));
        phone.phone = QStringLiteral("09121234567");
        phone.manualCompanyName = QStringLiteral("Acme");
        QuickReportFilter f;
        f.query = query;
        QCOMPARE(ids(QuickTransactionReport::build(f, {}, {book, phone})), expected);
    }

    void categoryFilterAndInstallmentsIgnored() {
        QuickTransaction rent = rec(1, QStringLiteral("a"), 900, local(2024, 1, 1));
        rent.businessType = TransactionBusinessType::rent;
        // The instalments, 300 + 600, repeat the 900 of the record itself. Counting them too would
        // raise the credit to 1,800 and add points for later months to the trend.
        rent.installments = {QuickInstallment{1, 300, local(2024, 5, 1)}, QuickInstallment{2, 600, local(2024, 6, 1)}};
        QuickTransaction goods = rec(2, QStringLiteral("a"), 1, local(2024, 1, 2));
        QuickReportFilter f;
        f.businessType = TransactionBusinessType::rent;
        const QuickTransactionReport r = QuickTransactionReport::build(f, {}, {rent, goods});
        QCOMPARE(ids(r), (QList<qint64>{1}));
        QCOMPARE(r.creditRials, 900);
        QCOMPARE(r.trend.size(), 1);
    }
};

// The class is declared in a source file, so its meta-object comes from the moc output included
// below; that include has to stay after the class.
TESSARO_TEST(QuickTransactionReportTest)
#include "quick_transaction_report_test.moc"
