/*
 * Answers the demo's requests for installment schedules, products, SMS logs, credit scores and
 * reminders from lists held in memory. The two seeding methods fill those lists, and install
 * registers handlers that read and change them, with id counters shared between seeding and
 * handlers so new rows continue the numbering. Each handler first resolves the caller and answers
 * 401 without one. Where a request costs money, charge runs after the request has been checked and
 * before any row is written, so a refused request costs nothing. roomSms has no route here; it is
 * a direct call that adds to the same SMS log.
 */
#include "demo_seller_services.h"

#include "demo_api.h"
#include "demo_prices.h"

#include "core/credit/credit_defaults.h"
#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Errors share one JSON shape, such as {"detail": "name is required"} with status 422, so a client
// can read the reason from one key.
ScriptedResponse detail(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

ScriptedResponse unauthorized() { return detail(QStringLiteral("Not authenticated"), 401); }

// The answer for a caller whose balance did not cover the price, given wherever charge returns
// false.
ScriptedResponse insufficient() { return detail(QStringLiteral("insufficient wallet balance"), 402); }

// A missing key or a value that is not a string reads as an empty text, so callers test isEmpty()
// instead of checking for the key.
QString text(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }
// A missing key, a string or a fraction reads as 0, which is why the schedule upload can refuse
// bad ids with a single "<= 0" test.
qint64 number(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toInteger(); }

// A declared installment still counts as open, because the seller has yet to answer it. A
// confirmed one does not, so it drops off the due list.
bool isOpen(const QString &status) {
    return status == QLatin1String("pending") || status == QLatin1String("overdue") ||
           status == QLatin1String("declared");
}

// Without a total the number of given rows is used. A caller that passes one page hands in the
// full count itself, so the client can tell that more rows exist.
QJsonObject itemsOf(const QList<QJsonObject> &rows, qsizetype total = -1) {
    QJsonArray items;
    for (const QJsonObject &row : rows) items.append(row);
    return {{QStringLiteral("items"), items}, {QStringLiteral("total"), total < 0 ? rows.size() : total}};
}

} // namespace

// Appends to the lists without clearing them, so a second call would add a second set of rows. The
// ledger is the source of the schedules; the SMS logs and products are made up here.
void DemoSellerServices::seed(const QJsonArray &ledger, const QString &sellerHash, const QString &buyerHash) {
    // Reminders and room texts of the last weeks, newest first; a few failed or waiting.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Row 0 is the newest, and each later row is two days older: i = 3 lies six days and one hour
    // back. Appending in this order matches the handlers, which prepend new entries.
    for (int i = 0; i < 26; ++i) {
        // Every fifth row goes from buyer to seller (i = 3, 8, 13, 18, 23), so both users have
        // sent and received entries to filter by.
        const bool fromSeller = i % 5 != 3;
        // Rows 4, 11, 18 and 25 fail. Row 18 falls on a buyer's turn, so the seller has three
        // failed entries to send again and the buyer has one.
        const QString status = i % 7 == 4 ? QStringLiteral("FAILED")
                               : i == 0   ? QStringLiteral("PENDING")
                                          : QStringLiteral("SENT");
        // can_resend and error_summary follow from the status: a failed row can be sent again and
        // carries a reason, while the others hold a JSON null there. The installment number counts
        // down from 26 as rows get older.
        m_smsLogs.append(
            {{QStringLiteral("id"), m_nextSmsId++},
             {QStringLiteral("sender_hash"), fromSeller ? sellerHash : buyerHash},
             {QStringLiteral("recipient_hash"), fromSeller ? buyerHash : sellerHash},
             {QStringLiteral("event_type"),
              fromSeller ? QStringLiteral("installment_reminder") : QStringLiteral("payment_notice")},
             {QStringLiteral("description"),
              fromSeller ? QStringLiteral("یادآوری قسط") : QStringLiteral("اعلام پرداخت")},
             {QStringLiteral("status"), status},
             {QStringLiteral("payload_preview"),
              fromSeller ? QStringLiteral("قسط %1 شما سررسید شده است؛ لطفاً پرداخت کنید.").arg(26 - i)
                         : QStringLiteral("قسط %1 پرداخت شد.").arg(26 - i)},
             {QStringLiteral("cost_rials"), 5000},
             {QStringLiteral("can_resend"), status == QLatin1String("FAILED")},
             {QStringLiteral("error_summary"),
              status == QLatin1String("FAILED")
                  ? QJsonValue(i % 2 ? QStringLiteral("kavenegar: 418 credit") : QStringLiteral("upstream timeout"))
                  : QJsonValue()},
             {QStringLiteral("created_at"), now.addSecs(-qint64(i) * 86400 * 2 - 3600).toString(Qt::ISODate)}});
    }

    addSchedules(ledger);
    const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-30);
    for (const QString &name : {QStringLiteral("یخچال فریزر"), QStringLiteral("دفتر"), QStringLiteral("خودکار")})
        m_products[sellerHash].append({{QStringLiteral("id"), m_nextProductId++},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("description"), QString()},
                                       {QStringLiteral("created_at"), created.toString(Qt::ISODate)}});
}

