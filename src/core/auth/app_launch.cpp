#include "core/auth/app_launch.h"

#include "core/auth/auth_session.h"
#include "core/connectivity/connectivity_service.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/network/request_options.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"

#include <QJsonObject>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// One answer of a probe: the status with its decoded body, or no response (status 0).
struct ProbeAnswer {
    int status = 0;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
};

// A probe request: a 401 or 403 never refreshes, repeats or signs out, and it has 15 s to
// send and 15 s to receive whatever the client's own limits. HTTP errors become answers (a
// transport failure an answer without status); anything else propagates.
QCoro::Task<ProbeAnswer> probeGet(std::shared_ptr<HttpClient> client, QString path) {
    RequestOptions request;
    request.path = std::move(path);
    request.extra.insert(RequestExtras::skipAuthLogout, true);
    request.sendTimeout = 15s;
    request.receiveTimeout = 15s;
    try {
        const HttpResponse response = co_await client->fetch(std::move(request));
        co_return ProbeAnswer{response.statusCode, response.data};
    } catch (const NetworkError &error) {
        if (!error.hasResponse()) co_return ProbeAnswer{};
        co_return ProbeAnswer{*error.statusCode(), error.responseData()};
    }
}

bool saysBlocked(const QJsonValue &data) {
    return data.isObject() && data.toObject().value(QStringLiteral("blocked")) == QJsonValue(true);
}

// Reads a field that must be a text when present.
QString textField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString()) throw std::runtime_error("the profile's \"" + key.toStdString() + "\" is not a text");
    return value.toString();
}

SessionValidity readProfile(const QJsonValue &data) {
    if (!data.isObject()) return SessionValidity::valid;
    const QJsonObject profile = data.toObject();
    const QString hashId = textField(profile, QStringLiteral("hash_id")).trimmed();
    const QString status = textField(profile, QStringLiteral("status")).toLower();
    if (hashId.isEmpty() || status == QLatin1String("blocked") || status == QLatin1String("deleted") ||
        status == QLatin1String("inactive"))
        return SessionValidity::invalid;
    return SessionValidity::valid;
}

// Asked when the profile is missing or refused: only a refused token proves the session
// over; an answer leaves it unconfirmed.
QCoro::Task<SessionValidity> authTokenStillValid(std::shared_ptr<HttpClient> client) {
    const ProbeAnswer answer = co_await probeGet(client, QStringLiteral("/api/v1/auth/linked-accounts"));
    co_return answer.status == 401 ? SessionValidity::invalid : SessionValidity::offline;
}

} // namespace

QCoro::Task<SessionValidity> checkSessionWithServer(std::shared_ptr<HttpClient> client) {
    const ProbeAnswer answer = co_await probeGet(client, QStringLiteral("/api/v1/users/profile"));
    if (answer.status == 401 || answer.status == 404) co_return co_await authTokenStillValid(client);
    if (answer.status == 403 && saysBlocked(answer.data)) co_return SessionValidity::invalid;
    if (answer.status >= 200 && answer.status <= 299) co_return readProfile(answer.data);
    co_return SessionValidity::offline;
}

QCoro::Task<bool> isDeviceOnline() { co_return ConnectivityService::isConnected(); }

QCoro::Task<AppLaunchDestination> resolveAppLaunch(ProviderContainer *container) {
    const auto route = co_await AuthSession::homeRouteIfLoggedIn();
    if (!route) co_return AppLaunchDestination::landing;
    if (!co_await isDeviceOnline()) co_return AppLaunchDestination::networkRequired;
    const SessionValidity validity = co_await checkSessionWithServer(container->read(dioProvider));
    if (validity == SessionValidity::invalid) {
        co_await AuthSession::clearIncompleteSignup();
        co_return AppLaunchDestination::landing;
    }
    // The chat keys are registered in the background here once the chat exists.
    co_return route->contains(QLatin1String("seller")) ? AppLaunchDestination::sellerHome
                                                       : AppLaunchDestination::buyerHome;
}
