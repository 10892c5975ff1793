/*
 * Plays the Tessaro backend from memory: sign-in, profiles, relations, the shared ledger, search
 * and configuration. The constructor fills the users, the ledger and the customers and hands them
 * to the member services; install() then registers the routes, and a handler typically turns the
 * bearer token into a user, reads or changes the shared lists and answers in JSON. A ledger record
 * belongs to two parties, so both see a change one of them makes, and a push is also announced on
 * the other's event socket. Route order counts: a path registered later wins over an earlier
 * wildcard.
 */
#include "demo_api.h"

#include "demo_dossier.h"
#include "demo_prices.h"

#include "core/config/remote_config.h"
#include "core/credit/credit_defaults.h"
#include "core/validation/persian_digits.h"
#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QWebSocket>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <random>

namespace {

// Digits are drawn one by one and kept as text, so a code may begin with 0 and still has the full
// length, like 004217.
QString randomDigits(int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

// The 24 bytes are filled as six 32-bit words, which is why the array can start uninitialized; a
// size that is not a multiple of 4 would leave its last bytes unset. In base64, 24 bytes make 32
// characters.
QString randomToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The form a JWT uses for its parts: the URL alphabet and no "=" at the end.
QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An access token shaped as a JWT; the demo server signs nothing and checks its own table.
QString accessToken(const DemoUser &user) {
    // The algorithm is "none" and the third part is the fixed word "demo", so the token only has
    // the three-part shape that a client expects to split and decode.
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    // The expiry, one hour ahead, is there for whoever decodes the token; bearer() goes by the
    // table and does not read it. The random jti keeps two tokens of one user apart even when made
    // within the same second, so they become separate keys in m_accessTokens.
    const QJsonObject payload{
        {QStringLiteral("sub"), user.hashId},
        {QStringLiteral("role"), user.role},
        {QStringLiteral("nid_hash"), QStringLiteral("nid-") + user.hashId},
        {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600},
        {QStringLiteral("jti"), randomToken()},
    };
    return QString::fromLatin1(base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
                               base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.' +
                               base64Url("demo"));
}

// Failures come in two shapes: most routes here carry their text under "detail", while the
// identity checks use "error".
ScriptedResponse detail(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

ScriptedResponse unauthorized() { return detail(QStringLiteral("Not authenticated"), 401); }

// Gives whole seconds with a closing Z, such as 2024-03-19T09:15:00Z. Local times, as
// appendSales() makes them, are converted first, so the ledger's dates share one zone and can be
// parsed back with Qt::ISODate.
QString isoUtc(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }

// The status moves between "pending", "declared", "overdue" and "confirmed"; the installment
// routes decide on these exact words.
QJsonObject installment(int number, qint64 amountRials, const QDateTime &due, const QString &status) {
    return {{QStringLiteral("number"), number},
            {QStringLiteral("amount_rials"), amountRials},
            {QStringLiteral("due_date"), isoUtc(due)},
            {QStringLiteral("status"), status}};
}

// The price is per unit, and nothing here checks the lines against the sale's amount, so the
// caller has to make them agree: 10 notebooks at 250000 and 20 pens at 100000 are the 4500000 of
// the second seeded sale.
QJsonObject lineItem(const QString &title, int quantity, qint64 unitPriceRials) {
    return {{QStringLiteral("product_id"), QJsonValue::Null},
            {QStringLiteral("title"), title},
            {QStringLiteral("variation"), QString()},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unit_price_rials"), unitPriceRials},
            {QStringLiteral("note"), QString()}};
}

// A national id of its own for the n-th seeded customer, its check digit right.
QString demoNationalId(int n) {
    // Nine digits come first: n = 1 gives 271104729. Up to n = 6960 the number keeps nine digits;
    // beyond that it would grow to ten and the id to eleven.
    const QString head = QString::number(271000000 + n * 104729).rightJustified(9, QLatin1Char('0'));
    int sum = 0;
    // The weights fall from 10 to 2. For 271104729 the sum is 20 + 63 + 8 + 7 + 0 + 20 + 28 + 6 +
    // 18 = 170.
    for (int i = 0; i < 9; ++i) sum += head.at(i).digitValue() * (10 - i);
    // 170 leaves 5 when divided by 11, so the check digit is 11 - 5 = 6 and the id 2711047296. A
    // rest of 0 or 1 is used as it is, since 11 minus it would not be a single digit.
    const int rest = sum % 11;
    return head + QString::number(rest < 2 ? rest : 11 - rest);
}

} // namespace

// One fixed object whose hash serves as the seller's identity throughout the file. m_users holds a
// copy, so a changed name or balance lives there and this one keeps its first values.
const DemoUser &DemoApi::seedSeller() {
    static const DemoUser u{QStringLiteral("demo-seller-0001"), QStringLiteral("+989121234567"),
                            QStringLiteral("seller"),           QStringLiteral("فروشگاه نمونه تسارو"),
                            QStringLiteral("0012345679"),       250000};
    return u;
}

// The other half of the seeded pair; the same split between the fixed object and the copy in
// m_users holds here.
const DemoUser &DemoApi::seedBuyer() {
    static const DemoUser u{QStringLiteral("demo-buyer-0001"), QStringLiteral("+989351112233"), QStringLiteral("buyer"),
                            QStringLiteral("علی رضایی"),       QStringLiteral("0499370899"),    80000};
    return u;
}

DemoApi::DemoApi(QObject *parent) : QObject(parent) {
    // Seller first, buyer second: counterpartyOf() reads the two by position.
    m_users = {seedSeller(), seedBuyer()};
    // The seeded dates are counted from the moment of construction, so an installment "due
    // yesterday" is so on whatever day the server starts.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto tx = [&](int localId, const QString &type, const QString &businessType, qint64 amountRials,
                        const QString &description, int daysAgo, const QString &status, QJsonArray items,
                        QJsonArray installments) {
        // By default a record is made by the seller and has no payments; the two that differ are
        // patched further down. Records are appended in the order of their local ids, so local id
        // n sits at index n - 1.
        m_transactions.append(QJsonObject{
            {QStringLiteral("local_id"), localId},
            {QStringLiteral("seller_hash"), seedSeller().hashId},
            {QStringLiteral("buyer_hash"), seedBuyer().hashId},
            {QStringLiteral("type"), type},
            {QStringLiteral("business_type"), businessType},
            {QStringLiteral("line_items"), items},
            {QStringLiteral("amount_rials"), amountRials},
            {QStringLiteral("description"), description},
            {QStringLiteral("transaction_date"), isoUtc(now.addDays(-daysAgo))},
            {QStringLiteral("status"), status},
            {QStringLiteral("installments"), installments},
            {QStringLiteral("payments"), QJsonArray()},
            {QStringLiteral("created_by_hash"), seedSeller().hashId},
        });
    };
    // The type is the recording seller's side: a sale on credit is "credit" (the buyer owes
    // it), a payment received against the balance "debit". A sale is confirmed once it is
    // settled; until then it waits ("synced") with its installments paid, due or overdue.
    // Sold in three installments: one paid and confirmed, one declared by the buyer, one to come.
    tx(1, QStringLiteral("credit"), QStringLiteral("goods"), 36000000, QStringLiteral("یخچال فریزر"), 60,
       QStringLiteral("synced"), {lineItem(QStringLiteral("یخچال فریزر"), 1, 36000000)},
       {installment(1, 12000000, now.addDays(-30), QStringLiteral("confirmed")),
        installment(2, 12000000, now.addDays(-1), QStringLiteral("declared")),
        installment(3, 12000000, now.addDays(29), QStringLiteral("pending"))});
    // Sold on credit, the only installment past due.
    tx(2, QStringLiteral("credit"), QStringLiteral("goods"), 4500000, QStringLiteral("لوازم التحریر"), 40,
       QStringLiteral("synced"),
       {lineItem(QStringLiteral("دفتر"), 10, 250000), lineItem(QStringLiteral("خودکار"), 20, 100000)},
       {installment(1, 4500000, now.addDays(-10), QStringLiteral("overdue"))});
    // A payment the buyer made, settled.
    tx(3, QStringLiteral("debit"), QStringLiteral("other"), 10000000, QStringLiteral("پرداخت نقدی"), 20,
       QStringLiteral("confirmed"), {}, {installment(1, 10000000, now.addDays(-20), QStringLiteral("confirmed"))});
    // A new sale the buyer has not confirmed yet, its first installment due today.
    tx(4, QStringLiteral("credit"), QStringLiteral("service"), 8000000, QStringLiteral("نصب و راه اندازی"), 2,
       QStringLiteral("pending"), {},
       {installment(1, 4000000, now, QStringLiteral("pending")),
        installment(2, 4000000, now.addDays(30), QStringLiteral("pending"))});
    // A sale on credit the buyer recorded: two installments overdue (300,000 and 200,000
    // Toman), one to come; the seller is asked to confirm it and may send a reminder.
    tx(5, QStringLiteral("credit"), QStringLiteral("goods"), 9000000, QStringLiteral("مبلمان"), 45,
       QStringLiteral("synced"), {lineItem(QStringLiteral("مبل راحتی"), 1, 9000000)},
       {installment(1, 3000000, now.addDays(-15), QStringLiteral("overdue")),
        installment(2, 2000000, now.addDays(-5), QStringLiteral("overdue")),
        installment(3, 4000000, now.addDays(25), QStringLiteral("pending"))});
    // A sale paid off in two installments: settled and confirmed.
    tx(6, QStringLiteral("credit"), QStringLiteral("goods"), 16000000, QStringLiteral("تلویزیون"), 120,
       QStringLiteral("confirmed"), {lineItem(QStringLiteral("تلویزیون"), 1, 16000000)},
       {installment(1, 8000000, now.addDays(-90), QStringLiteral("confirmed")),
        installment(2, 8000000, now.addDays(-60), QStringLiteral("confirmed"))});
    {
        // Index 4 is local id 5. Reading from a QJsonArray gives a copy, so the changed record has
        // to be put back with replace().
        QJsonObject buyerMade = m_transactions.at(4).toObject();
        buyerMade.insert(QStringLiteral("created_by_hash"), seedBuyer().hashId);
        m_transactions.replace(4, buyerMade);
        // The buyer's declared payment of the refrigerator's second installment, by card.
        QJsonObject fridge = m_transactions.at(0).toObject();
        // Index 0 is local id 1, whose second installment was seeded as "declared". This is the
        // payment behind that status: the amount matches, and the buyer's role on it means that
        // the seller is the one to confirm or reject it.
        fridge.insert(QStringLiteral("payments"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), m_nextPayment++},
                                             {QStringLiteral("installment_number"), 2},
                                             {QStringLiteral("amount_rials"), 12000000},
                                             {QStringLiteral("bank_code"), QStringLiteral("mellat")},
                                             {QStringLiteral("payment_method"), QStringLiteral("card_to_card")},
                                             {QStringLiteral("tracking_number"), QStringLiteral("784512")},
                                             {QStringLiteral("paid_at"), isoUtc(now.addDays(-1))},
                                             {QStringLiteral("note"), QStringLiteral("واریز از کارت ملت")},
                                             {QStringLiteral("recorded_by_role"), QStringLiteral("buyer")}}});
        m_transactions.replace(0, fridge);
    }
    // The services get the ledger only now, after the two patches, so they start from its final
    // form.
    m_sellerServices.seed(m_transactions, seedSeller().hashId, seedBuyer().hashId);
    m_quickRecords.seed(seedSeller().hashId);
    m_quickRecords.seed(seedBuyer().hashId);
    m_buyerServices.seed(seedBuyer().hashId);
    m_wallet.seed(seedSeller());
    m_wallet.seed(seedBuyer());
    // Has to run before the two calls that are given m_sellerCustomers, or they would be seeded
    // with an empty list.
    seedSellerCustomers();
    m_sellerServices.seedCustomers(m_sellerCustomers);
    m_notifications.seed(seedSeller().hashId);
    m_chat.seed(seedSeller().hashId, seedBuyer().hashId, m_sellerCustomers);
}