// Flattens the ledger into one row per installment and copies both parties and the transaction's
// local id onto each. The handlers can then filter and check ownership on a row alone, without
// going back to the ledger record.
void DemoSellerServices::addSchedules(const QJsonArray &ledger) {
    for (const QJsonValue &value : ledger) {
        const QJsonObject record = value.toObject();
        for (const QJsonValue &installment : record.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject i = installment.toObject();
            m_schedules.append(
                {{QStringLiteral("id"), m_nextScheduleId++},
                 {QStringLiteral("seller_hash"), text(record, "seller_hash")},
                 {QStringLiteral("buyer_hash"), text(record, "buyer_hash")},
                 {QStringLiteral("installment_number"), i.value(QStringLiteral("number"))},
                 {QStringLiteral("amount_rials"), i.value(QStringLiteral("amount_rials"))},
                 {QStringLiteral("due_date"), i.value(QStringLiteral("due_date"))},
                 {QStringLiteral("status"), i.value(QStringLiteral("status"))},
                 {QStringLiteral("local_transaction_id"), record.value(QStringLiteral("local_id"))},
                 {QStringLiteral("transaction_is_credit"), text(record, "type") == QLatin1String("credit")}});
        }
    }
}

// Fills the score table that the credit lookup searches before it falls back to registered users.
// Relations without a hash are skipped, and a repeated hash keeps the last score.
void DemoSellerServices::seedCustomers(const QJsonArray &relations) {
    int i = 0;
    for (const QJsonValue &v : relations) {
        const QJsonObject relation = v.toObject();
        const QString hash = relation.value(QStringLiteral("hash_id")).toString();
        if (hash.isEmpty()) continue;
        // A customer without a grade gets one from the lookup.
        const int seeded = relation.value(QStringLiteral("credit_score")).toInt();
        // A known score is raised by 25, so 600 becomes 625. Without one the score is spread over
        // 520 to 819: the first such customer gets 557, the second 594, and the ninth wraps round
        // to 553. The counter moves only in this second case, so the results depend on the order
        // of the relations.
        const int score = seeded > 0 ? seeded + 25 : 520 + (++i * 37) % 300;
        m_customerCredit.insert(hash, QJsonObject{{QStringLiteral("grade"), QString()},
                                                  {QStringLiteral("score"), score},
                                                  {QStringLiteral("grade_label"), QString()}});
    }
}

