/*
 * Drives the add-customer page through a real router and provider container, with HTTP answers
 * scripted per path, and checks both what the page shows and what it sent. A test builds the page
 * with open(), scripts answers, types and presses through the helpers, then runs the event loop
 * until a condition holds before it asserts. The shared state sits in the fixture f, which is
 * rebuilt for each test function and data row, so scripted answers and request counts start
 * afresh. Answers have to be scripted before the press that needs them, and the page helpers work
 * only after open().
 */
#include "auth_screen_fixture.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "features/seller/presentation/add_contact_texts.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/screens/add_contact_screen.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "identity_answers.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/text_placement.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kContactScreenInquiry = QStringLiteral("/api/v1/users/identity/inquiry");
const QString kContactScreenShahkar = QStringLiteral("/api/v1/users/identity/shahkar");
const QString kResolve = QStringLiteral("/api/v1/users/counterparty/resolve");
const QString kContactScreenLink = QStringLiteral("/api/v1/users/contacts/link");
// The trailing * lets one scripted answer serve whichever hash ends the path. The tests count
// requests by the full path instead, ending in nh-1, which also proves which hash was looked up.
const QString kLookup = QStringLiteral("/api/v1/credit/lookup/*");
// The last digit is a correct check digit, so the page accepts the number: 1*8 + 2*7 + 3*6 + 4*5 +
// 5*4 + 6*3 + 7*2 = 112, 112 mod 11 = 2, and 11 - 2 = 9. Changing a digit without the last one
// would leave the verify button disabled.
const QString kContactScreenNationalId = QStringLiteral("0012345679");

// Builds the link endpoint's success body. An Undefined argument leaves notification_queued out
// altogether, while false writes it as false; the page treats the two differently, so the default
// must stay Undefined rather than null or false.
QJsonObject contactScreenLinked(const QJsonValue &queued = QJsonValue(QJsonValue::Undefined)) {
    QJsonObject o{{QStringLiteral("national_id_hash"), QStringLiteral("nh-1")},
                  {QStringLiteral("user_hash"), QStringLiteral("u-1")},
                  {QStringLiteral("is_verified"), true}};
    if (!queued.isUndefined()) o.insert(QStringLiteral("notification_queued"), queued);
    return o;
}

} // namespace