void DemoApi::seedSellerCustomers() {
    // Customers of the seed seller beside the seed buyer, so the customer list has pages to
    // walk; two have no usable name and read as the neutral "customer".
    static const char16_t *const names[] = {
        u"مریم احمدی", u"رضا محمدی",     u"زهرا حسینی",    u"حسین کریمی",  u"فاطمه موسوی",
        u"محمد جعفری", u"سارا رحیمی",    u"امیر نوری",     u"نرگس صادقی",  u"مهدی عباسی",
        u"",           u"الهام قاسمی",   u"علیرضا یزدانی", u"کاربر",       u"پریسا طاهری",
        u"سعید اکبری", u"نازنین فرهادی", u"بهروز سلیمانی", u"شیما کاظمی",  u"کامران مرادی",
        u"لیلا شریفی", u"پویا بهرامی",   u"مینا نجفی",     u"داوود رستمی",
    };
    // Taken once, so that the start dates of the whole list are counted from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int i = 0;
    for (const char16_t *name : names) {
        // Counting starts at 1: the first customer is demo-customer-0001, and the same number
        // drives the score, phone, national id and flags below.
        ++i;
        const QString hash = QStringLiteral("demo-customer-%1").arg(i, 4, 10, QLatin1Char('0'));
        // Scores over most of the scale, each with the grade of its band; every eighth
        // customer has no score yet.
        const int score = i % 8 == 4 ? 0 : 150 + (i * 137) % 740;
        // A score of 0 stands for "none yet" and gets an empty grade. Customers 4, 12 and 20 are
        // such; customer 6 has 822 % 740 = 82, so 150 + 82 = 232. Scores lie between 150 and 889,
        // and the grade is computed from the score so that the two agree.
        const QString grade = score > 0 ? CreditDefaults::bandGradeForScore(score) : QString();
        // One text serves as hash_id and user_hash, and with "nid-" before it as national_id_hash,
        // so relationNamed() finds the customer by each of them. Customer 1 has the phone
        // 09123001731, is verified, does not share and started three days ago; customer 3 is the
        // first unverified one.
        m_sellerCustomers.append(QJsonObject{
            {QStringLiteral("hash_id"), hash},
            {QStringLiteral("user_hash"), hash},
            {QStringLiteral("national_id_hash"), QStringLiteral("nid-") + hash},
            {QStringLiteral("is_verified"), i % 3 != 0},
            {QStringLiteral("display_name"), QString::fromUtf16(name)},
            {QStringLiteral("phone"), QStringLiteral("0912%1").arg(3000000 + i * 1731, 7, 10, QLatin1Char('0'))},
            {QStringLiteral("national_id"), demoNationalId(i)},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("share_enabled"), i % 2 == 0},
            {QStringLiteral("credit_grade"), grade},
            {QStringLiteral("credit_score"), score},
            {QStringLiteral("started_at"), isoUtc(now.addDays(-i * 3))},
        });
    }
}

// The order matters to the paged list: the other seeded party first, then the seed seller's
// customers, then the active sellers that m_buyerServices keeps for this user. The list is built
// anew on each call, so a changed display name of the other party shows at once. A user who signed
// up has only the last group.
QJsonArray DemoApi::relationsOf(const DemoUser &user) const {
    QJsonArray all;
    const DemoUser *other = counterpartyOf(user);
    if (other) all.append(relationOf(*other));
    if (user.hashId == seedSeller().hashId)
        for (const QJsonValue &customer : m_sellerCustomers) all.append(customer);
    for (const QJsonValue &seller : m_buyerServices.sellersOf(user.hashId, QStringLiteral("active")))
        all.append(seller);
    return all;
}

QJsonObject DemoApi::relationNamed(const DemoUser &user, const QString &hash) const {
    // Without this an empty hash would match a relation that lacks one of the three keys, because
    // a missing value reads as empty text. An empty object is the answer for "not related".
    if (hash.isEmpty()) return {};
    for (const QJsonValue &v : relationsOf(user)) {
        const QJsonObject relation = v.toObject();
        for (const char *key : {"hash_id", "user_hash", "national_id_hash"})
            if (relation.value(QLatin1String(key)).toString() == hash) return relation;
    }
    return {};
}

// The pointer leads into m_users itself, so callers can change the user through it, but it must
// not be kept across an addition to or a removal from the list.
DemoUser *DemoApi::userByPhone(const QString &phone) {
    for (DemoUser &u : m_users)
        if (u.phone == phone) return &u;
    return nullptr;
}

// Tables and records refer to users by hash and come through here to reach the live entry; null
// means that the account is gone or was never there.
DemoUser *DemoApi::userByHash(const QString &hashId) {
    for (DemoUser &u : m_users)
        if (u.hashId == hashId) return &u;
    return nullptr;
}

// Two lookups stand behind a signed-in user: the token must be in m_accessTokens, and the hash it
// leads to must still be a user. A missing header, another scheme or an unknown token all end in
// null, which the routes answer with 401.
DemoUser *DemoApi::bearer(const RecordedRequest &request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) return nullptr;
    const QString token = QString::fromLatin1(header.mid(7)).trimmed();
    const auto it = m_accessTokens.constFind(token);
    return it == m_accessTokens.constEnd() ? nullptr : userByHash(*it);
}

// Adds to the tables without clearing what the user already has, so signing in on a second device
// leaves the first one signed in. The refresh token is a plain random text, not a JWT.
QJsonObject DemoApi::tokenPair(const DemoUser &user) {
    const QString access = accessToken(user);
    const QString refresh = randomToken();
    m_accessTokens.insert(access, user.hashId);
    m_refreshTokens.insert(refresh, user.hashId);
    return {{QStringLiteral("access_token"), access},
            {QStringLiteral("refresh_token"), refresh},
            {QStringLiteral("hash_id"), user.hashId},
            {QStringLiteral("role"), user.role},
            {QStringLiteral("registration_required"), false}};
}

