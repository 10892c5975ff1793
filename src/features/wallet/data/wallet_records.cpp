/*
 * Converts the JSON of the wallet history into rows and pages with amounts in whole Toman.
 * parseHistoryPage has parseItems read the rows, which calls parseTx for each, and then works out
 * the totals that may depend on them. Numbers are read as 64-bit values and clamped on their way
 * into int fields. Captions come from the wallet caption functions, and parseTx decides whether
 * the description or the key's cause is shown.
 */
#include "features/wallet/data/wallet_records.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"
#include "features/wallet/data/wallet_captions.h"

#include <limits>

namespace {

using json_fields::optionalString;
using json_fields::optionalTruncatedInt;

// Serves both as the page size of a body that names none and as the divisor when the given size is
// below 1.
constexpr int kDefaultPageSize = 20;

// Holds an oversized value at the nearest int limit, where a plain cast would change it:
// 3000000000 becomes 2147483647.
int walletRecordsClampToInt(qint64 value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(value);
}

QJsonObject walletRecordsBodyObject(const QJsonValue &body) {
    if (!body.isObject()) throw TypeError(QStringLiteral("wallet history: body is not an object"));
    return body.toObject();
}

} // namespace

namespace wallet_records {

// Divides before clamping. 3000000000 rials give 300000000 Toman, while clamping first would give
// 214748364.
int tomanFromRials(qint64 rials) { return walletRecordsClampToInt(rials / 10); }

WalletTx parseTx(const QJsonObject &row, const QDateTime &parsedAt) {
    WalletTx tx;
    if (const auto type = optionalString(row, QStringLiteral("type"))) {
        tx.type = *type;
    } else {
        const auto txType = optionalString(row, QStringLiteral("tx_type"));
        // Reached only without "type". The comparison is exact, and an absent "tx_type" is unequal
        // to "CREDIT", so it counts as a deduction.
        tx.type = txType == QLatin1String("CREDIT") ? QStringLiteral("charge") : QStringLiteral("deduct");
    }
    // The first field present wins, and "amount" is taken as Toman already. Only "amount_rials" is
    // divided: 15009 gives 1500. A row with none of the three gets 0.
    if (const auto toman = optionalTruncatedInt(row, QStringLiteral("amount_toman")))
        tx.amountToman = walletRecordsClampToInt(*toman);
    else if (const auto amount = optionalTruncatedInt(row, QStringLiteral("amount")))
        tx.amountToman = walletRecordsClampToInt(*amount);
    else
        tx.amountToman = tomanFromRials(optionalTruncatedInt(row, QStringLiteral("amount_rials")).value_or(0));
    if (const auto after = optionalTruncatedInt(row, QStringLiteral("balance_after_toman")))
        tx.balanceAfterToman = walletRecordsClampToInt(*after);
    else // "balance_after" is rials although its name carries no unit
        tx.balanceAfterToman = tomanFromRials(optionalTruncatedInt(row, QStringLiteral("balance_after")).value_or(0));

    const QString reason = optionalString(row, QStringLiteral("reason")).value_or(QString()).trimmed();
    tx.idempotencyKey = optionalString(row, QStringLiteral("idempotency_key")).value_or(QString()).trimmed();
    const std::optional<QString> description = optionalString(row, QStringLiteral("description"));
    // The reason stands in only when there is no description value at all. An empty description is
    // kept, which leaves the caption empty and lets the key's cause fill it below.
    const QString raw = description ? description->trimmed() : reason;
    QString caption = walletDescFa(raw);
    if (const std::optional<QString> cause = walletEventFromIdempotency(tx.idempotencyKey)) {
        // A generic or untranslated caption gives way to what the key tells.
        // The server's generic captions, compared with or without the half-space.
        const QString plain = QString(caption).remove(QChar(0x200C));
        // The cause replaces an empty caption, a reason that walletDescFa returned unchanged, and
        // the two generic captions. An unknown code with the key "charge:9" first reads as
        // kWalletGenericCaption, which equals the last text once its half-space is removed, so the
        // row shows the payment gateway cause. A caption with a wording of its own stays.
        if (caption.isEmpty() || (caption == raw && raw == reason) || plain == QStringLiteral("ارسال پیامک") ||
            plain == QStringLiteral("تراکنش کیفپول")) // the server's spelling, half-space removed
            caption = *cause;
    }
    tx.description = caption;

    const std::optional<QString> created = optionalString(row, QStringLiteral("created_at"));
    const std::optional<QDateTime> at = created ? parseIsoDateTime(*created) : std::nullopt;
    tx.createdAt = at ? *at : parsedAt;
    return tx;
}

QList<WalletTx> parseItems(const QJsonValue &body, const QDateTime &parsedAt) {
    QList<WalletTx> items;
    // Rows keep the server's order. An exception from one row leaves the function, so no partial
    // list is returned.
    for (const QJsonObject &row : json_fields::objectList(walletRecordsBodyObject(body), QStringLiteral("items")))
        items.append(parseTx(row, parsedAt));
    return items;
}

int pageCount(int total, int pageSize, std::optional<qint64> totalPages) {
    qint64 pages = 1;
    if (totalPages) {
        pages = *totalPages;
    } else if (total >= 1) {
        const qint64 size = pageSize < 1 ? kDefaultPageSize : pageSize;
        // Adding size - 1 rounds up: 41 rows at 20 a page give 60 / 20 = 3, and 40 rows give 59 /
        // 20 = 2. The sum is made in 64 bits because a total near the int limit would overflow.
        pages = (qint64(total) + size - 1) / size;
    }
    // Also lifts a server count of 0 or less to one page.
    return pages < 1 ? 1 : walletRecordsClampToInt(pages);
}

WalletHistoryState parseHistoryPage(const QJsonValue &body, int requestedPage, const QDateTime &parsedAt) {
    const QJsonObject object = walletRecordsBodyObject(body);
    WalletHistoryState state;
    state.items = parseItems(object, parsedAt);
    // The rows must be parsed before this, since their number stands in for a missing total. Total
    // and page size must in turn be set before pageCount: a total of 45 with neither size nor page
    // count gives 20 and 3.
    state.total =
        walletRecordsClampToInt(optionalTruncatedInt(object, QStringLiteral("total")).value_or(state.items.size()));
    state.pageSize =
        walletRecordsClampToInt(optionalTruncatedInt(object, QStringLiteral("page_size")).value_or(kDefaultPageSize));
    state.totalPages =
        pageCount(state.total, state.pageSize, optionalTruncatedInt(object, QStringLiteral("total_pages")));
    state.page = walletRecordsClampToInt(optionalTruncatedInt(object, QStringLiteral("page")).value_or(requestedPage));
    state.loading = false;
    return state;
}

} // namespace wallet_records
