/*
 * Turns the server's JSON into quick records, folders, reminders and analysis results, and builds
 * the bodies sent back. Reading goes through small helpers on top of json_fields that put a
 * fallback in place of a missing or null key, so each fromJson is mostly a list of keys and
 * fallbacks. Dates become local time on the way in and UTC text on the way out. Lists of records
 * and installments are strict about their elements, while the lists of an analysis drop elements
 * of the wrong kind. Some keys are read only to have their type checked, and their values are
 * thrown away.
 */
#include "features/quick_transaction/domain/quick_transaction_models.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"
#include "core/validation/app_text_limits.h"

#include <QJsonArray>

namespace {

using json_fields::optionalBool;
using json_fields::optionalNumber;
using json_fields::optionalString;
using json_fields::optionalTruncatedInt;

// The result is 64-bit because amounts and ids need that width; callers that fill an int field
// narrow it themselves.
qint64 intOr(const QJsonObject &json, const char *key, qint64 fallback) {
    return optionalTruncatedInt(json, QLatin1String(key)).value_or(fallback);
}

QString quickRecordTextOr(const QJsonObject &json, const char *key, const QString &fallback = {}) {
    return optionalString(json, QLatin1String(key)).value_or(fallback);
}

// Text that does not parse gives the same empty result as a missing key, so callers cannot tell a
// malformed date from an absent one.
std::optional<QDateTime> quickRecordOptionalDate(const QJsonObject &json, const char *key) {
    const auto text = optionalString(json, QLatin1String(key));
    if (!text) return std::nullopt;
    const auto parsed = parseIsoDateTime(*text);
    if (!parsed) return std::nullopt;
    return parsed->toLocalTime();
}

// Reading the same JSON twice can give different values here: without a readable date the result
// is the moment of parsing. That matters wherever records are compared with ==.
QDateTime dateOrNow(const QJsonObject &json, const char *key) {
    return quickRecordOptionalDate(json, key).value_or(Clock::instance().now());
}

// The array under the key (empty when absent or null); another JSON type throws.
QJsonArray quickRecordArrayOf(const QJsonObject &json, const char *key) {
    // QJsonObject::value gives Undefined for an absent key, which is distinct from an explicit
    // null; both count as an empty list.
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) throw TypeError(QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    return v.toArray();
}

// The strict reader: one element that is not an object, or one that T::fromJson rejects, throws
// and gives up the whole list. No partial list reaches the caller.
template<typename T>
QList<T> quickRecordObjectsOf(const QJsonObject &json, const char *key) {
    QList<T> out;
    for (const QJsonValue &element : quickRecordArrayOf(json, key)) {
        if (!element.isObject()) throw TypeError(QStringLiteral("%1 holds a non-object").arg(QLatin1String(key)));
        out.append(T::fromJson(element.toObject()));
    }
    return out;
}

// The lenient reader skips only elements that are not objects. An object with a wrongly typed
// field still throws from T::fromJson, and so does a key that holds something other than a list.
template<typename T>
QList<T> objectsSkipping(const QJsonObject &json, const char *key) {
    QList<T> out;
    for (const QJsonValue &element : quickRecordArrayOf(json, key))
        if (element.isObject()) out.append(T::fromJson(element.toObject()));
    return out;
}

// Converting to UTC first makes the text end in Z: 12:00 at an offset of +03:30 is written as
// 08:30:00.000Z. An invalid date, such as a default-constructed one, gives an empty string.
QString quickRecordUtcIso(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

} // namespace

// The fallbacks repeat the member defaults of the struct, except for the due date, which becomes
// the current time instead of staying invalid.
QuickInstallment QuickInstallment::fromJson(const QJsonObject &json) {
    QuickInstallment out;
    out.number = int(intOr(json, "number", 1));
    out.amountRials = intOr(json, "amount_rials", 0);
    out.dueDate = dateOrNow(json, "due_date");
    out.status = quickRecordTextOr(json, "status", QStringLiteral("pending"));
    return out;
}

OrderedJson QuickInstallment::toJson() const {
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("number"), number);
    json.insert(QStringLiteral("amount_rials"), amountRials);
    json.insert(QStringLiteral("due_date"), quickRecordUtcIso(dueDate));
    json.insert(QStringLiteral("status"), status);
    return json;
}

