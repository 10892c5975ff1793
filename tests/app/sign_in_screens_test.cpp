#include "app/placeholder_screen.h"
#include "core/account/account_manager.h"
#include "core/auth/registration_session.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/landing_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/phone_text_field.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kSend = QStringLiteral("/api/v1/auth/otp/send");
const QString kVerify = QStringLiteral("/api/v1/auth/otp/verify");
const QString kSeller = QStringLiteral("+989121234567");

RouteDefinition placeholderRoute(const QString &path, const QString &screen) {
    RouteDefinition r;
    r.path = path;
    r.screen = screen;
    r.arguments = [](const RouterState &) { return QVariantMap(); };
    r.builder = [screen](const RouterState &, const QVariantMap &args) -> QWidget * {
        return new PlaceholderScreen(screen, args);
    };
    return r;
}

bool flag(const RouterState &s, const QString &name) { return s.queryValue(name) == QStringLiteral("1"); }

} // namespace

// The login and one-time code pages against the stand-in server.
class SignInScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountStoreFixture> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;

    void openRouter(const QString &location, const QVariant &extra = {}) {
        RouteTable table;
        ProviderContainer *container = m_container.get();
        RouteDefinition login = placeholderRoute(QStringLiteral("/login"), QStringLiteral("LoginScreen"));
        login.builder = [container](const RouterState &s, const QVariantMap &) -> QWidget * {
            return new LoginScreen(container, flag(s, QStringLiteral("signup")), flag(s, QStringLiteral("secondAccount")));
        };
        RouteDefinition otp = placeholderRoute(QStringLiteral("/otp"), QStringLiteral("OtpScreen"));
        otp.builder = [container](const RouterState &s, const QVariantMap &) -> QWidget * {
            return new OtpScreen(container, s.extra.toString(), flag(s, QStringLiteral("signup")),
                                 flag(s, QStringLiteral("secondAccount")));
        };
        RouteDefinition network = placeholderRoute(QStringLiteral("/network-required"), QStringLiteral("NetworkRequiredScreen"));
        network.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new NetworkRequiredScreen(container);
        };
        table.add(login);
        table.add(otp);
        table.add(network);
        for (const auto &[path, screen] : {std::pair{"/landing", "LandingScreen"}, {"/role-selection", "RoleSelectionScreen"},
                                           {"/profile-setup", "ProfileSetupScreen"}, {"/seller/home", "SellerHomeTab"},
                                           {"/buyer/home", "BuyerHomeScreen"}})
            table.add(placeholderRoute(QString::fromLatin1(path), QString::fromLatin1(screen)));
        m_router = std::make_unique<Router>(std::move(table));
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 700);
        m_router->view()->setParent(m_window.get());
        m_router->view()->resize(800, 700);
        m_window->show();
        awaitTask(m_router->navigate(Router::NavigationKind::Go, location, extra));
    }

    LoginScreen *login() const { return qobject_cast<LoginScreen *>(m_router->currentScreen()); }
    OtpScreen *otp() const { return qobject_cast<OtpScreen *>(m_router->currentScreen()); }
    QString location() const { return m_router->currentLocation(); }

    void typeCode(OtpScreen *screen, const QString &code) {
        // Key events with the character's text: QTest's key clicks take Latin-1 only.
        QWidget *field = screen->codeRow()->field();
        field->setFocus();
        for (const QChar c : code) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    void answerVerify(const QJsonObject &body) {
        m_server->on("POST", kVerify, ScriptedResponse::json(body));
        m_server->on("GET", QStringLiteral("/api/v1/users/me"),
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("علی رضایی")}}));
    }

