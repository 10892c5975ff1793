/*
 * Answers the demo server's advanced inquiry route with made-up data and charges the user's wallet
 * for it. A request passes through two rounds: the first reads each asked inquiry, checks its
 * input and adds up the prices; the second builds the answers and takes the money. Between the two
 * the sum is held against the balance, so a refused request costs nothing. The data is computed
 * from the input's own text and nothing is stored here, which is why a repeated inquiry reads the
 * same.
 */
#include "demo_advanced_inquiry.h"

#include "demo_api.h"
#include "demo_prices.h"
#include "features/credit/data/advanced_inquiry_type.h"
#include "features/wallet/data/wallet_service_fees.h"
#include "support/stand_in_server.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

// A steady number from 0 to range-1 for a text.
int seeded(const QString &text, int range) {
    // The first two bytes of the SHA-256 make a number from 0 to 65535, which is then cut to the
    // range: bytes 0x12 0x34 are 4660, and with range 1000 that gives 660. The range must be above
    // zero. Unlike qHash(), the digest does not depend on a per-process seed, so the numbers hold
    // across restarts.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return int((quint8(digest.at(0)) << 8 | quint8(digest.at(1))) % range);
}

// A missing key, or a value that is not text, comes out empty and so counts as missing input in
// hasInput().
QString field(const QJsonObject &item, const char *key) { return item.value(QLatin1String(key)).toString().trimmed(); }

// The input a kind cannot run without, empty when it has it.
bool hasInput(AdvancedInquiryType type, const QJsonObject &item) {
    using K = AdvancedInquiryType;
    // ibanMatch needs the birth date beside the IBAN, ibanMatchPro the IBAN alone. These checks
    // ask for presence, not for a valid form.
    switch (type) {
    case K::chequeInfo: return !field(item, "cheque_id").isEmpty();
    case K::license: return !field(item, "tracking_code").isEmpty();
    case K::ibanMatch: return !field(item, "iban").isEmpty() && !field(item, "birth_date").isEmpty();
    case K::ibanMatchPro: return !field(item, "iban").isEmpty();
    case K::enamad: return !field(item, "domain").isEmpty();
    case K::taxRecords: return !field(item, "inquiry_code").isEmpty();
    case K::bankCardInfo:
    case K::cardInfo:
    case K::cardToIban: return !field(item, "card_number").isEmpty();
    // The kinds not named above go by the person, and here the length is checked: exactly ten
    // characters.
    default: return field(item, "national_code").size() == 10;
    }
}

