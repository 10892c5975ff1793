/*
 * Drives the advanced credit inquiry at three depths against a scripted server and a clock that
 * moves only when a test moves it: the API call with its JSON records, the form on its own, and
 * the whole page. Tests tick kinds and fill inputs, start a run, then compare what reached the
 * server with what the form's state and the widgets show. Prices, delayed answers and time limits
 * all wait on that clock, so a test must first see the request or timer in place and then advance.
 * The fixture has to outlive the screens and forms that borrow its container.
 */
#include "credit_fixture.h"

#include "app/app_router.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/crypto/account_data_cipher.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/file_save_share.h"
#include "core/network/network_error.h"
#include "core/providers/app_container.h"
#include "core/utils/number_format.h"
#include "documents/document_test_support.h"
#include "features/credit/data/advanced_credit_inquiry_api.h"
#include "features/credit/domain/advanced_inquiry_document.h"
#include "features/credit/domain/advanced_inquiry_texts.h"
#include "features/credit/presentation/providers/advanced_inquiry_form.h"
#include "features/credit/presentation/screens/advanced_credit_inquiry_screen.h"
#include "features/seller/presentation/widgets/contact_credit_tab.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "support/in_memory_secret_storage.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace credittest;
using Kind = AdvancedInquiryType;

namespace {

// Taken from the API class, so the scripted routes and the request counts follow the path the
// client really calls.
const QString kInquiryPath = AdvancedCreditInquiryApi::kPath;
const QString kBalancePath = QStringLiteral("/api/v1/wallet/balance");

// Text that is invalid JSON, or JSON that is no object, comes back as an empty object, so a lookup
// in it yields undefined values and not a crash.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Finds the first child of that name that would be visible once root is shown. A widget that
// exists but is hidden counts as absent, which lets a test assert that the page dropped something
// without caring whether it was hidden or deleted.
template<typename W = QWidget>
W *shownChild(QWidget *root, const QString &name) {
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Matches on a prefix because one page holds several inputs whose names differ only in the kind
// and input number at the end; fields of unticked kinds are left out when they are hidden.
QList<AppTextField *> shownFields(QWidget *root, const QString &prefix) {
    QList<AppTextField *> out;
    for (AppTextField *f : root->findChildren<AppTextField *>())
        if (f->objectName().startsWith(prefix) && f->isVisibleTo(root)) out.append(f);
    return out;
}

// Rebuilds the object name the page gives a card input: the kind's wire name, then the enum's
// integer. Each kind has its own card field, so the kind is needed to tell them apart.
QString cardField(Kind type) {
    return QStringLiteral("inquiryInput-%1-%2").arg(wireName(type)).arg(int(InquiryInput::cardNumber));
}

// The price map, held until the clock passes one second.
QCoro::Task<QMap<AdvancedInquiryType, int>> slowPrices() {
    // Suspends here until a test or the fixture's destructor advances the clock, which gives tests
    // a stretch in which the page has no prices yet.
    co_await sleepFor(std::chrono::seconds(1));
    QMap<AdvancedInquiryType, int> prices;
    // Each kind is first priced 3000, then the insert for activeLoans replaces its entry with
    // 12000. One kind with a different price shows whether an estimate adds up the chosen kinds or
    // just multiplies a count.
    for (const Kind type : allAdvancedInquiryTypes()) prices.insert(type, 3000);
    prices.insert(Kind::activeLoans, 12000);
    co_return prices;
}

// Adds to the credit fixture what the inquiry page needs: held prices, a cipher over in-memory
// secrets and a wallet balance. The secrets are declared before the cipher because the cipher's
// initialiser uses their storage, and members are destroyed in the reverse order.
struct InquiryFixture : CreditFixture {
    InMemorySecretStorage secrets;
    std::shared_ptr<AccountDataCipher> cipher =
        std::make_shared<AccountDataCipher>(secrets.storage(), db.userSettingsDao(), QStringLiteral("A"));

    InquiryFixture() {
        // The overrides are set in the constructor, before a test can build a screen or form that
        // reads these providers.
        container.overrideWith(inquiryCostMapProvider, [](Ref &) { return slowPrices(); });
        // The lambda captures its own shared pointer, so the page opens ids with the very cipher a
        // test sealed them with, and the provider's copy keeps it alive.
        std::shared_ptr<AccountDataCipher> c = cipher;
        container.overrideWith(accountDataCipherProvider, [c](Ref &) { return c; });
        // A default a test may replace by scripting the same route again, as the lost-answer test
        // does.
        server.on("GET", kBalancePath, ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), 9000}}));
    }
    // The held prices arrive, so no load is left waiting when the registry goes.
    ~InquiryFixture() {
        // This body runs before the base fixture's members are destroyed, so the clock and
        // container still exist while the waiting price coroutine wakes and finishes during the
        // event rounds below.
        clock.advance(std::chrono::seconds(1));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Opens a shown page; with no hash the third argument is true and the form is a manual one,
    // sending "manual" in place of a customer. The page keeps a pointer to the fixture's
    // container, so declare it after the fixture and let it go first.
    std::unique_ptr<AdvancedCreditInquiryScreen> screen(const QString &hash = {}, const QString &name = {}) {
        auto s = std::make_unique<AdvancedCreditInquiryScreen>(hash, name, hash.isEmpty(), &container);
        s->resize(900, 1400);
        s->show();
        return s;
    }
    // Picks the bodies by path alone, in the order the server recorded them. Callers read with
    // value(0), so a request that was never sent gives an empty object and a failed comparison.
    QList<QJsonObject> sentBodies() const {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == kInquiryPath) out.append(parse(r.body));
        return out;
    }
};

