/*
 * Checks the figures of the monthly report and the exact text of the CSV exports. The report tests
 * go from local sales and the server's summary to totals and chart months, and compare these with
 * the explorer's snapshot. The export tests build bytes from transactions, or pass the server's
 * own ledger CSV through the normalizer, and read the result line by line with csvLines(). The
 * expected Jalali days and UTC limits count on a local time zone 3:30 ahead of UTC.
 */
#include "reports_kit.h"

#include "core/export/transactions_csv_export.h"
#include "core/utils/jalali_date.h"
#include "features/seller/presentation/providers/reports_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/widgets/report_charts.h"
#include "support/test_registry.h"

#include <QTest>

using namespace reportstest;

namespace {

// Drops the three bytes of the byte-order mark and splits at each line feed. A text that ends in a
// line feed gives an empty last item, which the expected sizes count in. Without the mark a single
// telling line comes back, so the comparison that fails shows the reason.
QStringList csvLines(const QByteArray &bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF")) return {QStringLiteral("<no byte-order mark>")};
    return QString::fromUtf8(bytes.mid(3)).split(u'\n');
}

// Leaves the type at its default, which the export writes as a credit. The date is 1 Farvardin
// 1403, and the fixed hash "H" is the key by which the party map finds the national id.
Transaction sale(qint64 id, const QString &name, double amount, QList<Installment> installments = {}) {
    Transaction t;
    t.id = id;
    t.counterpartyHash = QStringLiteral("H");
    t.counterpartyName = name;
    t.amount = amount;
    t.transactionDate = QDateTime(QDate(2024, 3, 20), QTime(10, 0));
    t.status = TransactionStatus::synced;
    t.installments = std::move(installments);
    return t;
}

// The parts must make a valid Jalali date, because the result is dereferenced without a check. Ten
// hours are added to the date's local time.
QDateTime jalaliAt(int year, int month, int day) {
    return JalaliDate::fromParts(year, month, day)->toLocalDateTime().addSecs(10 * 3600);
}

Transaction creditOn(qint64 id, const QDateTime &when, double amount) {
    Transaction t = sale(id, QStringLiteral("علی"), amount);
    t.transactionDate = when;
    t.type = TransactionType::credit;
    return t;
}

// A month by its Jalali year and month, as the explorer keys it.
QString reportsCsvMonthKey(const MonthlyTotal &m) {
    return QStringLiteral("%1/%2").arg(m.year).arg(m.month, 2, 10, QLatin1Char('0'));
}

} // namespace

