/*
 * Drives the account chip and the sheet it opens, from stored accounts through a tap or choice to
 * the route, the active account, the stored tokens and the requests a scripted server received.
 * Each test writes its accounts first, then places the chip (or builds the sheet directly) and
 * waits for its state, because loading and switching finish through the event loop. The full sync
 * is replaced by one that waits for a signal, so a test can tell "started" from "finished". init()
 * builds the fixture, overrides and window anew for each test, and cleanup() releases the waiting
 * sync before taking them down in dependency order.
 */
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_switch.h"
#include "core/async/completion_signal.h"
#include "core/auth/registration_session.h"
#include "core/errors/error_texts.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_coordinator.h"
#include "network/network_fixture.h"
#include "rows_test_kit.h"
#include "shared/widgets/account_switcher.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

LocalAccount account(const QString &hash, const QString &role, const QString &name, bool signedIn = true) {
    LocalAccount a;
    a.hashId = hash;
    a.role = role;
    a.displayName = name;
    a.phoneLast4 = QStringLiteral("1234");
    a.isLoggedIn = signedIn;
    // Three minutes before the 10:00 that init() puts on the clock, which gives the "۳ دقیقه پیش"
    // (three minutes ago) expected in the first test. If one time moves, the other must move with
    // it.
    a.lastLoginAt = QDateTime(QDate(2024, 3, 20), QTime(9, 57));
    return a;
}

const LocalAccount kSeller =
    account(QStringLiteral("seller-1"), QStringLiteral("seller"), QStringLiteral("فروشگاه نور"));
// Stored as not logged in, unlike the seller. Whether the buyer also has tokens on this device is
// a separate matter, set per test through `withTokens`.
const LocalAccount kBuyer =
    account(QStringLiteral("buyer-1"), QStringLiteral("buyer"), QStringLiteral("علی رضایی"), false);

// A full sync that stays open until the test lets it finish.
class HeldSync : public SyncCoordinator {
public:
    // The base gets four null collaborators, which is enough because the overridden runFullSync()
    // uses none of them. The signal is borrowed, so it must outlive this object.
    explicit HeldSync(CompletionSignal *release)
        : SyncCoordinator(nullptr, nullptr, nullptr, nullptr), m_release(release) {}
    // The count goes up before the suspension and `finished` only after it, so started 1 with
    // finished 0 means a sync in progress. The await sees the next emission only: a signal fired
    // before the sync starts doesn't let it through.
    QCoro::Task<SyncResult> runFullSync(bool) override {
        ++started;
        co_await qCoro(m_release, &CompletionSignal::fired);
        ++finished;
        co_return SyncResult{};
    }
    int started = 0;
    int finished = 0;

private:
    CompletionSignal *m_release;
};

// Answers with a name once the signal fires, or at once when the signal is already gone. The
// guarded pointer is taken by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<QString> heldName(QPointer<CompletionSignal> release) {
    if (release) co_await qCoro(release.data(), &CompletionSignal::fired);
    co_return QStringLiteral("نام از سرور");
}

} // namespace

class AccountSwitcherTest : public QObject {
    Q_OBJECT

    std::unique_ptr<nettest::NetworkFixture> m_net;
    // Shows the page, the chip and the overlays. The chip works on the container inside the
    // network fixture, so the window has to go before the fixture does.
    std::unique_ptr<RoutedWindow> m_window;
    // Lets the held sync finish. HeldSync keeps a bare pointer to it, so it is the last thing
    // cleanup() destroys.
    std::unique_ptr<CompletionSignal> m_release;
    // Shared with the provider override, so the tests read the counters of the same object that
    // the switch runs.
    std::shared_ptr<HeldSync> m_sync;

    // Borrowed from the fixture, so it is valid only between init() and cleanup().
    ProviderContainer *container() const { return &m_net->container; }

