/*
 * Sends the identity checks to the server and turns the raw answers into result structs. Each
 * IdentityApi method builds a JSON body and hands it to postShahkar() or postInquiry(), which
 * fetch the bytes through postForBytes() and decode them through decodeMaybeOnWorker(), on a
 * worker thread when they are many. Decoding runs from bytes to checked UTF-8 text, then to a JSON
 * object and the struct's fromJson(). If the portrait is not wanted, its member is cut out of the
 * text before the JSON is parsed.
 */
#include "features/auth/data/identity_api.h"

#include "core/async/on_worker.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Atomic because the decoders write it from whichever thread they run on while a test may read it
// from another.
std::atomic<QThread *> g_lastDecodeThread{nullptr};

constexpr std::chrono::seconds kIdentityReceiveTimeout{45};

bool isJsonBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Accepts an index at or past the end and returns it unchanged, so callers must check the result
// against the size before reading.
qsizetype skipBlanks(const QString &text, qsizetype i) {
    while (i < text.size() && isJsonBlank(text.at(i))) ++i;
    return i;
}

// The index just after the string literal whose opening quote stands before `i` (the end
// of the text when the literal never closes).
qsizetype endOfString(const QString &text, qsizetype i) {
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps over the backslash and the character it escapes, so an escaped quote does not
            // end the literal. A backslash as the last character pushes the index past the end,
            // which ends the loop.
            i += 2;
            continue;
        }
        ++i;
        if (c == QLatin1Char('"')) return i;
    }
    return text.size();
}

// Leaves out every comma outside string literals whose next character other than white
// space closes an object or array; string values pass unchanged.
QString cleanJsonTrailingCommas(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // The literal is copied whole, so a comma or brace inside a string value is never
            // taken for structure.
            const qsizetype end = std::min(endOfString(text, i + 1), text.size());
            out.append(QStringView(text).sliced(i, end - i));
            i = end;
            continue;
        }
        if (c == QLatin1Char(',')) {
            const qsizetype next = skipBlanks(text, i + 1);
            // For `{"a":1, }` the character after the blank is a brace, so the comma goes and the
            // blank stays: `{"a":1 }`. Of two commas in a row before a brace, just the second is
            // dropped, and the text remains invalid JSON.
            if (next < text.size() && (text.at(next) == QLatin1Char('}') || text.at(next) == QLatin1Char(']'))) {
                ++i;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

QString utf8Text(const QByteArray &bytes) {
    // Stateless makes a multi-byte character cut off at the end of the bytes an error; otherwise
    // the decoder would wait for the rest and report nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8 in the answer"));
    return text;
}

QJsonObject jsonObject(const QString &text, const QString &notObjectMessage) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw FormatError(error.errorString());
    if (!document.isObject()) throw FormatError(notObjectMessage);
    return document.object();
}

// A portrait that is missing, too long or undecodable gives none instead of an exception, so the
// names in the same answer still reach the caller. The length is checked before decoding; the
// longest text allowed, 204800 characters, yields at most 153600 bytes.
std::optional<QByteArray> decodeAvatarBase64(const std::optional<QString> &text) {
    if (!text || text->isEmpty() || text->size() > IdentityApi::kMaxAvatarBase64Length) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 turn into "?", which is no Base64 either. A text too short
    // for one byte ("k", "==") holds no portrait either.
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    return *decoded;
}

// The size is a parameter of its own because Input may be a struct with no length. The decoder is
// a plain function pointer and the input is copied into the lambda, so the worker needs nothing
// from the calling thread.
template<typename T, typename Input>
QCoro::Task<T> decodeMaybeOnWorker(T (*decode)(const Input &), Input input, qsizetype size) {
    // The limit itself still counts as small: 8192 bytes are decoded on the calling thread, 8193
    // on a worker.
    if (size <= IdentityApi::kWorkerDecodeThreshold) co_return decode(input);
    auto decoding = onWorker([decode, input] { return decode(input); });
    co_return co_await std::move(decoding);
}

// POSTs the body, answer as raw bytes within 45 s; an answer without a body fails as a bad
// response carrying the answer.
QCoro::Task<QByteArray> postForBytes(std::shared_ptr<HttpClient> dio, QString path, OrderedJson body,
                                     QString emptyMessage) {
    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = path;
    request.body = body.toJson();
    request.bytesResponse = true;
    request.receiveTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kIdentityReceiveTimeout);
    // Needed for the error below, as the request is moved away by then; the path is still intact
    // because the request took a copy of it.
    const QUrl url = dio->urlFor(path, {});
    const HttpResponse response = co_await dio->fetch(std::move(request));
    // Caught here so that the caller gets a network error with the status code rather than a JSON
    // format error from the decoder.
    if (response.body.isEmpty()) {
        NetworkError error(NetworkError::Kind::badResponse, emptyMessage);
        error.withRequest(QStringLiteral("POST"), url);
        error.withResponse(response.statusCode, response.body);
        throw error;
    }
    co_return response.body;
}

