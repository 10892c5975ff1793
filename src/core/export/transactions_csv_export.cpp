/*
 * Turns transactions, period totals and the server's ledger export into CSV bytes. Rows are
 * gathered in one string, text cells pass through csvTextCell on the way in, and the byte-order
 * mark is added once at the end. Numbers and Jalali dates made here from typed values are mostly
 * joined without escaping, so their format must stay free of commas and quotes.
 */
#include "core/export/transactions_csv_export.h"

#include "core/async/clock.h"
#include "core/export/csv_line.h"
#include "core/export/file_save_share.h"
#include "core/utils/jalali_date.h"

#include <QStringList>

#include <cmath>

namespace {

// "-?[0-9]+(\.[0-9]+)?" over the whole cell.
bool isPlainNumber(const QString &cell) {
    qsizetype i = 0;
    const qsizetype n = cell.size();
    if (i < n && cell.at(i) == u'-') ++i;
    // Moves `i` past a run of ASCII digits and tells whether there was at least one. That is why
    // "-", "5." and ".5" fail while "-12.5" passes; Persian digits do not count.
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && cell.at(i) >= u'0' && cell.at(i) <= u'9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i == n) return true;
    if (cell.at(i) != u'.') return false;
    ++i;
    return digits() && i == n;
}

// These are the characters that would end a cell or a row, or be read as quoting, if they stood
// bare.
bool needsQuotes(const QString &cell) {
    for (const QChar c : cell)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') return true;
    return false;
}

} // namespace

