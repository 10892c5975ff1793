/*
 * Checks the app's routing at two levels. The table tests resolve a location, with an optional
 * extra value, to a final location, a screen name and an argument map, without opening a screen.
 * The router tests navigate for real and look at the current screen, the depth of the root stack
 * and the effect of redirects, running the event loop until the navigation settles. Functions
 * ending in _data supply the rows for the test of the same name, which Qt Test runs once per row.
 */
#include "app/app_router.h"
#include "app/not_found_screen.h"
#include "core/async/completion_signal.h"
#include "core/domain/ledger_models.h"
#include "core/export/pdf_fonts.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/router.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
using Args = QVariantMap;
// An invalid variant with two uses: as the extra it means nothing was passed, and as an expected
// argument it means the key is there but holds no value.
const QVariant none;

// A global redirect that holds "/settings/terms" until the gate fires and lets every
// location through unchanged.
CompletionSignal *g_redirectGate = nullptr;

// The state is taken by value because the coroutine may be suspended long after its caller's copy
// is gone. The gate pointer must be set before "/settings/terms" is requested; other paths finish
// without touching it.
QCoro::Task<std::optional<QString>> gatedRedirect(RouterState state) {
    if (state.path == QStringLiteral("/settings/terms")) co_await qCoro(g_redirectGate, &CompletionSignal::fired);
    co_return std::nullopt;
}
} // namespace

class RouteTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row streams its values in the order of the columns added here. The argument map lists
    // every key the route must produce, including those expected to stay without a value.
    void resolvesScreenAndArguments_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("finalLocation");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<Args>("arguments");

        QTest::newRow("splash") << "/" << none << "/"
                                << "SplashScreen" << Args{};
        // A redirect to the login page puts signup=1 in front and carries the caller's own query
        // behind it.
        QTest::newRow("signup second account") << "/signup?secondAccount=1" << none << "/login?signup=1&secondAccount=1"
                                               << "LoginScreen" << Args{};
        QTest::newRow("signup") << "/signup" << none << "/login?signup=1"
                                << "LoginScreen" << Args{};
        // The extra replaces the phone from the query in the arguments, but the location keeps
        // 0912. A flag absent from the query comes out as false, not as a missing value.
        QTest::newRow("otp extra wins over query")
            << "/otp?phone=0912&signup=1" << QVariant(QStringLiteral("+98915")) << "/otp?phone=0912&signup=1"
            << "OtpScreen" << Args{{"phone", "+98915"}, {"signup", true}, {"secondAccount", false}};
        // %2B is decoded to "+" for the argument while the final location stays encoded.
        QTest::newRow("otp encoded phone")
            << "/otp?phone=%2B98912&secondAccount=1" << none << "/otp?phone=%2B98912&secondAccount=1"
            << "OtpScreen" << Args{{"phone", "+98912"}, {"signup", false}, {"secondAccount", true}};
        QTest::newRow("profile setup default role") << "/profile-setup" << none << "/profile-setup"
                                                    << "ProfileSetupScreen" << Args{{"role", "buyer"}};
        QTest::newRow("profile setup query role")
            << "/profile-setup?role=seller" << none << "/profile-setup?role=seller"
            << "ProfileSetupScreen" << Args{{"role", "seller"}};
        // The short path is redirected to the one under /wallet with its query intact. order_id
        // becomes the number 12, while ref_id stays text.
        QTest::newRow("charge result with query")
            << "/charge-result?status=success&order_id=12&ref_id=A1" << none
            << "/wallet/charge-result?status=success&order_id=12&ref_id=A1"
            << "ChargeResultScreen" << Args{{"status", "success"}, {"orderId", qint64(12)}, {"refId", "A1"}};
        // The /fa prefix is dropped from the final location. Without a query the status falls back
        // to "pending" and both ids have no value.
        QTest::newRow("charge result without query")
            << "/fa/wallet/charge-result" << none << "/wallet/charge-result"
            << "ChargeResultScreen" << Args{{"status", "pending"}, {"orderId", none}, {"refId", none}};
        // An order id that isn't a number is treated like an absent one, so the result screen
        // still opens.
        QTest::newRow("charge result bad order id")
            << "/wallet/charge-result?order_id=x1" << none << "/wallet/charge-result?order_id=x1"
            << "ChargeResultScreen" << Args{{"status", "pending"}, {"orderId", none}, {"refId", none}};
        // A bad tx in the query is dropped and the route still resolves, because the id in the
        // path is enough. The missing counterparty is an empty string, unlike the transaction id,
        // which has no value at all.
        QTest::newRow("installment drops bad tx")
            << "/seller/installment/7?tx=abc" << none << "/seller/installment/7?tx=abc"
            << "InstallmentDetailScreen"
            << Args{{"installmentId", qint64(7)}, {"transactionId", none}, {"counterpartyHash", QString()}};
        QTest::newRow("buyer installment with tx")
            << "/buyer/installment/7?tx=31" << none << "/buyer/installment/7?tx=31"
            << "InstallmentDetailScreen"
            << Args{{"installmentId", qint64(7)}, {"transactionId", qint64(31)}, {"counterpartyHash", QString()}};
        // An installment is reached through its transaction: the id and the counterparty.
        QTest::newRow("buyer installment with its counterparty")
            << "/buyer/installment/2?tx=1&cp=S%202" << none << "/buyer/installment/2?tx=1&cp=S%202"
            << "InstallmentDetailScreen"
            << Args{{"installmentId", qint64(2)}, {"transactionId", qint64(1)}, {"counterpartyHash", "S 2"}};
        // An extra that isn't a transaction record leaves initialTransaction without a value
        // instead of failing the route.
        QTest::newRow("transaction ignores text extra")
            << "/seller/transaction/5" << QVariant(QStringLiteral("x")) << "/seller/transaction/5"
            << "TransactionDetailScreen"
            << Args{{"transactionId", qint64(5)}, {"counterpartyHash", QString()}, {"initialTransaction", none}};
        // The ledger knows a transaction by its id and its counterparty: the route carries both.
        QTest::newRow("transaction with its counterparty")
            << "/buyer/transaction/1?cp=S%202" << none << "/buyer/transaction/1?cp=S%202"
            << "TransactionDetailScreen"
            << Args{{"transactionId", qint64(1)}, {"counterpartyHash", "S 2"}, {"initialTransaction", none}};
        // A plain text extra is taken as the peer's name; a map, as in the next rows, can carry
        // the hash too.
        QTest::newRow("chat text extra") << "/chat/42" << QVariant(QStringLiteral("Ali")) << "/chat/42"
                                         << "ChatDetailScreen"
                                         << Args{{"roomId", "42"}, {"peerName", "Ali"}, {"peerHash", none}, {"support", false}};
        QTest::newRow("chat map name and hash")
            << "/chat/42" << QVariant(QVariantMap{{"name", "Sara"}, {"hash", "h1"}}) << "/chat/42"
            << "ChatDetailScreen" << Args{{"roomId", "42"}, {"peerName", "Sara"}, {"peerHash", "h1"}, {"support", false}};
        // When both spellings are present, peerName and peerHash win over name and hash: Reza and
        // h2, not Sara and h1.
        QTest::newRow("chat peerName before name")
            << "/chat/42"
            << QVariant(QVariantMap{{"name", "Sara"}, {"peerName", "Reza"}, {"hash", "h1"}, {"peerHash", "h2"}})
            << "/chat/42"
            << "ChatDetailScreen" << Args{{"roomId", "42"}, {"peerName", "Reza"}, {"peerHash", "h2"}, {"support", false}};
        // A number is neither text nor a map, so it is ignored and the room opens from its path
        // alone.
        QTest::newRow("chat other extra")
            << "/chat/42" << QVariant(7) << "/chat/42"
            << "ChatDetailScreen" << Args{{"roomId", "42"}, {"peerName", none}, {"peerHash", none}, {"support", false}};
        // Only the support screen's explicit mark makes a room the support room.
        QTest::newRow("chat support mark")
            << "/chat/9001" << QVariant(QVariantMap{{"peerName", "S"}, {"support", true}}) << "/chat/9001"
            << "ChatDetailScreen" << Args{{"roomId", "9001"}, {"peerName", "S"}, {"peerHash", none}, {"support", true}};
        // QVariant::toBool() would turn the text "yes" into true, so the route has to check that
        // the value really is a bool.
        QTest::newRow("chat support mark must be a flag")
            << "/chat/9001" << QVariant(QVariantMap{{"peerName", "S"}, {"support", "yes"}}) << "/chat/9001"
            << "ChatDetailScreen" << Args{{"roomId", "9001"}, {"peerName", "S"}, {"peerHash", none}, {"support", false}};
        QTest::newRow("buyer hub quick") << "/buyer/quick-transactions?kind=quick" << none
                                         << "/buyer/quick-transactions?kind=quick"
                                         << "BuyerTransactionsHubScreen" << Args{{"quick", true}};
        QTest::newRow("buyer hub shared")
            << "/buyer/quick-transactions?kind=shared" << none << "/buyer/quick-transactions?kind=shared"
            << "BuyerTransactionsHubScreen" << Args{{"quick", false}};
        QTest::newRow("contact detail in branch") << "/seller/contacts/ab%20c" << none << "/seller/contacts/ab%20c"
                                                  << "ContactDetailScreen" << Args{{"counterpartyHash", "ab c"}};
        // A hash holding "/" travels encoded and stays one segment; the parameter is decoded.
        QTest::newRow("contact hash with a slash")
            << "/seller/contacts/a%2Fb%3Fc" << none << "/seller/contacts/a%2Fb%3Fc"
            << "ContactDetailScreen" << Args{{"counterpartyHash", "a/b?c"}};
        // The record passed as the extra must come back whole as initialTransaction, next to the
        // id parsed from the path.
        Transaction five;
        five.id = 5;
        QTest::newRow("transaction with its record")
            << "/seller/transaction/5" << QVariant::fromValue(five) << "/seller/transaction/5"
            << "TransactionDetailScreen"
            << Args{{"transactionId", qint64(5)},
                    {"counterpartyHash", QString()},
                    {"initialTransaction", QVariant::fromValue(five)}};
        // "add" would also fit the contact hash segment. If the hash route were matched first,
        // this would open ContactDetailScreen with the hash "add".
        QTest::newRow("add contact before hash") << "/seller/contacts/add" << none << "/seller/contacts/add"
                                                 << "AddContactScreen" << Args{};
        // The name is percent-encoded UTF-8: six bytes that decode to three letters.
        QTest::newRow("buyer seller detail")
            << "/buyer/seller/h9?name=%D8%B9%D9%84%DB%8C" << none << "/buyer/seller/h9?name=%D8%B9%D9%84%DB%8C"
            << "BuyerSellerDetailScreen" << Args{{"sellerHash", "h9"}, {"sellerName", QStringLiteral("علی")}};
        QTest::newRow("quick report folder")
            << "/quick-transactions/report?folder_id=3" << none << "/quick-transactions/report?folder_id=3"
            << "QuickTransactionReportScreen" << Args{{"folderId", qint64(3)}};
        // With no extra, hash and name are empty strings rather than values left out. The side
        // comes from the path: true under /buyer, false under /seller in the next row.
        QTest::newRow("buyer inquiry") << "/buyer/advanced-inquiry" << none << "/buyer/advanced-inquiry"
                                       << "AdvancedCreditInquiryScreen"
                                       << Args{{"counterpartyHash", ""}, {"counterpartyName", ""}, {"buyerSide", true}};
        QTest::newRow("customer inquiry")
            << "/seller/advanced-inquiry" << QVariant(QVariantMap{{"hash", "h1"}, {"name", QStringLiteral("مریم")}})
            << "/seller/advanced-inquiry"
            << "AdvancedCreditInquiryScreen"
            << Args{{"counterpartyHash", "h1"}, {"counterpartyName", QStringLiteral("مریم")}, {"buyerSide", false}};
        QTest::newRow("seller search") << "/seller/search" << none << "/seller/search"
                                       << "AdvancedSearchScreen" << Args{{"sellerSide", true}};
        QTest::newRow("credit policy") << "/credit/policy" << none << "/credit/policy"
                                       << "CreditScoringPolicyScreen" << Args{};
    }

    void resolvesScreenAndArguments() {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QString, finalLocation);
        QFETCH(QString, screen);
        QFETCH(Args, arguments);
        const RouteTable table = buildAppRouteTable();
        const RouteResolution r = table.resolve(location, extra);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.location, finalLocation);
        QCOMPARE(r.match.leaf()->screen, screen);
        // The loop below visits expected keys alone, and value() gives an invalid variant for a
        // missing key, which would pass for "no value". Comparing the key lists first catches both
        // surplus and missing arguments; QVariantMap keeps its keys sorted, so their order is
        // stable.
        QCOMPARE(r.arguments.keys(), arguments.keys());
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
            const QVariant got = r.arguments.value(it.key());
            // Arguments expected without a value are tested for validity, and the failure message
            // names the key.
            if (!it.value().isValid())
                QVERIFY2(!got.isValid(), qPrintable(it.key()));
            else
                QCOMPARE(got, it.value());
        }
    }

    void failingLocations_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("no route") << "/nowhere";
        // Unlike a bad number in a query, a bad id in the path makes the whole location fail.
        QTest::newRow("transaction id not a number") << "/seller/transaction/abc";
        // The path must match by whole segments: sharing the beginning of "/settings/terms" is not
        // enough.
        QTest::newRow("near public prefix") << "/settings/termsx";
    }

    void failingLocations() {
        QFETCH(QString, location);
        QVERIFY(!buildAppRouteTable().resolve(location).ok());
    }

    // A detail page inside a shell branch keeps its parent list in the chain, so
    // "/seller/contacts/h1" yields the list first and then the detail. Starting with /buyer does
    // not put a page in the shell: /buyer/sms-logs stands outside it.
    void branchRoutesBelongToTheirShell() {
        const RouteTable table = buildAppRouteTable();
        const RouteMatch detail = table.match(QStringLiteral("/seller/contacts/h1"));
        QVERIFY(detail.inShell());
        QCOMPARE(detail.branchIndex, 1);
        QCOMPARE(detail.chainLocations, QStringList({"/seller/contacts", "/seller/contacts/h1"}));
        QCOMPARE(table.match(QStringLiteral("/buyer/credit")).branchIndex, 3);
        QVERIFY(!table.match(QStringLiteral("/buyer/sms-logs")).inShell());
    }

    // Two routes that redirect to each other, /a to /b and back, must end with an error in the
    // resolution instead of running on without end.
    void routeRedirectLoopEndsOnError() {
        RouteTable table;
        RouteDefinition a;
        a.path = QStringLiteral("/a");
        a.redirect = [](const RouterState &) { return std::optional<QString>(QStringLiteral("/b")); };
        RouteDefinition b;
        b.path = QStringLiteral("/b");
        b.redirect = [](const RouterState &) { return std::optional<QString>(QStringLiteral("/a")); };
        table.add(a);
        table.add(b);
        QVERIFY(table.resolve(QStringLiteral("/a")).error.contains(QStringLiteral("redirect loop")));
    }

    void notFoundPageShowsLocationAndGoesHome() {
        auto router = createAppRouter();
        router->view()->resize(900, 700);
        // The navigation reports true although no route matches, since the not-found page was
        // shown for it.
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/nowhere"))));
        auto *page = qobject_cast<NotFoundScreen *>(router->currentScreen());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("failedLocation"))->text(), QStringLiteral("/nowhere"));
        page->findChild<QPushButton *>(QStringLiteral("backToHome"))->click();
        // The click merely starts a navigation, so events are processed until the location
        // changes. A depth of 1 afterwards shows that the error page was replaced and does not lie
        // under the splash screen.
        QVERIFY(processEventsUntil([&] { return router->currentLocation() == QStringLiteral("/"); }));
        QVERIFY(router->currentScreen());
        QCOMPARE(router->currentScreen()->property("screenName").toString(), QStringLiteral("SplashScreen"));
        QCOMPARE(router->rootDepth(), 1);
    }

    // The documents' faces and caches are loaded when a page that makes documents opens,
    // never by the others.
    void onlyPagesThatMakeDocumentsLoadTheirFaces_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("loads");
        QTest::newRow("the landing page") << QStringLiteral("/landing") << false;
        QTest::newRow("a page not found") << QStringLiteral("/nowhere") << false;
        QTest::newRow("a seller's transaction") << QStringLiteral("/seller/transaction/5?cp=b1") << true;
        QTest::newRow("a buyer's transaction") << QStringLiteral("/buyer/transaction/5?cp=s1") << true;
    }
    void onlyPagesThatMakeDocumentsLoadTheirFaces() {
        QFETCH(QString, location);
        QFETCH(bool, loads);
        // The loaded state outlives a router, so it is cleared for each row; otherwise a row that
        // loads the faces would spoil a later one that must not.
        PdfFonts::resetForTests();
        auto router = createAppRouter();
        router->view()->resize(900, 700);
        QVERIFY(QCoro::waitFor(router->navigate(Router::NavigationKind::Go, location)));
        if (loads) {
            // Loading goes on after navigate() has finished and on another thread, so the test
            // polls with a generous limit and then checks which thread did the work.
            QVERIFY(processEventsUntil([] { return PdfFonts::isLoaded(); }, 20000));
            QVERIFY(PdfFonts::loadedOn() != QThread::currentThread());
        } else {
            // Nothing signals that a load did not happen, so a late one is given 200 ms to show
            // itself.
            QTest::qWait(200);
            QVERIFY(!PdfFonts::isLoaded());
        }
    }

    void globalRedirectLoopShowsErrorPage() {
        auto router = createAppRouter();
        int runs = 0;
        // The number after "/x" goes up by one on each run, so no location repeats and a check for
        // repeated locations could not stop the chain; a limit on the count must. The inner
        // coroutine captures nothing and takes its text as a parameter, which is kept in the
        // coroutine's own frame, while the counter is touched before any coroutine starts.
        router->setGlobalRedirect([&runs](RouterState s) -> QCoro::Task<std::optional<QString>> {
            ++runs;
            // Always somewhere else: /x0 -> /x1 -> ... until the limit stops it.
            return [](QString next) -> QCoro::Task<std::optional<QString>> {
                co_return next;
            }(QStringLiteral("/x") + QString::number(s.path.mid(2).toInt() + 1));
        });
        QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/x0")));
        QVERIFY(qobject_cast<NotFoundScreen *>(router->currentScreen()));
        QCOMPARE(runs, 6); // the first run and five redirects; the sixth redirect fails
    }

    // Two navigations overlap: the one started later stays, whichever redirect ends last.
    void laterNavigationWinsOverlappingRedirects_data() {
        QTest::addColumn<bool>("slowFirst");
        QTest::addColumn<QString>("shownBeforeRelease");
        QTest::addColumn<QString>("finalLocation");
        // Here /settings/terms starts first and waits at the gate while /login is shown. Releasing
        // it must not replace /login.
        QTest::newRow("earlier navigation ends last") << true << "/login"
                                                      << "/login";
        // Here /login starts first and is shown while the newer /settings/terms waits; once
        // released, the newer one takes over.
        QTest::newRow("later navigation ends last") << false << "/login"
                                                    << "/settings/terms";
    }

    void laterNavigationWinsOverlappingRedirects() {
        QFETCH(bool, slowFirst);
        QFETCH(QString, shownBeforeRelease);
        QFETCH(QString, finalLocation);
        CompletionSignal gate;
        // The gate must be in place before the first navigate() call, because the redirect reads
        // the pointer when it reaches "/settings/terms".
        g_redirectGate = &gate;
        auto router = createAppRouter();
        router->setGlobalRedirect(gatedRedirect);
        const QString slow = QStringLiteral("/settings/terms");
        const QString fast = QStringLiteral("/login");
        auto first = router->navigate(Router::NavigationKind::Go, slowFirst ? slow : fast);
        auto second = router->navigate(Router::NavigationKind::Go, slowFirst ? fast : slow);
        // One pending navigation means the fast one has finished and the slow one is still held at
        // the gate.
        QVERIFY(processEventsUntil([&] { return router->pendingNavigations() == 1; }));
        QCOMPARE(router->currentLocation(), shownBeforeRelease);
        gate.fire();
        QVERIFY(processEventsUntil([&] { return router->pendingNavigations() == 0; }));
        QCOMPARE(router->currentLocation(), finalLocation);
        // The depth is 1 in both orders, so neither navigation leaves an extra page on the root
        // stack.
        QCOMPARE(router->rootDepth(), 1);
        // The navigation whose result was dropped says it showed nothing.
        QCOMPARE(QCoro::waitFor(std::move(slowFirst ? first : second)), !slowFirst);
        QVERIFY(QCoro::waitFor(std::move(slowFirst ? second : first)));
        // The gate is a local of this test, so the global pointer must not outlive it.
        g_redirectGate = nullptr;
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
TESSARO_TEST(RouteTableTest)
#include "route_table_test.moc"