// Keeps a picture of the page when TESSARO_SHOT_DIR names a folder.
void shoot(QWidget *screen, const QString &name) {
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    // With the variable unset nothing below runs, so an ordinary run neither waits nor flips the
    // page's layout direction.
    if (folder.isEmpty()) return;
    // The application lays every page out right to left.
    screen->setLayoutDirection(Qt::RightToLeft);
    // The condition is never true, so this spends the whole limit handling events. The layout must
    // settle before the scroll bar's maximum is read, or the picture would stop short of the
    // page's end.
    processEventsUntil([] { return false; }, 200);
    // Results and errors sit at the page's end.
    if (!name.startsWith(QLatin1String("01")))
        if (auto *area = screen->findChild<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // A second wait lets the page settle at its new scroll position before it is grabbed.
    processEventsUntil([] { return false; }, 100);
    screen->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Goes through the checkbox, not the form, so the link between the two is tested as well. Setting
// a box to the state it already has emits no signal and so changes nothing. A missing box fails
// the test, but QVERIFY leaves only this helper and the caller runs on.
void tick(QWidget *screen, Kind type, bool on = true) {
    auto *check = screen->findChild<QCheckBox *>(QStringLiteral("inquiryCheck-") + wireName(type));
    QVERIFY(check);
    check->setChecked(on);
}

// Sends real key events so that the field's filtering and edit handling run as they do for a user;
// setText would bypass the typing path of QLineEdit. Characters go in at the cursor, so repeated
// calls add to the text already there.
void typeInto(AppTextField *field, const QString &text) {
    field->lineEdit()->setFocus();
    // One key press per character; QTest's key clicks take Latin-1 only.
    for (const QChar ch : text) {
        // A line edit inserts the text an event carries, so the key code can stay unknown, and
        // Persian digits get through.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field->lineEdit(), &press);
    }
}

// Builds one element of the server's "results" list, with "charged" following success.
QJsonObject result(const QString &type, bool success, const QJsonValue &data = QJsonValue::Undefined) {
    QJsonObject o{
        {QStringLiteral("type"), type}, {QStringLiteral("success"), success}, {QStringLiteral("charged"), success}};
    // Undefined means the key is left out altogether, while a JSON null would be inserted as a
    // null; the two are different answers to a reader.
    if (!data.isUndefined()) o.insert(QStringLiteral("data"), data);
    return o;
}

// Save dialogs that answer the path a test chose (nothing: cancelled).
class ChosenPathDialogs final : public FileDialogs {
public:
    // Installs itself as the process-wide dialog provider for as long as it lives and removes
    // itself at the end, so it must outlast whatever may ask for a path.
    ChosenPathDialogs() { FileDialogs::setInstance(this); }
    ~ChosenPathDialogs() override { FileDialogs::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        // Each request is noted before it is answered, so a test can wait for the list to grow to
        // know that the dialog was reached, even when the answer is a cancel.
        suggested.append(request.suggestedName);
        co_return answer;
    }
    // Folder dialogs count as cancelled; the tests only answer the save dialog.
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }

    std::optional<QString> answer;
    QStringList suggested;
};

} // namespace

