/*
 * Drives the login and code forms through their notifiers, with a scripted server answering the
 * HTTP calls, and checks the resulting state, signals, requests and stored accounts. init builds a
 * new fixture with its own container, server, secret store and clock, and cleanup takes it apart
 * once the calls in flight have ended. A test scripts the server first, then starts a form,
 * attaches signal spies, acts, and runs the event loop until the outcome shows. The table-driven
 * tests take their rows from the matching _data function, where an empty notice or location means
 * that no such signal may be sent. Time for countdowns and delayed answers moves when a test
 * advances the fixture's clock.
 */
#include "auth_screen_fixture.h"
#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/auth/app_launch.h"
#include "core/auth/auth_session.h"
#include "core/auth/registration_session.h"
#include "core/database/user_settings_dao.h"
#include "core/errors/error_texts.h"
#include "core/network/http_client.h"
#include "core/network/unbound_http_client.h"
#include "core/profile/account_identity.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/login_form.h"
#include "features/auth/presentation/providers/otp_form.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Both the first code request and a resend go to this path, so a count of requests to it does not
// tell the two apart.
const QString kFormsSend = QStringLiteral("/api/v1/auth/otp/send");
const QString kFormsVerify = QStringLiteral("/api/v1/auth/otp/verify");
const QString kFormsProfile = QStringLiteral("/api/v1/users/profile");
// The form in which a number leaves the login form: 09121234567 loses its leading zero and gets
// +98 in front.
const QString kFormsPhone = QStringLiteral("+989121234567");

// Finishes at once without touching the container. The co_return is what makes this a coroutine;
// with an empty body the function would return no Task at all.
QCoro::Task<void> skipSignInFormsChatKeys(ProviderContainer *) { co_return; }

// The tokens are built from the hash id, so forms-main gets acc-forms-main and ref-forms-main. A
// test can then tell from a token alone which account it belongs to.
QJsonObject signedInAnswer(const QString &hashId, const QString &role = QStringLiteral("seller")) {
    return QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-") + hashId},
                       {QStringLiteral("refresh_token"), QStringLiteral("ref-") + hashId},
                       {QStringLiteral("hash_id"), hashId},
                       {QStringLiteral("role"), role}};
}

// A status with a JSON body; 0 drops the connection without an answer.
ScriptedResponse scriptedAnswer(int status, const QByteArray &body) {
    // 0 is not an HTTP status, so it is free to mark a dropped connection in the tables. The body
    // is ignored in that case.
    if (status == 0) {
        ScriptedResponse dropped;
        dropped.dropConnection = true;
        return dropped;
    }
    // The JSON content type is declared even when the body is empty, as in the row with an empty
    // answer.
    return ScriptedResponse::bytes(body, "application/json", status);
}

QByteArray jsonBytes(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Some rows put a code such as resend_cooldown in this one field and others a sentence, so the
// forms have to tell them apart by the text.
QByteArray serverError(const QString &text) { return jsonBytes(QJsonObject{{QStringLiteral("error"), text}}); }

} // namespace

