#include "core/auth/session_checker.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/auth/auth_session.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

struct SessionCache {
    bool filled = false;
    std::optional<QString> accountId;
    QDateTime at;
};

SessionCache &cache() {
    static SessionCache c;
    return c;
}

void remember(std::optional<QString> accountId) {
    cache() = SessionCache{true, std::move(accountId), Clock::instance().now()};
}

// One answer of the probe client: the HTTP status, or 0 when no answer came.
struct ProbeAnswer {
    int status = 0;
    QByteArray body;
};

constexpr auto kConnectTimeout = 5s;
constexpr auto kReceiveTimeout = 15s;

QUrl endpoint(const QUrl &base, const QString &path) {
    QString root = base.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return QUrl(root + path, QUrl::StrictMode);
}

// GET on a client of its own: only the bearer header, no other stage.
QCoro::Task<ProbeAnswer> probeGet(QUrl base, QString token, QString path) {
    QNetworkAccessManager manager;
    QNetworkRequest request(endpoint(base, path));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + token.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QNetworkReply *r = reply.get();

    // Connect phase until the request is out, then the receive limit between arrivals.
    auto timer = Clock::instance().createTimer();
    timer->setSingleShot(true);
    ClockTimer *t = timer.get();
    QObject::connect(t, &ClockTimer::timeout, r, &QNetworkReply::abort);
    QObject::connect(r, &QNetworkReply::requestSent, t, [t] { t->start(kReceiveTimeout); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, t, [t] { t->start(kReceiveTimeout); });
    QObject::connect(r, &QNetworkReply::readyRead, t, [t] { t->start(kReceiveTimeout); });
    t->start(kConnectTimeout);

    if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
    t->stop();
    ProbeAnswer answer;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.status = status.toInt();
        answer.body = r->readAll();
    }
    co_return answer;
}

bool blockedBody(const QByteArray &body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value(QStringLiteral("blocked")) == QJsonValue(true);
}

QCoro::Task<SessionValidity> secondProbe(QUrl base, QString token) {
    const ProbeAnswer a = co_await probeGet(base, token, QStringLiteral("/api/v1/auth/linked-accounts"));
    if (a.status == 401) co_return SessionValidity::invalid;
    co_return SessionValidity::offline;
}

SessionValidity readProfile(const QByteArray &body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return SessionValidity::valid;
    const QJsonObject o = doc.object();
    const QJsonValue hash = o.value(QStringLiteral("hash_id"));
    const QJsonValue status = o.value(QStringLiteral("status"));
    if (!hash.isString() && !hash.isNull() && !hash.isUndefined())
        throw std::runtime_error("profile hash_id is not text");
    if (!status.isString() && !status.isNull() && !status.isUndefined())
        throw std::runtime_error("profile status is not text");
    const QString hashId = hash.toString().trimmed();
    const QString state = status.toString().toLower();
    if (hashId.isEmpty() || state == QStringLiteral("blocked") || state == QStringLiteral("deleted") ||
        state == QStringLiteral("inactive"))
        return SessionValidity::invalid;
    return SessionValidity::valid;
}

} // namespace

QCoro::Task<SessionValidity> SessionChecker::probe(QUrl baseUrl, QString accessToken) {
    const ProbeAnswer a = co_await probeGet(baseUrl, accessToken, QStringLiteral("/api/v1/users/profile"));
    if (a.status == 401 || a.status == 404) co_return co_await secondProbe(baseUrl, accessToken);
    if (a.status == 403 && blockedBody(a.body)) co_return SessionValidity::invalid;
    if (a.status >= 200 && a.status < 300) co_return readProfile(a.body);
    co_return SessionValidity::offline;
}

QCoro::Task<bool> SessionChecker::isSessionValid(QUrl baseUrl) {
    const auto token = co_await AuthSession::accessToken();
    if (!token) co_return false;
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    const auto activeId = accounts.activeAccountId();
    const SessionCache &c = cache();
    if (c.filled && c.accountId == activeId && c.at.msecsTo(Clock::instance().now()) < cacheSeconds * 1000)
        co_return true;
    switch (co_await probe(baseUrl, *token)) {
    case SessionValidity::valid:
        remember(activeId);
        co_return true;
    case SessionValidity::invalid:
        reset();
        co_return false;
    case SessionValidity::offline:
        co_return true;
    }
    co_return true;
}

QCoro::Task<void> SessionChecker::markValid() {
    auto &accounts = AccountManager::instance();
    co_await accounts.init();
    remember(accounts.activeAccountId());
}

void SessionChecker::markValidAfterLogin(const QString &hashId) { remember(hashId); }

void SessionChecker::reset() { cache() = SessionCache{}; }