    // Stores the accounts and the active one; the accounts named in `withTokens` keep a
    // session of their own on this device.
    void storeAccounts(const QList<LocalAccount> &accounts, const QString &activeId,
                       const QStringList &withTokens = {}) {
        // Writes straight into the box, not through AccountManager, so the stored state can change
        // behind the widgets' back. A second call replaces the list and the active id but leaves
        // tokens from an earlier call in place.
        auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
        QJsonArray list;
        for (const LocalAccount &a : accounts) list.append(a.toJson().toJsonValue());
        box->put(AccountManager::accountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        box->put(AccountManager::activeAccountKey, activeId);
        for (const QString &hashId : withTokens) {
            // Only the accounts named here get a token pair, for example "r-seller-1" as the
            // seller's refresh token. An account in the list but not here is what makes a switch
            // ask the server.
            m_net->store.secrets.values.insert(AccountManager::accessKey(hashId), validToken(hashId));
            m_net->store.secrets.values.insert(AccountManager::refreshKey(hashId), QStringLiteral("r-") + hashId);
        }
    }

    static QString validToken(const QString &tag) {
        // The expiry in 2030 lies far past the 2024 date on the fixture's clock. The same tag must
        // give the same text each time, because a test builds the seller's token again to compare
        // it with the header that was sent.
        return nettest::tokenExpiringAt(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), tag);
    }

    AccountSwitcherWidget *placeChip() {
        // Provider overrides and stored accounts that a test needs must be in place before this
        // call, as the chip starts from the container it is given here.
        auto *chip = new AccountSwitcherWidget(container());
        m_window->place(chip, 60);
        return chip;
    }

    // Opens the sheet from the chip, as a tap does.
    AccountSwitcherSheet *openSheet(AccountSwitcherWidget *chip) {
        // Returns null when a wait times out, and callers check it with QVERIFY: that macro leaves
        // by a plain return, which a function with a result can't use. The wait for `shown` also
        // matters for the next step, since a hidden chip has no card to tap.
        if (!QTest::qWaitFor([chip] { return chip->state() == AccountSwitcherWidget::State::shown; })) return nullptr;
        chip->card()->tap();
        OverlayHost *host = OverlayHost::of(m_window->router->view());
        if (!QTest::qWaitFor([host] { return host->topRoute() != nullptr; })) return nullptr;
        // The cast gives null if the route on top holds something other than the switcher sheet,
        // so callers fail there as well.
        return qobject_cast<AccountSwitcherSheet *>(host->topRoute()->content());
    }

    // Looks at the whole overlay, so any other open route would count as not closed too.
    bool sheetClosed() const { return OverlayHost::of(m_window->router->view())->routes().isEmpty(); }
    // Zero means the choice was settled on this device without asking the server. The cast to int
    // lets QCOMPARE set it against a plain number, as both sides must have one type.
    int switchRequests() const {
        return int(m_net->server.requestsTo(QStringLiteral("/api/v1/auth/switch-account")).size());
    }

private Q_SLOTS:
    void init() {
        m_net = std::make_unique<nettest::NetworkFixture>();
        QVERIFY(m_net->serverListening);
        // Fixed so that relative times such as the last login come out the same on every run.
        m_net->clock.setNow(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        m_net->store.emptyAccountsBox();
        m_release = std::make_unique<CompletionSignal>();
        m_sync = std::make_shared<HeldSync>(m_release.get());
        // The lambda captures this local copy rather than `this`, so the override holds its own
        // share of the sync.
        auto sync = m_sync;
        container()->overrideWith(syncCoordinatorProvider,
                                  [sync](Ref &) { return std::shared_ptr<SyncCoordinator>(sync); });
        // A name that is ready at once keeps the greeting out of the way of the switching tests.
        // The two greeting tests put their own override over this one before they place the chip.
        container()->overrideWith(currentDisplayNameProvider,
                                  [](Ref &) { return readyValue(QStringLiteral("فروشگاه نور")); });
        m_window = std::make_unique<RoutedWindow>(1000);
        // The starting point for the tests that expect the user to stay where he is.
        QVERIFY(m_window->go(QStringLiteral("/seller/home")));
    }

    // Firing first, then running the event loop, lets a sync still waiting come to its end while
    // everything it uses exists. After that the window goes before the container it reads, and the
    // signal goes after the sync that points to it.
    void cleanup() {
        m_release->fire();
        QCoreApplication::processEvents();
        m_window.reset();
        m_net.reset();
        m_sync.reset();
        m_release.reset();
    }

    // With only a seller stored, the sheet offers the missing role. Adding leads to the sign-up
    // page with the wanted role kept in the secret store, while the seller stays the active
    // account.
    void aSingleSellerMayAddTheBuyerAccount() {
        storeAccounts({kSeller}, kSeller.hashId, {kSeller.hashId});
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), 1);
        QWidget *row = sheet->rows().first();
        QVERIFY(row->property("active").toBool());
        QCOMPARE(row->accessibleName(), QStringLiteral("فروشگاه نور — فروشنده"));
        QCOMPARE(row->accessibleDescription(), QStringLiteral("آخرین ورود: ۳ دقیقه پیش"));
        QVERIFY(sheet->addButton());

