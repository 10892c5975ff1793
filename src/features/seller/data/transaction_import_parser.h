#pragma once

#include "core/domain/ledger_enums.h"
#include "core/domain/transaction_catalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One installment read from an import file. Amounts in Toman.
struct ImportedInstallmentDraft {
    int number = 0;
    double amount = 0;
    QDateTime dueDate;

    bool operator==(const ImportedInstallmentDraft &) const = default;
};

// One transaction read from an import file, its installments ascending by number.
struct ImportedTransactionDraft {
    TransactionType type = TransactionType::debit;
    double amount = 0;
    TransactionBusinessType businessType = TransactionBusinessType::goods;
    std::optional<QString> description;
    QDateTime date;
    QList<ImportedInstallmentDraft> installments;

    bool operator==(const ImportedTransactionDraft &) const = default;
};

// Why a part of the input was left out.
enum class ImportSkipReason {
    // An amount carries a minus sign: a debt cannot be imported as a negative number.
    negativeAmount,
    // A transaction's amount written so that it reads as more than one number (1.000.000,
    // ۱٫۰۰۰٫۰۰۰) or with a dot before three digits (1.000: a thousand or one?).
    unreadableAmount,
    // An installment's amount that the same reading cannot read, or one written without a
    // digit.
    unreadableInstallmentAmount,
    // An amount (of a transaction or an installment) written in Rials: amounts are read as
    // Toman, and none is converted.
    rialAmount,
    // CSV: a row with something in a cell beyond the header's columns (an unquoted "," inside
    // an amount, most often); which cell is which cannot be told.
    tooManyCells,
    // CSV: the header has no amount column (another separator, header words in another
    // language, no header at all), so no row can be read.
    unknownColumns,
    // No row of the transaction gives an amount above 0.
    noAmount,
    // CSV: a quoted cell opened here is never closed; the rest of the file belongs to it.
    unclosedQuote,
    // A transaction date that reads as no date.
    unreadableDate,
    // An installment's due date that reads as no date.
    unreadableDueDate,
    // A type word that is neither credit nor debit.
    unreadableType,
    // CSV: a row whose type differs from the one an earlier row of its transaction gave.
    typeChanges,
};

// A row (CSV) or transaction object (JSON) that was left out of the result, or a row whose
// cell left its whole transaction out.
struct ImportSkippedEntry {
    ImportSkippedEntry() = default;
    ImportSkippedEntry(int at, ImportSkipReason why, int leftOutTransaction = 0, QString text = {})
        : position(at), reason(why), transaction(leftOutTransaction), cell(std::move(text)) {}

    // CSV: the number of the line the row starts on, as an editor counts lines (the header
    // is line 1; a quoted cell may carry a row over several lines). For a transaction
    // without an amount, the line of its first row.
    // JSON: the transaction's place in the array, from 1 (1 for a single object).
    int position = 0;
    ImportSkipReason reason = ImportSkipReason::negativeAmount;
    // CSV: a cell of this row that leaves its whole transaction out names that transaction
    // here, by the line of its first row (which may be this one); 0 when what is left out
    // is what `position` names (the row, a transaction without an amount, a JSON object).
    int transaction = 0;
    // The cell as written, for an entry about one cell (a date, a type, an amount); the row
    // (tooManyCells) or the header (unknownColumns) as read, its cells joined by ",".
    QString cell;

    bool operator==(const ImportSkippedEntry &) const = default;
};
Q_DECLARE_METATYPE(ImportSkippedEntry)

struct TransactionImportResult {
    QList<ImportedTransactionDraft> drafts;
    // Where each draft stands in the input, counted as the skipped entries are: the CSV line
    // of its group's first row, or its place in the JSON array.
    QList<int> positions;
    QList<ImportSkippedEntry> skipped;
};

// Reads transactions with their installments from the CSV or JSON text of a bulk import.
// CSV text is read record by record (readCsvRecords), so a quoted cell keeps its line ends.
// Amounts are Toman as written, Persian and Arabic-Indic digits read as digits; a
// transaction's amount and an installment's are read alike. An amount reads "٫" (U+066B) and
// "." as the decimal point and drops every other character but a digit (thousands separators
// ",", "٬" and "،", a unit word such as "تومان"); an amount that would read as more than one
// number, or a point before exactly three digits, cannot be read. An installment's amount
// that is blank or 0 means no installment. An amount with a minus sign, or one written in
// Rials ("ریال", "rial", "IRR"), cannot be read. Dates are ISO 8601 calendar dates (with or without
// dashes) or year/month/day with slashes, in ASCII or Persian digits, optionally with a
// time of day; a year below 1700 is a Jalali year (1405/04/06, as the application shows
// dates). Types are "credit" or "bastankar" for credit and "debit" for debit, in any case;
// a transaction without a type is debit. A transaction with an amount, date or due date
// that cannot be read, an unknown type word, or (CSV) a type that changes between its rows
// or a row with something beyond the header is left out whole, and every row at fault is
// reported. Empty cells beyond the header are ignored, unless an amount before them reads as
// split by an unquoted thousands separator (1,200,000 over three cells).
// An installment without a due date is due on its transaction's date. Texts longer than
// kMaxInputLength are refused with StateError("import_too_large") before anything is read.
class TransactionImportParser {
public:
    // 5 MiB of text: tens of thousands of rows, far more than one counterparty's ledger.
    static constexpr qsizetype kMaxInputLength = 5 * 1024 * 1024;

    // The CSV text's transactions with an amount above 0, in the order of each group's
    // first row. Rows are grouped by transaction_ref / tx_ref / tx_id; content never fails.
    // Every row or group left out is reported, in the order of its line. A row's installment
    // amount is its installment_amount (or amount_installment) cell; only a header without
    // either column takes the row's amount as its installment. A header without an amount
    // column gives one unknownColumns entry and nothing else.
    static QList<ImportedTransactionDraft> parseCsv(const QString &text);
    // The JSON text's transactions (one object or an array of them), of every amount, in
    // order. Throws FormatError for a text that is not JSON, and FormatError("expected
    // object or array") for JSON of another kind. A blank text gives an empty list.
    static QList<ImportedTransactionDraft> parseJson(const QString &text);

    // The same readings with the rows or objects that were left out.
    static TransactionImportResult readCsv(const QString &text);
    static TransactionImportResult readJson(const QString &text);

    // The text of an import file's bytes: UTF-8 (a byte-order mark dropped), else the
    // Windows Persian/Arabic code page (windows-1256, which spreadsheets on a Persian
    // Windows write as "CSV") when the bytes read there as text without control
    // characters other than tab and line ends; none when neither reads. A file that
    // starts with the UTF-8 byte-order mark is read as UTF-8 only.
    static std::optional<QString> decodeFileText(const QByteArray &bytes);

    // The text of an import file, by decodeFileText. The file's size is checked before it
    // is read: a file over kMaxInputLength bytes throws StateError("import_too_large"); a
    // file that cannot be read throws StateError("import_file_unreadable"), and one whose
    // bytes read as no text StateError("import_file_not_text").
    static QString readFile(const QString &path);
};
