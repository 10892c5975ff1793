/*
 * Writes inquiry items as request JSON and reads the server's answer back into typed records.
 * Reading goes from the response to each result, and from there to the one record that the
 * result's type selects; the small helpers at the top fix how a missing, null or wrongly typed
 * value is treated. The fromJson functions keep no state and catch nothing, so a TypeError from a
 * nested record ends the reading of the whole answer. Wire names and their lookup come from the
 * inquiry type table.
 */
#include "features/credit/data/advanced_inquiry_records.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/json_fields.h"
#include "features/credit/data/credit_records.h"

#include <QJsonArray>

namespace {

// Missing and null both end as empty text here, so a record cannot tell them from an empty text
// sent by the server.
QString inquiryRecordText(const QJsonObject &json, const QString &key) {
    return json_fields::optionalString(json, key).value_or(QString());
}

// The first key's text, or the second's when the first is missing or null. Both must be
// texts or null.
QString textElse(const QJsonObject &json, const QString &key, const QString &fallbackKey) {
    // Both keys are read before either is chosen, so a wrongly typed fallback fails the answer
    // even when the first key holds a good text. The choice tests presence, not content: an empty
    // text under the first key still wins over the fallback.
    const std::optional<QString> first = json_fields::optionalString(json, key);
    const std::optional<QString> second = json_fields::optionalString(json, fallbackKey);
    return first ? *first : second.value_or(QString());
}

int countOf(const QJsonObject &json, const QString &key) { return credit_json::optionalInt(json, key).value_or(0); }
// For amounts kept as integers: 1500.9 becomes 1500.
qint64 wholeRials(const QJsonObject &json, const QString &key) {
    return json_fields::optionalTruncatedInt(json, key).value_or(0);
}
// Keeps the fraction, unlike wholeRials; the loan amounts are stored as double and read through
// this.
double inquiryRecordNumber(const QJsonObject &json, const QString &key) {
    return json_fields::optionalNumber(json, key).value_or(0.0);
}

// Keys read and not kept still hold their kind, or null.
void checkTexts(const QJsonObject &json, std::initializer_list<const char *> keys) {
    // The texts are thrown away; the call matters only for the error it raises on a wrong kind.
    // Removing it would let answers through that are refused now.
    for (const char *key : keys) json_fields::optionalString(json, QString::fromLatin1(key));
}

// The objects of a list; elements of any other kind are skipped. Missing or null: none.
QList<QJsonObject> inquiryRecordObjectsOf(const QJsonObject &json, const QString &key) {
    // Strict about the list, lenient about its elements: a text under the key throws, while [1,
    // {"name": "x"}] gives one object. A caller therefore cannot rely on positions or on the
    // length matching the server's list.
    const QJsonValue value = json.value(key);
    QList<QJsonObject> objects;
    if (value.isUndefined() || value.isNull()) return objects;
    if (!value.isArray()) throw TypeError(QStringLiteral("\"%1\" is not a list").arg(key));
    for (const QJsonValue &element : value.toArray())
        if (element.isObject()) objects.append(element.toObject());
    return objects;
}

// Only a truly empty text is dropped. There is no trimming, so a value of spaces is sent as it
// stands and cleaning it is up to the caller.
void put(OrderedJson &json, const char *key, const std::optional<QString> &value) {
    if (value && !value->isEmpty()) json.insert(QString::fromLatin1(key), *value);
}

} // namespace

OrderedJson AdvancedInquiryItem::toJson() const {
    // A lite cheque inquiry on a company with national code "123" gives
    // {"type":"unpaid_cheque_lite","national_code":"123","is_company":true}. Nothing checks that
    // the values set suit the type; whatever is filled in is sent.
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("type"), wireName(type));
    put(json, "national_code", nationalCode);
    if (isCompany) json.insert(QStringLiteral("is_company"), true);
    put(json, "cheque_id", chequeId);
    put(json, "tracking_code", trackingCode);
    put(json, "birth_date", birthDate);
    put(json, "iban", iban);
    put(json, "domain", domain);
    put(json, "inquiry_code", inquiryCode);
    put(json, "card_number", cardNumber);
    return json;
}

