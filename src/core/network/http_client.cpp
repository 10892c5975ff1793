#include "core/network/http_client.h"

#include "core/errors/error_texts.h"
#include "core/network/inquiry_request.h"
#include "core/network/reply_watch.h"
#include "core/storage/app_secret_storage.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstring>

QCoro::Task<RequestStep> HttpInterceptor::onRequest(RequestOptions options) {
    co_return RequestStep::next(std::move(options));
}

QCoro::Task<ErrorStep> HttpInterceptor::onError(NetworkError error, RequestOptions) {
    co_return ErrorStep::next(std::move(error));
}

namespace {

bool carriesBody(const QByteArray &method) {
    return method != "GET" && method != "HEAD" && method != "DELETE" && method != "OPTIONS";
}

NetworkError::Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::OperationCanceledError: return NetworkError::Kind::cancel;
    case QNetworkReply::ContentReSendError: // the connection closed and the body cannot go again
        return NetworkError::Kind::connectionError;
    case QNetworkReply::SslHandshakeFailedError: return NetworkError::Kind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return NetworkError::Kind::connectionError;
    default: return NetworkError::Kind::unknown;
    }
}

NetworkError::Kind kindOf(ReplyWatch::Phase phase) {
    switch (phase) {
    case ReplyWatch::Phase::connect: return NetworkError::Kind::connectionTimeout;
    case ReplyWatch::Phase::send: return NetworkError::Kind::sendTimeout;
    case ReplyWatch::Phase::receive: break;
    }
    return NetworkError::Kind::receiveTimeout;
}

NetworkError failure(NetworkError::Kind kind, const QString &message, const RequestOptions &request) {
    NetworkError error(kind, message);
    error.withRequest(QString::fromLatin1(request.method), request.uri());
    return error;
}

// Whether a request that failed may still have reached the server: anything but a failure
// to make the connection at all.
bool mayHaveArrived(const ReplyWatch &watch, QNetworkReply::NetworkError error) {
    if (watch.sendingBegan()) return true;
    if (watch.timedOut()) return false; // the connection never stood
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return false;
    default: return true;
    }
}

// Whether a request is sent at most once: anything not safe to repeat, and every paid
// inquiry (some of which are reads the server charges for).
bool sentOnce(const RequestOptions &request) {
    return !request.safeToRepeat() || isInquiryApiPath(request.uri().path());
}

// The failure of a request after it was handed to the connection: for a request that is not
// safe to repeat and may have reached the server, its outcome is unknown.
NetworkError lost(NetworkError::Kind kind, const QString &message, const RequestOptions &request,
                  const ReplyWatch &watch, QNetworkReply::NetworkError error) {
    NetworkError failed = failure(kind, message, request);
    if (sentOnce(request) && mayHaveArrived(watch, error)) failed.withOutcomeUnknown();
    return failed;
}

// A 502 or 504 that is not the API's own answer (a page of the gateway in front of it, or no
// body at all): the gateway lost the API's answer or gave up waiting for it, which may come
// after the API acted. The API's own answers carry a JSON object.
bool gatewayLostTheAnswer(int status, const QByteArray &body) {
    if (status != 502 && status != 504) return false;
    return !QJsonDocument::fromJson(body).isObject();
}