TransactionBusinessType QuickTransaction::businessTypeFromWire(const QString &text) {
    // Comparing against toWire keeps the wire spellings in one place. A new enum value has to be
    // added to this list as well, or its text will read as goods.
    for (const auto type :
         {TransactionBusinessType::goods, TransactionBusinessType::service, TransactionBusinessType::loanGiven,
          TransactionBusinessType::loanTaken, TransactionBusinessType::salary, TransactionBusinessType::rent,
          TransactionBusinessType::other})
        if (toWire(type) == text) return type;
    return TransactionBusinessType::goods;
}

QuickTransaction QuickTransaction::fromJson(const QJsonObject &json) {
    QuickTransaction out;
    out.localId = intOr(json, "local_id", 0);
    // Stays empty when missing or null, unlike localId, which falls back to 0. The report treats
    // an empty folder id as "not in a folder".
    out.folderId = optionalTruncatedInt(json, QStringLiteral("folder_id"));
    out.manualPersonName = quickRecordTextOr(json, "manual_person_name");
    out.manualCompanyName = quickRecordTextOr(json, "manual_company_name");
    out.phone = quickRecordTextOr(json, "phone");
    out.type = quickRecordTextOr(json, "type", QStringLiteral("credit"));
    out.businessType = businessTypeFromWire(quickRecordTextOr(json, "business_type"));
    out.amountRials = intOr(json, "amount_rials", 0);
    out.description = quickRecordTextOr(json, "description");
    out.transactionDate = dateOrNow(json, "transaction_date");
    out.sortOrder = int(intOr(json, "sort_order", 0));
    // A single bad installment makes the whole record fail, and through
    // QuickTransactionPage::fromJson the whole page.
    out.installments = quickRecordObjectsOf<QuickInstallment>(json, "installments");
    optionalString(json, QStringLiteral("status")); // checked, not kept
    return out;
}

// Optional parts are left out instead of being sent empty: the folder, a blank phone and an empty
// installment list. sortOrder is not part of this body.
OrderedJson QuickTransaction::toCreateJson() const {
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("local_id"), localId);
    if (folderId) json.insert(QStringLiteral("folder_id"), *folderId);
    json.insert(QStringLiteral("manual_person_name"), AppTextLimits::clampName(manualPersonName));
    json.insert(QStringLiteral("manual_company_name"), AppTextLimits::clampNameOptional(manualCompanyName));
    // Same test as hasPhone(): a phone of spaces alone counts as none, and surrounding spaces are
    // not sent.
    const QString trimmedPhone = phone.trimmed();
    if (!trimmedPhone.isEmpty()) json.insert(QStringLiteral("phone"), trimmedPhone);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("business_type"), toWire(businessType));
    json.insert(QStringLiteral("amount_rials"), amountRials);
    json.insert(QStringLiteral("description"), AppTextLimits::clampDescOptional(description));
    json.insert(QStringLiteral("transaction_date"), quickRecordUtcIso(transactionDate));
    if (!installments.isEmpty()) {
        OrderedJson list = OrderedJson::array();
        for (const QuickInstallment &installment : installments) list.append(installment.toJson());
        json.insert(QStringLiteral("installments"), list);
    }
    return json;
}

QuickTransactionPage QuickTransactionPage::fromJson(const QJsonObject &json) {
    QuickTransactionPage out;
    out.transactions = quickRecordObjectsOf<QuickTransaction>(json, "transactions");
    // The number of records received stands in for both the page size and the total when the
    // server leaves those out.
    const qint64 count = out.transactions.size();
    const qint64 page = intOr(json, "page", 1);
    const qint64 pageSize = intOr(json, "page_size", count);
    const qint64 total = intOr(json, "total", count);
    const auto hasMore = optionalBool(json, QStringLiteral("has_more"));
    // An explicit has_more wins over the arithmetic. Otherwise page 2 of size 20 with a total of
    // 45 gives 40 < 45, so more follow, and page 3 gives 60, so none do. With no paging keys at
    // all the test is count < count, and the page is taken as the last.
    out.hasMore = hasMore ? *hasMore : page * pageSize < total;
    // Called for the type check alone: a total of the wrong JSON type throws, a good one is
    // dropped.
    optionalTruncatedInt(json, QStringLiteral("total_debit_rials"));
    optionalTruncatedInt(json, QStringLiteral("total_credit_rials"));
    return out;
}