UnpaidChequeData UnpaidChequeData::fromJson(const QJsonObject &json) {
    // The values fill the struct by position, here and in the other records returned as a braced
    // list. Their order must follow the field declarations in the header: swapping two fields of
    // the same type still compiles and silently exchanges their values.
    return {countOf(json, QStringLiteral("count")), wholeRials(json, QStringLiteral("sum_amount")),
            wholeRials(json, QStringLiteral("sum_bounced_amount"))};
}

UnpaidChequeLiteData UnpaidChequeLiteData::fromJson(const QJsonObject &json) {
    return {countOf(json, QStringLiteral("count"))};
}

UnpaidChequeProChequeItem UnpaidChequeProChequeItem::fromJson(const QJsonObject &json) {
    // These three are checked but have no field. A bank_code sent as the number 12 instead of the
    // text "12" fails the answer, although nobody would see the value.
    checkTexts(json, {"bank_code", "branch_code", "branch_code_bounced"});
    return {inquiryRecordText(json, QStringLiteral("account_number")),
            inquiryRecordText(json, QStringLiteral("amount")),
            inquiryRecordText(json, QStringLiteral("bounced_amount")),
            inquiryRecordText(json, QStringLiteral("branch_description")),
            inquiryRecordText(json, QStringLiteral("dishonoring_branch_name")),
            inquiryRecordText(json, QStringLiteral("dishonor_reason")),
            inquiryRecordText(json, QStringLiteral("cheque_date")),
            inquiryRecordText(json, QStringLiteral("back_date")),
            inquiryRecordText(json, QStringLiteral("cheque_id"))};
}

UnpaidChequeProData UnpaidChequeProData::fromJson(const QJsonObject &json) {
    UnpaidChequeProData data;
    data.nationalCode = inquiryRecordText(json, QStringLiteral("national_code"));
    data.legalId = inquiryRecordText(json, QStringLiteral("legal_id"));
    data.name = inquiryRecordText(json, QStringLiteral("name"));
    // The server's own number, not the length of the list below. The two are not compared and can
    // differ, for instance when an element of cheque_list is not an object and is skipped.
    data.count = countOf(json, QStringLiteral("count"));
    for (const QJsonObject &cheque : inquiryRecordObjectsOf(json, QStringLiteral("cheque_list")))
        data.chequeList.append(UnpaidChequeProChequeItem::fromJson(cheque));
    return data;
}

ChequeColorData ChequeColorData::fromJson(const QJsonObject &json) {
    // Colour text and code are read independently; neither is derived from the other, and a code
    // of 0 can also mean that the key was missing.
    return {inquiryRecordText(json, QStringLiteral("cheque_color")),
            countOf(json, QStringLiteral("cheque_color_code"))};
}

ChequeInfoData ChequeInfoData::fromJson(const QJsonObject &json) {
    // All eight keys are kept, including branch_code, which the bounced cheque record above only
    // checks.
    return {inquiryRecordText(json, QStringLiteral("iban")),
            inquiryRecordText(json, QStringLiteral("issued_date")),
            inquiryRecordText(json, QStringLiteral("expiration_date")),
            inquiryRecordText(json, QStringLiteral("serial_number")),
            inquiryRecordText(json, QStringLiteral("series_number")),
            inquiryRecordText(json, QStringLiteral("cheque_type")),
            inquiryRecordText(json, QStringLiteral("branch_code")),
            inquiryRecordText(json, QStringLiteral("name"))};
}

LicenseData LicenseData::fromJson(const QJsonObject &json) {
    // Checked without being kept; to show one of them, add a field to the struct and move its key
    // into the list below at the matching position.
    checkTexts(json, {"tracking_code", "address", "postal_code"});
    return {inquiryRecordText(json, QStringLiteral("title")),
            inquiryRecordText(json, QStringLiteral("issuer")),
            inquiryRecordText(json, QStringLiteral("full_name")),
            inquiryRecordText(json, QStringLiteral("father_name")),
            inquiryRecordText(json, QStringLiteral("national_code")),
            inquiryRecordText(json, QStringLiteral("phone")),
            inquiryRecordText(json, QStringLiteral("issue_date")),
            inquiryRecordText(json, QStringLiteral("expire_date")),
            inquiryRecordText(json, QStringLiteral("province")),
            inquiryRecordText(json, QStringLiteral("city"))};
}

