/*
 * Sorts a parsed bulk import into the drafts that can be saved and a Persian line for each entry
 * that cannot, then words the question or the refusal the user sees. transactionImportPlan adds
 * its own rejects to the parser's and has transactionImportSkipLine word them; the refusal and the
 * confirmation work from the finished plan alone. The functions keep no state and save nothing, so
 * the same input gives the same texts.
 */
#include "features/seller/presentation/providers/transaction_import_plan.h"

#include "core/utils/number_format.h"
#include "features/seller/presentation/import_texts.h"

#include <algorithm>

namespace {

// A cell quoted in a line stays short: a cell that swallowed half a file is cut.
QString quotedCell(const QString &cell) {
    // The ellipsis comes on top of this limit: a 60-character cell shows its first 40 characters
    // and the ellipsis, 41 in all.
    constexpr qsizetype kShownCellLength = 40;
    // Line breaks and runs of spaces become single spaces before the length is measured, so a cell
    // that spans several lines cannot split its entry in a list that holds one entry a line.
    const QString oneLine = cell.simplified();
    return oneLine.size() > kShownCellLength ? oneLine.left(kShownCellLength) + QChar(0x2026) : oneLine;
}

QString skipReasonText(const ImportSkippedEntry &entry) {
    switch (entry.reason) {
    case ImportSkipReason::negativeAmount: return ImportTexts::skipNegativeAmount;
    case ImportSkipReason::noAmount: return ImportTexts::skipNoAmount;
    case ImportSkipReason::unreadableAmount: return ImportTexts::skipUnreadableAmount.arg(quotedCell(entry.cell));
    case ImportSkipReason::unreadableInstallmentAmount:
        return ImportTexts::skipUnreadableInstallmentAmount.arg(quotedCell(entry.cell));
    case ImportSkipReason::rialAmount: return ImportTexts::skipRialAmount.arg(quotedCell(entry.cell));
    case ImportSkipReason::tooManyCells: return ImportTexts::skipTooManyCells.arg(quotedCell(entry.cell));
    case ImportSkipReason::unknownColumns:
        // Both values go in with one arg call, so a cell that itself contains "%2" is not taken
        // for a placeholder.
        return ImportTexts::skipUnknownColumns.arg(quotedCell(entry.cell), ImportTexts::csvColumnNames);
    case ImportSkipReason::unclosedQuote: return ImportTexts::skipUnclosedQuote;
    case ImportSkipReason::unreadableDate: return ImportTexts::skipUnreadableDate.arg(quotedCell(entry.cell));
    case ImportSkipReason::unreadableDueDate: return ImportTexts::skipUnreadableDueDate.arg(quotedCell(entry.cell));
    case ImportSkipReason::unreadableType: return ImportTexts::skipUnreadableType.arg(quotedCell(entry.cell));
    case ImportSkipReason::typeChanges: return ImportTexts::skipTypeChanges.arg(quotedCell(entry.cell));
    }
    // Reached only by a value outside the cases above; the line then has a row number but no
    // reason.
    return {};
}

} // namespace

QString transactionImportSkipLine(const ImportSkippedEntry &entry) {
    QString line =
        ImportTexts::rowPrefix + formatPersianInt(entry.position) + QStringLiteral(": ") + skipReasonText(entry);
    // The open quote's and the header's own words already say what is left out.
    if (entry.reason == ImportSkipReason::unclosedQuote || entry.reason == ImportSkipReason::unknownColumns)
        return line;
    if (entry.transaction > 0) return line + ImportTexts::leftOutTransaction.arg(formatPersianInt(entry.transaction));
    return line + ImportTexts::leftOutItself;
}

TransactionImportPlan transactionImportPlan(const TransactionImportResult &input) {
    QList<ImportSkippedEntry> skipped = input.skipped;
    TransactionImportPlan plan;
    for (qsizetype i = 0; i < input.drafts.size(); ++i) {
        // A draft without a recorded position gets its 1-based place: index 4 becomes 5.
        const int position = input.positions.value(i, int(i) + 1);
        if (!(input.drafts.at(i).amount > 0)) {
            skipped.append({position, ImportSkipReason::noAmount});
            continue;
        }
        // Drafts and positions are appended together, so the same index means the same transaction
        // in both lists.
        plan.drafts.append(input.drafts.at(i));
        plan.positions.append(position);
    }
    // The drafts rejected above stand after the parser's entries until this sort: parser rows 2
    // and 7 with a rejected draft 5 become 2, 5, 7. Being stable, it keeps the parser's entry
    // first when two share a position.
    std::stable_sort(skipped.begin(), skipped.end(),
                     [](const ImportSkippedEntry &a, const ImportSkippedEntry &b) { return a.position < b.position; });
    for (const ImportSkippedEntry &entry : std::as_const(skipped))
        plan.leftOut.append(transactionImportSkipLine(entry));
    return plan;
}

namespace {

// The first kTransactionImportNamedRows lines left out, one a line, and how many more.
QString namedRows(const QStringList &leftOut) {
    // With 13 lines left out, 10 are named and the closing line counts the other 3; with 10 or
    // fewer, mid returns them all and no count is added.
    QStringList lines = leftOut.mid(0, kTransactionImportNamedRows);
    if (leftOut.size() > kTransactionImportNamedRows)
        lines.append(ImportTexts::leftOutMore.arg(formatAmount(leftOut.size() - kTransactionImportNamedRows)));
    return lines.join(u'\n');
}

} // namespace

QString transactionImportRefusal(const TransactionImportPlan &plan) {
    if (plan.leftOut.isEmpty()) return ImportTexts::noValidTransaction;
    // Nothing is saved: the refusal's own line heads the rows, said once.
    return ImportTexts::noValidTransaction + u'\n' + namedRows(plan.leftOut);
}

QString transactionImportConfirmation(const TransactionImportPlan &plan, const QString &customerName) {
    QString message = ImportTexts::confirmMessage.arg(formatAmount(plan.drafts.size()), customerName);
    if (plan.leftOut.isEmpty()) return message;
    return message + QStringLiteral("\n\n") + ImportTexts::leftOutHeading + u'\n' + namedRows(plan.leftOut);
}