        qobject_cast<GlassSurface *>(sheet->addButton())->tap();
        QTRY_VERIFY(sheetClosed());
        QTRY_COMPARE(m_window->location(), QStringLiteral("/login?signup=1&secondAccount=1"));
        // Checked without waiting, so the role must already be stored when the location changes.
        QCOMPARE(m_net->store.secrets.values.value(RegistrationSession::secondAccountRoleKey), QStringLiteral("buyer"));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller.hashId));
    }

    // The buyer account has no session on this device: the switch asks the server for one
    // with the seller's token, then opens the buyer's home while the full sync runs on.
    void aSellerAndABuyerOfferNoAddAndSwitchToTheBuyersHome() {
        storeAccounts({kSeller, kBuyer}, kSeller.hashId, {kSeller.hashId});
        // Scripted before the sheet opens, so the answer is ready when the row is tapped. Its
        // token carries the tag "new", which sets it apart from the seller's own.
        m_net->server.on("POST", "/api/v1/auth/switch-account",
                         ScriptedResponse::json(QJsonObject{{"access_token", validToken(QStringLiteral("new"))},
                                                            {"refresh_token", "rn"},
                                                            {"hash_id", kBuyer.hashId},
                                                            {"role", "buyer"}}));
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), 2);
        QVERIFY(!sheet->addButton());
        QWidget *buyerRow = sheet->rows().at(1);
        QVERIFY(!buyerRow->property("active").toBool());
        // Listed without a session of its own: the swap mark.
        QVERIFY(buyerRow->findChild<QWidget *>(QStringLiteral("notSignedIn")));
        QVERIFY(!sheet->rows().at(0)->findChild<QWidget *>(QStringLiteral("notSignedIn")));

        qobject_cast<GlassSurface *>(buyerRow)->tap();
        QTRY_VERIFY(sheetClosed());
        QTRY_COMPARE(m_window->location(), QStringLiteral("/buyer/home"));
        QCOMPARE(switchRequests(), 1);
        // The buyer has no token yet, so the request must be made in the seller's name.
        QCOMPARE(
            m_net->server.requestsTo(QStringLiteral("/api/v1/auth/switch-account")).first().header("Authorization"),
            QByteArray("Bearer ") + validToken(kSeller.hashId).toUtf8());
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kBuyer.hashId));
        // The home is open while the full sync still runs.
        QTRY_COMPARE(m_sync->started, 1);
        QCOMPARE(m_sync->finished, 0);
        // Lets the sync pass its await. Its end must not move the user away from the page already
        // open.
        m_release->fire();
        QTRY_COMPARE(m_sync->finished, 1);
        QCOMPARE(m_window->location(), QStringLiteral("/buyer/home"));
    }

    // Choosing the account already in use isn't ignored: it leads from the contacts page to the
    // seller's home and starts a full sync. The seller has tokens here, so no request goes out.
    void choosingTheActiveAccountSwitchesToItAgain() {
        storeAccounts({kSeller, kBuyer}, kSeller.hashId, {kSeller.hashId, kBuyer.hashId});
        QVERIFY(m_window->go(QStringLiteral("/seller/contacts")));
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), 2);
        qobject_cast<GlassSurface *>(sheet->rows().at(0))->tap();
        QTRY_COMPARE(m_window->location(), QStringLiteral("/seller/home"));
        QCOMPARE(switchRequests(), 0);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller.hashId));
        QTRY_COMPARE(m_sync->started, 1);
    }

    // The server refuses the switch: the sign-in page opens, and opening it signs every
    // local account out.
    void aFailedSwitchOpensTheLogin() {
        storeAccounts({kSeller, kBuyer}, kSeller.hashId, {kSeller.hashId});
        // A JSON body with a `detail` makes this the server's own refusal. The HTML page with the
        // same 403 status in the next test has to be taken as a failed connection instead.
        m_net->server.on("POST", "/api/v1/auth/switch-account",
                         ScriptedResponse::json(QJsonObject{{"detail", "not linked"}}, 403));
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), 2);
        sheet->choose(kBuyer);
        QTRY_COMPARE(m_window->location(), QStringLiteral("/login"));
        QCOMPARE(switchRequests(), 1);
        // Waited for separately, as the accounts may still be there when the location has already
        // changed.
        QTRY_VERIFY(AccountManager::instance().accounts().isEmpty());
        QCOMPARE(m_sync->started, 0);
    }

    // The server's answer for the buyer's session does not come (a 503 page, a connection
    // closed, a proxy's own 403 page): the seller stays where he is, signed in, with every
    // account kept, and reads that the connection failed.
    void aSwitchWithoutTheServersAnswerStaysSignedIn_data() {
        QTest::addColumn<int>("status"); // 0: the connection closes before the answer
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("503 page") << 503 << QByteArray("<html><body>503 Service Unavailable</body></html>");
        QTest::newRow("connection closed") << 0 << QByteArray();
        QTest::newRow("a proxy's HTML 403 page") << 403 << QByteArray("<html><body>403 Forbidden</body></html>");
    }
    void aSwitchWithoutTheServersAnswerStaysSignedIn() {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        storeAccounts({kSeller, kBuyer}, kSeller.hashId, {kSeller.hashId});
        const QString path = QStringLiteral("/api/v1/auth/switch-account");
        if (status == 0) {
            // An answer with tokens is scripted and the fault then cuts the connection before it
            // is sent, so the client sees a request without a reply.
            m_net->server.on("POST", path,
                             ScriptedResponse::json(QJsonObject{{"access_token", validToken(QStringLiteral("new"))},
                                                                {"refresh_token", "rn"},
                                                                {"hash_id", kBuyer.hashId}}));
            m_net->server.injectFault(ServerFault::closeBeforeAnswer, "POST", path);
        } else {
            m_net->server.on("POST", path, ScriptedResponse::text(page, status, "text/html"));
        }
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), 2);
        // Taken once the rows are there and before the choice, so the later comparison covers
        // whole accounts and not just their number.
        const QList<LocalAccount> before = AccountManager::instance().accounts();
        sheet->choose(kBuyer);
        OverlayHost *host = OverlayHost::of(m_window->router->view());
        // The message marks the end of the attempt, so the checks after it need no wait. One
        // request in total also shows that the switch wasn't tried again.
        QTRY_VERIFY(host->currentSnackBar() != nullptr);
        QCOMPARE(host->currentSnackBar()->message(), ErrorTexts::connection());
        QCOMPARE(switchRequests(), 1);
        QCOMPARE(m_window->location(), QStringLiteral("/seller/home"));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller.hashId));
        QCOMPARE(AccountManager::instance().accounts(), before);
        QVERIFY(m_net->store.secrets.values.contains(AccountManager::accessKey(kSeller.hashId)));
        QCOMPARE(m_sync->started, 0);
    }

    // While work holds the active account (a restore), choosing another account and adding
    // one are refused with its reason: the page, the account and the stored flow stay.
    void aHeldAccountStaysAndSaysWhy_data() {
        QTest::addColumn<bool>("add");
        QTest::newRow("switch") << false;
        QTest::newRow("add an account") << true;
    }
    void aHeldAccountStaysAndSaysWhy() {
        QFETCH(bool, add);
        // The add button is offered only while a role is missing, so the "add" case stores the
        // seller alone. The "switch" case gives both accounts tokens, so it needs nothing from the
        // server.
        if (add)
            storeAccounts({kSeller}, kSeller.hashId, {kSeller.hashId});
        else
            storeAccounts({kSeller, kBuyer}, kSeller.hashId, {kSeller.hashId, kBuyer.hashId});
        AccountSwitcherSheet *sheet = openSheet(placeChip());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->rows().size(), add ? 1 : 2);
        const QString reason = QStringLiteral("کار دیگری در جریان است");
        // Taken after the sheet has opened, so it is the choice that meets the hold. The local
        // variable keeps the lease alive to the end of the test.
        std::shared_ptr<AccountHold::Lease> hold = AccountHold::take(reason);
        if (add)
            qobject_cast<GlassSurface *>(sheet->addButton())->tap();
        else
            sheet->choose(kBuyer);
        OverlayHost *host = OverlayHost::of(m_window->router->view());
        QTRY_VERIFY(host->currentSnackBar() != nullptr);
        QCOMPARE(host->currentSnackBar()->message(), reason);
        QTRY_VERIFY(sheetClosed());
        // A navigation that should not happen gives nothing to wait for. These 50 ms of event loop
        // let a late one show itself before the checks below.
        QTest::qWait(50);
        QCOMPARE(m_window->location(), QStringLiteral("/seller/home"));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller.hashId));
        QVERIFY(!m_net->store.secrets.values.contains(RegistrationSession::secondAccountRoleKey));
        QCOMPARE(m_sync->started, 0);
    }

    // Roles " SELLER " and "Buyer" must count as seller and buyer; if they didn't, a role would
    // seem to be missing and the add button would appear. The sheet is built directly, without
    // chip or overlay.
    void rolesCountTrimmedAndInAnyCase() {
        LocalAccount seller = kSeller;
        seller.role = QStringLiteral(" SELLER ");
        LocalAccount buyer = kBuyer;
        buyer.role = QStringLiteral("Buyer");
        storeAccounts({seller, buyer}, seller.hashId);
        AccountSwitcherSheet sheet(container(), nullptr);
        QTRY_COMPARE(sheet.rows().size(), 2);
        QVERIFY(!sheet.addButton());
    }

    void closingTheSheetReloadsTheAccounts() {
        storeAccounts({kSeller, kBuyer}, kSeller.hashId);
        auto *chip = placeChip();
        AccountSwitcherSheet *sheet = openSheet(chip);
        QVERIFY(sheet);
        QCOMPARE(chip->panelText(), S::sellerPanel);
        // Another part of the application changed the active account meanwhile.
        storeAccounts({kSeller, kBuyer}, kBuyer.hashId);
        // Closes the sheet without choosing. The chip showed the seller's panel until now, and the
        // reload on closing is what brings in the buyer written to the box above.
        QVERIFY(OverlayHost::of(m_window->router->view())->dismissTop());
        QTRY_COMPARE(chip->panelText(), S::buyerRole);
        QCOMPARE(switchRequests(), 0);
    }

    void theChipGreetsByTheBestName() {
        // "کاربر" (user) is the placeholder name, so the stored account has no real name to greet
        // with.
        storeAccounts({account(QStringLiteral("seller-1"), QStringLiteral("seller"), QStringLiteral("کاربر"))},
                      QStringLiteral("seller-1"));
        // While the current name loads, the placeholder name gives way to the grey bar.
        CompletionSignal nameArrives;
        // The override stays in the container until cleanup(), longer than this local signal
        // lives. Through the guarded pointer a later run finds null and answers at once.
        QPointer<CompletionSignal> release(&nameArrives);
        container()->overrideWith(currentDisplayNameProvider, [release](Ref &) { return heldName(release); });
        auto *chip = placeChip();
        QTRY_COMPARE(chip->state(), AccountSwitcherWidget::State::shown);
        QVERIFY(chip->showsGreetingPlaceholder());
        QCOMPARE(chip->panelText(), S::sellerPanel);
        nameArrives.fire();
        QTRY_COMPARE(chip->greetingText(), QStringLiteral("سلام، نام از سرور"));
        QVERIFY(!chip->showsGreetingPlaceholder());
    }

    // Both rows run with a current name that fails to load. Then even the placeholder name is
    // shown, unlike during loading, and blanks around a stored name are trimmed.
    void theChipFallsBackToTheAccountsName_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("placeholder") << QStringLiteral("کاربر") << QStringLiteral("سلام، کاربر");
        QTest::newRow("stored name") << QStringLiteral("  خانم احمدی ") << QStringLiteral("سلام، خانم احمدی");
    }
    void theChipFallsBackToTheAccountsName() {
        QFETCH(QString, stored);
        QFETCH(QString, greeting);
        storeAccounts({account(QStringLiteral("buyer-9"), QStringLiteral("buyer"), stored)}, QStringLiteral("buyer-9"));
        container()->overrideWith(currentDisplayNameProvider, [](Ref &) { return failingValue<QString>(); });
        auto *chip = placeChip();
        QTRY_COMPARE(chip->state(), AccountSwitcherWidget::State::shown);
        QCOMPARE(chip->greetingText(), greeting);
        QCOMPARE(chip->panelText(), S::buyerRole);
    }

    // The active id matches no stored account, so there is nobody to greet: the chip hides and
    // builds no card.
    void withoutAnActiveAccountTheChipIsEmpty() {
        storeAccounts({kSeller}, QStringLiteral("nobody"));
        auto *chip = placeChip();
        QTRY_COMPARE(chip->state(), AccountSwitcherWidget::State::hidden);
        QVERIFY(!chip->card());
    }
};

// Hands the class to the test registry. The moc include after it is needed because a Q_OBJECT
// class is defined in this .cpp rather than in a header.
TESSARO_TEST(AccountSwitcherTest)
#include "account_switcher_test.moc"
