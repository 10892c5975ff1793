/*
 * Runs the static session calls of AuthSession and RegistrationSession against a fake secret store
 * and checks both what they return and which keys they leave behind. A test puts accounts in
 * through the shared AccountManager or writes keys straight into the fixture's `secrets.values`
 * map, waits for one task at a time with awaitTask, then looks into the same map. The fixture is
 * made anew before each data row and dropped after it, so rows do not depend on one another. The
 * error checks need no store: they build a NetworkError and ask two predicates about it.
 */
#include "core/account/account_manager.h"
#include "core/auth/auth_session.h"
#include "core/auth/otp_sms_autofill.h"
#include "core/auth/registration_session.h"
#include "core/network/network_error.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

AccountManager &authSessionManager() { return AccountManager::instance(); }

// The path matters as much as the status: a 401 on some endpoints is expected not to count as an
// auth error, so the request's URL is set along with the response.
NetworkError httpError(int status, const QByteArray &body, const QString &path) {
    NetworkError error(NetworkError::Kind::badResponse);
    error.withRequest(QStringLiteral("GET"), QUrl(QStringLiteral("https://api.example.ir") + path));
    error.withResponse(status, body);
    return error;
}

} // namespace

class AuthSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every data row, not once per function. A failed QVERIFY leaves
    // init() at once, so the accounts box is only touched when the fixture is valid.
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_store->emptyAccountsBox();
    }
    // Dropping the fixture here means the old one is gone before the next init() builds its
    // successor; the assignment there would otherwise create the new one while the old still
    // lived.
    void cleanup() { m_store.reset(); }

    // Which token the session runs on: that of the active signed-in account, else the
    // single-session one; blanks count as none.
    void accessToken_data() {
        QTest::addColumn<QString>("accountToken");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("singleSession");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the account token")
            << QStringLiteral("acc") << true << QStringLiteral("single") << QStringLiteral("acc");
        QTest::newRow("signed out: single-session")
            << QStringLiteral("acc") << false << QStringLiteral("single") << QStringLiteral("single");
        // Two spaces are not an empty string, so this token is really stored, and the session has
        // to pass over it to reach "single".
        QTest::newRow("blank account token")
            << QStringLiteral("  ") << true << QStringLiteral("single") << QStringLiteral("single");
        QTest::newRow("only blanks anywhere") << QStringLiteral(" ") << true << QStringLiteral("\t ") << QString();
        QTest::newRow("nothing") << QString() << true << QString() << QString();
    }
    // The account's token is written straight under its access key, so a blank one reaches the
    // store exactly as the row gives it. An empty column writes nothing at all, which covers a
    // missing key as opposed to a blank value.
    void accessToken() {
        QFETCH(QString, accountToken);
        QFETCH(bool, signedIn);
        QFETCH(QString, singleSession);
        QFETCH(QString, expected);
        awaitTask(authSessionManager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(),
                                                  QStringLiteral("seller")));
        if (!accountToken.isEmpty())
            m_store->secrets.values.insert(AccountManager::accessKey(QStringLiteral("s-1")), accountToken);
        // s-1 is asked for again after its sign-out, and the row still expects "single": selecting
        // an account does not bring its session back.
        if (!signedIn) {
            awaitTask(authSessionManager().signOut(QStringLiteral("s-1")));
            awaitTask(authSessionManager().switchTo(QStringLiteral("s-1")));
        }
        if (!singleSession.isEmpty()) m_store->secrets.values.insert(AuthSession::legacyAccessTokenKey, singleSession);
        const auto token = awaitTask(AuthSession::accessToken());
        // value_or makes a missing token and an empty one look the same, so this accepts either
        // where the row expects none.
        QCOMPARE(token.value_or(QString()), expected);
        QCOMPARE(awaitTask(AuthSession::isFullyAuthenticated()), !expected.isEmpty());
    }

    void homeRoute_data() {
        QTest::addColumn<QString>("accountRole"); // empty: no active account
        QTest::addColumn<QString>("storedRole");
        QTest::addColumn<QString>("expected"); // empty: none, session cleared
        QTest::newRow("active buyer over a stored seller")
            << QStringLiteral("buyer") << QStringLiteral("seller") << QStringLiteral("/buyer/home");
        QTest::newRow("stored role in any case")
            << QString() << QStringLiteral("Seller") << QStringLiteral("/seller/home");
        // The account has both of its tokens, yet admin has no home here: a known role without a
        // route ends the session just as a missing role does.
        QTest::newRow("admin") << QStringLiteral("admin") << QString() << QString();
        QTest::newRow("no role at all") << QString() << QString() << QString();
    }
    // Each row starts with a usable token, either the account's or the single-session one, so the
    // role alone decides the outcome.
    void homeRoute() {
        QFETCH(QString, accountRole);
        QFETCH(QString, storedRole);
        QFETCH(QString, expected);
        auto &values = m_store->secrets.values;
        if (!accountRole.isEmpty()) {
            awaitTask(
                authSessionManager().addAccount(QStringLiteral("a"), QStringLiteral("h-1"), QString(), accountRole));
            awaitTask(
                authSessionManager().saveTokens(QStringLiteral("h-1"), QStringLiteral("acc"), QStringLiteral("ref")));
        } else {
            values.insert(AuthSession::legacyAccessTokenKey, QStringLiteral("single"));
        }
        if (!storedRole.isEmpty()) values.insert(AuthSession::userRoleKey, storedRole);
        // Serves as a marker: the key is gone afterwards if the session was cleared and still
        // there if a route was found.
        values.insert(RegistrationSession::authFlowKey, QStringLiteral("signup"));

        const auto route = awaitTask(AuthSession::homeRouteIfLoggedIn());
        QCOMPARE(route.value_or(QString()), expected);
        // The two rows without a route cover different halves of the clearing. The admin row has
        // an account and its access key to lose, while the row without a role has the
        // single-session token.
        if (expected.isEmpty()) {
            QVERIFY(authSessionManager().accounts().isEmpty());
            QVERIFY(!values.contains(AuthSession::legacyAccessTokenKey));
            QVERIFY(!values.contains(RegistrationSession::authFlowKey));
            QVERIFY(!values.contains(AccountManager::accessKey(QStringLiteral("h-1"))));
        } else {
            QVERIFY(values.contains(RegistrationSession::authFlowKey));
        }
    }

    // A seller would have a home route, but this account was added without tokens. The missing
    // token is therefore what empties the account list.
    void withoutATokenTheSessionIsCleared() {
        awaitTask(authSessionManager().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(),
                                                  QStringLiteral("seller")));
        QVERIFY(!awaitTask(AuthSession::homeRouteIfLoggedIn()));
        QVERIFY(authSessionManager().accounts().isEmpty());
    }

    // The two expected flags are independent: one is for isAuthError, the other for
    // shouldForceLogoutOn403, and the rows include cases where they differ.
    void authErrors_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("authError");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("401") << 401 << QByteArray("{}") << QStringLiteral("/api/v1/users/me") << true << false;
        QTest::newRow("401 on a paid inquiry")
            << 401 << QByteArray() << QStringLiteral("/api/v1/auth/identity/inquiry") << false << false;
        QTest::newRow("401 on a lookup, any case")
            << 401 << QByteArray() << QStringLiteral("/api/v1/Credit/Lookup/x") << false << false;
        QTest::newRow("403 blocked") << 403 << QByteArray("{\"blocked\":true}") << QStringLiteral("/api/v1/users/me")
                                     << true << true;
        // Only a JSON true counts as blocked; here the value is the text "true", so both answers
        // are no.
        QTest::newRow("403 not blocked") << 403 << QByteArray("{\"blocked\":\"true\"}")
                                         << QStringLiteral("/api/v1/users/me") << false << false;
        // Despite its name, shouldForceLogoutOn403 goes by the body here and says yes for a 500,
        // while isAuthError says no. A caller that means 403 only has to check the status itself.
        QTest::newRow("500 blocked body")
            << 500 << QByteArray("{\"blocked\":true}") << QStringLiteral("/api/v1/users/me") << false << true;
        QTest::newRow("403 text body") << 403 << QByteArray("blocked") << QStringLiteral("/api/v1/users/me") << false
                                       << false;
    }
    void authErrors() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        QFETCH(bool, authError);
        QFETCH(bool, blocked);
        const NetworkError error = httpError(status, body, path);
        QCOMPARE(AuthSession::isAuthError(error), authError);
        QCOMPARE(AuthSession::shouldForceLogoutOn403(error), blocked);
    }
    // Neither a "401" in the message of some other exception nor a network error without a
    // response may count as an auth error.
    void otherFailuresAreNoAuthErrors() {
        QVERIFY(!AuthSession::isAuthError(std::runtime_error("401")));
        QVERIFY(!AuthSession::isAuthError(NetworkError(NetworkError::Kind::connectionError)));
    }

    void clearAllKeepsTheSessionKeys() {
        const AppSecretStorage storage = m_store->secrets.storage();
        auto &values = m_store->secrets.values;
        awaitTask(RegistrationSession::savePendingRegistration(storage, QStringLiteral("09121234567"),
                                                               QStringLiteral("reg")));
        awaitTask(RegistrationSession::setSecondAccountRole(storage, QStringLiteral("buyer")));
        awaitTask(RegistrationSession::setAuthFlow(storage, false, false));
        values.insert(AuthSession::userRoleKey, QStringLiteral("seller"));
        values.insert(AuthSession::nidCompleteKey, QStringLiteral("true"));
        values.insert(AccountManager::singleSessionRefreshKey, QStringLiteral("r"));

        // Declared before the task that calls `go`, since the lambda holds it by reference and
        // writes the destination into it.
        QString went;
        auto go = [&went](QString location) { went = location; };
        awaitTask(RegistrationSession::leaveOtpFlow(storage, go));
        QCOMPARE(went, QStringLiteral("/login"));
        // The exact count shows that nothing of the pending registration, second role or auth flow
        // stays: the three left are the keys inserted by hand above.
        QCOMPARE(values.keys().size(), 3);
        QVERIFY(values.contains(AuthSession::userRoleKey));
        QVERIFY(values.contains(AuthSession::nidCompleteKey));

        // Clearing an incomplete signup goes further than leaving the OTP flow: access token, role
        // and nid key all go, and the refresh key alone remains.
        values.insert(AuthSession::legacyAccessTokenKey, QStringLiteral("a"));
        awaitTask(AuthSession::clearIncompleteSignup());
        QCOMPARE(values.keys(), QStringList{AccountManager::singleSessionRefreshKey});
    }

    // Walks each key through its life: absent, written, read back, cleared. The steps build on one
    // another, so their order matters.
    void signUpFlowKeys() {
        const AppSecretStorage storage = m_store->secrets.storage();
        auto &values = m_store->secrets.values;
        QVERIFY(!awaitTask(RegistrationSession::isSignupFlow(storage)));
        awaitTask(RegistrationSession::setAuthFlow(storage, false, true));
        QCOMPARE(values.value(RegistrationSession::authFlowKey), QStringLiteral("signup"));
        QVERIFY(awaitTask(RegistrationSession::isSignupFlow(storage)));
        awaitTask(RegistrationSession::setAuthFlow(storage, false, false));
        QCOMPARE(values.value(RegistrationSession::authFlowKey), QStringLiteral("login"));
        QVERIFY(!awaitTask(RegistrationSession::isSignupFlow(storage)));
        awaitTask(RegistrationSession::clearAuthFlow(storage));
        QVERIFY(!values.contains(RegistrationSession::authFlowKey));

        QVERIFY(!awaitTask(RegistrationSession::hasValidPendingToken(storage)));
        // A phone with an empty token does not make a pending registration valid; the same call
        // with "reg" does.
        awaitTask(RegistrationSession::savePendingRegistration(storage, QStringLiteral("09121234567"), QString()));
        QVERIFY(!awaitTask(RegistrationSession::hasValidPendingToken(storage)));
        awaitTask(RegistrationSession::savePendingRegistration(storage, QStringLiteral("09121234567"),
                                                               QStringLiteral("reg")));
        QVERIFY(awaitTask(RegistrationSession::hasValidPendingToken(storage)));
        // Clearing the token must leave the phone, which is read back right after.
        awaitTask(RegistrationSession::clearPendingToken(storage));
        QVERIFY(!awaitTask(RegistrationSession::hasValidPendingToken(storage)));
        QCOMPARE(awaitTask(RegistrationSession::pendingPhone(storage)),
                 std::optional<QString>(QStringLiteral("09121234567")));

        awaitTask(RegistrationSession::setSecondAccountRole(storage, QStringLiteral("seller")));
        QCOMPARE(awaitTask(RegistrationSession::pendingSecondAccountRole(storage)),
                 std::optional<QString>(QStringLiteral("seller")));
        awaitTask(RegistrationSession::clearSecondAccountRole(storage));
        QVERIFY(!awaitTask(RegistrationSession::pendingSecondAccountRole(storage)));
    }

    // The wait has to end by itself with no code: cancel() only comes after it, so it cannot be
    // what ends the wait.
    void desktopReadsNoSmsCode() {
        awaitTask(OtpSmsAutofill::prepareForSms());
        QVERIFY(!awaitTask(OtpSmsAutofill::waitForCode()));
        awaitTask(OtpSmsAutofill::cancel());
    }

private:
    // Null outside the span from init() to cleanup(), so only test functions may use it.
    std::unique_ptr<AccountStoreFixture> m_store;
};

TESSARO_TEST(AuthSessionTest)
#include "auth_session_test.moc"
