/*
 * Exercises two identity checks and the save that depends on them, through the notifier's methods
 * and state rather than through widgets. A test scripts answers on the fixture's server, fills the
 * inputs, calls verify() or save(), and pumps events until a state flag or a signal shows the
 * outcome. Request counts then prove what was sent and, as often, what was not. Fixture, notifier
 * and listener are built anew before each test function or data row, so scripted answers and
 * counts do not carry over. Delayed answers wait on the fixture's clock, which the tests move by
 * hand.
 */
#include "auth_screen_fixture.h"
#include "core/errors/error_texts.h"
#include "features/seller/presentation/add_contact_texts.h"
#include "features/seller/presentation/providers/add_contact_form.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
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

// These paths serve both as keys for scripting answers and as keys for counting requests, so a
// path changed in the application has to change here too.
const QString kInquiry = QStringLiteral("/api/v1/users/identity/inquiry");
const QString kShahkar = QStringLiteral("/api/v1/users/identity/shahkar");
const QString kLink = QStringLiteral("/api/v1/users/contacts/link");
const QString kNationalId = QStringLiteral("0012345679");

// The answer to a successful link. Its nh-1 comes back as the hashId of the contact list's first
// entry, which is how a test recognises the contact it saved.
QJsonObject linked() {
    return {{QStringLiteral("national_id_hash"), QStringLiteral("nh-1")},
            {QStringLiteral("user_hash"), QStringLiteral("u-1")},
            {QStringLiteral("is_verified"), true}};
}

} // namespace

