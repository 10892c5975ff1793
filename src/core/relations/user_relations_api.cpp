/*
 * Reads the signed-in user's relations, counts and invoice parties, and posts the steps of
 * deleting a relation. The JSON readers throw on a wrong type, while the fetch methods turn such
 * an exception, like a failed request, into none. fetchAllMyRelations answers from a process-wide
 * cache or joins the running walk of its key; walkAll collects the pages and stores the list if
 * the cache's epoch and the active account still match. A successful deletion post drops the
 * stored lists, so the next read sees the server's new state.
 */
#include "core/relations/user_relations_api.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/network/http_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <cmath>
#include <stdexcept>

namespace {

// Being noreturn, it lets the readers below call it as a plain statement and go on as if the type
// were right.
[[noreturn]] void relationsWrongType(const char *key) {
    throw std::invalid_argument(std::string("bad relation field ") + key);
}

QString relationsTextOr(const QJsonObject &json, const char *key, const QString &fallback) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isString()) relationsWrongType(key);
    return v.toString();
}

// Only a JSON boolean is accepted; 1 or "true" throws instead of being converted.
bool flagOr(const QJsonObject &json, const char *key, bool fallback) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isBool()) relationsWrongType(key);
    return v.toBool();
}

std::optional<qint64> optionalInt(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) relationsWrongType(key);
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, so whole numbers are told by their floor: 3.0 gives 3, 3.5
    // throws.
    if (d != std::floor(d)) relationsWrongType(key);
    return qint64(d);
}

// Lists by server and account: one account's relations are never handed to another. A walk
// stores its list only when nothing dropped the lists while it ran (`epoch`) and its account
// is still the active one (a walk of another account's is not sent at all).
struct RelationsCache {
    QHash<QString, QList<UserRelationItem>> all;
    // Written together with `all` under the same key; a list is served only when both entries
    // exist.
    QHash<QString, QDateTime> allAt;
    // Running walks by the same key. Dropping the lists leaves these entries alone, so callers can
    // still join a walk already under way.
    QHash<QString, std::shared_ptr<SharedResult<QList<UserRelationItem>>>> inFlight;
    quint64 epoch = 0;
};

// Created at the first call and kept until the process ends. No lock guards the maps, so their
// users must share one thread.
RelationsCache &relationsCache() {
    static RelationsCache c;
    return c;
}

} // namespace

UserRelationItem UserRelationItem::fromJson(const QJsonObject &json) {
    UserRelationItem item;
    item.hashId = relationsTextOr(json, "hash_id", {});
    const QJsonValue userHash = json.value(QStringLiteral("user_hash"));
    // Unlike the other texts, this one keeps "not sent" (none) apart from an empty text.
    if (!userHash.isUndefined() && !userHash.isNull()) {
        if (!userHash.isString()) relationsWrongType("user_hash");
        item.userHash = userHash.toString();
    }
    item.nationalIdHash = relationsTextOr(json, "national_id_hash", {});
    item.isVerified = flagOr(json, "is_verified", false);
    item.displayName = relationsTextOr(json, "display_name", {});
    item.phone = relationsTextOr(json, "phone", {});
    item.nationalId = relationsTextOr(json, "national_id", {});
    item.status = relationsTextOr(json, "status", QStringLiteral("active"));
    item.shareEnabled = flagOr(json, "share_enabled", false);
    item.creditGrade = relationsTextOr(json, "credit_grade", {});
    // A missing score reads as 0 and cannot be told from a score of 0 that was sent.
    item.creditScore = int(optionalInt(json, "credit_score").value_or(0));
    const QString started = relationsTextOr(json, "started_at", {});
    QDateTime parsed = QDateTime::fromString(started, Qt::ISODateWithMs);
    // When neither format fits, or the key is missing, the start becomes the time of reading, so
    // two reads of the same answer can give different values.
    if (!parsed.isValid()) parsed = QDateTime::fromString(started, Qt::ISODate);
    item.startedAt = parsed.isValid() ? parsed : Clock::instance().now();
    return item;
}

UserRelationsPage UserRelationsPage::fromJson(const QJsonObject &json) {
    UserRelationsPage page;
    const QJsonValue items = json.value(QStringLiteral("items"));
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray()) relationsWrongType("items");
        for (const QJsonValue &element : items.toArray()) {
            // One element that is not an object fails the whole page; fetchMyRelations then
            // reports none, which ends a walk.
            if (!element.isObject()) relationsWrongType("items");
            page.items.append(UserRelationItem::fromJson(element.toObject()));
        }
    }
    page.total = int(optionalInt(json, "total").value_or(0));
    // The server's own page size, which may differ from the one asked for; walkAll uses it to work
    // out how many pages there are.
    page.pageSize = int(optionalInt(json, "page_size").value_or(20));
    optionalInt(json, "page"); // checked, not kept
    return page;
}

