/*
 * Runs the real sign-up identity page inside a router and window, and checks what the user sees,
 * what the server receives and what the account store holds afterwards. Tests store the pending
 * token and phone and script the answers, then open the page, type or pick values and press its
 * buttons. The two identity checks decide whether saving opens; a save creates the account, clears
 * the pending keys and leads to the home of the role. Results arrive through the event loop, so
 * tests wait for a state, a card or a route before they compare.
 */
#include "auth_screen_fixture.h"
#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/auth/registration_session.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/profile_setup_screen.h"
#include "identity_answers.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kProfileScreenInquiry = QStringLiteral("/api/v1/auth/identity/inquiry");
const QString kProfileScreenShahkar = QStringLiteral("/api/v1/auth/identity/shahkar");
const QString kProfileScreenComplete = QStringLiteral("/api/v1/auth/register/complete");
const QString kProfileScreenProfile = QStringLiteral("/api/v1/users/profile");
const QString kProfileScreenPhone = QStringLiteral("+989121234567");
const QString kProfileScreenNationalId = QStringLiteral("0012345679");

} // namespace

// The last step of a sign-up against the stand-in server.
class ProfileSetupScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;

    // Opens `location` with the real page at /profile-setup and placeholders around it. The
    // fixture adds the remaining routes and skips paths the table already matches, so the real
    // page is not replaced.
    void open(const QString &location, const QVariant &extra = {}) {
        RouteTable table;
        ProviderContainer *container = &f->container;
        // Starts from a placeholder definition for its path, name and arguments; just the builder
        // is exchanged below.
        RouteDefinition profile =
            AuthScreenFixture::placeholderRoute(QStringLiteral("/profile-setup"), QStringLiteral("ProfileSetupScreen"));
        profile.builder = [container](const RouterState &s, const QVariantMap &) -> QWidget * {
            // A string passed as `extra` wins, then the `role` query value, then "buyer". Opening
            // with extra "admin" gives "admin"; opening the bare path gives "buyer".
            const QString role = s.extra.typeId() == QMetaType::QString
                                     ? s.extra.toString()
                                     : s.queryValue(QStringLiteral("role")).value_or(QStringLiteral("buyer"));
            return new ProfileSetupScreen(container, role);
        };
        table.add(profile);
        table.add(AuthScreenFixture::placeholderRoute(QStringLiteral("/otp"), QStringLiteral("OtpScreen")));
        table.add(AuthScreenFixture::placeholderRoute(QStringLiteral("/login"), QStringLiteral("LoginScreen")));
        f->open(std::move(table), location, extra);
        // Lets the new page do its first work, such as reading the pending session, before a test
        // touches it.
        processEventsFor(10);
    }

    // Null as soon as the router shows another screen, so it is used only while the profile page
    // is current.
    ProfileSetupScreen *page() const { return qobject_cast<ProfileSetupScreen *>(f->router->currentScreen()); }
    QString location() const { return f->router->currentLocation(); }

    // Call before open(). An empty argument leaves its key out of the store, which is how a
    // missing token or phone is staged.
    void pending(const QString &token = QStringLiteral("reg-1"), const QString &phone = kProfileScreenPhone) {
        if (!token.isEmpty()) f->store.secrets.values.insert(RegistrationSession::pendingTokenKey, token);
        if (!phone.isEmpty()) f->store.secrets.values.insert(RegistrationSession::pendingPhoneKey, phone);
    }

    static void type(QWidget *field, const QString &text) { AuthScreenFixture::typeText(field, text); }

    // Fills both fields and runs the check to its end.
    void check(ProfileSetupScreen *screen, const QString &nationalId = kProfileScreenNationalId,
               const QString &birthDate = QStringLiteral("۱۳۷۰/۰۱/۰۱")) {
        type(screen->nationalIdField()->lineEdit(), nationalId);
        // The date goes in as the picker would hand it over, not by key events.
        screen->applyPickedBirthDate(birthDate);
        screen->checkButton()->press();
        // The start is awaited before the end; a single wait for "not checking" could pass before
        // the check has begun.
        QVERIFY(processEventsUntil([&] { return screen->isChecking(); }));
        QVERIFY(processEventsUntil([&] { return !screen->isChecking(); }));
        processEventsFor(10); // cards added to a shown page show on the next turn
    }

    template<typename T = StyledText>
    T *shown(const QString &name) const {
        // Several children may carry the same name, and a hidden one must count as absent, so
        // visibility relative to the page decides and not mere existence.
        for (T *w : page()->findChildren<T *>(name))
            if (w->isVisibleTo(page())) return w;
        return nullptr;
    }
    // Text of the result line inside a shown card, or an empty string when the card is not shown.
    QString cardText(const QString &card) const {
        QWidget *w = shown<QWidget>(card);
        return w ? w->findChild<StyledText *>(QStringLiteral("resultText"))->text() : QString();
    }

    // By default both checks succeed. Scripting a path again replaces its answer, so a test may
    // call this first and override one check, or call it again between two checks.
    void answerChecks(const QJsonObject &inquiry = identitytest::person(),
                      const QJsonObject &shahkar = identitytest::matchWithMessage(true)) {
        f->server.on("POST", kProfileScreenInquiry, ScriptedResponse::json(inquiry));
        f->server.on("POST", kProfileScreenShahkar, ScriptedResponse::json(shahkar));
    }

    // A save makes two requests: the registration itself and then a profile update. Both need an
    // answer here.
    void answerComplete(const QJsonObject &pair) {
        f->server.on("POST", kProfileScreenComplete, ScriptedResponse::json(pair));
        f->server.on("PUT", kProfileScreenProfile, ScriptedResponse::json(QJsonObject{}));
    }

    // Reads from the account's own database; a key that is not stored comes back as an empty
    // string.
    static QString setting(const QString &hashId, const QString &key) {
        UserSettingsDao settings(AccountDatabase::forAccount(hashId));
        return awaitTask(settings.get(key)).value_or(QString());
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
    }

    void cleanup() { f.reset(); }

    void emptyFieldsAreRequiredAndSendNothing() {
        pending();
        open(QStringLiteral("/profile-setup"));
        page()->checkButton()->press();
        // Leaves time for a wrongly sent request to arrive, so that the zero count below means
        // something.
        processEventsFor(20);
        QCOMPARE(page()->nationalIdField()->errorText(), AuthTexts::fieldRequired);
        QCOMPARE(page()->birthDateField()->errorText(), AuthTexts::fieldRequired);
        QCOMPARE(f->server.countOf(kProfileScreenInquiry) + f->server.countOf(kProfileScreenShahkar), 0);

        // The server judges the national id; the date must be year/month/day.
        type(page()->nationalIdField()->lineEdit(), QStringLiteral("12"));
        // Dashes and single digits: 1370-1-1 is refused for its format, while the short id "12"
        // draws no error. One bad field is enough to hold back both checks.
        page()->applyPickedBirthDate(QStringLiteral("1370-1-1"));
        page()->checkButton()->press();
        processEventsFor(20);
        QCOMPARE(page()->nationalIdField()->errorText(), QString());
        QCOMPARE(page()->birthDateField()->errorText(), AuthTexts::birthDateFormat);
        QCOMPARE(f->server.countOf(kProfileScreenInquiry) + f->server.countOf(kProfileScreenShahkar), 0);
    }

    void persianDigitsAreShownAndSentInAscii() {
        pending();
        answerChecks();
        open(QStringLiteral("/profile-setup"));
        ProfileSetupScreen *screen = page();
        // Eleven Persian digits are typed; the field keeps the first ten, in ASCII.
        type(screen->nationalIdField()->lineEdit(), QStringLiteral("۰۰۱۲۳۴۵۶۷۹۱"));
        QCOMPARE(screen->nationalIdField()->text(), kProfileScreenNationalId); // the eleventh digit is refused
        QVERIFY(screen->isNationalIdAccepted());
        QVERIFY(shown<QWidget>(QStringLiteral("nationalIdAccepted")));
        screen->applyPickedBirthDate(QStringLiteral("۱۳۷۰/۰۱/۰۱"));
        screen->checkButton()->press();
        // Both requests must have arrived before their first entries are read below.
        QVERIFY(processEventsUntil([&] {
            return f->server.countOf(kProfileScreenShahkar) == 1 && f->server.countOf(kProfileScreenInquiry) == 1;
        }));
        const QJsonObject inquiry = f->server.requestsTo(kProfileScreenInquiry)[0].json().toObject();
        QCOMPARE(inquiry.value(QStringLiteral("national_id")).toString(), kProfileScreenNationalId);
        QCOMPARE(inquiry.value(QStringLiteral("birth_date")).toString(), QStringLiteral("1370/01/01"));
        // The inquiry carries the token that pending() stored, which ties the check to this
        // sign-up.
        QCOMPARE(inquiry.value(QStringLiteral("registration_token")).toString(), QStringLiteral("reg-1"));
        QCOMPARE(f->server.requestsTo(kProfileScreenShahkar)[0].json()[QStringLiteral("national_id")].toString(),
                 kProfileScreenNationalId);
    }

    void bothChecksRunTogether() {
        pending();
        // The inquiry gets no answer at all, so the check stays half done until the clock runs
        // out.
        f->server.on("POST", kProfileScreenInquiry, ScriptedResponse::silence());
        f->server.on("POST", kProfileScreenShahkar, ScriptedResponse::json(identitytest::matchWithMessage(true)));
        open(QStringLiteral("/profile-setup"));
        ProfileSetupScreen *screen = page();
        type(screen->nationalIdField()->lineEdit(), kProfileScreenNationalId);
        screen->applyPickedBirthDate(QStringLiteral("1370/01/01"));
        screen->checkButton()->press();
        // The match answers while the inquiry is still out: both were sent at once.
        QVERIFY(processEventsUntil([&] { return shown<QWidget>(QStringLiteral("matchedCard")) != nullptr; }));
        QCOMPARE(f->server.countOf(kProfileScreenInquiry), 1);
        // One answer is not the end of the check: the page stays locked, with the id field
        // read-only and the button loading, until the second half is settled.
        QVERIFY(screen->isChecking());
        QVERIFY(screen->nationalIdField()->lineEdit()->isReadOnly());
        QVERIFY(!screen->checkButton()->isEnabled());
        QCOMPARE(screen->checkButton()->isLoading(), true);
        // The manual clock takes the unanswered inquiry past its time limit without a real wait,
        // and the check ends as failed.
        f->clock.advance(60s);
        QVERIFY(processEventsUntil([&] { return shown<QWidget>(QStringLiteral("identityFailedCard")) != nullptr; }));
        QVERIFY(!screen->isChecking());
        QVERIFY(shown(QStringLiteral("identityRequiredNote")));
        // The number matched, but without an identified person saving stays closed.
        QVERIFY(!screen->saveButton()->isEnabled());
        // The field opens again so that the user can correct the id and retry.
        QVERIFY(!screen->nationalIdField()->lineEdit()->isReadOnly());
    }

    // Each row scripts both answers and names the card to expect. Saving opens only where the
    // person was found and the number matched.
    void resultsDecideTheSave_data() {
        QTest::addColumn<QJsonObject>("inquiry");
        QTest::addColumn<int>("inquiryStatus");
        QTest::addColumn<QJsonObject>("shahkar");
        QTest::addColumn<int>("shahkarStatus");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cardText");
        QTest::newRow("found and matched") << identitytest::person() << 200 << identitytest::matchWithMessage(true)
                                           << 200 << true << "matchedCard" << AuthTexts::matched;
        // A message from the server is shown in place of the built-in text.
        QTest::newRow("matched with a message")
            << identitytest::person() << 200 << identitytest::matchWithMessage(true, QStringLiteral("تطابق تأیید شد"))
            << 200 << true << "matchedCard" << QStringLiteral("تطابق تأیید شد");
        QTest::newRow("found, not matched") << identitytest::person() << 200 << identitytest::matchWithMessage(false)
                                            << 200 << false << "notMatchedCard" << AuthTexts::notMatched;
        // An empty card text means the wording is not compared, just that the card is shown.
        QTest::newRow("not found, matched")
            << QJsonObject{{QStringLiteral("error"), QStringLiteral("person not found")}} << 404
            << identitytest::matchWithMessage(true) << 200 << false << "identityFailedCard" << QString();
        // A server error is not a mismatch: it has a card of its own, which asks the user to try
        // again.
        QTest::newRow("match unanswered") << identitytest::person() << 200 << QJsonObject{} << 500 << false
                                          << "matchErrorCard" << QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
    }
    void resultsDecideTheSave() {
        QFETCH(QJsonObject, inquiry);
        QFETCH(int, inquiryStatus);
        QFETCH(QJsonObject, shahkar);
        QFETCH(int, shahkarStatus);
        QFETCH(bool, canSave);
        QFETCH(QString, card);
        QFETCH(QString, cardText);
        pending();
        f->server.on("POST", kProfileScreenInquiry, ScriptedResponse::json(inquiry, inquiryStatus));
        f->server.on("POST", kProfileScreenShahkar, ScriptedResponse::json(shahkar, shahkarStatus));
        open(QStringLiteral("/profile-setup"));
        check(page());
        QCOMPARE(page()->canSave(), canSave);
        QCOMPARE(page()->saveButton()->isEnabled(), canSave);
        QVERIFY(shown<QWidget>(card));
        if (!cardText.isEmpty()) QCOMPARE(this->cardText(card), cardText);
        // The note about using one's own number belongs to a real mismatch. It must be absent for
        // a match, an unknown person and a failed match request.
        QCOMPARE(shown(QStringLiteral("ownNumberNote")) != nullptr, card == QStringLiteral("notMatchedCard"));
    }

    void identityCardShowsTheFatherOnlyWhenKnown() {
        pending();
        // An empty father's name in the answer must leave the line out, not show it blank.
        answerChecks(identitytest::person(QStringLiteral("مریم"), QStringLiteral("احمدی"), QString()));
        open(QStringLiteral("/profile-setup"));
        check(page());
        QCOMPARE(shown(QStringLiteral("identityName"))->text(), QStringLiteral("مریم احمدی"));
        QVERIFY(!shown(QStringLiteral("identityFather")));
        QVERIFY(shown<QWidget>(QStringLiteral("identityPersonIcon")));

        answerChecks(identitytest::person());
        // The changed date drops the first results, so the father's line awaited below can come
        // only from the second answer.
        page()->applyPickedBirthDate(QStringLiteral("1370/01/02"));
        page()->checkButton()->press();
        QVERIFY(processEventsUntil([&] { return shown(QStringLiteral("identityFather")) != nullptr; }));
        QCOMPARE(shown(QStringLiteral("identityFather"))->text(), QStringLiteral("فرزند رضا"));
    }

    void anEditHidesTheResults() {
        pending();
        answerChecks();
        open(QStringLiteral("/profile-setup"));
        check(page());
        QVERIFY(page()->saveButton()->isEnabled());
        // Results hold for the values that were checked. A new date hides both cards and closes
        // saving at once, with no event processing in between.
        page()->applyPickedBirthDate(QStringLiteral("1371/02/02"));
        QVERIFY(!page()->saveButton()->isEnabled());
        QVERIFY(!shown<QWidget>(QStringLiteral("identityCard")));
        QVERIFY(!shown<QWidget>(QStringLiteral("matchedCard")));

        page()->checkButton()->press();
        QVERIFY(processEventsUntil([&] { return page()->saveButton()->isEnabled(); }));
        // One backspace per digit, ten in all. The first already closes saving, since the id left
        // is not the one that was checked; the rest empty the field.
        for (int i = 0; i < kProfileScreenNationalId.size(); ++i) {
            QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(page()->nationalIdField()->lineEdit(), &backspace);
            if (i == 0) QVERIFY(!page()->saveButton()->isEnabled());
        }
        // With the field empty the accepted mark goes too.
        QVERIFY(!page()->isNationalIdAccepted());
        QVERIFY(!shown<QWidget>(QStringLiteral("nationalIdAccepted")));
        QVERIFY(!shown<QWidget>(QStringLiteral("identityCard")));
    }

    // The rows vary the role, the account id in the answer, the stored phone and whether an
    // account is being added beside another.
    void saveCompletesTheRegistration_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("answerHash");
        QTest::addColumn<bool>("secondAccount");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("home");
        QTest::newRow("seller") << "seller"
                                << "u-77" << false << kProfileScreenPhone << "/seller/home";
        // Without an id in the answer the app has to make one; see the expected value in the test.
        QTest::newRow("buyer without hash") << "buyer" << QString() << false << kProfileScreenPhone << "/buyer/home";
        // A role other than seller ends at the buyer's home, and a missing phone does not stop the
        // save.
        QTest::newRow("other role, no phone") << "admin"
                                              << "u-77" << false << QString() << "/buyer/home";
        QTest::newRow("second account") << "seller"
                                        << "u-77" << true << kProfileScreenPhone << "/seller/home";
    }
    void saveCompletesTheRegistration() {
        QFETCH(QString, role);
        QFETCH(QString, answerHash);
        QFETCH(bool, secondAccount);
        QFETCH(QString, phone);
        QFETCH(QString, home);
        // An earlier account is signed in first, so that the end of the test can tell replacing it
        // from adding beside it.
        f->signIn(QStringLiteral("old-1"), QStringLiteral("buyer"));
        pending(QStringLiteral("reg-1"), phone);
        // This key marks the sign-up as a second account; without it the new account takes the
        // place of the old one.
        if (secondAccount) f->store.secrets.values.insert(RegistrationSession::secondAccountRoleKey, role);
        answerChecks();
        QJsonObject pair{{QStringLiteral("access_token"), QStringLiteral("acc-new")},
                         {QStringLiteral("refresh_token"), QStringLiteral("ref-new")},
                         {QStringLiteral("role"), role}};
        // Left out when empty, so the answer has no such field rather than a blank one.
        if (!answerHash.isEmpty()) pair.insert(QStringLiteral("hash_id"), answerHash);
        answerComplete(pair);
        open(QStringLiteral("/profile-setup"), role);
        check(page());
        page()->saveButton()->press();
        // Saving is already set when press() returns.
        QVERIFY(page()->isSaving());
        // The home route is reached at the end of the save, so the requests and the store can be
        // read below without more waiting.
        QVERIFY(processEventsUntil([&] { return location() == home; }, 10000));

        const QJsonObject sent = f->server.requestsTo(kProfileScreenComplete)[0].json().toObject();
        QCOMPARE(sent.value(QStringLiteral("registration_token")).toString(), QStringLiteral("reg-1"));
        QCOMPARE(sent.value(QStringLiteral("national_id")).toString(), kProfileScreenNationalId);
        QCOMPARE(sent.value(QStringLiteral("role")).toString(), role);
        // The names come from the inquiry's answer, not from typing: first and last name joined by
        // a space, with the last name sent under two keys.
        QCOMPARE(sent.value(QStringLiteral("display_name")).toString(), QStringLiteral("مریم احمدی"));
        QCOMPARE(sent.value(QStringLiteral("first_name")).toString(), QStringLiteral("مریم"));
        QCOMPARE(sent.value(QStringLiteral("family_name")).toString(), QStringLiteral("احمدی"));
        QCOMPARE(sent.value(QStringLiteral("last_name")).toString(), QStringLiteral("احمدی"));
        QCOMPARE(sent.value(QStringLiteral("date_of_birth")).toString(), QStringLiteral("1370/01/01"));
        // No picture was chosen, so the field is absent rather than empty.
        QVERIFY(!sent.contains(QStringLiteral("avatar_base64")));
        QCOMPARE(
            f->server.requestsTo(kProfileScreenProfile, "PUT")[0].json()[QStringLiteral("display_name")].toString(),
            QStringLiteral("مریم احمدی"));

        // The made-up id is "user-" and four digits, the same as the first four of the national
        // id: 0012345679 gives user-0012.
        const QString hashId = answerHash.isEmpty() ? QStringLiteral("user-0012") : answerHash;
        const auto active = AccountManager::instance().activeAccount();
        QVERIFY(active);
        QCOMPARE(active->hashId, hashId);
        QCOMPARE(active->displayName, QStringLiteral("مریم احمدی"));
        // The last four digits of +989121234567 are 4567; four dashes stand in when no phone was
        // stored.
        QCOMPARE(active->phoneLast4, phone.isEmpty() ? QStringLiteral("----") : QStringLiteral("4567"));
        // A second account leaves two in the list. Otherwise one remains, and the old account's
        // access token is gone from the store as well.
        QCOMPARE(AccountManager::instance().accounts().size(), secondAccount ? 2 : 1);
        QCOMPARE(f->store.secrets.values.value(AccountManager::accessKey(hashId)), QStringLiteral("acc-new"));
        QCOMPARE(f->store.secrets.values.value(AccountManager::refreshKey(hashId)), QStringLiteral("ref-new"));
        QCOMPARE(f->store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("old-1"))), secondAccount);
        QCOMPARE(f->store.secrets.values.value(QStringLiteral("nid_complete")), QStringLiteral("true"));
        QCOMPARE(f->store.secrets.values.value(QStringLiteral("user_role")), role);
        // A finished sign-up leaves none of its pending keys behind, so a later start does not
        // take it up again.
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::pendingTokenKey));
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::pendingPhoneKey));
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::secondAccountRoleKey));
        // Without a phone the expected value is empty, which is also what setting() returns for a
        // key that is not stored.
        QCOMPARE(setting(hashId, QStringLiteral("user.phone")), phone);
        QCOMPARE(setting(hashId, QStringLiteral("user.display_name")), QStringLiteral("مریم احمدی"));
    }

    void aNamelessPersonCannotBeSaved() {
        pending();
        answerChecks(identitytest::person(QString(), QString(), QString()));
        // The save request would succeed if it were sent, so the zero count below shows that the
        // page itself held it back.
        answerComplete(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")}});
        open(QStringLiteral("/profile-setup"));
        check(page());
        // Both checks passed, so the button is enabled; the missing name is caught on pressing it.
        QVERIFY(page()->saveButton()->isEnabled());
        page()->saveButton()->press();
        processEventsFor(20);
        QVERIFY(!page()->isSaving());
        QCOMPARE(f->server.countOf(kProfileScreenComplete), 0);
    }

    void aFailedSaveStaysWithItsResults() {
        pending();
        answerChecks();
        f->server.on(
            "POST", kProfileScreenComplete,
            ScriptedResponse::json(
                QJsonObject{{QStringLiteral("error"), QStringLiteral("national id already registered")}}, 409));
        open(QStringLiteral("/profile-setup"));
        check(page());
        page()->saveButton()->press();
        OverlayHost *host = OverlayHost::of(page());
        // The message and the end of saving may come in either order, so they are awaited one
        // after the other.
        QVERIFY(processEventsUntil([&] { return host->currentSnackBar() != nullptr; }));
        QVERIFY(processEventsUntil([&] { return !page()->isSaving(); }));
        QCOMPARE(location(), QStringLiteral("/profile-setup"));
        // The results survive the refusal and the token is still stored, so the user can save
        // again without repeating the checks. No account has been created.
        QVERIFY(page()->saveButton()->isEnabled());
        QVERIFY(shown<QWidget>(QStringLiteral("identityCard")));
        QVERIFY(AccountManager::instance().accounts().isEmpty());
        QVERIFY(f->store.secrets.values.contains(RegistrationSession::pendingTokenKey));
    }

    // The session can end at three points: during the check, during the save, or in the store
    // before the check. All three must lead to the same place.
    void anExpiredSessionLeadsBackToTheCode_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("inquiry says so") << "inquiry";
        QTest::newRow("save says so") << "save";
        QTest::newRow("token gone before the check") << "token";
    }
    void anExpiredSessionLeadsBackToTheCode() {
        QFETCH(QString, how);
        pending();
        const auto expired = ScriptedResponse::json(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("جلسه ثبتنام منقضی شده است")}}, 401);
        answerChecks();
        // Scripted after answerChecks(), so it replaces the good inquiry answer. The expired
        // answer to the save below matters only in the row that gets as far as saving.
        if (how == QStringLiteral("inquiry")) f->server.on("POST", kProfileScreenInquiry, expired);
        f->server.on("POST", kProfileScreenComplete, expired);
        open(QStringLiteral("/profile-setup"));
        if (how == QStringLiteral("token")) {
            // Removed after the page has opened with a valid token, so the check has to read the
            // store again instead of relying on what was loaded.
            f->store.secrets.values.remove(RegistrationSession::pendingTokenKey);
            type(page()->nationalIdField()->lineEdit(), kProfileScreenNationalId);
            page()->applyPickedBirthDate(QStringLiteral("1370/01/01"));
            page()->checkButton()->press();
        } else {
            type(page()->nationalIdField()->lineEdit(), kProfileScreenNationalId);
            page()->applyPickedBirthDate(QStringLiteral("1370/01/01"));
            page()->checkButton()->press();
            if (how == QStringLiteral("save")) {
                // Saving needs both checks to have passed, so the button is awaited before it is
                // pressed.
                QVERIFY(processEventsUntil([&] { return page()->saveButton()->isEnabled(); }));
                page()->saveButton()->press();
            }
        }
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/otp?phone=%2B989121234567"); }));
        // The message is looked up on the screen now current, the code page: it has to outlive the
        // page that raised it.
        QCOMPARE(OverlayHost::of(f->router->currentScreen())->currentSnackBar()->message(),
                 AuthTexts::registrationExpiredSnack);
        // The spent token is dropped, but the phone stays because the code page needs it to send a
        // new code.
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::pendingTokenKey));
        QCOMPARE(f->store.secrets.values.value(RegistrationSession::pendingPhoneKey), kProfileScreenPhone);
    }

    void noTokenShowsTheNotice() {
        pending(QString(), kProfileScreenPhone);
        open(QStringLiteral("/profile-setup"));
        QVERIFY(processEventsUntil([&] { return page()->isSessionExpired(); }));
        QVERIFY(shown<QWidget>(QStringLiteral("sessionExpiredNotice")));
        // With no token neither button can work; asking for a new code is the way on.
        QVERIFY(!page()->checkButton()->isEnabled());
        QVERIFY(!page()->saveButton()->isEnabled());
        // A token that turns up after the notice must not survive: asking for a new code clears
        // whatever the store holds by then.
        f->store.secrets.values.insert(RegistrationSession::pendingTokenKey, QStringLiteral("late"));
        page()->findChild<AppButton *>(QStringLiteral("resendCodeButton"))->press();
        QVERIFY(processEventsUntil([&] { return location() == QStringLiteral("/otp?phone=%2B989121234567"); }));
        QVERIFY(!f->store.secrets.values.contains(RegistrationSession::pendingTokenKey));
    }

    // Going back differs from asking for a new code: the token stays stored. The phone decides the
    // target, the code page when there is one and the login page when there is none.
    void backKeepsTheToken_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pending phone") << kProfileScreenPhone << "/otp?phone=%2B989121234567";
        QTest::newRow("no phone") << QString() << "/login";
    }
    void backKeepsTheToken() {
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        pending(QStringLiteral("reg-1"), phone);
        open(QStringLiteral("/profile-setup"));
        page()->goBack();
        QVERIFY(processEventsUntil([&] { return location() == expected; }));
        QCOMPARE(f->store.secrets.values.value(RegistrationSession::pendingTokenKey), QStringLiteral("reg-1"));
    }
};

TESSARO_TEST(ProfileSetupScreenTest)

#include "profile_setup_screen_test.moc"
