#pragma once

// Work that waits between requests, and an account switch at one of its waits: two signed-in
// accounts whose tokens the stand-in server sees, and a switch made the moment the server
// receives a chosen request (so the flow that sent it waits for its answer while the other
// account is active).

#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/stand_in_server.h"

#include "core/account/account_manager.h"
#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"

#include <QObject>

#include <functional>
#include <memory>

// Two local accounts, `first` active; each one's access token is "tok-" and its hash. A
// client given to attach() sends each request with the token of the account it belongs to.
struct TwoSignedInAccounts {
    AccountStoreFixture store;
    QString first;
    QString second;
    std::shared_ptr<AuthInterceptor> auth;

    TwoSignedInAccounts(QString firstHash, QString secondHash, const QString &role,
                        std::shared_ptr<HttpClient> refreshClient)
        : first(std::move(firstHash)), second(std::move(secondHash)),
          auth(std::make_shared<AuthInterceptor>(std::move(refreshClient))) {
        AccountManager &accounts = AccountManager::instance();
        awaitTask(accounts.init());
        for (const QString &hash : {second, first}) {
            awaitTask(accounts.addAccount(QStringLiteral("حساب ") + hash, hash, QStringLiteral("0000"), role));
            awaitTask(accounts.saveTokens(hash, QStringLiteral("tok-") + hash, QStringLiteral("r-") + hash));
        }
    }
    // Every request of `client` (and of the clients stamped from it) passes the token stage.
    void attach(HttpClient &client) const { client.setInterceptors({auth}); }

    static QByteArray bearerOf(const QString &hash) { return QByteArray("Bearer tok-") + hash.toUtf8(); }
    // The requests that went out with that account's token.
    static QList<RecordedRequest> sentAs(const StandInServer &server, const QString &hash) {
        QList<RecordedRequest> sent;
        for (const RecordedRequest &r : server.requests())
            if (r.header("Authorization") == bearerOf(hash)) sent.append(r);
        return sent;
    }
};

// Makes `account` the active one the moment the server receives the `n`-th request
// (counting from 1) that `counts` keeps (every request without one).
class SwitchAtRequest : public QObject {
public:
    SwitchAtRequest(StandInServer &server, QString account, int n,
                    std::function<bool(const RecordedRequest &)> counts = nullptr)
        : m_account(std::move(account)), m_n(n), m_counts(std::move(counts)) {
        connect(&server, &StandInServer::requestReceived, this, [this](const RecordedRequest &r) {
            if (m_counts && !m_counts(r)) return;
            if (++m_seen != m_n) return;
            m_at = r.method + ' ' + r.path.toUtf8();
            runDetached(AccountManager::instance().switchTo(m_account), QStringLiteral("test switch"));
        });
    }
    // Whether the switch was made, and during which request ("POST /api/…").
    bool switched() const { return !m_at.isEmpty(); }
    const QByteArray &during() const { return m_at; }
    int seen() const { return m_seen; }

private:
    QString m_account;
    int m_n;
    std::function<bool(const RecordedRequest &)> m_counts;
    int m_seen = 0;
    QByteArray m_at;
};