QJsonValue dataOf(AdvancedInquiryType type, const QJsonObject &item) {
    using K = AdvancedInquiryType;
    const QString nid = field(item, "national_code");
    // One number from 0 to 999 steers the variable parts below. It is built from these four fields
    // only, so inquiries that differ just in cheque_id, tracking_code or inquiry_code share the
    // same n.
    const int n = seeded(nid + field(item, "card_number") + field(item, "iban") + field(item, "domain"), 1000);
    switch (type) {
    case K::unpaidCheque:
        // With n = 7, n % 3 is 1: one cheque, a sum of 1250009 and 800000 bounced.
        return QJsonObject{
            {"count", n % 3}, {"sum_amount", (n % 3) * 1250000 + 9}, {"sum_bounced_amount", (n % 3) * 800000}};
    case K::unpaidChequeLite: return QJsonObject{{"count", n % 3}};
    case K::unpaidChequePro: {
        QJsonArray cheques;
        // One cheque for an even n, two for an odd one: 25000000 dated 1403/03/15, then 26000000
        // dated 1403/04/15. The month has a fixed leading zero, so i + 3 has to stay below 10.
        for (int i = 0; i < 1 + n % 2; ++i)
            cheques.append(QJsonObject{{"cheque_id", QStringLiteral("11111001000770%1").arg(i)},
                                       {"account_number", QStringLiteral("0201234567%1").arg(i)},
                                       {"amount", QStringLiteral("%1").arg(25000000 + i * 1000000)},
                                       {"bounced_amount", QStringLiteral("%1").arg(25000000 + i * 1000000)},
                                       {"cheque_date", QStringLiteral("1403/0%1/15").arg(i + 3)},
                                       {"back_date", QStringLiteral("1403/0%1/20").arg(i + 3)},
                                       {"dishonor_reason", QStringLiteral("کسری موجودی")},
                                       {"branch_description", QStringLiteral("شعبه مرکزی")},
                                       {"dishonoring_branch_name", QStringLiteral("شعبه ونک")},
                                       {"bank_code", "017"}});
        return QJsonObject{{"national_code", nid},
                           {"name", QStringLiteral("مریم رضایی")},
                           {"legal_id", ""},
                           {"count", cheques.size()},
                           {"cheque_list", cheques}};
    }
    case K::chequeColor: {
        static const char16_t *const names[] = {u"سفید", u"زرد", u"نارنجی"};
        // The code runs from 1 to 3 and the names from 0 to 2, hence the minus one; n = 7 gives
        // code 2 and the second name.
        const int code = 1 + n % 3;
        return QJsonObject{{"cheque_color", QString::fromUtf16(names[code - 1])}, {"cheque_color_code", code}};
    }
    case K::chequeInfo:
        return QJsonObject{{"iban", "IR820540102680020817909002"},
                           {"issued_date", "1403/02/10"},
                           {"expiration_date", "1406/02/10"},
                           {"serial_number", "770012"},
                           {"series_number", "12"},
                           {"cheque_type", QStringLiteral("عادی")},
                           {"branch_code", "0231"},
                           {"name", QStringLiteral("علی احمدی")}};
    case K::license:
        return QJsonObject{{"title", QStringLiteral("پروانه کسب فروش لوازم خانگی")},
                           {"issuer", QStringLiteral("اتحادیه لوازم خانگی")},
                           {"full_name", QStringLiteral("علی احمدی")},
                           {"father_name", QStringLiteral("محمد")},
                           {"national_code", nid},
                           {"phone", "02188776655"},
                           {"issue_date", "1401/05/01"},
                           {"expire_date", "1406/05/01"},
                           {"province", QStringLiteral("تهران")},
                           {"city", QStringLiteral("تهران")},
                           {"tracking_code", field(item, "tracking_code")}};
    case K::ibanMatch:
    // The answer is a bare true or false, not an object: false when n divides by 4, so 8 is no
    // match and 7 is one.
    case K::ibanMatchPro: return n % 4 != 0;
    case K::enamad:
        return QJsonObject{{"domain", field(item, "domain")},
                           {"title", QStringLiteral("فروشگاه اینترنتی نمونه")},
                           {"province", QStringLiteral("اصفهان")},
                           {"city", QStringLiteral("اصفهان")},
                           {"star", QString::number(1 + n % 3)},
                           {"add_date", "1400/11/05"},
                           {"exp_date", "1405/11/05"}};
    case K::taxRecords: {
        QJsonArray records;
        // One to three records; n = 7 gives two, with economic codes 41111000 and 41111001.
        for (int i = 0; i < 1 + n % 3; ++i)
            records.append(QJsonObject{{"name", QStringLiteral("پرونده %1").arg(i + 1)},
                                       {"economic_code", QStringLiteral("4111%1").arg(1000 + i)},
                                       {"registration_status", QStringLiteral("فعال")},
                                       {"registration_step", QStringLiteral("تکمیل ثبت‌نام")}});
        return QJsonObject{{"records", records}};
    }
    case K::bankCardInfo:
        return QJsonObject{{"name", QStringLiteral("مریم رضایی")},
                           {"iban", "IR120170000000212345678001"},
                           {"account_number", "0212345678001"}};
    case K::cardInfo: return QJsonObject{{"name", QStringLiteral("مریم رضایی")}};
    case K::cardToIban:
        return QJsonObject{{"name", QStringLiteral("مریم رضایی")},
                           {"iban", "IR120170000000212345678001"},
                           {"bank_name", QStringLiteral("بانک ملی")}};
    case K::activeLoans:
        // The amounts are doubles because 2 * 1500000000 is 3000000000, more than a 32-bit int
        // holds. For n = 7 the person has one loan of 1500000000 with 650000000 still owed and
        // 42000000 past due.
        return QJsonObject{{"count", n % 3},
                           {"info", QJsonObject{{"name", QStringLiteral("مریم رضایی")},
                                                {"national_code", nid},
                                                {"total_amount", (n % 3) * 1500000000.0},
                                                {"debt_total_amount", (n % 3) * 650000000.0},
                                                {"past_expired_total_amount", (n % 2) * 42000000.0},
                                                {"suspicious_total_amount", 0.0},
                                                {"dishonored", 0.0},
                                                {"deferred_total_amount", 0.0}}}};
    }
    return QJsonObject();
}

