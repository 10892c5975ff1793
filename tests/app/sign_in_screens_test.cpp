/*
 * Drives the sign-in pages the way a user does, by typing and pressing buttons, then checks the
 * route reached, the texts shown, the requests the server received and what was stored. Each test
 * works on a fresh fixture that owns the server, router, secret store, clock and window. A test
 * scripts the server's answers, opens a route, acts, and then runs the event loop until the
 * expected state appears, because the work behind a button finishes later. Answers and faults
 * therefore have to be in place before the step that triggers the request. Functions with a
 * `_data` partner run once per row of its table.
 */
#include "auth_screen_fixture.h"
#include "core/account/account_manager.h"
#include "core/auth/app_launch.h"
#include "core/auth/registration_session.h"
#include "core/errors/error_texts.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/landing_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/auth/presentation/screens/role_selection_screen.h"
#include "features/auth/presentation/widgets/auth_legal_notice.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// These paths both script an answer and count the requests received. Several tests expect a count
// of zero, which would also hold for a mistyped path, so they must match the paths the pages
// really call.
const QString kSend = QStringLiteral("/api/v1/auth/otp/send");
const QString kVerify = QStringLiteral("/api/v1/auth/otp/verify");
// The form in which the server must receive the number, however it was typed: the tests enter both
// "09121234567" and "9121234567" and expect this value.
const QString kSeller = QStringLiteral("+989121234567");

// Only the exact value "1" switches a flag on, so the code page's `signup=0` reads as false even
// though the parameter is present.
bool flag(const RouterState &s, const QString &name) { return s.queryValue(name) == QStringLiteral("1"); }

// The chat key registrations started (the chat's own suite tests what one does).
int signInChatKeyRegistrations = 0;
// Takes the place of the real registration so that a sign-in can be checked by a count. It awaits
// nothing; `co_return` is what makes it a coroutine and lets it return a task.
QCoro::Task<void> countSignInChatKeyRegistration(ProviderContainer *) {
    ++signInChatKeyRegistrations;
    co_return;
}

// Where the glyph of the text's character `index` lands when `text` is laid out on one line
// in `direction`; -1 when it draws none.
qreal glyphLeft(const QString &text, const QFont &font, Qt::LayoutDirection direction, int index) {
    // The direction has to be set before the layout begins, since it decides the order in which
    // the characters are placed.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that these short texts don't wrap. Only one line is created, so a character that
    // wrapped would get no glyph here.
    line.setLineWidth(100000);
    layout.endLayout();
    // Asks for the glyphs of this one character only. The position is useful for comparing
    // characters of the same text in the same direction, not as a place on the screen.
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? qreal(-1) : runs.first().boundingRect().left();
}

// The texts a page shows (its visible labels, fields and buttons) that hold an ASCII digit.
QStringList asciiDigitTexts(QWidget *page) {
    // Collects what the user can read from every descendant widget, then keeps the texts with a
    // digit from 0 to 9. Callers compare the result with an empty list, so a failure prints the
    // offending texts themselves.
    QStringList shown;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // Asks whether the widget would show if the page did, so hidden pieces are left out
        // without the page itself having to be on screen.
        if (!w->isVisibleTo(page)) continue;
        if (auto *text = qobject_cast<StyledText *>(w)) shown << text->text();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            QTextDocument document;
            // Rich text is reduced to the words it displays; otherwise a digit inside the markup,
            // such as a font size or a colour, would count as shown. Plain labels are taken as
            // they are.
            document.setHtml(label->text());
            shown << (Qt::mightBeRichText(label->text()) ? document.toPlainText() : label->text());
        }
        // The placeholder counts too, because it is what the user reads while the field is empty.
        if (auto *edit = qobject_cast<QLineEdit *>(w)) shown << edit->text() << edit->placeholderText();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) shown << button->text();
    }
    // Persian digits fall outside this range: "+۹۸" is dropped by the filter, "+98" is kept.
    static const QRegularExpression ascii(QStringLiteral("[0-9]"));
    return shown.filter(ascii);
}

} // namespace

