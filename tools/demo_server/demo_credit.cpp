/*
 * Answers the credit routes from a fixed table of score changes and a score worked out from the
 * user's hash, so repeated calls agree without stored scores. The request handlers resolve the
 * caller first and refuse with 401 when the hash is empty, then build their JSON with the helpers
 * above install(). Dates are counted back from the present moment, so the events keep their age
 * however long the server runs. The one thing that changes is m_assessed, which remembers the
 * transactions a user has assessed and links the two assessment routes.
 */
#include "demo_credit.h"

#include "core/credit/credit_defaults.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "demo_api.h"
#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

ScriptedResponse unauthorized() {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not authenticated")}}, 401);
}

// A steady number from 0 to range-1 for a user, so each user keeps the same score.
int seeded(const QString &hash, int range) {
    // The first two digest bytes form a number from 0 to 65535, and the remainder by range is the
    // result; bytes 1 and 44 give 300, which for a range of 240 leaves 60. The casts to quint8
    // keep bytes above 127 from turning negative. scoreOf() adds 560, so its derived scores run
    // from 560 to 799.
    const QByteArray digest = QCryptographicHash::hash(hash.toUtf8(), QCryptographicHash::Sha256);
    return int((quint8(digest.at(0)) << 8 | quint8(digest.at(1))) % range);
}

// The seed buyer stands where his seller's relation puts him (742), so his own credit page
// and his seller's customer page give one figure; anyone else gets a steady score of his own.
int scoreOf(const QString &hash) { return hash == DemoApi::seedBuyer().hashId ? 742 : 560 + seeded(hash, 240); }

// Rows of this type must stay newest first, since the index serves as both paging position and id,
// and the score and report routes take the leading rows as the latest. The type text is matched by
// scoreFactors() and changeKindLabel(), so a new kind needs an entry in both.
struct SeedEvent {
    const char *description;
    int delta;
    int daysAgo;
    const char *type;
};

// Twenty-three changes, newest first.
const SeedEvent kEvents[] = {
    {"پرداخت به‌موقع قسط", 2, 1, "on_time_payment"},
    {"تأخیر ۸ روزه در پرداخت قسط", -15, 3, "late_payment"},
    {"ارزیابی مثبت فروشنده", 4, 6, "peer_assessment"},
    {"پرداخت به‌موقع قسط", 2, 9, "on_time_payment"},
    {"تأخیر ۲ روزه در پرداخت قسط", -5, 12, "late_payment"},
    {"پرداخت به‌موقع قسط", 2, 15, "on_time_payment"},
    {"ارزیابی منفی خریدار", -3, 19, "peer_assessment"},
    {"پرداخت به‌موقع قسط", 2, 24, "on_time_payment"},
    {"پرداخت به‌موقع قسط", 2, 30, "on_time_payment"},
    {"تأخیر ۳۲ روزه در پرداخت قسط", -30, 35, "late_payment"},
    {"ارزیابی مثبت فروشنده", 6, 41, "peer_assessment"},
    {"پرداخت به‌موقع قسط", 2, 47, "on_time_payment"},
    {"پرداخت به‌موقع قسط", 2, 53, "on_time_payment"},
    {"تأخیر ۹ روزه در پرداخت قسط", -15, 60, "late_payment"},
    {"پرداخت به‌موقع قسط", 2, 66, "on_time_payment"},
    {"ارزیابی مثبت خریدار", 3, 72, "peer_assessment"},
    {"پرداخت به‌موقع قسط", 2, 80, "on_time_payment"},
    {"پرداخت به‌موقع قسط", 0, 88, "on_time_payment"},
    {"تأخیر ۴ روزه در پرداخت قسط", -5, 95, "late_payment"},
    {"پرداخت به‌موقع قسط", 2, 103, "on_time_payment"},
    {"پرداخت به‌موقع قسط", 2, 110, "on_time_payment"},
    {"ارزیابی مثبت فروشنده", 5, 118, "peer_assessment"},
    {"شروع امتیاز اعتباری", 0, 125, "initial"},
};

