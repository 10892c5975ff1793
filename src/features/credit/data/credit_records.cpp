/*
 * Turns the JSON answers of the credit service into plain records. The fromJson methods read their
 * numbers and texts through json_fields and credit_json::optionalInt, which give back an optional,
 * so a missing key or null falls to a default while a value of the wrong kind throws TypeError and
 * ends the whole parse. A page hands the objects in its list to CreditEvent::fromJson, so one
 * malformed event fails the page. The current time comes in as an argument, which keeps parsing
 * free of any clock.
 */
#include "features/credit/data/credit_records.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kItems = QStringLiteral("items");

// A key that the records do not use must still hold its kind (or null).
void requireNumberOrNull(const QJsonObject &json, const QString &key) { json_fields::optionalNumber(json, key); }
void requireTextOrNull(const QJsonObject &json, const QString &key) { json_fields::optionalString(json, key); }

// The text form of one option as the server sent it.
QString optionText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A whole number within qint64's range reads without a fraction; any other is written as
        // a double (converting one outside the range to an integer is undefined).
        const double d = value.toDouble();
        constexpr double kTwoTo63 = 9223372036854775808.0;
        // The largest qint64 has no exact double and would round up to 2^63, hence the closed
        // lower and open upper bound. 3.0 gives "3", while 2.5 and 1e19 go on to the next line.
        if (d >= -kTwoTo63 && d < kTwoTo63 && d == std::trunc(d)) return QString::number(qint64(d));
        // 17 significant digits are enough to tell any two doubles apart, so 0.1 reads
        // "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null: return QStringLiteral("null");
    // Arrays and objects end here and become compact JSON.
    default: return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    }
}

} // namespace

namespace credit_json {

std::optional<int> optionalInt(const QJsonObject &json, const QString &key) {
    const std::optional<qint64> value = json_fields::optionalTruncatedInt(json, key);
    if (!value) return std::nullopt;
    // The clamp must come before the cast: 3000000000 gives 2147483647 instead of wrapping to a
    // negative number.
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace credit_json

CreditEvent CreditEvent::fromJson(const QJsonObject &json, const QString &missingDescription, const QDateTime &now) {
    requireNumberOrNull(json, QStringLiteral("id"));
    requireTextOrNull(json, QStringLiteral("event_type"));
    CreditEvent event;
    event.description = json_fields::optionalString(json, QStringLiteral("description")).value_or(missingDescription);
    event.delta = credit_json::optionalInt(json, QStringLiteral("delta")).value_or(0);
    const std::optional<QString> date = json_fields::optionalString(json, QStringLiteral("date"));
    const std::optional<QDateTime> parsed = date ? parseIsoDateTime(*date) : std::nullopt;
    // A missing date and a text that does not parse both end as `now`; a date of another JSON kind
    // has already thrown.
    event.date = parsed ? *parsed : now;
    return event;
}

CreditEventsPage CreditEventsPage::fromJson(const QJsonObject &json, int askedPage, const QDateTime &now) {
    requireNumberOrNull(json, QStringLiteral("page_size"));
    CreditEventsPage page;
    const QJsonValue items = json.value(kItems);
    // Without a list the page is simply empty, and the counters below are still read.
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray()) throw TypeError(QStringLiteral("\"items\" is not a list"));
        const QString fallback = QStringLiteral("رویداد اعتباری");
        for (const QJsonValue &item : items.toArray())
            if (item.isObject()) page.items.append(CreditEvent::fromJson(item.toObject(), fallback, now));
    }
    page.page = credit_json::optionalInt(json, QStringLiteral("page")).value_or(askedPage);
    page.total = credit_json::optionalInt(json, QStringLiteral("total")).value_or(0);
    page.totalPages = credit_json::optionalInt(json, QStringLiteral("total_pages")).value_or(0);
    return page;
}

CreditHistoryPoint CreditHistoryPoint::fromJson(const QJsonObject &json) {
    CreditHistoryPoint point;
    point.score = credit_json::optionalInt(json, QStringLiteral("score")).value_or(0);
    point.monthLabel = json_fields::optionalString(json, QStringLiteral("month_label")).value_or(QString());
    return point;
}

QStringList AssessmentQuestion::defaultOptions() { return {QStringLiteral("بله"), QStringLiteral("خیر")}; }

AssessmentQuestion AssessmentQuestion::fromJson(const QJsonObject &json) {
    requireTextOrNull(json, QStringLiteral("type"));
    AssessmentQuestion question;
    // A missing id becomes 0, which lies below the ids fetchQuestions keeps.
    question.id = credit_json::optionalInt(json, QStringLiteral("id")).value_or(0);
    const std::optional<QString> persian = json_fields::optionalString(json, QStringLiteral("question_fa"));
    const std::optional<QString> plain = json_fields::optionalString(json, QStringLiteral("text"));
    // An empty "question_fa" still counts as present and wins over "text".
    question.text = persian ? *persian : plain.value_or(QString());
    const QJsonValue options = json.value(QStringLiteral("options"));
    // Only a missing or null list brings in the defaults; an empty array leaves the question
    // without options.
    if (options.isUndefined() || options.isNull()) {
        question.options = defaultOptions();
    } else {
        if (!options.isArray()) throw TypeError(QStringLiteral("\"options\" is not a list"));
        for (const QJsonValue &option : options.toArray()) question.options.append(optionText(option));
    }
    return question;
}
