/*
 * Builds the backend a wallet test runs against: an HTTP client and a remote configuration are put
 * into a provider container, and both lead to data the test can edit. Requests go through the
 * client to the local server, whose handlers read the kit's balance and rows when a request
 * arrives, so a test may still change them after construction. The handlers and the configuration
 * closure hold pointers into the kit, so it has to stay at one place in memory while they are in
 * use.
 */
#pragma once

// A registry whose HTTP client talks to a stand-in wallet server, with the remote
// configuration served from a table, a manual clock and a browser that records links.

#include "core/config/remote_config.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "core/utils/url_launcher.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace wallettest {

// Balance and history get their handlers from WalletKit; a test that exports or charges scripts
// those two paths itself.
inline const QString kBalancePath = QStringLiteral("/api/v1/wallet/balance");
inline const QString kHistoryPath = QStringLiteral("/api/v1/wallet/history");
inline const QString kExportPath = QStringLiteral("/api/v1/wallet/history/export");
inline const QString kChargePath = QStringLiteral("/api/v1/wallet/charge/init");

// The browser: records every link and answers as told.
class RecordingLauncher final : public UrlLauncher {
public:
    // One instance is registered at a time, so two launchers must not be alive together: the first
    // one destroyed would clear the registration of the other.
    RecordingLauncher() { UrlLauncher::setInstance(this); }
    ~RecordingLauncher() override { UrlLauncher::setInstance(nullptr); }
    QCoro::Task<bool> open(QUrl url) override {
        // Recorded before the answer, so a link the browser refuses counts too.
        opened.append(url);
        co_return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

// A coroutine with its arguments taken by value: the frame keeps its own copies, so the lookup
// does not depend on the caller's hash or key. A missing key gives nullopt rather than an empty
// string.
inline QCoro::Task<std::optional<QString>> configValue(QHash<QString, QString> values, QString key) {
    const auto it = values.constFind(key);
    if (it == values.constEnd()) co_return std::nullopt;
    co_return std::optional<QString>(it.value());
}

inline QJsonObject txRow(const QString &type, int toman, const QString &description = QString()) {
    QJsonObject row{{QStringLiteral("type"), type},
                    {QStringLiteral("amount_toman"), toman},
                    {QStringLiteral("balance_after_toman"), 1000},
                    {QStringLiteral("created_at"), QStringLiteral("2024-03-19T08:30:00Z")}};
    // Without a description the key is left out of the row, not sent as an empty string.
    if (!description.isEmpty()) row.insert(QStringLiteral("description"), description);
    return row;
}

struct WalletKit {
    AccountStoreFixture store;
    ManualClock clock;
    StandInServer server;
    std::shared_ptr<HttpClient> client;
    ProviderContainer container;
    RecordingLauncher launcher;
    QHash<QString, QString> config;
    // What the server answers: the balance body (status 200 unless `balanceStatus`), every
    // history row (served page by page) with an optional total of its own.
    QJsonObject balance{{QStringLiteral("balance_toman"), 25000}};
    int balanceStatus = 200;
    QList<QJsonObject> rows;
    std::optional<int> total;

    WalletKit() {
        store.emptyAccountsBox();
        server.listen();
        client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        std::shared_ptr<HttpClient> http = client;
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(remoteConfigProvider, [this](Ref &) {
            const QHash<QString, QString> *values = &config;
            return std::make_shared<RemoteConfig>([values](QString key) { return configValue(*values, key); });
        });
        server.on("GET", kBalancePath,
                  [this](const RecordedRequest &) { return ScriptedResponse::json(balance, balanceStatus); });
        server.on("GET", kHistoryPath, [this](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            QJsonArray items;
            // Pages count from 1: with 45 rows and a size of 20, page 3 starts at index 40 and
            // stops at 45, giving five. A missing page parses as 0 and starts below zero, which
            // the i >= 0 test turns into an empty list.
            for (qsizetype i = qsizetype(page - 1) * size; i >= 0 && i < rows.size() && i < qsizetype(page) * size; ++i)
                items.append(rows.at(i));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), total.value_or(int(rows.size()))},
                                                      {QStringLiteral("page"), page},
                                                      {QStringLiteral("page_size"), size}});
        });
    }

    int requestsTo(const QString &path) const { return server.countOf(path); }
};

} // namespace wallettest
