// The advanced inquiry's answer: one result per inquiry with the record of its kind, and the
// total charged.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "features/credit/data/advanced_inquiry_records.h"
#include "features/credit/domain/advanced_inquiry_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TESSARO_FUZZ_TARGET(advanced_inquiry_answer) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return;
    const QJsonObject json = document.object();
    try {
        const AdvancedInquiryResponse response = AdvancedInquiryResponse::fromJson(json);
        // Every result comes from one object of "results".
        FUZZ_ASSERT(response.results.size() <= json.value(QStringLiteral("results")).toArray().size());
        for (const InquiryResultItem &item : response.results) {
            const int records = int(item.unpaidCheque.has_value()) + int(item.unpaidChequeLite.has_value()) +
                                int(item.unpaidChequePro.has_value()) + int(item.chequeColor.has_value()) +
                                int(item.chequeInfo.has_value()) + int(item.license.has_value()) +
                                int(item.activeLoans.has_value()) + int(item.ibanMatch.has_value()) +
                                int(item.ibanMatchPro.has_value()) + int(item.enamad.has_value()) +
                                int(item.taxRecords.has_value()) + int(item.bankCardInfo.has_value()) +
                                int(item.cardInfo.has_value()) + int(item.cardToIban.has_value());
            // A successful result carries exactly its kind's record, a failed one none.
            FUZZ_ASSERT(records == (item.success ? 1 : 0));
            // Every result reads as rows: a failed one as exactly one.
            const auto rows = inquiryDocumentRows(item);
            if (!item.success) FUZZ_ASSERT(rows.size() == 1);
            inquiryCardLines(item);
        }
    } catch (const TypeError &) {
    }
}