// The body of a request that is not safe to repeat, handed out once. Qt's HTTP layer sends a
// request again on a new connection, by itself, when the connection closed before any byte of
// the answer came; it rewinds the body first. This body refuses to rewind, so the layer ends
// the reply with an error instead (ContentReSendError) and the caller hears of it.
class SendOnceBody : public QIODevice {
public:
    SendOnceBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override { return position == pos() && QIODevice::seek(position); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 from = pos();
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - from);
        if (count <= 0) return 0;
        std::memcpy(data, m_bytes.constData() + from, size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

bool declaresJson(const QNetworkReply *reply) {
    return reply->header(QNetworkRequest::ContentTypeHeader)
        .toString()
        .contains(QLatin1String("json"), Qt::CaseInsensitive);
}

// Qt now and then finishes a reply whose connection closed halfway through a body of
// announced length without any error; what came is then shorter than the head said.
// (A compressed body is measured after Qt unpacks it, so its length says nothing here.)
bool cutShort(const QNetworkReply *reply, const RequestOptions &request, qsizetype received) {
    if (request.method == "HEAD") return false;
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return false;
    bool known = false;
    const qlonglong announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    return known && received < announced;
}

// A finished reply's body is copied at most this many bytes at a time between two turns of
// the event loop.
constexpr qint64 kBodyPiece = 128 * 1024;

// The body of a finished reply; empty when the reply was deleted meanwhile. A large body is
// copied a piece at a time, with the event loop running in between: on some machines the
// first read of memory another thread wrote, or the first write to freshly mapped memory,
// costs many times the copy itself (tens of milliseconds for a few megabytes).
QCoro::Task<QByteArray> readBody(QPointer<QNetworkReply> reply) {
    const qint64 size = reply->bytesAvailable();
    if (size <= kBodyPiece) co_return reply->readAll();
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    qint64 read = 0;
    while (read < size) {
        const qint64 got = reply->read(body.data() + read, std::min(kBodyPiece, size - read));
        if (got <= 0) break;
        read += got;
        if (read == size) break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!reply) co_return QByteArray();
    }
    body.truncate(qsizetype(read));
    co_return body;
}

// Hands the request to the manager, addressed to `address`.
QNetworkReply *dispatch(QNetworkAccessManager &manager, const RequestOptions &request, const QUrl &address) {
    QNetworkRequest wire(address);
    for (const auto &[name, value] : std::as_const(request.headers)) wire.setRawHeader(name, value);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (sentOnce(request)) {
        // Sent at most once, even without a body: the layer would repeat it otherwise.
        wire.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        auto *body = new SendOnceBody(request.body, nullptr);
        QNetworkReply *raw = manager.sendCustomRequest(wire, request.method, body);
        body->setParent(raw);
        return raw;
    }
    if (request.body.isEmpty() && !carriesBody(request.method)) return manager.sendCustomRequest(wire, request.method);
    return manager.sendCustomRequest(wire, request.method, request.body);
}

// A whole 307 or 308 answer to a request sent once: the server did nothing and names where
// the same request goes. The layer follows such an answer only by sending the body again
// from its start, which a body sent once refuses, so the reply ends with ContentReSendError
// after the answer came in full.
bool answeredMove(const QNetworkReply *reply) {
    if (reply->error() != QNetworkReply::ContentReSendError) return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 307 || status == 308;
}

// Where such an answer sends the request when that is on the same server; invalid otherwise.
QUrl moveOnOrigin(const QNetworkReply *reply, const QUrl &from) {
    if (!answeredMove(reply)) return {};
    const QUrl location = from.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    return isSameOrigin(location, from) ? location : QUrl();
}

// One sending of a request: its answer, or where the server moved it.
struct Exchange {
    HttpResponse response;
    QUrl movedTo; // valid: no answer yet; the request goes there
};

// Sends the request to `address` and waits for its answer within the request's phase limits.
// With `followMove`, a move on the same server is handed back instead of being the answer.
QCoro::Task<Exchange> exchange(QPointer<QNetworkAccessManager> manager, RequestOptions request, QUrl address,
                               bool followMove) {
    if (!manager) throw failure(NetworkError::Kind::cancel, QStringLiteral("the HTTP client was closed"), request);
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw failure(NetworkError::Kind::cancel, QStringLiteral("cancelled before sending"), request);

    QNetworkReply *raw = dispatch(*manager, request, address);
    ReplyHolder holder(raw);
    ReplyWatch watch(raw, {*request.connectTimeout, *request.sendTimeout, *request.receiveTimeout},
                     request.cancelToken.get());
    co_await watch.wait();

    if (watch.timedOut())
        throw lost(kindOf(watch.timedOutPhase()), QStringLiteral("the request timed out"), request, watch,
                   QNetworkReply::TimeoutError);
    if (watch.cancelled()) throw failure(NetworkError::Kind::cancel, QStringLiteral("cancelled"), request);
    if (!watch.reply())
        throw failure(NetworkError::Kind::cancel, QStringLiteral("the HTTP client was closed"), request);
    auto reading = readBody(QPointer<QNetworkReply>(watch.reply()));
    const QByteArray payload = co_await std::move(reading);
    QNetworkReply *reply = watch.reply();
    if (!reply) throw failure(NetworkError::Kind::cancel, QStringLiteral("the HTTP client was closed"), request);

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        const QString message = reply->error() == QNetworkReply::ContentReSendError
                                    ? QStringLiteral("the connection closed before any answer came")
                                    : reply->errorString();
        throw lost(kindOf(reply->error()), message, request, watch, reply->error());
    }
    if (followMove) {
        QUrl next = moveOnOrigin(reply, address);
        if (next.isValid()) co_return Exchange{HttpResponse(), std::move(next)};
    }
    // The connection failed after the head arrived (closed halfway through the body): what
    // came is not the answer, whatever its status said. A move that is not followed came
    // whole: it is the server's answer.
    // (A refused redirect also arrives with its status; it is the status's business.)
    if (kindOf(reply->error()) == NetworkError::Kind::connectionError && !answeredMove(reply))
        throw lost(NetworkError::Kind::connectionError, reply->errorString(), request, watch, reply->error());
    if (cutShort(reply, request, payload.size()))
        throw lost(NetworkError::Kind::connectionError,
                   QStringLiteral("the connection closed before the whole answer came"), request, watch,
                   QNetworkReply::RemoteHostClosedError);
    const int status = statusAttribute.toInt();
    const bool accepted = request.validateStatus ? request.validateStatus(status) : (status >= 200 && status <= 299);
    if (!accepted) {
        NetworkError error = failure(NetworkError::Kind::badResponse, reply->errorString(), request);
        error.withResponse(status, payload);
        // A gateway's error after a request sent once says nothing of what the API did.
        if (sentOnce(request) && gatewayLostTheAnswer(status, payload)) error.withOutcomeUnknown();
        throw error;
    }