// Takes the price of one action from the user's wallet. On false nothing has been taken and the
// caller must stop; on true the money is gone, so every check that can refuse the request has to
// come before this call.
bool DemoSellerServices::charge(DemoUser &user, const QString &key) {
    const qint64 toman = demo_prices::toman(key);
    // A balance equal to the price is enough and leaves zero.
    if (user.walletBalanceToman < toman) return false;
    // The history row's description: a code the wallet words, as the server writes it.
    const QString description = key == demo_prices::kCreditLookup ? QStringLiteral("credit_query")
                                : key == demo_prices::kSellerSms  ? QStringLiteral("ارسال پیامک")
                                                                  : key;
    // With a callback set by install, the deduction is left to it entirely; subtracting here as
    // well would take the price twice. Without one the balance is lowered directly and no
    // description is used.
    if (m_deduct)
        m_deduct(user, toman, description);
    else
        user.walletBalanceToman -= toman;
    return true;
}

// The handlers capture this and keep their own copies of the lookups, so this object must outlive
// the server's use of them. The deduct callback is stored in the member instead, because roomSms
// also reaches it through charge.
void DemoSellerServices::install(StandInServer &server, UserOf userOf, UserByHash userByHash, Deduct deduct) {
    m_deduct = std::move(deduct);
    const QString schedules = QStringLiteral("/api/v1/wallet/installment-schedules");

    server.on("GET", schedules, [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QString buyer = serverQueryValue(r, QStringLiteral("buyer_hash"));
        const QString seller = serverQueryValue(r, QStringLiteral("seller_hash"));
        const QString localId = serverQueryValue(r, QStringLiteral("local_transaction_id"));
        // Presence is tested separately because an absent limit means 100, while a limit given as
        // 0 means no rows; toInt() alone could not tell the two apart.
        const int limit = serverHasQueryValue(r, QStringLiteral("limit"))
                              ? serverQueryValue(r, QStringLiteral("limit")).toInt()
                              : 100;
        QList<QJsonObject> rows;
        for (const QJsonObject &row : std::as_const(m_schedules)) {
            // Each side sees only its own rows.
            if (text(row, "seller_hash") != user->hashId && text(row, "buyer_hash") != user->hashId) continue;
            if (!buyer.isEmpty() && text(row, "buyer_hash") != buyer) continue;
            if (!seller.isEmpty() && text(row, "seller_hash") != seller) continue;
            // The id is compared as text, so the query value must be written as plain digits: "7"
            // matches id 7, "07" does not.
            if (!localId.isEmpty() && QString::number(number(row, "local_transaction_id")) != localId) continue;
            if (rows.size() < limit) rows.append(row);
        }
        return ScriptedResponse::json(itemsOf(rows));
    });

    server.on("GET", schedules + QStringLiteral("/duty"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        // The role picks which side of a row must be the caller: sellers see what is owed to them,
        // everyone else what they owe.
        const bool seller = user->role == QLatin1String("seller");
        // Due means due by the end of today: an installment of a later day is not on the list.
        const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(0, 0));
        QList<QJsonObject> due;
        for (const QJsonObject &row : std::as_const(m_schedules)) {
            // A due date that cannot be parsed gives an invalid time, and the row is left out.
            // With today the 10th, 23:59 on the 10th is listed and 00:00 on the 11th is not, by
            // the local clock.
            const QDateTime when = QDateTime::fromString(text(row, "due_date"), Qt::ISODateWithMs);
            if (text(row, seller ? "seller_hash" : "buyer_hash") == user->hashId && isOpen(text(row, "status")) &&
                when.isValid() && when < tomorrow)
                due.append(row);
        }
        // Sorting the date texts gives time order as long as they share one ISO format. The stable
        // sort keeps installments with the same due date in their stored order, so pages do not
        // shuffle between requests.
        std::stable_sort(due.begin(), due.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return text(a, "due_date") < text(b, "due_date");
        });
        // Text that is not a number reads as 0, and a negative offset is raised to 0. An offset
        // past the end yields an empty page that still carries the full total.
        const int offset = std::max(0, serverQueryValue(r, QStringLiteral("offset")).toInt());
        // At least one row is asked for, since mid() would take a negative length as "up to the
        // end". With five due rows, offset 2 and limit 2 return the third and fourth, with a total
        // of 5.
        const int limit = std::max(1, serverQueryValue(r, QStringLiteral("limit")).toInt());
        return ScriptedResponse::json(itemsOf(due.mid(offset, limit), due.size()));
    });

    server.on("POST", schedules, [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        const QString buyer = text(body, "buyer_hash");
        // The local id is the caller's own number for the transaction. It identifies the set of
        // rows only together with seller and buyer, as two sellers may use the same number.
        const qint64 localId = number(body, "local_transaction_id");
        if (buyer.isEmpty() || localId <= 0)
            return detail(QStringLiteral("buyer_hash and local_transaction_id are required"), 422);
        // A transaction's schedules are replaced as a whole.
        m_schedules.removeIf([&](const QJsonObject &row) {
            // All three fields must match, or the upload would wipe schedules of another buyer or
            // seller. An upload with no installments removes the old rows and adds none.
            return text(row, "seller_hash") == user->hashId && text(row, "buyer_hash") == buyer &&
                   number(row, "local_transaction_id") == localId;
        });
        for (const QJsonValue &value : body.value(QStringLiteral("installments")).toArray()) {
            const QJsonObject i = value.toObject();
            // The seller is taken from the signed-in user, not from the body. Replaced rows get
            // new ids and start as pending again, so an earlier declaration or confirmation does
            // not carry over.
            m_schedules.append(
                {{QStringLiteral("id"), m_nextScheduleId++},
                 {QStringLiteral("seller_hash"), user->hashId},
                 {QStringLiteral("buyer_hash"), buyer},
                 {QStringLiteral("installment_number"), i.value(QStringLiteral("number"))},
                 {QStringLiteral("amount_rials"), i.value(QStringLiteral("amount_rials"))},
                 {QStringLiteral("due_date"), i.value(QStringLiteral("due_date"))},
                 {QStringLiteral("status"), QStringLiteral("pending")},
                 {QStringLiteral("local_transaction_id"), localId},
                 {QStringLiteral("transaction_is_credit"), body.value(QStringLiteral("transaction_is_credit"))}});
        }
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
    });

    // Moves one installment a step: pending or overdue becomes declared, and declared becomes
    // either confirmed or, when rejected, pending. The change is made in place and the updated row
    // is returned.
    server.on("POST", schedules + QStringLiteral("/*"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        // Counts path parts from the end: for ".../installment-schedules/12/declare" the second
        // last is the id 12 and the last is the action.
        const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        const QString action = r.path.section(QLatin1Char('/'), -1);
        for (QJsonObject &row : m_schedules) {
            if (number(row, "id") != id) continue;
            const QString status = text(row, "status");
            // The buyer declares; the seller answers a declaration.
            const bool buyerSide = action == QLatin1String("declare");
            // Any action other than declare is checked as the seller's. Ownership comes before
            // status, so a stranger gets 403 whatever state the row is in.
            if (text(row, buyerSide ? "buyer_hash" : "seller_hash") != user->hashId)
                return detail(QStringLiteral("not your installment"), 403);
            // A declaration needs an open row that is not declared yet; the seller's steps need a
            // declared one. Repeating a step therefore gives 409 instead of changing the row
            // twice.
            if (buyerSide ? !isOpen(status) || status == QLatin1String("declared")
                          : status != QLatin1String("declared"))
                return detail(QStringLiteral("installment is not awaiting this step"), 409);
            if (action == QLatin1String("declare"))
                row.insert(QStringLiteral("status"), QStringLiteral("declared"));
            else if (action == QLatin1String("confirm"))
                row.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
            else if (action == QLatin1String("reject"))
                row.insert(QStringLiteral("status"), QStringLiteral("pending"));
            else
                return detail(QStringLiteral("no route"), 404);
            return ScriptedResponse::json(row);
        }
        return detail(QStringLiteral("installment schedule not found"), 404);
    });

    const QString products = QStringLiteral("/api/v1/sync/products");
    server.on("GET", products, [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        QJsonArray list;
        // value() gives an empty list for a user without products and, unlike operator[], adds no
        // entry to the table on a read.
        for (const QJsonObject &p : m_products.value(user->hashId)) list.append(p);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("products"), list}});
    });
    server.on("POST", products, [this, userOf](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        // Trimmed before the test, so a name of spaces alone is refused, and refused before the
        // charge.
        const QString name = text(body, "name").trimmed();
        if (name.isEmpty()) return detail(QStringLiteral("name is required"), 422);
        if (!charge(*user, demo_prices::kProductWrite)) return insufficient();
        const QJsonObject product{
            {QStringLiteral("id"), m_nextProductId++},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), text(body, "description")},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        m_products[user->hashId].append(product);
        return ScriptedResponse::json(product, 201);
    });
    server.on("DELETE", products + QStringLiteral("/*"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const qint64 id = r.path.section(QLatin1Char('/'), -1).toLongLong();
        // Searches the caller's own list, so the id of another user's product gives 404 and that
        // product stays.
        const qsizetype removed =
            m_products[user->hashId].removeIf([id](const QJsonObject &p) { return number(p, "id") == id; });
        return removed ? ScriptedResponse::empty(204) : detail(QStringLiteral("product not found"), 404);
    });

    server.on("GET", QStringLiteral("/api/v1/notifications/sms/logs"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QString scope = serverQueryValue(r, QStringLiteral("scope"));
        const QString peer = serverQueryValue(r, QStringLiteral("peer_hash"));
        // Pages count from 1; a missing, zero or negative page becomes the first.
        const int page = std::max(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        int size = serverQueryValue(r, QStringLiteral("page_size")).toInt();
        if (size < 1) size = 20;
        QList<QJsonObject> rows;
        for (const QJsonObject &log : std::as_const(m_smsLogs)) {
            // Both flags are needed, as an entry can be seen from either end. A scope other than
            // "sent" or "received" filters nothing, so both directions are returned.
            const bool sent = text(log, "sender_hash") == user->hashId;
            const bool received = text(log, "recipient_hash") == user->hashId;
            if (!sent && !received) continue;
            if ((scope == QLatin1String("sent") && !sent) || (scope == QLatin1String("received") && !received))
                continue;
            // The caller is already known to be one end of the entry, so finding the peer at
            // either end leaves the messages between the two.
            if (!peer.isEmpty() && text(log, "sender_hash") != peer && text(log, "recipient_hash") != peer) continue;
            rows.append(log);
        }
        QJsonArray items;
        // With 26 rows and a size of 20, page 2 covers indexes 20 to 25 and returns six items. The
        // products are computed as qsizetype because a large page number times the size could
        // overflow an int.
        for (qsizetype i = qsizetype(page - 1) * size; i < rows.size() && i < qsizetype(page) * size; ++i)
            items.append(rows.at(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                  {QStringLiteral("total"), rows.size()},
                                                  {QStringLiteral("page"), page},
                                                  {QStringLiteral("page_size"), size}});
    });

    // Sends a failed entry of the caller again: charged like a room SMS, logged as a new entry.
    server.on("POST", QStringLiteral("/api/v1/notifications/sms/logs/*"), [this, userOf](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        if (r.path.section(QLatin1Char('/'), -1) != QLatin1String("resend"))
            return detail(QStringLiteral("Not Found"), 404);
        const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        // The iterator points into the list itself, so the entry can be changed in place, but it
        // must not be used after the prepend below, which can move the elements.
        const auto log = std::find_if(m_smsLogs.begin(), m_smsLogs.end(),
                                      [id](const QJsonObject &o) { return number(o, "id") == id; });
        if (log == m_smsLogs.end()) return detail(QStringLiteral("log entry not found"), 404);
        if (text(*log, "sender_hash") != user->hashId) return detail(QStringLiteral("not the sender"), 403);
        if (!log->value(QStringLiteral("can_resend")).toBool())
            return detail(QStringLiteral("this entry cannot be sent again"), 409);
        if (!charge(*user, demo_prices::kSmsResend)) return insufficient();
        // Cleared before the copy is made, so neither the old entry nor the new one can be sent
        // again. A second request for the same id then ends in 409 without a charge.
        log->insert(QStringLiteral("can_resend"), false);
        // The old entry keeps its FAILED status and error as history. The copy takes over the
        // parties and the text, and gets its own id, status and time.
        QJsonObject again = *log;
        again.insert(QStringLiteral("id"), m_nextSmsId++);
        again.insert(QStringLiteral("status"), QStringLiteral("SENT"));
        again.remove(QStringLiteral("error_summary"));
        again.insert(QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        m_smsLogs.prepend(again);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("queued")}}, 202);
    });

    server.on("GET", QStringLiteral("/api/v1/credit/lookup/*"), [this, userOf, userByHash](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        // A user's own hash, or the national-id hash a resolve gave for them.
        QString hash = r.path.section(QLatin1Char('/'), -1);
        // Cuts the four characters of the prefix, so "nid-abc" and "abc" find the same record.
        if (hash.startsWith(QStringLiteral("nid-"))) hash = hash.mid(4);
        const auto customer = m_customerCredit.constFind(hash);
        if (customer != m_customerCredit.constEnd()) {
            // Charged once a record is known to exist; a hash that matches neither a customer nor
            // a user gets 404 for free.
            if (!charge(*user, demo_prices::kCreditLookup)) return insufficient();
            return ScriptedResponse::json(*customer);
        }
        const DemoUser *subject = userByHash(hash);
        if (!subject) return detail(QStringLiteral("no credit record"), 404);
        if (!charge(*user, demo_prices::kCreditLookup)) return insufficient();
        // Registered users outside the customer table share one fixed score, and the grade is
        // derived from that same number so the two agree.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("grade"), CreditDefaults::bandGradeForScore(742)},
                                                  {QStringLiteral("score"), 742},
                                                  {QStringLiteral("grade_label"), QString()}});
    });

    server.on("POST", QStringLiteral("/api/v1/notifications/sms/reminder"),
              [this, userOf, userByHash](const RecordedRequest &r) {
                  DemoUser *user = userOf(r);
                  if (!user) return unauthorized();
                  const QJsonObject body = r.json().toObject();
                  // An unknown buyer is refused before the charge, so the sender does not pay for
                  // a reminder that has no recipient.
                  if (!userByHash(text(body, "buyer_hash"))) return detail(QStringLiteral("buyer not found"), 404);
                  if (!charge(*user, demo_prices::kSmsReminder)) return insufficient();
                  return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("sent")}});
              });
}

