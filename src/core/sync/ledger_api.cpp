/*
 * Talks to the ledger endpoints over HTTP and turns their JSON into typed records, strict about
 * the kind of a value but lenient about a missing one. The transaction list takes the longest
 * path: its raw bytes are cut into elements that are read one at a time, and whatever that reading
 * does not take is read again as a whole document, whose outcome counts. Both readings end in
 * readTransaction, which also serves single records, so the same field rules hold however a record
 * arrived. One `now` is passed down through a parse and stands in for dates that are missing or
 * unreadable.
 */
#include "core/sync/ledger_api.h"

#include "core/async/clock.h"
#include "core/async/on_worker.h"
#include "core/domain/transaction_catalogue.h"
#include "core/exceptions/app_exceptions.h"
#include "core/files/private_temp_file.h"
#include "core/network/http_client.h"
#include "core/network/request_options.h"
#include "core/utils/json_fields.h"
#include "core/utils/json_list_slices.h"
#include "core/utils/safe_numeric.h"
#include "core/utils/shared_texts.h"
#include "core/validation/app_text_limits.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <array>

using namespace json_fields;

namespace {

// Never returns, so the readers below can use a value right after their kind check. The message
// names the field, as in: ledger field "amount_rials" is not a number.
[[noreturn]] void wrongKind(QLatin1String key, const char *expected) {
    throw TypeError(QStringLiteral("ledger field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

bool isAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// The value under the capitalised key, or under the snake_case key when that one is
// missing or null.
const QJsonValue &firstOf(const QJsonValue &capitalised, const QJsonValue &snake) {
    // Only absence leads to the second key: a capitalised value of the wrong kind is still chosen
    // and then makes the reader throw, and an empty text is chosen too. The result refers to one
    // of the arguments, so both must outlive its use.
    return isAbsent(capitalised) ? snake : capitalised;
}

std::optional<qint64> truncatedInt(const QJsonValue &v, QLatin1String key) {
    if (isAbsent(v)) return std::nullopt;
    // No conversion from text: "12" in quotes throws, while a missing or null value gives nullopt
    // and leaves the default to the caller.
    if (!v.isDouble()) wrongKind(key, "a number");
    // A whole number that fits 64 bits comes back exactly, even above 2^53 where a double would
    // lose digits. The truncated double is only the fallback for the rest, so 12.7 gives 12.
    return v.toInteger(truncateToInt64(v.toDouble()));
}

std::optional<QString> text(const QJsonValue &v, QLatin1String key) {
    if (isAbsent(v)) return std::nullopt;
    if (!v.isString()) wrongKind(key, "a text");
    return v.toString();
}

// A text field; with `texts`, a text met before shares the earlier copy.
std::optional<QString> sharedText(const QJsonValue &v, QLatin1String key, SharedTexts *texts) {
    auto value = text(v, key);
    if (value && texts) value = (*texts)(*value);
    return value;
}

// Two kinds of bad input part ways here: a value that is not a text throws, while a text that does
// not parse as a date quietly becomes `now`, just like a missing one.
QDateTime dateOr(const QJsonValue &v, QLatin1String key, const QDateTime &now) {
    const auto raw = text(v, key);
    if (!raw) return now;
    const auto parsed = parseIsoDateTime(*raw);
    return parsed ? *parsed : now;
}

// The objects of a list; a missing or null list is empty, anything else but a list of
// objects throws.
QList<QJsonObject> objectList(const QJsonValue &v, QLatin1String key) {
    QList<QJsonObject> out;
    if (isAbsent(v)) return out;
    if (!v.isArray()) wrongKind(key, "a list");
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another kind rejects the whole list. This is stricter than recordsOf,
        // which skips such elements at the top level.
        if (!element.isObject()) wrongKind(key, "a list of objects");
        out.append(element.toObject());
    }
    return out;
}

// Limits the value instead of letting the cast wrap: 3000000000 becomes 2147483647.
int clampToInt(qint64 v) {
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Ten rials make one toman, and the division is done in floating point to keep the odd rials:
// 12345 rials give 1234.5. A missing amount counts as 0.
double tomanOf(const QJsonObject &json, const QString &key) {
    return double(optionalTruncatedInt(json, key).value_or(0)) / 10.0;
}

// Shared by confirmInstallment and rejectInstallment, which differ only in the path they post to,
// so both name an installment in the same way.
QByteArray confirmationBody(const QString &counterpartyHash, int installmentNumber, qint64 localId) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("local_id"), localId);
    body.insert(QStringLiteral("counterparty_hash"), counterpartyHash);
    body.insert(QStringLiteral("installment_number"), installmentNumber);
    return body.toJson();
}

QString transactionPath(qint64 localId) {
    return QStringLiteral("/api/v1/sync/ledger/transactions/") + QString::number(localId);
}

// The decoded list's elements: empty when the top level is not an object or the list is
// missing or null; throws for text that is not JSON and for a list of another kind.
QJsonArray ledgerElements(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Text that is not JSON throws, whereas valid JSON with a top level other than an object, such
    // as [], counts as an empty ledger just below.
    if (error.error != QJsonParseError::NoError)
        throw TypeError(QStringLiteral("the ledger list is not JSON: ") + error.errorString());
    if (!document.isObject()) return {};
    static constexpr QLatin1String kTransactions("transactions");
    const QJsonValue list = document.object().value(kTransactions);
    if (isAbsent(list)) return {};
    if (!list.isArray()) wrongKind(kTransactions, "a list");
    return list.toArray();
}

// Declared ahead because both list readers below call readTransaction before its definition.
// `texts` may be null, and then no text is shared.
LedgerInstallmentDto readInstallment(const QJsonObject &json, const QDateTime &now, SharedTexts *texts);
LedgerTransactionDto readTransaction(const QJsonObject &json, const QDateTime &now, SharedTexts *texts);

// The records of the elements that are objects; other elements are skipped. Hashes, kinds
// and statuses repeat over a list: each distinct text is kept once.
QList<LedgerTransactionDto> recordsOf(const QJsonArray &elements, const QDateTime &now) {
    QList<LedgerTransactionDto> records;
    records.reserve(elements.size());
    // The pool lives for one list only; the records keep their texts after it is gone.
    SharedTexts texts;
    for (const QJsonValue &element : elements)
        if (element.isObject()) records.append(readTransaction(element.toObject(), now, &texts));
    return records;
}

// 64 bits of the text's hash, never 0.
quint64 textFingerprint(QByteArrayView text) {
    // The hash is computed in size_t, so a build with a narrower size_t must fail here rather than
    // yield fingerprints with fewer bits.
    static_assert(sizeof(size_t) == 8, "the fingerprint takes 64 bits of the hash");
    const quint64 hash = qHashBits(text.data(), size_t(text.size()), 0x5bd1e9955bd1e995ULL);
    // A hash of 0 is moved to 1, which leaves 0 free to mean that there is no fingerprint.
    return hash ? hash : 1;
}

bool decodesAsJson(const QByteArray &text) {
    QJsonParseError error{};
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

// The records read one list element at a time, so that the whole list is never held as a
// decoded document; none when the text is not the plain shape (an object holding the list
// once) or any piece of it does not decode. Wrong kinds throw as in recordsOf.
std::optional<QList<LedgerTransactionDto>> recordsByElement(const QByteArray &bytes, const QDateTime &now) {
    const auto slices = sliceJsonList(bytes, QLatin1String("transactions"));
    // The outline is checked as well as the elements; otherwise broken text around the list would
    // go unnoticed, since the elements are decoded separately from it.
    if (!slices || !decodesAsJson(slices->outline)) return std::nullopt;
    QList<LedgerTransactionDto> records;
    records.reserve(slices->elements.size());
    SharedTexts texts;
    for (const QByteArrayView element : slices->elements) {
        // Only an element starting with a brace can be an object. A bare 5 is no JSON document by
        // itself, so it is checked as [5] and skipped; a broken literal such as tru fails the
        // check and sends the entire list to the other reading.
        if (element.front() != '{') {
            // Skipped, as long as it is well-formed where it stands.
            const QByteArray wrapped = QByteArray("[").append(element).append(']');
            if (!decodesAsJson(wrapped)) return std::nullopt;
            continue;
        }
        QJsonParseError error{};
        // fromRawData decodes the slice in place without copying it. The decoded document does not
        // refer to those bytes, so the view is needed only during this call.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        records.append(readTransaction(document.object(), now, &texts));
        // Taken from the element's raw text, not its decoded values, so a change in spacing or key
        // order alone also changes it. Only this reading sets it; recordsOf has no raw text at
        // hand.
        records.last().sourceFingerprint = textFingerprint(element);
    }
    return records;
}

LedgerInstallmentDto readInstallment(const QJsonObject &json, const QDateTime &now, SharedTexts *texts) {
    // The enumerators index both kNames and the members read through it, so the two lists must
    // keep the same order. A name added to one alone shifts the later fields onto the wrong keys.
    enum { NumberCap, Number, NumberShort, AmountCap, Amount, DueCap, Due, StatusCap, Status, IdCap, Id, Count };
    static constexpr std::array<QLatin1String, Count> kNames{QLatin1String("InstallmentNumber"),
                                                             QLatin1String("installment_number"),
                                                             QLatin1String("number"),
                                                             QLatin1String("AmountRials"),
                                                             QLatin1String("amount_rials"),
                                                             QLatin1String("DueDate"),
                                                             QLatin1String("due_date"),
                                                             QLatin1String("Status"),
                                                             QLatin1String("status"),
                                                             QLatin1String("ID"),
                                                             QLatin1String("id")};
    const auto m = membersOf(json, kNames);

    LedgerInstallmentDto dto;
    QJsonValue number = firstOf(m[NumberCap], m[Number]);
    // The third spelling is tried only when the first two are absent. If all three are, dto.number
    // keeps the default it was built with.
    if (isAbsent(number)) number = m[NumberShort];
    if (const auto n = truncatedInt(number, kNames[Number])) dto.number = clampToInt(*n);
    dto.amountRials = truncatedInt(firstOf(m[AmountCap], m[Amount]), kNames[Amount]).value_or(0);
    dto.dueDate = dateOr(firstOf(m[DueCap], m[Due]), kNames[Due], now);
    // A missing status leaves the record's own default in place rather than overwriting it with an
    // empty text.
    if (const auto status = sharedText(firstOf(m[StatusCap], m[Status]), kNames[Status], texts)) dto.status = *status;
    truncatedInt(firstOf(m[IdCap], m[Id]), kNames[Id]); // must be a number when present; not kept
    return dto;
}

LedgerTransactionDto readTransaction(const QJsonObject &json, const QDateTime &now, SharedTexts *texts) {
    enum {
        LocalIdCap,
        LocalId,
        SellerCap,
        Seller,
        BuyerCap,
        Buyer,
        TypeCap,
        Type,
        BusinessType,
        LineItems,
        AmountCap,
        Amount,
        DescriptionCap,
        Description,
        DateCap,
        Date,
        StatusCap,
        Status,
        InstallmentsCap,
        Installments,
        Payments,
        CreatedByCap,
        CreatedBy,
        Count
    };
    // Must stay in step with the enum above, as in readInstallment. Errors name the snake_case key
    // even when the value came from the capitalised one, because kNames is indexed by the former
    // in the calls below.
    static constexpr std::array<QLatin1String, Count> kNames{
        QLatin1String("LocalID"),          QLatin1String("local_id"),       QLatin1String("SellerHash"),
        QLatin1String("seller_hash"),      QLatin1String("BuyerHash"),      QLatin1String("buyer_hash"),
        QLatin1String("TxType"),           QLatin1String("type"),           QLatin1String("business_type"),
        QLatin1String("line_items"),       QLatin1String("AmountRials"),    QLatin1String("amount_rials"),
        QLatin1String("Description"),      QLatin1String("description"),    QLatin1String("TransactionDate"),
        QLatin1String("transaction_date"), QLatin1String("Status"),         QLatin1String("status"),
        QLatin1String("Installments"),     QLatin1String("installments"),   QLatin1String("payments"),
        QLatin1String("CreatedByHash"),    QLatin1String("created_by_hash")};
    const auto m = membersOf(json, kNames);

    LedgerTransactionDto dto;
    // A missing id becomes 0 and missing hashes become empty texts without an error, so callers
    // that need them must check. For type, status and business type the record's default stays
    // instead.
    dto.localId = truncatedInt(firstOf(m[LocalIdCap], m[LocalId]), kNames[LocalId]).value_or(0);
    dto.sellerHash = sharedText(firstOf(m[SellerCap], m[Seller]), kNames[Seller], texts).value_or(QString());
    dto.buyerHash = sharedText(firstOf(m[BuyerCap], m[Buyer]), kNames[Buyer], texts).value_or(QString());
    if (const auto type = sharedText(firstOf(m[TypeCap], m[Type]), kNames[Type], texts)) dto.type = *type;
    if (const auto businessType = sharedText(m[BusinessType], kNames[BusinessType], texts))
        dto.businessType = *businessType;
    const QList<QJsonObject> lineItems = objectList(m[LineItems], kNames[LineItems]);
    dto.lineItems.reserve(lineItems.size());
    for (const QJsonObject &item : lineItems) {
        TransactionLineItem line = TransactionLineItem::fromJson(item);
        // Titles and variations go through the same pool as the hashes, since the same goods tend
        // to recur over a list. The null test is needed for the single-record path, which passes
        // no pool.
        if (texts) {
            line.title = (*texts)(line.title);
            if (line.variation) line.variation = (*texts)(*line.variation);
        }
        dto.lineItems.append(std::move(line));
    }
    dto.amountRials = truncatedInt(firstOf(m[AmountCap], m[Amount]), kNames[Amount]).value_or(0);
    dto.description = text(firstOf(m[DescriptionCap], m[Description]), kNames[Description]).value_or(QString());
    dto.transactionDate = dateOr(firstOf(m[DateCap], m[Date]), kNames[Date], now);
    if (const auto status = sharedText(firstOf(m[StatusCap], m[Status]), kNames[Status], texts)) dto.status = *status;
    const QList<QJsonObject> installments =
        objectList(firstOf(m[InstallmentsCap], m[Installments]), kNames[Installments]);
    dto.installments.reserve(installments.size());
    for (const QJsonObject &entry : installments) dto.installments.append(readInstallment(entry, now, texts));
    dto.payments = objectList(m[Payments], kNames[Payments]);
    // The payments stay in the record as raw JSON objects. This loop drops what it reads and
    // serves only to let a malformed payment fail the parse here: a recorded_by_hash that is a
    // number throws, a missing one passes.
    for (const QJsonObject &payment : std::as_const(dto.payments)) {
        InstallmentPaymentRecord::fromJson(payment);
        text(payment.value(QLatin1String("recorded_by_hash")), QLatin1String("recorded_by_hash"));
    }
    dto.createdByHash =
        sharedText(firstOf(m[CreatedByCap], m[CreatedBy]), kNames[CreatedBy], texts).value_or(QString());
    return dto;
}

} // namespace

// Passes no text pool, because sharing only pays off over many records.
LedgerInstallmentDto LedgerInstallmentDto::fromJson(const QJsonObject &json, const QDateTime &now) {
    return readInstallment(json, now, nullptr);
}

LedgerTransactionDto LedgerTransactionDto::fromJson(const QJsonObject &json) {
    return fromJson(json, Clock::instance().now());
}

LedgerTransactionDto LedgerTransactionDto::fromJson(const QJsonObject &json, const QDateTime &now) {
    return readTransaction(json, now, nullptr);
}

LedgerReportSummary LedgerReportSummary::fromJson(const QJsonObject &json) {
    LedgerReportSummary s;
    s.acceptedDebit = tomanOf(json, QStringLiteral("accepted_debit_rials"));
    s.acceptedCredit = tomanOf(json, QStringLiteral("accepted_credit_rials"));
    s.overallDebit = tomanOf(json, QStringLiteral("overall_debit_rials"));
    s.overallCredit = tomanOf(json, QStringLiteral("overall_credit_rials"));
    s.goodsProfit = tomanOf(json, QStringLiteral("goods_profit_rials"));
    s.netSettled = tomanOf(json, QStringLiteral("net_settled_rials"));
    // The count is clamped to the int range and, unlike the amounts above, not divided by ten.
    s.settledInstallments = clampToInt(optionalTruncatedInt(json, QStringLiteral("settled_installments")).value_or(0));
    // The two dates are checked but not kept: "yesterday" throws.
    for (const QString &key : {QStringLiteral("from"), QStringLiteral("to")}) {
        const auto value = optionalString(json, key);
        if (value && !parseIsoDateTime(*value))
            throw TypeError(QStringLiteral("ledger field \"%1\" is not a date").arg(key));
    }
    optionalNumber(json, QStringLiteral("transaction_count"));
    return s;
}

QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes) {
    return parseLedgerTransactionsBytes(bytes, Clock::instance().now());
}

QList<LedgerTransactionDto> parseLedgerTransactionsBytes(const QByteArray &bytes, const QDateTime &now) {
    // Anything the element-wise reading does not take, and every failure, goes to the
    // whole-document reading, which gives the answer or the error of record.
    try {
        if (auto records = recordsByElement(bytes, now)) return std::move(*records);
    } catch (const TessaroException &) {
    }
    // Starts over from the bytes; records collected before the element-wise reading gave up are
    // discarded, so none can appear twice.
    return recordsOf(ledgerElements(bytes), now);
}

QCoro::Task<QList<LedgerTransactionDto>> LedgerApi::pullTransactions() {
    // The local copy keeps the client alive in the coroutine's own frame while the request is
    // pending, even if this LedgerApi goes away meanwhile. The other requests below do the same.
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/sync/ledger/transactions");
    request.bytesResponse = true;
    const HttpResponse response = co_await dio->fetch(std::move(request));
    if (response.body.isEmpty()) co_return QList<LedgerTransactionDto>();
    const QDateTime now = Clock::instance().now();
    // A small body is parsed right here, where handing it to a worker would cost more than it
    // saves. A larger one goes to a worker so that the calling thread is not held up by the parse.
    if (response.body.size() <= kLedgerInlineParseLimit) co_return parseLedgerTransactionsBytes(response.body, now);
    // One worker: spreading the records over more threads costs more in allocation than it
    // saves in reading.
    auto parsing = onWorker([bytes = response.body, now] { return parseLedgerTransactionsBytes(bytes, now); });
    co_return co_await std::move(parsing);
}

QCoro::Task<HttpResponse> LedgerApi::pushTransaction(OrderedJson body, std::shared_ptr<CancelToken> cancel) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = QStringLiteral("/api/v1/sync/ledger/transactions");
    // The body passes the text limits before it is serialised, so what goes out can differ from
    // what the caller built.
    request.body = AppTextLimits::sanitizeLedgerPush(body).toJson();
    request.cancelToken = std::move(cancel);
    co_return co_await dio->fetch(std::move(request));
}

