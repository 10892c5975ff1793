/*
 * Turns one schedule object from the server into a ServerInstallment, key by key. Only the id is
 * required, since it names the schedule in later declare, confirm and reject calls; other absent
 * keys fall back to defaults.
 */
#include "features/wallet/data/server_installment.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"

using namespace json_fields;

ServerInstallment ServerInstallment::fromJson(const QJsonObject &json) {
    ServerInstallment row;
    const std::optional<qint64> id = optionalTruncatedInt(json, QStringLiteral("id"));
    if (!id) throw TypeError(QStringLiteral("a schedule row without \"id\""));
    row.id = *id;
    row.sellerHash = optionalString(json, QStringLiteral("seller_hash")).value_or(QString());
    row.buyerHash = optionalString(json, QStringLiteral("buyer_hash")).value_or(QString());
    row.installmentNumber = int(optionalTruncatedInt(json, QStringLiteral("installment_number")).value_or(1));
    row.amountRials = optionalTruncatedInt(json, QStringLiteral("amount_rials")).value_or(0);
    const std::optional<QString> due = optionalString(json, QStringLiteral("due_date"));
    // A missing date and an unreadable one both end as an empty optional, so the next line treats
    // them alike.
    std::optional<QDateTime> parsed = due ? parseIsoDateTime(due->trimmed()) : std::nullopt;
    // The server's instant is shown in the device's zone; the fallback takes the shared Clock, so
    // such a row's date depends on when it was read.
    row.dueDate = parsed ? parsed->toLocalTime() : Clock::instance().now();
    row.status = optionalString(json, QStringLiteral("status")).value_or(QStringLiteral("pending"));
    row.localTransactionId = optionalTruncatedInt(json, QStringLiteral("local_transaction_id")).value_or(0);
    row.transactionIsCredit = optionalBool(json, QStringLiteral("transaction_is_credit")).value_or(true);
    return row;
}