// The login and code pages' flows without their pages: the holders against the stand-in server.
class SignInFormsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;
    // Shared with the container. cleanup must drop these two references before the fixture, which
    // owns the container, is destroyed.
    std::shared_ptr<LoginFormNotifier> login;
    std::shared_ptr<OtpFormNotifier> otp;
    // Listeners held from init to cleanup. Their callbacks do nothing, since the tests read the
    // state and the signals directly.
    ListenerHandle keepLogin;
    ListenerHandle keepOtp;

    // Counts the calls of the container's own HTTP client. A form's sending or verifying flag is
    // separate from this count, which is why some waits ask for both.
    bool idle() { return f->container.read(dioProvider)->callsInFlight() == 0; }

    // Opens the code page's form for `phone` in the sign-in flow and lets it read the stored flow.
    void openCodePage(const QString &phone = kFormsPhone) {
        // The form is started first and the stored flow is read into it afterwards. The short
        // event loop run lets that read finish before the test goes on.
        otp->start(phone, false, false);
        otp->readStoredFlow();
        processEventsFor(10);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        // A failed check in init makes Qt Test skip the test function, so no test runs against a
        // server that is not listening.
        QVERIFY(f->listening);
        // Replaces the chat key step of a sign-in with one that does nothing, so the sign-ins here
        // depend only on the requests a test has scripted.
        setChatKeyRegistration(skipSignInFormsChatKeys);
        // The listeners are opened before the notifiers are fetched, so both providers are in use
        // by the time a test works with them.
        keepLogin = f->container.listen(loginFormProvider, nullptr, [](const LoginFormState &) {});
        keepOtp = f->container.listen(otpFormProvider, nullptr, [](const OtpFormState &) {});
        login = loginFormProvider.notifier(f->container);
        otp = otpFormProvider.notifier(f->container);
    }

    void cleanup() {
        // Lets open calls end while the container and server still exist. The result is not
        // checked: a call that stays open uses up the wait but does not fail the test here.
        processEventsUntil([&] { return idle(); });
        keepLogin.close();
        keepOtp.close();
        login.reset();
        otp.reset();
        // Gives work queued by the closed listeners and released notifiers a turn before the
        // fixture goes away.
        processEventsFor(5);
        f.reset();
        // The replacement was set through a free function and not on the fixture, so destroying
        // the fixture does not undo it.
        setChatKeyRegistration({});
    }

    // The road every user takes first: a number, a code, the seller's home.
    void aNumberAndACodeSignIn() {
        const QString hashId = QStringLiteral("forms-main");
        f->server.on("POST", kFormsSend, ScriptedResponse::empty(200));
        f->server.on("POST", kFormsVerify, ScriptedResponse::json(signedInAnswer(hashId)));
        f->server.on(
            "GET", kFormsProfile,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("مریم کاظمی")}}));
        login->start(false, false);
        // The spy has to exist before submit, because it records only the signals sent after it
        // was attached.
        QSignalSpy opened(login.get(), &LoginFormNotifier::openCodePage);
        login->setPhone(QStringLiteral("09121234567"));
        login->submit();
        // No events have run since submit, so this shows that the form marks itself as sending
        // before the call returns.
        QVERIFY(login->state().sending);
        QVERIFY(processEventsUntil([&] { return !opened.isEmpty(); }));
        // The location carries the flow as a query, while the phone number travels as a second
        // signal argument and stays out of the location.
        QCOMPARE(opened.first().at(0).toString(), QStringLiteral("/otp?signup=0"));
        QCOMPARE(opened.first().at(1).toString(), kFormsPhone);
        // The page signal may come while the form is still sending, so the end of sending is
        // waited for separately.
        QVERIFY(processEventsUntil([&] { return !login->state().sending; }));
        QVERIFY(login->state().phoneError.isEmpty());

        openCodePage();
        QSignalSpy navigated(otp.get(), &OtpFormNotifier::navigate);
        // Persian digits, as a local keyboard types them. The request checked further down must
        // carry 123456 in ASCII digits.
        otp->setCode(QStringLiteral("۱۲۳۴۵۶"));
        QVERIFY(otp->state().canVerify());
        otp->verify();
        QVERIFY(otp->state().verifying);
        // While a code is being verified the form refuses another verification, so a second tap
        // cannot send the same code twice.
        QVERIFY(!otp->state().canVerify());
        QVERIFY(processEventsUntil([&] { return !navigated.isEmpty(); }));
        // The home page follows from the role in the server's answer, which signedInAnswer sets to
        // seller by default.
        QCOMPARE(navigated.first().at(0).toString(), QStringLiteral("/seller/home"));
        QVERIFY(otp->state().errorText.isEmpty());

        // Checks what went over the wire and not only what the form holds, since digits and number
        // are converted on the way.
        const QJsonObject sent = f->server.requestsTo(kFormsVerify).first().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
        QCOMPARE(sent.value(QStringLiteral("phone")).toString(), kFormsPhone);
        const auto active = AccountManager::instance().activeAccount();
        QVERIFY(active);
        QCOMPARE(active->hashId, hashId);
        QCOMPARE(active->role, QStringLiteral("seller"));
        // The verification answer has no name in it, so this value can only come from the profile
        // request.
        QCOMPARE(active->displayName, QStringLiteral("مریم کاظمی"));
        QCOMPARE(f->store.secrets.values.value(AccountManager::accessKey(hashId)), QStringLiteral("acc-") + hashId);
        // The account's name and number are kept in its own database.
        AppDatabase &database = AccountDatabase::forAccount(hashId);
        QCOMPARE(awaitTask(readCachedDisplayName(&database)), std::optional<QString>(QStringLiteral("مریم کاظمی")));
        UserSettingsDao settings(database);
        QCOMPARE(awaitTask(settings.get(QStringLiteral("user.phone"))), std::optional<QString>(kFormsPhone));
    }

    // Every answer to a code request and the text, message or page it gives.
    void loginAnswers_data() {
        // The column error is the text under the phone field. A filled notice also means that the
        // code page opens, and requests is how many code requests may reach the server.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keyringRefuses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("requests");
        // Ten digits without the leading zero, which the form accepts as a mobile number.
        const QString typed = QStringLiteral("9121234567");
        QTest::newRow("five digits") << QStringLiteral("91212") << false << 200 << QByteArray()
                                     << AuthTexts::invalidPhone << QString() << 0;
        // Eleven digits, the same length as 09121234567, so a check of the length alone would let
        // it through.
        QTest::newRow("a landline") << QStringLiteral("02188776655") << false << 200 << QByteArray()
                                    << AuthTexts::invalidPhone << QString() << 0;
        // The number is valid here, yet no request may go out: the flow has to be written to the
        // keyring first, and that write is refused.
        QTest::newRow("keyring refuses") << typed << true << 200 << QByteArray()
                                         << ErrorTexts::secureStorageUnavailable() << QString() << 0;
        // Counts as success although the status is 429: a code is already on its way, so the page
        // opens with a notice. The rate limited row has the same status with another text and must
        // stay on the login page, so the status alone cannot decide.
        QTest::newRow("sent a moment ago") << typed << false << 429 << serverError(QStringLiteral("resend_cooldown"))
                                           << QString() << AuthTexts::codeAlreadySent << 1;
        // A text the client has no wording of its own for is shown as the server sent it.
        QTest::newRow("the server's own words")
            << typed << false << 400 << serverError(QStringLiteral("این شماره مسدود شده است"))
            << QStringLiteral("این شماره مسدود شده است") << QString() << 1;
        QTest::newRow("rate limited") << typed << false << 429 << serverError(QStringLiteral("rate limit exceeded"))
                                      << ErrorTexts::rateLimited() << QString() << 1;
        QTest::newRow("service down") << typed << false << 503 << QByteArray("{}") << ErrorTexts::generic() << QString()
                                      << 1;
        // A request whose connection dropped after it went out is never repeated by the client:
        // the server may have sent the code, and the user reads that it may have.
        QTest::newRow("connection dropped")
            << typed << false << 0 << QByteArray() << ErrorTexts::outcomeUnknown() << QString() << 1;
    }
    void loginAnswers() {
        QFETCH(QString, typed);
        QFETCH(bool, keyringRefuses);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(int, requests);
        // Scripted even for rows that expect no request, so a request sent by mistake would be
        // answered and show up in the count.
        f->server.on("POST", kFormsSend, scriptedAnswer(status, body));
        if (keyringRefuses) f->store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        login->start(false, false);
        QSignalSpy opened(login.get(), &LoginFormNotifier::openCodePage);
        QSignalSpy notices(login.get(), &LoginFormNotifier::notice);
        login->setPhone(typed);
        login->submit();
        // For input refused on the spot both conditions may hold at once. The short run after this
        // wait gives a stray request or signal time to appear before the counts are compared.
        QVERIFY(processEventsUntil([&] { return !login->state().sending && idle(); }));
        processEventsFor(10);
        QCOMPARE(login->state().phoneError, error);
        QCOMPARE(f->server.countOf(kFormsSend), requests);
        // One column decides both signals: the form either opens the page and gives a notice, or
        // does neither.
        QCOMPARE(opened.size(), notice.isEmpty() ? 0 : 1);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty()) QCOMPARE(notices.first().first().toString(), notice);
        // A new edit clears the text.
        login->setPhone(typed + QStringLiteral("0"));
        QVERIFY(login->state().phoneError.isEmpty());
    }

    // Every answer to a code and the text or page it gives; no failure stores an account.
    void codeAnswers_data() {
        // A filled location marks the one row that leads to another page. The other rows keep the
        // user on the code page with an error text.
        QTest::addColumn<bool>("keyringRefuses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("requests");
        // Sign-up cannot go on without a registration token, so the form must show an error and
        // not open the role page.
        QTest::newRow("registration without token")
            << false << 200 << jsonBytes(QJsonObject{{QStringLiteral("registration_required"), true}})
            << AuthTexts::signupStartFailed << QString() << 1;
        QTest::newRow("registration") << false << 200
                                      << jsonBytes(QJsonObject{
                                             {QStringLiteral("registration_required"), true},
                                             {QStringLiteral("registration_token"), QStringLiteral("reg-1")}})
                                      << QString() << QStringLiteral("/role-selection") << 1;
        // The tokens and hash id are complete here; the role alone is what makes the form turn the
        // answer down.
        QTest::newRow("admin role") << false << 200
                                    << jsonBytes(signedInAnswer(QStringLiteral("h-9"), QStringLiteral("admin")))
                                    << AuthTexts::roleError << QString() << 1;
        QJsonObject noHash = signedInAnswer(QStringLiteral("h-9"));
        noHash.remove(QStringLiteral("hash_id"));
        QTest::newRow("no hash id") << false << 200 << jsonBytes(noHash) << AuthTexts::roleError << QString() << 1;
        // Sets the token to an empty string and keeps the key, so a check that the key is present
        // would not be enough.
        QJsonObject noToken = signedInAnswer(QStringLiteral("h-9"));
        noToken.insert(QStringLiteral("access_token"), QString());
        QTest::newRow("empty token") << false << 200 << jsonBytes(noToken) << AuthTexts::loginFailed << QString() << 1;
        QTest::newRow("empty answer") << false << 200 << QByteArray() << ErrorTexts::generic() << QString() << 1;
        // The server's English wording is recognised and replaced by the app's own text, for a
        // wrong code here and an expired one in the next row.
        QTest::newRow("wrong code") << false << 400 << serverError(QStringLiteral("code is incorrect"))
                                    << ErrorTexts::otpIncorrect() << QString() << 1;
        QTest::newRow("expired code") << false << 400 << serverError(QStringLiteral("code expired"))
                                      << ErrorTexts::otpExpired() << QString() << 1;
        QTest::newRow("service down") << false << 503 << QByteArray("{}") << ErrorTexts::generic() << QString() << 1;
        QTest::newRow("connection dropped")
            << false << 0 << QByteArray() << ErrorTexts::outcomeUnknown() << QString() << 1;
        // The request's own keyring reads refuse first: the code is not spent on a sign-in
        // whose tokens could not be kept.
        QTest::newRow("keyring refuses") << true << 200 << jsonBytes(signedInAnswer(QStringLiteral("h-9")))
                                         << ErrorTexts::secureStorageUnavailable() << QString() << 0;
    }
    void codeAnswers() {
        QFETCH(bool, keyringRefuses);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, location);
        QFETCH(int, requests);
        f->server.on("POST", kFormsVerify, scriptedAnswer(status, body));
        openCodePage();
        // Switched only after the page has opened, so reading the stored flow still works and the
        // refusal hits the verification itself.
        if (keyringRefuses) f->store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        QSignalSpy navigated(otp.get(), &OtpFormNotifier::navigate);
        otp->setCode(QStringLiteral("123456"));
        otp->verify();
        QVERIFY(processEventsUntil([&] { return !otp->state().verifying && idle(); }));
        processEventsFor(10);
        QCOMPARE(otp->state().errorText, error);
        QCOMPARE(f->server.countOf(kFormsVerify), requests);
        QCOMPARE(navigated.size(), location.isEmpty() ? 0 : 1);
        if (!location.isEmpty()) QCOMPARE(navigated.first().first().toString(), location);
        // Holds for the registration row as well: an answer that asks for registration signs
        // nobody in yet.
        QVERIFY(AccountManager::instance().accounts().isEmpty());
        // Looked at apart from the account list, because a token could be left in the keyring
        // without an account to go with it.
        QVERIFY(!f->store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("h-9"))));
    }

    // Every answer to a new code: the countdown starts again only when a code is on its way.
    void resendAnswers_data() {
        QTest::addColumn<bool>("keyringRefuses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        // An empty error together with a filled notice means success. Both rows of that kind must
        // also start the countdown again.
        QTest::newRow("sent") << false << 200 << QByteArray() << QString() << AuthTexts::newCodeSent;
        QTest::newRow("the last one still valid") << false << 429 << serverError(QStringLiteral("resend_cooldown"))
                                                  << QString() << AuthTexts::previousCodeValid;
        QTest::newRow("service down") << false << 503 << QByteArray("{}") << ErrorTexts::generic() << QString();
        QTest::newRow("connection dropped") << false << 0 << QByteArray() << ErrorTexts::outcomeUnknown() << QString();
        QTest::newRow("keyring refuses") << true << 200 << QByteArray() << ErrorTexts::secureStorageUnavailable()
                                         << QString();
    }
    void resendAnswers() {
        QFETCH(bool, keyringRefuses);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        f->server.on("POST", kFormsSend, scriptedAnswer(status, body));
        openCodePage();
        // The countdown runs from the moment the page opens, so a new code cannot be asked for
        // yet.
        QVERIFY(!otp->state().canResend());
        // Exactly the whole countdown, which takes secondsLeft from 120 to 0 and allows a resend.
        f->clock.advance(120s);
        QCOMPARE(otp->state().secondsLeft, 0);
        QVERIFY(otp->state().canResend());
        QVERIFY(otp->state().countdownText().isEmpty());
        if (keyringRefuses) f->store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        QSignalSpy notices(otp.get(), &OtpFormNotifier::notice);
        otp->resend();
        // A row ends in either a notice or an error text, so the wait stops at whichever comes
        // first.
        QVERIFY(processEventsUntil([&] { return !notices.isEmpty() || !otp->state().errorText.isEmpty(); }));
        QCOMPARE(otp->state().errorText, error);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty()) {
            QCOMPARE(notices.first().first().toString(), notice);
            // The count is back at its full 120 seconds, shown as 2:00 in Persian digits. The
            // one-second step below, to 119, proves that the timer is running again and not merely
            // reset.
            QCOMPARE(otp->state().secondsLeft, 120);
            QCOMPARE(otp->state().countdownText(), AuthTexts::resendIn + QStringLiteral("۲:۰۰"));
            f->clock.advance(1s);
            QCOMPARE(otp->state().secondsLeft, 119);
        } else {
            // After a failure the count stays at 0, the value at which canResend was true above,
            // so the user need not wait through another countdown.
            QCOMPARE(otp->state().secondsLeft, 0);
        }
    }

    // The flow's keys are in the keyring when the code request reaches the server, and an
    // unfinished sign-up's token is gone by then.
    void theFlowIsStoredBeforeTheCodeIsAskedFor_data() {
        QTest::addColumn<bool>("signup");
        QTest::addColumn<bool>("secondAccount");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("location");
        QTest::newRow("sign-in") << false << false << QStringLiteral("login") << QStringLiteral("/otp?signup=0");
        QTest::newRow("sign-up") << true << false << QStringLiteral("signup") << QStringLiteral("/otp?signup=1");
        // A second account is stored as a signup flow too. Only the location and the request body
        // tell it from an ordinary sign-up.
        QTest::newRow("second account") << true << true << QStringLiteral("signup")
                                        << QStringLiteral("/otp?signup=1&secondAccount=1");
    }
    void theFlowIsStoredBeforeTheCodeIsAskedFor() {
        QFETCH(bool, signup);
        QFETCH(bool, secondAccount);
        QFETCH(QString, flow);
        QFETCH(QString, location);
        // Plants the token of an earlier, unfinished sign-up, so its absence at the time of the
        // request shows that it was removed.
        f->store.secrets.values.insert(RegistrationSession::pendingTokenKey, QStringLiteral("old-reg"));
        QHash<QString, QString> atRequest;
        f->server.on("POST", kFormsSend, [&](const RecordedRequest &) {
            // Copies the secrets while the request is being handled. Looking at the store after
            // the test would show the end state and say nothing about the order of the steps.
            atRequest = f->store.secrets.values;
            return ScriptedResponse::empty(200);
        });
        login->start(signup, secondAccount);
        QSignalSpy opened(login.get(), &LoginFormNotifier::openCodePage);
        // Already in the +98 form, which the field must accept just as it accepts the local ways
        // of typing the number.
        login->setPhone(QStringLiteral("+989121234567"));
        login->submit();
        QVERIFY(processEventsUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened.first().first().toString(), location);
        QCOMPARE(atRequest.value(RegistrationSession::authFlowKey), flow);
        QVERIFY(!atRequest.contains(RegistrationSession::pendingTokenKey));
        const QJsonObject sent = f->server.requestsTo(kFormsSend).first().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("signup")).toBool(), signup || secondAccount);
        QCOMPARE(sent.value(QStringLiteral("second_account")).toBool(), secondAccount);

        // The code page of that flow reads it back.
        openCodePage();
        // openCodePage starts the form with both flags false, so a true result in the sign-up rows
        // can come only from the flow kept in the keyring.
        QCOMPARE(otp->state().signupFlow(), signup || secondAccount);
    }

    // The tokens and the account are stored before the new account's profile is asked for,
    // and the request carries that account's token.
    void theNewAccountIsStoredBeforeItsProfileIsAsked() {
        const QString hashId = QStringLiteral("forms-order");
        // With another account active beforehand, a profile request sent too early would carry
        // acc-forms-earlier and not acc-forms-order.
        f->signIn(QStringLiteral("forms-earlier"), QStringLiteral("buyer"));
        f->server.on("POST", kFormsVerify, ScriptedResponse::json(signedInAnswer(hashId)));
        QByteArray authorization;
        std::optional<QString> activeAtRequest;
        bool listedAtRequest = false;
        // Records the active account and the account list at the moment the server gets the
        // request, since afterwards they would look the same whatever the order had been.
        f->server.on("GET", kFormsProfile, [&](const RecordedRequest &request) {
            authorization = request.header("Authorization");
            activeAtRequest = AccountManager::instance().activeAccountId();
            for (const LocalAccount &account : AccountManager::instance().accounts())
                listedAtRequest = listedAtRequest || account.hashId == hashId;
            // A profile without a name must not stop the sign-in, as the test still waits for the
            // navigation.
            return ScriptedResponse::json(QJsonObject{});
        });
        openCodePage();
        QSignalSpy navigated(otp.get(), &OtpFormNotifier::navigate);
        otp->setCode(QStringLiteral("123456"));
        otp->verify();
        QVERIFY(processEventsUntil([&] { return !navigated.isEmpty(); }));
        QCOMPARE(authorization, QByteArray("Bearer acc-") + hashId.toUtf8());
        QCOMPARE(activeAtRequest, std::optional<QString>(hashId));
        QVERIFY(listedAtRequest);
        // The role comes from the new answer; the account signed in earlier was a buyer.
        QCOMPARE(f->store.secrets.values.value(AuthSession::userRoleKey), QStringLiteral("seller"));
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::authFlowKey));
    }

    // An answer arriving after the page was left, or opened again, changes nothing.
    void lateAnswersAreDropped_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("code request, page left") << QStringLiteral("send") << false;
        QTest::newRow("code request, page opened again") << QStringLiteral("send") << true;
        QTest::newRow("verification, page left") << QStringLiteral("verify") << false;
        QTest::newRow("verification, page opened again") << QStringLiteral("verify") << true;
        QTest::newRow("new code, page left") << QStringLiteral("resend") << false;
    }
    void lateAnswersAreDropped() {
        QFETCH(QString, action);
        QFETCH(bool, reopened);
        // The delay keeps the call open long enough for the test to leave or reopen the page
        // before the answer comes.
        f->server.on("POST", kFormsSend, ScriptedResponse::empty(200).after(5s));
        f->server.on("POST", kFormsVerify,
                     ScriptedResponse::json(signedInAnswer(QStringLiteral("forms-late"))).after(5s));
        QSignalSpy loginSignals(login.get(), &LoginFormNotifier::openCodePage);
        QSignalSpy loginNotices(login.get(), &LoginFormNotifier::notice);
        QSignalSpy otpNavigations(otp.get(), &OtpFormNotifier::navigate);
        QSignalSpy otpNotices(otp.get(), &OtpFormNotifier::notice);
        // A resend uses the same path as the first code request, so only a verification needs the
        // other one.
        const QString path = action == QStringLiteral("verify") ? kFormsVerify : kFormsSend;
        if (action == QStringLiteral("send")) {
            login->start(false, false);
            login->setPhone(QStringLiteral("09121234567"));
            login->submit();
        } else {
            openCodePage();
            // A new code is allowed only once the countdown has run out, so it is used up before
            // the resend.
            if (action == QStringLiteral("resend")) f->clock.advance(120s);
            otp->setCode(QStringLiteral("123456"));
            if (action == QStringLiteral("verify"))
                otp->verify();
            else
                otp->resend();
        }
        // Waits until the request has reached the server. Leaving the page sooner would test a
        // request that was never sent, and not a late answer.
        QVERIFY(processEventsUntil([&] { return f->server.countOf(path) == 1; }));
        if (action == QStringLiteral("send")) {
            // Reopening starts the same notifier again, so the form must tell the old call's
            // answer from one that belongs to the new start.
            if (reopened)
                login->start(false, false);
            else
                login->dispose();
        } else {
            if (reopened)
                otp->start(kFormsPhone, false, false);
            else
                otp->dispose();
        }
        // Taken after the page was left or reopened, so the changes made by dispose or start
        // themselves do not count. The two spies on changed are attached after it for the same
        // reason.
        const LoginFormState loginBefore = login->state();
        const OtpFormState otpBefore = otp->state();
        QSignalSpy loginChanged(login.get(), &NotifierBase::changed);
        QSignalSpy otpChanged(otp.get(), &NotifierBase::changed);
        // One second past the 5 second delay, so the held answer is due.
        f->clock.advance(6s);
        QVERIFY(processEventsUntil([&] { return idle(); }));
        processEventsFor(30);
        // Only the countdown of a page opened again moves on.
        OtpFormState otpExpected = otpBefore;
        // With 120 seconds left at the reopening, 114 are expected after the 6 seconds. The other
        // fields must stay as they were.
        if (action != QStringLiteral("send") && reopened) otpExpected.secondsLeft -= 6;
        QCOMPARE(login->state(), loginBefore);
        QCOMPARE(otp->state(), otpExpected);
        QCOMPARE(loginChanged.size(), 0);
        // The countdown reports one change per second: 120 - 114 gives 6 signals for a reopened
        // code page, and 0 where no countdown runs.
        QCOMPARE(otpChanged.size(), otpBefore.secondsLeft - otpExpected.secondsLeft);
        QCOMPARE(loginSignals.size() + loginNotices.size() + otpNavigations.size() + otpNotices.size(), 0);
        // Matters most for the verification rows, whose late answer is a complete sign-in that
        // would otherwise add the account forms-late.
        QVERIFY(AccountManager::instance().accounts().isEmpty());
    }
};

TESSARO_TEST(SignInFormsTest)
#include "sign_in_forms_test.moc"
