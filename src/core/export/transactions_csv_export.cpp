#include "core/export/transactions_csv_export.h"

#include "core/async/clock.h"
#include "core/export/csv_line.h"
#include "core/export/file_save_share.h"
#include "core/utils/jalali_date.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

bool isPlainNumber(const QString &cell) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(cell).hasMatch();
}

} // namespace

QString csvTextCell(const QString &cell) {
    QString out = cell;
    if (!out.isEmpty() && !isPlainNumber(out)) {
        const QChar first = out.at(0);
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            out.prepend(u'\'');
    }
    if (out.contains(u',') || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r')) {
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QByteArray csvBytesWithBom(const QString &text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

namespace {

QString esc(const QString &cell) { return csvTextCell(cell); }
QByteArray withBom(const QString &text) { return csvBytesWithBom(text); }

QString wholeToman(double amount) { return QString::number(qint64(std::trunc(amount))); }

QString jalaliDigits(const QDateTime &time) {
    const JalaliDate d = JalaliDate::fromDate(time.toLocalTime().date());
    return QStringLiteral("%1%2%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString partyCell(const CsvPartyMap &map, const QString &hash) { return map.value(hash).value_or(QString()); }

QString transactionRows(const Transaction &tx, const CsvPartyMap &nationalIds, const CsvPartyMap &phones,
                        bool rowWithoutInstallments) {
    const QString name = tx.counterpartyName.value_or(tx.counterpartyHash);
    const QString head =
        QStringList{QString::number(tx.id),
                    esc(name),
                    esc(partyCell(nationalIds, tx.counterpartyHash)),
                    esc(partyCell(phones, tx.counterpartyHash)),
                    tx.type == TransactionType::credit ? QStringLiteral("بستانکار") : QStringLiteral("بدهکار"),
                    wholeToman(tx.amount),
                    formatJalali(JalaliDate::fromDate(tx.transactionDate.date())),
                    esc(statusLabel(tx.status))}
            .join(u',');
    QString out;
    if (tx.installments.isEmpty()) {
        if (rowWithoutInstallments) out += head + QStringLiteral(",,,,\n");
        return out;
    }
    for (const Installment &i : tx.installments) {
        out += head + u',' +
               QStringList{QString::number(i.number), wholeToman(i.amount),
                           formatJalali(JalaliDate::fromDate(i.dueDate.toLocalTime().date())), esc(i.statusLabel())}
                   .join(u',') +
               u'\n';
    }
    return out;
}

QByteArray transactionsCsv(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                           const CsvPartyMap &phones, bool rowWithoutInstallments) {
    QString text = kTransactionsCsvHeader + u'\n';
    for (const Transaction &tx : transactions) text += transactionRows(tx, nationalIds, phones, rowWithoutInstallments);
    return withBom(text);
}

QString serverDate(const QString &field) {
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!time.isValid()) return trimmed;
    return formatJalali(JalaliDate::fromDate(time.toLocalTime().date()));
}

QString serverTransactionStatus(const QString &field) {
    const QString s = field.trimmed().toLower();
    if (s == QLatin1String("pending")) return QStringLiteral("انتظار");
    if (s == QLatin1String("queued")) return QStringLiteral("در صف");
    if (s == QLatin1String("synced")) return QStringLiteral("ثبت شده");
    if (s == QLatin1String("confirmed")) return QStringLiteral("تأیید شده");
    if (s == QLatin1String("disputed")) return QStringLiteral("اختلاف");
    return field;
}

QString serverInstallmentStatus(const QString &field) {
    const QString s = field.trimmed().toLower();
    if (s == QLatin1String("pending")) return QStringLiteral("پرداخت نشده");
    if (s == QLatin1String("awaiting_approval") || s == QLatin1String("awaitingapproval"))
        return QStringLiteral("در انتظار تأیید");
    if (s == QLatin1String("paid")) return QStringLiteral("تأیید شده");
    if (s == QLatin1String("overdue")) return QStringLiteral("معوق");
    return field;
}

} // namespace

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
    const QString line =
        QStringList{esc(from + QStringLiteral(" — ") + to), from, to, wholeToman(totalCredit), wholeToman(totalDebit),
                    wholeToman(totalCredit - totalDebit)}
            .join(u',');
    return withBom(kIncomeExpenseCsvHeader + u'\n' + line + u'\n');
}

QByteArray normalizeServerLedgerCsvBytes(const QByteArray &bytes) {
    // Read as records: a quoted cell may hold line ends and stays in its row.
    const QList<CsvRecord> records = readCsvRecords(QString::fromUtf8(bytes));
    if (records.isEmpty()) return bytes;
    QString out;
    for (qsizetype n = 0; n < records.size(); ++n) {
        const CsvRecord &record = records.at(n);
        if (record.isBlank()) continue;
        QStringList fields = record.cells;
        if (n > 0) {
            const qsizetype count = fields.size();
            if (count >= 5) fields[4] = serverDate(fields[4]);
            if (count >= 9 && !fields[8].trimmed().isEmpty()) fields[8] = serverDate(fields[8]);
            if (count >= 6) fields[5] = serverTransactionStatus(fields[5]);
            if (count >= 10 && !fields[9].trimmed().isEmpty()) fields[9] = serverInstallmentStatus(fields[9]);
        }
        for (QString &f : fields) f = esc(f);
        out += fields.join(u',') + u'\n';
    }
    return withBom(out);
}

QCoro::Task<bool> shareTransactionsCsv(QByteArray bytes, QString fileName, QString subject) {
    Q_UNUSED(subject); // the desktop saves, it does not share
    const std::optional<QString> path = co_await saveDesktopFile(std::move(bytes), QStringLiteral("csv"), fileName);
    co_return path.has_value();
}