ActiveLoansInfo ActiveLoansInfo::fromJson(const QJsonObject &json) {
    checkTexts(json, {"national_code"});
    // The result is dropped on purpose: the amount has no field, but a value that is not a number
    // must still fail the answer.
    json_fields::optionalNumber(json, QStringLiteral("deferred_total_amount"));
    return {inquiryRecordText(json, QStringLiteral("name")),
            inquiryRecordNumber(json, QStringLiteral("total_amount")),
            inquiryRecordNumber(json, QStringLiteral("debt_total_amount")),
            inquiryRecordNumber(json, QStringLiteral("past_expired_total_amount")),
            inquiryRecordNumber(json, QStringLiteral("suspicious_total_amount")),
            inquiryRecordNumber(json, QStringLiteral("dishonored"))};
}

ActiveLoansData ActiveLoansData::fromJson(const QJsonObject &json) {
    ActiveLoansData data;
    data.count = countOf(json, QStringLiteral("count"));
    const QJsonValue info = json.value(QStringLiteral("info"));
    // Without "info" the default record stays, with an empty name and zero amounts, while count is
    // still filled. Any other kind than an object throws, which is stricter than the treatment of
    // "data" in InquiryResultItem.
    if (!info.isUndefined() && !info.isNull()) {
        if (!info.isObject()) throw TypeError(QStringLiteral("\"info\" is not an object"));
        data.info = ActiveLoansInfo::fromJson(info.toObject());
    }
    return data;
}

// The exception to the strict reading: the number 1, the text "true", null or a missing value all
// read as not matched instead of throwing.
IbanMatchData IbanMatchData::fromJson(const QJsonValue &data) { return {data.isBool() && data.toBool()}; }

EnamadData EnamadData::fromJson(const QJsonObject &json) {
    // The two dates are accepted under a snake case or a camel case key, with the snake case one
    // preferred.
    return {inquiryRecordText(json, QStringLiteral("domain")),
            inquiryRecordText(json, QStringLiteral("title")),
            inquiryRecordText(json, QStringLiteral("province")),
            inquiryRecordText(json, QStringLiteral("city")),
            inquiryRecordText(json, QStringLiteral("star")),
            textElse(json, QStringLiteral("add_date"), QStringLiteral("addDate")),
            textElse(json, QStringLiteral("exp_date"), QStringLiteral("expDate"))};
}

TaxRecordData TaxRecordData::fromJson(const QJsonObject &json) {
    return {inquiryRecordText(json, QStringLiteral("name")),
            textElse(json, QStringLiteral("economic_code"), QStringLiteral("economicCode")),
            textElse(json, QStringLiteral("registration_status"), QStringLiteral("registrationStatus")),
            textElse(json, QStringLiteral("registration_step"), QStringLiteral("registrationStep"))};
}

TaxRecordsData TaxRecordsData::fromJson(const QJsonObject &json) {
    TaxRecordsData data;
    // A missing list gives a record set with no entries, not an error, but one wrongly typed value
    // inside an entry fails everything.
    for (const QJsonObject &record : inquiryRecordObjectsOf(json, QStringLiteral("records")))
        data.records.append(TaxRecordData::fromJson(record));
    return data;
}

BankCardInfoData BankCardInfoData::fromJson(const QJsonObject &json) {
    return {inquiryRecordText(json, QStringLiteral("name")), inquiryRecordText(json, QStringLiteral("iban")),
            textElse(json, QStringLiteral("account_number"), QStringLiteral("accountNumber"))};
}

CardInfoData CardInfoData::fromJson(const QJsonObject &json) {
    return {inquiryRecordText(json, QStringLiteral("name"))};
}

