/*
 * Answers the demo server's routes for a buyer's dealings with sellers: ending relations,
 * declaring payments, and uploading and fetching files. Seeding fills an in-memory seller list for
 * one buyer, and the relation routes then change that same list, so a later listing reflects each
 * answer. Handlers read the members at request time through a captured `this`, so the object must
 * outlive the server's use of them. An upload yields an id, the id yields a media path, and that
 * path yields the bytes.
 */
#include "demo_buyer_services.h"

#include "support/stand_in_server.h"

#include <QDateTime>

namespace {

ScriptedResponse problem(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

QString isoNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

} // namespace

// Appends without clearing, so a second call would list the same hashes twice. The hash given here
// is the one user for whom the seller list and the deletion answers work.
void DemoBuyerServices::seed(const QString &buyerHash) {
    m_buyer = buyerHash;
    static const char16_t *const names[] = {u"فروشگاه لوازم خانگی نور", u"پوشاک آرمان", u"سوپرمارکت ستاره", u"",
                                            u"کتاب‌فروشی دانش"};
    static const char *const phones[] = {"09121110001", "02188776655", "09121110003", "09121110004", "09121110005"};
    int i = 0;
    for (const char16_t *name : names) {
        // The increment happens here, so `i` counts from 1 in the rest of the entry: the first
        // seller is "demo-seller-001" and its phone is phones[0].
        const QString hash = QStringLiteral("demo-seller-%1").arg(++i, 3, 10, QLatin1Char('0'));
        m_sellers.append(QJsonObject{
            {QStringLiteral("hash_id"), hash},
            {QStringLiteral("user_hash"), hash},
            {QStringLiteral("national_id_hash"), QStringLiteral("nid-") + hash},
            {QStringLiteral("is_verified"), i != 2},
            {QStringLiteral("display_name"), QString::fromUtf16(name)},
            {QStringLiteral("phone"), QString::fromLatin1(phones[i - 1])},
            {QStringLiteral("national_id"), QString()},
            // The second and the fourth seller ask the buyer to end their relation.
            {QStringLiteral("status"),
             i == 2 || i == 4 ? QStringLiteral("deletion_requested") : QStringLiteral("active")},
            {QStringLiteral("share_enabled"), false},
            {QStringLiteral("credit_grade"), QString()},
            {QStringLiteral("credit_score"), 0},
            {QStringLiteral("started_at"), isoNow()},
        });
    }
}

// The status must match exactly; a user other than the seeded buyer gets an empty array, not an
// error.
QJsonArray DemoBuyerServices::sellersOf(const QString &userHash, const QString &status) const {
    QJsonArray out;
    if (userHash != m_buyer) return out;
    for (const QJsonObject &seller : m_sellers)
        if (seller.value(QStringLiteral("status")).toString() == status) out.append(seller);
    return out;
}

void DemoBuyerServices::install(StandInServer &server, UserOf userOf) {
    const QString api = QStringLiteral("/api/v1");
    // The buyer's answer to a seller's request to end their relation.
    for (const bool approve : {true, false}) {
        const QString path = api + (approve ? QStringLiteral("/users/me/relations/approve-deletion")
                                            : QStringLiteral("/users/me/relations/reject-deletion"));
        // `approve` is captured by value, so each of the two routes keeps its own answer after the
        // loop ends.
        server.on("POST", path, [this, userOf, approve](const RecordedRequest &r) {
            const QString user = userOf(r);
            if (user.isEmpty()) return problem(QStringLiteral("Not authenticated"), 401);
            const QString hash = r.json().toObject().value(QStringLiteral("counterparty_hash")).toString();
            for (qsizetype i = 0; i < m_sellers.size(); ++i) {
                QJsonObject &seller = m_sellers[i];
                // A wrong user, an unknown hash and a relation with no open request all end in the
                // same 404. Answering twice does too, because the first answer removes the entry
                // or makes it active.
                if (user != m_buyer || seller.value(QStringLiteral("user_hash")).toString() != hash ||
                    seller.value(QStringLiteral("status")).toString() != QLatin1String("deletion_requested"))
                    continue;
                if (approve) {
                    m_sellers.removeAt(i);
                    // Returning at once matters: after the removal `seller` no longer refers to
                    // the removed entry and the later indexes have shifted.
                    return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
                }
                seller.insert(QStringLiteral("status"), QStringLiteral("active"));
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("active")}});
            }
            return problem(QStringLiteral("no deletion request"), 404);
        });
    }

    // A payment the buyer declares to a seller (the seller is told by SMS).
    server.on("POST", api + QStringLiteral("/credit/payment-declaration"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return problem(QStringLiteral("Not authenticated"), 401);
        const QJsonObject body = r.json().toObject();
        // A missing amount, or one sent as a string, reads as 0 and is refused with 422.
        if (body.value(QStringLiteral("seller_hash")).toString().isEmpty() ||
            body.value(QStringLiteral("amount_rials")).toInteger() <= 0)
            return problem(QStringLiteral("invalid declaration"), 422);
        QJsonObject kept = body;
        // Ids follow the list's length, 1 for the first, so they stay unique only while
        // declarations are never removed. Both inserts come after the copy and replace any id or
        // buyer hash sent in the body.
        kept.insert(QStringLiteral("id"), qint64(m_declarations.size() + 1));
        kept.insert(QStringLiteral("buyer_hash"), user);
        m_declarations.append(kept);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), kept.value(QStringLiteral("id"))},
                                                  {QStringLiteral("status"), QStringLiteral("sent")}});
    });

    // Payment proofs: the image part of the upload is kept and served back to its owner.
    server.on("POST", api + QStringLiteral("/files/upload"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return problem(QStringLiteral("Not authenticated"), 401);
        const QByteArray type = r.header("Content-Type");
        const qsizetype at = type.indexOf("boundary=");
        // Includes the line break before the delimiter, so those two bytes don't end up in the
        // stored file.
        const QByteArray boundary = at < 0 ? QByteArray() : "\r\n--" + type.mid(at + 9).trimmed();
        const qsizetype part = r.body.indexOf("name=\"file\"");
        // The blank line after the part's headers; its four bytes are skipped below, so content
        // runs from start + 4 up to the boundary.
        const qsizetype start = part < 0 ? -1 : r.body.indexOf("\r\n\r\n", part);
        const qsizetype end = start < 0 || boundary.isEmpty() ? -1 : r.body.indexOf(boundary, start + 4);
        if (end < 0) return problem(QStringLiteral("no file"), 422);
        const qint64 id = m_nextFile++;
        m_files.insert(id, {user, r.body.mid(start + 4, end - start - 4)});
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), id}}, 201);
    });
    server.on("GET", api + QStringLiteral("/files/*"), [this, userOf](const RecordedRequest &r) {
        // Takes the last segment but one: "/api/v1/files/7/x" gives 7.
        const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        const auto it = m_files.constFind(id);
        const QString user = userOf(r);
        // A picture sent in a chat room is shown to the room's other member too.
        const bool shared = it != m_files.constEnd() && !user.isEmpty() && sharedFile && sharedFile(user, id);
        // A caller who isn't signed in also lands here, since uploads never store an empty owner.
        if (it == m_files.constEnd() || (it->first != user && !shared))
            return problem(QStringLiteral("file not found"), 404);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("url"), QStringLiteral("/media/proof-%1").arg(id)}});
    });
    server.on("GET", QStringLiteral("/media/*"), [this](const RecordedRequest &r) {
        // Reads the number after the last hyphen, undoing the "/media/proof-7" form built above.
        const qint64 id = r.path.section(QLatin1Char('-'), -1).toLongLong();
        const auto it = m_files.constFind(id);
        if (it == m_files.constEnd()) return problem(QStringLiteral("file not found"), 404);
        return ScriptedResponse::bytes(it->second, "image/png");
    });
}
