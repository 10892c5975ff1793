#pragma once

#include "core/account/account_scope.h"
#include "core/async/outcome.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/signal_service.h"
#include "features/chat/presentation/providers/chat_outbox.h"
#include "support/await_task.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>

#include <memory>

namespace chattest {

// What the Windows credential store accepts per entry; every chat test stores under it.
constexpr int kWindowsEntryLimit = 2560;

// A fresh process for the chat: in-memory secure storage limited like the Windows store, a
// manual clock, key-value boxes in a temporary folder, and no Signal service or cached key
// pair left from before.
class ChatEnvironment {
public:
    ChatEnvironment() {
        secrets.maxValueBytes = kWindowsEntryLimit;
        setAppSecureStorage(secrets.storage());
        KeyValueStore::instance().setHome(boxes.path());
        restartProcess();
    }
    ~ChatEnvironment() {
        restartProcess();
        KeyValueStore::instance().closeAll();
        setAppSecureStorage(std::nullopt);
    }
    ChatEnvironment(const ChatEnvironment &) = delete;
    ChatEnvironment &operator=(const ChatEnvironment &) = delete;

    // What a new start of the application forgets: everything held in memory.
    void restartProcess() {
        {
            // What the process keeps for the signed-in account.
            ProviderContainer scratch;
            AccountScope::dropPerAccount(scratch);
        }
        ChatOutbox::forgetAll();
        SignalService::forgetAllInstances();
        ChatCrypto::forgetCachedKeyPair();
        KeyValueStore::instance().closeAll();
    }

    QHash<QString, QString> valuesWithPrefix(const QString &prefix) const {
        QHash<QString, QString> out;
        for (auto it = secrets.values.begin(); it != secrets.values.end(); ++it)
            if (it.key().startsWith(prefix)) out.insert(it.key(), it.value());
        return out;
    }

    ManualClock clock;
    InMemorySecretStorage secrets;
    QTemporaryDir boxes;
};

// The server's prekey service as the stand-in plays it: each user's published keys (the user
// is named by the bearer token), one one-time prekey handed out per bundle request.
class ChatKeyServer {
public:
    struct Published {
        QJsonObject identity; // registration id, identity key, signed prekey with signature
        QJsonArray oneTime;
    };

    explicit ChatKeyServer(StandInServer &server) : m_server(server) {
        server.on("PUT", "/api/v1/chat/prekeys", [this](const RecordedRequest &r) { return upload(r); });
        server.on("GET", "/api/v1/chat/prekeys/count", [this](const RecordedRequest &r) {
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("count"), published.value(userOf(r)).oneTime.size()}});
        });
        server.on("GET", "/api/v1/chat/prekeys/bundle/*", [this](const RecordedRequest &r) { return bundle(r); });
    }

    static QString userOf(const RecordedRequest &request) {
        return QString::fromUtf8(request.header("Authorization")).remove(QStringLiteral("Bearer "));
    }

    // The API of one user against this server.
    std::shared_ptr<ChatApi> apiFor(const QString &user) const {
        HttpClient::Options options = DioClient::baseOptions(m_server.baseUrl().toString());
        options.headers.append({"Authorization", "Bearer " + user.toUtf8()});
        return std::make_shared<ChatApi>(std::make_shared<HttpClient>(options));
    }

    QHash<QString, Published> published;
    // Uploads are kept, but their answers are lost (the connection drops; the HTTP stack may
    // send the request again on a new connection, which is lost the same way).
    bool dropUploadAnswers = false;
    // Bundles go out with one byte of the signature changed.
    bool tamperSignatures = false;
    // Bundles are answered this much later (on the test's clock); the key is handed out at once.
    std::chrono::milliseconds bundleDelay{0};
    QList<QJsonObject> uploads;

private:
    ScriptedResponse upload(const RecordedRequest &request) {
        const QJsonObject body = request.json().toObject();
        uploads.append(body);
        Published &p = published[userOf(request)];
        // A new identity makes the keys published under the old one useless.
        if (p.identity.value(QStringLiteral("identity_key")) != body.value(QStringLiteral("identity_key")))
            p.oneTime = QJsonArray();
        p.identity = body;
        p.identity.remove(QStringLiteral("one_time_prekeys"));
        for (const QJsonValue &key : body.value(QStringLiteral("one_time_prekeys")).toArray()) p.oneTime.append(key);
        if (dropUploadAnswers) {
            ScriptedResponse lost;
            lost.dropConnection = true;
            return lost;
        }
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }

    ScriptedResponse bundle(const RecordedRequest &request) {
        const QString user = request.path.section(QLatin1Char('/'), -1);
        if (!published.contains(user))
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no keys")}}, 404);
        Published &p = published[user];
        QJsonObject out = p.identity;
        if (tamperSignatures) {
            QByteArray signature =
                QByteArray::fromBase64(out.value(QStringLiteral("signed_prekey_signature")).toString().toLatin1());
            signature[5] = char(signature.at(5) ^ 0x01);
            out.insert(QStringLiteral("signed_prekey_signature"), QString::fromLatin1(signature.toBase64()));
        }
        if (!p.oneTime.isEmpty()) {
            out.insert(QStringLiteral("one_time_prekey"), p.oneTime.first());
            p.oneTime.removeFirst();
        } else {
            out.insert(QStringLiteral("one_time_prekey"), QJsonValue::Null);
        }
        return ScriptedResponse::json(out).after(bundleDelay);
    }

    StandInServer &m_server;
};

// Starts a task without waiting for it.
template<typename T>
std::shared_ptr<async_detail::Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::driveInto<T>(std::move(task), outcome);
    return outcome;
}

// The error text a task failed with; empty when it did not fail.
template<typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace chattest