private Q_SLOTS:
    void init() {
        m_store = std::make_unique<AccountStoreFixture>();
        QVERIFY(m_store->isValid());
        m_store->emptyAccountsBox();
        m_clock = std::make_unique<ManualClock>();
        m_connectivity = std::make_unique<FakeConnectivity>();
        ConnectivityService::setInstance(m_connectivity.get());
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->listen());
        m_server->on("POST", kSend, ScriptedResponse::empty(200));
        SessionChecker::reset();
        m_container = std::make_unique<ProviderContainer>();
        const QString base = m_server->baseUrl().toString();
        m_container->overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
    }

    void cleanup() {
        m_window.reset();
        m_router.reset();
        m_container.reset();
        SessionChecker::reset();
        m_server.reset();
        ConnectivityService::setInstance(nullptr);
        m_connectivity.reset();
        m_clock.reset();
        m_store.reset();
    }

    void everySpellingSendsOneForm_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("leading zero") << QStringLiteral("09121234567");
        QTest::newRow("ten digits") << QStringLiteral("9121234567");
        QTest::newRow("+98") << QStringLiteral("+989121234567");
        QTest::newRow("0098") << QStringLiteral("00989121234567");
    }
    void everySpellingSendsOneForm() {
        QFETCH(QString, typed);
        QCOMPARE(LoginScreen::phoneFromInput(typed), std::optional<QString>(kSeller));
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        QVERIFY(page);
        // Entered at once, as a paste: key by key the field keeps only the ten local digits.
        page->phoneField()->lineEdit()->setFocus();
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(page->phoneField()->lineEdit(), &paste);
        page->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return location().startsWith(QStringLiteral("/otp")); }));
        QCOMPARE(location(), QStringLiteral("/otp?signup=0"));
        const auto sent = m_server->requestsTo(kSend);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().toObject(),
                 (QJsonObject{{QStringLiteral("phone"), kSeller}, {QStringLiteral("signup"), false},
                              {QStringLiteral("second_account"), false}}));
        QCOMPARE(m_router->rootDepth(), 2); // the login page stays below
        QVERIFY(otp());
    }

    void fiveDigitsSendNothing() {
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        QTest::keyClicks(page->phoneField()->lineEdit(), QStringLiteral("91212"));
        page->submitButton()->press();
        processEventsFor(50);
        QCOMPARE(page->phoneField()->errorText(), AuthTexts::invalidPhone);
        QCOMPARE(m_server->countOf(kSend), 0);
        QVERIFY(!page->isBusy());
    }

    void cooldownStillOpensTheCodePage() {
        m_server->on("POST", kSend,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("resend_cooldown")}}, 429));
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        QTest::keyClicks(page->phoneField()->lineEdit(), QStringLiteral("09121234567"));
        page->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/otp?signup=0"); }));
        OverlayHost *host = OverlayHost::of(m_router->currentScreen());
        QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
        QCOMPARE(host->currentSnackBar()->message(), AuthTexts::codeAlreadySent);
    }

    void persianDigitsAreSentAsAscii() {
        answerVerify(QJsonObject{{QStringLiteral("registration_required"), true},
                                 {QStringLiteral("registration_token"), QStringLiteral("reg-1")}});
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        typeCode(otp(), QStringLiteral("۱۲۳۴۵۶"));
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/role-selection"); }));
        const auto sent = m_server->requestsTo(kVerify);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json()[QStringLiteral("code")].toString(), QStringLiteral("123456"));
        QCOMPARE(sent[0].json()[QStringLiteral("phone")].toString(), kSeller);
        QVERIFY(awaitTask(RegistrationSession::hasValidPendingToken(m_store->secrets.storage())));
    }

    void failedAnswersStayWithTheirText_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("registration without token")
            << QJsonObject{{QStringLiteral("registration_required"), true}} << AuthTexts::signupStartFailed;
        QTest::newRow("admin role") << QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                                   {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                                   {QStringLiteral("hash_id"), QStringLiteral("h-9")},
                                                   {QStringLiteral("role"), QStringLiteral("admin")}}
                                    << AuthTexts::roleError;
        QTest::newRow("no hash id") << QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                                   {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                                   {QStringLiteral("role"), QStringLiteral("seller")}}
                                    << AuthTexts::roleError;
        QTest::newRow("empty token") << QJsonObject{{QStringLiteral("access_token"), QString()},
                                                    {QStringLiteral("hash_id"), QStringLiteral("h-9")},
                                                    {QStringLiteral("role"), QStringLiteral("seller")}}
                                     << AuthTexts::loginFailed;
    }
    void failedAnswersStayWithTheirText() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        answerVerify(answer);
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        typeCode(page, QStringLiteral("123456"));
        QVERIFY(processEventsUntil([&] { return !page->errorText().isEmpty(); }));
        QCOMPARE(page->errorText(), error);
        QVERIFY(processEventsUntil([&] { return !page->isBusy(); }));
        QCOMPARE(location(), QStringLiteral("/otp?signup=0"));
        QVERIFY(AccountManager::instance().accounts().isEmpty());
        QVERIFY(!m_store->secrets.values.contains(AccountManager::accessKey(QStringLiteral("h-9"))));
    }

    void signInStoresTheAccountAndOpensTheHome() {
        answerVerify(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-1")},
                                 {QStringLiteral("refresh_token"), QStringLiteral("ref-1")},
                                 {QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                 {QStringLiteral("role"), QStringLiteral("Seller")}});
        openRouter(QStringLiteral("/login"));
        awaitTask(m_router->navigate(Router::NavigationKind::Push, QStringLiteral("/otp?signup=0"), kSeller));
        typeCode(otp(), QStringLiteral("123456"));
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/seller/home"); }));
        QCOMPARE(m_router->rootDepth(), 1); // the history was replaced
        QCOMPARE(m_store->secrets.values.value(AccountManager::accessKey(QStringLiteral("s-1"))), QStringLiteral("acc-1"));
        QCOMPARE(m_store->secrets.values.value(AccountManager::refreshKey(QStringLiteral("s-1"))), QStringLiteral("ref-1"));
        const auto active = AccountManager::instance().activeAccount();
        QVERIFY(active);
        QCOMPARE(active->hashId, QStringLiteral("s-1"));
        QCOMPARE(active->role, QStringLiteral("seller"));
        QCOMPARE(active->phoneLast4, QStringLiteral("4567"));
    }

    void countdownReadsInPersianDigits() {
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        QCOMPARE(page->countdownText(), AuthTexts::resendIn + QStringLiteral("۲:۰۰"));
        m_clock->advance(59s);
        QCOMPARE(page->secondsLeft(), 61);
        QCOMPARE(page->countdownText(), QStringLiteral("ارسال مجدد تا ۱:۰۱"));
        m_clock->advance(61s);
        QCOMPARE(page->secondsLeft(), 0);
        QVERIFY(page->findChild<AppButton *>(QStringLiteral("resendButton"))->isVisibleTo(page));
    }

    void fiveDigitsKeepVerifyDisabled() {
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        typeCode(page, QStringLiteral("12345"));
        QVERIFY(!page->verifyButton()->isEnabled());
        page->verify();
        processEventsFor(20);
        QCOMPARE(m_server->countOf(kVerify), 0);
    }

    void networkRetry_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("still offline") << false << 200 << QStringLiteral("/network-required");
        QTest::newRow("back online") << true << 200 << QStringLiteral("/seller/home");
        QTest::newRow("session over on the server") << true << 401 << QStringLiteral("/landing");
    }
    void networkRetry() {
        QFETCH(bool, online);
        QFETCH(int, profileStatus);
        QFETCH(QString, expected);
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(),
                                                        QStringLiteral("seller")));
        awaitTask(AccountManager::instance().saveTokens(QStringLiteral("s-1"), QStringLiteral("t"), QStringLiteral("r")));
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"),
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                                        {QStringLiteral("status"), QStringLiteral("active")}},
                                            profileStatus));
        m_server->on("GET", QStringLiteral("/api/v1/auth/linked-accounts"), ScriptedResponse::json(QJsonObject{}, 401));
        if (!online) m_connectivity->setOffline();
        openRouter(QStringLiteral("/network-required"));
        auto *page = qobject_cast<NetworkRequiredScreen *>(m_router->currentScreen());
        QVERIFY(page);
        page->retryButton()->press();
        if (expected == QStringLiteral("/network-required")) {
            OverlayHost *host = OverlayHost::of(page);
            QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
            QCOMPARE(host->currentSnackBar()->message(), AuthTexts::noInternet);
            QVERIFY(!page->isBusy());
            QVERIFY(!page->retryButton()->isLoading());
        }
        QVERIFY(processEventsUntil([&] { return location() == expected; }));
    }

    void aSilentRetryEndsWithinTheLimit() {
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), QStringLiteral("s-1"), QString(),
                                                        QStringLiteral("seller")));
        awaitTask(AccountManager::instance().saveTokens(QStringLiteral("s-1"), QStringLiteral("t"), QStringLiteral("r")));
        m_server->on("GET", QStringLiteral("/api/v1/users/profile"), ScriptedResponse::silence());
        openRouter(QStringLiteral("/network-required"));
        auto *page = qobject_cast<NetworkRequiredScreen *>(m_router->currentScreen());
        page->retryButton()->press();
        QVERIFY(processEventsUntil([&] { return m_server->countOf(QStringLiteral("/api/v1/users/profile")) > 0; }));
        m_clock->advance(12s);
        QVERIFY(processEventsUntil([&] { return !page->isBusy(); }));
        QCOMPARE(OverlayHost::of(page)->currentSnackBar()->message(), AuthTexts::noInternet);
        QCOMPARE(location(), QStringLiteral("/network-required"));
    }

    void backToLoginOpensTheLanding() {
        openRouter(QStringLiteral("/network-required"));
        m_router->currentScreen()->findChild<AppButton *>(QStringLiteral("backToLandingButton"))->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
    }
};

TESSARO_TEST(SignInScreensTest)

#include "sign_in_screens_test.moc"