// The monthly reports and the CSV exports.
class ReportsAndCsvTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportTotalsFromTheSummaryElseLocal_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("credit");
        QTest::addColumn<int>("confirmed");
        // The confirmed count is the range's confirmed transactions either way, never the
        // server's settled installments.
        QTest::newRow("summary") << 200 << 12345.0 << 1;
        QTest::newRow("summary fails") << 500 << 2000.0 << 1;
    }
    void reportTotalsFromTheSummaryElseLocal() {
        QFETCH(int, status);
        QFETCH(double, credit);
        QFETCH(int, confirmed);
        ReportsKit f;
        f.summaryStatus = status;
        // The 4 settled installments are there to be ignored: the confirmed count stays 1, from
        // the one local sale with that status.
        f.summary = QJsonObject{{QStringLiteral("overall_credit_rials"), 123450},
                                {QStringLiteral("overall_debit_rials"), 5000},
                                {QStringLiteral("accepted_credit_rials"), 1000},
                                {QStringLiteral("settled_installments"), 4}};
        f.addLocal(QStringLiteral("B1"), QStringLiteral("synced"));
        f.addLocal(QStringLiteral("B1"), QStringLiteral("confirmed"));
        // Start and end are the same moment, which still stands for the whole day.
        const DateRange range{f.clock.now(), f.clock.now()};
        const MonthlyReport report = awaitTask(reportsProvider(range).future(f.container));
        QCOMPARE(report.totalCredit, credit);
        QCOMPARE(report.periodCredit, credit);
        QCOMPARE(report.confirmedCount, confirmed);
        // No local figure takes the place of the accepted credit, so it is 0 when the summary
        // fails.
        QCOMPARE(report.acceptedCredit, status == 200 ? 100.0 : 0.0);
        QCOMPARE(report.months.size(), 12);
        // The months come from the local sales even when the totals come from the server, so this
        // is 2000 in both cases.
        QCOMPARE(report.months.at(0).credit, 2000.0); // Farvardin
        QCOMPARE(report.months.at(0).year, 1403);
        // The summary asks for the whole local day, in UTC.
        const RecordedRequest asked = f.server.requestsTo(kSummaryPath, "GET").last();
        // At 3:30 ahead of UTC, 20 March begins at 20:30 UTC on the 19th and ends one millisecond
        // before 20:30 on the 20th. The value is decoded in full, since the request may carry its
        // colons escaped.
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded),
                 QStringLiteral("2024-03-19T20:30:00.000Z"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded),
                 QStringLiteral("2024-03-20T20:29:59.999Z"));
    }

    // A month of the chart is one Jalali month of one year, in calendar order, with the
    // figures of the explorer's monthly strip (which the detail PDF draws too).
    void aMonthIsAMonthOfOneYear_data() {
        QTest::addColumn<QList<QDateTime>>("range");
        QTest::addColumn<QList<Transaction>>("sales");
        QTest::addColumn<int>("months");
        QTest::addColumn<QStringList>("keys"); // the months with amounts, in the chart's order
        QTest::addColumn<QStringList>("labels");
        // The later sale is listed first, so calendar order cannot come from the order of the
        // input. Thirteen months are charted, and the two Farvardins must not fall together; the
        // labels carry the year for that reason.
        QTest::newRow("Farvardin 1402 to Farvardin 1403")
            << QList<QDateTime>{jalaliAt(1402, 1, 1), jalaliAt(1403, 1, 31)}
            << QList<Transaction>{creditOn(1, jalaliAt(1403, 1, 10), 200), creditOn(2, jalaliAt(1402, 1, 10), 100)}
            << 13 << QStringList{QStringLiteral("1402/01"), QStringLiteral("1403/01")}
            << QStringList{QStringLiteral("۱۴۰۲/۰۱"), QStringLiteral("۱۴۰۳/۰۱")};
        QTest::newRow("across the new year")
            << QList<QDateTime>{jalaliAt(1402, 12, 1), jalaliAt(1403, 1, 20)}
            << QList<Transaction>{creditOn(1, jalaliAt(1403, 1, 5), 70), creditOn(2, jalaliAt(1402, 12, 20), 50)} << 2
            << QStringList{QStringLiteral("1402/12"), QStringLiteral("1403/01")}
            << QStringList{QStringLiteral("۱۴۰۲/۱۲"), QStringLiteral("۱۴۰۳/۰۱")};
        // A range inside one year is charted with all twelve months, though it covers only months
        // 2 to 5, and a short month name is label enough.
        QTest::newRow("within one year: its twelve months")
            << QList<QDateTime>{jalaliAt(1403, 2, 1), jalaliAt(1403, 5, 1)}
            << QList<Transaction>{creditOn(1, jalaliAt(1403, 3, 5), 40)} << 12 << QStringList{QStringLiteral("1403/03")}
            << QStringList{QStringLiteral("خرد")};
    }
    void aMonthIsAMonthOfOneYear() {
        QFETCH(QList<QDateTime>, range);
        QFETCH(QList<Transaction>, sales);
        QFETCH(int, months);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, labels);
        const MonthlyReport report = buildMonthlyReport(sales, DateRange{range.at(0), range.at(1)}, std::nullopt);
        QCOMPARE(report.months.size(), months);
        QList<ReportMonth> charted;
        QStringList shownLabels;
        ReportBarChart chart(report.months);
        for (int x = 0; x < report.months.size(); ++x) {
            const MonthlyTotal &m = report.months.at(x);
            if (x > 0)
                QVERIFY(m.year * 12 + m.month == report.months.at(x - 1).year * 12 + report.months.at(x - 1).month + 1);
            // The chart keeps its empty months, the explorer's list does not; they are left out
            // here to make the two comparable. The label is still asked for by the chart's own
            // index x.
            if (m.credit <= 0 && m.debit <= 0) continue;
            charted.append(ReportMonth{reportsCsvMonthKey(m), m.credit, m.debit});
            shownLabels.append(chart.groupLabel(x));
        }
        QStringList chartedKeys;
        for (const ReportMonth &m : std::as_const(charted)) chartedKeys.append(m.key);
        QCOMPARE(chartedKeys, keys);
        QCOMPARE(shownLabels, labels);
        const ReportSnapshot explorer =
            ReportSnapshot::build(ReportKind::summary, range.at(0), range.at(1), sales, QList<ReportQuickRecord>{});
        QCOMPARE(charted, explorer.months());
    }

    // A range covers whole days whatever hours it is given: here the start is at 15:00 and the end
    // at 8:00 of one day. The day's first moment belongs to it, the next midnight does not.
    // Equality, however, does look at the hours.
    void rangeEnds() {
        const DateRange lastOfYear{QDateTime(QDate(2024, 12, 31), QTime(15, 0)),
                                   QDateTime(QDate(2024, 12, 31), QTime(8, 0))};
        QCOMPARE(lastOfYear.endExclusive(), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        QVERIFY(lastOfYear.contains(lastOfYear.startOfDay()));
        QVERIFY(!lastOfYear.contains(lastOfYear.endExclusive()));
        const DateRange sameDays{QDateTime(QDate(2024, 12, 31), QTime(0, 0)),
                                 QDateTime(QDate(2024, 12, 31), QTime(8, 0))};
        QVERIFY(!(sameDays == lastOfYear));
    }

    void transactionRowsPerInstallment() {
        Installment first;
        first.number = 1;
        first.amount = 500.9;
        first.dueDate = QDateTime(QDate(2024, 4, 20), QTime(8, 0));
        Installment second = first;
        second.number = 2;
        // The first sale has two installments and so two rows; the second has none and still gets
        // one.
        const QList<Transaction> list{sale(7, QStringLiteral("Ali, Co"), 1234.9, {first, second}),
                                      sale(8, QStringLiteral("=HYPERLINK(\"x\")"), 10)};
        const CsvPartyMap nids{{QStringLiteral("H"), QStringLiteral("0012345678")}};
        const QStringList lines = csvLines(buildTransactionsCsvBytes(list, nids, {}));
        QCOMPARE(lines.at(0), kTransactionsCsvHeader);
        QCOMPARE(lines.size(), 5); // header, 2 + 1 rows, and the empty text after the last line feed
        // The comma in the name forces quotes, the national id keeps its leading zeros, and 1234.9
        // and 500.9 are cut to 1234 and 500 rather than rounded.
        QVERIFY2(
            lines.at(1).startsWith(QStringLiteral("7,\"Ali, Co\",0012345678,,بستانکار,1234,۱۴۰۳/۰۱/۰۱,ثبت شده,1,500,")),
            qPrintable(lines.at(1)));
        QVERIFY(lines.at(2).contains(QStringLiteral(",2,500,")));
        // A cell a spreadsheet would run as a formula is kept as text.
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("8,\"'=HYPERLINK(\"\"x\"\")\",")), qPrintable(lines.at(3)));
        // Without installments the last cells of the row stay empty, but their commas are written,
        // so the columns still line up.
        QVERIFY(lines.at(3).endsWith(QStringLiteral(",,,,")));
        // Here a sale without installments has no row: header, two rows and the empty last item.
        QCOMPARE(csvLines(buildInstallmentsReportCsvBytes(list, nids, {})).size(), 4);
    }

    void incomeExpenseNetIsCutAfterTheSubtraction() {
        const QStringList lines = csvLines(buildIncomeExpenseCsvBytes(
            QDateTime(QDate(2024, 3, 20), QTime(0, 0)), QDateTime(QDate(2025, 3, 20), QTime(0, 0)), 1000.7, 0.4));
        // The fractions are dropped, not rounded: 1000.7 is written as 1000, 0.4 as 0, and the net
        // of 1000.3 as 1000.
        QVERIFY2(lines.at(1).endsWith(QStringLiteral(",1000,0,1000")), qPrintable(lines.at(1)));
    }

    void serverLedgerMadeReadable() {
        // Mixes what the normalizer has to cope with: a byte-order mark, both kinds of line end, a
        // blank line, blanks and capitals in a status, an empty due date and a row that is cut
        // short.
        const QByteArray server =
            "\xEF\xBB\xBF"
            "id,who,type,amount,date,status,n,amt,due,istatus\r\n"
            "\r\n"
            "1,B1,credit,-50,2024-03-20T06:30:00Z,synced,1,10,, PAID \n"
            "2,=cmd,debit,5,2024-03-20T06:30:00Z,deletion_requested,1,5,2024-04-20T06:30:00Z,awaiting_approval\n"
            "3,B3,x,7\n";
        const QStringList lines = csvLines(normalizeServerLedgerCsvBytes(server));
        QCOMPARE(lines.at(0), QStringLiteral("id,who,type,amount,date,status,n,amt,due,istatus"));
        // The blank line is gone, so this row follows the header directly. -50 is a number and
        // gets no apostrophe, unlike the =cmd of the next row. 06:30 UTC is 10:00 local time,
        // still 1 Farvardin.
        QCOMPARE(lines.at(1), QStringLiteral("1,B1,credit,-50,۱۴۰۳/۰۱/۰۱,ثبت شده,1,10,,تأیید شده"));
        QCOMPARE(lines.at(2),
                 QStringLiteral("2,'=cmd,debit,5,۱۴۰۳/۰۱/۰۱,deletion_requested,1,5,۱۴۰۳/۰۲/۰۱,در انتظار تأیید"));
        // A row with too few cells is left as it is, neither padded nor dropped.
        QCOMPARE(lines.at(3), QStringLiteral("3,B3,x,7"));
        // Empty input stays empty: not even a byte-order mark is written.
        QCOMPARE(normalizeServerLedgerCsvBytes(QByteArray()), QByteArray());
    }

    // Every installment status the server writes reads in Persian: its own words ("declared",
    // "confirmed") as the ledger reads them, and the older ones.
    void serverInstallmentStatusesAreWords_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("written");
        QTest::newRow("pending") << QStringLiteral("pending") << QStringLiteral("پرداخت نشده");
        QTest::newRow("declared") << QStringLiteral("declared") << QStringLiteral("در انتظار تأیید");
        // The leading blank and the capital are deliberate: a status is matched without regard to
        // either.
        QTest::newRow("confirmed") << QStringLiteral(" Confirmed") << QStringLiteral("تأیید شده");
        QTest::newRow("overdue") << QStringLiteral("overdue") << QStringLiteral("معوق");
        QTest::newRow("awaiting_approval") << QStringLiteral("awaiting_approval") << QStringLiteral("در انتظار تأیید");
        QTest::newRow("paid") << QStringLiteral("paid") << QStringLiteral("تأیید شده");
        QTest::newRow("unknown") << QStringLiteral("refunded") << QStringLiteral("refunded");
    }
    void serverInstallmentStatusesAreWords() {
        QFETCH(QString, server);
        QFETCH(QString, written);
        // This input has no byte-order mark, but csvLines() insists on one, so the normalizer has
        // to add it.
        const QByteArray body = "id,who,type,amount,date,status,n,amt,due,istatus\n"
                                "1,B1,credit,5,2024-03-20T06:30:00Z,synced,1,5,2024-04-20T06:30:00Z," +
                                server.toUtf8() + '\n';
        const QStringList lines = csvLines(normalizeServerLedgerCsvBytes(body));
        // Takes everything from the tenth cell on, the installment status, which closes the row.
        QCOMPARE(lines.at(1).section(u',', 9), written);
    }

    // A quoted cell of the export may hold line ends: the row stays one row with all its cells.
    void serverLedgerCellsMayRunOverLines() {
        const QByteArray server = "id,who,type,amount,date,status,n,amt,due,istatus\n"
                                  "1,\"B1\nsecond line\",credit,5,2024-03-20T06:30:00Z,synced,1,10,,paid\n"
                                  "2,B2,debit,7,2024-03-20T06:30:00Z,synced,1,7,,pending\n";
        // csvLines() would cut the quoted cell in two at its line feed, so the whole text is
        // compared after taking off the three bytes of the mark.
        const QString text = QString::fromUtf8(normalizeServerLedgerCsvBytes(server).mid(3));
        QCOMPARE(text, QStringLiteral("id,who,type,amount,date,status,n,amt,due,istatus\n"
                                      "1,\"B1\nsecond line\",credit,5,۱۴۰۳/۰۱/۰۱,ثبت شده,1,10,,تأیید شده\n"
                                      "2,B2,debit,7,۱۴۰۳/۰۱/۰۱,ثبت شده,1,7,,پرداخت نشده\n"));
    }

    void fileNames() {
        ManualClock clock;
        // Without dates the name carries a single day, here 1403/01/01.
        QCOMPARE(exportFilename(QStringLiteral("transactions")), QStringLiteral("tessaro_transactions_14030101.csv"));
        // The later date is passed first, yet the name gives the earlier one first. 1403 is a leap
        // year in the Jalali calendar, so 20 March 2025 is still its last day, 12/30.
        QCOMPARE(exportFilename(QStringLiteral("income_expense"), QDateTime(QDate(2025, 3, 20), QTime(12, 0)),
                                QDateTime(QDate(2024, 3, 20), QTime(12, 0))),
                 QStringLiteral("tessaro_income_expense_14030101_14031230.csv"));
    }
};

TESSARO_TEST(ReportsAndCsvTest)
#include "reports_and_csv_test.moc"