QuickFolder QuickFolder::fromJson(const QJsonObject &json) {
    QuickFolder out;
    out.id = intOr(json, "id", 0);
    // Empty marks a top-level folder.
    out.parentId = optionalTruncatedInt(json, QStringLiteral("parent_id"));
    out.name = quickRecordTextOr(json, "name");
    out.sortOrder = int(intOr(json, "sort_order", 0));
    // Both timestamps are checked to be text and not kept.
    optionalString(json, QStringLiteral("created_at"));
    optionalString(json, QStringLiteral("updated_at"));
    return out;
}

QuickReminder QuickReminder::fromJson(const QJsonObject &json) {
    QuickReminder out;
    out.id = intOr(json, "id", 0);
    out.localId = intOr(json, "local_id", 0);
    out.remindAt = dateOrNow(json, "remind_at");
    out.message = quickRecordTextOr(json, "message");
    out.status = quickRecordTextOr(json, "status", QStringLiteral("pending"));
    out.attempts = int(intOr(json, "attempts", 0));
    // Has no fallback to the current time, unlike remindAt, so a reminder without a sending time
    // is not given a made-up one.
    out.sentAt = quickRecordOptionalDate(json, "sent_at");
    // Both keys are read before the choice, so a wrong type in either one throws even when the
    // other supplies the text. error_message is preferred and error fills in when it is missing.
    const auto errorMessage = optionalString(json, QStringLiteral("error_message"));
    const auto error = optionalString(json, QStringLiteral("error"));
    out.errorMessage = errorMessage ? *errorMessage : error.value_or(QString());
    return out;
}

OrderedJson QuickOrderEntry::toJson() const {
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("kind"), kind);
    json.insert(QStringLiteral("id"), id);
    return json;
}

SpendingCategoryInsight SpendingCategoryInsight::fromJson(const QJsonObject &json) {
    SpendingCategoryInsight out;
    out.category = quickRecordTextOr(json, "category", QStringLiteral("سایر"));
    out.amountRials = intOr(json, "amount_rials", 0);
    // Kept as received, without limits; quickShareFill bounds it when it is drawn as a bar.
    out.percent = optionalNumber(json, QStringLiteral("percent")).value_or(0);
    out.explanation = quickRecordTextOr(json, "explanation");
    return out;
}

SavingOpportunity SavingOpportunity::fromJson(const QJsonObject &json) {
    SavingOpportunity out;
    out.title = quickRecordTextOr(json, "title");
    out.action = quickRecordTextOr(json, "action");
    out.estimatedMonthlySavingRials = intOr(json, "estimated_monthly_saving_rials", 0);
    return out;
}

QuickTransactionAIAnalysis QuickTransactionAIAnalysis::fromJson(const QJsonObject &json) {
    QuickTransactionAIAnalysis out;
    out.summary = quickRecordTextOr(json, "summary");
    // The fallback is neither "good" nor "critical", so quickBudgetHealth shows it as improvable.
    out.budgetHealth = quickRecordTextOr(json, "budget_health", QStringLiteral("needs_attention"));
    out.topSpendingCategories = objectsSkipping<SpendingCategoryInsight>(json, "top_spending_categories");
    out.savingOpportunities = objectsSkipping<SavingOpportunity>(json, "saving_opportunities");
    out.estimatedMonthlySavingRials = intOr(json, "estimated_monthly_saving_rials", 0);
    // Warnings that are not text are dropped, in line with the two lists above, but the key itself
    // must hold a list.
    for (const QJsonValue &element : quickRecordArrayOf(json, "warnings"))
        if (element.isString()) out.warnings.append(element.toString());
    out.transactionCount = int(intOr(json, "transaction_count", 0));
    out.totalExpenseRials = intOr(json, "total_expense_rials", 0);
    // These values are not shown in the result, yet a wrong type in one of them, or in the three
    // keys below, still makes the whole analysis fail.
    for (const char *key : {"cost_rials", "input_tokens", "output_tokens", "provider_cost_usd", "pricing_multiplier"})
        optionalNumber(json, QLatin1String(key));
    optionalString(json, QStringLiteral("model"));
    optionalBool(json, QStringLiteral("usage_estimated"));
    optionalString(json, QStringLiteral("generated_at"));
    return out;
}
