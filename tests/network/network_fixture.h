#pragma once

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/async/outcome.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_id.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/network_error.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace nettest {

using CallOutcome = std::shared_ptr<async_detail::Outcome<HttpResponse>>;

// Starts a call without waiting for it.
inline CallOutcome start(QCoro::Task<HttpResponse> call) {
    auto outcome = std::make_shared<async_detail::Outcome<HttpResponse>>();
    async_detail::driveInto<HttpResponse>(std::move(call), outcome);
    return outcome;
}

inline bool allDone(const QList<CallOutcome> &calls) {
    for (const auto &c : calls)
        if (!c->done) return false;
    return true;
}

// The NetworkError a finished call failed with; a test failure when it did not fail so.
inline NetworkError failureOf(const CallOutcome &call) {
    try {
        call->take();
    } catch (const NetworkError &error) {
        return error;
    } catch (...) {
    }
    return NetworkError(NetworkError::Kind::unknown, QStringLiteral("the call did not fail with a NetworkError"));
}

// The translated text a failed call carries; empty when it carries none.
inline QString appMessageOf(const NetworkError &error) {
    const auto *app = error.causeAs<AppException>();
    return app ? app->message() : QString();
}

// An access token whose payload holds `exp` (seconds since the epoch), unsigned.
inline QString tokenExpiringAt(const QDateTime &when, const QString &tag = QStringLiteral("t")) {
    const QJsonObject payload{{QStringLiteral("exp"), double(when.toSecsSinceEpoch())}, {QStringLiteral("jti"), tag}};
    const QByteArray body = QJsonDocument(payload)
                                .toJson(QJsonDocument::Compact)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(body) + QStringLiteral(".sig");
}

// The shared client as the registry builds it, on a stand-in server, with a manual clock,
// fake connectivity, an in-memory secure storage and a fresh account store. Forced
// sign-outs are recorded instead of navigating.
class NetworkFixture {
public:
    NetworkFixture() {
        ConnectivityService::setInstance(&connectivity);
        DeviceId::resetForTesting();
        serverListening = server.listen();
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        AuthInterceptor::setLoginNavigator([this](const QString &location) { navigations.append(location); });
    }
    ~NetworkFixture() {
        // Lets reads held by a store that never answered run to their end.
        store.secrets.release();
        processEventsFor(5);
        AuthInterceptor::setLoginNavigator({});
        ConnectivityService::setInstance(nullptr);
        DeviceId::resetForTesting();
    }
    NetworkFixture(const NetworkFixture &) = delete;
    NetworkFixture &operator=(const NetworkFixture &) = delete;

    std::shared_ptr<HttpClient> dio() {
        awaitTask(activeAccountProvider.future(container));
        return container.read(dioProvider);
    }

    // Stores one signed-in account, active, with its two tokens.
    void signIn(const QString &hashId, const QString &access, const QString &refresh) {
        auto box = store.emptyAccountsBox();
        box->put(AccountManager::accountsKey,
                 QStringLiteral("[{\"hashId\":\"%1\",\"role\":\"seller\",\"displayName\":\"فروشگاه\","
                                "\"phoneLast4\":\"1234\",\"isLoggedIn\":true,\"lastLoginAt\":null}]")
                     .arg(hashId));
        box->put(AccountManager::activeAccountKey, hashId);
        store.secrets.values.insert(AccountManager::accessKey(hashId), access);
        store.secrets.values.insert(AccountManager::refreshKey(hashId), refresh);
    }

    // Waits (in real time, for the loopback I/O) until every call has ended.
    bool settle(const QList<CallOutcome> &calls) {
        return processEventsUntil([&] { return allDone(calls); });
    }

    ManualClock clock;
    AccountStoreFixture store;
    FakeConnectivity connectivity;
    StandInServer server;
    bool serverListening = false;
    ProviderContainer container;
    QStringList navigations;
};

} // namespace nettest