QJsonObject eventJson(int index) {
    const SeedEvent &e = kEvents[index];
    // The index shifts the hour so that events do not all share one time of day: index 8 lies 30
    // days and 1 hour back. The shift is at most 6 hours and the rows are at least a day apart, so
    // the order holds.
    const QDateTime at = QDateTime::currentDateTimeUtc().addDays(-e.daysAgo).addSecs(-3600 * (index % 7));
    return QJsonObject{{QStringLiteral("id"), index + 1},
                       {QStringLiteral("description"), QString::fromUtf8(e.description)},
                       {QStringLiteral("delta"), e.delta},
                       {QStringLiteral("date"), at.toString(Qt::ISODate)},
                       {QStringLiteral("event_type"), QString::fromLatin1(e.type)}};
}

// Taken from the table, so the totals of the events route follow when rows are added. The score
// route reads the first seven rows and the report the first six without checking this, so the
// table must not shrink below seven.
constexpr int kEventCount = int(sizeof(kEvents) / sizeof(kEvents[0]));

QJsonArray history(int score) {
    static const char *const labels[] = {"۵ ماه قبل", "۴ ماه قبل", "۳ ماه قبل", "۲ ماه قبل", "۱ ماه قبل", "ماه جاری"};
    // Paired with the labels by index, oldest month first. The last offset is 0, so the curve ends
    // at the score shown beside it: 742 gives 680, 694, 722, 707, 733 and 742. The clamp keeps
    // points within 0 to 900 for other scores.
    static const int offsets[] = {-62, -48, -20, -35, -9, 0};
    QJsonArray points;
    for (int i = 0; i < 6; ++i)
        points.append(QJsonObject{{QStringLiteral("score"), std::clamp(score + offsets[i], 0, 900)},
                                  {QStringLiteral("month_label"), QString::fromUtf8(labels[i])}});
    return points;
}

// The kinds of score change, as the report's tables name them.
QString changeKindLabel(const char *type) {
    // Wrapping the pointer makes == compare the characters instead of the addresses. A kind not
    // named below, such as "initial", gets the label for the start of the score.
    const QByteArray kind(type);
    if (kind == "on_time_payment") return QStringLiteral("پرداخت به‌موقع");
    if (kind == "late_payment") return QStringLiteral("تأخیر در پرداخت");
    if (kind == "peer_assessment") return QStringLiteral("ارزیابی طرف مقابل");
    return QStringLiteral("شروع امتیاز");
}