// The login and one-time code pages against the stand-in server.
class SignInScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;

    // Builds the route table for a test and opens `location`. Each route starts as a placeholder
    // and gets a builder that creates the real page. Call it before `login()`, `otp()` or
    // `location()`, which read the router's current state.
    void openRouter(const QString &location, const QVariant &extra = {}) {
        RouteTable table;
        // The builders run after this function has returned, so they hold a copy of this pointer
        // and no reference to a local. It stays valid as long as the fixture lives.
        ProviderContainer *container = &f->container;
        RouteDefinition login =
            AuthScreenFixture::placeholderRoute(QStringLiteral("/login"), QStringLiteral("LoginScreen"));
        login.builder = [container](const RouterState &s, const QVariantMap &) -> QWidget * {
            return new LoginScreen(container, flag(s, QStringLiteral("signup")),
                                   flag(s, QStringLiteral("secondAccount")));
        };
        RouteDefinition otp = AuthScreenFixture::placeholderRoute(QStringLiteral("/otp"), QStringLiteral("OtpScreen"));
        // The phone number travels in the route's extra value and not in the URL, which is why
        // tests that open the code page directly pass `kSeller` as `extra`.
        otp.builder = [container](const RouterState &s, const QVariantMap &) -> QWidget * {
            return new OtpScreen(container, s.extra.toString(), flag(s, QStringLiteral("signup")),
                                 flag(s, QStringLiteral("secondAccount")));
        };
        RouteDefinition network = AuthScreenFixture::placeholderRoute(QStringLiteral("/network-required"),
                                                                      QStringLiteral("NetworkRequiredScreen"));
        network.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new NetworkRequiredScreen(container);
        };
        RouteDefinition roles = AuthScreenFixture::placeholderRoute(QStringLiteral("/role-selection"),
                                                                    QStringLiteral("RoleSelectionScreen"));
        roles.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new RoleSelectionScreen(); };
        table.add(login);
        table.add(otp);
        table.add(network);
        table.add(roles);
        f->open(std::move(table), location, extra);
    }

    // Null while another kind of page is current. A test can therefore wait for `otp() !=
    // nullptr`, and has to ask again after a navigation instead of keeping the old pointer.
    LoginScreen *login() const { return qobject_cast<LoginScreen *>(f->router->currentScreen()); }
    OtpScreen *otp() const { return qobject_cast<OtpScreen *>(f->router->currentScreen()); }
    QString location() const { return f->router->currentLocation(); }

    // A sixth digit is enough to start the verification: the tests that type a full code press no
    // button afterwards.
    void typeCode(OtpScreen *screen, const QString &code) {
        AuthScreenFixture::typeText(screen->codeRow()->field(), code);
    }

    // Scripts the answer to the code, together with the user's own record and its display name.
    // Call it before `typeCode()`, since a full code is sent at once.
    void answerVerify(const QJsonObject &body) {
        f->server.on("POST", kVerify, ScriptedResponse::json(body));
        f->server.on(
            "GET", QStringLiteral("/api/v1/users/me"),
            ScriptedResponse::json(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("علی رضایی")}}));
    }

