/*
 * Pins down how TransactionImportParser turns CSV text, JSON text and files into transaction
 * drafts, and how it reports what it leaves out. Most tests are tables: a row gives an input, the
 * expected drafts as the compact text made by summary(), and the expected skipped entries. A
 * ManualClock set to kNow stands in each test that reads transactions, because an undated
 * transaction takes the current time. The later tests cover decoding file bytes, the size limit
 * and the errors thrown.
 */
#include "core/exceptions/app_exceptions.h"
#include "core/export/csv_line.h"
#include "features/seller/data/transaction_import_parser.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString typeName(TransactionType type) { return type == TransactionType::credit ? "credit" : "debit"; }

// Fixed notation with the fewest digits that read back as the same double: 25000000 prints without
// an exponent and 12.5 stays "12.5".
QString number(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

// "credit 1500 service 'note' [1:500 2:1000]", one line per draft; dates left out.
QString summary(const QList<ImportedTransactionDraft> &drafts) {
    QStringList out;
    for (const auto &d : drafts) {
        QString line = typeName(d.type) + u' ' + number(d.amount) + u' ' + toWire(d.businessType);
        // An absent description prints nothing, so it stays distinct from an empty one, which
        // would print as ''.
        if (d.description) line += QStringLiteral(" '%1'").arg(*d.description);
        QStringList parts;
        for (const auto &i : d.installments) parts << QStringLiteral("%1:%2").arg(i.number).arg(number(i.amount));
        // The brackets are printed even without installments, so "[]" in an expected text states
        // that there are none.
        line += QStringLiteral(" [%1]").arg(parts.join(u' '));
        out << line;
    }
    return out.join(u'\n');
}

// Keeps the positions and drops the reasons, for tables that check only where something was left
// out.
QString positions(const QList<ImportSkippedEntry> &skipped) {
    QStringList out;
    for (const auto &s : skipped) out << QString::number(s.position);
    return out.join(u',');
}

// Ten in the morning, not midnight: a date that fell back to the clock can then be told from the
// same day read out of a cell, which gives 00:00.
const QDateTime kNow(QDate(2024, 3, 20), QTime(10, 0));

} // namespace