// A day of the Jalali calendar as the service writes it: 1403/05/09.
QString jalaliText(const QDateTime &time) {
    // Month and day are padded to two digits so that dates line up; the digits stay Latin, unlike
    // the count in scoreFactors().
    const JalaliDate day = dateTimeToJalali(time);
    return QStringLiteral("%1/%2/%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// The factors of the score: what each kind of change gave over the listed changes (points)
// and over the last thirty days (delta).
QJsonArray scoreFactors() {
    struct Factor {
        const char *type;
        const char16_t *name;
        int count = 0;
        int points = 0;
        int recent = 0;
    };
    // The counters start at zero on each call and are filled from the whole table. The "initial"
    // row matches no entry here and so adds to no factor.
    Factor factors[] = {{"on_time_payment", u"پرداخت به‌موقع اقساط"},
                        {"late_payment", u"تأخیر در پرداخت اقساط"},
                        {"peer_assessment", u"ارزیابی طرف مقابل"}};
    for (const SeedEvent &e : kEvents)
        for (Factor &f : factors)
            if (qstrcmp(f.type, e.type) == 0) {
                ++f.count;
                f.points += e.delta;
                // Day 30 still counts as recent. For late payments the five rows sum to -70
                // points, while only those of 3 and 12 days ago are recent, giving a delta of -20.
                if (e.daysAgo <= 30) f.recent += e.delta;
            }
    QJsonArray out;
    for (const Factor &f : factors)
        out.append(
            QJsonObject{{QStringLiteral("name"), QString::fromUtf16(f.name)},
                        {QStringLiteral("description"),
                         QStringLiteral("%1 مورد در ۴ ماه اخیر").arg(toPersianNumeral(QString::number(f.count)))},
                        {QStringLiteral("delta"), f.recent},
                        {QStringLiteral("points"), f.points}});
    return out;
}

// The report data of a subject, its score and grade the ones the user's screens show.
QJsonObject reportOf(const DemoCredit::Subject &subject) {
    // A positive score of the subject is used together with his own grade. Zero or less means he
    // brings none, so scoreOf() supplies the figure his own credit page shows, and no grade is
    // handed on with it.
    const CreditDefaults::Effective effective = subject.score > 0
                                                    ? CreditDefaults::effective(subject.score, subject.grade)
                                                    : CreditDefaults::effective(scoreOf(subject.hash), QString());
    // Taken once, so the report date, the generation time and the event dates all count from the
    // same instant, even when the call runs across midnight.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray events;
    for (int i = 0; i < 6; ++i) {
        const SeedEvent &seed = kEvents[i];
        events.append(QJsonObject{{QStringLiteral("date"), jalaliText(now.addDays(-seed.daysAgo))},
                                  {QStringLiteral("event_type"), changeKindLabel(seed.type)},
                                  {QStringLiteral("delta"), seed.delta},
                                  {QStringLiteral("reason"), QString::fromUtf8(seed.description)}});
    }
    return QJsonObject{
        {QStringLiteral("national_id_hash"), QStringLiteral("nid-") + subject.hash},
        {QStringLiteral("display_name"), subject.name},
        {QStringLiteral("national_id"), subject.nationalId},
        {QStringLiteral("phone"), subject.phone},
        {QStringLiteral("report_date_jalali"), jalaliText(now)},
        // An instant, as every time on the wire: each reader shows it in his own time.
        {QStringLiteral("generated_at"), now.toString(Qt::ISODate)},
        {QStringLiteral("score"), effective.score},
        {QStringLiteral("grade"), effective.grade},
        {QStringLiteral("grade_label"), CreditGradeLabels::forGrade(effective.grade)},
        {QStringLiteral("events"), events},
        {QStringLiteral("score_factors"), scoreFactors()},
    };
}

} // namespace

// The functions are copied into the handlers, so the caller need not keep them. The two assessment
// handlers also capture this, so the object must live as long as the server may call them.
void DemoCredit::install(StandInServer &server, UserOf userOf, SubjectOf subjectOf) {
    const QString api = QStringLiteral("/api/v1/credit");
    server.on("GET", api + QStringLiteral("/score"), [userOf](const RecordedRequest &r) {
        const auto [hash, name] = userOf(r);
        if (hash.isEmpty()) return unauthorized();
        const int score = scoreOf(hash);
        QJsonArray recent;
        // The first seven rows reach from 1 to 19 days back; older ones are reached through the
        // events route, which gives the same row the same id.
        for (int i = 0; i < 7; ++i) recent.append(eventJson(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), score},
                                                  {QStringLiteral("grade"), CreditDefaults::bandGradeForScore(score)},
                                                  {QStringLiteral("history"), history(score)},
                                                  {QStringLiteral("events"), recent}});
    });
    server.on("GET", api + QStringLiteral("/score/events"), [userOf](const RecordedRequest &r) {
        if (userOf(r).first.isEmpty()) return unauthorized();
        // A missing or unreadable page_size parses to 0 and is raised to 1, so a client that wants
        // more must ask for it.
        const int size = std::clamp(serverQueryValue(r, QStringLiteral("page_size")).toInt(), 1, 100);
        const int page = std::max(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        QJsonArray items;
        // With a size of 10, page 3 covers indexes 20 to 22 and total_pages is (23 + 9) / 10 = 3.
        // A page past the end returns an empty list with the true totals, not an error.
        for (int i = (page - 1) * size; i < std::min(kEventCount, page * size); ++i) items.append(eventJson(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                  {QStringLiteral("page"), page},
                                                  {QStringLiteral("page_size"), size},
                                                  {QStringLiteral("total"), kEventCount},
                                                  {QStringLiteral("total_pages"), (kEventCount + size - 1) / size}});
    });
    server.on("GET", api + QStringLiteral("/questions"), [userOf](const RecordedRequest &r) {
        if (userOf(r).first.isEmpty()) return unauthorized();
        const QStringList scale = {QStringLiteral("عالی"), QStringLiteral("خوب"), QStringLiteral("متوسط"),
                                   QStringLiteral("ضعیف")};
        // The service asks ten questions of each side, as the assessment sheet's note tells the user.
        const std::pair<const char16_t *, bool> asked[] = {
            {u"آیا طرف مقابل تعهدات مالی خود را به‌موقع انجام داد؟", false},
            {u"برخورد و پاسخ‌گویی طرف مقابل چگونه بود؟", true},
            {u"آیا دوباره با این طرف معامله می‌کنید؟", false},
            {u"آیا مبلغ و شرایط معامله همان‌طور که توافق شده بود رعایت شد؟", false},
            {u"دقت طرف مقابل در ثبت و اعلام پرداخت‌ها چگونه بود؟", true},
            {u"آیا طرف مقابل در صورت تأخیر، پیش از سررسید اطلاع داد؟", false},
            {u"کیفیت کالا یا خدمت این معامله چگونه بود؟", true},
            {u"آیا طرف مقابل به پیام‌ها و تماس‌ها پاسخ داد؟", false},
            {u"میزان اعتماد شما به طرف مقابل چقدر است؟", true},
            {u"آیا این طرف را به دیگران توصیه می‌کنید؟", false},
        };
        QJsonArray questions;
        for (const auto &[text, scaled] : asked) {
            // The id is the list size before appending, plus one, so ids run from 1 to 10 in the
            // order of the table. Putting a question in the middle would renumber those after it.
            QJsonObject question{{QStringLiteral("id"), questions.size() + 1},
                                 {QStringLiteral("question_fa"), QString::fromUtf16(text)},
                                 {QStringLiteral("type"), scaled ? QStringLiteral("scale") : QStringLiteral("yes_no")}};
            if (scaled) question.insert(QStringLiteral("options"), QJsonArray::fromStringList(scale));
            questions.append(question);
        }
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("questions"), questions}});
    });
    server.on("POST", api + QStringLiteral("/assessment"), [this, userOf](const RecordedRequest &r) {
        const QString hash = userOf(r).first;
        if (hash.isEmpty()) return unauthorized();
        const QJsonObject body = r.json().toObject();
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53. A missing
        // id or one sent as text becomes 0 and is refused by the check below.
        const qint64 id = qint64(body.value(QStringLiteral("local_transaction_id")).toDouble());
        if (id < 1 || body.value(QStringLiteral("answers")).toArray().isEmpty())
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid assessment")}},
                                          422);
        // The record is kept per user, so both sides of a deal can each assess it once. The check
        // comes after validation and before the insert, so a refused request leaves the id open
        // for a later try.
        if (m_assessed[hash].contains(id))
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("error"), QStringLiteral("برای این تراکنش قبلاً نظر ثبت شده است")}}, 409);
        m_assessed[hash].insert(id);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    server.on(
        "POST", api + QStringLiteral("/assessment/transactions/status"), [this, userOf](const RecordedRequest &r) {
            const QString hash = userOf(r).first;
            if (hash.isEmpty()) return unauthorized();
            QJsonArray reviewed;
            // Returns the ids as they were sent and in the same order, keeping only those the user
            // has assessed. An entry that is no number is looked up as 0, which never matches
            // because only ids from 1 up are recorded.
            for (const QJsonValue &id : r.json().toObject().value(QStringLiteral("local_transaction_ids")).toArray())
                if (m_assessed.value(hash).contains(qint64(id.toDouble()))) reviewed.append(id);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), reviewed}});
        });
    server.on("GET", api + QStringLiteral("/report/data"), [userOf, subjectOf](const RecordedRequest &r) {
        if (userOf(r).first.isEmpty()) return unauthorized();
        // An empty hash asks for the signed-in user himself, whereas the route below passes the
        // hash from its path. No subject here means 401, while there it means 404.
        const std::optional<Subject> self = subjectOf(r, QString());
        if (!self) return unauthorized();
        return ScriptedResponse::json(reportOf(*self));
    });
    server.on("GET", api + QStringLiteral("/report/data/for/*"), [userOf, subjectOf](const RecordedRequest &r) {
        if (userOf(r).first.isEmpty()) return unauthorized();
        // The last path section is cut out before decoding, so an encoded slash within the hash is
        // not taken for a separator.
        const QString hash = QUrl::fromPercentEncoding(r.path.section(QLatin1Char('/'), -1).toUtf8());
        const std::optional<Subject> subject = subjectOf(r, hash);
        if (!subject)
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no credit record")}},
                                          404);
        return ScriptedResponse::json(reportOf(*subject));
    });
}