UserRelationStats UserRelationStats::fromJson(const QJsonObject &json) {
    UserRelationStats stats;
    stats.role = relationsTextOr(json, "role", {});
    stats.sellerCount = int(optionalInt(json, "seller_count").value_or(0));
    stats.buyerCount = int(optionalInt(json, "buyer_count").value_or(0));
    // Both results are dropped and only the type check counts: "active": 1.5 fails the whole
    // answer.
    optionalInt(json, "active");
    optionalInt(json, "blocked");
    return stats;
}

InvoicePartySide InvoicePartySide::fromJson(const QJsonObject &json) {
    InvoicePartySide side;
    side.displayName = relationsTextOr(json, "display_name", {});
    side.nationalId = relationsTextOr(json, "national_id", {});
    side.phone = relationsTextOr(json, "phone", {});
    // Not every server names the party: anything but a text reads as not said.
    const QJsonValue party = json.value(QStringLiteral("hash_id"));
    if (party.isString()) side.hashId = party.toString().trimmed();
    return side;
}

InvoicePartyResponse InvoicePartyResponse::fromJson(const QJsonObject &json) {
    InvoicePartyResponse response;
    // A missing or null side gives a party with empty fields, so callers cannot tell it from a
    // side sent as an empty object.
    const auto side = [&json](const char *key) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return InvoicePartySide{};
        if (!v.isObject()) relationsWrongType(key);
        return InvoicePartySide::fromJson(v.toObject());
    };
    response.seller = side("seller");
    response.buyer = side("buyer");
    return response;
}

UserRelationsApi::UserRelationsApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

std::shared_ptr<UserRelationsApi> UserRelationsApi::boundTo(const AccountWork &work) const {
    return std::make_shared<UserRelationsApi>(work.client(m_dio));
}

QCoro::Task<std::optional<UserRelationsPage>> UserRelationsApi::fetchMyRelations(int pageSize, int page,
                                                                                 QString status) {
    // Keep the client alive across the wait, whatever happens to this object.
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), status);
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    if (pageSize > 0) query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    try {
        const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/users/me/relations"), query);
        if (!response.data.isObject()) co_return std::nullopt;
        // A malformed page throws inside this try block, so callers see it as none, just like a
        // failed request.
        co_return UserRelationsPage::fromJson(response.data.toObject());
    } catch (...) {
        co_return std::nullopt;
    }
}

// The account a client is bound to wins over the active one, so the cache key names the account
// whose keys the requests carry.
QString UserRelationsApi::cacheAccount() const {
    if (const std::optional<AccountWork> bound = AccountWork::boundOf(*m_dio)) return bound->account();
    return AccountWork::ofActive().account();
}

QString UserRelationsApi::cacheKey(const QString &account) const {
    // The middle part repeats the status and page size walkAll asks for, so change them together.
    // The base URL keeps servers apart, and without an account the key simply ends in "|".
    return m_dio->baseUrl().toString() + QStringLiteral("|active|100|") + account;
}

QCoro::Task<QList<UserRelationItem>> UserRelationsApi::walkAll(std::shared_ptr<HttpClient> dio, QString cacheKey,
                                                               QString account) {
    // Noted before the first wait; read any later, a drop during the first request would go
    // unnoticed and the old list would be stored.
    const quint64 epoch = relationsCache().epoch;
    UserRelationsApi api(dio);
    QList<UserRelationItem> all;
    // The cap of 200 pages of 100 bounds a walk at 20,000 relations if the server honours the page
    // size, whatever total it reports.
    for (int n = 1; n <= 200; ++n) {
        const auto page = co_await api.fetchMyRelations(100, n, QStringLiteral("active"));
        // What earlier pages brought is still returned, and is stored if the check after the loop
        // allows it.
        if (!page) break;
        all.append(page->items);
        if (page->items.isEmpty()) break;
        // A total of 0 or less counts as unknown and ends the walk after this page. With a total
        // of 250, full pages bring 100, 200 and then 250 relations, and the walk stops at the
        // third.
        if (page->total <= 0 || all.size() >= page->total) break;
        const int size = page->pageSize > 0 ? page->pageSize : 100;
        // Stops by page count even when pages came back short: for a total of 250 and a size of
        // 100, page 3 gives 300 >= 250. The qint64 keeps the product from overflowing an int.
        if (qint64(n) * size >= page->total) break;
    }
    // A walk overtaken by an account change or a drop is not kept for the next reader.
    if (relationsCache().epoch == epoch && AccountWork(account).isCurrent()) {
        relationsCache().all.insert(cacheKey, all);
        // The age counts from the end of the walk, not from its start.
        relationsCache().allAt.insert(cacheKey, Clock::instance().now());
    }
    co_return all;
}

