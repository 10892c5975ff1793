// A bulk import file, read both as CSV and as JSON.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "features/seller/data/transaction_import_parser.h"

#include <cmath>

namespace {

// With positiveOnly a draft's amount must be above zero; without it, zero and negative amounts
// pass if finite.
void checkDrafts(const TransactionImportResult &result, bool positiveOnly) {
    for (const ImportedTransactionDraft &draft : result.drafts) {
        FUZZ_ASSERT(std::isfinite(draft.amount));
        if (positiveOnly) FUZZ_ASSERT(draft.amount > 0);
        // The lowest int lets any first number pass; later ones may repeat but not fall, so 1, 1,
        // 2 holds and 2, 1 fails.
        int previous = std::numeric_limits<int>::min();
        for (const ImportedInstallmentDraft &installment : draft.installments) {
            FUZZ_ASSERT(std::isfinite(installment.amount));
            FUZZ_ASSERT(installment.number >= previous);
            previous = installment.number;
        }
    }
    for (const ImportSkippedEntry &skipped : result.skipped) FUZZ_ASSERT(skipped.position >= 1);
    FUZZ_ASSERT(result.positions.size() == result.drafts.size());
    for (const int position : result.positions) FUZZ_ASSERT(position >= 1);
}

} // namespace

TESSARO_FUZZ_TARGET(transaction_import) {
    const QString text = QString::fromUtf8(data);
    // Stays outside the try, so an exception from readCsv escapes the target, while readJson may
    // refuse the text with FormatError or TypeError.
    checkDrafts(TransactionImportParser::readCsv(text), true);
    try {
        checkDrafts(TransactionImportParser::readJson(text), false);
    } catch (const FormatError &) {
    } catch (const TypeError &) {
    }
}