// Built from the live entry, so a name changed by the PUT route is in the very next answer.
QJsonObject DemoApi::profileOf(const DemoUser &user) const {
    return {{QStringLiteral("hash_id"), user.hashId},
            {QStringLiteral("role"), user.role},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("display_name"), user.displayName},
            {QStringLiteral("phone"), user.phone},
            {QStringLiteral("national_id"), user.nationalId}};
}

// Only the two seeded users have a fixed counterparty. Null for anybody else is what makes their
// ledger empty and turns their pushes into a 404.
const DemoUser *DemoApi::counterpartyOf(const DemoUser &user) const {
    if (user.hashId == seedSeller().hashId) return &m_users.at(1);
    if (user.hashId == seedBuyer().hashId) return &m_users.at(0);
    return nullptr;
}

// A user is on a record as its seller or its buyer, and both get the whole record in the ledger's
// order. For the seed seller this includes sales to the other customers added by
// seedLargeLedger().
QJsonArray DemoApi::transactionsOf(const DemoUser &user) const {
    if (!counterpartyOf(user)) return {};
    QJsonArray own;
    for (const QJsonValue &value : m_transactions) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("seller_hash")).toString() == user.hashId ||
            record.value(QStringLiteral("buyer_hash")).toString() == user.hashId)
            own.append(value);
    }
    return own;
}

void DemoApi::seedLargeLedger(int count) {
    // Without customers there is nobody to sell to, and appendSales() would divide by a buyer
    // count of zero.
    if (count <= 0 || m_sellerCustomers.isEmpty()) return;
    QStringList customers;
    for (const QJsonValue &customer : std::as_const(m_sellerCustomers))
        customers.append(customer.toObject().value(QStringLiteral("hash_id")).toString());
    // This seed and the one in seedLargeBuyerLedger() differ, so the two ledgers are not copies of
    // each other under other buyers.
    appendSales(count, customers, 20240320u);
}

void DemoApi::seedLargeBuyerLedger(int count) {
    if (count <= 0) return;
    // With a single buyer in the list the draw for the buyer gives index 0 each time, so the sales
    // all go to the seed buyer and show in that account too.
    appendSales(count, {seedBuyer().hashId}, 20240321u);
}

void DemoApi::appendSales(int count, const QStringList &buyers, unsigned seed) {
    // A fixed seed: the same count always gives the same ledger.
    std::mt19937 random(seed);
    // Dates are the local calendar's, as the due lists count their days: a sale's time of
    // day falls between 10:00 and 20:00, and an installment due today is still to pay.
    const QDate day = QDate::currentDate();
    // Ten in the morning is the earliest time of a sale; the seconds drawn below are added to it.
    const QDateTime today(day, QTime(10, 0));
    const QDateTime startOfToday(day, QTime(0, 0));
    // A sale whose last installment fell due before this was paid off long ago: settled.
    const QDateTime settledBefore = today.addDays(-180);
    static const char16_t *const goods[] = {u"یخچال", u"تلویزیون",   u"ماشین لباسشویی", u"فرش",
                                            u"مبل",   u"گوشی همراه", u"لپ تاپ",         u"اجاق گاز"};
    // Numbering goes on from the highest local id present, and from 1000 at the least: after the
    // six seeded records the first sale is 1001, and a second call continues where the first one
    // ended. Counting from the list's size instead could collide with records that a client has
    // pushed.
    qint64 localId = 1000;
    for (const QJsonValue &existing : std::as_const(m_transactions))
        localId = std::max(localId, existing.toObject().value(QStringLiteral("local_id")).toInteger());
    // Remembered so that the sales appended below can be told from the older ones afterwards.
    const qsizetype first = m_transactions.size();
    for (int i = 0; i < count; ++i) {
        // The draws follow a fixed order: buyer, age, installment, time of day, overdue, title.
        // Adding, removing or moving one changes what every later sale gets from the same seed.
        const QString buyer = buyers.at(qsizetype(random() % buyers.size()));
        // From 0 to 1459 days back, about four years.
        const int daysAgo = int(random() % 1460);
        // From 500000 to 10450000 rials in steps of 50000. The sale's amount is computed as five
        // of these, so the installments add up to it with no rounding.
        const qint64 instalmentRials = 500000 + qint64(random() % 200) * 50000;
        const QDateTime date = today.addDays(-daysAgo).addSecs(qint64(random() % 36000));
        // The last installment falls due 150 days after the sale, and that has to be more than 180
        // days back, so a sale is settled from 331 days of age on.
        const bool settled = date.addDays(30 * 5) < settledBefore;
        QJsonArray installments;
        bool allPaid = true;
        for (int n = 1; n <= 5; ++n) {
            // Dues lie 30 days apart. A sale made 100 days ago has its first three past due and
            // the last two, at 120 and 150 days, still to come.
            const QDateTime due = date.addDays(30 * n);
            // Due today or later: still to pay. Past due: paid, or (one in four of an open
            // sale's) overdue.
            const bool pastDue = due < startOfToday;
            // The number is drawn only when the installment is past due and the sale is open, as
            // && stops early. Pulling the draw out of the condition would shift the sequence for
            // the rest of the ledger.
            const bool overdue = pastDue && !settled && random() % 4 == 0;
            const QString status = !pastDue  ? QStringLiteral("pending")
                                   : overdue ? QStringLiteral("overdue")
                                             : QStringLiteral("confirmed");
            // Stays true only if the five installments are past due and none is overdue. An open
            // sale can get there as well: at 200 days of age it is confirmed if none of its five
            // draws came out overdue.
            allPaid = allPaid && pastDue && !overdue;
            installments.append(installment(n, instalmentRials, due, status));
        }
        const QString title = QString::fromUtf16(goods[random() % (sizeof goods / sizeof *goods)]);
        // An installment of 500000 makes a line item and an amount of 2500000. The seller is
        // written as the maker of the record, as for most of the small seeded ledger.
        m_transactions.append(QJsonObject{
            {QStringLiteral("local_id"), ++localId},
            {QStringLiteral("seller_hash"), seedSeller().hashId},
            {QStringLiteral("buyer_hash"), buyer},
            {QStringLiteral("type"), QStringLiteral("credit")},
            {QStringLiteral("business_type"), QStringLiteral("goods")},
            {QStringLiteral("line_items"), QJsonArray{lineItem(title, 1, instalmentRials * 5)}},
            {QStringLiteral("amount_rials"), instalmentRials * 5},
            {QStringLiteral("description"), title},
            {QStringLiteral("transaction_date"), isoUtc(date)},
            {QStringLiteral("status"), allPaid ? QStringLiteral("confirmed") : QStringLiteral("synced")},
            {QStringLiteral("installments"), installments},
            {QStringLiteral("payments"), QJsonArray()},
            {QStringLiteral("created_by_hash"), seedSeller().hashId},
        });
    }
    // Their installments are on the wallet's schedules too, where the due lists read them.
    QJsonArray added;
    // Only the new sales are passed on; the service already received the earlier ones when it was
    // seeded.
    for (qsizetype i = first; i < m_transactions.size(); ++i) added.append(m_transactions.at(i));
    m_sellerServices.addSchedules(added);
}

// A local id alone does not name a record, since another pair of parties may use the same number;
// both hashes must fit, in either role. The index found holds until m_transactions next changes,
// and -1 means that no such record exists between the two.
qsizetype DemoApi::recordIndex(const DemoUser &user, qint64 localId, const QString &counterpartyHash) const {
    for (qsizetype i = 0; i < m_transactions.size(); ++i) {
        const QJsonObject record = m_transactions.at(i).toObject();
        if (record.value(QStringLiteral("local_id")).toInteger() != localId) continue;
        const QString seller = record.value(QStringLiteral("seller_hash")).toString();
        const QString buyer = record.value(QStringLiteral("buyer_hash")).toString();
        if ((seller == user.hashId && buyer == counterpartyHash) ||
            (buyer == user.hashId && seller == counterpartyHash))
            return i;
    }
    return -1;
}

// The score is the same 742 for either seeded user, with the grade computed from it so that they
// agree. The start is counted back from the moment of asking, so it reads as 90 days ago on each
// call.
QJsonObject DemoApi::relationOf(const DemoUser &counterparty) const {
    return {{QStringLiteral("hash_id"), counterparty.hashId},
            {QStringLiteral("user_hash"), counterparty.hashId},
            {QStringLiteral("national_id_hash"), QStringLiteral("nid-") + counterparty.hashId},
            {QStringLiteral("is_verified"), true},
            {QStringLiteral("display_name"), counterparty.displayName},
            {QStringLiteral("phone"), counterparty.phone},
            {QStringLiteral("national_id"), counterparty.nationalId},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("share_enabled"), true},
            {QStringLiteral("credit_grade"), CreditDefaults::bandGradeForScore(742)},
            {QStringLiteral("credit_score"), 742},
            {QStringLiteral("started_at"), isoUtc(QDateTime::currentDateTimeUtc().addDays(-90))}};
}

