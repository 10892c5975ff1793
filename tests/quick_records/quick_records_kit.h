/*
 * Gives a test a local HTTP server and a real QuickTransactionApi talking to it, so a screen runs
 * through its usual network layer and the test can look at the requests that arrived. The
 * constructor wires the two together, folder and record build JSON for scripted answers, and saves
 * reads back what was posted. snackText reads the message shown over a widget's window.
 */
#pragma once

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "shared/widgets/glass_overlay.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QJsonArray>
#include <QJsonObject>

// A stand-in server and a quick record client over it, for the screen tests.
struct QuickRecordsKit {
    StandInServer server;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<QuickTransactionApi> api;

    QuickRecordsKit() {
        // The client is built from the server's address, so the server has to listen first.
        server.listen();
        http = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        api = std::make_shared<QuickTransactionApi>(http);
    }
    std::function<std::shared_ptr<QuickTransactionApi>()> source() {
        // The function holds its own copy of the pointer, so it does not refer back to the kit.
        std::shared_ptr<QuickTransactionApi> a = api;
        return [a] { return a; };
    }
    QList<RecordedRequest> saves() const {
        return server.requestsTo(QStringLiteral("/api/v1/sync/manual/transactions"), "POST");
    }

    static QJsonObject folder(qint64 id, const QString &name, std::optional<qint64> parent = std::nullopt) {
        // A folder without a parent carries an explicit null parent_id, not an absent key.
        return {{QStringLiteral("id"), id},
                {QStringLiteral("name"), name},
                {QStringLiteral("parent_id"), parent ? QJsonValue(*parent) : QJsonValue(QJsonValue::Null)}};
    }
    static QJsonObject record(qint64 localId, const QString &name = QStringLiteral("علی"), qint64 rials = 10000) {
        return {{QStringLiteral("local_id"), localId},
                {QStringLiteral("manual_person_name"), name},
                {QStringLiteral("amount_rials"), rials},
                {QStringLiteral("type"), QStringLiteral("credit")},
                {QStringLiteral("transaction_date"), QStringLiteral("2024-03-05T10:00:00Z")}};
    }
    void answerFolders(const QJsonArray &folders) {
        server.on("GET", "/api/v1/sync/manual/folders",
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("folders"), folders}}));
    }
    void echoSaves() {
        // The posted body comes back under "transaction", so a save gets the record it sent as its
        // answer.
        server.on("POST", "/api/v1/sync/manual/transactions", [](const RecordedRequest &r) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), r.json().toObject()}});
        });
    }
};

// The text of the snack bar now shown in the window of `w`, or empty.
inline QString snackText(QWidget *w) {
    GlassSnackBar *bar = OverlayHost::of(w->window())->currentSnackBar();
    return bar ? bar->message() : QString();
}