// Reading bulk-import texts: the CSV grouping and column rules, the JSON key rules, the
// number and date readings, and what is refused.
class TransactionImportParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvLinesSplitAtUnquotedCommas_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        // Splitting never gives an empty list: a line with nothing in it is one empty cell.
        QTest::newRow("empty line") << QString() << QStringList{QString()};
        QTest::newRow("n commas give n+1 cells") << QStringLiteral(",,") << QStringList{{}, {}, {}};
        QTest::newRow("blanks are kept") << QStringLiteral(" a , b") << QStringList{" a ", " b"};
        QTest::newRow("quoted comma") << QStringLiteral("\"1,200\",x") << QStringList{"1,200", "x"};
        QTest::newRow("doubled quote") << QStringLiteral("\"say \"\"hi\"\"\"") << QStringList{"say \"hi\""};
        QTest::newRow("a quote inside a cell is a character")
            << QStringLiteral("TV 32\" black,d") << QStringList{"TV 32\" black", "d"};
        // The quote after "a" closes the quoted part; from there b and the next quote are plain
        // characters, and the comma separates again. The result is ab" and c.
        QTest::newRow("a quote after a closed quote is a character")
            << QStringLiteral("\"a\"b\",c") << QStringList{"ab\"", "c"};
        // A quote still opens a quoted part when only blanks stand before it, and those blanks
        // stay in the cell.
        QTest::newRow("blanks before an opening quote") << QStringLiteral(" \"x,y\",z") << QStringList{" x,y", "z"};
    }
    void csvLinesSplitAtUnquotedCommas() {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(parseCsvLine(line), cells);
    }

    // Records, not lines: a quoted cell keeps its line ends, every record knows the line it
    // starts on, and a quote that never closes is marked.
    void csvRecordsKeepQuotedLineEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("records"); // "line:cell|cell" per record, "!" for an open quote
        QTest::newRow("empty text") << QString() << QString();
        QTest::newRow("plain lines, any line end")
            << QStringLiteral("a,b\r\nc\rd\n") << QStringLiteral("1:a|b 2:c 3:d");
        // The blank line is a record of its own with one empty cell, so the record after it keeps
        // line number 3.
        QTest::newRow("a blank line still counts") << QStringLiteral("a\n\n b\n") << QStringLiteral("1:a 2: 3: b");
        QTest::newRow("a quoted cell over lines")
            << QStringLiteral("x,\"p\r\nq\"\"r\",z\ny") << QStringLiteral("1:x|p\r\nq\"r|z 3:y");
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFa,b") << QStringLiteral("1:a|b");
        // The open quote takes in everything up to the end of the text, including the line end and
        // the comma.
        QTest::newRow("a quote never closed")
            << QStringLiteral("a\n\"open\nrest,x") << QStringLiteral("1:a 2:open\nrest,x!");
    }
    void csvRecordsKeepQuotedLineEnds() {
        QFETCH(QString, text);
        QFETCH(QString, records);
        QStringList out;
        for (const CsvRecord &record : readCsvRecords(text))
            out << QString::number(record.line) + u':' + record.cells.join(u'|') +
                       (record.unterminated ? QStringLiteral("!") : QString());
        QCOMPARE(out.join(u' '), records);
    }

    void everyRowLeftOutIsReportedWithItsReason() {
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(
            QStringLiteral("tx_ref,amount,note\nz,0,a\nn,-5,b\nk,7,\"c\nd\"\nq,9,\"open\n"));
        QCOMPARE(summary(result.drafts), QStringLiteral("debit 7 goods 'c\nd' [1:7]"));
        QCOMPARE(result.positions, QList<int>{4});
        // An entry lists position, reason, transaction and cell, where the position is the line at
        // fault and the transaction is the line its sale starts on. Fields left out here are
        // compared at their defaults.
        const QList<ImportSkippedEntry> expected{{2, ImportSkipReason::noAmount},
                                                 {3, ImportSkipReason::negativeAmount, 3},
                                                 {6, ImportSkipReason::unclosedQuote}};
        QCOMPARE(result.skipped, expected);
    }

    void csvTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("skipped");
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("header only") << QStringLiteral("amount,tx_ref\r\n") << QString() << QString();
        // The rows share reference A and give no installment numbers, so the installments count 1,
        // 2, 3 in row order. The blank amounts on the later rows leave the 300 in place.
        QTest::newRow("one reference, three installments numbered in order")
            << QStringLiteral("tx_ref,amount,installment_amount\nA,300,100\nA,,100\nA,,100\n")
            << QStringLiteral("debit 300 goods [1:100 2:100 3:100]") << QString();
        // Two equal rows without a reference are two sales. Without an installment column, each
        // sale gets one installment over its full amount.
        QTest::newRow("rows without a reference stay apart")
            << QStringLiteral("amount,note\n50,x\n50,x")
            << QStringLiteral("debit 50 goods 'x' [1:50]\ndebit 50 goods 'x' [1:50]") << QString();
        // The sale's own row leaves its installment cell blank: it carries no installment.
        QTest::newRow("header with blanks and capitals")
            << QStringLiteral(" Amount , TX_REF ,Installment_Amount\n200,r1,\n,r1,120\n")
            << QStringLiteral("debit 200 goods [1:120]") << QString();
        // The cell 1,200 needs its quotes because of the comma; the Persian thousands sign U+066C
        // and decimal sign U+066B need none.
        QTest::newRow("persian digits and separators")
            << QStringLiteral("amount\n\"۱۲٬۵۰۰ تومان\"\n12.5\n۱۲٫۵\n\"1,200\"")
            << QStringLiteral("debit 12500 goods [1:12500]\ndebit 12.5 goods [1:12.5]\ndebit 12.5 goods [1:12.5]\n"
                              "debit 1200 goods [1:1200]")
            << QString();
        // The group is reported once, on the line of its first row, although neither of its two
        // rows gives an amount.
        QTest::newRow("a group of zero amounts is left out and reported")
            << QStringLiteral("tx_ref,amount\nz,0\nz,abc\nk,7") << QStringLiteral("debit 7 goods [1:7]")
            << QStringLiteral("2");
        QTest::newRow("a quoted description over two lines stays one row")
            << QStringLiteral("amount,description\n1200,\"first line\nsecond 75 line\"\n300,x")
            << QStringLiteral("debit 1200 goods 'first line\nsecond 75 line' [1:1200]\ndebit 300 goods 'x' [1:300]")
            << QString();
        QTest::newRow("a quote never closed is reported")
            << QStringLiteral("amount,note\n100,ok\n200,\"never closed\n300,x")
            << QStringLiteral("debit 100 goods 'ok' [1:100]") << QStringLiteral("3");
        // The amounts run 0, 40, 90: the zero is passed over, 40 is taken and 90 is ignored. Each
        // row still adds its installment of 5.
        QTest::newRow("the first positive amount of a group wins")
            << QStringLiteral("tx_ref,tx_amount,installment_amount\ng,0,5\ng,40,5\ng,90,5")
            << QStringLiteral("debit 40 goods [1:5 2:5 3:5]") << QString();
        // The first row gives number 3. The second gives none and gets 2, one more than the single
        // installment the group has by then. The third gives 1, and sorting puts them in the order
        // 1, 2, 3.
        QTest::newRow("numbers given are sorted, missing ones count what the group has")
            << QStringLiteral("tx_ref,amount,installment_amount,installment_number\n"
                              "a,30,10,3\na,,10,\na,,10,1")
            << QStringLiteral("debit 30 goods [1:10 2:10 3:10]") << QString();
        // Case is ignored for the type but not for the business type: "Credit" reads as credit,
        // while "Service" falls back to goods. Sale w names no type and becomes a debit. The
        // installment cells of 0 account for the empty brackets.
        QTest::newRow("a blank type keeps the transaction's, business type and note replaced when given")
            << QStringLiteral(
                   "tx_ref,type,amount,business_type,description,installment_amount\n"
                   "t,credit,100,service,first,0\nt,,,,,0\nu,Credit,5,Service,,0\nv,bastankar,5,loan_given,,0\n"
                   "w,,5,,,0\nx,DEBIT,5,,,0\nx,debit,,,,0")
            << QStringLiteral("credit 100 service 'first' []\ncredit 5 goods []\ncredit 5 loan_given []\n"
                              "debit 5 goods []\ndebit 5 goods []")
            << QString();
        // The amount is taken from the second column, 9, and not from the first.
        QTest::newRow("later duplicate header column wins")
            << QStringLiteral("amount,amount\n1,9") << QStringLiteral("debit 9 goods [1:9]") << QString();
        QTest::newRow("a row wider than the header is reported, short rows lack columns")
            << QStringLiteral("amount,note\n8,a,extra,cells\n9") << QStringLiteral("debit 9 goods [1:9]")
            << QStringLiteral("2");
        QTest::newRow("a negative amount leaves its transaction out and is reported")
            << QStringLiteral("tx_ref,amount,installment_amount\nn,-500,\nm,100,\nm,,−20\n\nm,,30\nk,7,7")
            << QStringLiteral("debit 7 goods [1:7]") << QStringLiteral("2,4");
    }
    void csvTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, skipped);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(positions(result.skipped), skipped);
        // parseCsv() has to give the same drafts as readCsv(), without the list of skipped
        // entries.
        QCOMPARE(summary(TransactionImportParser::parseCsv(text)), expected);
    }

    void csvDatesTakeTheFirstOneAndDueDatesDefaultToIt_data() {
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("due");
        const QDateTime localMorning(QDate(2024, 3, 5), QTime(0, 0));
        // Both rows leave both cells blank, so the date comes from the clock and the due date
        // follows the date.
        QTest::newRow("no date at all: the time of the import") << QStringLiteral(",\n,") << kNow << kNow;
        // The first date found in the group wins: 2025-01-01 on the second row neither replaces it
        // nor counts as a conflict.
        QTest::newRow("dashed date, later rows ignored, due on it")
            << QStringLiteral("2024-03-05,\n2025-01-01,") << localMorning << localMorning;
        // The Z makes the first value UTC, while the due date carries no zone and is read as local
        // time.
        QTest::newRow("basic form with zone")
            << QStringLiteral("20240305T103000Z,2024-04-05 08:15")
            << QDateTime(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC) << QDateTime(QDate(2024, 4, 5), QTime(8, 15));
        // 10:00 at an offset of +03:30 is 06:30 UTC. QDateTime compares moments, so the zone a
        // value is kept in does not matter to the check.
        QTest::newRow("offset") << QStringLiteral("2024-03-05T10:00:00+03:30,")
                                << QDateTime(QDate(2024, 3, 5), QTime(6, 30), Qt::UTC)
                                << QDateTime(QDate(2024, 3, 5), QTime(6, 30), Qt::UTC);
        // As the application shows dates: Jalali, Persian or ASCII digits.
        QTest::newRow("jalali with slashes")
            << QStringLiteral("۱۴۰۳/۰۱/۰۱,1403/1/15 09:30") << QDateTime(QDate(2024, 3, 20), QTime(0, 0))
            << QDateTime(QDate(2024, 4, 3), QTime(9, 30));
        // 29 Esfand 1402 is the last day of that Jalali year, one day before 20 March 2024; 16
        // Farvardin 1403 is 15 days after that new year's day, which gives 4 April.
        QTest::newRow("jalali with dashes")
            << QStringLiteral("1402-12-29,1403-01-16") << QDateTime(QDate(2024, 3, 19), QTime(0, 0))
            << QDateTime(QDate(2024, 4, 4), QTime(0, 0));
        // The separators are the same as in the Jalali row with slashes, so the year has to decide
        // which calendar is meant.
        QTest::newRow("gregorian with slashes") << QStringLiteral("2024/3/5,") << localMorning << localMorning;
    }
    void csvDatesTakeTheFirstOneAndDueDatesDefaultToIt() {
        QFETCH(QString, cells);
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, due);
        ManualClock clock(kNow);
        QString text = QStringLiteral("tx_ref,amount,date,due_date\n");
        // Every row gets the same reference r, so the rows become one sale with several date
        // cells.
        for (const QString &row : cells.split(u'\n')) text += QStringLiteral("r,10,%1\n").arg(row);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(result.skipped, QList<ImportSkippedEntry>());
        // The count is checked first because first() must not be called on an empty list.
        QCOMPARE(result.drafts.size(), 1);
        QCOMPARE(result.drafts.first().date, date);
        QCOMPARE(result.drafts.first().installments.first().dueDate, due);
    }

    // A cell that cannot be read as written leaves its whole transaction out, never read in
    // another meaning (a debit, the moment of the import), and each row at fault is named.
    void unreadableCellsLeaveTheirTransactionOut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<ImportSkippedEntry>>("skipped");
        const QString header = QStringLiteral("tx_ref,type,amount,date,installment_amount,due_date\n");
        // The Persian-script word is refused here, although the Latin spelling "bastankar" reads
        // as credit in csvTexts. Sale b shows that the rows of other sales are still read.
        QTest::newRow("a type word that is neither credit nor debit")
            << header + QStringLiteral("a,بستانکار,100,,,\nb,credit,50,,,") << QStringLiteral("credit 50 goods []")
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::unreadableType, 2, QStringLiteral("بستانکار")}};
        QTest::newRow("a type that changes within one transaction")
            << header + QStringLiteral("a,credit,100,,50,\na,,,,25,\na,debit,,,25,") << QString()
            << QList<ImportSkippedEntry>{{4, ImportSkipReason::typeChanges, 2, QStringLiteral("debit")}};
        // Three ways to fail: a word, a day that February does not have, and a thirteenth month.
        // Each sale gets its own entry, and d is still read.
        QTest::newRow("a date that is no date")
            << header + QStringLiteral("a,,100,soon,,\nb,,10,2024-02-30,,\nc,,10,1403/13/01,,\nd,,7,,,")
            << QStringLiteral("debit 7 goods []")
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::unreadableDate, 2, QStringLiteral("soon")},
                                         {3, ImportSkipReason::unreadableDate, 3, QStringLiteral("2024-02-30")},
                                         {4, ImportSkipReason::unreadableDate, 4, QStringLiteral("1403/13/01")}};
        QTest::newRow("a due date of a later row")
            << header + QStringLiteral("a,credit,100,1403/01/01,50,1403/02/01\na,,,,50,next month") << QString()
            << QList<ImportSkippedEntry>{{3, ImportSkipReason::unreadableDueDate, 2, QStringLiteral("next month")}};
        // An installment amount of 0 means that the row carries no installment, so its due date
        // cell is left alone. The next row then supplies installment 1.
        QTest::newRow("a due date on a row without an installment is not read")
            << header + QStringLiteral("a,credit,100,,0,whenever\na,,,,100,")
            << QStringLiteral("credit 100 goods [1:100]") << QList<ImportSkippedEntry>();
    }
    void unreadableCellsLeaveTheirTransactionOut() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QList<ImportSkippedEntry>, skipped);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(result.skipped, skipped);
    }

    // An installment's amount is read as the sale's amount is, in a CSV cell and a JSON member
    // alike: what a spreadsheet writes for an amount reads as written; one that cannot be read,
    // or one in Rials, leaves its sale out and is named, and no other schedule is made up.
    void installmentAmountsReadAsTheSalesAmount_data() {
        QTest::addColumn<QString>("csv");          // the cell as the CSV file has it
        QTest::addColumn<QString>("json");         // the member's value as the JSON text has it
        QTest::addColumn<QString>("installments"); // as read; none: the sale is left out
        QTest::addColumn<int>("reason");           // an ImportSkipReason
        QTest::addColumn<QString>("named");        // the cell the entry names
        const QString both = QStringLiteral("1:1000000 2:2000000");
        // Adds a row that must be read. Its reason is a filler that the test does not compare,
        // because it returns early once installments is not null.
        const auto read = [&](const char *name, const QString &csv, const QString &json, const QString &installments) {
            QTest::newRow(name) << csv << json << installments << int(ImportSkipReason::noAmount) << QString();
        };
        // Adds a row whose sale must be left out. The null QString in the installments column is
        // the marker for that, so the test asks isNull() and not isEmpty().
        const auto named = [](const char *name, const QString &csv, const QString &json, ImportSkipReason reason,
                              const QString &cell) {
            QTest::newRow(name) << csv << json << QString() << int(reason) << cell;
        };
        read("digits alone", QStringLiteral("1000000"), QStringLiteral("1000000"), both);
        read("Persian digits grouped as the application writes them", QStringLiteral("۱٬۰۰۰٬۰۰۰"),
             QStringLiteral("\"۱٬۰۰۰٬۰۰۰\""), both);
        read("grouped by commas", QStringLiteral("\"1,000,000\""), QStringLiteral("\"1,000,000\""), both);
        read("a spreadsheet's two decimals", QStringLiteral("\"1,000,000.00\""), QStringLiteral("\"1,000,000.00\""),
             both);
        read("one decimal", QStringLiteral("1000000.0"), QStringLiteral("\"1000000.0\""), both);
        read("Persian separators with a decimal part", QStringLiteral("1٬000٬000٫00"),
             QStringLiteral("\"1٬000٬000٫00\""), both);
        read("a Toman word", QStringLiteral("\"1,000,000 تومان\""), QStringLiteral("\"1,000,000 تومان\""), both);
        read("toman in Latin letters", QStringLiteral("1000000 toman"), QStringLiteral("\"1000000 Toman\""), both);
        // The Arabic comma U+060C does not separate CSV cells, so this cell needs no quotes,
        // unlike the amounts grouped by ordinary commas.
        read("Arabic commas between groups", QStringLiteral("۱،۰۰۰،۰۰۰"), QStringLiteral("\"۱،۰۰۰،۰۰۰\""), both);
        read("a decimal fraction", QStringLiteral("1000000.5"), QStringLiteral("1000000.5"),
             QStringLiteral("1:1000000.5 2:2000000"));
        // The second installment keeps the number 2 that the input gives it; it is not renumbered
        // when the first one is missing.
        read("blank: the row carries no installment", QString(), QStringLiteral("\" \""), QStringLiteral("2:2000000"));
        read("zero: no installment", QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2:2000000"));
        named("in Rials", QStringLiteral("\"1,000,000 ریال\""), QStringLiteral("\"1,000,000 ریال\""),
              ImportSkipReason::rialAmount, QStringLiteral("1,000,000 ریال"));
        named("IRR", QStringLiteral("IRR 10000000"), QStringLiteral("\"IRR 10000000\""), ImportSkipReason::rialAmount,
              QStringLiteral("IRR 10000000"));
        // The CSV and JSON spellings differ here, so no single cell text fits both. The null cell
        // tells the test to skip that comparison.
        named("rials, the Arabic yeh", QStringLiteral("10000000 ريال"), QStringLiteral("\"10000000 Rials\""),
              ImportSkipReason::rialAmount, QString());
        // Controls: read as the sale's amount would not be read either.
        named("dots between groups", QStringLiteral("1.000.000"), QStringLiteral("\"1.000.000\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("1.000.000"));
        named("Persian decimal signs between groups", QStringLiteral("۱٫۰۰۰٫۰۰۰"), QStringLiteral("\"۱٫۰۰۰٫۰۰۰\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("۱٫۰۰۰٫۰۰۰"));
        // This could mean one or one thousand, so it is refused, whereas 1000000.5 above has a
        // single digit after the dot and is read as a fraction.
        named("one dot before three digits", QStringLiteral("1.000"), QStringLiteral("\"1.000\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("1.000"));
        named("groups of two", QStringLiteral("\"10,00,000\""), QStringLiteral("\"10,00,000\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("10,00,000"));
        named("letters between the digits", QStringLiteral("1000x000"), QStringLiteral("\"1000x000\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("1000x000"));
        named("no digit at all", QStringLiteral("later"), QStringLiteral("\"later\""),
              ImportSkipReason::unreadableInstallmentAmount, QStringLiteral("later"));
        // A minus sign has its own reason and is not reported as unreadable; the cell text is not
        // compared for this row.
        named("a minus sign", QStringLiteral("-1000000"), QStringLiteral("-1000000"), ImportSkipReason::negativeAmount,
              QString());
    }
    void installmentAmountsReadAsTheSalesAmount() {
        QFETCH(QString, csv);
        QFETCH(QString, json);
        QFETCH(QString, installments);
        QFETCH(int, reason);
        QFETCH(QString, named);
        ManualClock clock(kNow);
        // Sale b stands in both inputs and must survive in every case, which shows that a bad
        // installment takes out its own sale and no other.
        const QString alone = QStringLiteral("credit 5 goods []");
        const QString expected =
            installments.isNull() ? alone : QStringLiteral("credit 3000000 goods [%1]\n").arg(installments) + alone;
        // The tested cell goes into the first data row, which carries the sale's amount and its
        // installment 1 together. An entry for it therefore has position 2 and transaction 2.
        const TransactionImportResult fromCsv =
            TransactionImportParser::readCsv(QStringLiteral("tx_ref,type,amount,installment_number,installment_amount\n"
                                                            "a,credit,3000000,1,%1\na,,,2,2000000\nb,credit,5,,\n")
                                                 .arg(csv));
        // The same two sales as JSON. The value is inserted as raw JSON text, so the table decides
        // whether it is a number or a quoted string.
        const TransactionImportResult fromJson = TransactionImportParser::readJson(
            QStringLiteral("[{\"type\":\"credit\",\"amount\":3000000,\"installments\":[{\"number\":1,\"amount\":%1},"
                           "{\"number\":2,\"amount\":2000000}]},{\"type\":\"credit\",\"amount\":5}]")
                .arg(json));
        QCOMPARE(summary(fromCsv.drafts), expected);
        QCOMPARE(summary(fromJson.drafts), expected);
        // A readable amount must leave no entry behind in either format; the checks below apply to
        // the sales left out.
        if (!installments.isNull()) {
            QCOMPARE(fromCsv.skipped, QList<ImportSkippedEntry>());
            QCOMPARE(fromJson.skipped, QList<ImportSkippedEntry>());
            return;
        }
        // The JSON entry names the cell as the text has it, the CSV one as the file does.
        QCOMPARE(fromCsv.skipped.size(), 1);
        // Exactly one entry per input: the second installment is valid and must not be reported
        // along with the first.
        QCOMPARE(fromJson.skipped.size(), 1);
        QCOMPARE(int(fromCsv.skipped.first().reason), reason);
        QCOMPARE(int(fromJson.skipped.first().reason), reason);
        QCOMPARE(fromCsv.skipped.first().position, 2);
        QCOMPARE(fromCsv.skipped.first().transaction, 2);
        // A JSON entry gives the place of the sale in the outer array, not that of the installment
        // inside it.
        QCOMPARE(fromJson.skipped.first().position, 1);
        if (!named.isNull()) {
            QCOMPARE(fromCsv.skipped.first().cell, named);
            QCOMPARE(fromJson.skipped.first().cell, named);
        }
    }

    // The sale's own row, then one row per installment: exactly the file's installments.
    void aSaleRowThenItsInstallmentRows() {
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(
            QStringLiteral("tx_ref,type,amount,date,installment_number,installment_amount,due_date\n"
                           "a,credit,3000000,1403/01/05,,,\n"
                           "a,,,,1,1000000,1403/02/05\na,,,,2,1000000,1403/03/05\na,,,,3,1000000,1403/04/05\n"));
        QCOMPARE(result.skipped, QList<ImportSkippedEntry>());
        // The sale's own row has a blank installment cell and adds none, so three rows give three
        // installments and no extra one over the full 3000000.
        QCOMPARE(summary(result.drafts), QStringLiteral("credit 3000000 goods [1:1000000 2:1000000 3:1000000]"));
        // 5 Ordibehesht 1403 is 24 April 2024. The time is midnight because the cell gives none.
        QCOMPARE(result.drafts.first().installments.first().dueDate, QDateTime(QDate(2024, 4, 24), QTime(0, 0)));
    }

    // A transaction's amount that reads as more than one number, or whose dot may group
    // thousands, is named; a JSON number is read as the number it is.
    void ambiguousTransactionAmountsAreNamed_data() {
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("amount"); // as written in the file
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<ImportSkippedEntry>>("skipped");
        // In both formats the tested sale is at position 2: the line below the CSV header, or the
        // second array element. The transaction is 2 for CSV and 0 for JSON, which has no rows to
        // group.
        const auto named = [](const QString &cell, int transaction) {
            return QList<ImportSkippedEntry>{{2, ImportSkipReason::unreadableAmount, transaction, cell}};
        };
        QTest::newRow("CSV: dots between groups")
            << false << QStringLiteral("1.000.000") << QString() << named(QStringLiteral("1.000.000"), 2);
        QTest::newRow("CSV: Persian decimal signs between groups")
            << false << QStringLiteral("۱٫۰۰۰٫۰۰۰") << QString() << named(QStringLiteral("۱٫۰۰۰٫۰۰۰"), 2);
        QTest::newRow("CSV: one dot before three digits")
            << false << QStringLiteral("1.000") << QString() << named(QStringLiteral("1.000"), 2);
        // One digit after the dot cannot be a group of thousands, so this reads as a fraction,
        // unlike 1.000 above.
        QTest::newRow("CSV: a decimal fraction")
            << false << QStringLiteral("12.5") << QStringLiteral("debit 12.5 goods []") << QList<ImportSkippedEntry>();
        // Taking just the leading digits would give 1200000 and hide that a second value stands in
        // the cell, so the whole cell is named instead.
        QTest::newRow("CSV: digits a semicolon splits") << false << QStringLiteral("1200000;1403/01/05") << QString()
                                                        << named(QStringLiteral("1200000;1403/01/05"), 2);
        // Blanks are not accepted between groups, whereas a blank before a unit word, as in the
        // next row, is.
        QTest::newRow("CSV: blanks between groups")
            << false << QStringLiteral("1 200 000") << QString() << named(QStringLiteral("1 200 000"), 2);
        QTest::newRow("CSV: a unit after the amount")
            << false << QStringLiteral("۱٬۲۰۰٬۰۰۰ تومان") << QStringLiteral("debit 1200000 goods []")
            << QList<ImportSkippedEntry>();
        QTest::newRow("CSV: Arabic commas between groups")
            << false << QStringLiteral("۱،۲۰۰،۰۰۰") << QStringLiteral("debit 1200000 goods []")
            << QList<ImportSkippedEntry>();
        QTest::newRow("CSV: a spreadsheet's two decimals")
            << false << QStringLiteral("\"3,000,000.00\"") << QStringLiteral("debit 3000000 goods []")
            << QList<ImportSkippedEntry>();
        // Ten times the Toman it would be read as: named, never converted.
        QTest::newRow("CSV: an amount in Rials")
            << false << QStringLiteral("\"1,200,000 ریال\"") << QString()
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::rialAmount, 2, QStringLiteral("1,200,000 ریال")}};
        QTest::newRow("JSON text: an amount in Rials")
            << true << QStringLiteral("\"12000000 IRR\"") << QString()
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::rialAmount, 0, QStringLiteral("12000000 IRR")}};
        QTest::newRow("JSON text: dots between groups")
            << true << QStringLiteral("\"1.000.000\"") << QString() << named(QStringLiteral("1.000.000"), 0);
        QTest::newRow("JSON number with three decimals")
            << true << QStringLiteral("1000.125") << QStringLiteral("debit 1000.125 goods []")
            << QList<ImportSkippedEntry>();
    }
    // The CSV text has an installment column with a blank cell, so a sale that is read shows "[]"
    // in both formats. Without that column the CSV draft would get one installment over its full
    // amount.
    void ambiguousTransactionAmountsAreNamed() {
        QFETCH(bool, json);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        QFETCH(QList<ImportSkippedEntry>, skipped);
        ManualClock clock(kNow);
        // JSON positions count from 1 in the array: a first element stands before the sale.
        const TransactionImportResult result =
            json ? TransactionImportParser::readJson(QStringLiteral("[5,{\"amount\":%1}]").arg(amount))
                 : TransactionImportParser::readCsv(QStringLiteral("amount,installment_amount\n%1,\n").arg(amount));
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(result.skipped, skipped);
    }

    // A row with more cells than the header cannot be read by position: it is named, and so
    // is every sale whose reference stands in one of its cells.
    void rowsWiderThanTheHeaderAreNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<ImportSkippedEntry>>("skipped");
        QTest::newRow("an unquoted thousands separator in the last column")
            << QStringLiteral("type,description,amount\ncredit,rug,1,200,000\ncredit,cable,800")
            << QStringLiteral("credit 800 goods 'cable' [1:800]")
            << QList<ImportSkippedEntry>{
                   {2, ImportSkipReason::tooManyCells, 0, QStringLiteral("credit,rug,1,200,000")}};
        QTest::newRow("an installment row of a sale")
            << QStringLiteral("tx_ref,amount,installment_amount\nt,3000000,\nt,,1,000,000\nt,,2000000\nu,5,")
            << QStringLiteral("debit 5 goods []")
            << QList<ImportSkippedEntry>{{3, ImportSkipReason::tooManyCells, 2, QStringLiteral("t,,1,000,000")}};
        QTest::newRow("the reference shifted out of its column, its sale further down")
            << QStringLiteral("amount,installment_amount,tx_ref\n3000000,1,000,000,t\n3000000,2000000,t\n5,,u")
            << QStringLiteral("debit 5 goods []")
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::tooManyCells, 3, QStringLiteral("3000000,1,000,000,t")}};
    }
    void rowsWiderThanTheHeaderAreNamed() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QList<ImportSkippedEntry>, skipped);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(result.skipped, skipped);
    }

    // Empty cells beyond the header (a separator at the end of each row, as editors and some
    // exports write them) are ignored; a cell there with something in it still names its row,
    // and so does an amount that an unquoted thousands separator split over empty cells.
    void emptyCellsBeyondTheHeaderAreIgnored_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<ImportSkippedEntry>>("skipped");
        // Each data row has five cells under four columns, and the fifth is empty, so both rows
        // are read as if the last comma were not there.
        QTest::newRow("a trailing comma on every data row")
            << QStringLiteral("type,amount,description,date\ncredit,1200000,rug,1403/01/05,\n"
                              "credit,800,cable,1403/01/06,\n")
            << QStringLiteral("credit 1200000 goods 'rug' [1:1200000]\ncredit 800 goods 'cable' [1:800]")
            << QList<ImportSkippedEntry>();
        // The last row ends in a cell holding a single blank, which counts as empty too.
        QTest::newRow("empty cells after the installment rows")
            << QStringLiteral("tx_ref,type,amount,installment_number,installment_amount\na,credit,3000000,,\n"
                              "a,,,1,1000000,,\na,,,2,2000000, ,\n")
            << QStringLiteral("credit 3000000 goods [1:1000000 2:2000000]") << QList<ImportSkippedEntry>();
        // The third cell is empty but the fourth holds x, so one filled cell past the header is
        // enough to name the row.
        QTest::newRow("something beyond the header")
            << QStringLiteral("amount,note\n8,a,,x\n9,b\n") << QStringLiteral("debit 9 goods 'b' [1:9]")
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::tooManyCells, 0, QStringLiteral("8,a,,x")}};
        // Five cells under three columns, and the two extra ones are empty. The row is still named
        // because 1, 200 and 000 in neighbouring cells read as one split amount; ignoring the
        // empty cells would give an amount of 1 with the description 200.
        QTest::newRow("an amount split over the empty cells at the end")
            << QStringLiteral("amount,description,note\n1,200,000,,\n9,x,\n")
            << QStringLiteral("debit 9 goods 'x' [1:9]")
            << QList<ImportSkippedEntry>{{2, ImportSkipReason::tooManyCells, 0, QStringLiteral("1,200,000,,")}};
        // The same split in a middle column: 1, 000 and 000 fill the installment, due date and
        // note columns. Reference t has no other row, and its entry has the transaction 0.
        QTest::newRow("an installment amount split over the empty cells at the end")
            << QStringLiteral("tx_ref,amount,installment_amount,due_date,note\nt,3000000,1,000,000,,\nu,5,,,\n")
            << QStringLiteral("debit 5 goods []")
            << QList<ImportSkippedEntry>{
                   {2, ImportSkipReason::tooManyCells, 0, QStringLiteral("t,3000000,1,000,000,,")}};
    }
    void emptyCellsBeyondTheHeaderAreIgnored() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QList<ImportSkippedEntry>, skipped);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(result.skipped, skipped);
    }

    // A header without an amount column reads no row: the header alone is named.
    void aHeaderWithoutAnAmountColumnIsNamed_data() {
        // In the first two tables no comma separates the words, so the whole header is a single
        // cell that matches no known column.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("header");
        QTest::newRow("tab-separated") << QStringLiteral("type\tamount\ncredit\t1000\n")
                                       << QStringLiteral("type\tamount");
        QTest::newRow("semicolon-separated")
            << QStringLiteral("type;amount\ncredit;1000\n") << QStringLiteral("type;amount");
        QTest::newRow("Persian header words")
            << QStringLiteral("نوع,مبلغ\ncredit,1000\n") << QStringLiteral("نوع,مبلغ");
        // The first data row is taken for the header, and the entry shows it as such.
        QTest::newRow("no header") << QStringLiteral("credit,1000\ncredit,2000\n") << QStringLiteral("credit,1000");
    }
    void aHeaderWithoutAnAmountColumnIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, header);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readCsv(text);
        QCOMPARE(result.drafts.size(), 0);
        QCOMPARE(result.skipped, (QList<ImportSkippedEntry>{{1, ImportSkipReason::unknownColumns, 0, header}}));
    }

    void jsonTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("skipped");
        // Blank text gives an empty result and not a format error, although it is not valid JSON.
        QTest::newRow("blank") << QStringLiteral("  \n ") << QString() << QString();
        QTest::newRow("empty array") << QStringLiteral("[]") << QString() << QString();
        // Without installments the list stays empty, unlike CSV, where a missing installment
        // column gives one installment over the full amount.
        QTest::newRow("one object with defaults")
            << QStringLiteral("{\"amount\": 1500}") << QStringLiteral("debit 1500 goods []") << QString();
        // An amount of 0 is kept here, while a CSV group without a positive amount is left out.
        // The number and the string in the array are passed over without an entry.
        QTest::newRow("array keeps every amount, skips non-objects")
            << QStringLiteral(
                   "[{\"amount\":0}, 5, \"x\", {\"amount_toman\":\"۲۵۰\",\"type\":\"Credit\",\"kind\":\"rent\"}]")
            << QStringLiteral("debit 0 goods []\ncredit 250 rent []") << QString();
        // The keys are tried in turn: a blank string and a null count as missing, so the third key
        // supplies 12.5. In the same way the blank description gives way to the note, whose number
        // 7 becomes text.
        QTest::newRow("blank members fall through to the next key")
            << QStringLiteral(
                   "{\"amount\":\"  \",\"amount_toman\":null,\"amount_tomans\":\"۱۲٫۵\",\"description\":\" \","
                   "\"note\":7}")
            << QStringLiteral("debit 12.5 goods '7' []") << QString();
        // The string "x" takes place 1, and the second element names itself 1. The third has no
        // number and gets its place, 3. The last two have a zero and a missing amount and are
        // dropped, which leaves [1:100 3:200].
        QTest::newRow("installments by position, counting skipped elements")
            << QStringLiteral("{\"amount\":300,\"installments\":[\"x\",{\"number\":\"۱\",\"amount\":100},"
                              "{\"amount\":\"200\"},{\"amount\":0},{\"number\":2}]}")
            << QStringLiteral("debit 300 goods [1:100 3:200]") << QString();
        // An object in place of the array counts as no installments and is not reported.
        QTest::newRow("installments that are not an array")
            << QStringLiteral("{\"amount\":1,\"installments\":{\"amount\":1}}") << QStringLiteral("debit 1 goods []")
            << QString();
        QTest::newRow("large whole number stays whole")
            << QStringLiteral("{\"amount\":25000000}") << QStringLiteral("debit 25000000 goods []") << QString();
        // The third sale is left out for the negative amount of its installment, although its own
        // amount of 9 is valid.
        QTest::newRow("negative amounts skip their transaction")
            << QStringLiteral(
                   "[{\"amount\":-5},{\"amount\":\"۱۰\"},{\"amount\":9,\"installments\":[{\"amount\":\"-3\"}]}]")
            << QStringLiteral("debit 10 goods []") << QStringLiteral("1,3");
    }
    void jsonTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, skipped);
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readJson(text);
        QCOMPARE(summary(result.drafts), expected);
        QCOMPARE(positions(result.skipped), skipped);
        // None of the texts in the table gives a date, so each draft must carry the clock's time.
        for (const auto &d : result.drafts) QCOMPARE(d.date, kNow);
    }

    void draftsKeepTheirPlaceInTheInput() {
        ManualClock clock(kNow);
        // JSON: the place in the array, non-objects and left-out elements counted.
        const TransactionImportResult json =
            TransactionImportParser::readJson(QStringLiteral("[5,{\"amount\":1},{\"amount\":-2},{\"amount\":0}]"));
        // The list of positions runs parallel to the drafts. The array holds 5, then the amounts
        // 1, -2 and 0; the first and third elements give no draft, so places 2 and 4 remain.
        QCOMPARE(json.positions, (QList<int>{2, 4}));
        // CSV: the line of each group's first row; a group without an amount is left out.
        const TransactionImportResult csv =
            TransactionImportParser::readCsv(QStringLiteral("transaction_ref,amount\nb,0\na,10\n\nc,5\na,10\n"));
        QCOMPARE(csv.drafts.size(), 2);
        QCOMPARE(csv.positions, (QList<int>{3, 5}));
    }

    void jsonDatesAndTypes() {
        ManualClock clock(kNow);
        const auto drafts = TransactionImportParser::parseJson(QStringLiteral(
            "{\"amount\":1,\"date\":\"2024-03-05\",\"transaction_date\":\" \",\"business_type\":\"Service\","
            "\"installments\":[{\"amount\":1,\"due_date\":\"\",\"date\":\"2024-04-05T09:00:00Z\"},"
            "{\"amount\":2}]}"));
        QCOMPARE(drafts.size(), 1);
        // A blank "transaction_date" counts as missing, so "date" is tried.
        QCOMPARE(drafts.first().date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // The capital S keeps "Service" from matching, so the default applies without an entry, as
        // it does in CSV.
        QCOMPARE(drafts.first().businessType, TransactionBusinessType::goods);
        // The blank "due_date" counts as missing here too, so the installment's own "date" is
        // used.
        QCOMPARE(drafts.first().installments.first().dueDate, QDateTime(QDate(2024, 4, 5), QTime(9, 0), Qt::UTC));
        // Without a due date an installment is due on its transaction's date.
        QCOMPARE(drafts.first().installments.at(1).dueDate, drafts.first().date);
    }

    void jsonCellsThatCannotBeReadLeaveTheirTransactionOut() {
        ManualClock clock(kNow);
        const TransactionImportResult result = TransactionImportParser::readJson(
            QStringLiteral("[{\"amount\":1,\"transaction_date\":\"bad\"},{\"amount\":2,\"type\":\"credti\"},"
                           "{\"amount\":3,\"installments\":[{\"amount\":3,\"due_date\":\"1405/04/06\"}]},"
                           "{\"amount\":4,\"installments\":[{\"amount\":4,\"due_date\":\"tomorrow\"}]}]"));
        // Of the four sales only the third survives; its due date is a Jalali one.
        QCOMPARE(summary(result.drafts), QStringLiteral("debit 3 goods [1:3]"));
        // 6 Tir 1405 is 27 June 2026.
        QCOMPARE(result.drafts.first().installments.first().dueDate, QDateTime(QDate(2026, 6, 27), QTime(0, 0)));
        // Positions are places in the array, and the transaction stays 0. Each cell is quoted as
        // written, so the misspelt "credti" is shown and not taken for a debit.
        const QList<ImportSkippedEntry> expected{
            {1, ImportSkipReason::unreadableDate, 0, QStringLiteral("bad")},
            {2, ImportSkipReason::unreadableType, 0, QStringLiteral("credti")},
            {4, ImportSkipReason::unreadableDueDate, 0, QStringLiteral("tomorrow")}};
        QCOMPARE(result.skipped, expected);
    }

    void jsonOfAnotherKindOrNotJsonFails_data() {
        QTest::addColumn<QString>("text");
        // True for valid JSON whose top level is neither an object nor an array, false for text
        // that does not parse as JSON.
        QTest::addColumn<bool>("wrongKind");
        QTest::newRow("number") << QStringLiteral("5") << true;
        QTest::newRow("text") << QStringLiteral("\"[]\"") << true;
        QTest::newRow("null") << QStringLiteral("null") << true;
        QTest::newRow("unterminated") << QStringLiteral("{\"amount\":") << false;
        QTest::newRow("two values") << QStringLiteral("1, 2") << false;
        QTest::newRow("csv") << QStringLiteral("amount\n5") << false;
    }
    void jsonOfAnotherKindOrNotJsonFails() {
        QFETCH(QString, text);
        QFETCH(bool, wrongKind);
        try {
            TransactionImportParser::parseJson(text);
            // Reached when parseJson() returns without throwing; the draft list it would return
            // does not matter here.
            QFAIL("no format error");
        } catch (const FormatError &error) {
            // Checks both directions: the fixed message has to appear for a wrong kind, and has to
            // differ for a syntax error.
            QCOMPARE(error.toString() == QLatin1String("expected object or array"), wrongKind);
            QVERIFY(!error.toString().isEmpty());
        }
    }

    // A file saved by a spreadsheet on a Persian Windows is in its code page, not UTF-8: it
    // is read there when it reads as text, else refused; never read with replacements.
    void fileBytesAreUtf8OrThePersianWindowsCodePage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // a null string: refused
        // The literal is split after \xBF because the following "a" is a hex digit and would
        // otherwise become part of the escape.
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                                    "a,\xD9\x81\xD8\xB1\xD8\xB4\n")
                                                      << QStringLiteral("a,فرش\n");
        // The bytes 98, 90, 81, 8D and 8E are the code page's places for five letters used in
        // Persian, so this row goes beyond the basic Arabic letters.
        QTest::newRow("windows-1256") << QByteArray("note\r\n\xDD\xD1\xD4 \x98\x90\x81\x8D\x8E\t32\"\n")
                                      << QStringLiteral("note\r\nفرش کگپچژ\t32\"\n");
        // The explicit length of 4 keeps the bytes after the zero; without it the QByteArray would
        // end at the zero and hold just "a".
        QTest::newRow("control characters: not a text file") << QByteArray("a\0b\xDD", 4) << QString();
        // The byte-order mark declares UTF-8, so bytes that break its rules are refused and not
        // tried again in the code page, where DD and D1 would be letters.
        QTest::newRow("marked UTF-8 that is not") << QByteArray("\xEF\xBB\xBF\xDD\xD1") << QString();
    }
    void fileBytesAreUtf8OrThePersianWindowsCodePage() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Turns the table's null string into an empty optional, the form in which decodeFileText()
        // reports a refusal.
        const std::optional<QString> expected = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QCOMPARE(TransactionImportParser::decodeFileText(bytes), expected);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("sales.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes before readFile() opens the same path.
        file.close();
        if (expected) {
            QCOMPARE(TransactionImportParser::readFile(file.fileName()), text);
            return;
        }
        // The same bytes that gave an empty optional above must make readFile() throw, with a code
        // that tells this case from other failures.
        try {
            TransactionImportParser::readFile(file.fileName());
            QFAIL("a file that is no text was read");
        } catch (const StateError &error) {
            QCOMPARE(error.code(), QStringLiteral("import_file_not_text"));
        }
    }

    // Every byte of the code page as the system's converter reads it, where it has one.
    void thePersianWindowsCodePageMatchesTheSystemConverter() {
        QStringDecoder system("windows-1256");
        if (!system.isValid()) QSKIP("no windows-1256 converter on this system");
        QByteArray high;
        // The counter is an int because an 8-bit one could not pass 0xFF to end the loop. These
        // 128 bytes start with 0x80, which cannot begin a UTF-8 character, so the text has to be
        // read in the code page.
        for (int b = 0x80; b <= 0xFF; ++b) high.append(char(b));
        QCOMPARE(TransactionImportParser::decodeFileText(high), std::optional<QString>(system.decode(high)));
    }

    void oversizedInputIsRefusedBeforeReading() {
        // One character over the limit. The text is blank, so without the size check it would not
        // fail as JSON.
        const QString huge(TransactionImportParser::kMaxInputLength + 1, u' ');
        // Both readers have the same signature, so one loop over their addresses holds them to the
        // same limit and error code.
        for (const auto &read : {&TransactionImportParser::readCsv, &TransactionImportParser::readJson}) {
            try {
                read(huge);
                QFAIL("oversized text was read");
            } catch (const StateError &error) {
                QCOMPARE(error.code(), QStringLiteral("import_too_large"));
            }
        }

        QTemporaryDir dir;
        QFile big(dir.filePath(QStringLiteral("big.csv")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Resizing sets the file's size to one byte over the limit without writing content, so the
        // refusal has to come from the size.
        QVERIFY(big.resize(TransactionImportParser::kMaxInputLength + 1)); // sparse: nothing to read
        big.close();
        try {
            TransactionImportParser::readFile(big.fileName());
            QFAIL("oversized file was read");
        } catch (const StateError &error) {
            QCOMPARE(error.code(), QStringLiteral("import_too_large"));
        }

        QFile small(dir.filePath(QStringLiteral("small.csv")));
        QVERIFY(small.open(QIODevice::WriteOnly));
        // The split after \xBF again keeps the "a" out of the hex escape. DB B5 is the UTF-8 form
        // of the Persian digit five, and the byte-order mark must be absent from the text read
        // back.
        small.write("\xEF\xBB\xBF"
                    "amount\n\xDB\xB5");
        small.close();
        QCOMPARE(TransactionImportParser::readFile(small.fileName()), QStringLiteral("amount\n۵"));
        // A file that does not exist is reported with the same exception type as one that is too
        // large.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 TransactionImportParser::readFile(dir.filePath(QStringLiteral("none.csv"))));
    }
};

TESSARO_TEST(TransactionImportParserTest)
#include "transaction_import_parser_test.moc"
