#pragma once

#include "core/domain/ledger_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The CSV files a seller takes out of the application: UTF-8 with a byte-order mark, one
// line feed after every line, commas without spaces. Text cells that hold a comma, a
// double quote or a line feed are quoted (inner quotes doubled); a text cell that begins
// with "=", "+", "-", "@", a tab or a carriage return gets a leading "'" so that
// spreadsheets show it as text instead of running it as a formula.

// One text cell as the exports write it: a cell a spreadsheet would take for a formula gets
// its leading "'", then a cell holding a comma, a double quote or a line end is quoted.
QString csvTextCell(const QString &cell);
// The file bytes of a CSV text: the byte-order mark, then the text in UTF-8.
QByteArray csvBytesWithBom(const QString &text);

// National ids or phones by counterparty hash (absent or none: an empty cell).
using CsvPartyMap = QMap<QString, std::optional<QString>>;

// The header shared by the transactions export and the installments report.
inline const QString kTransactionsCsvHeader =
    QStringLiteral("شناسه,طرف حساب,کد ملی,تلفن,نوع,مبلغ (تومان),تاریخ,وضعیت تراکنش,قسط,مبلغ قسط,سررسید,وضعیت قسط");
inline const QString kIncomeExpenseCsvHeader =
    QStringLiteral("بازه,از تاریخ,تا تاریخ,کل بستانکار (تومان),کل بدهکار (تومان),خالص (تومان)");
// The subject of a saved export when the caller names none (unused on the desktop).
inline const QString kTransactionsCsvSubject = QStringLiteral("خروجی تراکنش‌ها");

// "tessaro_<kind>_<date part>.csv": the Jalali start and end dates as yyyyMMdd in ASCII
// digits joined by "_", or today's Jalali date alone when no start is given.
QString exportFilename(const QString &kind, const std::optional<QDateTime> &end = std::nullopt,
                       const std::optional<QDateTime> &start = std::nullopt);

// One row per installment, in list order; a transaction without installments gives one
// row ending in four empty cells.
QByteArray buildTransactionsCsvBytes(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                                     const CsvPartyMap &phones);
// The same rows, without any row for a transaction that has no installments.
QByteArray buildInstallmentsReportCsvBytes(const QList<Transaction> &transactions, const CsvPartyMap &nationalIds,
                                           const CsvPartyMap &phones);
// One line for a period: the range, both dates, the two totals and the net (cut after the
// subtraction).
QByteArray buildIncomeExpenseCsvBytes(const QDateTime &start, const QDateTime &end, double totalCredit,
                                      double totalDebit);
// The server's ledger export made readable: Jalali dates in fields 4 and 8, Persian
// transaction and installment statuses in fields 5 and 9, blank lines dropped, the header
// kept. Text without any line comes back as it was.
QByteArray normalizeServerLedgerCsvBytes(const QByteArray &bytes);

// Offers the save dialog for a CSV file and writes the bytes there; true when a file was
// written, false when the dialog was cancelled. A failed write throws FileWriteException.
QCoro::Task<bool> shareTransactionsCsv(QByteArray bytes, QString fileName, QString subject = kTransactionsCsvSubject);
