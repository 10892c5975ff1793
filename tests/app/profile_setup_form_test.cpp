/*
 * Drives the sign-up's identity form without a page and checks its state, its requests and the
 * routes it asks for. A test first puts the pending token and phone into the secret store and
 * scripts the server, then starts the form, since starting it reads that store. From there setters
 * fill the fields, inquire() sends the person inquiry and the number match, and submit() completes
 * the registration once both have passed. Work finishes on the event loop, so tests wait on state
 * or on a signal spy. Delayed answers come when the fixture's manual clock is advanced.
 */
#include "auth_screen_fixture.h"
#include "core/account/account_manager.h"
#include "core/auth/registration_session.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/profile_setup_form.h"
#include "identity_answers.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using identitytest::match;
using identitytest::person;

namespace {

const QString kProfileFormInquiry = QStringLiteral("/api/v1/auth/identity/inquiry");
const QString kProfileFormShahkar = QStringLiteral("/api/v1/auth/identity/shahkar");
const QString kComplete = QStringLiteral("/api/v1/auth/register/complete");
const QString kProfile = QStringLiteral("/api/v1/users/profile");
const QString kPhone = QStringLiteral("+989121234567");
const QString kProfileFormNationalId = QStringLiteral("0012345679");

} // namespace

// The sign-up's last step without its page: the holder against the stand-in server.
class ProfileSetupFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;
    std::shared_ptr<ProfileSetupFormNotifier> form;
    // Opened in init() before the notifier is fetched and closed first in cleanup(), so the
    // provider has a listener for the whole test.
    ListenerHandle keep;

    const ProfileSetupFormState &state() const { return form->state(); }

    // Must run before open(), which reads these keys. An empty token leaves its key out of the
    // store instead of storing an empty value; the phone is stored either way.
    void pending(const QString &token = QStringLiteral("reg-1")) {
        if (!token.isEmpty()) f->store.secrets.values.insert(RegistrationSession::pendingTokenKey, token);
        f->store.secrets.values.insert(RegistrationSession::pendingPhoneKey, kPhone);
    }

    // Both checks pass: a known person and a matching number. Tests that need a lost or late
    // answer add a fault or script their own.
    void answerChecks() {
        f->server.on("POST", kProfileFormInquiry, ScriptedResponse::json(person()));
        f->server.on("POST", kProfileFormShahkar, ScriptedResponse::json(match(true)));
    }

    // start() returns before the store has been read, so this waits for one of its two visible
    // results: a pending phone or an expired session.
    void open(const QString &role = QStringLiteral("seller")) {
        form->start(role);
        QVERIFY(processEventsUntil([&] { return state().pendingPhone.has_value() || state().sessionExpired; }));
    }

    // Persian digits on purpose: the form has to turn them into ASCII, so the id goes out as
    // 0012345679 and the date as 1370/01/01.
    void fill() {
        form->setNationalId(QStringLiteral("۰۰۱۲۳۴۵۶۷۹"));
        form->setBirthDate(QStringLiteral("۱۳۷۰/۰۱/۰۱"));
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
        keep = f->container.listen(profileSetupFormProvider, nullptr, [](const ProfileSetupFormState &) {});
        form = profileSetupFormProvider.notifier(f->container);
    }

    // The order matters: the listener and the notifier go first, then a short run of the event
    // loop lets queued work finish while the fixture's server and container still exist.
    void cleanup() {
        keep.close();
        form.reset();
        processEventsFor(5);
        f.reset();
    }

    void checkedPersonCompletesTheRegistration() {
        pending();
        answerChecks();
        f->server.on("POST", kComplete,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-new")},
                                                        {QStringLiteral("refresh_token"), QStringLiteral("ref-new")},
                                                        {QStringLiteral("hash_id"), QStringLiteral("u-77")}}));
        f->server.on("PUT", kProfile, ScriptedResponse::json(QJsonObject{}));
        open();
        QVERIFY(!state().sessionExpired);
        fill();
        QVERIFY(state().nationalIdAccepted());
        form->submit(); // nothing checked yet
        QVERIFY(!state().saving);
        form->inquire();
        // Two waits are needed. Checking may not have begun when inquire() returns, and a lone
        // wait for "not checking" would then pass at once.
        QVERIFY(processEventsUntil([&] { return state().checking; }));
        QVERIFY(processEventsUntil([&] { return !state().checking; }));
        QVERIFY(state().canSave());
        for (const QString &path : {kProfileFormInquiry, kProfileFormShahkar}) {
            const QJsonObject sent = f->server.requestsTo(path)[0].json().toObject();
            QCOMPARE(sent.value(QStringLiteral("national_id")).toString(), kProfileFormNationalId);
        }
        QCOMPARE(f->server.requestsTo(kProfileFormInquiry)[0].json()[QStringLiteral("birth_date")].toString(),
                 QStringLiteral("1370/01/01"));

        // The spy is in place before submit(), so the signal cannot be missed.
        QSignalSpy navigated(form.get(), &ProfileSetupFormNotifier::navigate);
        form->submit();
        // Saving is set before submit() returns; no event has been processed in between.
        QVERIFY(state().saving);
        QVERIFY(processEventsUntil([&] { return !navigated.isEmpty(); }));
        // The target follows the role given to open(), here its default "seller".
        QCOMPARE(navigated.first().first().toString(), QStringLiteral("/seller/home"));
        // The navigation may be signalled while saving is still set, so its end is awaited
        // separately.
        QVERIFY(processEventsUntil([&] { return !state().saving; }));
        QCOMPARE(f->server.countOf(kComplete), 1);
        QCOMPARE(AccountManager::instance().activeAccount()->hashId, QStringLiteral("u-77"));
    }

    void wrongFieldsSendNothing_data() {
        QTest::addColumn<QString>("nationalId");
        QTest::addColumn<QString>("birthDate");
        QTest::addColumn<QString>("nationalIdError");
        QTest::addColumn<QString>("birthDateError");
        // An empty error column means the field is accepted. Here both fields are missing, and
        // both errors are expected together.
        QTest::newRow("empty") << QString() << QString() << AuthTexts::fieldRequired << AuthTexts::fieldRequired;
        // A short id is read with its leading zeros.
        QTest::newRow("short id, dashed date")
            << QStringLiteral("12") << QStringLiteral("1370-1-1") << QString() << AuthTexts::birthDateFormat;
    }
    void wrongFieldsSendNothing() {
        QFETCH(QString, nationalId);
        QFETCH(QString, birthDate);
        QFETCH(QString, nationalIdError);
        QFETCH(QString, birthDateError);
        pending();
        answerChecks();
        open();
        form->setNationalId(nationalId);
        form->setBirthDate(birthDate);
        form->inquire();
        // The errors are set inside inquire() itself, so they are read without waiting.
        QCOMPARE(state().nationalIdError, nationalIdError);
        QCOMPARE(state().birthDateError, birthDateError);
        // Gives a request sent by mistake time to reach the server; a count taken at once would be
        // zero either way.
        processEventsFor(10);
        QCOMPARE(f->server.countOf(kProfileFormInquiry) + f->server.countOf(kProfileFormShahkar), 0);
        // A new value clears the field's old error without another inquire().
        form->setNationalId(kProfileFormNationalId);
        QVERIFY(state().nationalIdError.isEmpty());
    }

    // The token is read before the checks: without one the user goes back for a new code.
    void aMissingTokenLeadsBackToTheCode() {
        pending(QString());
        answerChecks();
        open();
        QVERIFY(state().sessionExpired);
        // The phone is still loaded without a token, because the way back to the code page needs
        // it.
        QCOMPARE(state().pendingPhone, std::optional<QString>(kPhone));
        QSignalSpy notices(form.get(), &ProfileSetupFormNotifier::notice);
        QSignalSpy navigated(form.get(), &ProfileSetupFormNotifier::navigate);
        fill();
        form->inquire();
        QVERIFY(processEventsUntil([&] { return !navigated.isEmpty(); }));
        // The plus sign is percent-encoded: +989121234567 becomes %2B989121234567. A bare plus in
        // a query can be read as a space.
        QCOMPARE(navigated.first().first().toString(), QStringLiteral("/otp?phone=%2B989121234567"));
        QCOMPARE(notices.first().first().toString(), AuthTexts::registrationExpiredSnack);
        QCOMPARE(f->server.countOf(kProfileFormInquiry) + f->server.countOf(kProfileFormShahkar), 0);
        QVERIFY(!state().checking);
    }

    void lateAnswersChangeNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("national id changed") << "edit";
        QTest::newRow("form left") << "left";
    }
    void lateAnswersChangeNothing() {
        QFETCH(QString, how);
        pending();
        f->server.on("POST", kProfileFormInquiry, ScriptedResponse::json(person()).after(5s));
        f->server.on("POST", kProfileFormShahkar, ScriptedResponse::json(match(true)).after(5s));
        open();
        fill();
        form->inquire();
        // Both requests must have arrived before the edit or the leaving; otherwise there would be
        // no late answer to ignore.
        QVERIFY(processEventsUntil([&] {
            return f->server.countOf(kProfileFormInquiry) == 1 && f->server.countOf(kProfileFormShahkar) == 1;
        }));
        if (how == QStringLiteral("edit"))
            form->setNationalId(QStringLiteral("0012345670"));
        else
            form->dispose();
        // Copied after the edit or dispose(), and the spies start here too, so what those steps
        // changed themselves is not counted against the late answers.
        const ProfileSetupFormState before = state();
        QSignalSpy changed(form.get(), &NotifierBase::changed);
        QSignalSpy navigated(form.get(), &ProfileSetupFormNotifier::navigate);
        // Six seconds pass the five-second delay of both answers.
        f->clock.advance(6s);
        if (how == QStringLiteral("edit")) {
            // After an edit the form must still stop checking, but the results stay empty: they
            // belong to the old national id.
            QVERIFY(processEventsUntil([&] { return !state().checking; }));
            QCOMPARE(state().checks, IdentityChecks{});
        } else {
            processEventsFor(30);
            // A form that was left must not change at all, nor signal a change.
            QCOMPARE(state(), before);
            QCOMPARE(changed.size(), 0);
        }
        QCOMPARE(navigated.size(), 0);
    }

    // A check whose answer was lost may have run, and the server cannot be asked what it ran:
    // the same check is never sent again from the form, not only the last one lost (A lost, B
    // lost, A again). A check asked for another national id goes.
    void aCheckWhoseAnswerWasLostIsNotSentAgain_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("person inquiry") << kProfileFormInquiry;
        QTest::newRow("number match") << kProfileFormShahkar;
    }
    void aCheckWhoseAnswerWasLostIsNotSentAgain() {
        QFETCH(QString, path);
        // The same steps run for either check. `path` is the one whose answers are lost, `other`
        // the one that keeps answering.
        const bool personLost = path == kProfileFormInquiry;
        const QString other = personLost ? kProfileFormShahkar : kProfileFormInquiry;
        pending();
        answerChecks();
        open();
        fill();
        const auto inquireFor = [&](const QString &nationalId) {
            form->setNationalId(nationalId);
            form->inquire();
            QVERIFY(processEventsUntil([&] { return state().checking; }));
            QVERIFY(processEventsUntil([&] { return !state().checking; }));
        };
        const auto lostHalf = [&] { return personLost ? state().checks.personError : state().checks.matchError; };
        const QString otherId = QStringLiteral("0012345687");
        // Two faults, one for each id in the first round; later requests to this path are answered
        // as scripted.
        f->server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 2);
        for (const QString &nationalId : {kProfileFormNationalId, otherId}) {
            inquireFor(nationalId);
            QCOMPARE(lostHalf(), std::optional<QString>(AuthTexts::checkOutcomeUnknown));
        }
        QCOMPARE(f->server.countOf(path), 2);
        // Second round with the same two ids. The outcome is still unknown, but now without a
        // request, and saving stays closed.
        for (const QString &nationalId : {kProfileFormNationalId, otherId}) {
            inquireFor(nationalId);
            QCOMPARE(lostHalf(), std::optional<QString>(AuthTexts::checkOutcomeUnknown));
            QVERIFY(!state().canSave());
        }
        // Still 2 for the lost check, one per id. The other check was answered, so it went out
        // again: two ids in two rounds make 4.
        QCOMPARE(f->server.countOf(path), 2);
        QCOMPARE(f->server.countOf(other), 4);

        // A third id has no lost check behind it, so the request goes out (2 becomes 3), is
        // answered, and saving opens.
        inquireFor(QStringLiteral("0012345695"));
        QCOMPARE(f->server.countOf(path), 3);
        QVERIFY(state().canSave());
    }

    void backIsRefusedWhileSaving() {
        pending();
        answerChecks();
        // The late answer keeps the form saving while goBack() is tried the second time.
        f->server.on("POST", kComplete, ScriptedResponse::json(QJsonObject{}).after(5s));
        open();
        QSignalSpy navigated(form.get(), &ProfileSetupFormNotifier::navigate);
        form->goBack();
        // takeFirst() also empties the spy, so the zero below counts the refused goBack() alone.
        QCOMPARE(navigated.takeFirst().first().toString(), QStringLiteral("/otp?phone=%2B989121234567"));
        fill();
        form->inquire();
        QVERIFY(processEventsUntil([&] { return state().canSave() && !state().checking; }));
        form->submit();
        form->goBack();
        QCOMPARE(navigated.size(), 0);
        // The form is left before the answer to the save arrives, so that answer meets a disposed
        // form.
        form->dispose();
        f->clock.advance(6s);
        processEventsFor(20);
    }
};

TESSARO_TEST(ProfileSetupFormTest)
#include "profile_setup_form_test.moc"