    HttpResponse response;
    response.statusCode = status;
    response.body = payload;
    response.headers = reply->rawHeaderPairs();
    if (request.bytesResponse) co_return Exchange{std::move(response), QUrl()};
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parse);
    if (parse.error == QJsonParseError::NoError) {
        response.data = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    } else if (!payload.trimmed().isEmpty() && declaresJson(reply)) {
        NetworkError error =
            failure(NetworkError::Kind::unknown, QStringLiteral("the answer is not valid JSON"), request);
        error.withResponse(status, payload);
        throw error;
    }
    co_return Exchange{std::move(response), QUrl()};
}

// Sends one request and waits for its answer. A request sent once that the server moves
// with 307 or 308 on its own origin goes to the new address once, as it is (the server did
// nothing with it); a second move is the answer.
QCoro::Task<HttpResponse> transmit(QPointer<QNetworkAccessManager> manager, RequestOptions request) {
    // Named first: GCC 12 destroys a call's result passed inside a co_await expression twice.
    const QUrl address = request.uri();
    Exchange first = co_await exchange(manager, request, address, true);
    if (!first.movedTo.isValid()) co_return std::move(first.response);
    const QUrl next = first.movedTo;
    Exchange moved = co_await exchange(manager, request, next, false);
    co_return std::move(moved.response);
}

NetworkError asNetworkError(std::exception_ptr thrown, const RequestOptions &request) {
    try {
        std::rethrow_exception(thrown);
    } catch (const NetworkError &error) {
        return error;
    } catch (const SecureStorageError &keyring) {
        // A stage could not read the keyring (a token, the installation id): nothing was
        // sent, and the user is told of the keyring, not of a lost connection.
        NetworkError error = failure(NetworkError::Kind::unknown, QString::fromUtf8(keyring.what()), request);
        error.withCause(std::make_shared<AppException>(ErrorTexts::secureStorageUnavailable()));
        return error;
    } catch (const std::exception &other) {
        return failure(NetworkError::Kind::unknown, QString::fromUtf8(other.what()), request);
    } catch (...) {
    }
    return failure(NetworkError::Kind::unknown, QStringLiteral("request stage failed"), request);
}