QCoro::Task<ShahkarResult> postShahkar(std::shared_ptr<HttpClient> dio, QString path, OrderedJson body) {
    // Named tasks: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<QByteArray> post =
        postForBytes(std::move(dio), std::move(path), std::move(body), QStringLiteral("empty shahkar response"));
    const QByteArray bytes = co_await std::move(post);
    QCoro::Task<ShahkarResult> decode =
        decodeMaybeOnWorker<ShahkarResult, QByteArray>(&parseShahkarBytes, bytes, bytes.size());
    co_return co_await std::move(decode);
}

QCoro::Task<IdentityInquiryResult> postInquiry(std::shared_ptr<HttpClient> dio, QString path, OrderedJson body,
                                               bool includeAvatar) {
    QCoro::Task<QByteArray> post = postForBytes(std::move(dio), std::move(path), std::move(body),
                                                QStringLiteral("empty identity inquiry response"));
    const QByteArray bytes = co_await std::move(post);
    // The decoder takes a single input, so the portrait flag travels together with the bytes.
    IdentityInquiryBytes record{bytes, includeAvatar};
    QCoro::Task<IdentityInquiryResult> decode = decodeMaybeOnWorker<IdentityInquiryResult, IdentityInquiryBytes>(
        &parseIdentityInquiryBytes, record, bytes.size());
    co_return co_await std::move(decode);
}

} // namespace

QString IdentityInquiryResult::fullName() const { return (firstName + QLatin1Char(' ') + lastName).trimmed(); }

// Absent texts become empty and an absent gender stays 0, so a sparse answer still gives a result;
// callers that need a name must check for it.
IdentityInquiryResult IdentityInquiryResult::fromJson(const QJsonObject &json, bool includeAvatar) {
    using namespace json_fields;
    IdentityInquiryResult result;
    result.firstName = optionalString(json, QStringLiteral("first_name")).value_or(QString());
    result.lastName = optionalString(json, QStringLiteral("last_name")).value_or(QString());
    result.fatherName = optionalString(json, QStringLiteral("father_name")).value_or(QString());
    // JSON numbers arrive as doubles: 2.0 becomes 2, while 1.5 or 3000000000 throws.
    const std::optional<double> gender = optionalNumber(json, QStringLiteral("gender"));
    if (gender) {
        // A whole number an int holds (a cast of any other is undefined).
        const bool whole = std::trunc(*gender) == *gender && *gender >= double(std::numeric_limits<int>::min()) &&
                           *gender <= double(std::numeric_limits<int>::max());
        if (!whole) throw TypeError(QStringLiteral("JSON field \"gender\" is not an integer"));
        result.gender = int(*gender);
    }
    if (includeAvatar) {
        // The type is checked by hand so that a number or object throws, like the other fields,
        // while a text that is not Base64 merely leaves the portrait out.
        const QJsonValue avatar = json.value(QStringLiteral("avatar_base64"));
        if (!avatar.isUndefined() && !avatar.isNull() && !avatar.isString())
            throw TypeError(QStringLiteral("JSON field \"avatar_base64\" is not a text"));
        result.avatar =
            decodeAvatarBase64(avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt);
    }
    return result;
}

ShahkarResult ShahkarResult::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    ShahkarResult result;
    // An answer without the field counts as no match, so a match needs an explicit true.
    result.matched = optionalBool(json, QStringLiteral("matched")).value_or(false);
    result.message = optionalString(json, QStringLiteral("message")).value_or(QString());
    return result;
}

ShahkarResult parseShahkarBytes(const QByteArray &bytes) {
    g_lastDecodeThread = QThread::currentThread();
    return parseShahkarJson(utf8Text(bytes));
}

ShahkarResult parseShahkarJson(const QString &text) {
    return ShahkarResult::fromJson(jsonObject(text, QStringLiteral("shahkar: expected object")));
}

IdentityInquiryResult parseIdentityInquiryBytes(const IdentityInquiryBytes &record) {
    g_lastDecodeThread = QThread::currentThread();
    return parseIdentityInquiryRequest({record.includeAvatar, utf8Text(record.bytes)});
}