void DemoApi::acceptEventsSocket(QWebSocket *socket, const RecordedRequest &handshake) {
    // Sockets on other paths are left as they are, neither answered nor closed here.
    if (handshake.path != QLatin1String("/ws/events")) return;
    // The token travels as the second offered subprotocol: "tessaro.jwt, abc" splits into two
    // parts, and abc, trimmed, is the token. A different count or first name leaves it empty,
    // which is refused below.
    const QList<QByteArray> offered = handshake.header("Sec-WebSocket-Protocol").split(',');
    const QString token = offered.size() == 2 && offered.at(0).trimmed() == "tessaro.jwt"
                              ? QString::fromLatin1(offered.at(1).trimmed())
                              : QString();
    // The socket is accepted on the same table as the HTTP routes, so a token that was dropped
    // when its account was deleted opens no new socket.
    const auto it = m_accessTokens.constFind(token);
    if (token.isEmpty() || it == m_accessTokens.constEnd()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    // A QPointer turns null when its socket is destroyed. Such entries are swept out when the next
    // socket arrives, which keeps the list from growing with each reconnect.
    m_eventSockets.removeIf([](const auto &entry) { return entry.first.isNull(); });
    // The user's hash is stored beside the socket, not the token. One user may have several
    // sockets open, and sendEvent() reaches them all.
    m_eventSockets.append({QPointer<QWebSocket>(socket), *it});
    // The raw pointer is usable inside the lambda because the signal comes from that same socket.
    // Text that is not JSON parses to an empty object and, like messages of other types, gets no
    // reply.
    connect(socket, &QWebSocket::textMessageReceived, this, [socket](const QString &message) {
        if (QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("type")) == QStringLiteral("ping"))
            socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
    });
}

// Goes to the sockets open at this moment; nothing is queued, so a user who is not connected has
// to learn of the change by fetching the ledger.
void DemoApi::sendEvent(const QString &hashId, const QJsonObject &event) {
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    // An entry whose socket has been destroyed is still in the list until the next sweep, hence
    // the null test.
    for (const auto &[socket, hash] : std::as_const(m_eventSockets))
        if (socket && hash == hashId) socket->sendTextMessage(text);
}