QCoro::Task<QList<UserRelationItem>> UserRelationsApi::fetchAllMyRelations() {
    const QString account = cacheAccount();
    const QString key = cacheKey(account);
    auto &c = relationsCache();
    // Ages are in milliseconds: a list 44,999 ms old is served, one 45,000 ms old is walked again.
    if (c.all.contains(key) && c.allAt.contains(key) && c.allAt.value(key).msecsTo(Clock::instance().now()) < 45000) {
        co_return c.all.value(key);
    }
    // A missing key gives a null pointer, in which case this caller registers a new flight for
    // others to join.
    auto flight = c.inFlight.value(key);
    if (!flight) {
        flight = std::make_shared<SharedResult<QList<UserRelationItem>>>();
        c.inFlight.insert(key, flight);
    }
    // The walk is the account's whose list it makes, whoever joins it and whatever becomes
    // active meanwhile (without an account, the token stage picks the keys as before).
    std::shared_ptr<HttpClient> dio = account.isEmpty() ? m_dio : AccountWork(account).client(m_dio);
    // Named, not a temporary inside the co_await expression (GCC 12 destroys such
    // temporaries twice).
    SharedResult<QList<UserRelationItem>>::Start start = [dio, key, account] { return walkAll(dio, key, account); };
    auto pending = flight->run(std::move(start));
    auto result = co_await std::move(pending);
    // Several callers can resume from one flight. The first removes the entry; the others then
    // find nothing or a newer flight under the key and must leave it alone. A flight that is
    // pending again also stays, so that later callers can join it.
    if (relationsCache().inFlight.value(key) == flight && !flight->isPending()) relationsCache().inFlight.remove(key);
    co_return result;
}

QCoro::Task<std::optional<UserRelationStats>> UserRelationsApi::fetchMyStats() {
    std::shared_ptr<HttpClient> dio = m_dio;
    try {
        const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/users/me/stats"));
        if (!response.data.isObject()) co_return std::nullopt;
        co_return UserRelationStats::fromJson(response.data.toObject());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<UserRelationItem>> UserRelationsApi::fetchPendingRelationDeletions() {
    // This local instance lives in the coroutine frame and holds the client, so the wait does not
    // depend on the object the call was made on.
    UserRelationsApi api(m_dio);
    const auto page = co_await api.fetchMyRelations(100, 1, QStringLiteral("deletion_requested"));
    QList<UserRelationItem> pending;
    if (!page) co_return pending;
    // Checks each item again instead of relying on the query alone. An item sent without a status
    // reads as "active" and is left out.
    for (const auto &item : page->items)
        if (item.status == QStringLiteral("deletion_requested")) pending.append(item);
    co_return pending;
}

// Static and with parameters by value, because the three public methods return this task without
// waiting: the frame must own the client and the texts.
QCoro::Task<void> UserRelationsApi::postDeletion(std::shared_ptr<HttpClient> dio, QString path,
                                                 QString counterpartyHash) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("counterparty_hash"), counterpartyHash}})
                                .toJson(QJsonDocument::Compact);
    co_await dio->send(QByteArrayLiteral("POST"), path, QUrlQuery(), body);
    // Reached only when the post did not throw, so a refused deletion leaves the stored lists in
    // place.
    invalidateAllCache();
}

QCoro::Task<void> UserRelationsApi::requestRelationDeletion(QString counterpartyHash) {
    return postDeletion(m_dio, QStringLiteral("/api/v1/users/me/relations/request-deletion"),
                        std::move(counterpartyHash));
}

QCoro::Task<void> UserRelationsApi::approveRelationDeletion(QString counterpartyHash) {
    return postDeletion(m_dio, QStringLiteral("/api/v1/users/me/relations/approve-deletion"),
                        std::move(counterpartyHash));
}

QCoro::Task<void> UserRelationsApi::rejectRelationDeletion(QString counterpartyHash) {
    return postDeletion(m_dio, QStringLiteral("/api/v1/users/me/relations/reject-deletion"),
                        std::move(counterpartyHash));
}

QCoro::Task<std::optional<InvoicePartyResponse>> UserRelationsApi::fetchInvoiceParty(QString counterpartyHash) {
    // Trimming serves only this test; a hash that passes is sent exactly as given.
    if (counterpartyHash.trimmed().isEmpty()) co_return std::nullopt;
    std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("counterparty_hash"), counterpartyHash);
    try {
        const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/users/invoice-party"), query);
        if (!response.data.isObject()) co_return std::nullopt;
        co_return InvoicePartyResponse::fromJson(response.data.toObject());
    } catch (...) {
        co_return std::nullopt;
    }
}

void UserRelationsApi::invalidateAllCache() {
    // Makes walks already running fail their epoch check. Clearing the maps alone would let such a
    // walk store a list read before the drop.
    ++relationsCache().epoch;
    relationsCache().all.clear();
    relationsCache().allAt.clear();
}
