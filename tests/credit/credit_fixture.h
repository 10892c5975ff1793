/*
 * Lets credit tests run providers and screens against scripted HTTP answers. A test builds a
 * CreditFixture, registers replies on its server under the path constants, and hands the container
 * to the screen or provider it checks; requests then travel through the overridden client to that
 * server. The free functions build the JSON bodies those replies carry. The account and seller
 * pointers are shared with the container's overrides, so a test sets them before the providers
 * that use them are read.
 */
#pragma once

#include "core/account/account_providers.h"
#include "core/database/app_database.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/saving_file_dialogs.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace credittest {

// These hold no query string: one reply registered for kEventsPath serves any page number, which a
// handler can read from the request's query.
inline const QString kScorePath = QStringLiteral("/api/v1/credit/score");
inline const QString kEventsPath = QStringLiteral("/api/v1/credit/score/events");
inline const QString kQuestionsPath = QStringLiteral("/api/v1/credit/questions");
inline const QString kAssessmentPath = QStringLiteral("/api/v1/credit/assessment");
inline const QString kStatusPath = QStringLiteral("/api/v1/credit/assessment/transactions/status");
inline const QString kReportPath = QStringLiteral("/api/v1/credit/report/data");

using SavingDialogs = SavingFileDialogs;

// A registry over a stand-in credit service, an in-memory account database and a manual clock.
struct CreditFixture {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    StandInServer server;
    std::shared_ptr<HttpClient> client;
    // Declared before the container, whose override keeps a raw pointer to it. Members are
    // destroyed in reverse order, so the database outlives the container.
    AppDatabase db{AppDatabase::openConnection()};
    ProviderContainer container;
    std::shared_ptr<std::optional<QString>> account = std::make_shared<std::optional<QString>>(QStringLiteral("A"));
    std::shared_ptr<bool> seller = std::make_shared<bool>(false);

    CreditFixture() {
        // The server has to be listening before its baseUrl() is read for the client.
        server.listen();
        client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        std::shared_ptr<HttpClient> http = client;
        AppDatabase *database = &db;
        auto hash = account;
        auto isSeller = seller;
        // The closures capture local copies, not the fixture itself. The account overrides
        // dereference their pointers when they run, so they return what the test last wrote there.
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        container.overrideWith(activeAccountHashProvider, [hash](Ref &) { return *hash; });
        container.overrideWith(activeAccountIsSellerProvider, [isSeller](Ref &) { return *isSeller; });
    }

    std::shared_ptr<CreditApi> api() const { return std::make_shared<CreditApi>(client); }

    void setCache(const QString &score, const QString &grade) {
        awaitTask(db.userSettingsDao().set(CreditDataNotifier::kScoreKey, score));
        awaitTask(db.userSettingsDao().set(CreditDataNotifier::kGradeKey, grade));
    }
    std::optional<QString> cached(const QString &key) { return awaitTask(db.userSettingsDao().get(key)); }

    // The credit state once its load has ended.
    AsyncValue<CreditData> creditData() {
        processEventsUntil([this] { return !container.read(creditDataProvider).isLoading(); });
        return container.read(creditDataProvider);
    }
    std::shared_ptr<ReviewedTransactionIdsNotifier> reviewed() {
        return reviewedTransactionIdsProvider.notifier(container);
    }
};

// Every event has id 1 and the type late_payment whatever its delta, so only description, delta
// and date tell the rows of a list apart.
inline QJsonObject creditEvent(const QString &description, int delta,
                               const QString &date = QStringLiteral("2024-03-01T06:35:00Z")) {
    return QJsonObject{{QStringLiteral("id"), 1},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("delta"), delta},
                       {QStringLiteral("date"), date},
                       {QStringLiteral("event_type"), QStringLiteral("late_payment")}};
}

// History and events that are left out go out as empty arrays, not as missing keys.
inline QJsonObject scoreBody(int score, const QString &grade, const QJsonArray &history = {},
                             const QJsonArray &events = {}) {
    return QJsonObject{{QStringLiteral("score"), score},
                       {QStringLiteral("grade"), grade},
                       {QStringLiteral("history"), history},
                       {QStringLiteral("events"), events}};
}

// Undefined leaves the options key out altogether; a JSON null would still be inserted, as only
// isUndefined() is tested.
inline QJsonObject question(int id, const QString &text, const QJsonValue &options = QJsonValue::Undefined) {
    QJsonObject q{{QStringLiteral("id"), id}, {QStringLiteral("question_fa"), text}};
    if (!options.isUndefined()) q.insert(QStringLiteral("options"), options);
    return q;
}

} // namespace credittest