private Q_SLOTS:
    // Runs before every test and before every data row, so no row sees the requests, secrets or
    // pages of the one before. If the server isn't listening, the check fails here and the test
    // body is not run.
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
        // By default a code request succeeds. A test that needs another outcome scripts the same
        // path again, as the cooldown test does.
        f->server.on("POST", kSend, ScriptedResponse::empty(200));
        signInChatKeyRegistrations = 0;
        setChatKeyRegistration(countSignInChatKeyRegistration);
    }

    // The fixture goes first, so the hook is still in place while its objects are destroyed. The
    // hook is set outside the fixture and would otherwise carry over into later tests.
    void cleanup() {
        f.reset();
        setChatKeyRegistration({});
    }

    // The two rows differ only in the `signup` flag of the URL, which must change both the title
    // and the opening words of the legal sentence.
    void loginWordingFollowsTheFlow_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("sign-in") << QStringLiteral("/login") << AuthTexts::loginTitle
                                 << QStringLiteral("با ورود، قوانین و مقررات و سیاست حریم خصوصی تسارو را "
                                                   "می‌پذیرید");
        QTest::newRow("sign-up")
            << QStringLiteral("/login?signup=1") << AuthTexts::signUp
            << QStringLiteral(
                   "با ثبت‌نام، قوانین و مقررات و سیاست حریم خصوصی تسارو "
                   "را "
                   "می‌پذیرید");
    }
    // The notice is compared through its accessible name, which holds the whole sentence as one
    // string, just as a screen reader would receive it.
    void loginWordingFollowsTheFlow() {
        QFETCH(QString, location);
        QFETCH(QString, title);
        QFETCH(QString, sentence);
        openRouter(location);
        QCOMPARE(login()->findChild<StyledText *>(QStringLiteral("authTitle"))->text(), title);
        QCOMPARE(login()->findChild<AuthLegalNotice *>()->accessibleName(), sentence);
    }

    // A number that is too short is refused on the page itself: the field shows the error, no
    // request leaves and the page doesn't stay busy.
    void fiveDigitsSendNothing() {
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        QTest::keyClicks(page->phoneField()->lineEdit(), QStringLiteral("91212"));
        page->submitButton()->press();
        // Gives a request sent by mistake time to reach the server. Without this wait the count
        // below could be zero merely because nothing had arrived yet.
        processEventsFor(50);
        QCOMPARE(page->phoneField()->errorText(), AuthTexts::invalidPhone);
        QCOMPARE(f->server.countOf(kSend), 0);
        QVERIFY(!page->isBusy());
    }

    // A 429 answer with `resend_cooldown` means that a code has already gone out, so the page
    // moves on as if the request had succeeded and tells the user so in a snack bar.
    void cooldownStillOpensTheCodePage() {
        f->server.on(
            "POST", kSend,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("resend_cooldown")}}, 429));
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        QTest::keyClicks(page->phoneField()->lineEdit(), QStringLiteral("09121234567"));
        page->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/otp?signup=0"); }));
        // Looked up only after the route has changed, so that the message is sought over the code
        // page the user now sees.
        OverlayHost *host = OverlayHost::of(f->router->currentScreen());
        QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
        QCOMPARE(host->currentSnackBar()->message(), AuthTexts::codeAlreadySent);
    }

    // The user may type ۱۲۳۴۵۶, but the request must carry "123456". The answer asks for a
    // registration, so the road leads to the role selection instead of a home page.
    void persianDigitsAreSentAsAscii() {
        answerVerify(QJsonObject{{QStringLiteral("registration_required"), true},
                                 {QStringLiteral("registration_token"), QStringLiteral("reg-1")}});
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        typeCode(otp(), QStringLiteral("۱۲۳۴۵۶"));
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/role-selection"); }));
        const auto sent = f->server.requestsTo(kVerify);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json()[QStringLiteral("code")].toString(), QStringLiteral("123456"));
        QCOMPARE(sent[0].json()[QStringLiteral("phone")].toString(), kSeller);
        // The role selection and the steps after it depend on the registration token, so it has to
        // be in the secret store by the time that page opens.
        QVERIFY(awaitTask(RegistrationSession::hasValidPendingToken(f->store.secrets.storage())));
    }

    // Each row is an HTTP success whose body can't be used for a sign-in. The page must judge the
    // content and not just the status, and choose the text that fits.
    void failedAnswersStayWithTheirText_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("registration without token")
            << QJsonObject{{QStringLiteral("registration_required"), true}} << AuthTexts::signupStartFailed;
        // The tokens and the id are complete here; the role alone makes the page refuse the
        // answer.
        QTest::newRow("admin role") << QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                                   {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                                   {QStringLiteral("hash_id"), QStringLiteral("h-9")},
                                                   {QStringLiteral("role"), QStringLiteral("admin")}}
                                    << AuthTexts::roleError;
        // The id names the account's entries in the secret store, as `accessKey()` shows, so an
        // answer without one can't be stored even though its role is fine.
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
        // The error and the end of the busy state are awaited separately, so the test doesn't
        // depend on which of them comes first.
        QVERIFY(processEventsUntil([&] { return !page->errorText().isEmpty(); }));
        QCOMPARE(page->errorText(), error);
        QVERIFY(processEventsUntil([&] { return !page->isBusy(); }));
        QCOMPARE(location(), QStringLiteral("/otp?signup=0"));
        // A refused answer must leave nothing behind: no account in the list and no access token
        // under the id that some of the rows carry.
        QVERIFY(AccountManager::instance().accounts().isEmpty());
        QVERIFY(!f->store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("h-9"))));
    }

    void signInStoresTheAccountAndOpensTheHome() {
        // The role is sent as "Seller" and expected below as "seller", so its case has to be
        // normalised before it is stored.
        answerVerify(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-1")},
                                 {QStringLiteral("refresh_token"), QStringLiteral("ref-1")},
                                 {QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                 {QStringLiteral("role"), QStringLiteral("Seller")}});
        openRouter(QStringLiteral("/login"));
        // Pushing the code page over the login page gives the router a history of two. Opening the
        // code page directly would make the depth check below pass without proving anything. The
        // navigation is awaited so that `otp()` finds the page.
        awaitTask(f->router->navigate(Router::NavigationKind::Push, QStringLiteral("/otp?signup=0"), kSeller));
        typeCode(otp(), QStringLiteral("123456"));
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/seller/home"); }));
        QCOMPARE(f->router->rootDepth(), 1); // the history was replaced
        QCOMPARE(f->store.secrets.values.value(AccountManager::accessKey(QStringLiteral("s-1"))),
                 QStringLiteral("acc-1"));
        QCOMPARE(f->store.secrets.values.value(AccountManager::refreshKey(QStringLiteral("s-1"))),
                 QStringLiteral("ref-1"));
        // Checked before it is read, since there may be no active account. The last four digits
        // come from the number passed to the code page: +989121234567 gives "4567".
        const auto active = AccountManager::instance().activeAccount();
        QVERIFY(active);
        QCOMPARE(active->hashId, QStringLiteral("s-1"));
        QCOMPARE(active->role, QStringLiteral("seller"));
        QCOMPARE(active->phoneLast4, QStringLiteral("4567"));
        // The signed-in user's chat keys are published at once, so a counterparty can write to him.
        QCOMPARE(signInChatKeyRegistrations, 1);
    }

    // A sign-in while another account is signed in: the second-account road keeps that
    // account beside the new one; the plain login page starts the device afresh.
    void signInWhileAnotherAccountIsSignedIn_data() {
        // `kept` is the single expectation behind most checks of this test: the flag sent to the
        // server, the number of accounts, and whether the buyer's entry and tokens are still
        // there.
        QTest::addColumn<QString>("loginPage");
        QTest::addColumn<bool>("kept");
        QTest::newRow("second account") << QStringLiteral("/login?signup=1&secondAccount=1") << true;
        QTest::newRow("plain login") << QStringLiteral("/login") << false;
    }
    void signInWhileAnotherAccountIsSignedIn() {
        QFETCH(QString, loginPage);
        QFETCH(bool, kept);
        // Signs in the buyer before any page opens, so the login flow starts with an account
        // already on the device.
        f->signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        answerVerify(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-1")},
                                 {QStringLiteral("refresh_token"), QStringLiteral("ref-1")},
                                 {QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                 {QStringLiteral("role"), QStringLiteral("seller")}});
        openRouter(loginPage);
        processEventsFor(20); // the page prepares its flow first
        QTest::keyClicks(login()->phoneField()->lineEdit(), QStringLiteral("09121234567"));
        login()->submitButton()->press();
        // Waits for the page and not for a location, because the two rows reach the code page with
        // different query values.
        QVERIFY(processEventsUntil([&] { return otp() != nullptr; }));
        const QJsonObject sent = f->server.requestsTo(kSend)[0].json().toObject();
        QCOMPARE(sent.value(QStringLiteral("phone")).toString(), kSeller);
        // A missing field also reads as false, so the plain row accepts both an absent flag and
        // one sent as false.
        QCOMPARE(sent.value(QStringLiteral("second_account")).toBool(), kept);
        typeCode(otp(), QStringLiteral("123456"));
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/seller/home"); }));
        // The new account becomes the active one in both rows; keeping the buyer must not leave
        // him active.
        QCOMPARE(AccountManager::instance().activeAccount()->hashId, QStringLiteral("s-1"));
        QCOMPARE(f->store.secrets.values.value(AccountManager::accessKey(QStringLiteral("s-1"))),
                 QStringLiteral("acc-1"));
        QCOMPARE(f->store.secrets.values.value(QStringLiteral("user_role")), QStringLiteral("seller"));
        // With the second-account road the list holds b-1 and s-1, so its size is 2; after the
        // plain login only s-1 remains. The buyer is looked for by id and role, since the size
        // alone wouldn't show which account survived.
        const QList<LocalAccount> accounts = AccountManager::instance().accounts();
        QCOMPARE(accounts.size(), kept ? 2 : 1);
        const bool buyerListed = std::any_of(accounts.begin(), accounts.end(), [](const LocalAccount &a) {
            return a.hashId == QStringLiteral("b-1") && a.role == QStringLiteral("buyer");
        });
        QCOMPARE(buyerListed, kept);
        // The account list and the secrets are stored apart, so both are checked: when the buyer
        // goes, his access and refresh tokens must go with him.
        QCOMPARE(f->store.secrets.values.value(AccountManager::accessKey(QStringLiteral("b-1"))),
                 kept ? QStringLiteral("token-b-1") : QString());
        QCOMPARE(f->store.secrets.values.value(AccountManager::refreshKey(QStringLiteral("b-1"))),
                 kept ? QStringLiteral("refresh-b-1") : QString());
        // The role noted for the second-account flow is only needed while that flow runs. Left
        // behind, it could affect a later registration.
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::secondAccountRoleKey));
    }

    // The number keeps its left-to-right order inside the right-to-left sentence: the plus
    // sign stands left of the digits, not after them.
    void sentToNumberReadsLeftToRight() {
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        auto *label = otp()->findChild<QLabel *>(QStringLiteral("otpSentTo"));
        QVERIFY(label);
        // The two characters are the Unicode left-to-right isolate and its closing mark. Without
        // them a leading plus takes the direction of the Persian sentence around it and is drawn
        // to the right of the digits.
        const QString number = QChar(0x2066) + QStringLiteral("+۹۸۹۱۲۱۲۳۴۵۶۷") + QChar(0x2069);
        QCOMPARE(label->accessibleName(), AuthTexts::otpSentOpening + number + AuthTexts::otpSentClosing);
        // The label holds markup, so it is turned into the text actually shown before its
        // characters are counted and laid out.
        QTextDocument document;
        document.setHtml(label->text());
        const QString shown = document.toPlainText();
        QCOMPARE(shown, AuthTexts::otpSentOpening + number + AuthTexts::otpSentClosing);

        QTextLayout layout(shown, label->font());
        QTextOption option;
        // The same base direction as the sentence on the page. With a left-to-right base the plus
        // would come first even without the isolates, and the test would prove nothing.
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        const int plus = int(shown.indexOf(QLatin1Char('+')));
        // The number has twelve digits, 98 and then 9121234567, so the last one stands twelve
        // places after the plus. The next check confirms that the index really hits the final ۷.
        const int lastDigit = plus + 12;
        QCOMPARE(shown.at(lastDigit), QChar(u'۷'));
        // Where each character's glyph lands (cursor positions are ambiguous at run edges).
        const auto leftOf = [&layout](int index) {
            const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
            return runs.isEmpty() ? qreal(-1) : runs.first().boundingRect().left();
        };
        // A character without a glyph gives -1, which would pass the "stands left of" comparison
        // below, so this has to be ruled out first.
        QVERIFY(leftOf(plus) >= 0);
        QVERIFY(leftOf(plus) < leftOf(plus + 1));
        QVERIFY(leftOf(plus + 1) < leftOf(lastDigit));
        // The sentence itself stays right to left: its opening words stand right of the number.
        QVERIFY(leftOf(lastDigit) < leftOf(0));
    }

    // The number the user types and every text about it show in Persian digits, at a phone's
    // width and on the desktop: the field's "+98" prefix (still left of the number, its plus
    // sign first), the typed digits, and on the code page the number the code went to. What
    // goes to the server stays in ASCII digits.
    // The number stays on the line of its «+۹۸» prefix when the field shows an error, a short
    // one or one that wraps (a lost answer), in a phone's window and on the desktop.
    void thePrefixStaysOnTheNumbersLineWithAnError_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("width");
        // Four rows: a number that is too short and a valid one whose answer gets lost, each in a
        // narrow and in a wide window. The first error comes from the page's own check, the second
        // only after a request was made.
        for (const int width : {390, 1280}) {
            QTest::addRow("invalid number at %d", width) << QStringLiteral("912") << false << width;
            QTest::addRow("lost answer at %d", width) << QStringLiteral("9121234567") << true << width;
        }
    }
    void thePrefixStaysOnTheNumbersLineWithAnError() {
        QFETCH(QString, typed);
        QFETCH(bool, lost);
        QFETCH(int, width);
        // Set before the form is sent, so that the connection closes without an answer. The number
        // itself is valid, which leaves the lost answer as the only cause of the error.
        if (lost) f->server.injectFault(ServerFault::closeBeforeAnswer, "POST", kSend, 1);
        openRouter(QStringLiteral("/login"));
        // The application lays every window out right to left.
        f->window->setLayoutDirection(Qt::RightToLeft);
        f->window->resize(width, 844);
        f->router->view()->resize(width, 844);
        LoginScreen *page = login();
        PhoneTextField *field = page->phoneField();
        QTest::keyClicks(field->lineEdit(), typed);
        // Returns an empty text while everything is in place and otherwise says what moved, so a
        // failed comparison prints the reason. All rectangles are mapped into the field's
        // coordinates, since positions under different parents can't be compared.
        const auto apart = [field] {
            const QRect prefix(field->prefix()->mapTo(field, QPoint(0, 0)), field->prefix()->size());
            const QRect number(field->lineEdit()->mapTo(field, QPoint(0, 0)), field->lineEdit()->size());
            const QRect box(field->decorator()->box()->mapTo(field, QPoint(0, 0)), field->decorator()->box()->size());
            QString fault;
            // Compares the vertical centres and allows 2 px, as the two widgets may differ in
            // height. Centres at 40 and 43 differ by 3 and are reported; 40 and 42 still pass.
            if (qAbs(number.center().y() - prefix.center().y()) > 2)
                fault =
                    QStringLiteral("the number %1 px below its prefix").arg(number.center().y() - prefix.center().y());
            else if (!box.contains(number))
                fault = QStringLiteral("the number leaves its box");
            return fault;
        };
        // Geometry is only final once pending layout work has run. Checking before the error
        // appears as well shows that a later failure is caused by the error line.
        layoutcheck::settleLayout();
        QCOMPARE(apart(), QString());
        page->submitButton()->press();
        QVERIFY(processEventsUntil([field] { return !field->errorText().isEmpty(); }));
        // The error line takes up room in the field, so the layout has to settle again before the
        // positions are measured a second time.
        layoutcheck::settleLayout();
        QVERIFY(field->errorLine()->isVisible());
        QCOMPARE(apart(), QString());
        // The row's name becomes part of the picture's name, with hyphens for spaces: "invalid
        // number at 390" gives "sign-in-error-invalid-number-at-390".
        saveWindowShot(f->window.get(), QStringLiteral("sign-in-error-") +
                                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void phoneTextsShowPersianDigits_data() {
        QTest::addColumn<int>("width");
        for (const int width : {390, 1280}) QTest::addRow("%d", width) << width;
    }
    // Follows the number from the login field to the code page. It is typed in ASCII digits, must
    // appear in Persian ones on both pages, and must reach the server in ASCII again.
    void phoneTextsShowPersianDigits() {
        QFETCH(int, width);
        openRouter(QStringLiteral("/login"));
        f->window->resize(width, 844);
        f->router->view()->resize(width, 844);
        LoginScreen *page = login();
        PhoneTextField *field = page->phoneField();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("9121234567"));

        StyledText *prefix = field->prefix();
        QCOMPARE(prefix->text(), QStringLiteral("+۹۸"));
        QCOMPARE(prefix->textDirection(), Qt::LeftToRight);
        // Character 0 is the plus, 1 is ۹ and 2 is ۸; their left edges have to increase in that
        // order. The check against zero rules out a glyph that isn't drawn.
        const qreal plus = glyphLeft(prefix->text(), prefix->font(), prefix->textDirection(), 0);
        QVERIFY(plus >= 0);
        QVERIFY(plus < glyphLeft(prefix->text(), prefix->font(), prefix->textDirection(), 1));
        QVERIFY(glyphLeft(prefix->text(), prefix->font(), prefix->textDirection(), 1) <
                glyphLeft(prefix->text(), prefix->font(), prefix->textDirection(), 2));
        // The order inside the prefix says nothing about where the prefix stands, so its place
        // left of the input is checked separately.
        QVERIFY(prefix->mapTo(field, QPoint(0, 0)).x() < field->lineEdit()->mapTo(field, QPoint(0, 0)).x());
        QCOMPARE(asciiDigitTexts(page), QStringList());

        page->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/otp?signup=0"); }));
        QCOMPARE(f->server.requestsTo(kSend).last().json()[QStringLiteral("phone")].toString(), kSeller);
        QVERIFY(otp());
        QCOMPARE(asciiDigitTexts(otp()), QStringList());
    }

    // The countdown starts at two minutes. After 59 seconds 120 - 59 = 61 are left, shown as ۱:۰۱
    // with the seconds padded to two digits; another 61 bring it to zero and the resend button
    // appears. The test moves the fixture's clock, so it doesn't really wait.
    void countdownReadsInPersianDigits() {
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        QCOMPARE(page->countdownText(), AuthTexts::resendIn + QStringLiteral("۲:۰۰"));
        f->clock.advance(59s);
        QCOMPARE(page->secondsLeft(), 61);
        QCOMPARE(page->countdownText(), QStringLiteral("ارسال مجدد تا ۱:۰۱"));
        f->clock.advance(61s);
        QCOMPARE(page->secondsLeft(), 0);
        QVERIFY(page->findChild<AppButton *>(QStringLiteral("resendButton"))->isVisibleTo(page));
    }

    void fiveDigitsKeepVerifyDisabled() {
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        typeCode(page, QStringLiteral("12345"));
        QVERIFY(!page->verifyButton()->isEnabled());
        // Called directly to get past the disabled button: the method itself has to refuse a short
        // code, not just the button.
        page->verify();
        processEventsFor(20);
        QCOMPARE(f->server.countOf(kVerify), 0);
    }

    // The expected route alone separates the outcomes: no connection keeps the user on the page, a
    // good profile answer opens the seller's home, and a refused session ends on the landing page.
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
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        f->answerActiveProfile(profileStatus);
        f->server.on("GET", QStringLiteral("/api/v1/auth/linked-accounts"), ScriptedResponse::json(QJsonObject{}, 401));
        // The server refuses the refresh too: only that proves the session over.
        f->server.on("POST", QStringLiteral("/api/v1/auth/refresh"), ScriptedResponse::json(QJsonObject{}, 401));
        // The connection is cut before the page opens, so the retry already finds the device
        // offline.
        if (!online) f->connectivity.setOffline();
        openRouter(QStringLiteral("/network-required"));
        auto *page = qobject_cast<NetworkRequiredScreen *>(f->router->currentScreen());
        QVERIFY(page);
        page->retryButton()->press();
        // In this row the page is already at the expected location, so the final wait would
        // succeed even if the retry did nothing. The message proves that it ran, and the idle
        // button that the user can try again.
        if (expected == QStringLiteral("/network-required")) {
            OverlayHost *host = OverlayHost::of(page);
            QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
            QCOMPARE(host->currentSnackBar()->message(), AuthTexts::noInternet);
            QVERIFY(!page->isBusy());
            QVERIFY(!page->retryButton()->isLoading());
        }
        QVERIFY(processEventsUntil([&] { return location() == expected; }));
    }

    // A keyring that refuses is named as such, never as a lost connection.
    void aRefusingKeyringIsNamedOnTheLoginPage() {
        openRouter(QStringLiteral("/login"));
        // Switched on only after the page has opened, so that the refusal meets the sending of the
        // number and not the opening of the page.
        f->store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        LoginScreen *page = login();
        QTest::keyClicks(page->phoneField()->lineEdit(), QStringLiteral("09121234567"));
        page->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return !page->isBusy(); }));
        QCOMPARE(page->phoneField()->errorText(), ErrorTexts::secureStorageUnavailable());
        // The storage error comes before any request, so no code is sent out and the user stays
        // where he can try again.
        QCOMPARE(f->server.countOf(kSend), 0);
        QCOMPARE(location(), QStringLiteral("/login"));
    }

    void aRefusingKeyringIsNamedOnTheCodePage() {
        // This answer would lead to the role selection, so staying on the code page shows that the
        // request was really held back.
        answerVerify(QJsonObject{{QStringLiteral("registration_required"), true},
                                 {QStringLiteral("registration_token"), QStringLiteral("reg-1")}});
        openRouter(QStringLiteral("/otp?signup=0"), kSeller);
        OtpScreen *page = otp();
        // Lets the page finish its opening work while the storage still answers; the refusal is
        // meant for the verification alone.
        processEventsFor(20);
        f->store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        typeCode(page, QStringLiteral("123456"));
        // The request's own keyring reads refuse first: the code is not spent on a sign-in
        // whose tokens could not be kept.
        auto *error = page->findChild<StyledText *>(QStringLiteral("otpError"));
        // Being idle isn't enough as a condition, because the page is also idle before the
        // verification begins. The error text shows that the attempt was made and has ended.
        QVERIFY(processEventsUntil([&] { return !page->isBusy() && !error->text().isEmpty(); }));
        QCOMPARE(error->text(), ErrorTexts::secureStorageUnavailable());
        QCOMPARE(f->server.countOf(kVerify), 0);
        QCOMPARE(location(), QStringLiteral("/otp?signup=0"));
    }

    void aSilentRetryEndsWithinTheLimit() {
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        // The request arrives but gets no answer, so only the page's own time limit can end the
        // retry.
        f->server.on("GET", QStringLiteral("/api/v1/users/profile"), ScriptedResponse::silence());
        openRouter(QStringLiteral("/network-required"));
        auto *page = qobject_cast<NetworkRequiredScreen *>(f->router->currentScreen());
        page->retryButton()->press();
        // The request must have reached the server before the clock moves. Otherwise the time
        // could pass before the limit has started to run.
        QVERIFY(processEventsUntil([&] { return f->server.countOf(QStringLiteral("/api/v1/users/profile")) > 0; }));
        // Moves the fixture's clock, not the real one. After these 12 seconds the retry must have
        // given up and must report a missing connection.
        f->clock.advance(12s);
        QVERIFY(processEventsUntil([&] { return !page->isBusy(); }));
        QCOMPARE(OverlayHost::of(page)->currentSnackBar()->message(), AuthTexts::noInternet);
        QCOMPARE(location(), QStringLiteral("/network-required"));
    }

    // The login page leads back to the landing page: its back button, Escape, Alt+Left.
    void theLoginPageLeadsBackToTheLanding_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("back button") << QStringLiteral("button");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("alt+left") << QStringLiteral("alt+left");
    }
    void theLoginPageLeadsBackToTheLanding() {
        QFETCH(QString, how);
        openRouter(QStringLiteral("/login"));
        LoginScreen *page = login();
        auto *back = page->findChild<AppBackButton *>(QStringLiteral("loginBackButton"));
        QVERIFY(back);
        QVERIFY(back->isEnabled());
        QVERIFY(back->icon()->isVisible());
        // The keys are sent to the phone field with the focus in it, as when the user is typing:
        // the field must not swallow Escape or Alt+Left.
        page->phoneField()->lineEdit()->setFocus();
        if (how == QStringLiteral("button"))
            back->click();
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(page->phoneField()->lineEdit(), Qt::Key_Escape);
        else
            QTest::keyClick(page->phoneField()->lineEdit(), Qt::Key_Left, Qt::AltModifier);
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
    }

    void backToLoginOpensTheLanding() {
        openRouter(QStringLiteral("/network-required"));
        f->router->currentScreen()->findChild<AppButton *>(QStringLiteral("backToLandingButton"))->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/landing"); }));
    }

    void roleSelectionStoresTheLastChoice() {
        openRouter(QStringLiteral("/role-selection"));
        auto *page = qobject_cast<RoleSelectionScreen *>(f->router->currentScreen());
        QVERIFY(page);
        // Nothing is chosen in advance, and confirming stays disabled until the user picks a role.
        QVERIFY(!page->chosen());
        QVERIFY(!page->confirmButton()->isEnabled());
        // Seller first, then buyer: the second click has to undo the first, so that exactly one
        // card is checked and the buyer is the role passed on.
        page->findChild<QAbstractButton *>(QStringLiteral("sellerRoleCard"))->click();
        page->findChild<QAbstractButton *>(QStringLiteral("buyerRoleCard"))->click();
        QVERIFY(!page->findChild<QAbstractButton *>(QStringLiteral("sellerRoleCard"))->isChecked());
        QVERIFY(page->findChild<QAbstractButton *>(QStringLiteral("buyerRoleCard"))->isChecked());
        page->confirmButton()->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/profile-setup"); }));
        // The role goes two ways: with the route to the next page, and into the secret store. The
        // depth of 2 shows that the profile page was put on top of the role selection, so the way
        // back remains.
        QCOMPARE(f->router->currentState().extra.toString(), QStringLiteral("buyer"));
        QCOMPARE(f->store.secrets.values.value(QStringLiteral("user_role")), QStringLiteral("buyer"));
        QCOMPARE(f->router->rootDepth(), 2);
    }

    void roleSelectionBack_data() {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        // The plus is written as %2B because a bare plus in a query can be read as a space, which
        // would spoil the number.
        QTest::newRow("pending phone") << true << kSeller << QStringLiteral("/otp?phone=%2B989121234567");
        QTest::newRow("no phone") << true << QString() << QStringLiteral("/login");
        // Without the registration token the code page has nothing to return to, even though the
        // phone is still known, so the user starts the sign-up again.
        QTest::newRow("token gone") << false << kSeller << QStringLiteral("/login?signup=1");
    }
    void roleSelectionBack() {
        QFETCH(bool, token);
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        // Written straight into the store before the page opens, which reproduces a registration
        // left half done without going through the code page.
        if (token) f->store.secrets.values.insert(RegistrationSession::pendingTokenKey, QStringLiteral("reg"));
        if (!phone.isEmpty()) f->store.secrets.values.insert(RegistrationSession::pendingPhoneKey, phone);
        openRouter(QStringLiteral("/role-selection"));
        qobject_cast<RoleSelectionScreen *>(f->router->currentScreen())->goBack();
        QVERIFY(processEventsUntil([&] { return location() == expected; }));
    }
};

// Registers the class with the test runner. As the class is declared in a .cpp file, the moc
// output has to be included below it, or its meta-object code would be missing.
TESSARO_TEST(SignInScreensTest)

#include "sign_in_screens_test.moc"
