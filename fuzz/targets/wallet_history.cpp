// The wallet's history page and charge order as the server sends them.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "features/wallet/data/wallet_records.h"
#include "features/wallet/presentation/providers/charge_result_notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TESSARO_FUZZ_TARGET(wallet_history) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Text that is not JSON leaves a null value here, so the page parser is also tried on null and
    // on a bare array.
    const QJsonValue body = document.isObject() ? QJsonValue(document.object())
                                                : (document.isArray() ? QJsonValue(document.array()) : QJsonValue());
    // A fixed time instead of the current one, so the same input gives the same result on each
    // run.
    const QDateTime parsedAt(QDate(2024, 3, 20), QTime(10, 0), Qt::UTC);
    try {
        const WalletHistoryState page = wallet_records::parseHistoryPage(body, 3, parsedAt);
        // A page count is never below one, whatever the server says of its size.
        FUZZ_ASSERT(page.totalPages >= 1);
        FUZZ_ASSERT(!page.loading);
        // No entry may be dropped: three in the body give three items. A null or array body turns
        // into an empty object, so it must give none.
        FUZZ_ASSERT(page.items.size() == body.toObject().value(QStringLiteral("items")).toArray().size());
        for (const WalletTx &tx : page.items) FUZZ_ASSERT(tx.createdAt.isValid());
    } catch (const TypeError &) {
    }
    if (document.isObject()) {
        try {
            const ChargeOrder order = ChargeResultNotifier::parseOrder(document.object());
            // An empty gateway is accepted only if the order itself held a string there; a missing
            // or numeric one must give a non-empty value or a TypeError.
            FUZZ_ASSERT(!order.gateway.isEmpty() || document.object().value(QStringLiteral("gateway")).isString());
        } catch (const TypeError &) {
        }
    }
}
