/*
 * Loads the quick records one page after another and merges them by localId, throwing rather than
 * returning a partial list.
 */
#include "features/quick_transaction/data/quick_record_pages.h"

#include "core/exceptions/app_exceptions.h"
#include "features/quick_transaction/data/quick_transaction_api.h"

#include <QCoro/QCoroTimer>
#include <QHash>

QCoro::Task<QList<QuickTransaction>> fetchAllQuickRecords(std::shared_ptr<QuickTransactionApi> api) {
    if (!api) throw StateError(QStringLiteral("quick_tx_unavailable"));
    QList<QuickTransaction> records;
    // Index in `records` by localId. The indexes stay valid because records are only appended or
    // overwritten: one that slips from page 1 to page 2 keeps its place and takes the later
    // content.
    QHash<qint64, qsizetype> position;
    for (int page = 1; page <= kQuickMaxPages; ++page) {
        const QuickTransactionPage answer = co_await api->list(page, kQuickPageSize);
        const qsizetype before = records.size();
        for (const QuickTransaction &record : answer.transactions) {
            const auto it = position.constFind(record.localId);
            if (it != position.constEnd()) {
                records[*it] = record;
            } else {
                position.insert(record.localId, records.size());
                records.append(record);
            }
        }
        // Checked before the growth test, because a last page may rightly add nothing.
        if (!answer.hasMore) co_return records;
        if (records.size() == before) throw StateError(kQuickPagingIncomplete);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // one turn of the event loop
    }
    throw StateError(kQuickReportTooLarge);
}