// Counts a call while its body runs; the count drops before whoever awaits the call goes on.
class CallCount {
public:
    explicit CallCount(std::shared_ptr<std::atomic<int>> count) : m_count(std::move(count)) { ++*m_count; }
    ~CallCount() { --*m_count; }
    CallCount(const CallCount &) = delete;
    CallCount &operator=(const CallCount &) = delete;

private:
    std::shared_ptr<std::atomic<int>> m_count;
};

// Runs the request hooks, sends, and on failure runs the error hooks. Holds the stages
// and a guarded manager, never the client itself.
QCoro::Task<HttpResponse> runCall(HttpClient::Interceptors stages, QPointer<QNetworkAccessManager> manager,
                                  RequestOptions request, std::shared_ptr<std::atomic<int>> inFlight) {
    const CallCount counted(std::move(inFlight));
    std::exception_ptr thrown;
    for (const auto &stage : std::as_const(stages)) {
        RequestStep step;
        try {
            step = co_await stage->onRequest(request);
        } catch (...) {
            thrown = std::current_exception();
            break;
        }
        if (step.action == RequestStep::Action::resolve) co_return step.response;
        if (step.action == RequestStep::Action::reject) throw *step.error;
        request = std::move(step.options);
    }

    if (!thrown) {
        try {
            co_return co_await transmit(manager, request);
        } catch (...) {
            thrown = std::current_exception();
        }
    }

    NetworkError error = asNetworkError(thrown, request);
    for (const auto &stage : std::as_const(stages)) {
        ErrorStep step;
        try {
            step = co_await stage->onError(error, request);
        } catch (...) {
            continue; // a stage that fails itself leaves the error as it was
        }
        if (step.action == ErrorStep::Action::resolve) co_return step.response;
        error = std::move(*step.error);
    }
    throw error;
}

} // namespace

HttpClient::HttpClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpClient::HttpClient(StampTag, std::shared_ptr<HttpClient> origin, QVariantMap extras)
    : m_options(origin->options()), m_origin(std::move(origin)), m_stamp(std::move(extras)) {
    m_inFlight = m_origin->m_inFlight; // the origin runs the calls
}

std::shared_ptr<HttpClient> HttpClient::stamping(std::shared_ptr<HttpClient> origin, QVariantMap extras) {
    return std::shared_ptr<HttpClient>(new HttpClient(StampTag{}, std::move(origin), std::move(extras)));
}

HttpClient::~HttpClient() = default;

QVariant HttpClient::stampedExtra(const QString &key) const {
    if (m_stamp.contains(key)) return m_stamp.value(key);
    return m_origin ? m_origin->stampedExtra(key) : QVariant();
}

QUrl HttpClient::urlFor(const QString &path, const QUrlQuery &query) const {
    RequestOptions request;
    request.baseUrl = m_options.baseUrl;
    request.path = path;
    request.query = query;
    return request.uri();
}

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions request) {
    if (m_origin) {
        for (auto it = m_stamp.constBegin(); it != m_stamp.constEnd(); ++it)
            if (!request.extra.contains(it.key())) request.extra.insert(it.key(), it.value());
        return m_origin->fetch(std::move(request));
    }
    if (request.baseUrl.isEmpty()) request.baseUrl = m_options.baseUrl;
    request.method = request.method.toUpper();
    // The client's headers first; the request's own replace them.
    const QList<QPair<QByteArray, QByteArray>> own = std::exchange(request.headers, m_options.headers);
    for (const auto &[name, value] : own) request.setHeader(name, value);
    if (!request.connectTimeout) request.connectTimeout = m_options.connectTimeout;
    if (!request.sendTimeout) request.sendTimeout = m_options.sendTimeout;
    if (!request.receiveTimeout) request.receiveTimeout = m_options.receiveTimeout;
    for (const auto &stage : std::as_const(m_interceptors)) stage->onCreate(request);
    return runCall(m_interceptors, QPointer<QNetworkAccessManager>(m_manager), std::move(request), m_inFlight);
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QUrlQuery query) {
    RequestOptions request;
    request.path = std::move(path);
    request.query = std::move(query);
    return fetch(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString path, QUrlQuery query, QByteArray body) {
    RequestOptions request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.query = std::move(query);
    request.body = std::move(body);
    return fetch(std::move(request));
}