IdentityInquiryResult parseIdentityInquiryRequest(const IdentityInquiryText &record) {
    // Cutting the portrait first spares the parser a long string nobody will read. If the cut
    // finds nothing to remove, fromJson() still skips the field because it gets the same flag.
    const QString text = record.includeAvatar ? record.text : stripIdentityAvatarField(record.text);
    return IdentityInquiryResult::fromJson(jsonObject(text, QStringLiteral("identity inquiry: expected object")),
                                           record.includeAvatar);
}

// Scans literal by literal for the first member of that name, at any depth.
// `{"a":"x","avatar_base64":"QUJD","b":1}` becomes `{"a":"x","b":1}`. As the last member it leaves
// `{"a":"x",}`, whose comma the final clean-up removes.
QString stripIdentityAvatarField(const QString &text) {
    static const QString key = QStringLiteral("\"avatar_base64\"");
    // The member's name is a string literal of its own followed by a colon, never the end of
    // another literal that happens to hold it (a name ending in an escaped quote and the word).
    qsizetype keyStart = -1;
    for (qsizetype at = 0; at < text.size() && keyStart < 0;) {
        if (text.at(at) != QLatin1Char('"')) {
            ++at;
            continue;
        }
        const qsizetype end = std::min(endOfString(text, at + 1), text.size());
        const qsizetype after = skipBlanks(text, end);
        // The colon tells a member name from a string value with the same text, which is followed
        // by a comma or a closing bracket.
        if (QStringView(text).sliced(at, end - at) == key && after < text.size() && text.at(after) == QLatin1Char(':'))
            keyStart = at;
        // Jumping to the end of the literal keeps the scan outside strings, so each quote it meets
        // opens a new one.
        at = end;
    }
    if (keyStart < 0) return text;
    qsizetype i = skipBlanks(text, keyStart + key.size());
    // The index stands on the colon found above; one step past it and any blanks leads to the
    // value.
    i = skipBlanks(text, i + 1);
    // A null, number or object value is left in place, since only the end of a string can be found
    // without parsing.
    if (i >= text.size() || text.at(i) != QLatin1Char('"')) return text;
    // An unclosed value runs to the end of the text, so everything after the name is cut and the
    // JSON parser then rejects the rest.
    i = skipBlanks(text, endOfString(text, i + 1));
    if (i < text.size() && text.at(i) == QLatin1Char(',')) ++i;
    const qsizetype cutEnd = std::min(i, text.size());
    return cleanJsonTrailingCommas(text.left(keyStart) + text.mid(cutEnd));
}

IdentityApi::IdentityApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

// Not a coroutine itself: the body is built during the call and the task gets its own copy of the
// client pointer, so it does not depend on this object staying alive. The same holds for the three
// methods below.
QCoro::Task<ShahkarResult> IdentityApi::verifyShahkarForSignup(QString nationalId, QString registrationToken) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("registration_token"), registrationToken);
    body.insert(QStringLiteral("national_id"), nationalId);
    return postShahkar(m_dio, QStringLiteral("/api/v1/auth/identity/shahkar"), std::move(body));
}

QCoro::Task<ShahkarResult> IdentityApi::verifyShahkar(QString mobile, QString nationalId) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("national_id"), nationalId);
    body.insert(QStringLiteral("mobile"), mobile);
    // Sent as a constant, so this check always concerns a person.
    body.insert(QStringLiteral("is_company"), false);
    return postShahkar(m_dio, QStringLiteral("/api/v1/users/identity/shahkar"), std::move(body));
}

QCoro::Task<IdentityInquiryResult> IdentityApi::inquireForSignup(QString birthDate, QString nationalId,
                                                                 QString registrationToken) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("registration_token"), registrationToken);
    body.insert(QStringLiteral("national_id"), nationalId);
    body.insert(QStringLiteral("birth_date"), birthDate);
    // True keeps the portrait in the result, so this answer is often large enough for the worker
    // thread.
    return postInquiry(m_dio, QStringLiteral("/api/v1/auth/identity/inquiry"), std::move(body), true);
}

QCoro::Task<IdentityInquiryResult> IdentityApi::inquireForContact(QString birthDate, QString nationalId) {
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("national_id"), nationalId);
    body.insert(QStringLiteral("birth_date"), birthDate);
    return postInquiry(m_dio, QStringLiteral("/api/v1/users/identity/inquiry"), std::move(body), false);
}

QThread *IdentityApi::lastDecodeThreadForTesting() { return g_lastDecodeThread.load(); }