// Tells three outcomes apart: {"transaction": null} gives nullopt, an object gives the record, and
// anything else throws. A caller may thus read nullopt as "the server holds none" and must not
// treat an exception that way. The hash is taken by value because the coroutine can outlive the
// caller's argument.
QCoro::Task<std::optional<LedgerTransactionDto>> LedgerApi::getTransaction(QString counterpartyHash, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("counterparty_hash"), counterpartyHash);
    const HttpResponse response = co_await dio->get(transactionPath(localId), query);
    // Only the API's own answer tells what the server holds: its JSON object, whose
    // "transaction" is null or absent when it holds none. Anything else (a page of something
    // in front of the API, a list, an empty body) says nothing.
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the answer for one transaction is not the API's"));
    const QJsonValue transaction = response.data.toObject().value(QStringLiteral("transaction"));
    if (isAbsent(transaction)) co_return std::nullopt;
    if (!transaction.isObject()) wrongKind(QLatin1String("transaction"), "an object");
    co_return LedgerTransactionDto::fromJson(transaction.toObject());
}

QCoro::Task<std::optional<QJsonObject>> LedgerApi::recordInstallmentPayment(OrderedJson body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    const QByteArray payload = AppTextLimits::sanitizeInstallmentPayment(body).toJson();
    const HttpResponse response =
        co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/payment"), {}, payload);
    // Unlike getTransaction, an unexpected answer does not throw here. The request has been
    // answered by then, so nullopt says only that no payment object came back, not that the
    // payment was refused.
    if (!response.data.isObject()) co_return std::nullopt;
    const QJsonValue payment = response.data.toObject().value(QStringLiteral("payment"));
    if (!payment.isObject()) co_return std::nullopt;
    co_return payment.toObject();
}

