#pragma once

#include "core/domain/ledger_enums.h"
#include "core/domain/transaction_catalogue.h"

#include <QDateTime>
#include <QList>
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
    // CSV: no row of the transaction gives an amount above 0.
    noAmount,
    // CSV: a quoted cell opened here is never closed; the rest of the file belongs to it.
    unclosedQuote,
};

// A row (CSV) or transaction object (JSON) that was left out of the result.
struct ImportSkippedEntry {
    // CSV: the number of the line the row starts on, as an editor counts lines (the header
    // is line 1; a quoted cell may carry a row over several lines). For a transaction
    // without an amount, the line of its first row.
    // JSON: the transaction's place in the array, from 1 (1 for a single object).
    int position = 0;
    ImportSkipReason reason = ImportSkipReason::negativeAmount;

    bool operator==(const ImportSkippedEntry &) const = default;
};

struct TransactionImportResult {
    QList<ImportedTransactionDraft> drafts;
    // Where each draft stands in the input, counted as the skipped entries are: the CSV line
    // of its group's first row, or its place in the JSON array.
    QList<int> positions;
    QList<ImportSkippedEntry> skipped;
};

// Reads transactions with their installments from the CSV or JSON text of a bulk import.
// CSV text is read record by record (readCsvRecords), so a quoted cell keeps its line ends.
// Amounts are Toman as written: Persian and Arabic-Indic digits are read as digits, "٫"
// (U+066B) and "." as the decimal point, every other character but a digit is dropped
// (thousands separators, currency words); an amount with a minus sign is unreadable and
// its row is left out and reported. Texts longer than kMaxInputLength are refused with
// StateError("import_too_large") before anything is read.
class TransactionImportParser {
public:
    // 5 MiB of text: tens of thousands of rows, far more than one counterparty's ledger.
    static constexpr qsizetype kMaxInputLength = 5 * 1024 * 1024;

    // The CSV text's transactions with an amount above 0, in the order of each group's
    // first row. Rows are grouped by transaction_ref / tx_ref / tx_id; content never fails.
    // Every row or group left out is reported, in the order of its line.
    static QList<ImportedTransactionDraft> parseCsv(const QString &text);
    // The JSON text's transactions (one object or an array of them), of every amount, in
    // order. Throws FormatError for a text that is not JSON, and FormatError("expected
    // object or array") for JSON of another kind. A blank text gives an empty list.
    static QList<ImportedTransactionDraft> parseJson(const QString &text);

    // The same readings with the rows or objects that were left out.
    static TransactionImportResult readCsv(const QString &text);
    static TransactionImportResult readJson(const QString &text);

    // The text of an import file (UTF-8, a byte-order mark dropped). The file's size is
    // checked before it is read: a file over kMaxInputLength bytes throws
    // StateError("import_too_large"); a file that cannot be read throws
    // StateError("import_file_unreadable").
    static QString readFile(const QString &path);
};