// What the client shows as the kind's price, in Toman.
qint64 priceOf(AdvancedInquiryType type) {
    // A kind without a configured price hands an empty text to the parser. Both rounds of the
    // route call this, so the sum checked and the amounts taken agree.
    const QString key = wallet_prices::inquiryCostKey(type);
    return wallet_prices::inquiryPriceFromConfigText(demo_prices::configValue(key).value_or(QString()));
}

} // namespace

void DemoAdvancedInquiry::install(StandInServer &server, UserOf userOf, Deduct deduct) {
    // The callbacks are captured by copy, as the handler runs long after install() has returned.
    server.on("POST", QStringLiteral("/api/v1/credit/advanced-inquiry"), [userOf, deduct](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return ScriptedResponse::json(QJsonObject{{"detail", QStringLiteral("Not authenticated")}}, 401);
        struct Run {
            AdvancedInquiryType type;
            QJsonObject item;
            bool ok;
        };
        QList<Run> runs;
        qint64 total = 0;
        // An unknown type is dropped without a result, so the answer can hold fewer entries than
        // were asked; if none is left the request is a 422. An inquiry lacking its input stays in
        // the list but adds nothing to the total.
        for (const QJsonValue &value : r.json().toObject().value(QStringLiteral("inquiries")).toArray()) {
            const QJsonObject item = value.toObject();
            const std::optional<AdvancedInquiryType> type = advancedInquiryTypeFromWire(field(item, "type"));
            if (!type) continue;
            const bool ok = hasInput(*type, item);
            runs.append({*type, item, ok});
            if (ok) total += priceOf(*type);
        }
        if (runs.isEmpty())
            return ScriptedResponse::json(QJsonObject{{"error", QStringLiteral("هیچ استعلامی ارسال نشده است")}}, 422);
        // The check covers the whole request before the first deduction: two inquiries of 5000
        // Toman on a balance of 9000 are refused together, not one run and one refused. A balance
        // equal to the total is enough.
        if (total > user->walletBalanceToman)
            return ScriptedResponse::json(QJsonObject{{"error", QStringLiteral("موجودی کیف پول کافی نیست")}}, 402);
        QJsonArray results;
        for (const Run &run : runs) {
            QJsonObject result{{"type", wireName(run.type)}, {"success", run.ok}, {"charged", run.ok}};
            if (run.ok) {
                result.insert(QStringLiteral("data"), dataOf(run.type, run.item));
                // Each run is its own deduction, so the history gets one line per inquiry,
                // described by its kind.
                deduct(*user, priceOf(run.type), QStringLiteral("advanced-inquiry.") + wireName(run.type));
            } else {
                result.insert(QStringLiteral("error"), QStringLiteral("اطلاعات ورودی این استعلام کامل نیست"));
            }
            results.append(result);
        }
        // The wallet counts in Toman and this field in rials, ten to the Toman: 5000 is reported
        // as 50000.
        return ScriptedResponse::json(QJsonObject{{"results", results}, {"total_charged_rials", total * 10}});
    });
}