QCoro::Task<void> LedgerApi::confirmInstallment(QString counterpartyHash, int installmentNumber, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/confirm"), {},
                       confirmationBody(counterpartyHash, installmentNumber, localId));
}

QCoro::Task<void> LedgerApi::rejectInstallment(QString counterpartyHash, int installmentNumber, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/ledger/installments/reject"), {},
                       confirmationBody(counterpartyHash, installmentNumber, localId));
}

QCoro::Task<LedgerReportSummary> LedgerApi::fetchReportSummary(QDateTime from, QDateTime to) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    QUrlQuery query;
    // Converted to UTC so that the text names an exact instant: 03:30 at offset +03:30 goes out as
    // 00:00:00.000Z. It also keeps a plus sign out of the query, which QUrlQuery does not escape.
    query.addQueryItem(QStringLiteral("from"), from.toUTC().toString(Qt::ISODateWithMs));
    query.addQueryItem(QStringLiteral("to"), to.toUTC().toString(Qt::ISODateWithMs));
    const HttpResponse response = co_await dio->get(QStringLiteral("/api/v1/sync/ledger/reports/summary"), query);
    if (!response.data.isObject()) throw TypeError(QStringLiteral("the report summary is not an object"));
    co_return LedgerReportSummary::fromJson(response.data.toObject());
}