CardToIbanData CardToIbanData::fromJson(const QJsonObject &json) {
    return {inquiryRecordText(json, QStringLiteral("name")), inquiryRecordText(json, QStringLiteral("iban")),
            textElse(json, QStringLiteral("bank_name"), QStringLiteral("bankName"))};
}

InquiryResultItem InquiryResultItem::fromJson(const QJsonObject &json) {
    InquiryResultItem item;
    const std::optional<QString> wire = json_fields::optionalString(json, QStringLiteral("type"));
    // A missing type and an unknown name both arrive here as nullopt and share the same default. A
    // successful result of type "foo" with data {"count": 2} is thus stored as an unpaidCheque
    // record with count 2, so a new server kind needs its row in the type table before it can be
    // read properly.
    item.type = (wire ? advancedInquiryTypeFromWire(*wire) : std::nullopt).value_or(AdvancedInquiryType::unpaidCheque);
    item.success = json_fields::optionalBool(json, QStringLiteral("success")).value_or(false);
    item.charged = json_fields::optionalBool(json, QStringLiteral("charged")).value_or(false);
    // Read before the success test, so an error text is kept for a successful result too.
    item.error = json_fields::optionalString(json, QStringLiteral("error"));
    // Leaving here means "data" of a failed result is never looked at, and odd content in it
    // cannot fail the other results.
    if (!item.success) return item;
    const QJsonValue data = json.value(QStringLiteral("data"));
    // Every kind but the IBAN matches reads an object; anything else counts as an empty one.
    const QJsonObject object = data.isObject() ? data.toObject() : QJsonObject();
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // out a kind added without a case. Such a kind would otherwise come back as successful with no
    // record set.
    switch (item.type) {
    case AdvancedInquiryType::unpaidCheque: item.unpaidCheque = UnpaidChequeData::fromJson(object); break;
    case AdvancedInquiryType::unpaidChequeLite: item.unpaidChequeLite = UnpaidChequeLiteData::fromJson(object); break;
    case AdvancedInquiryType::unpaidChequePro: item.unpaidChequePro = UnpaidChequeProData::fromJson(object); break;
    case AdvancedInquiryType::chequeColor: item.chequeColor = ChequeColorData::fromJson(object); break;
    case AdvancedInquiryType::chequeInfo: item.chequeInfo = ChequeInfoData::fromJson(object); break;
    case AdvancedInquiryType::license: item.license = LicenseData::fromJson(object); break;
    // Takes the raw value, not the object: the answer is a bare boolean, for which the object
    // above is empty.
    case AdvancedInquiryType::ibanMatch: item.ibanMatch = IbanMatchData::fromJson(data); break;
    case AdvancedInquiryType::ibanMatchPro: item.ibanMatchPro = IbanMatchData::fromJson(data); break;
    case AdvancedInquiryType::enamad: item.enamad = EnamadData::fromJson(object); break;
    case AdvancedInquiryType::taxRecords: item.taxRecords = TaxRecordsData::fromJson(object); break;
    case AdvancedInquiryType::bankCardInfo: item.bankCardInfo = BankCardInfoData::fromJson(object); break;
    case AdvancedInquiryType::cardInfo: item.cardInfo = CardInfoData::fromJson(object); break;
    case AdvancedInquiryType::cardToIban: item.cardToIban = CardToIbanData::fromJson(object); break;
    case AdvancedInquiryType::activeLoans: item.activeLoans = ActiveLoansData::fromJson(object); break;
    }
    return item;
}

AdvancedInquiryResponse AdvancedInquiryResponse::fromJson(const QJsonObject &json) {
    AdvancedInquiryResponse response;
    // Skipped elements leave no gap, so a result should be matched to its inquiry by type rather
    // than by index.
    for (const QJsonObject &result : inquiryRecordObjectsOf(json, QStringLiteral("results")))
        response.results.append(InquiryResultItem::fromJson(result));
    // The server's total is taken as sent; it is not added up from, or compared with, the charged
    // flags of the results.
    response.totalChargedRials =
        json_fields::optionalTruncatedInt(json, QStringLiteral("total_charged_rials")).value_or(0);
    return response;
}