// The seller's add-customer page against the stand-in server.
class AddContactScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenFixture> f;

    // Puts the page on a child route of a placeholder list, so that pop() and a successful save
    // have /seller/contacts to go back to. The router then holds the real AddContactScreen at
    // /seller/contacts/add.
    void open() {
        RouteTable table;
        // The builder captures this pointer by value because it runs later, from inside the
        // router. The container is a member of the fixture, so it stays valid as long as f does.
        ProviderContainer *container = &f->container;
        RouteDefinition list = AuthScreenFixture::placeholderRoute(QStringLiteral("/seller/contacts"),
                                                                   QStringLiteral("ContactListScreen"));
        RouteDefinition add =
            AuthScreenFixture::placeholderRoute(QStringLiteral("add"), QStringLiteral("AddContactScreen"));
        add.builder = [container](const RouterState &, const QVariantMap &) -> QWidget * {
            return new AddContactScreen(container);
        };
        list.children.append(add);
        table.add(list);
        f->open(std::move(table), QStringLiteral("/seller/contacts/add"));
        processEventsFor(10);
    }

    // Null as soon as another screen is current, for example after a save has returned to the
    // list.
    AddContactScreen *page() const { return qobject_cast<AddContactScreen *>(f->router->currentScreen()); }

    // Finds a named widget that is not hidden within the page, or null. isVisibleTo(p) looks at
    // the widget and its parents up to the page, so the answer does not depend on whether the
    // window itself is on screen. Several widgets may share a name; the first visible one wins.
    // The null check on the page lets polling conditions call this even after navigation.
    template<typename T = StyledText>
    T *shown(const QString &name) const {
        AddContactScreen *p = page();
        if (!p) return nullptr;
        for (T *w : p->findChildren<T *>(name))
            if (w->isVisibleTo(p)) return w;
        return nullptr;
    }
    // Unlike shown(), this also returns hidden widgets and does not check for a missing page, so
    // call it only while the add page is current.
    template<typename T>
    T *child(const QString &name) const {
        return page()->findChild<T *>(name);
    }
    AppButton *button(const QString &name) const { return child<AppButton>(name); }
    // Gives an empty string when the banner is hidden. A check that some text is absent therefore
    // means something only after the banner is known to be shown.
    QString bannerText(const QString &banner) const {
        QWidget *w = shown<QWidget>(banner);
        return w ? w->findChild<StyledText *>(QStringLiteral("bannerText"))->text() : QString();
    }
    // Reads the snack bar from the router view's overlay and not from the page, so a message can
    // still be read after the page has been left.
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(f->router->view())->currentSnackBar();
        return bar ? bar->message() : QString();
    }

    // Types the national ID and the mobile number but no birth date, which leaves the inquiry form
    // one input short. The number goes in without a leading zero or country code: 9121234567 is
    // sent as +989121234567.
    void fill(const QString &phone = QStringLiteral("9121234567")) {
        AuthScreenFixture::typeText(child<AppTextField>(QStringLiteral("nationalIdField"))->lineEdit(),
                                    kContactScreenNationalId);
        AuthScreenFixture::typeText(child<PhoneTextField>(QStringLiteral("phoneField"))->lineEdit(), phone);
    }

    // The free resolve step finds the person, and the paid lookup answers a grade.
    void serveAFoundPersonsCredit() {
        // The hash in this answer becomes the last part of the lookup's path, so the lookup goes
        // to /api/v1/credit/lookup/nh-1.
        f->server.on("POST", kResolve,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("found"), true},
                                                        {QStringLiteral("national_id_hash"), QStringLiteral("nh-1")},
                                                        {QStringLiteral("can_query_credit"), true}}));
        f->server.on("GET", kLookup,
                     ScriptedResponse::json(
                         QJsonObject{{QStringLiteral("grade"), QStringLiteral("A1")}, {QStringLiteral("score"), 812}}));
    }
    void answerChecks(const QJsonObject &shahkar = identitytest::matchWithMessage(true)) {
        f->server.on("POST", kContactScreenInquiry, ScriptedResponse::json(identitytest::person()));
        f->server.on("POST", kContactScreenShahkar, ScriptedResponse::json(shahkar));
    }

    // Fills the page in inquiry mode and runs both checks to their end.
    void verify(const QJsonObject &shahkar = identitytest::matchWithMessage(true)) {
        // Scripting comes first because the press below sends both requests. The waits expect
        // exactly one request per check, so this helper can run once per test. A failed QVERIFY
        // here leaves the helper, not the calling test, which is by then already marked as failed.
        answerChecks(shahkar);
        fill();
        page()->applyPickedBirthDate(QStringLiteral("۱۳۷۱/۰۱/۰۱"));
        button(QStringLiteral("verifyButton"))->press();
        // Three waits, in the order things happen: both requests have arrived, the result is on
        // the page, and the verify button is ready again. Stopping at the first would let a test
        // go on while the answers are still being handled. The banner appears for a match and for
        // a mismatch, so both kinds of answer pass through here.
        QVERIFY(processEventsUntil([&] {
            return f->server.countOf(kContactScreenInquiry) == 1 && f->server.countOf(kContactScreenShahkar) == 1;
        }));
        QVERIFY(processEventsUntil([&] { return shown<QWidget>(QStringLiteral("shahkarBanner")) != nullptr; }));
        QVERIFY(processEventsUntil([&] { return button(QStringLiteral("verifyButton"))->isPressable(); }));
    }

    // The click toggles the switch, so this reaches manual mode only from the page's starting
    // state, inquiry mode. A second call would switch back.
    void switchToManual() {
        child<AppSwitch>(QStringLiteral("inquirySwitch"))->click();
        processEventsFor(5);
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The seller is signed in here, before
    // open() builds the page, so the page finds a session from the start.
    void init() {
        f = std::make_unique<AuthScreenFixture>();
        QVERIFY(f->listening);
        f->signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
    }

    // Qt Test calls this after a failed test too, so the window, router and server of one test are
    // gone before the next init() builds new ones.
    void cleanup() { f.reset(); }

    // Walks the form from incomplete to saved-ready: the button opens with the third input, both
    // checks go out once, and a match opens saving.
    void verifyWaitsForAllInputsAndSendsBothChecks() {
        open();
        AppButton *verifyButton = button(QStringLiteral("verifyButton"));
        answerChecks();
        fill();
        // The ID and the number are in, but the birth date is not.
        QVERIFY(!verifyButton->isEnabled());
        QVERIFY(shown(QStringLiteral("nationalIdHelperText")));
        QCOMPARE(shown(QStringLiteral("nationalIdHelperText"))->text(), AddContactTexts::nationalIdValid);
        page()->applyPickedBirthDate(QStringLiteral("۱۳۷۱/۰۱/۰۱"));
        QVERIFY(verifyButton->isEnabled());
        verifyButton->press();
        verifyButton->press(); // a second press while the checks run charges nothing more
        QVERIFY(processEventsUntil([&] {
            return shown<QWidget>(QStringLiteral("identityCard")) && shown<QWidget>(QStringLiteral("shahkarBanner"));
        }));
        QCOMPARE(f->server.countOf(kContactScreenInquiry), 1);
        QCOMPARE(f->server.countOf(kContactScreenShahkar), 1);
        const QJsonObject inquiry = f->server.requestsTo(kContactScreenInquiry)[0].json().toObject();
        // The date was picked in Persian digits, ۱۳۷۱/۰۱/۰۱, and has to reach the server in Latin
        // ones.
        QCOMPARE(inquiry.value(QStringLiteral("birth_date")).toString(), QStringLiteral("1371/01/01"));
        QCOMPARE(inquiry.value(QStringLiteral("national_id")).toString(), kContactScreenNationalId);
        const QJsonObject shahkar = f->server.requestsTo(kContactScreenShahkar)[0].json().toObject();
        QCOMPARE(shahkar.value(QStringLiteral("mobile")).toString(), QStringLiteral("+989121234567"));
        QCOMPARE(bannerText(QStringLiteral("shahkarBanner")), AddContactTexts::matched);
        // The page's own state and the button are checked separately, since the button is what the
        // seller can act on.
        QVERIFY(page()->isReadyToSave());
        QVERIFY(button(QStringLiteral("saveButton"))->isEnabled());
    }

    void mismatchBlocksSaveUntilTheNumberChanges() {
        open();
        verify(identitytest::matchWithMessage(false));
        QCOMPARE(bannerText(QStringLiteral("shahkarBanner")), AddContactTexts::notMatched);
        QCOMPARE(shown(QStringLiteral("shahkarNote"))->text(), AddContactTexts::ownNumberRequired);
        QVERIFY(!button(QStringLiteral("saveButton"))->isEnabled());
        // Backspace removes the last digit of the mobile number. Both results must go, the
        // identity card included, because they were obtained with the number as it stood before.
        QTest::keyClick(child<PhoneTextField>(QStringLiteral("phoneField"))->lineEdit(), Qt::Key_Backspace);
        processEventsFor(5);
        QVERIFY(!shown<QWidget>(QStringLiteral("shahkarBanner")));
        QVERIFY(!shown<QWidget>(QStringLiteral("identityCard")));
    }

    // The two checks fail independently, with 500 and 402, and each has its own error banner, so
    // the wait asks for both.
    void failedChecksShowTheirMappedTexts() {
        open();
        f->server.on("POST", kContactScreenInquiry,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 500));
        f->server.on("POST", kContactScreenShahkar, ScriptedResponse::json(QJsonObject{}, 402));
        fill();
        // Month and day without leading zeros are accepted as well: the checks would not run
        // otherwise, and no error banner would appear.
        page()->applyPickedBirthDate(QStringLiteral("1371/1/1"));
        button(QStringLiteral("verifyButton"))->press();
        QVERIFY(processEventsUntil([&] {
            return shown<QWidget>(QStringLiteral("identityError")) && shown<QWidget>(QStringLiteral("shahkarError"));
        }));
        // The server's detail text is for developers and must not reach the seller. The wait above
        // has already shown that this banner is visible, so an empty string from a hidden one
        // cannot pass here.
        QVERIFY(!bannerText(QStringLiteral("identityError")).contains(QStringLiteral("boom")));
        QCOMPARE(shown(QStringLiteral("shahkarNote"))->text(), AddContactTexts::shahkarNotDone);
        QVERIFY(!page()->isReadyToSave());
    }

    void verifiedSaveLinksAndReturnsToTheList() {
        open();
        verify();
        // Scripted after verify() but before the press, which sends the link request.
        f->server.on("POST", kContactScreenLink, ScriptedResponse::json(contactScreenLinked()));
        button(QStringLiteral("saveButton"))->press();
        QVERIFY(processEventsUntil([&] { return f->router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        const QJsonObject body = f->server.requestsTo(kContactScreenLink)[0].json().toObject();
        QCOMPARE(body.value(QStringLiteral("identity_verified")).toBool(), true);
        // verify() types no name, so this one can only come from the inquiry's answer.
        QCOMPARE(body.value(QStringLiteral("display_name")).toString(), QStringLiteral("مریم احمدی"));
        QCOMPARE(body.value(QStringLiteral("national_id")).toString(), kContactScreenNationalId);
        QCOMPARE(body.value(QStringLiteral("phone")).toString(), QStringLiteral("+989121234567"));
        // The key must be absent, not false: the page adds it only after the seller has agreed to
        // link a person without a buyer account.
        QVERIFY(!body.contains(QStringLiteral("allow_pending_buyer")));
        QCOMPARE(snack(), AddContactTexts::saved);
        // The new customer heads the customer list at once, with the number it was linked by.
        QVERIFY(processEventsUntil([&] {
            // All three conditions are needed before the read below: a finished load, a value, and
            // at least one contact, since first() on an empty list is not allowed.
            const auto list = f->container.read(contactListProvider);
            return !list.isLoading() && list.hasValue() && !list.value()->contacts.isEmpty();
        }));
        const domain::Contact first = f->container.read(contactListProvider).value()->contacts.first();
        // Both hashes match contactScreenLinked(), while the name and number match what the page
        // sent. The grade is empty because no credit query ran on this page.
        QCOMPARE(first.hashId, QStringLiteral("nh-1"));
        QCOMPARE(first.userHash, std::optional<QString>(QStringLiteral("u-1")));
        QCOMPARE(first.name, QStringLiteral("مریم احمدی"));
        QCOMPARE(first.phone, std::optional<QString>(QStringLiteral("+989121234567")));
        QCOMPARE(first.creditGrade, std::nullopt);
    }

    // An explicit notification_queued of false still counts as a successful save and returns to
    // the list, but with another message. A body without the key gives the ordinary saved text, as
    // the test above shows.
    void savedWithoutNoticeAsksTheSellerToTell() {
        open();
        verify();
        f->server.on("POST", kContactScreenLink, ScriptedResponse::json(contactScreenLinked(false)));
        button(QStringLiteral("saveButton"))->press();
        QVERIFY(processEventsUntil([&] { return f->router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        QCOMPARE(snack(), AddContactTexts::savedWithoutNotice);
    }

    void personWithoutBuyerAccountIsAskedAbout_data() {
        QTest::addColumn<bool>("proceed");
        QTest::newRow("continue") << true;
        QTest::newRow("cancel") << false;
    }
    void personWithoutBuyerAccountIsAskedAbout() {
        QFETCH(bool, proceed);
        open();
        verify();
        // The queued 422 answers the first link request alone; the standing answer set next serves
        // the repeat. With proceed true the page thus makes two requests: refused, then accepted.
        f->server.enqueue("POST", kContactScreenLink,
                          ScriptedResponse::json(
                              QJsonObject{{QStringLiteral("code"), QStringLiteral("buyer_account_required")}}, 422));
        f->server.on("POST", kContactScreenLink, ScriptedResponse::json(contactScreenLinked()));
        button(QStringLiteral("saveButton"))->press();
        QAbstractButton *answer = nullptr;
        const QString name = proceed ? QStringLiteral("pendingBuyerContinue") : QStringLiteral("pendingBuyerCancel");
        QVERIFY(processEventsUntil([&] {
            // Searches the whole window, because child() and shown() look only inside the page.
            answer = f->window->findChild<QAbstractButton *>(name);
            return answer != nullptr;
        }));
        answer->click();
        if (proceed) {
            QVERIFY(
                processEventsUntil([&] { return f->router->currentLocation() == QStringLiteral("/seller/contacts"); }));
            QCOMPARE(f->server.countOf(kContactScreenLink), 2);
            // Index 1 is the repeated request, the one sent after the seller agreed.
            QCOMPARE(f->server.requestsTo(kContactScreenLink)[1].json()[QStringLiteral("allow_pending_buyer")].toBool(),
                     true);
        } else {
            // Cancelling must leave the form as it was: save can be pressed again, no second
            // request goes out, the typed ID stays, and no message appears, since declining is not
            // an error.
            QVERIFY(processEventsUntil([&] { return button(QStringLiteral("saveButton"))->isPressable(); }));
            QCOMPARE(f->server.countOf(kContactScreenLink), 1);
            QCOMPARE(f->router->currentLocation(), QStringLiteral("/seller/contacts/add"));
            QCOMPARE(child<AppTextField>(QStringLiteral("nationalIdField"))->text(), kContactScreenNationalId);
            QCOMPARE(snack(), QString());
        }
    }

    void failedSavesKeepThePage_data() {
        // The HTTP status of the link answer. In the offline row it is 200, so that only the
        // missing connection can make the save fail.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("refreshStatus"); // how the token's refresh after a 401 is answered
        QTest::addColumn<QString>("text");
        QTest::newRow("already a customer") << 409 << false << 0 << AddContactTexts::alreadyContact;
        // The server refuses the refresh: the token stage ends the session.
        QTest::newRow("session expired") << 401 << false << 401 << AddContactTexts::sessionExpired;
        // The token could not be renewed: the session stands, the connection failed.
        QTest::newRow("401, the refresh met a 503 page") << 401 << false << 503 << ErrorTexts::connection();
        QTest::newRow("server's own text") << 422 << false << 0 << QStringLiteral("شماره موبایل تکراری است");
        QTest::newRow("offline") << 200 << true << 0 << ErrorTexts::connection();
    }
    void failedSavesKeepThePage() {
        QFETCH(int, status);
        QFETCH(bool, offline);
        QFETCH(int, refreshStatus);
        QFETCH(QString, text);
        // A refreshStatus of 0 leaves the refresh path unscripted, since those rows never meet a
        // 401. The 503 comes as an HTML page, not JSON, as a gateway would send it, and must not
        // be taken for a refusal of the token.
        if (refreshStatus == 503)
            f->server.on("POST", "/api/v1/auth/refresh",
                         ScriptedResponse::text("<html><body>503 Service Unavailable</body></html>", 503, "text/html"));
        else if (refreshStatus != 0)
            f->server.on("POST", "/api/v1/auth/refresh",
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("invalid")}},
                                                refreshStatus));
        open();
        verify();
        // Only the 422 row puts a text in the body, and that same text is expected in the snack
        // bar. The other refusals send an empty object, so their message has to come from the
        // status: 409 with {} gives alreadyContact.
        const QJsonObject refusal = status == 422 ? QJsonObject{{QStringLiteral("error"), text}} : QJsonObject{};
        f->server.on("POST", kContactScreenLink,
                     ScriptedResponse::json(status == 200 ? contactScreenLinked() : refusal, status));
        // Goes offline only now, because verify() above needs the server for its two checks.
        if (offline) f->connectivity.setOffline();
        button(QStringLiteral("saveButton"))->press();
        QVERIFY(processEventsUntil([&] { return !snack().isEmpty(); }));
        QCOMPARE(snack(), text);
        // After a failure the button has to come back, so that the seller can try again from the
        // same page.
        QVERIFY(processEventsUntil([&] { return button(QStringLiteral("saveButton"))->isPressable(); }));
        QCOMPARE(f->router->currentLocation(), QStringLiteral("/seller/contacts/add"));
        // The save failed before anything was sent, so the scripted 200 was never used.
        if (offline) QCOMPARE(f->server.countOf(kContactScreenLink), 0);
    }

    // Manual mode replaces the two checks with a typed name: no birth date field, no inquiry or
    // shahkar request, and a save marked as not verified.
    void manualModeSavesTheTypedName() {
        open();
        switchToManual();
        QVERIFY(!shown<QWidget>(QStringLiteral("birthDateField")));
        fill();
        // The ID and the number alone are not enough here; both name fields are still empty.
        QVERIFY(!button(QStringLiteral("saveButton"))->isEnabled());
        AuthScreenFixture::typeText(child<AppTextField>(QStringLiteral("firstNameField"))->lineEdit(),
                                    QStringLiteral(" علی "));
        AuthScreenFixture::typeText(child<AppTextField>(QStringLiteral("lastNameField"))->lineEdit(),
                                    QStringLiteral("رضایی"));
        QVERIFY(button(QStringLiteral("saveButton"))->isEnabled());
        f->server.on("POST", kContactScreenLink, ScriptedResponse::json(contactScreenLinked()));
        button(QStringLiteral("saveButton"))->press();
        QVERIFY(processEventsUntil([&] { return f->server.countOf(kContactScreenLink) == 1; }));
        const QJsonObject body = f->server.requestsTo(kContactScreenLink)[0].json().toObject();
        // The default of true makes a missing key fail the comparison, so the page must send an
        // explicit false.
        QCOMPARE(body.value(QStringLiteral("identity_verified")).toBool(true), false);
        // The first name was typed as " علی " with a space on both sides. The outer spaces are
        // trimmed and the two names are joined by a single one.
        QCOMPARE(body.value(QStringLiteral("display_name")).toString(), QStringLiteral("علی رضایی"));
        // Counts cannot be negative, so a sum of 0 means that neither check was sent.
        QCOMPARE(f->server.countOf(kContactScreenInquiry) + f->server.countOf(kContactScreenShahkar), 0);
    }

    // A name typed in Persian stands at the right edge of its field, in a phone's window and
    // on the desktop.
    void typedNamesStandAtTheRight_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("width");
        // Two fields times two widths give four rows, named such as "firstNameField at 390".
        for (const char *field : {"firstNameField", "lastNameField"})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", field, width) << QString::fromLatin1(field) << width;
    }
    void typedNamesStandAtTheRight() {
        QFETCH(QString, field);
        QFETCH(int, width);
        open();
        // The application lays every window out right to left.
        f->window->setLayoutDirection(Qt::RightToLeft);
        // The window and the router's view are resized together, so that the page is laid out at
        // the row's width. This comes before the field is measured.
        f->window->resize(width, 844);
        f->router->view()->resize(width, 844);
        switchToManual();
        QLineEdit *edit = child<AppTextField>(field)->lineEdit();
        AuthScreenFixture::typeText(edit, QStringLiteral("علی"));
        // The gap is read from the final geometry, so pending layout work has to finish first.
        layoutcheck::settleLayout();
        const int gap = textplace::typedTextRightGap(edit);
        // A gap of up to 11 px passes, which leaves room for the field's own padding. Text
        // standing at the left edge would give a far larger one.
        QVERIFY2(gap < 12, qPrintable(QStringLiteral("%1 px from the right").arg(gap)));
    }

    void creditQueryOutcomes_data() {
        QTest::addColumn<bool>("canQuery");
        QTest::addColumn<int>("lookupStatus");
        QTest::addColumn<QString>("error");
        // How many paid lookups the row may cause. With can_query_credit false the query stops
        // after the free step, hence 0; a lookup that was sent counts as 1 even when it failed.
        QTest::addColumn<int>("lookups");
        QTest::newRow("not allowed") << false << 200 << AddContactTexts::creditNotPossible << 0;
        QTest::newRow("no balance") << true << 402 << AddContactTexts::creditNoBalance << 1;
        QTest::newRow("server failure") << true << 500 << AddContactTexts::creditFailed << 1;
        QTest::newRow("graded") << true << 200 << QString() << 1;
    }
    void creditQueryOutcomes() {
        QFETCH(bool, canQuery);
        QFETCH(int, lookupStatus);
        QFETCH(QString, error);
        QFETCH(int, lookups);
        open();
        verify();
        f->server.on("POST", kResolve,
                     ScriptedResponse::json(QJsonObject{{QStringLiteral("found"), true},
                                                        {QStringLiteral("national_id_hash"), QStringLiteral("nh-1")},
                                                        {QStringLiteral("can_query_credit"), canQuery}}));
        // The lookup is paid: the server charges the wallet unless it refuses for the balance.
        const auto balance = std::make_shared<int>(9000);
        f->server.on("GET", QStringLiteral("/api/v1/wallet/balance"), [balance](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), *balance}});
        });
        f->server.on("GET", kLookup, [balance, lookupStatus](const RecordedRequest &) {
            // Status 200 and 500 both bring the balance from 9000 to 6000; 402 leaves it at 9000.
            // In the row that is not allowed this handler never runs, so 9000 stays there too.
            if (lookupStatus != 402) *balance = 6000;
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("grade"), QStringLiteral("A1")},
                                                      {QStringLiteral("score"), 812},
                                                      {QStringLiteral("grade_label"), QStringLiteral("عالی")}},
                                          lookupStatus);
        });
        // Loads the balance before the query, so the provider already holds 9000. The same read
        // after the query returns 6000 only if the page made the provider fetch again.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f->container)), 9000);
        AppButton *credit = button(QStringLiteral("creditQueryButton"));
        QVERIFY(credit->isVisibleTo(page()));
        // Two presses in a row must start one query: the counts below allow a single resolve
        // request and at most one lookup.
        credit->press();
        credit->press();
        QVERIFY(processEventsUntil([&] {
            return shown(QStringLiteral("creditError")) || shown<QWidget>(QStringLiteral("creditResultCard"));
        }));
        QCOMPARE(f->server.countOf(kResolve), 1);
        QCOMPARE(f->server.countOf(QStringLiteral("/api/v1/credit/lookup/nh-1")), lookups);
        // The balance shown is the server's.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f->container)), *balance);
        if (error.isEmpty()) {
            QCOMPARE(shown(QStringLiteral("creditGrade"))->text(), QStringLiteral("A1"));
            // The score arrives as the number 812 and is shown in Persian digits after the label.
            QCOMPARE(shown(QStringLiteral("creditScore"))->text(),
                     AddContactTexts::creditScore + QStringLiteral(": ۸۱۲"));
            // A new mobile number belongs to someone else: the grade goes.
            QTest::keyClick(child<PhoneTextField>(QStringLiteral("phoneField"))->lineEdit(), Qt::Key_Backspace);
            processEventsFor(5);
            QVERIFY(!shown<QWidget>(QStringLiteral("creditResultCard")));
        } else {
            QCOMPARE(shown(QStringLiteral("creditError"))->text(), error);
        }
    }

    // The lookup is paid, and the server cannot be asked whether it ran one whose answer was
    // lost: the page says it may have been charged, and the same query is never sent again
    // from it.
    void aCreditQueryWhoseAnswerWasLostIsNotSentAgain_data() {
        // The enum travels through the data table as an int and is cast back in the test, which
        // spares registering it as a meta type.
        QTest::addColumn<int>("fault");
        QTest::newRow("closed before the answer") << int(ServerFault::closeBeforeAnswer);
        QTest::newRow("a gateway's 504 page") << int(ServerFault::gatewayTimeout);
    }
    void aCreditQueryWhoseAnswerWasLostIsNotSentAgain() {
        QFETCH(int, fault);
        open();
        verify();
        serveAFoundPersonsCredit();
        // Replaces the answer of one lookup. A second lookup would receive the scripted grade and
        // show the result card, which the loop below rules out.
        f->server.injectFault(ServerFault(fault), "GET", kLookup, 1);
        AppButton *credit = button(QStringLiteral("creditQueryButton"));
        // The first pass loses the answer; the second presses again with the same inputs. Both
        // must end with the unknown-outcome text and an enabled button, yet the count after the
        // loop stays at 1.
        for (int press = 0; press < 2; ++press) {
            credit->press();
            QVERIFY(processEventsUntil([&] {
                const StyledText *error = shown(QStringLiteral("creditError"));
                return error && error->text() == AddContactTexts::checkOutcomeUnknown && credit->isEnabled();
            }));
            QVERIFY(!shown<QWidget>(QStringLiteral("creditResultCard")));
        }
        QCOMPARE(f->server.countOf(QStringLiteral("/api/v1/credit/lookup/nh-1")), 1);
    }

    // Only the paid lookup may have charged the wallet: a lost answer of the free resolve step
    // before it (the lookup never sent) reads as an ordinary failure, and the next press sends
    // the query, lookup and all.
    void aLostAnswerOfTheFreeStepIsNoCharge_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("closed before the answer") << int(ServerFault::closeBeforeAnswer);
        QTest::newRow("a gateway's 504 page") << int(ServerFault::gatewayTimeout);
    }
    void aLostAnswerOfTheFreeStepIsNoCharge() {
        QFETCH(int, fault);
        open();
        verify();
        serveAFoundPersonsCredit();
        // The fault hits the first resolve request only, so the second press gets the normal
        // answer.
        f->server.injectFault(ServerFault(fault), "POST", kResolve, 1);
        AppButton *credit = button(QStringLiteral("creditQueryButton"));
        credit->press();
        // Waits for any error text, and the exact text is compared afterwards. A wrong message
        // then fails with both texts printed instead of as a timeout.
        QVERIFY(processEventsUntil([&] {
            const StyledText *error = shown(QStringLiteral("creditError"));
            return error && credit->isEnabled();
        }));
        QCOMPARE(shown(QStringLiteral("creditError"))->text(), AddContactTexts::creditFailed);
        QCOMPARE(f->server.countOf(QStringLiteral("/api/v1/credit/lookup/nh-1")), 0);

        credit->press();
        QVERIFY(processEventsUntil([&] { return shown<QWidget>(QStringLiteral("creditResultCard")) != nullptr; }));
        QVERIFY(!shown(QStringLiteral("creditError")));
        // Two resolves, one lost and one answered, but a single lookup: repeating the free step
        // did not repeat the paid one.
        QCOMPARE(f->server.countOf(kResolve), 2);
        QCOMPARE(f->server.countOf(QStringLiteral("/api/v1/credit/lookup/nh-1")), 1);
    }

    void leavingWhileTheChecksRunChangesNothing() {
        open();
        // The delay runs on the fixture's clock, so both answers stay pending until the test
        // advances it.
        f->server.on("POST", kContactScreenInquiry,
                     ScriptedResponse::json(identitytest::person()).after(std::chrono::seconds(5)));
        f->server.on("POST", kContactScreenShahkar,
                     ScriptedResponse::json(identitytest::matchWithMessage(true)).after(std::chrono::seconds(5)));
        fill();
        page()->applyPickedBirthDate(QStringLiteral("1371/01/01"));
        button(QStringLiteral("verifyButton"))->press();
        // Both requests must have reached the server before the page is left; otherwise there
        // would be no late answers to test.
        QVERIFY(processEventsUntil([&] {
            return f->server.countOf(kContactScreenInquiry) == 1 && f->server.countOf(kContactScreenShahkar) == 1;
        }));
        // A QPointer turns null when its object is destroyed, so the test can wait for the page's
        // real end and not just for the route change.
        QPointer<AddContactScreen> screen = page();
        QVERIFY(f->router->pop());
        QVERIFY(processEventsUntil([&] { return f->router->currentLocation() == QStringLiteral("/seller/contacts"); }));
        QVERIFY(processEventsUntil([&] { return !screen; }));
        // Six seconds pass the five-second delay, so both answers fall due after the page is gone.
        // They must neither navigate nor show a message.
        f->clock.advance(std::chrono::seconds(6));
        processEventsFor(20);
        QCOMPARE(f->router->currentLocation(), QStringLiteral("/seller/contacts"));
        QCOMPARE(snack(), QString());
    }

    // saveErrorMessage() is static, so the mapping is checked without a page. Covered are two
    // StateErrors told apart by their text, a 403 with an empty body, and an exception of an
    // unrelated type, which gets the general text.
    void saveErrorTexts() {
        QCOMPARE(AddContactScreen::saveErrorMessage(StateError(QStringLiteral("seller session required"))),
                 AddContactTexts::sellerRequired);
        QCOMPARE(AddContactScreen::saveErrorMessage(StateError(QStringLiteral("shahkar_required"))),
                 AddContactTexts::shahkarRequired);
        NetworkError forbidden(NetworkError::Kind::badResponse);
        forbidden.withResponse(403, QByteArray());
        QCOMPARE(AddContactScreen::saveErrorMessage(forbidden), AddContactTexts::sellerOnly);
        QCOMPARE(AddContactScreen::saveErrorMessage(std::runtime_error("x")), AddContactTexts::saveFailed);
    }

    // The page at a phone's width and on the desktop, in the application's fonts: every child
    // inside its parent, nothing over anything else, the switch's note whole. (Last: the
    // fonts stay for the run.)
    void fitsItsWindow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void fitsItsWindow() {
        QFETCH(int, width);
        // Comes before open(), so that the page is built with the application's fonts and measured
        // with their real text widths.
        layoutcheck::useApplicationLook();
        open();
        f->window->resize(width, 844);
        f->router->view()->resize(width, 844);
        layoutcheck::settleLayout();
        // The picture is saved before the check, so a failing layout still leaves one to look at.
        saveWindowShot(page(), QStringLiteral("add-contact-%1").arg(width));
        const QStringList found = layoutcheck::faults(page());
        // Each fault found is printed on its own line; an empty list means that the layout holds.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc file is included at the very end, where
// the class is fully defined.
TESSARO_TEST(AddContactScreenTest)
#include "add_contact_screen_test.moc"