// The order of the two steps matters: the apostrophe goes in first and so ends up inside the
// quotes. The cell =A,B becomes "'=A,B" with its quotes, "-5" stays as it is because it is a plain
// number, and "-5x" becomes "'-5x".
QString csvTextCell(const QString &cell) {
    QString out = cell;
    if (!out.isEmpty()) {
        const QChar first = out.at(0);
        if ((first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') &&
            !isPlainNumber(out))
            out.prepend(u'\'');
    }
    if (needsQuotes(out)) {
        // Inner quotes are doubled before the outer pair is added; the other way round the outer
        // pair would be doubled too.
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QByteArray csvBytesWithBom(const QString &text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

namespace {

QString esc(const QString &cell) { return csvTextCell(cell); }
QByteArray withBom(const QString &text) { return csvBytesWithBom(text); }

// Cuts toward zero, so 1999.9 gives "1999". Going through an integer also keeps large amounts out
// of the exponent notation that QString::number uses for a double by default.
QString wholeToman(double amount) { return QString::number(qint64(std::trunc(amount))); }

// The day is taken in local time, so a moment near midnight UTC can fall on the neighbouring date.
// Padding keeps the result at eight digits for a four-digit year.
QString jalaliDigits(const QDateTime &time) {
    const JalaliDate d = JalaliDate::fromDate(time.toLocalTime().date());
    return QStringLiteral("%1%2%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// A hash missing from the map and one mapped to none both end as an empty cell.
QString partyCell(const CsvPartyMap &map, const QString &hash) { return map.value(hash).value_or(QString()); }

// Appends the rows of one transaction: one per installment, or one without installment
// cells when `rowWithoutInstallments`.
void appendTransactionRows(QString &out, const Transaction &tx, const CsvPartyMap &nationalIds,
                           const CsvPartyMap &phones, bool rowWithoutInstallments) {
    if (tx.installments.isEmpty() && !rowWithoutInstallments) return;
    // The first eight of the twelve columns are built once and repeated in front of the cells of
    // each installment.
    QString head;
    head += QString::number(tx.id);
    head += u',';
    // Only an absent name falls back to the hash; a name that is present but empty stays empty.
    head += esc(tx.counterpartyName.value_or(tx.counterpartyHash));
    head += u',';
    head += esc(partyCell(nationalIds, tx.counterpartyHash));
    head += u',';
    head += esc(partyCell(phones, tx.counterpartyHash));
    head += u',';
    head += tx.type == TransactionType::credit ? QStringLiteral("بستانکار") : QStringLiteral("بدهکار");
    head += u',';
    head += wholeToman(tx.amount);
    head += u',';
    head += formatJalali(JalaliDate::fromDate(tx.transactionDate.date()));
    head += u',';
    head += esc(statusLabel(tx.status));
    if (tx.installments.isEmpty()) {
        out += head;
        // The first comma closes the status cell and the other three part the four empty cells, so
        // the row still has twelve columns.
        out += QLatin1String(",,,,\n");
        return;
    }
    for (const Installment &i : tx.installments) {
        out += head;
        out += u',';
        out += QString::number(i.number);
        out += u',';
        out += wholeToman(i.amount);
        out += u',';
        out += formatJalali(JalaliDate::fromDate(i.dueDate.toLocalTime().date()));
        out += u',';
        out += esc(i.statusLabel());
        out += u'\n';
    }
}

QByteArray transactionsCsv(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                           const CsvPartyMap &phones, bool rowWithoutInstallments) {
    QString text = kTransactionsCsvHeader + u'\n';
    for (const Transaction &tx : transactions) appendTransactionRows(text, tx, nationalIds, phones, rowWithoutInstallments);
    return withBom(text);
}

// Blank text gives an empty cell, and text that is no date comes back trimmed instead of being
// lost.
QString serverDate(const QString &field) {
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!time.isValid()) return trimmed;
    return formatJalali(JalaliDate::fromDate(time.toLocalTime().date()));
}

// Matching ignores case and outer spaces. An unknown status is returned exactly as it came, so a
// new word from the server still shows in the file.
QString serverTransactionStatus(const QString &field) {
    const QString s = field.trimmed().toLower();
    if (s == QLatin1String("pending")) return QStringLiteral("انتظار");
    if (s == QLatin1String("queued")) return QStringLiteral("در صف");
    if (s == QLatin1String("synced")) return QStringLiteral("ثبت شده");
    if (s == QLatin1String("confirmed")) return QStringLiteral("تأیید شده");
    if (s == QLatin1String("disputed")) return QStringLiteral("اختلاف");
    return field;
}

// Several server words share one label here: three spellings mean waiting for approval and two
// mean confirmed.
QString serverInstallmentStatus(const QString &field) {
    const QString s = field.trimmed().toLower();
    // The server's own words ("declared", "confirmed") read as the ledger reads them.
    if (s == QLatin1String("pending")) return QStringLiteral("پرداخت نشده");
    if (s == QLatin1String("awaiting_approval") || s == QLatin1String("awaitingapproval") ||
        s == QLatin1String("declared"))
        return QStringLiteral("در انتظار تأیید");
    if (s == QLatin1String("paid") || s == QLatin1String("confirmed")) return QStringLiteral("تأیید شده");
    if (s == QLatin1String("overdue")) return QStringLiteral("معوق");
    return field;
}

} // namespace

// `end` comes before `start` in the parameters. An end without a valid start is ignored and
// today's date is used. Kind "x" from 1403/01/01 to 1403/01/31 gives
// "tessaro_x_14030101_14030131.csv".
QString exportFilename(const QString &kind, const std::optional<QDateTime> &end,
                       const std::optional<QDateTime> &start) {
    QString datePart;
    if (start && start->isValid()) {
        datePart = jalaliDigits(*start);
        if (end && end->isValid()) datePart += u'_' + jalaliDigits(*end);
    } else {
        datePart = jalaliDigits(Clock::instance().now());
    }
    return QStringLiteral("tessaro_") + kind + u'_' + datePart + QStringLiteral(".csv");
}

QByteArray buildTransactionsCsvBytes(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                                     const CsvPartyMap &phones) {
    return transactionsCsv(transactions, nationalIds, phones, true);
}

QByteArray buildInstallmentsReportCsvBytes(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                                           const CsvPartyMap &phones) {
    return transactionsCsv(transactions, nationalIds, phones, false);
}

QByteArray buildIncomeExpenseCsvBytes(const QDateTime &start, const QDateTime &end, double totalCredit,
                                      double totalDebit) {
    const QString from = formatJalali(JalaliDate::fromDate(start.date()));
    const QString to = formatJalali(JalaliDate::fromDate(end.date()));
    // The net is cut once from the exact difference, so it may differ from the two cut totals:
    // 10.2 and 5.7 are written as 10 and 5, with a net of 4.
    const QString line =
        QStringList{esc(from + QStringLiteral(" — ") + to), from, to, wholeToman(totalCredit), wholeToman(totalDebit),
                    wholeToman(totalCredit - totalDebit)}
            .join(u',');
    return withBom(kIncomeExpenseCsvHeader + u'\n' + line + u'\n');
}

QByteArray normalizeServerLedgerCsvBytes(const QByteArray &bytes) {
    // Read as records: a quoted cell may hold line ends and stays in its row.
    const QList<CsvRecord> records = readCsvRecords(QString::fromUtf8(bytes));
    // Returns the input itself, so no byte-order mark is added in this case.
    if (records.isEmpty()) return bytes;
    QString out;
    for (qsizetype n = 0; n < records.size(); ++n) {
        const CsvRecord &record = records.at(n);
        if (record.isBlank()) continue;
        QStringList fields = record.cells;
        // Record 0 is taken as the header and its names are left untranslated.
        if (n > 0) {
            const qsizetype count = fields.size();
            // Each field is guarded by its own count, so a short row is translated as far as it
            // goes and not read past its end.
            if (count >= 5) fields[4] = serverDate(fields[4]);
            // A transaction without installments leaves these columns blank, and they are passed
            // on untouched.
            if (count >= 9 && !fields[8].trimmed().isEmpty()) fields[8] = serverDate(fields[8]);
            if (count >= 6) fields[5] = serverTransactionStatus(fields[5]);
            if (count >= 10 && !fields[9].trimmed().isEmpty()) fields[9] = serverInstallmentStatus(fields[9]);
        }
        // Done after the translation and for the header too, so the formula guard and the quoting
        // cover whatever text the server sent.
        for (QString &f : fields) f = esc(f);
        out += fields.join(u',') + u'\n';
    }
    return withBom(out);
}

QCoro::Task<bool> shareTransactionsCsv(QByteArray bytes, QString fileName, QString subject) {
    Q_UNUSED(subject); // the desktop saves, it does not share
    const std::optional<QString> path = co_await saveDesktopFile(std::move(bytes), QStringLiteral("csv"), fileName);
    // A cancelled dialog gives no path, which is reported as false; it is not an error.
    co_return path.has_value();
}