QCoro::Task<QByteArray> LedgerApi::downloadLedgerExportCsv(std::optional<QString> from, std::optional<QString> to) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/sync/ledger/transactions/export");
    // Each bound is optional and sent as given, without the UTC conversion of fetchReportSummary;
    // a bound that is not set is left out of the query.
    if (from) request.query.addQueryItem(QStringLiteral("from"), *from);
    if (to) request.query.addQueryItem(QStringLiteral("to"), *to);
    request.bytesResponse = true;
    const HttpResponse response = co_await dio->fetch(std::move(request));
    // An empty body is an error rather than an empty file, so a caller that gets bytes has
    // something to save.
    if (response.body.isEmpty()) throw StateError(QStringLiteral("export_empty"));
    co_return response.body;
}

QCoro::Task<QString> LedgerApi::downloadReceiptPdf(QString counterpartyHash, qint64 localId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = transactionPath(localId) + QStringLiteral("/receipt.pdf");
    request.query.addQueryItem(QStringLiteral("counterparty_hash"), counterpartyHash);
    request.bytesResponse = true;
    // Lets answers below 500 through as ordinary responses, so that a 404, for example, reaches
    // the check below and ends as receipt_failed.
    request.validateStatus = [](int status) { return status < 500; };
    const HttpResponse response = co_await dio->fetch(std::move(request));
    // Matches in lower case and anywhere in the header, so "Application/PDF; name=x" passes. A 200
    // answer carrying an HTML page does not and ends as receipt_failed too.
    const bool isPdf = response.header("content-type").toLower().contains("pdf");
    if (response.statusCode != 200 || !isPdf) throw StateError(QStringLiteral("receipt_failed"));
    if (response.body.isEmpty()) throw StateError(QStringLiteral("receipt_empty"));
    QString error;
    const QString path = private_temp::writeFile(response.body, QStringLiteral("receipt_%1.pdf").arg(localId), &error);
    // An empty path is how writeFile reports failure, with the reason in `error`. On success the
    // file stays on disk and the caller gets its path; nothing here removes it.
    if (path.isEmpty()) throw TessaroException(QStringLiteral("receipt could not be written: ") + error);
    co_return path;
}

QCoro::Task<void> LedgerApi::updateMetadata(OrderedJson body) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    // The body goes out as the caller built it and the answer is dropped; a failure shows only as
    // an exception from the awaited send.
    co_await dio->send("POST", QStringLiteral("/api/v1/sync/metadata"), {}, body.toJson());
}
