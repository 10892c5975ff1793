#include "app/app_redirect.h"
#include "app/app_router.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/key_value_store.h"
#include "shared/navigation/router.h"
#include "support/expiring_token.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Waits for the redirect to finish. An empty optional means that the location is accepted as it
// is.
std::optional<QString> redirectOf(const QString &location) {
    return QCoro::waitFor(AppRedirect::redirect(RouterState::fromLocation(location)));
}

// Stands for an empty optional in comparisons and in the data tables. It doesn't begin with a
// slash, so it can't be confused with a path.
const QString kNoRedirect = QStringLiteral("<stay>");

QString shown(const std::optional<QString> &r) { return r.value_or(kNoRedirect); }

} // namespace

class AppRedirectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Tests write to its values directly and use its reads counter to prove that a decision was
    // made without touching storage.
    std::unique_ptr<InMemorySecretStorage> m_secrets;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<ManualClock> m_clock;

    // A signed-in seller account "h1" with a stored access token.
    void signIn(const QString &hashId = QStringLiteral("h1"), const QString &role = QStringLiteral("seller")) {
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        // The stored list is read and extended, so a second call adds an account instead of
        // replacing the first; the account added last becomes the active one. A missing list reads
        // as an empty array.
        QJsonArray list =
            QJsonDocument::fromJson(box->get(AccountManager::accountsKey).value_or(QString()).toUtf8()).array();
        list.append(QJsonObject{{"hashId", hashId}, {"role", role}, {"displayName", "name"}, {"isLoggedIn", true}});
        box->put(AccountManager::accountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        box->put(AccountManager::activeAccountKey, hashId);
        // The token contains the account's id, so a request's Authorization header shows which
        // account it was sent for: "Bearer token-h2" for h2.
        m_secrets->values.insert(AccountManager::accessKey(hashId), QStringLiteral("token-") + hashId);
        m_secrets->values.insert(AccountManager::refreshKey(hashId), QStringLiteral("refresh-") + hashId);
    }

    // Scripts the server's answer to the session check. A test that doesn't call this, or script
    // the path itself, has no profile answer prepared.
    void answerProfile(const QJsonObject &body, int status = 200) {
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"), ScriptedResponse::json(body, status));
    }

    // Counts since the server was created, so the numbers add up over a whole test.
    int probes() const { return m_server->countOf(QStringLiteral("/api/v1/users/profile")); }

private Q_SLOTS:
    // The new home directory is set before the account manager is closed, so accounts from an
    // earlier test aren't carried into this one. The base URL is copied into the lambda because
    // the source is called later, during the redirects.
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        KeyValueStore::instance().setHome(m_home->path());
        AccountManager::instance().closeForTesting();
        m_secrets = std::make_unique<InMemorySecretStorage>();
        setAppSecureStorage(m_secrets->storage());
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->listen());
        const QUrl base = m_server->baseUrl();
        AppRedirect::setApiBaseUrlSource([base] { return base; });
        AppRedirect::resetCache();
        SessionChecker::reset();
        m_clock = std::make_unique<ManualClock>();
    }

    // Takes things down from the users to what they use: the storage override goes before
    // m_secrets, and the key-value store is closed before the temporary directory holding its
    // files is deleted.
    void cleanup() {
        m_clock.reset();
        AppRedirect::setApiBaseUrlSource({});
        setAppSecureStorage(std::nullopt);
        m_server.reset();
        m_secrets.reset();
        AccountManager::instance().closeForTesting();
        KeyValueStore::instance().closeAll();
        m_home.reset();
    }

    // No row has a token or a pending registration, so only public paths are accepted. A public
    // path also covers what lies below it, but only at a slash: "/settings/terms/v2" stays,
    // "/settings/termsx" goes to "/landing".
    void publicAndSignInPaths_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        QTest::newRow("login") << "/login?signup=1" << kNoRedirect;
        QTest::newRow("root") << "/" << kNoRedirect;
        QTest::newRow("landing") << "/landing" << kNoRedirect;
        QTest::newRow("terms") << "/settings/terms" << kNoRedirect;
        QTest::newRow("below terms") << "/settings/terms/v2" << kNoRedirect;
        QTest::newRow("terms prefix is not public") << "/settings/termsx"
                                                    << "/landing";
        QTest::newRow("charge result") << "/charge-result?status=ok" << kNoRedirect;
        QTest::newRow("role selection without token") << "/role-selection"
                                                      << "/landing";
        QTest::newRow("profile setup, nothing pending") << "/profile-setup"
                                                        << "/landing";
        QTest::newRow("seller page without token") << "/seller/home"
                                                   << "/landing";
        QTest::newRow("wallet without token") << "/settings/wallet"
                                              << "/landing";
    }

    void publicAndSignInPaths() {
        QFETCH(QString, location);
        QFETCH(QString, expected);
        QCOMPARE(shown(redirectOf(location)), expected);
        // Without a token there is nothing to ask about, so these decisions are made without the
        // server.
        QCOMPARE(probes(), 0);
    }

    // The sign-in page is accepted before any secret is looked up, so slow or failing storage
    // can't hold it up.
    void loginReadsNothing() {
        QCOMPARE(shown(redirectOf(QStringLiteral("/login"))), kNoRedirect);
        QCOMPARE(m_secrets->reads, 0);
    }

    void pendingRegistrationGuardsSignUpPages() {
        m_secrets->values.insert(QStringLiteral("tessaro_pending_registration_token"), QStringLiteral("reg"));
        QCOMPARE(shown(redirectOf(QStringLiteral("/role-selection"))), kNoRedirect);
        QCOMPARE(shown(redirectOf(QStringLiteral("/profile-setup?role=seller"))), kNoRedirect);
        // A token stored as an empty string counts as no token.
        m_secrets->values.insert(QStringLiteral("tessaro_pending_registration_token"), QString());
        QCOMPARE(shown(redirectOf(QStringLiteral("/role-selection"))), QStringLiteral("/landing"));
    }

    // A phone without a registration token means the code step is still to be done, so the user
    // goes back to it. The plus sign must be written as %2B, because in a query a bare plus can be
    // read as a space.
    void profileSetupFallsBackToOtpWithEncodedPhone() {
        m_secrets->values.insert(QStringLiteral("tessaro_pending_registration_phone"), QStringLiteral("+989121234567"));
        QCOMPARE(shown(redirectOf(QStringLiteral("/profile-setup"))), QStringLiteral("/otp?phone=%2B989121234567"));
        QCOMPARE(shown(redirectOf(QStringLiteral("/profile-setup/extra"))),
                 QStringLiteral("/otp?phone=%2B989121234567"));
    }

    // The stored role isn't enough by itself: with no account signed in, the pending phone decides
    // and leads to the code page. Once an account is signed in the same location is accepted, and
    // still without a request to the server.
    void secondAccountRolePassesOnlyWhileSignedIn() {
        m_secrets->values.insert(QStringLiteral("tessaro_second_account_role"), QStringLiteral("buyer"));
        m_secrets->values.insert(QStringLiteral("tessaro_pending_registration_phone"), QStringLiteral("09121234567"));
        QCOMPARE(shown(redirectOf(QStringLiteral("/profile-setup"))), QStringLiteral("/otp?phone=09121234567"));
        signIn();
        QCOMPARE(shown(redirectOf(QStringLiteral("/profile-setup"))), kNoRedirect);
        QCOMPARE(probes(), 0);
    }

    void confirmedSessionIsCheckedOncePerArea() {
        signIn();
        answerProfile({{"hash_id", "h1"}, {"status", "active"}});
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), kNoRedirect);
        QCOMPARE(probes(), 1);
        QCOMPARE(AppRedirect::lastCheckedArea(), QStringLiteral("/seller"));
        QCOMPARE(AppRedirect::lastCheckedAccountId(), QStringLiteral("h1"));
        // Taken after the first check, so the comparisons that follow count only the reads made by
        // later redirects.
        const int readsAfterCheck = m_secrets->reads;
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/contacts/abc"))), kNoRedirect);
        QCOMPARE(m_secrets->reads, readsAfterCheck); // same area: no storage read, no probe
        QCOMPARE(probes(), 1);
        // Another area checks again; the session checker still remembers the account.
        QCOMPARE(shown(redirectOf(QStringLiteral("/buyer/home"))), kNoRedirect);
        QVERIFY(m_secrets->reads > readsAfterCheck);
        // Still one request: the new area made AppRedirect read the storage again, but
        // SessionChecker had already confirmed h1.
        QCOMPARE(probes(), 1);
        // After 91 seconds SessionChecker's confirmation has run out, so the next new area sends a
        // second request.
        m_clock->advance(91s);
        QCOMPARE(shown(redirectOf(QStringLiteral("/credit"))), kNoRedirect);
        QCOMPARE(probes(), 2);
        // A public location empties the cache.
        QCOMPARE(shown(redirectOf(QStringLiteral("/landing"))), kNoRedirect);
        QCOMPARE(AppRedirect::lastCheckedArea(), QString());
    }

    // The area stays "/seller" and only the active account changes. The remembered area must
    // therefore count only together with its account; otherwise h2 would pass on h1's check.
    void accountSwitchChecksAgainInSameArea() {
        signIn();
        answerProfile({{"hash_id", "h1"}});
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), kNoRedirect);
        signIn(QStringLiteral("h2"));
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/contacts"))), kNoRedirect);
        QCOMPARE(probes(), 2);
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/users/profile")).last().header("Authorization"),
                 QByteArray("Bearer token-h2"));
    }

    // The account changes while the server is asked about the previous one: that answer
    // vouches for nobody now active, so the next page of the area asks again.
    void checkEndingAfterAnAccountSwitchIsNotRemembered() {
        signIn();
        // The answer is held back until the manual clock has moved two seconds, which leaves room
        // for the account switch in between.
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"),
                     ScriptedResponse::json(QJsonObject{{"hash_id", "h1"}}).after(2s));
        auto task = AppRedirect::redirect(RouterState::fromLocation(QStringLiteral("/seller/home")));
        // The switch must come after the request has reached the server; earlier, the check would
        // simply start with h2.
        QVERIFY(processEventsUntil([&] { return probes() == 1; }));
        signIn(QStringLiteral("h2"));
        m_clock->advance(2s);
        QCOMPARE(shown(QCoro::waitFor(task)), kNoRedirect);
        // The page is let through, but no account is remembered as checked.
        QCOMPARE(AppRedirect::lastCheckedAccountId(), QString());
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"),
                     ScriptedResponse::json(QJsonObject{{"hash_id", "h2"}}));
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/contacts"))), kNoRedirect);
        // Same area as before, yet a second request goes out, because the first check left nothing
        // in the cache. This time h2's token is sent and h2 is remembered.
        QCOMPARE(probes(), 2);
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/users/profile")).last().header("Authorization"),
                 QByteArray("Bearer token-h2"));
        QCOMPARE(AppRedirect::lastCheckedAccountId(), QStringLiteral("h2"));
    }

    // A slow check of a page left behind does not bring that page back over the one shown since.
    void slowCheckOfAnAbandonedPageChangesNothing() {
        signIn();
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"),
                     ScriptedResponse::json(QJsonObject{{"hash_id", "h1"}}).after(2s));
        auto router = createAppRouter();
        router->setGlobalRedirect(appRedirect);
        // Started without waiting, so the navigation is still held by its check when the next one
        // begins.
        router->go(QStringLiteral("/seller/home"));
        QVERIFY(processEventsUntil([&] { return probes() == 1; }));
        // "/landing" is public, so this navigation finishes without waiting for the profile
        // answer.
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/landing"))));
        m_clock->advance(2s);
        // Waits until the late check has really ended. Comparing the location sooner would pass
        // even if the old page were about to return.
        QVERIFY(processEventsUntil([&] { return router->pendingNavigations() == 0; }));
        QCOMPARE(router->currentLocation(), QStringLiteral("/landing"));
    }

    // The rows are the answers that end a session. A 200 can refuse as well, with a blocked status
    // or with a hash id that is only spaces. A 403 needs blocked set to true, and a 401 ends the
    // session here with linked-accounts also answering 401 and the refresh being refused.
    void refusedSessionRemovesEveryAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("linkedStatus");
        QTest::newRow("blocked status") << 200 << QJsonObject{{"hash_id", "h1"}, {"status", "Blocked"}} << 200;
        QTest::newRow("empty hash id") << 200 << QJsonObject{{"hash_id", "  "}} << 200;
        QTest::newRow("403 blocked") << 403 << QJsonObject{{"blocked", true}} << 200;
        QTest::newRow("401 twice, the refresh refused") << 401 << QJsonObject{} << 401;
    }

    void refusedSessionRemovesEveryAccount() {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(int, linkedStatus);
        // h0 is signed in first, so h1 is the active account and the one being checked. Refusing
        // h1 must remove h0 too.
        signIn(QStringLiteral("h0"), QStringLiteral("buyer"));
        signIn();
        m_secrets->values.insert(QStringLiteral("tessaro_access_token"), QStringLiteral("legacy"));
        m_secrets->values.insert(QStringLiteral("tessaro_pending_registration_phone"), QStringLiteral("0912"));
        answerProfile(body, status);
        m_server->on("GET", QStringLiteral("/api/v1/auth/linked-accounts"),
                     ScriptedResponse::json(QJsonObject{}, linkedStatus));
        m_server->on("POST", QStringLiteral("/api/v1/auth/refresh"),
                     ScriptedResponse::json(QJsonObject{{"detail", "refresh token revoked"}}, 401));
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), QStringLiteral("/landing"));
        auto &accounts = AccountManager::instance();
        QVERIFY(accounts.accounts().isEmpty());
        QCOMPARE(accounts.activeAccountId(), std::nullopt);
        // Covers the tokens of both accounts, the access token stored without an account id, and
        // the phone of an unfinished registration, so nothing is left from which a later redirect
        // could take up a session.
        for (const QString key : {"tessaro_access_h1", "tessaro_refresh_h1", "tessaro_access_h0",
                                  "tessaro_access_token", "tessaro_pending_registration_phone"})
            QVERIFY2(!m_secrets->values.contains(key), qPrintable(key));
        QCOMPARE(AppRedirect::lastCheckedArea(), QString());
    }

    // The seller's access token expired an hour ago; the server takes only the token its
    // refresh hands out. The check before a page of another area renews the token through
    // the application's one refresh path and asks with the new one; only the server's
    // refusal of the refresh ends the session, and a refresh that cannot be done leaves the
    // user signed in, every account kept.
    void anExpiredAccessTokenIsRenewedBeforeTheCheckDecides_data() {
        QTest::addColumn<int>("refreshStatus"); // 0: the refresh cannot be reached
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("refresh answers") << 200 << false;
        QTest::newRow("refresh answers 503") << 503 << false;
        QTest::newRow("refresh unreachable") << 0 << false;
        QTest::newRow("refresh refused") << 401 << true;
    }
    void anExpiredAccessTokenIsRenewedBeforeTheCheckDecides() {
        QFETCH(int, refreshStatus);
        QFETCH(bool, sessionEnds);
        ProviderContainer container;
        const QString base = m_server->baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        AppContainer::instance().container = &container;
        // AppContainer keeps a plain pointer to a local object. The guard clears it on each way
        // out, including the early return of a failed QCOMPARE, and as it is declared after the
        // container it runs before the container is destroyed.
        const auto leave = qScopeGuard([] { AppContainer::instance().container = nullptr; });

        signIn(QStringLiteral("h0"), QStringLiteral("buyer"));
        signIn();
        // Both expiry times are counted from the manual clock, one hour back and one hour ahead,
        // so the result doesn't depend on the real date.
        const QString expired = accessTokenExpiringAt(m_clock->nowUtc().addSecs(-3600), QStringLiteral("old"));
        const QString fresh = accessTokenExpiringAt(m_clock->nowUtc().addSecs(3600), QStringLiteral("new"));
        m_secrets->values.insert(AccountManager::accessKey(QStringLiteral("h1")), expired);
        const QByteArray accepted = "Bearer " + fresh.toUtf8();
        // Makes a handler that answers with the body only when the request carries the renewed
        // token and with 401 otherwise. The inner lambda copies both values, because it is called
        // after this one has returned.
        const auto onlyFresh = [accepted](const QJsonObject &body) {
            return [accepted, body](const RecordedRequest &r) {
                if (r.header("Authorization") == accepted) return ScriptedResponse::json(body);
                return ScriptedResponse::json(QJsonObject{{"detail", "token expired"}}, 401);
            };
        };
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"),
                     onlyFresh(QJsonObject{{"hash_id", "h1"}, {"status", "active"}}));
        m_server->on("GET", QStringLiteral("/api/v1/auth/linked-accounts"), onlyFresh(QJsonObject{}));
        ScriptedResponse refresh = ScriptedResponse::json(QJsonObject{{"access_token", fresh}}, refreshStatus);
        // Only a 200 hands out a token. For 503 and 401 the body is a plain refusal text, and for
        // 0 the connection is dropped, so no status reaches the client.
        if (refreshStatus != 200) refresh = ScriptedResponse::json(QJsonObject{{"detail", "no"}}, refreshStatus);
        if (refreshStatus == 0) refresh.dropConnection = true;
        m_server->on("POST", QStringLiteral("/api/v1/auth/refresh"), refresh);

        const QString expected = sessionEnds ? QStringLiteral("/landing") : kNoRedirect;
        // With a 503 or a dropped connection the check itself has only seen 401 answers, yet the
        // user stays: an expired token without a decided refresh isn't a refusal.
        QCOMPARE(shown(redirectOf(QStringLiteral("/chat/room/12"))), expected);

        QVERIFY(m_server->countOf(QStringLiteral("/api/v1/auth/refresh")) > 0);
        // The refresh must use the active account's own refresh token, not the one of h0.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/auth/refresh")).first().json()["refresh_token"],
                 QJsonValue(QStringLiteral("refresh-h1")));
        auto &accounts = AccountManager::instance();
        QCOMPARE(accounts.accounts().size(), sessionEnds ? 0 : 2);
        // Nothing is left to compare once the accounts are gone; the lines that follow are about a
        // session that goes on.
        if (sessionEnds) return;
        QCOMPARE(accounts.activeAccountId(), std::optional<QString>(QStringLiteral("h1")));
        QVERIFY(m_secrets->values.contains(AccountManager::refreshKey(QStringLiteral("h1"))));
        QVERIFY(m_secrets->values.contains(AccountManager::accessKey(QStringLiteral("h0"))));
        if (refreshStatus != 200) return;
        // The check asked with the renewed token, which is stored.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/users/profile")).last().header("Authorization"),
                 accepted);
        // Had the new token only been used and not stored, the next request would start with the
        // expired one again.
        QCOMPARE(m_secrets->values.value(AccountManager::accessKey(QStringLiteral("h1"))), fresh);
    }

    // These answers neither confirm nor refuse the session. A linkedStatus of 0 means that the row
    // prepares no answer for linked-accounts.
    void unconfirmedSessionPasses_data() {
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<int>("linkedStatus");
        QTest::newRow("server error") << 500 << 0;
        QTest::newRow("profile 404, linked 200") << 404 << 200;
        QTest::newRow("403 without blocked") << 403 << 0;
    }

    void unconfirmedSessionPasses() {
        QFETCH(int, profileStatus);
        QFETCH(int, linkedStatus);
        signIn();
        answerProfile({{"detail", "x"}}, profileStatus);
        if (linkedStatus)
            m_server->on("GET", QStringLiteral("/api/v1/auth/linked-accounts"),
                         ScriptedResponse::json(QJsonObject{}, linkedStatus));
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), kNoRedirect);
        QVERIFY(!AccountManager::instance().accounts().isEmpty());
        // Not confirmed, so the session checker asks again next time.
        AppRedirect::resetCache();
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), kNoRedirect);
        // The second request shows that an unconfirmed pass isn't remembered by SessionChecker.
        // After a confirmed one, a new check within its period sends none, as the "/buyer/home"
        // step shows in confirmedSessionIsCheckedOncePerArea.
        QCOMPARE(probes(), 2);
    }

    void unreachableServerKeepsTheUserWhereHeWas() {
        signIn();
        // The account is stored before the server stops listening, so the check has a token to ask
        // with and fails on the connection itself. Such a failure must not sign the user out or
        // delete tokens.
        m_server->close();
        QCOMPARE(shown(redirectOf(QStringLiteral("/seller/home"))), kNoRedirect);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(QStringLiteral("h1")));
        QVERIFY(m_secrets->values.contains(QStringLiteral("tessaro_access_h1")));
    }

    void silentServerTimesOutAsUnreachable() {
        signIn();
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"), ScriptedResponse::silence());
        auto task = AppRedirect::redirect(RouterState::fromLocation(QStringLiteral("/seller/home")));
        // The request has to be on its way before the clock moves, so that its timeout is already
        // running.
        QVERIFY(processEventsUntil([&] { return probes() == 1; }));
        // Sixteen seconds on the manual clock are enough to pass the request's timeout, with no
        // real waiting. The result is the same as for a server that can't be reached.
        m_clock->advance(16s);
        const auto result = QCoro::waitFor(task);
        QCOMPARE(shown(result), kNoRedirect);
    }

    // Runs the guard as the router's global redirect instead of calling it directly. The
    // navigation still counts as successful although it ends at "/landing" and not at the page
    // asked for.
    void routerSendsSignedOutUserToLanding() {
        auto router = createAppRouter();
        router->setGlobalRedirect(appRedirect);
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/seller/home"))));
        QCOMPARE(router->currentLocation(), QStringLiteral("/landing"));
    }
};

TESSARO_TEST(AppRedirectTest)
#include "app_redirect_test.moc"