// The add-customer flow without its page: the holder against the stand-in server.
class AddContactFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;
    std::shared_ptr<AddContactFormNotifier> form;
    // A subscription with an empty callback, held for the whole test: opened before the notifier
    // is fetched and closed before it is released.
    ListenerHandle keep;

    // Asks the notifier again on each call, so wait conditions see the current values. A test that
    // needs a snapshot must copy the result.
    const AddContactFormState &state() const { return form->state(); }

    // Enters the birth date in Persian digits on purpose: the inquiry is expected to carry it as
    // 1371/01/01. The default phone, 09121234567, is likewise expected to be sent as
    // +989121234567.
    void fill(const QString &phone = QStringLiteral("09121234567")) {
        form->setNationalId(kNationalId);
        form->setBirthDate(QStringLiteral("۱۳۷۱/۰۱/۰۱"));
        form->setPhone(phone);
    }

    // The defaults make both checks succeed. These answers stay in place for repeated requests,
    // unlike one given with enqueue().
    void answerChecks(const QJsonObject &inquiry = person(), const QJsonObject &shahkar = match(true)) {
        f->server.on("POST", kInquiry, ScriptedResponse::json(inquiry));
        f->server.on("POST", kShahkar, ScriptedResponse::json(shahkar));
    }

    // Runs both checks to their end.
    void verified() {
        answerChecks();
        fill();
        form->verify();
        // The flag must be up before any event is processed. Without this check the wait below
        // would end at once for a verify() that never started.
        QVERIFY(state().verifying);
        QVERIFY(processEventsUntil([&] { return !state().verifying; }));
        QVERIFY(state().readyToSave());
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
        keep = f->container.listen(addContactFormProvider, nullptr, [](const AddContactFormState &) {});
        form = addContactFormProvider.notifier(f->container);
        form->start();
    }

    // The order matters: the listener and the notifier go first, then pending events run while the
    // server and container still exist, and the fixture is freed last.
    void cleanup() {
        keep.close();
        form.reset();
        processEventsFor(5);
        f.reset();
    }

    void checkedCustomerIsLinkedAndHeadsTheList() {
        verified();
        QCOMPARE(state().checks.person->fullName(), QStringLiteral("مریم احمدی"));
        QCOMPARE(f->server.requestsTo(kInquiry)[0].json()[QStringLiteral("birth_date")].toString(),
                 QStringLiteral("1371/01/01"));
        QCOMPARE(f->server.requestsTo(kShahkar)[0].json()[QStringLiteral("mobile")].toString(),
                 QStringLiteral("+989121234567"));
        f->server.on("POST", kLink, ScriptedResponse::json(linked()));
        // Signal spies count from their creation, so this one has to exist before save().
        QSignalSpy saved(form.get(), &AddContactFormNotifier::saved);
        form->save();
        QVERIFY(state().saving);
        form->save(); // a second press while saving sends nothing more
        QVERIFY(processEventsUntil([&] { return !saved.isEmpty(); }));
        QCOMPARE(saved.first().first().toString(), AddContactTexts::saved);
        QVERIFY(!state().saving);
        QCOMPARE(f->server.countOf(kLink), 1);
        const QJsonObject body = f->server.requestsTo(kLink)[0].json().toObject();
        QCOMPARE(body.value(QStringLiteral("identity_verified")).toBool(), true);
        // No name was typed, so this one can only come from the inquiry's answer.
        QCOMPARE(body.value(QStringLiteral("display_name")).toString(), QStringLiteral("مریم احمدی"));
        // The list is waited for separately, because the saved signal does not promise that the
        // list already holds the contact.
        QVERIFY(processEventsUntil([&] {
            const auto list = f->container.read(contactListProvider);
            return list.hasValue() && !list.value()->contacts.isEmpty();
        }));
        QCOMPARE(f->container.read(contactListProvider).value()->contacts.first().hashId, QStringLiteral("nh-1"));
    }

    // The checks start only with every input valid; the save asks about the number match
    // before the person, and about the typed name in manual mode.
    void savesWaitForTheChecksInOrder() {
        QSignalSpy notices(form.get(), &AddContactFormNotifier::notice);
        form->setNationalId(kNationalId);
        form->setPhone(QStringLiteral("9121234567"));
        form->verify(); // no birth date yet
        QVERIFY(!state().verifying);
        // A missing input is reported as a field error in the state, without a notice; the later
        // refusals in this test arrive as notices.
        form->save();
        QCOMPARE(state().birthDateError, AddContactTexts::fieldRequired);
        QCOMPARE(notices.size(), 0);
        // Month and day without leading zeros are accepted, and setting the date clears the field
        // error at once.
        form->setBirthDate(QStringLiteral("1371/1/1"));
        QVERIFY(state().birthDateError.isEmpty());
        form->save();
        // takeFirst() empties the spy, so the next check reads the notice of the next save and not
        // this one.
        QCOMPARE(notices.takeFirst().first().toString(), AddContactTexts::shahkarRequired);

        // One check fails while the other succeeds, which shows that the two results are kept
        // apart: the match stays true beside a failed inquiry.
        f->server.on("POST", kInquiry,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 500));
        f->server.on("POST", kShahkar, ScriptedResponse::json(match(true)));
        form->verify();
        QVERIFY(processEventsUntil([&] { return !state().verifying; }));
        QVERIFY(state().checks.personFailed());
        QCOMPARE(state().checks.matched, std::optional<bool>(true));
        form->save();
        QCOMPARE(notices.takeFirst().first().toString(), AddContactTexts::identityRequired);

        QVERIFY(form->setInquiryEnabled(false));
        // Switching the inquiry off drops both results, including the match that had just
        // succeeded.
        QCOMPARE(state().checks, IdentityChecks{});
        form->save();
        QCOMPARE(notices.takeFirst().first().toString(), AddContactTexts::manualNotReady);
        QCOMPARE(f->server.countOf(kLink), 0);
        // The one inquiry is that of the second verify(); the first, without a birth date, and the
        // refused saves sent none.
        QCOMPARE(f->server.countOf(kInquiry), 1);
    }

    // The connection is checked before anything is sent.
    void anOfflineSaveSendsNothing() {
        verified();
        // A success is scripted so that a request slipping through would be answered and show up
        // in both the count and the saved signal.
        f->server.on("POST", kLink, ScriptedResponse::json(linked()));
        f->connectivity.setOffline();
        QSignalSpy notices(form.get(), &AddContactFormNotifier::notice);
        QSignalSpy saved(form.get(), &AddContactFormNotifier::saved);
        form->save();
        QVERIFY(processEventsUntil([&] { return !notices.isEmpty(); }));
        QCOMPARE(notices.first().first().toString(), ErrorTexts::connection());
        QVERIFY(!state().saving);
        // The check results outlive the failed save, so the form can be saved again without
        // repeating the checks.
        QVERIFY(state().readyToSave());
        QCOMPARE(f->server.countOf(kLink), 0);
        QCOMPARE(saved.size(), 0);
    }

    void aPersonWithoutBuyerAccountWaitsForTheAnswer_data() {
        QTest::addColumn<bool>("proceed");
        QTest::newRow("continue") << true;
        QTest::newRow("cancel") << false;
    }
    void aPersonWithoutBuyerAccountWaitsForTheAnswer() {
        QFETCH(bool, proceed);
        verified();
        // The queued answer is used up by the first request; the second gets the standing answer
        // below. Continuing therefore sees 422 and then success.
        f->server.enqueue("POST", kLink,
                          ScriptedResponse::json(
                              QJsonObject{{QStringLiteral("code"), QStringLiteral("buyer_account_required")}}, 422));
        f->server.on("POST", kLink, ScriptedResponse::json(linked()));
        QSignalSpy asked(form.get(), &AddContactFormNotifier::pendingBuyerAsked);
        QSignalSpy saved(form.get(), &AddContactFormNotifier::saved);
        form->save();
        QVERIFY(processEventsUntil([&] { return !asked.isEmpty(); }));
        QVERIFY(state().awaitingBuyerAnswer);
        // The save still counts as running while the question is open; cancelling is what ends it.
        QVERIFY(state().saving);
        form->answerPendingBuyer(proceed);
        QVERIFY(!state().awaitingBuyerAnswer);
        if (proceed) {
            QVERIFY(processEventsUntil([&] { return !saved.isEmpty(); }));
            QCOMPARE(f->server.requestsTo(kLink)[1].json()[QStringLiteral("allow_pending_buyer")].toBool(), true);
        } else {
            QVERIFY(!state().saving);
            // Gives a wrongly sent request time to reach the server before the count is read.
            processEventsFor(10);
            QCOMPARE(f->server.countOf(kLink), 1);
            QCOMPARE(saved.size(), 0);
        }
        form->answerPendingBuyer(true); // no question open: nothing happens
        processEventsFor(10);
        QCOMPARE(f->server.countOf(kLink), proceed ? 2 : 1);
    }

    // Answers belong to the person and the form they were asked for.
    void lateAnswersChangeNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("number changed") << "phone";
        QTest::newRow("form left") << "left";
        QTest::newRow("form opened again") << "restart";
    }
    void lateAnswersChangeNothing() {
        QFETCH(QString, how);
        f->server.on("POST", kInquiry, ScriptedResponse::json(person()).after(5s));
        f->server.on("POST", kShahkar, ScriptedResponse::json(match(true)).after(5s));
        fill();
        form->verify();
        // Both requests must have arrived before the form changes, otherwise the test would not
        // cover answers already on their way.
        QVERIFY(
            processEventsUntil([&] { return f->server.countOf(kInquiry) == 1 && f->server.countOf(kShahkar) == 1; }));
        if (how == QStringLiteral("phone"))
            form->setPhone(QStringLiteral("09121234568"));
        else if (how == QStringLiteral("left"))
            form->dispose();
        else
            form->start();
        // A copy, not a reference: it is compared with the live state after the late answers are
        // due. The spies also start here, so signals caused by the change itself are not counted.
        const AddContactFormState before = state();
        QSignalSpy changed(form.get(), &NotifierBase::changed);
        QSignalSpy notices(form.get(), &AddContactFormNotifier::notice);
        // Six seconds pass the five-second delay, so both answers fall due now.
        f->clock.advance(6s);
        if (how == QStringLiteral("phone")) {
            // The checks end without results for the new number.
            QVERIFY(processEventsUntil([&] { return !state().verifying; }));
            QCOMPARE(state().checks, IdentityChecks{});
            QVERIFY(!state().readyToSave());
        } else {
            processEventsFor(30);
            QCOMPARE(state(), before);
            QCOMPARE(changed.size(), 0);
        }
        QCOMPARE(notices.size(), 0);
    }

    // A check whose answer was lost may have run and been charged, and the server cannot be
    // asked what it ran: the same check is never sent again from the form, not only the last
    // one lost (A lost, B lost, A again). A check asked for another national id goes.
    void aCheckWhoseAnswerWasLostIsNotSentAgain_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("person inquiry") << kInquiry;
        QTest::newRow("number match") << kShahkar;
    }
    void aCheckWhoseAnswerWasLostIsNotSentAgain() {
        QFETCH(QString, path);
        const bool personLost = path == kInquiry;
        const QString other = personLost ? kShahkar : kInquiry;
        answerChecks();
        fill();
        // Only the national id changes between calls; phone and birth date stay as fill() set
        // them. Even when one check is held back the other is sent, so verifying is expected to
        // rise each time.
        const auto verifyFor = [&](const QString &nationalId) {
            form->setNationalId(nationalId);
            form->verify();
            QVERIFY(state().verifying);
            QVERIFY(processEventsUntil([&] { return !state().verifying; }));
        };
        const auto lostHalf = [&] { return personLost ? state().checks.personError : state().checks.matchError; };
        const QString otherId = QStringLiteral("0012345687");
        // Two faults, one for each id in the first round. From the third request on, the path
        // would answer normally, so an unknown outcome in the second round cannot come from the
        // connection.
        f->server.injectFault(ServerFault::closeBeforeAnswer, "POST", path, 2);
        for (const QString &nationalId : {kNationalId, otherId}) {
            verifyFor(nationalId);
            QCOMPARE(lostHalf(), std::optional<QString>(AddContactTexts::checkOutcomeUnknown));
        }
        QCOMPARE(f->server.countOf(path), 2);
        for (const QString &nationalId : {kNationalId, otherId}) {
            verifyFor(nationalId);
            QCOMPARE(lostHalf(), std::optional<QString>(AddContactTexts::checkOutcomeUnknown));
            QVERIFY(!state().readyToSave());
        }
        QCOMPARE(f->server.countOf(path), 2);
        // The unaffected check runs every time: two ids in two rounds make four requests, while
        // the lost one stays at two.
        QCOMPARE(f->server.countOf(other), 4);

        // A third id makes a new check, so the path's count rises from two to three and the form
        // becomes ready.
        verifyFor(QStringLiteral("0012345695"));
        QCOMPARE(f->server.countOf(path), 3);
        QVERIFY(state().readyToSave());
    }

    void aLateSaveAnswerAfterLeavingIsDropped() {
        verified();
        f->server.on("POST", kLink, ScriptedResponse::json(linked()).after(5s));
        QSignalSpy saved(form.get(), &AddContactFormNotifier::saved);
        form->save();
        // Leaving before the request arrives would test something else: here the server already
        // has the save, and just its answer is late.
        QVERIFY(processEventsUntil([&] { return f->server.countOf(kLink) == 1; }));
        form->dispose();
        f->clock.advance(6s);
        processEventsFor(30);
        QCOMPARE(saved.size(), 0);
        // The flag stays up because nothing writes to the state after dispose(), not even the end
        // of the save.
        QVERIFY(state().saving);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output has to be included by hand, after
// the class definition.
TESSARO_TEST(AddContactFormTest)
#include "add_contact_form_test.moc"