// Sends a chat message as an SMS on behalf of a sender the caller has already resolved, which is
// why there is no 401 here. Recipient and text are checked first, then the price is taken, then
// the entry is logged.
ScriptedResponse DemoSellerServices::roomSms(DemoUser &sender, const QString &peerHash, const RecordedRequest &r,
                                             const UserByHash &userByHash) {
    if (!userByHash(peerHash)) return detail(QStringLiteral("recipient has no phone"), 422);
    const QString body = text(r.json().toObject(), "text").trimmed();
    if (body.isEmpty()) return detail(QStringLiteral("text is required"), 422);
    if (!charge(sender, demo_prices::kSellerSms)) return insufficient();
    // Put at the front to keep the log newest first, which the paged log view relies on because it
    // does not sort. The price is in toman and the log in rials, ten to a toman, so a price of 500
    // would be logged as 5000.
    m_smsLogs.prepend({{QStringLiteral("id"), m_nextSmsId++},
                       {QStringLiteral("sender_hash"), sender.hashId},
                       {QStringLiteral("recipient_hash"), peerHash},
                       {QStringLiteral("event_type"), QStringLiteral("chat_sms")},
                       {QStringLiteral("description"), QStringLiteral("پیامک از گفتگو")},
                       {QStringLiteral("status"), QStringLiteral("SENT")},
                       {QStringLiteral("payload_preview"), body},
                       {QStringLiteral("cost_rials"), demo_prices::toman(demo_prices::kSellerSms) * 10},
                       {QStringLiteral("can_resend"), false},
                       {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("sent")}});
}