// The handlers keep `this`, so the DemoApi must live for as long as the server may call them.
void DemoApi::install(StandInServer &server) {
    const QString api = QStringLiteral("/api/v1");
    // Matches the name that acceptEventsSocket() looks for in the first place of the offered list.
    server.setWebSocketSubprotocols({QStringLiteral("tessaro.jwt")});
    connect(&server, &StandInServer::webSocketConnected, this, &DemoApi::acceptEventsSocket);
    // This service knows users only by hash; an empty text tells it that the request is not signed
    // in.
    m_quickRecords.install(server, [this](const RecordedRequest &r) {
        const DemoUser *user = bearer(r);
        return user ? user->hashId : QString();
    });
    m_buyerServices.install(server, [this](const RecordedRequest &r) {
        const DemoUser *user = bearer(r);
        return user ? user->hashId : QString();
    });
    m_credit.install(
        server,
        [this](const RecordedRequest &r) {
            // An empty pair plays the same part here: there is no signed-in user.
            const DemoUser *user = bearer(r);
            return user ? qMakePair(user->hashId, user->displayName) : QPair<QString, QString>();
        },
        [this](const RecordedRequest &r, const QString &hash) -> std::optional<DemoCredit::Subject> {
            // Says whose credit a request is about. No hash means the user's own, and a hash must
            // name one of the user's relations; no sign-in and no such relation both come back as
            // nullopt.
            const DemoUser *user = bearer(r);
            if (!user) return std::nullopt;
            // One's own subject carries score 0 and no grade, while a relation brings the score
            // and grade of its listing.
            if (hash.isEmpty())
                return DemoCredit::Subject{user->hashId, user->displayName, user->nationalId, user->phone, 0, {}};
            const QJsonObject relation = relationNamed(*user, hash);
            if (relation.isEmpty()) return std::nullopt;
            const auto text = [&relation](const char *key) { return relation.value(QLatin1String(key)).toString(); };
            return DemoCredit::Subject{text("hash_id"),
                                       text("display_name"),
                                       text("national_id"),
                                       text("phone"),
                                       relation.value(QStringLiteral("credit_score")).toInt(),
                                       text("credit_grade")};
        });

    server.on("POST", api + QStringLiteral("/auth/otp/send"), [this](const RecordedRequest &r) {
        // The form asked for is +989121234567: the prefix and thirteen characters in all.
        // Verification looks the code up by this exact text.
        const QString phone = r.json().toObject().value(QStringLiteral("phone")).toString().trimmed();
        if (!phone.startsWith(QStringLiteral("+989")) || phone.size() != 13)
            return detail(QStringLiteral("شماره موبایل نامعتبر است"), 422);
        const QString code = randomDigits(6);
        // A new code replaces the previous one for the number, so only the latest works. It is
        // handed out through onCodeSent alone; the answer does not contain it.
        m_codes.insert(phone, code);
        if (onCodeSent) onCodeSent(phone, code);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("code sent")}});
    });

    server.on("POST", api + QStringLiteral("/auth/otp/verify"), [this](const RecordedRequest &r) {
        const QJsonObject body = r.json().toObject();
        const QString phone = body.value(QStringLiteral("phone")).toString().trimmed();
        const QString code = body.value(QStringLiteral("code")).toString().trimmed();
        // No entry means that no code was sent or that it has been used. A wrong code leaves the
        // entry in place, so the user can try again.
        const auto sent = m_codes.constFind(phone);
        if (sent == m_codes.constEnd()) return detail(QStringLiteral("OTP expired"), 400);
        if (*sent != code) return detail(QStringLiteral("OTP incorrect"), 400);
        // Removed before the answer, so a code signs in once.
        m_codes.remove(phone);
        // The number decides the way on: a known one gets its tokens, an unknown one a
        // registration token that stands for the verified number in the sign-up steps.
        if (DemoUser *user = userByPhone(phone)) return ScriptedResponse::json(tokenPair(*user));
        const QString registration = randomToken();
        m_registrations.insert(registration, phone);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("registration_required"), true},
                                                  {QStringLiteral("registration_token"), registration}});
    });

    server.on("POST", api + QStringLiteral("/auth/register/complete"), [this](const RecordedRequest &r) {
        const QJsonObject body = r.json().toObject();
        const QString token = body.value(QStringLiteral("registration_token")).toString();
        const QString role = body.value(QStringLiteral("role")).toString();
        // Token and role are both checked before the token is taken, so a wrong role leaves the
        // sign-up open for another try.
        if (!m_registrations.contains(token)) return detail(QStringLiteral("registration session expired"), 400);
        if (role != QLatin1String("seller") && role != QLatin1String("buyer"))
            return detail(QStringLiteral("invalid role"), 422);
        DemoUser user;
        user.hashId = QStringLiteral("demo-user-%1").arg(m_nextUser++, 4, 10, QLatin1Char('0'));
        // The number comes from the verified session and not from the body, and take() uses the
        // session up.
        user.phone = m_registrations.take(token);
        user.role = role;
        user.displayName = body.value(QStringLiteral("display_name")).toString();
        user.nationalId = body.value(QStringLiteral("national_id")).toString();
        m_users.append(user);
        // Answers from the entry in the list; appending may have moved the older entries, so a
        // pointer taken before it would no longer hold.
        return ScriptedResponse::json(tokenPair(m_users.last()));
    });

    // The sign-up's identity checks: any valid national id is a person of the demo, and the
    // number that received the code always belongs to them.
    const auto registrationExpired = [] {
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("جلسه ثبتنام منقضی شده است")}}, 401);
    };
    server.on("POST", api + QStringLiteral("/auth/identity/inquiry"),
              [this, registrationExpired](const RecordedRequest &r) {
                  const QJsonObject body = r.json().toObject();
                  // The session is only looked up here, not taken: register/complete still needs
                  // it.
                  if (!m_registrations.contains(body.value(QStringLiteral("registration_token")).toString()))
                      return registrationExpired();
                  const QString nationalId = body.value(QStringLiteral("national_id")).toString();
                  if (!validateNationalId(nationalId) || body.value(QStringLiteral("birth_date")).toString().isEmpty())
                      return ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("error"), QStringLiteral("کد ملی معتبر نیست")}}, 422);
                  // The person is the same for whichever id was sent, so the name does not depend
                  // on the input.
                  return ScriptedResponse::json(QJsonObject{{QStringLiteral("first_name"), QStringLiteral("مریم")},
                                                            {QStringLiteral("last_name"), QStringLiteral("احمدی")},
                                                            {QStringLiteral("father_name"), QStringLiteral("رضا")},
                                                            {QStringLiteral("gender"), 2}});
              });
    server.on("POST", api + QStringLiteral("/auth/identity/shahkar"),
              [this, registrationExpired](const RecordedRequest &r) {
                  const QJsonObject body = r.json().toObject();
                  if (!m_registrations.contains(body.value(QStringLiteral("registration_token")).toString()))
                      return registrationExpired();
                  return ScriptedResponse::json(
                      QJsonObject{{QStringLiteral("matched"), true}, {QStringLiteral("message"), QString()}});
              });

    // A seller's checks of a new customer: the same person for any valid national id and
    // birth date, and any mobile number belongs to them.
    server.on("POST", api + QStringLiteral("/users/identity/inquiry"), [this](const RecordedRequest &r) {
        // Unlike the sign-up's check this one goes by the bearer token, as the asker already has
        // an account.
        if (!bearer(r)) return unauthorized();
        const QJsonObject body = r.json().toObject();
        if (!validateNationalId(body.value(QStringLiteral("national_id")).toString()) ||
            body.value(QStringLiteral("birth_date")).toString().isEmpty())
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("کد ملی معتبر نیست")}},
                                          422);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("first_name"), QStringLiteral("مریم")},
                                                  {QStringLiteral("last_name"), QStringLiteral("احمدی")},
                                                  {QStringLiteral("father_name"), QStringLiteral("رضا")},
                                                  {QStringLiteral("gender"), 2}});
    });
    server.on("POST", api + QStringLiteral("/users/identity/shahkar"), [this](const RecordedRequest &r) {
        if (!bearer(r)) return unauthorized();
        // Only the start of the number is looked at; a number written as 0912... does not match.
        const bool mobile =
            r.json().toObject().value(QStringLiteral("mobile")).toString().startsWith(QStringLiteral("+989"));
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("matched"), mobile}, {QStringLiteral("message"), QString()}});
    });

    // Who a national id is: a user of the demo (whose credit can be looked up) or nobody yet.
    const auto personOf = [this](const QJsonObject &body) -> const DemoUser * {
        // A user may have signed up without a national id, and an empty question must not find
        // such a user; hence the test for empty inside the loop.
        const QString nationalId = body.value(QStringLiteral("national_id")).toString();
        for (const DemoUser &u : m_users)
            if (!nationalId.isEmpty() && u.nationalId == nationalId) return &u;
        return nullptr;
    };
    server.on("POST", api + QStringLiteral("/users/counterparty/resolve"), [this, personOf](const RecordedRequest &r) {
        if (!bearer(r)) return unauthorized();
        const DemoUser *person = personOf(r.json().toObject());
        // Not finding the person is an ordinary answer with found = false, not a 404.
        if (!person)
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("found"), false}, {QStringLiteral("can_query_credit"), false}});
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("found"), true},
                        {QStringLiteral("national_id_hash"), QStringLiteral("nid-") + person->hashId},
                        {QStringLiteral("user_hash"), person->hashId},
                        {QStringLiteral("is_verified"), true},
                        {QStringLiteral("is_registered"), true},
                        {QStringLiteral("can_query_credit"), true}});
    });
    // Linking a customer: a user of the demo at once; anyone else only when the seller agrees
    // to add them without a buyer account (an account-creation text is then "queued").
    server.on("POST", api + QStringLiteral("/users/contacts/link"), [this, personOf](const RecordedRequest &r) {
        if (!bearer(r)) return unauthorized();
        const QJsonObject body = r.json().toObject();
        const QString nationalId = body.value(QStringLiteral("national_id")).toString();
        // Checked before the lookup, so a malformed id is a 422 even when pending customers are
        // allowed.
        if (!validateNationalId(nationalId)) return detail(QStringLiteral("invalid national id"), 422);
        if (const DemoUser *person = personOf(body)) {
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("national_id_hash"), QStringLiteral("nid-") + person->hashId},
                            {QStringLiteral("user_hash"), person->hashId},
                            {QStringLiteral("is_verified"), true},
                            {QStringLiteral("notification_queued"), true}});
        }
        // The code lets the client ask the seller for consent and send the same request again with
        // allow_pending_buyer set.
        if (!body.value(QStringLiteral("allow_pending_buyer")).toBool())
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("code"), QStringLiteral("buyer_account_required")}}, 422);
        // With no account behind the customer, user_hash is null and the id's hash is made from
        // the number itself. Whether the customer counts as verified is taken from the request.
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("national_id_hash"), QStringLiteral("nid-pending-") + nationalId},
                        {QStringLiteral("user_hash"), QJsonValue()},
                        {QStringLiteral("is_verified"), body.value(QStringLiteral("identity_verified")).toBool()},
                        {QStringLiteral("notification_queued"), true}});
    });

    server.on("POST", api + QStringLiteral("/auth/refresh"), [this](const RecordedRequest &r) {
        const QString refresh = r.json().toObject().value(QStringLiteral("refresh_token")).toString();
        // take() makes a refresh token good for one use: the answer brings a new pair, and a
        // second try with the old token is a 401. An unknown token gives an empty hash and ends
        // the same way, as does one whose user has gone.
        const QString hashId = m_refreshTokens.take(refresh);
        DemoUser *user = hashId.isEmpty() ? nullptr : userByHash(hashId);
        if (!user) return unauthorized();
        return ScriptedResponse::json(tokenPair(*user));
    });

    server.on("POST", api + QStringLiteral("/auth/switch-account"), [this](const RecordedRequest &r) {
        // Accounts are not linked in the demo, so a signed-in user gets a 404 here and an empty
        // list from the two routes below.
        if (!bearer(r)) return unauthorized();
        return detail(QStringLiteral("no linked account"), 404);
    });

    // One handler answers both paths, so the lists cannot drift apart.
    const auto linkedAccounts = [this](const RecordedRequest &r) {
        if (!bearer(r)) return unauthorized();
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("accounts"), QJsonArray()}});
    };
    server.on("GET", api + QStringLiteral("/auth/linked-accounts"), linkedAccounts);
    server.on("GET", api + QStringLiteral("/users/linked-accounts"), linkedAccounts);

    server.on("GET", api + QStringLiteral("/users/profile"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        return user ? ScriptedResponse::json(profileOf(*user)) : unauthorized();
    });
    server.on("PUT", api + QStringLiteral("/users/profile"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QString name = r.json().toObject().value(QStringLiteral("display_name")).toString().trimmed();
        // The name is the one field this route changes; a missing or blank one leaves it as it
        // was, and the profile is returned either way.
        if (!name.isEmpty()) user->displayName = name;
        return ScriptedResponse::json(profileOf(*user));
    });

    // The account's removal: its sessions end and it can no longer sign in.
    server.on("DELETE", api + QStringLiteral("/users/me"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // Copied first, because removeIf() below destroys the entry that `user` points to while
        // its hash is still being compared.
        const QString hashId = user->hashId;
        // Both token tables go from token to hash, so one loop serves the two. erase() gives back
        // the next iterator; stepping on from an erased one would be invalid.
        for (auto *tokens : {&m_accessTokens, &m_refreshTokens})
            for (auto it = tokens->begin(); it != tokens->end();)
                it = it.value() == hashId ? tokens->erase(it) : std::next(it);
        m_users.removeIf([&hashId](const DemoUser &u) { return u.hashId == hashId; });
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
    });
    // The signed dossier of the signed-in user's ledger.
    server.on("GET", api + QStringLiteral("/users/me/dossier"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // Covers the same records as the ledger route gives this user; a user without any gets a
        // dossier of an empty list.
        return ScriptedResponse::json(DemoDossier::signedDossier(user->hashId, transactionsOf(*user)));
    });

    server.on("GET", api + QStringLiteral("/users/me/relations"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QString status = serverQueryValue(r, QStringLiteral("status"));
        // A missing, negative or unreadable page becomes page 1, as toInt() gives 0 for text that
        // is not a number.
        const int page = std::max(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        int pageSize = serverHasQueryValue(r, QStringLiteral("page_size"))
                           ? serverQueryValue(r, QStringLiteral("page_size")).toInt()
                           : 20;
        // Catches zero, negative and unreadable sizes, which would otherwise give empty or
        // backward pages.
        if (pageSize < 1) pageSize = 20;
        const bool listed = status.isEmpty() || status == QLatin1String("active");
        // No status and "active" both mean the full list; another status is asked of
        // m_buyerServices alone, since the other relations here are all active.
        const QJsonArray all = listed ? relationsOf(*user) : m_buyerServices.sellersOf(user->hashId, status);
        QJsonArray items;
        // Page 2 of size 20 covers the indexes 20 to 39; with 25 relations it holds the last five.
        // A page past the end is empty but still carries the total. The product is taken in
        // qsizetype so that a large page number does not overflow an int where that type is wider.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < all.size() && i < qsizetype(page) * pageSize; ++i)
            items.append(all.at(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                  {QStringLiteral("total"), all.size()},
                                                  {QStringLiteral("page"), page},
                                                  {QStringLiteral("page_size"), pageSize}});
    });

    // A request to end a relation: it waits for the other side or an administrator, so the
    // relation stays listed; a second request for the same one is refused.
    server.on("POST", api + QStringLiteral("/users/me/relations/request-deletion"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QString hash = r.json().toObject().value(QStringLiteral("counterparty_hash")).toString().trimmed();
        bool related = false;
        for (const QJsonValue &v : relationsOf(*user)) {
            const QJsonObject relation = v.toObject();
            // Either the relation's hash_id or its user_hash will do; the national id's hash,
            // which relationNamed() accepts too, is not looked at here.
            if (!hash.isEmpty() && (relation.value(QStringLiteral("hash_id")).toString() == hash ||
                                    relation.value(QStringLiteral("user_hash")).toString() == hash))
                related = true;
        }
        if (!related) return detail(QStringLiteral("relation not found"), 404);
        // Requests are kept per user, so one side's request does not block the other side from
        // making its own. The index creates an empty set at the first request.
        QSet<QString> &requested = m_relationDeletions[user->hashId];
        if (requested.contains(hash)) return detail(QStringLiteral("deletion already requested"), 409);
        requested.insert(hash);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deletion_requested")}});
    });

    server.on("GET", api + QStringLiteral("/users/me/stats"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // Counts the same list that the relations route pages through, so the number and the list
        // agree. By role it becomes the count of buyers or of sellers, and the opposite count is
        // 0.
        const int related = int(relationsOf(*user).size());
        const bool seller = user->role == QLatin1String("seller");
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("role"), user->role},
                                                  {QStringLiteral("seller_count"), seller ? 0 : related},
                                                  {QStringLiteral("buyer_count"), seller ? related : 0},
                                                  {QStringLiteral("active"), related},
                                                  {QStringLiteral("blocked"), 0}});
    });

    // The two parties of an invoice between the signed-in user and the counterparty asked
    // about (by any of its hashes), each side naming its party.
    server.on("GET", api + QStringLiteral("/users/invoice-party"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // Decoded in full, so a hash that was percent-encoded compares equal to the stored one.
        const QString asked = r.query.queryItemValue(QStringLiteral("counterparty_hash"), QUrl::FullyDecoded).trimmed();
        // Only someone related to the user can be named on the invoice; an empty or foreign hash
        // gives a 404.
        const QJsonObject other = relationNamed(*user, asked);
        if (other.isEmpty()) return detail(QStringLiteral("relation not found"), 404);
        const QJsonObject own{{QStringLiteral("hash_id"), user->hashId},
                              {QStringLiteral("display_name"), user->displayName},
                              {QStringLiteral("national_id"), user->nationalId},
                              {QStringLiteral("phone"), user->phone}};
        QJsonObject party;
        // Copies just the four fields that the user's own side has, so both parties share one
        // shape; a missing value becomes empty text.
        for (const char *key : {"hash_id", "display_name", "national_id", "phone"})
            party.insert(QLatin1String(key), other.value(QLatin1String(key)).toString());
        const bool seller = user->role == QLatin1String("seller");
        // The signed-in user's role decides which side is which, so the two parties asking about
        // each other get the same invoice.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("seller"), seller ? own : party},
                                                  {QStringLiteral("buyer"), seller ? party : own}});
    });

    server.on("GET", api + QStringLiteral("/sync/ledger/transactions"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), transactionsOf(*user)}});
    });
    server.on("POST", api + QStringLiteral("/sync/ledger/transactions"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        QJsonObject pushed = r.json().toObject();
        // The other party is the seeded counterpart, not one named in the request; for a user who
        // signed up there is none and the push fails.
        const DemoUser *other = counterpartyOf(*user);
        if (!other) return detail(QStringLiteral("unknown counterparty"), 404);
        const bool seller = user->role == QLatin1String("seller");
        // The parties and the maker are written from the sign-in, over whatever the body says, so
        // both sides of a sale are stored with the same pair of hashes. The push's own
        // counterparty_hash is then dropped, as the stored record does not use it.
        pushed.insert(QStringLiteral("seller_hash"), seller ? user->hashId : other->hashId);
        pushed.insert(QStringLiteral("buyer_hash"), seller ? other->hashId : user->hashId);
        pushed.insert(QStringLiteral("created_by_hash"), user->hashId);
        pushed.remove(QStringLiteral("counterparty_hash"));
        // A record is known by its local id and its two parties: a second push replaces it.
        const auto sameRecord = [&pushed](const QJsonValue &v) {
            // Compared as JSON values, type included: the text "7" is a different local id from
            // the number 7.
            const QJsonObject o = v.toObject();
            for (const char *key : {"local_id", "seller_hash", "buyer_hash"})
                if (o.value(QLatin1String(key)) != pushed.value(QLatin1String(key))) return false;
            return true;
        };
        // Runs from the end so that a removal does not shift the indexes still to be visited. The
        // replacement is appended, so an edited record moves to the end of the ledger.
        for (qsizetype i = m_transactions.size() - 1; i >= 0; --i)
            if (sameRecord(m_transactions.at(i))) m_transactions.removeAt(i);
        m_transactions.append(pushed);
        QJsonObject payload{{QStringLiteral("ledger_action"), QStringLiteral("transaction_synced")},
                            {QStringLiteral("seller_hash"), pushed.value(QStringLiteral("seller_hash"))},
                            {QStringLiteral("buyer_hash"), pushed.value(QStringLiteral("buyer_hash"))},
                            {QStringLiteral("local_transaction_id"), pushed.value(QStringLiteral("local_id"))}};
        // Only the other party is told, as the sender already has the record. The event carries
        // ids and not the record itself, so the receiver fetches it.
        sendEvent(other->hashId, QJsonObject{{QStringLiteral("type"), QStringLiteral("ledger_updated")},
                                             {QStringLiteral("payload"), payload}});
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
    });

    server.on("GET", api + QStringLiteral("/sync/ledger/transactions/*"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // The last part of the path, 5 in .../transactions/5. Text that is not a number gives 0.
        const qint64 localId = r.path.section(QLatin1Char('/'), -1).toLongLong();
        const QString counterparty = serverQueryValue(r, QStringLiteral("counterparty_hash"));
        const qsizetype at = recordIndex(*user, localId, counterparty);
        // A record that is not there is answered with a null transaction and not with an error, so
        // a client can ask whether it exists.
        return ScriptedResponse::json(QJsonObject{
            {QStringLiteral("transaction"), at < 0 ? QJsonValue(QJsonValue::Null) : m_transactions.at(at)}});
    });

    // The deletion steps: the counterparty asks, the other party approves (the record goes)
    // or rejects (the record is back as it was).
    server.on("POST", api + QStringLiteral("/sync/ledger/transactions/*"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // The path ends in id and step, as in .../transactions/5/request-deletion, so the id is
        // the last part but one.
        const qint64 localId = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        const QString step = r.path.section(QLatin1Char('/'), -1);
        const QString counterparty = r.json().toObject().value(QStringLiteral("counterparty_hash")).toString();
        const qsizetype at = recordIndex(*user, localId, counterparty);
        if (at < 0) return detail(QStringLiteral("transaction not found"), 404);
        QJsonObject record = m_transactions.at(at).toObject();
        const bool requested = record.value(QStringLiteral("status")).toString() == QLatin1String("deletion_requested");
        if (step == QLatin1String("request-deletion")) {
            if (requested) return detail(QStringLiteral("deletion already requested"), 409);
            // The old status is kept on the record, since "deletion_requested" takes its place and
            // a rejection has to bring it back.
            record.insert(QStringLiteral("status_before_deletion"), record.value(QStringLiteral("status")));
            record.insert(QStringLiteral("status"), QStringLiteral("deletion_requested"));
            record.insert(QStringLiteral("deletion_requested_by"), user->hashId);
        } else if (step == QLatin1String("approve-deletion") || step == QLatin1String("reject-deletion")) {
            if (!requested) return detail(QStringLiteral("no deletion requested"), 409);
            // The one who asked cannot answer; it takes the other party to approve or reject.
            if (record.value(QStringLiteral("deletion_requested_by")).toString() == user->hashId)
                return detail(QStringLiteral("the other party answers a deletion request"), 403);
            if (step == QLatin1String("approve-deletion")) {
                // Returns at once, because after the removal `at` points to another record or past
                // the end, and the replace() below would overwrite the wrong one.
                m_transactions.removeAt(at);
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
            }
            // take() reads the saved status and removes it in one step, so a rejected record has
            // the same fields as before the request. A "synced" sale that was asked about and
            // rejected is "synced" again, and a new request may follow.
            record.insert(QStringLiteral("status"), record.take(QStringLiteral("status_before_deletion")));
            record.remove(QStringLiteral("deletion_requested_by"));
        } else {
            return detail(QStringLiteral("no route"), 404);
        }
        // `record` is a copy; without this the new status would be lost.
        m_transactions.replace(at, record);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });

    // Installment payments on the ledger: recorded or declared by one party, confirmed or
    // rejected by the other while it awaits approval.
    server.on("POST", api + QStringLiteral("/sync/ledger/installments/*"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        // Here the id and the counterparty come from the body; the path is used for its last part,
        // the action.
        const qsizetype at = recordIndex(*user, body.value(QStringLiteral("local_id")).toInteger(),
                                         body.value(QStringLiteral("counterparty_hash")).toString());
        if (at < 0) return detail(QStringLiteral("transaction not found"), 404);
        const int number = body.value(QStringLiteral("installment_number")).toInt();
        const QString action = r.path.section(QLatin1Char('/'), -1);
        QJsonObject record = m_transactions.at(at).toObject();
        QJsonArray installments = record.value(QStringLiteral("installments")).toArray();
        qsizetype index = -1;
        // Installments are found by their number, not by their place in the array.
        for (qsizetype i = 0; i < installments.size(); ++i)
            if (installments.at(i).toObject().value(QStringLiteral("number")).toInt() == number) index = i;
        if (index < 0) return detail(QStringLiteral("installment not found"), 404);
        QJsonObject installment = installments.at(index).toObject();
        QJsonArray payments = record.value(QStringLiteral("payments")).toArray();
        // Takes the payments made on this installment off the record.
        const auto dropPayments = [&payments, number] {
            // From the end, so that a removal leaves the indexes still to come in place.
            for (qsizetype i = payments.size() - 1; i >= 0; --i)
                if (payments.at(i).toObject().value(QStringLiteral("installment_number")).toInt() == number)
                    payments.removeAt(i);
        };
        const QString status = installment.value(QStringLiteral("status")).toString();
        QJsonObject answer{{QStringLiteral("status"), QStringLiteral("ok")}};
        if (action == QLatin1String("payment")) {
            // Only a confirmed installment refuses a payment. A pending or overdue one takes it,
            // and so does a declared one, whose payment is then replaced.
            if (status == QLatin1String("confirmed")) return detail(QStringLiteral("installment already paid"), 409);
            // The body becomes the payment, so fields such as the bank or the tracking number are
            // kept as sent. The two that only served to find the record are removed.
            QJsonObject payment = body;
            payment.remove(QStringLiteral("local_id"));
            payment.remove(QStringLiteral("counterparty_hash"));
            payment.insert(QStringLiteral("id"), m_nextPayment++);
            // Written from the sign-in; the answer step compares this role to tell the payer's
            // side from the other one.
            payment.insert(QStringLiteral("recorded_by_role"), user->role);
            // Keeps one payment per installment: the earlier one goes before the new one is added.
            dropPayments();
            payments.append(payment);
            installment.insert(QStringLiteral("status"), QStringLiteral("declared"));
            answer.insert(QStringLiteral("payment"), payment);
        } else if (action == QLatin1String("confirm") || action == QLatin1String("reject")) {
            if (status != QLatin1String("declared"))
                return detail(QStringLiteral("installment is not awaiting approval"), 409);
            // Whoever recorded the payment cannot answer it. For the refrigerator's second
            // installment, declared by the buyer, a confirm from the buyer is a 403 and one from
            // the seller goes through.
            for (const QJsonValue &p : std::as_const(payments))
                if (p.toObject().value(QStringLiteral("installment_number")).toInt() == number &&
                    p.toObject().value(QStringLiteral("recorded_by_role")).toString() == user->role)
                    return detail(QStringLiteral("the other party answers a payment"), 403);
            const bool confirm = action == QLatin1String("confirm");
            // A confirmed payment stays on the record as the proof of it; a rejected one is
            // dropped and the installment is open again, so a new payment can be declared.
            installment.insert(QStringLiteral("status"),
                               confirm ? QStringLiteral("confirmed") : QStringLiteral("pending"));
            if (!confirm) dropPayments();
        } else {
            return detail(QStringLiteral("no route"), 404);
        }
        // Three levels of copies have been changed, so they go back from the inside out:
        // installment into array, arrays into record, record into ledger.
        installments.replace(index, installment);
        record.insert(QStringLiteral("installments"), installments);
        record.insert(QStringLiteral("payments"), payments);
        m_transactions.replace(at, record);
        return ScriptedResponse::json(answer);
    });

    server.on("POST", api + QStringLiteral("/sync/metadata"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        // The parties are checked together with the id, so a user can change the status only of a
        // record that they are on.
        const qsizetype at = recordIndex(*user, body.value(QStringLiteral("local_id")).toInteger(),
                                         body.value(QStringLiteral("counterparty_hash")).toString());
        if (at < 0) return detail(QStringLiteral("transaction not found"), 404);
        QJsonObject record = m_transactions.at(at).toObject();
        record.insert(QStringLiteral("status"), body.value(QStringLiteral("status")));
        m_transactions.replace(at, record);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });

    // The service gets the user behind a request, a lookup by hash and a way to charge. Users and
    // balances stay owned by this class and its wallet, and the callbacks reach them at the time
    // of the call.
    m_sellerServices.install(
        server, [this](const RecordedRequest &r) { return bearer(r); },
        [this](const QString &hash) { return userByHash(hash); },
        [this](DemoUser &user, qint64 toman, const QString &description) {
            m_wallet.deduct(user, toman, description);
        });
    m_notifications.install(server, [this](const RecordedRequest &r) { return bearer(r); });
    // The buyer services look up files that were sent in the chat, and this hook is the link
    // between the two members.
    m_buyerServices.sharedFile = [this](const QString &user, qint64 id) { return m_chat.fileSentTo(user, id); };
    m_chat.install(
        server, [this](const RecordedRequest &r) { return bearer(r); },
        [this](const QString &token) -> DemoUser * {
            // Beside a request's sign-in the chat also needs to resolve a bare token; the same
            // table decides, with an empty token refused.
            const auto it = m_accessTokens.constFind(token);
            return token.isEmpty() || it == m_accessTokens.constEnd() ? nullptr : userByHash(*it);
        },
        [this](DemoUser &sender, const QString &peer, const RecordedRequest &r) {
            // A text message sent from a chat room is handled by the seller services, so the chat
            // needs no code for it.
            return m_sellerServices.roomSms(sender, peer, r, [this](const QString &hash) { return userByHash(hash); });
        });

    server.on("GET", api + QStringLiteral("/wallet/balance"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // Read from the user's entry at each request, so a charge made by one of the services
        // shows in the next answer.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), user->walletBalanceToman}});
    });
    m_wallet.install(
        server, [this](const RecordedRequest &r) { return bearer(r); },
        [this](const QString &hash) { return userByHash(hash); });
    m_advancedInquiry.install(
        server, [this](const RecordedRequest &r) { return bearer(r); },
        [this](DemoUser &user, qint64 toman, const QString &description) {
            // The same deduction as for the seller services, so inquiries and messages draw on one
            // balance.
            m_wallet.deduct(user, toman, description);
        });

    // The period totals of the signed-in user's ledger, in rials; registered after the
    // single-transaction route so that these paths win over its wildcard.
    server.on("GET", api + QStringLiteral("/sync/ledger/reports/summary"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        // A missing or unreadable date parses as invalid and leaves that end of the period open.
        const QDateTime from = QDateTime::fromString(serverQueryValue(r, QStringLiteral("from")), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(serverQueryValue(r, QStringLiteral("to")), Qt::ISODateWithMs);
        // Index 0 is credit and 1 is debit. For the six seeded records and no period, the overall
        // sums are 73500000 and 10000000 rials.
        double overall[2] = {0, 0};
        double accepted[2] = {0, 0};
        int settled = 0;
        for (const QJsonValue &v : transactionsOf(*user)) {
            const QJsonObject o = v.toObject();
            const QDateTime when =
                QDateTime::fromString(o.value(QStringLiteral("transaction_date")).toString(), Qt::ISODate);
            // Both ends belong to the period: a sale at exactly `from` or `to` is counted.
            if ((from.isValid() && when < from) || (to.isValid() && when > to)) continue;
            const int side = o.value(QStringLiteral("type")).toString() == QLatin1String("credit") ? 0 : 1;
            const double amount = o.value(QStringLiteral("amount_rials")).toDouble();
            overall[side] += amount;
            // "Accepted" means confirmed records only: of the seeded ones these are the 16000000
            // television and the 10000000 payment.
            if (o.value(QStringLiteral("status")).toString() == QLatin1String("confirmed")) accepted[side] += amount;
            // A paid installment reads "confirmed" in this ledger ("paid" from other writers).
            for (const QJsonValue &i : o.value(QStringLiteral("installments")).toArray()) {
                const QString state = i.toObject().value(QStringLiteral("status")).toString();
                // Counted by installment, whatever the record's own status is. The seeded ledger
                // has four: one of the refrigerator, one of the payment and two of the television.
                if (state == QLatin1String("paid") || state == QLatin1String("confirmed")) ++settled;
            }
        }
        // The net is taken from the accepted sums, not the overall ones: 16000000 - 10000000 =
        // 6000000 for the seeded ledger.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("overall_credit_rials"), overall[0]},
                                                  {QStringLiteral("overall_debit_rials"), overall[1]},
                                                  {QStringLiteral("accepted_credit_rials"), accepted[0]},
                                                  {QStringLiteral("accepted_debit_rials"), accepted[1]},
                                                  {QStringLiteral("goods_profit_rials"), 0},
                                                  {QStringLiteral("net_settled_rials"), accepted[0] - accepted[1]},
                                                  {QStringLiteral("settled_installments"), settled}});
    });
    // The ledger as CSV (of the asked period), one line per installment, with the server's own
    // dates and words.
    server.on("GET", api + QStringLiteral("/sync/ledger/transactions/export"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QDateTime from = QDateTime::fromString(serverQueryValue(r, QStringLiteral("from")), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(serverQueryValue(r, QStringLiteral("to")), Qt::ISODateWithMs);
        // Ten columns: the first six describe the record and repeat on each of its lines, the last
        // four the installment.
        QByteArray csv = "local_id,counterparty_hash,type,amount_rials,transaction_date,status,installment_number,"
                         "installment_amount_rials,due_date,installment_status\n";
        for (const QJsonValue &v : transactionsOf(*user)) {
            const QJsonObject o = v.toObject();
            const QDateTime when =
                QDateTime::fromString(o.value(QStringLiteral("transaction_date")).toString(), Qt::ISODate);
            // The same inclusive bounds as in the summary, so the export and the totals cover the
            // same records for the same period.
            if ((from.isValid() && when < from) || (to.isValid() && when > to)) continue;
            // The party that is not the user, so the two sides of one record see different hashes
            // in this column.
            const QString counterparty = o.value(QStringLiteral("seller_hash")).toString() == user->hashId
                                             ? o.value(QStringLiteral("buyer_hash")).toString()
                                             : o.value(QStringLiteral("seller_hash")).toString();
            const QString head = QStringList{QString::number(o.value(QStringLiteral("local_id")).toInteger()),
                                             counterparty,
                                             o.value(QStringLiteral("type")).toString(),
                                             QString::number(o.value(QStringLiteral("amount_rials")).toInteger()),
                                             o.value(QStringLiteral("transaction_date")).toString(),
                                             o.value(QStringLiteral("status")).toString()}
                                     .join(u',');
            const QJsonArray installments = o.value(QStringLiteral("installments")).toArray();
            // A record without installments still gets a line; the four commas after the six
            // values leave the last four columns empty, which keeps the count at ten.
            if (installments.isEmpty()) csv += (head + QStringLiteral(",,,,\n")).toUtf8();
            for (const QJsonValue &i : installments) {
                const QJsonObject in = i.toObject();
                // An installment without a status is written as "pending".
                csv += (head + u',' +
                        QStringList{QString::number(in.value(QStringLiteral("number")).toInt()),
                                    QString::number(in.value(QStringLiteral("amount_rials")).toInteger()),
                                    in.value(QStringLiteral("due_date")).toString(),
                                    in.value(QStringLiteral("status")).toString(QStringLiteral("pending"))}
                            .join(u',') +
                        u'\n')
                           .toUtf8();
            }
        }
        return ScriptedResponse::bytes(csv, "text/csv; charset=utf-8");
    });

    server.on("GET", api + QStringLiteral("/config/*"), [api](const RecordedRequest &r) {
        // Everything after "/api/v1/config/" is the key, so wallet.sms_cost_seller is asked for as
        // it is written.
        const QString key = r.path.mid(api.size() + QStringLiteral("/config/").size());
        // The demo's own prices are looked at first and win over a built-in default of the same
        // name; a key found in neither is a 404. No sign-in is asked for.
        if (const std::optional<QString> price = demo_prices::configValue(key))
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), *price}});
        for (const auto &[name, value] : RemoteConfig::builtInDefaults())
            if (name == key)
                return ScriptedResponse::json(
                    QJsonObject{{QStringLiteral("key"), name}, {QStringLiteral("value"), value}});
        return detail(QStringLiteral("not found"), 404);
    });

    server.on("GET", api + QStringLiteral("/auth/version"), [](const RecordedRequest &) {
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("min_version"), QStringLiteral("1.0.0")},
                        {QStringLiteral("latest_version"), QStringLiteral("1.2.0")},
                        {QStringLiteral("upgrade_url"), QStringLiteral("https://tessaro.ir/download")},
                        {QStringLiteral("announcement"), QJsonValue::Null}});
    });

    server.on("POST", api + QStringLiteral("/auth/crash-report"), [this](const RecordedRequest &r) {
        // Only the size of the report is passed on; its content is not read here. The answer is a
        // 204 even when nobody listens.
        if (onCrashReport) onCrashReport(r.body.size());
        return ScriptedResponse::empty(204);
    });

    // The advanced party search: the other users of the demo (customers for a seller,
    // sellers for a buyer) with made-up grades and relation counts, filtered and sorted as
    // asked, one page of at most 20.
    server.on("POST", api + QStringLiteral("/search/parties"), [this](const RecordedRequest &r) {
        DemoUser *user = bearer(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        const QString query = body.value(QStringLiteral("query")).toString().trimmed();
        // A missing bound reads as 0: as a minimum it lets everyone through, and as a maximum it
        // means no limit, which is why the filter below tests for more than zero.
        const int minCount = body.value(QStringLiteral("min_opposite_count")).toInt();
        const int maxCount = body.value(QStringLiteral("max_opposite_count")).toInt();
        QStringList grades;
        for (const QJsonValue &g : body.value(QStringLiteral("credit_grade")).toArray()) grades << g.toString();
        const QString wanted =
            user->role == QStringLiteral("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
        QList<QJsonObject> found;
        int n = 0;
        for (const DemoUser &u : std::as_const(m_users)) {
            if (u.hashId == user->hashId || u.role != wanted) continue;
            // Counted before the filters, so a user keeps the same made-up numbers whatever is
            // searched for. Index 0 has 3 relations and score 850, index 1 has 40 and 797.
            const int index = n++;
            const int count = 3 + (index * 37) % 140;
            const int score = 850 - (index * 53) % 500;
            const QString grade = CreditDefaults::bandGradeForScore(score);
            // The query may be part of the national id or of the phone in either form:
            // +989351112233 is also tried as 09351112233, by dropping the first three characters
            // and putting a 0 in front.
            if (!query.isEmpty() && !u.phone.contains(query) && !u.nationalId.contains(query) &&
                !("0" + u.phone.mid(3)).contains(query))
                continue;
            if (count < minCount || (maxCount > 0 && count > maxCount)) continue;
            // An empty list of grades means no filter on them.
            if (!grades.isEmpty() && !grades.contains(grade)) continue;
            // About two thirds of the relations count as active, rounded down: 40 gives 26.
            found.append(QJsonObject{{QStringLiteral("hash_id"), u.hashId},
                                     {QStringLiteral("display_name"), u.displayName},
                                     {QStringLiteral("grade"), grade},
                                     {QStringLiteral("score"), score},
                                     {QStringLiteral("opposite_count"), count},
                                     {QStringLiteral("active_count"), count * 2 / 3}});
        }
        const bool byScore = body.value(QStringLiteral("sort_by")).toString() == QStringLiteral("credit_score");
        const bool ascending = body.value(QStringLiteral("sort_dir")).toString() == QStringLiteral("asc");
        // A sort_by other than "credit_score" sorts by the relation count, and a direction other
        // than "asc" sorts downward, so a request without either gets the largest counts first.
        const QString key = byScore ? QStringLiteral("score") : QStringLiteral("opposite_count");
        // Stable, so users with equal values stay in the order of m_users and a repeated search
        // gives the same list.
        std::stable_sort(found.begin(), found.end(), [&](const QJsonObject &a, const QJsonObject &b) {
            return ascending ? a.value(key).toInt() < b.value(key).toInt()
                             : a.value(key).toInt() > b.value(key).toInt();
        });
        QJsonArray items;
        // The cut comes after the sort, so these are the first twenty in the asked order, while
        // the total counts everyone found.
        for (qsizetype i = 0; i < found.size() && i < 20; ++i) items.append(found.at(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                  {QStringLiteral("target_role"), wanted},
                                                  {QStringLiteral("total"), int(found.size())},
                                                  {QStringLiteral("page"), 1},
                                                  {QStringLiteral("page_size"), 20},
                                                  {QStringLiteral("total_pages"), found.isEmpty() ? 0 : 1}});
    });
}