// The advanced inquiry: its request and answer records, and its page over a stand-in server.
class AdvancedInquiryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the request and the answer -------------------------------------------------------------

    void requestBody_data() {
        // Each row pairs a hash and items with the exact bytes expected on the wire.
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QList<AdvancedInquiryItem>>("items");
        QTest::addColumn<QByteArray>("body");
        AdvancedInquiryItem bare;
        bare.type = Kind::license;
        // An optional that is set but holds an empty text must be left out like an unset one; the
        // hash of two spaces trims to nothing and also loses its key.
        bare.trackingCode = QString();
        QTest::newRow("blank hash, nothing set") << QStringLiteral("  ") << QList<AdvancedInquiryItem>{bare}
                                                 << QByteArray("{\"inquiries\":[{\"type\":\"license\"}]}");
        AdvancedInquiryItem color;
        color.type = Kind::chequeColor;
        color.nationalCode = QStringLiteral("0012345678");
        // A true isCompany is written as "is_company":true, while the enamad item beside it, which
        // leaves the flag alone, sends no such key.
        color.isCompany = true;
        AdvancedInquiryItem enamad;
        enamad.type = Kind::enamad;
        enamad.nationalCode = QStringLiteral("0012345678");
        enamad.domain = QStringLiteral("shop.ir");
        QTest::newRow("manual, two kinds")
            << QStringLiteral("manual") << QList<AdvancedInquiryItem>{color, enamad}
            << QByteArray("{\"contact_nid_hash\":\"manual\",\"inquiries\":[{\"type\":\"cheque_color\",\"national_"
                          "code\":\"0012345678\",\"is_company\":true},{\"type\":\"enamad\",\"national_code\":"
                          "\"0012345678\",\"domain\":\"shop.ir\"}]}");
        // Every text input gets a different value, so two swapped keys would show. isCompany stays
        // unset here, as the row before covers it.
        AdvancedInquiryItem all;
        all.type = Kind::ibanMatch;
        all.nationalCode = QStringLiteral("1");
        all.chequeId = QStringLiteral("2");
        all.trackingCode = QStringLiteral("3");
        all.birthDate = QStringLiteral("1371/1/1");
        all.iban = QStringLiteral("IR1");
        all.domain = QStringLiteral("d");
        all.inquiryCode = QStringLiteral("4");
        all.cardNumber = QStringLiteral("5");
        QTest::newRow("every key, in order, hash trimmed")
            << QStringLiteral(" h1 ") << QList<AdvancedInquiryItem>{all}
            << QByteArray("{\"contact_nid_hash\":\"h1\",\"inquiries\":[{\"type\":\"iban_match\",\"national_code\":"
                          "\"1\",\"cheque_id\":\"2\",\"tracking_code\":\"3\",\"birth_date\":\"1371/1/"
                          "1\",\"iban\":\"IR1\",\"domain\":\"d\",\"inquiry_code\":\"4\",\"card_number\":\"5\"}]}");
    }
    // Compares raw bytes and not parsed JSON, so the order of the keys counts too. The empty
    // object in reply also shows the defaults of a response: no results and a total of 0.
    void requestBody() {
        QFETCH(QString, hash);
        QFETCH(QList<AdvancedInquiryItem>, items);
        QFETCH(QByteArray, body);
        CreditFixture f;
        f.server.on("POST", kInquiryPath, ScriptedResponse::json(QJsonObject{}));
        AdvancedCreditInquiryApi api(f.client);
        const AdvancedInquiryResponse response = awaitTask(api.runInquiries(hash, items));
        QVERIFY(response.results.isEmpty());
        QCOMPARE(response.totalChargedRials, qint64(0));
        QCOMPARE(f.server.countOf(kInquiryPath), 1);
        QCOMPARE(f.server.requests().last().body, body);
    }

    // Pins down how tolerant the reader is: odd elements and missing data fall back to defaults
    // here, while the next test lists the shapes that fail the whole call.
    void answerRecords() {
        const auto read = [](const char *json) { return AdvancedInquiryResponse::fromJson(parse(QByteArray(json))); };
        // Fractions are cut, not rounded: 12345.9 reads as 12345.
        QCOMPARE(read("{\"total_charged_rials\":12345.9}").totalChargedRials, qint64(12345));
        // A failed result keeps no record, whatever "data" holds.
        AdvancedInquiryResponse r = read(
            "{\"results\":[{\"type\":\"unpaid_cheque\",\"success\":false,\"error\":\"x\",\"data\":{\"count\":4}}]}");
        QCOMPARE(r.results.size(), 1);
        QVERIFY(!r.results[0].unpaidCheque);
        QCOMPARE(r.results[0].error, std::optional<QString>(QStringLiteral("x")));
        // An unknown or missing kind reads as the first; elements that are no objects are skipped.
        r = read(
            "{\"results\":[7,{\"type\":\"Enamad\",\"success\":true,\"data\":{\"count\":3.7}},{\"success\":true}]}");
        // Of the three elements the 7 is dropped and two remain. "Enamad" with a capital matches
        // no wire name, so it falls back to unpaidCheque.
        QCOMPARE(r.results.size(), 2);
        QCOMPARE(r.results[0].type, Kind::unpaidCheque);
        // The count of 3.7 is cut to 3. It lands in the unpaidCheque record because the fallback
        // kind also decides how "data" is read.
        QCOMPARE(r.results[0].unpaidCheque->count, 3);
        // A success without "data" still sets its record, filled with defaults, so code that shows
        // a successful result finds one to read.
        QCOMPARE(*r.results[1].unpaidCheque, UnpaidChequeData{});
        // The IBAN match is the literal true only.
        r = read("{\"results\":[{\"type\":\"iban_match\",\"success\":true,\"data\":true},{\"type\":\"iban_match\","
                 "\"success\":true,\"data\":\"true\"},{\"type\":\"iban_match_pro\",\"success\":true,\"data\":{}},{"
                 "\"type\":\"iban_match_pro\",\"success\":true,\"data\":null}]}");
        QCOMPARE(r.results[0].ibanMatch->matched, true);
        QCOMPARE(r.results[1].ibanMatch->matched, false);
        QCOMPARE(r.results[2].ibanMatchPro->matched, false);
        // Even a null for a successful match leaves a record that is present and says not matched.
        QCOMPARE(r.results[3].ibanMatchPro->matched, false);
        // The snake-case key wins; the camel-case one stands in for a null.
        r = read("{\"results\":[{\"type\":\"enamad\",\"success\":true,\"data\":{\"add_date\":\"1402/01/"
                 "01\",\"addDate\":\"x\",\"exp_date\":null,\"expDate\":\"1404/01/01\"}}]}");
        QCOMPARE(r.results[0].enamad->addDate, QStringLiteral("1402/01/01"));
        QCOMPARE(r.results[0].enamad->expDate, QStringLiteral("1404/01/01"));
        // Numbers among the listed objects are skipped.
        r = read("{\"results\":[{\"type\":\"unpaid_cheque_pro\",\"success\":true,\"data\":{\"cheque_list\":[5,{"
                 "\"cheque_id\":\"c1\"}]}},{\"type\":\"tax_records\",\"success\":true,\"data\":{\"records\":[{\"name\":"
                 "\"a\"},1]}}]}");
        QCOMPARE(r.results[0].unpaidChequePro->chequeList.size(), 1);
        QCOMPARE(r.results[0].unpaidChequePro->chequeList[0].chequeId, QStringLiteral("c1"));
        QCOMPARE(r.results[1].taxRecords->records.size(), 1);
        // "data" that is no object reads as an empty one.
        r = read("{\"results\":[{\"type\":\"active_loans\",\"success\":true,\"data\":\"n/a\"}]}");
        QCOMPARE(*r.results[0].activeLoans, ActiveLoansData{});
    }

    // Each row breaks the type of one value that is present, which must fail the call. This is
    // stricter than for a missing key, a null or a "data" that is no object, which read as
    // defaults.
    void wrongTypeFailsTheCall_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("results not a list") << QByteArray("{\"results\":{}}");
        QTest::newRow("total as text") << QByteArray("{\"total_charged_rials\":\"10\"}");
        QTest::newRow("type as number") << QByteArray("{\"results\":[{\"type\":3}]}");
        QTest::newRow("success as text") << QByteArray("{\"results\":[{\"success\":\"true\"}]}");
        QTest::newRow("number for a text")
            << QByteArray("{\"results\":[{\"type\":\"enamad\",\"success\":true,\"data\":{\"domain\":5}}]}");
        // A licence's address is checked for its type as well, so a number there fails although
        // the other keys are absent.
        QTest::newRow("checked key of a licence")
            << QByteArray("{\"results\":[{\"type\":\"license\",\"success\":true,\"data\":{\"address\":5}}]}");
        QTest::newRow("loan info not an object")
            << QByteArray("{\"results\":[{\"type\":\"active_loans\",\"success\":true,\"data\":{\"info\":[]}}]}");
        QTest::newRow("not an object") << QByteArray("[1]");
        QTest::newRow("no body") << QByteArray();
    }
    // The route is scripted with raw bytes because some rows are not JSON objects, and one is no
    // body at all.
    void wrongTypeFailsTheCall() {
        QFETCH(QByteArray, body);
        CreditFixture f;
        f.server.on("POST", kInquiryPath, ScriptedResponse::bytes(body, "application/json"));
        AdvancedCreditInquiryApi api(f.client);
        bool failed = false;
        try {
            // A default item will do for the request, since only the answer decides the outcome
            // here.
            awaitTask(api.runInquiries(QStringLiteral("h"), {AdvancedInquiryItem{}}));
        } catch (const TessaroException &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // ---- the page -------------------------------------------------------------------------------

    void nationalIdField() {
        InquiryFixture f;
        auto screen = f.screen();
        tick(screen.get(), Kind::activeLoans);
        auto *nid = screen->findChild<AppTextField *>(QStringLiteral("inquiryNationalId"));
        auto *run = screen->findChild<AppButton *>(QStringLiteral("inquiryRunButton"));
        // Persian digits become ASCII and letters are dropped: ۰۰۱۲, 34 and 567 leave the nine
        // digits 001234567, one short of a national id, so the run stays blocked.
        typeInto(nid, QStringLiteral("۰۰۱۲a34b567"));
        QCOMPARE(nid->text(), QStringLiteral("001234567"));
        QVERIFY(!run->isPressable());
        typeInto(nid, QStringLiteral("9"));
        // Typing alone must send nothing. The tenth digit completes the id and opens the run,
        // although the prices are still held back by the clock.
        QCOMPARE(f.server.countOf(kInquiryPath), 0);
        QVERIFY(run->isPressable());
        // An eleventh digit is refused: the text stays 0012345679 in the field and in the form.
        typeInto(nid, QStringLiteral("1"));
        QCOMPARE(nid->text(), QStringLiteral("0012345679"));
        QCOMPARE(screen->form()->state().input(InquiryInput::nationalId), QStringLiteral("0012345679"));
        // A kind without a national id may go with a partial one.
        tick(screen.get(), Kind::activeLoans, false);
        tick(screen.get(), Kind::enamad);
        // Both the field and the form are given the text, so the checks below do not depend on
        // setText reaching the form.
        nid->setText(QStringLiteral("123"));
        screen->form()->setInput(InquiryInput::nationalId, QStringLiteral("123"));
        screen->form()->setInput(InquiryInput::domain, QStringLiteral(" shop.ir "));
        QVERIFY(run->isPressable());
        // The partial id is still sent along with the kind that does not require it. Reading with
        // value(0) makes an empty list fail the comparison instead of asserting inside the list.
        QCOMPARE(screen->form()->state().items().value(0).nationalCode, std::optional<QString>(QStringLiteral("123")));
        // The spaces around the domain are trimmed when the items are built, so " shop.ir " goes
        // out as "shop.ir".
        QCOMPARE(screen->form()->state().items().value(0).domain, std::optional<QString>(QStringLiteral("shop.ir")));
    }

    void storedIdAndCustomer() {
        InquiryFixture f;
        // The id is sealed while the storage still answers. Only then is the storage silenced, and
        // that before the page is built, so the page's own read of the id hangs until released.
        awaitTask(f.cipher->sealContactNid(QStringLiteral("cp1"), QStringLiteral("0098765432")));
        f.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        auto screen = f.screen(QStringLiteral("cp1"), QStringLiteral("مریم رضایی"));
        QCOMPARE(shownChild<StyledText>(screen.get(), QStringLiteral("inquiryContactName"))->text(),
                 QStringLiteral("مریم رضایی"));
        tick(screen.get(), Kind::cardInfo);
        // With the card number filled in, the pending id is the one thing left that can hold back
        // the run.
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        QVERIFY(screen->form()->state().loadingStoredId);
        QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryIdProgress")));
        auto *run = screen->findChild<AppButton *>(QStringLiteral("inquiryRunButton"));
        QVERIFY(!run->isPressable());
        // The mode goes back to normal before the held calls are released, so later reads are
        // answered as well.
        f.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        f.secrets.release();
        QVERIFY(processEventsUntil([&] { return !screen->form()->state().loadingStoredId; }));
        QCOMPARE(screen->findChild<AppTextField *>(QStringLiteral("inquiryNationalId"))->text(),
                 QStringLiteral("0098765432"));
        // The revealed id has filled the field without any typing, and the button opens by itself.
        QVERIFY(run->isPressable());
        f.server.on("POST", kInquiryPath, ScriptedResponse::json(QJsonObject{}));
        run->press();
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kInquiryPath) == 1; }));
        // The customer's hash goes out in place of the "manual" that a page without a customer
        // sends.
        QCOMPARE(f.sentBodies().value(0).value(QStringLiteral("contact_nid_hash")).toString(), QStringLiteral("cp1"));
    }

    void openedFromCustomerCreditTab() {
        InquiryFixture f;
        // Pages built by the router are not handed a container by the test, so the application's
        // global one has to point at the fixture's before the router exists.
        AppContainer::instance().container = &f.container;
        std::unique_ptr<Router> router = createAppRouter();
        router->view()->resize(1000, 900);
        router->view()->show();
        f.server.on("GET", kScorePath, ScriptedResponse::json(scoreBody(700, QStringLiteral("B3"))));
        // Lands on the credit page first, so that the tab's static call has a current screen to
        // start from.
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/credit"))));
        domain::Contact contact;
        contact.hashId = QStringLiteral("cp7");
        contact.name = QStringLiteral("علی احمدی");
        ContactCreditTab::openAdvancedInquiry(router->currentScreen(), contact);
        // Opening the inquiry is not awaited, so the current screen is polled; the cast stays null
        // while another page is still in front.
        QVERIFY(processEventsUntil(
            [&] { return qobject_cast<AdvancedCreditInquiryScreen *>(router->currentScreen()) != nullptr; }));
        auto *page = qobject_cast<AdvancedCreditInquiryScreen *>(router->currentScreen());
        QCOMPARE(page->form()->contactNidHash(), QStringLiteral("cp7"));
        QCOMPARE(page->form()->contactName(), QStringLiteral("علی احمدی"));
        QVERIFY(!page->form()->isManual());
        // The router goes first because its pages use the container; only then is the global
        // pointer cleared, ahead of the fixture's end.
        router.reset();
        AppContainer::instance().container = nullptr;
    }

    void runAndResults() {
        InquiryFixture f;
        // The answer is held for one second of the test clock, long enough to look at the page
        // while the run is under way.
        f.server.on("POST", kInquiryPath,
                    ScriptedResponse::json(
                        QJsonObject{{QStringLiteral("results"),
                                     QJsonArray{result(QStringLiteral("bank_card_info"), true,
                                                       QJsonObject{{QStringLiteral("name"), QStringLiteral("مریم")}}),
                                                result(QStringLiteral("card_to_iban"), false)}},
                                    {QStringLiteral("total_charged_rials"), 25009}})
                        .after(std::chrono::seconds(1)));
        auto screen = f.screen();
        // The estimate while the prices load, then with them.
        tick(screen.get(), Kind::bankCardInfo);
        // Ticked, unticked and ticked again, the kind must count once: the text below says 3
        // kinds.
        tick(screen.get(), Kind::activeLoans);
        tick(screen.get(), Kind::cardToIban);
        tick(screen.get(), Kind::activeLoans, false);
        tick(screen.get(), Kind::activeLoans);
        auto *cost = shownChild<StyledText>(screen.get(), QStringLiteral("inquiryCostText"));
        // No price has arrived yet, so this 15000 is the form's own estimate and owes nothing to
        // the price map.
        QCOMPARE(cost->text(),
                 formatPersianInt(3) + AdvancedInquiryTexts::costChosenSuffix + formatCoinsFromToman(15000));
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return screen->form()->state().prices.has_value(); }));
        // The same label is updated in place once the map arrives: 3000 + 12000 + 3000 = 18000.
        QCOMPARE(cost->text(),
                 formatPersianInt(3) + AdvancedInquiryTexts::costChosenSuffix + formatCoinsFromToman(18000));
        tick(screen.get(), Kind::activeLoans, false);
        // Two card fields holding one text.
        QList<AppTextField *> cards = shownFields(screen.get(), QStringLiteral("inquiryInput-"));
        // Without activeLoans only the two card kinds remain, and each shows one input.
        QCOMPARE(cards.size(), 2);
        // Typing in one field fills the other, since both show one form input: ۶۰۳۷-9900 loses its
        // dash, its Persian digits turn ASCII, and both read 60379900.
        typeInto(screen->findChild<AppTextField *>(cardField(Kind::cardToIban)), QStringLiteral("۶۰۳۷-9900"));
        QCOMPARE(screen->findChild<AppTextField *>(cardField(Kind::bankCardInfo))->text(), QStringLiteral("60379900"));
        tick(screen.get(), Kind::unpaidCheque);
        screen->form()->setInput(InquiryInput::nationalId, QStringLiteral("0012345678"));
        // Read the balance once, so its drop after the run shows.
        (void)f.container.read(walletBalanceProvider);
        // The first request for the balance is the baseline; the count of 2 further down then
        // proves that the run made the wallet stale.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kBalancePath) == 1; }));

        shoot(screen.get(), QStringLiteral("01_chosen_kinds"));
        auto *run = screen->findChild<AppButton *>(QStringLiteral("inquiryRunButton"));
        // The button shows its loading state at once, before any event is handled, so the second
        // press below meets a run in progress and must not send again.
        run->press();
        QVERIFY(run->isLoading());
        run->press();
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kInquiryPath) == 1; }));
        // The clock moves only after the server has the request. Moved earlier, the second would
        // pass before the answer's delay had begun, and the run would never end.
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return !screen->form()->state().running; }));
        // Checked after the run is over, so a second request from the double press would have had
        // time to arrive.
        QCOMPARE(f.server.countOf(kInquiryPath), 1);
        const QJsonArray sent = f.sentBodies().value(0).value(QStringLiteral("inquiries")).toArray();
        QCOMPARE(f.sentBodies().value(0).value(QStringLiteral("contact_nid_hash")).toString(),
                 QStringLiteral("manual"));
        QStringList kinds;
        for (const QJsonValue &item : sent) kinds.append(item.toObject().value(QStringLiteral("type")).toString());
        // The kinds go out in the order they were ticked, and activeLoans, unticked before the
        // run, is missing.
        QCOMPARE(kinds, (QStringList{QStringLiteral("bank_card_info"), QStringLiteral("card_to_iban"),
                                     QStringLiteral("unpaid_cheque")}));
        QCOMPARE(sent[0].toObject().value(QStringLiteral("card_number")).toString(), QStringLiteral("60379900"));
        QCOMPARE(sent[1].toObject().value(QStringLiteral("card_number")).toString(), QStringLiteral("60379900"));
        QCOMPARE(sent[2].toObject().value(QStringLiteral("national_code")).toString(), QStringLiteral("0012345678"));
        // The results, the PDF action, and the wallet read again.
        QVERIFY(processEventsUntil([&] { return shownChild(screen.get(), QStringLiteral("inquiryTotal")); }));
        QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryPdfAction")));
        // Rials become toman by dropping the last digit: 25009 gives 2500, with the 9 lost.
        QCOMPARE(shownChild<StyledText>(screen.get(), QStringLiteral("inquiryTotal"))->text(),
                 AdvancedInquiryTexts::totalPrefix + formatCoinsFromToman(2500));
        // The failed card_to_iban gets a card too, so both results are counted.
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("inquiryResultCard")).size(), 2);
        shoot(screen.get(), QStringLiteral("02_results"));
        (void)f.container.read(walletBalanceProvider);
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kBalancePath) == 2; }));

        // A failed run drops the results and the action.
        f.server.on("POST", kInquiryPath, ScriptedResponse::json(QJsonObject{}, 402));
        // The route now answers 402 with no delay, so the run ends without moving the clock.
        run->press();
        QVERIFY(processEventsUntil([&] { return shownChild(screen.get(), QStringLiteral("inquiryErrorText")); }));
        QCOMPARE(shownChild<StyledText>(screen.get(), QStringLiteral("inquiryErrorText"))->text(),
                 ErrorTexts::insufficientWalletBalance());
        QVERIFY(!shownChild(screen.get(), QStringLiteral("inquiryPdfAction")));
        QVERIFY(!shownChild(screen.get(), QStringLiteral("inquiryResults")));
        // A refused run leaves the balance alone: the count is still 2.
        QCOMPARE(f.server.countOf(kBalancePath), 2);
        shoot(screen.get(), QStringLiteral("03_wallet_too_low"));
    }

    // A click anywhere on a kind's card ticks it; a second click unticks it.
    void aCardsClickTicksItsKind() {
        // Looks at the box and the form after each click, because the two must change together.
        InquiryFixture f;
        auto screen = f.screen();
        auto *tile = screen->findChild<QWidget *>(QStringLiteral("inquiryTile-") + wireName(Kind::chequeColor));
        auto *check = screen->findChild<QCheckBox *>(QStringLiteral("inquiryCheck-") + wireName(Kind::chequeColor));
        QVERIFY(tile && check);
        // Above the box and the label, inside the card's margin.
        const QPoint margin(tile->width() / 2, 3);
        // The point is 3 pixels below the tile's top edge, outside the checkbox, so it is the
        // tile's own click handling that has to tick the box.
        QTest::mouseClick(tile, Qt::LeftButton, {}, margin);
        QVERIFY(check->isChecked());
        QVERIFY(screen->form()->state().isChosen(Kind::chequeColor));
        QTest::mouseClick(tile, Qt::LeftButton, {}, margin);
        QVERIFY(!check->isChecked());
        QVERIFY(!screen->form()->state().isChosen(Kind::chequeColor));
    }

    // The results come below the fold: the page scrolls to bring their heading into view.
    void theResultsAreScrolledIntoView() {
        // The run is started through the form and not the button, so the scrolling must follow
        // from the state changing.
        InquiryFixture f;
        f.server.on("POST", kInquiryPath,
                    ScriptedResponse::json(
                        QJsonObject{{QStringLiteral("results"),
                                     QJsonArray{result(QStringLiteral("card_info"), true,
                                                       QJsonObject{{QStringLiteral("name"), QStringLiteral("مریم")}})}},
                                    {QStringLiteral("total_charged_rials"), 15000}}));
        auto screen = f.screen();
        // A window 600 high is too short for the whole page, which leaves the results out of sight
        // until it scrolls.
        screen->resize(900, 600);
        tick(screen.get(), Kind::cardInfo);
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        auto *area = screen->findChild<QScrollArea *>();
        QVERIFY(area);
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        awaitTask(screen->form()->run());
        QWidget *heading = nullptr;
        // The condition also stores the heading it finds, since the widget may not exist until the
        // results are laid out.
        QVERIFY(processEventsUntil(
            [&] { return (heading = shownChild(screen.get(), QStringLiteral("inquiryResultsHeading"))); }));
        // Works in viewport coordinates and asks for the whole height: in a viewport 560 high, a
        // heading of 30 passes with its top from 0 to 530.
        const auto inView = [&] {
            const int top = heading->mapTo(area->viewport(), QPoint(0, 0)).y();
            return top >= 0 && top + heading->height() <= area->viewport()->height();
        };
        // Polled, because the scroll may come some events after the heading appears.
        QVERIFY(processEventsUntil(inView));
        // Guards the test itself: had everything fitted, the heading would be in view with the bar
        // still at 0.
        QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    // A run whose answer was lost may have charged the wallet: its message, under the run
    // button, is brought into view whole, in a phone's window and on the desktop.
    void aLostAnswersMessageIsBroughtIntoView_data() {
        // The narrow size makes texts wrap and the page grow longer, the wide one leaves less
        // height; the message has to fit in view in both.
        QTest::addColumn<QSize>("size");
        QTest::newRow("390 px") << QSize(390, 844);
        QTest::newRow("1280 px") << QSize(1280, 820);
    }
    void aLostAnswersMessageIsBroughtIntoView() {
        QFETCH(QSize, size);
        InquiryFixture f;
        f.server.on("POST", kInquiryPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("results"), QJsonArray{}}}));
        // The answer scripted above is never delivered: the fault closes the connection for the
        // first request only.
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kInquiryPath, 1);
        auto screen = f.screen();
        screen->resize(size);
        tick(screen.get(), Kind::cardInfo);
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        auto *area = screen->findChild<QScrollArea *>();
        QVERIFY(area);
        // The run ends normally even though the connection was lost; the failure is kept in the
        // form's state and not thrown to the caller.
        awaitTask(screen->form()->run());
        QCOMPARE(screen->form()->state().error.value_or(QString()), AdvancedInquiryTexts::outcomeUnknown);
        QWidget *banner = nullptr;
        QVERIFY(processEventsUntil(
            [&] { return (banner = shownChild(screen.get(), QStringLiteral("inquiryErrorBanner"))); }));
        const auto inView = [&] {
            const int top = banner->mapTo(area->viewport(), QPoint(0, 0)).y();
            return top >= 0 && top + banner->height() <= area->viewport()->height();
        };
        // On failure the text gives the banner's top and the viewport's height, which tells a page
        // that never scrolled from one that stopped too early.
        QVERIFY2(processEventsUntil(inView), qPrintable(QStringLiteral("the banner at %1 in a view %2 high")
                                                            .arg(banner->mapTo(area->viewport(), QPoint(0, 0)).y())
                                                            .arg(area->viewport()->height())));
    }

    // After the PDF action the page says where the document went, or that it failed; a
    // cancelled dialog says nothing. The document carries the run's national id and date.
    void theSavedDocumentIsTold_data() {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("saved") << QStringLiteral("saved");
        QTest::newRow("not writable") << QStringLiteral("fails");
        QTest::newRow("cancelled") << QStringLiteral("cancelled");
    }
    void theSavedDocumentIsTold() {
        QFETCH(QString, outcome);
        // The dialog answers a file, a folder that is not there, or nothing.
        ChosenPathDialogs dialogs;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("inquiry.pdf"));
        if (outcome == QLatin1String("saved")) dialogs.answer = path;
        // The folder "missing" is never made, so opening the file for writing fails. For the
        // cancelled row the answer stays unset.
        if (outcome == QLatin1String("fails")) dialogs.answer = dir.filePath(QStringLiteral("missing/inquiry.pdf"));

        InquiryFixture f;
        f.server.on(
            "POST", kInquiryPath,
            ScriptedResponse::json(QJsonObject{
                {QStringLiteral("results"), QJsonArray{result(QStringLiteral("unpaid_cheque"), true,
                                                              QJsonObject{{QStringLiteral("count"), 1},
                                                                          {QStringLiteral("sum_amount"), 1250009},
                                                                          {QStringLiteral("sum_bounced_amount"), 0}})}},
                {QStringLiteral("total_charged_rials"), 50000}}));
        auto screen = f.screen();
        tick(screen.get(), Kind::unpaidCheque);
        screen->form()->setInput(InquiryInput::nationalId, QStringLiteral("0012345678"));
        QVERIFY(processEventsUntil([&] { return screen->form()->state().canRun(); }));
        awaitTask(screen->form()->run());
        QVERIFY(screen->form()->state().response.has_value());
        // A national id typed after the run does not change whom the document is about.
        screen->form()->setInput(InquiryInput::nationalId, QStringLiteral("9999999999"));

        screen->downloadPdf();
        // downloadPdf returns before its work is done, so the test waits until the dialog has been
        // asked.
        QVERIFY(processEventsUntil([&] { return dialogs.suggested.size() == 1; }));
        // Without a customer the word "manual" takes the customer's place in the suggested name.
        QCOMPARE(dialogs.suggested.first(), QStringLiteral("advanced_inquiry_manual.pdf"));
        // Asks the overlay afresh on each call, since the bar does not exist until the save has
        // ended.
        const auto shownSnack = [&]() -> GlassSnackBar * { return OverlayHost::of(screen.get())->currentSnackBar(); };
        if (outcome == QLatin1String("cancelled")) {
            // Something that must not appear cannot be waited for, so a few event rounds give a
            // wrong message the chance to show.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            QVERIFY(!shownSnack());
            return;
        }
        // Building and writing the document can take far longer than a widget update, hence the
        // longer limit.
        QVERIFY(processEventsUntil([&] { return shownSnack() != nullptr; }, 30000));
        if (outcome == QLatin1String("fails")) {
            QCOMPARE(shownSnack()->message(), AdvancedInquiryTexts::pdfFailed);
            QCOMPARE(shownSnack()->data().background->rgba(), AdvancedInquiryTexts::kRed);
            return;
        }
        // The path is shown with the platform's separators, so the expected text is converted as
        // well; on Windows its slashes turn into backslashes.
        QCOMPARE(shownSnack()->message(), AdvancedInquiryTexts::pdfSavedPrefix + QDir::toNativeSeparators(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The extractor moves a colon across the digits after it: compared without colons.
        const auto readable = [](const QString &line) { return doctest::squeezed(line).remove(QLatin1Char(':')); };
        const QString text = readable(doctest::extractedText(file.readAll()));
        // The document prints the id the run was made with, 0012345678, in Persian digits, so both
        // sides are squeezed the same way before they are compared.
        QVERIFY(text.contains(readable(AdvancedInquiryTexts::documentNationalId + QStringLiteral("۰۰۱۲۳۴۵۶۷۸"))));
        QVERIFY(text.contains(readable(AdvancedInquiryTexts::documentDate + QStringLiteral("۱۴۰۳/۰۱/۰۱"))));
        // The id typed after the run must not appear, which shows that the document is built from
        // the run's own values and not from the form's present input.
        QVERIFY(!text.contains(QStringLiteral("۹۹۹۹۹۹۹۹۹۹")));
    }

    void resultCards() {
        InquiryFixture f;
        const QByteArray body =
            "{\"total_charged_rials\":120000,\"results\":["
            "{\"type\":\"unpaid_cheque\",\"success\":true,\"charged\":true,\"data\":{\"count\":2,\"sum_amount\":"
            "25000000,\"sum_bounced_amount\":8000000}},"
            "{\"type\":\"cheque_color\",\"success\":true,\"charged\":true,\"data\":{\"cheque_color\":"
            "\"\u0632\u0631\u062f\",\"cheque_color_code\":2}},"
            "{\"type\":\"iban_match\",\"success\":true,\"charged\":true,\"data\":true},"
            "{\"type\":\"tax_records\",\"success\":true,\"charged\":true,\"data\":{\"records\":[]}},"
            "{\"type\":\"active_loans\",\"success\":true,\"charged\":true,\"data\":{\"count\":1,\"info\":{\"debt_total_"
            "amount\":6500000.0}}},"
            "{\"type\":\"enamad\",\"success\":false,\"charged\":false,\"error\":\"\u062f\u0627\u0645\u0646\u0647 "
            "\u06cc\u0627\u0641\u062a \u0646\u0634\u062f\"}]}";
        f.server.on("POST", kInquiryPath, ScriptedResponse::bytes(body, "application/json"));
        auto screen = f.screen();
        // One kind is asked for and six come back: the page draws a card for each result the
        // server sends, without matching them to the request.
        tick(screen.get(), Kind::cardInfo);
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        awaitTask(screen->form()->run());
        QVERIFY(processEventsUntil([&] { return shownChild(screen.get(), QStringLiteral("inquiryTotal")); }));
        const QList<QWidget *> cards = screen->findChildren<QWidget *>(QStringLiteral("inquiryResultCard"));
        QCOMPARE(cards.size(), 6);
        // Only charged results carry a price; a failed one shows the server's text.
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("inquiryPriceChip")).size(), 5);
        // The cards are in the order of the answer, so the last one is the failed enamad, the
        // sixth result and the only one not charged.
        QVERIFY(cards.last()->findChild<QWidget *>(QStringLiteral("inquiryFailureIcon")));
        QCOMPARE(cards.last()->findChild<StyledText *>(QStringLiteral("inquiryResultError"))->text(),
                 mapApiError(QStringLiteral("دامنه یافت نشد")));
        const QList<InquiryCardLine> bounced = inquiryCardLines(screen->form()->state().response->results[0]);
        // Two unpaid cheques are bad news, so the count line is red.
        QCOMPARE(bounced[0].value, formatPersianInt(2) + AdvancedInquiryTexts::countUnit);
        QCOMPARE(bounced[0].color, std::optional<QRgb>(AdvancedInquiryTexts::kRed));
        // 25000000 rials are shown as 2500000 toman.
        QCOMPARE(bounced[1].value, formatAmount(2500000) + AdvancedInquiryTexts::toman);
        // Colour code 2 is drawn in amber.
        QCOMPARE(inquiryCardLines(screen->form()->state().response->results[1])[0].color,
                 std::optional<QRgb>(AdvancedInquiryTexts::kAmber));
        const QList<InquiryCardLine> tax = inquiryCardLines(screen->form()->state().response->results[3]);
        // An empty record list still gives one line, saying there are none, so the card is not
        // left blank.
        QCOMPARE(tax.size(), 1);
        QCOMPARE(tax[0].label, AdvancedInquiryTexts::noRecords);
        shoot(screen.get(), QStringLiteral("04_result_cards"));
    }

    // Phones, codes, dates and account numbers come from the server in ASCII digits; the card
    // shows them in Persian digits (as the saved document does), its letters as they came.
    void resultValuesShowPersianDigits_data() {
        // Each row holds a result as the server sends it and the values its card must show.
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("licence holder") << result(QStringLiteral("license"), true,
                                                  QJsonObject{
                                                      {QStringLiteral("full_name"), QStringLiteral("مریم احمدی")},
                                                      {QStringLiteral("national_code"), QStringLiteral("0012345678")},
                                                      {QStringLiteral("phone"), QStringLiteral("09121234567")},
                                                      {QStringLiteral("issue_date"), QStringLiteral("1402/01/05")}})
                                        << QStringList{QStringLiteral("مریم احمدی"), QStringLiteral("۰۰۱۲۳۴۵۶۷۸"),
                                                       QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), QStringLiteral("۱۴۰۲/۰۱/۰۵")};
        // The letters IR stay as they are while the 24 digits after them are converted.
        QTest::newRow("card to iban")
            << result(QStringLiteral("card_to_iban"), true,
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("مریم")},
                                  {QStringLiteral("iban"), QStringLiteral("IR120170000000123456789001")}})
            << QStringList{QStringLiteral("مریم"), QStringLiteral("IR۱۲۰۱۷۰۰۰۰۰۰۰۱۲۳۴۵۶۷۸۹۰۰۱")};
    }
    void resultValuesShowPersianDigits() {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, values);
        InquiryFixture f;
        // The answer has no total, which reads as 0; the total line still appears and serves as
        // the sign that the results are drawn.
        f.server.on("POST", kInquiryPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("results"), QJsonArray{answer}}}));
        auto screen = f.screen();
        tick(screen.get(), Kind::cardInfo);
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        awaitTask(screen->form()->run());
        QVERIFY(processEventsUntil([&] { return shownChild(screen.get(), QStringLiteral("inquiryTotal")); }));
        QStringList shown;
        for (StyledText *value : screen->findChildren<StyledText *>(QStringLiteral("inquiryRowValue")))
            shown.append(value->text());
        // Looks for each expected text among all the shown values, so neither their order nor an
        // additional row matters.
        for (const QString &value : values) QVERIFY2(shown.contains(value), qPrintable(shown.join(u" | ")));
        // Then no value at all may keep an ASCII digit, which also catches fields the row did not
        // list.
        for (const QString &text : shown)
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(text));
    }

    // The inquiry runs outside services and may take longer than an ordinary call; its own
    // limit is waited for. An answer lost after the server ran it (and charged for it) reads
    // as an unknown outcome, the same run is not offered again, and the balance is read again.
    void aLateOrLostAnswerIsNeverRunTwice_data() {
        QTest::addColumn<int>("seconds"); // when the answer comes
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("error");
        // 60 seconds lies between the 30 of an ordinary call and the inquiry's own 120, so the
        // answer must be accepted; 121 is just past the limit. An empty error means that the run
        // succeeds.
        QTest::newRow("slower than an ordinary call") << 60 << false << QString();
        QTest::newRow("slower than its own limit") << 121 << false << AdvancedInquiryTexts::timedOutOutcomeUnknown;
        QTest::newRow("connection closed after the run") << 0 << true << AdvancedInquiryTexts::outcomeUnknown;
    }
    void aLateOrLostAnswerIsNeverRunTwice() {
        QFETCH(int, seconds);
        QFETCH(bool, closed);
        QFETCH(QString, error);
        InquiryFixture f;
        // Shared by both route handlers, so a charge made by one is seen by the next balance
        // request, even when the answer to the charge is lost.
        const auto balance = std::make_shared<int>(9000);
        f.server.on("GET", kBalancePath, [balance](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("balance_toman"), *balance}});
        });
        // The server charges as it runs the inquiry, before it answers.
        f.server.on("POST", kInquiryPath, [balance, seconds](const RecordedRequest &) {
            *balance = 6000;
            const QJsonObject answer{
                {QStringLiteral("results"),
                 QJsonArray{result(QStringLiteral("card_info"), true,
                                   QJsonObject{{QStringLiteral("name"), QStringLiteral("مریم")}})}},
                {QStringLiteral("total_charged_rials"), 30000}};
            return ScriptedResponse::json(answer).after(std::chrono::seconds(seconds));
        });
        // The handler still runs and lowers the balance, then the connection closes in place of
        // the answer.
        if (closed) f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kInquiryPath, 1);
        // A form without a page, so the rules about repeated runs are shown to live in the form
        // and not in its button.
        AdvancedInquiryForm form(&f.container, QString(), QString(), true);
        // Starting begins the price load, so it has to come before the clock moves, or that second
        // would not count towards it.
        form.start();
        f.clock.advance(std::chrono::seconds(1)); // the prices arrive
        QVERIFY(processEventsUntil([&] { return form.state().prices.has_value(); }));
        form.setChosen(Kind::cardInfo, true);
        form.setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000000"));
        // Reads 9000 into the provider before the run. Without a value held there, the 6000 below
        // could not show that the run had it read again.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f.container)), 9000);
        QVERIFY(form.state().canRun());

        // Not awaited, because the clock has to be moved while the run is waiting; awaiting here
        // would block for good on the delayed rows.
        runDetached(form.run(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kInquiryPath) == 1; }));
        if (seconds > 120) {
            // Waited for as long as its own limit, not the 30 s of an ordinary call.
            QVERIFY(processEventsUntil([&] { return f.clock.nextDeadline() == f.clock.now().addSecs(120); }));
        }
        // For 121 the clock moves by min(121, 120) = 120, so the limit strikes while the answer is
        // still one second away. For 60 the answer arrives first.
        if (!closed) f.clock.advance(std::chrono::seconds(std::min(seconds, 120)));
        QVERIFY(processEventsUntil([&] { return !form.state().running; }));
        // Holds in every row: also after a timeout or a closed connection the balance is fetched
        // again, because the server may have charged.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f.container)), 6000);
        if (error.isEmpty()) {
            QVERIFY(form.state().response.has_value());
            return;
        }
        QCOMPARE(form.state().error.value_or(QString()), error);
        // The same kinds with the same input are blocked once their outcome is unknown.
        QVERIFY(!form.state().canRun());
        // Calling run directly, past the button, must be refused at once: it is not running
        // straight afterwards and the server still counts one request.
        runDetached(form.run(), QStringLiteral("test"));
        QVERIFY(!form.state().running);
        QCOMPARE(f.server.countOf(kInquiryPath), 1);
        // Another request may go.
        form.setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000001"));
        // A different card number makes a different request, so the block does not hold it back.
        QVERIFY(form.state().canRun());
    }

    // Every run whose answer was lost stays unsent from the page, not only the last one: card
    // A lost, card B lost, then card A again is not sent (nor charged) a second time.
    void everyLostRunStaysUnsent() {
        InquiryFixture f;
        f.server.on("POST", kInquiryPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("results"), QJsonArray{}}}));
        // The fault covers the first two requests, one for each card; the third is answered as
        // scripted.
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kInquiryPath, 2);
        AdvancedInquiryForm form(&f.container, QString(), QString(), true);
        form.start();
        f.clock.advance(std::chrono::seconds(1)); // the prices arrive
        QVERIFY(processEventsUntil([&] { return form.state().prices.has_value(); }));
        form.setChosen(Kind::cardInfo, true);
        const QString cardA = QStringLiteral("6037990000000000");
        const QString cardB = QStringLiteral("6037990000000001");
        // Card B may run although card A was just lost, so the block goes by the request's content
        // and does not stop the form as a whole.
        for (const QString &card : {cardA, cardB}) {
            form.setInput(InquiryInput::cardNumber, card);
            QVERIFY(form.state().canRun());
            awaitTask(form.run());
            QCOMPARE(form.state().error.value_or(QString()), AdvancedInquiryTexts::outcomeUnknown);
        }
        QCOMPARE(f.server.countOf(kInquiryPath), 2);
        form.setInput(InquiryInput::cardNumber, cardA);
        // Going back to card A finds it still blocked, which fails if only the latest lost run is
        // remembered.
        QVERIFY(!form.state().canRun());
        // Returns without sending, so it can be awaited with no answer due, and the count stays at
        // 2.
        awaitTask(form.run());
        QVERIFY(!form.state().running);
        QCOMPARE(f.server.countOf(kInquiryPath), 2);
        // A request the page never lost still goes.
        form.setInput(InquiryInput::cardNumber, QStringLiteral("6037990000000002"));
        QVERIFY(form.state().canRun());
        awaitTask(form.run());
        // The third request is past the fault's two, so it is answered and leaves a response.
        QCOMPARE(f.server.countOf(kInquiryPath), 3);
        QVERIFY(form.state().response.has_value());
    }

    // An empty error stands for a run that succeeds, and "*" for one that fails with whatever
    // text. Both kinds of server text, "error" and "message", go through the same mapping.
    void emptyAnswerAndFailureTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("no results") << 200 << QByteArray("{}") << QString();
        QTest::newRow("server error text") << 500 << QByteArray("{\"error\":\"سرویس در دسترس نیست\"}")
                                           << mapApiError(QStringLiteral("سرویس در دسترس نیست"));
        QTest::newRow("server message") << 400 << QByteArray("{\"message\":\"bad\"}")
                                        << mapApiError(QStringLiteral("bad"));
        QTest::newRow("unreadable answer") << 200 << QByteArray("{\"results\":\"x\"}") << QString(QStringLiteral("*"));
    }
    void emptyAnswerAndFailureTexts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        InquiryFixture f;
        f.server.on("POST", kInquiryPath, ScriptedResponse::bytes(body, "application/json", status));
        auto screen = f.screen();
        tick(screen.get(), Kind::cardInfo);
        // A single digit is enough: unlike the national id, the card number is not held back for
        // its length.
        screen->form()->setInput(InquiryInput::cardNumber, QStringLiteral("1"));
        awaitTask(screen->form()->run());
        // Waits for the widget that marks the end of each outcome, so the checks for absent
        // widgets below are made on a settled page.
        const QString settled =
            error.isEmpty() ? QStringLiteral("inquiryResultsHeading") : QStringLiteral("inquiryErrorBanner");
        QVERIFY(processEventsUntil([&] { return shownChild(screen.get(), settled); }));
        // An empty answer is still a result: heading, total and PDF action are shown, only the
        // cards are missing.
        if (error.isEmpty()) {
            QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryResultsHeading")));
            QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryTotal")));
            QVERIFY(!shownChild(screen.get(), QStringLiteral("inquiryResultCard")));
            QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryPdfAction")));
            return;
        }
        QVERIFY(screen->form()->state().error);
        // For an unreadable answer the text is left open; that some error is set and shown is
        // enough.
        if (error != QStringLiteral("*")) QCOMPARE(*screen->form()->state().error, error);
        QVERIFY(shownChild(screen.get(), QStringLiteral("inquiryErrorBanner")));
        QVERIFY(!shownChild(screen.get(), QStringLiteral("inquiryPdfAction")));
    }
};

// Registers the class with the test runner. The moc include after it is needed because a class
// with Q_OBJECT is defined in a source and not in a header.
TESSARO_TEST(AdvancedInquiryTest)
#include "advanced_inquiry_test.moc"
