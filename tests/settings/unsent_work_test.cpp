#include "settings_fixture.h"

#include "core/account/account_hold.h"
#include "core/account/unsent_work_guard.h"
#include "core/account/unsent_work_loss.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/http_client.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/sync_coordinator.h"
#include "features/auth/presentation/providers/login_form.h"
#include "features/auth/presentation/providers/otp_form.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/settings/presentation/providers/settings_actions.h"
#include "features/settings/presentation/settings_texts.h"
#include "support/test_registry.h"
#include "support/unsent_rows.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kLeavingSeller = QStringLiteral("seller-leaving");
const QString kBesideBuyer = QStringLiteral("buyer-beside");
const QString kAddedBuyer = QStringLiteral("buyer-added");
const QString kUnsentCustomer = QStringLiteral("customer-unsent");
const QString kUnsentPushPath = QStringLiteral("/api/v1/sync/ledger/transactions");
const QString kUnsentVerifyPath = QStringLiteral("/api/v1/auth/otp/verify");
const QString kUnsentSwitchPath = QStringLiteral("/api/v1/auth/switch-account");
// A linked account of the seller's whose session must first be asked of the server.
const QString kLinkedBuyer = QStringLiteral("buyer-linked");
constexpr int kUnsentSales = 5;

qint64 pendingSales(AppDatabase &db) {
    auto &tx = db.localTransactions();
    return tx.count(tx.status.equals(QStringLiteral("pending")));
}

// The ledger's push route: keeps the local ids it takes, answers 500 for those in `refused`.
struct UnsentLedgerRoute {
    explicit UnsentLedgerRoute(StandInServer &server) : m_server(server) {
        server.on("POST", kUnsentPushPath, [this](const RecordedRequest &r) {
            const qint64 localId = r.json().toObject().value(QStringLiteral("local_id")).toInteger();
            if (refused.contains(localId))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("down")}}, 500);
            taken << localId;
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
    }
    ~UnsentLedgerRoute() { m_server.on("POST", kUnsentPushPath, ScriptedResponse::json(QJsonObject{}, 503)); }
    UnsentLedgerRoute(const UnsentLedgerRoute &) = delete;
    UnsentLedgerRoute &operator=(const UnsentLedgerRoute &) = delete;
    StandInServer &m_server;
    QSet<qint64> refused;
    QList<qint64> taken;
};

// Stands in for the application's layer that shows the guard: notes every step and what
// each question named, and answers each question with `goOn` on the next turn of the loop.
class GuardAnswers : public QObject {
public:
    explicit GuardAnswers(bool goOn) : m_goOn(goOn) {
        UnsentWorkGuard &guard = UnsentWorkGuard::instance();
        guard.setPrompt(this);
        connect(&guard, &NotifierBase::changed, this, [this] {
            const UnsentWorkGuardState state = UnsentWorkGuard::instance().state();
            steps << state.step;
            if (state.step != UnsentWorkGuardState::Step::asking) return;
            asked << state.left;
            leaving << state.leaving;
            QTimer::singleShot(0, this, [this] {
                if (beforeAnswer) beforeAnswer();
                UnsentWorkGuard::instance().answer(m_goOn);
            });
        });
    }
    // Runs just before each answer is given.
    std::function<void()> beforeAnswer;
    bool sawSending() const { return steps.contains(UnsentWorkGuardState::Step::sending); }

    QList<UnsentWorkGuardState::Step> steps;
    QList<UnsentWork> asked;
    QList<AccountLeaving> leaving;

private:
    bool m_goOn;
};

LocalAccount storedAccount(const QString &hashId) {
    for (const LocalAccount &account : AccountManager::instance().accounts())
        if (account.hashId == hashId) return account;
    return {};
}

bool isListed(const QString &hashId) { return !storedAccount(hashId).hashId.isEmpty(); }

// What the sign-in pages name now: each account's loss, in their order.
QList<std::pair<QString, UnsentWork>> namedLosses() {
    QList<std::pair<QString, UnsentWork>> named;
    for (const UnsentWorkLossNote &note : UnsentWorkLoss::instance().notes())
        named.append({note.account.hashId, note.lost});
    return named;
}

// Takes the road ("clear data", "sign-out" or "switch" to the buyer) without waiting for it,
// so that the test can move the clock while the guard's push waits.
QCoro::Task<void> takeRoadInto(QString road, ProviderContainer *container,
                               std::optional<SettingsActions::Outcome> *into) {
    QCoro::Task<SettingsActions::Outcome> taking =
        road == QLatin1String("switch")     ? SettingsActions::switchToAccount(container, storedAccount(kBesideBuyer))
        : road == QLatin1String("sign-out") ? SettingsActions::signOut(container)
                                            : SettingsActions::clearLocalData(container);
    *into = co_await std::move(taking);
}

// The local ids the server's push route received, in order.
QList<qint64> idsPushedTo(const StandInServer &server) {
    QList<qint64> ids;
    for (const RecordedRequest &r : server.requestsTo(kUnsentPushPath, "POST"))
        ids << r.json().toObject().value(QStringLiteral("local_id")).toInteger();
    return ids;
}

// The full sync of the active account, as a reconnection starts it; `done` once it ended.
QCoro::Task<void> runSyncUntilDone(ProviderContainer *container, bool *done) {
    std::shared_ptr<SyncCoordinator> sync = container->read(syncCoordinatorProvider);
    try {
        QCoro::Task<SyncResult> running = sync->runFullSync();
        co_await std::move(running);
    } catch (...) {
    }
    *done = true;
}

// The seller saves a new sale, as the new-sale form does; `done` once the save ended.
QCoro::Task<void> saveSaleUntilDone(ProviderContainer *container, bool *done) {
    std::shared_ptr<TransactionRepository> repo = container->read(transactionRepoProvider);
    Transaction sale;
    sale.type = TransactionType::credit;
    sale.amount = 7000;
    sale.counterpartyHash = kUnsentCustomer;
    sale.transactionDate = Clock::instance().now();
    try {
        QCoro::Task<TransactionSaveResult> saving = repo->save(sale);
        co_await std::move(saving);
    } catch (...) {
    }
    *done = true;
}

// Takes the road ("sign-out", "switch" to the buyer, or the application's "quit", which asks
// the guard as the window's close does); `done` once it ended.
QCoro::Task<void> leaveUntilDone(QString road, ProviderContainer *container, bool *done) {
    if (road == QLatin1String("quit")) {
        QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(container, AccountLeaving::quit);
        co_await std::move(asking);
    } else {
        std::optional<SettingsActions::Outcome> outcome;
        QCoro::Task<void> taking = takeRoadInto(road, container, &outcome);
        co_await std::move(taking);
    }
    *done = true;
}

// Shows the guard's question and leaves it standing until the test answers it.
class StandingQuestion : public QObject {
public:
    StandingQuestion() { UnsentWorkGuard::instance().setPrompt(this); }
    static bool asking() { return UnsentWorkGuard::instance().state().step == UnsentWorkGuardState::Step::asking; }
};

} // namespace

// Before the active account's database is emptied at the user's request (a switch, a
// sign-out, signing in another account, clearing the local data), its unsent sales are pushed
// and what the server still did not take is put to the user, against the stand-in server.
class UnsentWorkTest : public QObject {
    Q_OBJECT

    // A seller with `kUnsentSales` unsent sales and `requests` queued requests, a buyer's
    // session beside it, and the code page ready to sign in another buyer.
    struct Scene {
        Scene() : ledger(f.server) {
            f.signIn(kBesideBuyer, QStringLiteral("buyer"));
            f.signIn(kLeavingSeller, QStringLiteral("seller"));
            f.server.on(
                "POST", kUnsentVerifyPath,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-added")},
                                                   {QStringLiteral("refresh_token"), QStringLiteral("ref-added")},
                                                   {QStringLiteral("hash_id"), kAddedBuyer},
                                                   {QStringLiteral("role"), QStringLiteral("buyer")}}));
            awaitTask(f.database(kAddedBuyer).wipeAllLocalUserData());
            ids = addUnsentSales(db(), kUnsentSales, kUnsentCustomer, 1000);
            UnsentWorkLoss::instance().dismiss();
        }
        // What a road left on its way (the new account's first requests) ends here, not in
        // the next test.
        ~Scene() {
            f.server.close();
            settle();
        }
        // Waits until nothing has been in flight over a few quiet turns of the loop.
        void settle() {
            std::shared_ptr<HttpClient> dio = f.container.read(dioProvider);
            const auto idle = [&dio] {
                return dio->callsInFlight() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
            };
            QDeadlineTimer deadline(10000);
            for (int quietTurns = 0; quietTurns < 3 && !deadline.hasExpired();) {
                processEventsUntil(idle);
                processEventsFor(5);
                quietTurns = idle() ? quietTurns + 1 : 0;
            }
        }
        AppDatabase &db() { return f.database(kLeavingSeller); }
        // Lists the linked buyer beside the seller (still the active one), without a session.
        void listLinkedBuyer() {
            awaitTask(f.database(kLinkedBuyer).wipeAllLocalUserData());
            awaitTask(AccountManager::instance().addAccount(QStringLiteral("نام خریدار"), kLinkedBuyer, QString(),
                                                            QStringLiteral("buyer")));
            awaitTask(AccountManager::instance().switchTo(kLeavingSeller));
        }
        // Moves the clock to each deadline still set, one after another, until `done`.
        void runClockUntil(const std::function<bool()> &done) {
            for (int round = 0; round < 20 && !done(); ++round) {
                const std::optional<QDateTime> next = f.clock.nextDeadline();
                if (!next) break;
                f.clock.advance(std::chrono::milliseconds(f.clock.now().msecsTo(*next)));
                settle();
            }
        }
        AppDatabase &besideDb() { return f.database(kBesideBuyer); }

        // Opens the sign-in page's flow (the second account's sign-up with `secondAccount`) as
        // its page does, and waits for its start.
        std::shared_ptr<LoginFormNotifier> openSignInPage(bool secondAccount) {
            keepLogin = f.container.listen(loginFormProvider, nullptr, [](const LoginFormState &) {});
            std::shared_ptr<LoginFormNotifier> login = loginFormProvider.notifier(f.container);
            QObject::connect(login.get(), &LoginFormNotifier::keptAccounts, login.get(),
                             [this](const QString &home) { leftFor = home; });
            QObject::connect(login.get(), &LoginFormNotifier::navigate, login.get(),
                             [this](const QString &location) { wentTo = location; });
            login->start(secondAccount, secondAccount);
            login->prepare();
            processEventsUntil([&login] { return !login->state().signingOut; });
            return login;
        }

        // Takes the road; what it told the page (the code page's error for a sign-in).
        QString take(const QString &road) {
            if (road == QLatin1String("add account")) {
                ListenerHandle keep = f.container.listen(otpFormProvider, nullptr, [](const OtpFormState &) {});
                std::shared_ptr<OtpFormNotifier> otp = otpFormProvider.notifier(f.container);
                otp->start(QStringLiteral("+989351112233"), false, true);
                otp->setCode(QStringLiteral("123456"));
                otp->verify();
                if (!processEventsUntil([&otp] { return !otp->state().verifying; })) return QStringLiteral("stuck");
                return otp->state().errorText;
            }
            if (road == QLatin1String("sign-in page")) {
                openSignInPage(false);
                return QString();
            }
            QCoro::Task<SettingsActions::Outcome> task =
                road == QLatin1String("switch")
                    ? SettingsActions::switchToAccount(&f.container, storedAccount(kBesideBuyer))
                : road == QLatin1String("sign-out") ? SettingsActions::signOut(&f.container)
                                                    : SettingsActions::clearLocalData(&f.container);
            return awaitTask(std::move(task)).message;
        }
        // Whether the road did what it is for.
        bool wentOn(const QString &road) {
            AccountManager &accounts = AccountManager::instance();
            if (road == QLatin1String("switch"))
                return accounts.activeAccountId() == kBesideBuyer && db().localTransactions().count() == 0;
            if (road == QLatin1String("sign-out"))
                return !accounts.activeAccountId() && !storedAccount(kLeavingSeller).isLoggedIn &&
                       db().localTransactions().count() == 0;
            // The seller's database stays, without what the question let go.
            if (road == QLatin1String("add account"))
                return accounts.activeAccountId() == kAddedBuyer && pendingSales(db()) == 0;
            if (road == QLatin1String("sign-in page"))
                return !accounts.activeAccountId() && accounts.accounts().isEmpty() &&
                       db().localTransactions().count() == 0;
            return accounts.activeAccountId() == kLeavingSeller && db().localTransactions().count() == 0;
        }

        SettingsFixture f;
        UnsentLedgerRoute ledger;
        QList<qint64> ids;
        ListenerHandle keepLogin;
        QString leftFor; // where the sign-in page went back to, having kept the accounts
        QString wentTo;  // where it went on to
    };

private Q_SLOTS:
    void eachRoadPushesFirst_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("refused");  // of the sales, how many the server refuses
        QTest::addColumn<int>("requests"); // queued requests
        QTest::addColumn<bool>("goOn");    // the user's answer, when asked
        for (const char *road : {"switch", "sign-out", "add account", "clear data", "sign-in page"}) {
            QTest::addRow("%s: every sale taken", road) << QString::fromLatin1(road) << 0 << 0 << true;
            QTest::addRow("%s: two refused, kept", road) << QString::fromLatin1(road) << 2 << 0 << false;
            QTest::addRow("%s: two refused, given up", road) << QString::fromLatin1(road) << 2 << 0 << true;
        }
        QTest::addRow("sign-out: a queued request, kept") << QStringLiteral("sign-out") << 0 << 1 << false;
        QTest::addRow("clear data: a queued request and a refused sale, given up")
            << QStringLiteral("clear data") << 1 << 1 << true;
    }
    // The sales go to the server before anything changes. When all are taken nothing is
    // asked; otherwise the question names what is left, and keeping it changes nothing at all.
    void eachRoadPushesFirst() {
        QFETCH(QString, road);
        QFETCH(int, refused);
        QFETCH(int, requests);
        QFETCH(bool, goOn);
        Scene scene;
        for (int i = 0; i < refused; ++i) scene.ledger.refused.insert(scene.ids.at(i));
        for (int i = 0; i < requests; ++i) addQueuedRequest(scene.db());
        GuardAnswers answers(goOn);

        const QString told = scene.take(road);
        QVERIFY(answers.sawSending());
        QCOMPARE(QSet<qint64>(scene.ledger.taken.begin(), scene.ledger.taken.end()).size(), kUnsentSales - refused);
        const bool asked = refused > 0 || requests > 0;
        const QList<UnsentWork> expected =
            asked ? QList<UnsentWork>{UnsentWork{refused, requests}} : QList<UnsentWork>();
        QCOMPARE(answers.asked, expected);
        const bool signInPage = road == QLatin1String("sign-in page");
        if (goOn) {
            QVERIFY(scene.wentOn(road));
            QCOMPARE(told, road == QLatin1String("clear data") ? SettingsTexts::cleared : QString());
            // What the user let go was named in the question; the sign-in page, which signs
            // every account out, names it again on its own page.
            QCOMPARE(UnsentWorkLoss::instance().notes().size(), signInPage && asked ? 1 : 0);
            QVERIFY(scene.leftFor.isEmpty());
            return;
        }
        QCOMPARE(told, QString());
        // The sign-in page is left for the page it came from, else the account's home.
        QCOMPARE(scene.leftFor, signInPage ? QStringLiteral("/seller/home") : QString());
        QVERIFY(UnsentWorkLoss::instance().notes().isEmpty());
        QVERIFY(isListed(kBesideBuyer));
        // Kept: the same account, signed in, with every row as it was after the push.
        AccountManager &accounts = AccountManager::instance();
        QCOMPARE(accounts.activeAccountId(), std::optional<QString>(kLeavingSeller));
        QVERIFY(storedAccount(kLeavingSeller).isLoggedIn);
        QVERIFY(!isListed(kAddedBuyer));
        QCOMPARE(scene.db().localTransactions().count(), qint64(kUnsentSales));
        QCOMPARE(pendingSales(scene.db()), qint64(refused));
        QCOMPARE(scene.db().offlineActionsQueue().count(), qint64(requests));
        QVERIFY(awaitTask(AccountManager::instance().accessToken(kLeavingSeller)).has_value());
    }

    // A server that never answers holds the road only for the guard's limit: the push stops
    // there (its request on the way is aborted), the question then names every sale, and the
    // user may still keep them. Nothing is sent behind the question, nor by the stopped push
    // after it; the sales the user kept go out once the grace after the stopped push is over,
    // each once.
    void aSilentServerIsWaitedForBriefly() {
        Scene scene;
        scene.f.server.injectFault(ServerFault::hang, "POST", kUnsentPushPath);
        GuardAnswers answers(false);
        std::optional<SettingsActions::Outcome> outcome;
        runDetached(
            [](std::optional<SettingsActions::Outcome> *into, ProviderContainer *container) -> QCoro::Task<void> {
                QCoro::Task<SettingsActions::Outcome> signingOut = SettingsActions::signOut(container);
                *into = co_await std::move(signingOut);
            }(&outcome, &scene.f.container),
            QStringLiteral("sign-out"));
        QVERIFY(processEventsUntil([&] { return scene.f.server.countOf(kUnsentPushPath, "POST") == 1; }));
        QVERIFY(answers.asked.isEmpty());
        scene.f.clock.advance(UnsentWorkGuard::kSendLimit);
        QVERIFY(processEventsUntil([&] { return outcome.has_value(); }));
        QCOMPARE(*outcome, SettingsActions::Outcome{});
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{kUnsentSales, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QCOMPARE(scene.db().localTransactions().count(), qint64(kUnsentSales));
        // The server answers again, and every time-out the push could have waited for passes:
        // the push ended with the guard's wait, and sends nothing more.
        std::shared_ptr<HttpClient> dio = scene.f.container.read(dioProvider);
        QCOMPARE(dio->callsInFlight(), 0);
        scene.f.server.clearFaults();
        const QDateTime stopped = scene.f.clock.now();
        scene.runClockUntil([&] {
            const std::optional<QDateTime> next = scene.f.clock.nextDeadline();
            return !next || stopped.msecsTo(*next) >= LedgerPushLane::kLostAnswerGrace.count() * 60'000;
        });
        QCOMPARE(scene.f.server.countOf(kUnsentPushPath, "POST"), 1);
        QCOMPARE(scene.ledger.taken, QList<qint64>());
        QCOMPARE(pendingSales(scene.db()), qint64(kUnsentSales));

        scene.runClockUntil([&] { return pendingSales(scene.db()) == 0; });
        QCOMPARE(pendingSales(scene.db()), qint64(0));
        QList<qint64> taken = scene.ledger.taken;
        std::sort(taken.begin(), taken.end());
        QCOMPARE(taken.size(), kUnsentSales);
        QCOMPARE(QSet<qint64>(taken.begin(), taken.end()).size(), kUnsentSales);
    }

    void aPushUnderWayIsNeverSentAgain_data() {
        QTest::addColumn<QString>("pusher"); // what is pushing when the road is taken
        QTest::addColumn<QString>("road");
        QTest::newRow("sign-out while the sync pushes") << QStringLiteral("sync") << QStringLiteral("sign-out");
        QTest::newRow("switch while the sync pushes") << QStringLiteral("sync") << QStringLiteral("switch");
        QTest::newRow("quit while the sync pushes") << QStringLiteral("sync") << QStringLiteral("quit");
        QTest::newRow("quit right after a save") << QStringLiteral("save") << QStringLiteral("quit");
    }
    // The server answers each push in a second. A road taken while the sync pushes the unsent
    // sales, or while a new sale's push waits for its answer, waits for that push and sends
    // none of what it sent: each sale reaches the server once, all of them are taken, and
    // nothing is asked.
    void aPushUnderWayIsNeverSentAgain() {
        QFETCH(QString, pusher);
        QFETCH(QString, road);
        Scene scene;
        scene.f.server.on("POST", kUnsentPushPath,
                          ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201)
                              .after(std::chrono::seconds(1)));
        GuardAnswers answers(false);
        bool pushed = false;
        if (pusher == QLatin1String("sync"))
            runDetached(runSyncUntilDone(&scene.f.container, &pushed), QStringLiteral("sync"));
        else
            runDetached(saveSaleUntilDone(&scene.f.container, &pushed), QStringLiteral("save"));
        const auto posts = [&scene] { return scene.f.server.countOf(kUnsentPushPath, "POST"); };
        QVERIFY(processEventsUntil([&] { return posts() == 1; }));

        bool left = false;
        runDetached(leaveUntilDone(road, &scene.f.container, &left), road);
        for (int second = 0; second < 30 && !left; ++second) {
            const int before = posts();
            scene.f.clock.advance(std::chrono::seconds(1));
            processEventsUntil([&] { return left || posts() > before; });
        }
        QVERIFY(left);
        const QList<qint64> ids = idsPushedTo(scene.f.server);
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
        QCOMPARE(ids.size(), kUnsentSales + (pusher == QLatin1String("save") ? 1 : 0));
        QCOMPARE(answers.asked, QList<UnsentWork>());
    }

    void nothingReachesTheServerWhileTheQuestionStands_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("sign-out") << QStringLiteral("sign-out");
        QTest::newRow("switch") << QStringLiteral("switch");
        QTest::newRow("quit") << QStringLiteral("quit");
    }
    // The server answers each push only after 20 s, longer than the guard waits. The road is
    // taken while the sync pushes: once the guard's time is over, every push of the account
    // stops (the sync's request on its way is aborted), and while the question stands, long
    // after that request would have been answered, nothing reaches the server. Kept, every
    // sale still waits to be sent.
    void nothingReachesTheServerWhileTheQuestionStands() {
        QFETCH(QString, road);
        Scene scene;
        scene.f.server.on("POST", kUnsentPushPath,
                          ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201)
                              .after(std::chrono::seconds(20)));
        StandingQuestion question;
        bool synced = false;
        runDetached(runSyncUntilDone(&scene.f.container, &synced), QStringLiteral("sync"));
        const auto posts = [&scene] { return scene.f.server.countOf(kUnsentPushPath, "POST"); };
        QVERIFY(processEventsUntil([&] { return posts() == 1; }));
        bool left = false;
        runDetached(leaveUntilDone(road, &scene.f.container, &left), road);
        QVERIFY(processEventsUntil(
            [] { return UnsentWorkGuard::instance().state().step != UnsentWorkGuardState::Step::idle; }));
        scene.f.clock.advance(UnsentWorkGuard::kSendLimit);
        QVERIFY(processEventsUntil(StandingQuestion::asking));
        QCOMPARE(UnsentWorkGuard::instance().state().left, (UnsentWork{kUnsentSales, 0}));
        const QList<qint64> beforeTheAnswer = idsPushedTo(scene.f.server);

        // The time of every answer the pushes sent before the question could wait for passes
        // meanwhile, until the sync has ended.
        for (int step = 0; step < 4 && !synced; ++step) {
            const int before = posts();
            scene.f.clock.advance(std::chrono::seconds(10));
            processEventsUntil([&] { return synced || posts() > before; });
        }
        QCOMPARE(idsPushedTo(scene.f.server), beforeTheAnswer);
        QVERIFY(synced);
        QVERIFY(StandingQuestion::asking());
        UnsentWorkGuard::instance().answer(false);
        QVERIFY(processEventsUntil([&] { return left; }));
        QCOMPARE(idsPushedTo(scene.f.server), beforeTheAnswer);
        QCOMPARE(pendingSales(scene.db()), qint64(kUnsentSales));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
    }

    // The seller switches to a linked account whose session the server must give first, and
    // the server is slow: the switch waits for the session (10 s, within its time-out) before
    // anything is pushed or asked. Then the guard's push hangs, its wait passes, he lets the
    // sales go, and the switch goes on at once. Nothing of what he let go reaches the server
    // (the push ended with the wait).
    void theSwitchWaitingOnASlowServerSendsNothingLetGo() {
        Scene scene;
        scene.listLinkedBuyer();
        scene.f.server.on("POST", kUnsentSwitchPath,
                          ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-l")},
                                                             {QStringLiteral("refresh_token"), QStringLiteral("ref-l")},
                                                             {QStringLiteral("hash_id"), kLinkedBuyer},
                                                             {QStringLiteral("role"), QStringLiteral("buyer")}})
                              .after(std::chrono::seconds(10)));
        scene.f.server.injectFault(ServerFault::hang, "POST", kUnsentPushPath);
        GuardAnswers answers(true);
        std::optional<SettingsActions::Outcome> outcome;
        runDetached(
            [](std::optional<SettingsActions::Outcome> *into, ProviderContainer *container) -> QCoro::Task<void> {
                QCoro::Task<SettingsActions::Outcome> switching =
                    SettingsActions::switchToAccount(container, storedAccount(kLinkedBuyer));
                *into = co_await std::move(switching);
            }(&outcome, &scene.f.container),
            QStringLiteral("switch"));
        QVERIFY(processEventsUntil([&] { return scene.f.server.countOf(kUnsentSwitchPath, "POST") == 1; }));
        // While the session is on its way nothing is pushed, asked or let go.
        QCOMPARE(scene.f.server.countOf(kUnsentPushPath, "POST"), 0);
        QCOMPARE(answers.steps, QList<UnsentWorkGuardState::Step>());
        scene.f.clock.advance(std::chrono::seconds(10));
        QVERIFY(processEventsUntil([&] { return scene.f.server.countOf(kUnsentPushPath, "POST") == 1; }));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        scene.f.clock.advance(UnsentWorkGuard::kSendLimit);
        QVERIFY(processEventsUntil([&] { return outcome.has_value(); }));
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{kUnsentSales, 0}}));
        scene.f.server.clearFaults();
        scene.settle();
        QCOMPARE(scene.ledger.taken, QList<qint64>());
        QCOMPARE(scene.f.server.countOf(kUnsentPushPath, "POST"), 1);
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLinkedBuyer));
    }

    void aSwitchThatCannotGoAsksNothingAndLetsNothingGo_data() {
        QTest::addColumn<QString>("answer"); // what the request for the target's session meets
        QTest::newRow("a 503 page") << QStringLiteral("503 page");
        QTest::newRow("a proxy's HTML 403 page") << QStringLiteral("403 page");
        QTest::newRow("the answer lost") << QStringLiteral("lost");
        QTest::newRow("the API's refusal") << QStringLiteral("refused");
    }
    // The seller has two sales the server refuses, among others unsent, and switches to a
    // linked account whose session the server must give. When that request meets a 503 page,
    // a proxy's HTML 403 page or loses its answer, the switch cannot go: nothing is pushed or
    // asked, every sale stays, and he stays in his account, signed in, and reads why. On the
    // server's own refusal the sign-in page opens (it asks for itself before it empties
    // anything): the switch itself asked nothing and let nothing go either.
    void aSwitchThatCannotGoAsksNothingAndLetsNothingGo() {
        QFETCH(QString, answer);
        Scene scene;
        scene.ledger.refused = {scene.ids.at(0), scene.ids.at(1)};
        GuardAnswers answers(true);
        scene.listLinkedBuyer();
        const bool refused = answer == QLatin1String("refused");
        if (answer == QLatin1String("503 page"))
            scene.f.server.enqueue(
                "POST", kUnsentSwitchPath,
                ScriptedResponse::text("<html><body>503 Service Unavailable</body></html>", 503, "text/html"));
        if (answer == QLatin1String("403 page"))
            scene.f.server.enqueue(
                "POST", kUnsentSwitchPath,
                ScriptedResponse::text("<html><body><h1>403 Forbidden</h1></body></html>", 403, "text/html"));
        if (answer == QLatin1String("lost")) {
            scene.f.server.enqueue(
                "POST", kUnsentSwitchPath,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-l")},
                                                   {QStringLiteral("refresh_token"), QStringLiteral("ref-l")},
                                                   {QStringLiteral("hash_id"), kLinkedBuyer},
                                                   {QStringLiteral("role"), QStringLiteral("buyer")}}));
            scene.f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kUnsentSwitchPath, 1);
        }
        if (refused)
            scene.f.server.enqueue(
                "POST", kUnsentSwitchPath,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("not linked")}}, 403));

        const SettingsActions::Outcome outcome =
            awaitTask(SettingsActions::switchToAccount(&scene.f.container, storedAccount(kLinkedBuyer)));
        const SettingsActions::Outcome expected = refused ? SettingsActions::Outcome{{}, {}, QStringLiteral("/login")}
                                                          : SettingsActions::Outcome{ErrorTexts::connection(), {}, {}};
        QCOMPARE(outcome, expected);
        QCOMPARE(scene.f.server.countOf(kUnsentSwitchPath, "POST"), 1);
        QCOMPARE(answers.steps, QList<UnsentWorkGuardState::Step>());
        QCOMPARE(answers.asked, QList<UnsentWork>());
        QCOMPARE(scene.f.server.countOf(kUnsentPushPath, "POST"), 0);
        QCOMPARE(pendingSales(scene.db()), qint64(kUnsentSales));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QVERIFY(storedAccount(kLeavingSeller).isLoggedIn);
        QVERIFY(UnsentWorkLoss::instance().notes().isEmpty());
    }

    // The seller lets two refused sales go, but work that holds his account (a restore) began
    // while the question stood: the switch does not go, so nothing is let go either.
    void aSwitchThatAHoldStopsAfterTheAnswerLetsNothingGo() {
        Scene scene;
        scene.ledger.refused = {scene.ids.at(0), scene.ids.at(1)};
        scene.listLinkedBuyer();
        scene.f.server.on("POST", kUnsentSwitchPath,
                          ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-l")},
                                                             {QStringLiteral("refresh_token"), QStringLiteral("ref-l")},
                                                             {QStringLiteral("hash_id"), kLinkedBuyer},
                                                             {QStringLiteral("role"), QStringLiteral("buyer")}}));
        std::shared_ptr<AccountHold::Lease> hold;
        GuardAnswers answers(true);
        answers.beforeAnswer = [&hold] { hold = AccountHold::take(QStringLiteral("restoring")); };
        const SettingsActions::Outcome outcome =
            awaitTask(SettingsActions::switchToAccount(&scene.f.container, storedAccount(kLinkedBuyer)));
        Q_UNUSED(outcome);
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QVERIFY(storedAccount(kLeavingSeller).isLoggedIn);
        QCOMPARE(pendingSales(scene.db()), qint64(2));
        QVERIFY(UnsentWorkLoss::instance().notes().isEmpty());
        hold.reset();
    }

    void aRoadThatFailsAfterTheAnswerKeepsNoMemoryOfIt_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("add account: the keyring refuses a write") << QStringLiteral("add account");
    }
    // The seller lets two refused sales go, and the road then fails: he stays in his account,
    // without those two. Later two other sales wait unsent, and he signs out: they are pushed
    // and asked about anew (he keeps them), never taken as covered by the earlier answer.
    void aRoadThatFailsAfterTheAnswerKeepsNoMemoryOfIt() {
        QFETCH(QString, road);
        Scene scene;
        scene.ledger.refused = {scene.ids.at(0), scene.ids.at(1)};
        auto answers = std::make_unique<GuardAnswers>(true);
        answers->beforeAnswer = [&scene] { scene.f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail); };
        QVERIFY(!scene.take(road).isEmpty());
        scene.f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        QVERIFY(!isListed(kAddedBuyer));
        QCOMPARE(answers->asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QCOMPARE(pendingSales(scene.db()), qint64(0));
        QCOMPARE(scene.db().localTransactions().count(), qint64(kUnsentSales - 2));

        const QList<qint64> later = addUnsentSales(scene.db(), 2, kUnsentCustomer, 2000);
        scene.ledger.refused = QSet<qint64>(later.begin(), later.end());
        answers = std::make_unique<GuardAnswers>(false);
        QCOMPARE(scene.take(QStringLiteral("sign-out")), QString());
        QVERIFY(answers->sawSending());
        QCOMPARE(answers->asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QVERIFY(storedAccount(kLeavingSeller).isLoggedIn);
        QCOMPARE(pendingSales(scene.db()), qint64(2));
        QVERIFY(UnsentWorkLoss::instance().notes().isEmpty());
    }

    // Signing another account in beside keeps the seller's database, but the sales the
    // question counted are gone at «ورود به حساب دیگر», as it says: back in the seller, the
    // switch's sync sends none of them.
    void theSalesLetGoBesideAnotherAccountNeverReachTheServer() {
        Scene scene;
        const QSet<qint64> counted{scene.ids.at(0), scene.ids.at(1)};
        scene.ledger.refused = counted;
        GuardAnswers answers(true);
        QCOMPARE(scene.take(QStringLiteral("add account")), QString());
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kAddedBuyer));
        scene.settle();

        scene.ledger.refused.clear();
        const SettingsActions::Outcome back =
            awaitTask(SettingsActions::switchToAccount(&scene.f.container, storedAccount(kLeavingSeller)));
        QCOMPARE(back.goTo, QStringLiteral("/seller/home"));
        scene.settle();
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        for (const qint64 id : scene.ledger.taken) QVERIFY2(!counted.contains(id), qPrintable(QString::number(id)));
        QCOMPARE(pendingSales(scene.db()), qint64(0));
    }

    void whatTheUserLetGoNeverReachesTheServer_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("clear data") << QStringLiteral("clear data");
        QTest::newRow("sign-out, then signed in again") << QStringLiteral("sign-out");
        QTest::newRow("switch, then back") << QStringLiteral("switch");
    }
    // The server does not answer, the guard's limit passes and the user lets the sales go:
    // the road empties the database while the guard's push still waits. When the server
    // answers again, with the same account active again, none of the sales reaches it, and
    // nothing is written back into the emptied database.
    void whatTheUserLetGoNeverReachesTheServer() {
        QFETCH(QString, road);
        Scene scene;
        scene.f.server.injectFault(ServerFault::hang, "POST", kUnsentPushPath);
        GuardAnswers answers(true);
        std::optional<SettingsActions::Outcome> outcome;
        runDetached(takeRoadInto(road, &scene.f.container, &outcome), road);
        QVERIFY(processEventsUntil([&] { return scene.f.server.countOf(kUnsentPushPath, "POST") == 1; }));
        scene.f.clock.advance(UnsentWorkGuard::kSendLimit);
        QVERIFY(processEventsUntil([&] { return outcome.has_value(); }));
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{kUnsentSales, 0}}));
        QVERIFY(scene.wentOn(road));
        if (road == QLatin1String("sign-out")) scene.f.signIn(kLeavingSeller, QStringLiteral("seller"));
        if (road == QLatin1String("switch")) awaitTask(AccountManager::instance().switchTo(kLeavingSeller));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));

        // The server answers again, and every time-out the push could still wait for passes.
        scene.f.server.clearFaults();
        for (int round = 0; round < kUnsentSales; ++round) {
            const std::optional<QDateTime> next = scene.f.clock.nextDeadline();
            if (!next) break;
            scene.f.clock.advance(std::chrono::milliseconds(scene.f.clock.now().msecsTo(*next)));
            scene.settle();
        }
        QCOMPARE(scene.ledger.taken, QList<qint64>());
        QCOMPARE(scene.f.server.countOf(kUnsentPushPath, "POST"), 1);
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
        QCOMPARE(scene.db().localInstallments().count(), qint64(0));
    }

    void countsWhatTheServerNeverTook_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("fromServer"); // the row was merged from the server's ledger
        QTest::addColumn<int>("counted");
        QTest::newRow("never taken") << QStringLiteral("pending") << false << 1;
        QTest::newRow("queued by the server") << QStringLiteral("queued") << false << 0;
        QTest::newRow("sent") << QStringLiteral("synced") << false << 0;
        QTest::newRow("the server's own, still pending") << QStringLiteral("pending") << true << 0;
    }
    // Only a sale that exists nowhere but here counts: the server never took it.
    void countsWhatTheServerNeverTook() {
        QFETCH(QString, status);
        QFETCH(bool, fromServer);
        QFETCH(int, counted);
        SettingsFixture f;
        f.signIn(kLeavingSeller, QStringLiteral("seller"));
        AppDatabase &db = f.database(kLeavingSeller);
        const qint64 id = addUnsentSales(db, 1, kUnsentCustomer, 1000).first();
        LocalTransactionsCompanion change;
        change.status = status;
        db.localTransactions().update(change, db.localTransactions().id.equals(id));
        if (fromServer) LedgerRecordIdentity::of(&db).assign(id, id, kUnsentCustomer);
        QCOMPARE(UnsentWork::in(db), (UnsentWork{counted, 0}));
        if (fromServer) LedgerRecordIdentity::of(&db).forgetRow(id);
    }

    void endOfTheDesktopSession_data() {
        QTest::addColumn<bool>("unsent");      // the seller holds unsent sales
        QTest::addColumn<int>("refused");      // of them, how many the server refuses
        QTest::addColumn<bool>("held");        // a restore holds the account
        QTest::addColumn<bool>("interaction"); // the session manager lets the application ask
        QTest::addColumn<bool>("goOn");        // the user's answer, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("nothing unsent") << false << 0 << false << true << true << false << false;
        QTest::newRow("every sale taken") << true << 0 << false << true << true << false << false;
        QTest::newRow("two refused, kept") << true << 2 << false << true << false << true << true;
        QTest::newRow("two refused, given up") << true << 2 << false << true << true << true << false;
        QTest::newRow("two refused, no interaction") << true << 2 << false << false << false << false << false;
        QTest::newRow("a restore holds the account") << true << 0 << true << true << true << false << true;
        QTest::newRow("a restore holds the account, no interaction")
            << true << 0 << true << false << true << false << false;
    }
    // The desktop session ends (the user logs out of the system or shuts it down): the sales
    // are pushed as before a quit; what is left is put to the user when the session manager
    // lets the application ask, and his cancel cancels the session's end. The session
    // manager is asked for interaction only when something is left.
    void endOfTheDesktopSession() {
        QFETCH(bool, unsent);
        QFETCH(int, refused);
        QFETCH(bool, held);
        QFETCH(bool, interaction);
        QFETCH(bool, goOn);
        QFETCH(bool, asked);
        QFETCH(bool, cancelled);
        Scene scene;
        if (!unsent) awaitTask(scene.db().wipeAllLocalUserData());
        for (int i = 0; i < refused; ++i) scene.ledger.refused.insert(scene.ids.at(i));
        std::shared_ptr<AccountHold::Lease> hold;
        if (held) hold = AccountHold::take(QStringLiteral("در حال بازیابی"));
        GuardAnswers answers(goOn);
        int interactionAsked = 0;
        int cancels = 0;

        const bool mayEnd = awaitTask(UnsentWorkGuard::instance().mayEndSession(
            &scene.f.container,
            [&] {
                ++interactionAsked;
                return interaction;
            },
            [&] { ++cancels; }));
        QCOMPARE(mayEnd, !cancelled);
        QCOMPARE(cancels, cancelled ? 1 : 0);
        QCOMPARE(answers.asked, (asked ? QList<UnsentWork>{UnsentWork{refused, 0}} : QList<UnsentWork>()));
        const bool somethingLeft = held || refused > 0;
        QCOMPARE(interactionAsked, somethingLeft ? 1 : 0);
        // Only the account's own push: nothing of it is emptied or signed out.
        QCOMPARE(answers.sawSending(), unsent && !held);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        // What the user let go left the database at his answer.
        QCOMPARE(pendingSales(scene.db()), qint64(!unsent ? 0 : held ? kUnsentSales : asked && goOn ? 0 : refused));
    }

    void theSignInPageCountsEveryAccount_data() {
        QTest::addColumn<int>("refused");        // of the seller's sales, how many the server refuses
        QTest::addColumn<int>("besideRequests"); // queued requests of the buyer beside him
        QTest::addColumn<bool>("goOn");
        QTest::newRow("only the buyer beside holds work, kept") << 0 << 1 << false;
        QTest::newRow("only the buyer beside holds work, given up") << 0 << 1 << true;
        QTest::newRow("both hold work, kept") << 2 << 1 << false;
        QTest::newRow("both hold work, given up") << 2 << 1 << true;
    }
    // The sign-in page signs every local account out, not only the active one: the question
    // counts what each of them would lose. Kept, nothing of any account changes; given up,
    // each account's loss is named on the page, the active account's first.
    void theSignInPageCountsEveryAccount() {
        QFETCH(int, refused);
        QFETCH(int, besideRequests);
        QFETCH(bool, goOn);
        Scene scene;
        for (int i = 0; i < refused; ++i) scene.ledger.refused.insert(scene.ids.at(i));
        for (int i = 0; i < besideRequests; ++i) addQueuedRequest(scene.besideDb());
        GuardAnswers answers(goOn);

        scene.openSignInPage(false);
        QVERIFY(answers.sawSending());
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{refused, besideRequests}}));
        QCOMPARE(answers.leaving, (QList<AccountLeaving>{AccountLeaving::signOutAll}));
        AccountManager &accounts = AccountManager::instance();
        if (!goOn) {
            QCOMPARE(scene.leftFor, QStringLiteral("/seller/home"));
            QCOMPARE(accounts.activeAccountId(), std::optional<QString>(kLeavingSeller));
            QVERIFY(storedAccount(kLeavingSeller).isLoggedIn && storedAccount(kBesideBuyer).isLoggedIn);
            QCOMPARE(pendingSales(scene.db()), qint64(refused));
            QCOMPARE(scene.besideDb().offlineActionsQueue().count(), qint64(besideRequests));
            QVERIFY(awaitTask(accounts.accessToken(kBesideBuyer)).has_value());
            QVERIFY(UnsentWorkLoss::instance().notes().isEmpty());
            return;
        }
        QVERIFY(scene.leftFor.isEmpty());
        QVERIFY(!accounts.activeAccountId() && accounts.accounts().isEmpty());
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
        QCOMPARE(scene.besideDb().offlineActionsQueue().count(), qint64(0));
        const QList<std::pair<QString, UnsentWork>> named = namedLosses();
        QList<std::pair<QString, UnsentWork>> expected;
        if (refused > 0) expected.append({kLeavingSeller, UnsentWork{refused, 0}});
        expected.append({kBesideBuyer, UnsentWork{0, besideRequests}});
        QCOMPARE(named, expected);
    }

    // The sign-in page names what its question let go, and beside it what was written after
    // the question and went with the database all the same.
    void theSignInPageNamesWhatWentAfterTheQuestionToo() {
        Scene scene;
        scene.ledger.refused = {scene.ids.at(0), scene.ids.at(1)};
        GuardAnswers answers(true);
        answers.beforeAnswer = [&scene] { addQueuedRequest(scene.db()); };
        scene.openSignInPage(false);
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QVERIFY(!AccountManager::instance().activeAccountId());
        QCOMPARE(namedLosses(), (QList<std::pair<QString, UnsentWork>>{{kLeavingSeller, UnsentWork{2, 1}}}));
    }

    void leavingTheSecondAccountsSignUp_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("kept: the user stays on the sign-up") << false;
        QTest::newRow("given up: on to the sign-in") << true;
    }
    // "Have an account? Sign in" on the second account's sign-up leads to the sign-in page,
    // which signs every account out: the question comes on the sign-up itself, so that
    // keeping the sales leaves the user where he was (with the page he opened it from beneath).
    void leavingTheSecondAccountsSignUp() {
        QFETCH(bool, goOn);
        Scene scene;
        scene.ledger.refused.insert(scene.ids.first());
        GuardAnswers answers(goOn);
        std::shared_ptr<LoginFormNotifier> login = scene.openSignInPage(true);
        QVERIFY(answers.asked.isEmpty());
        login->toggleFlow();
        QVERIFY(login->state().signingOut);
        QVERIFY(processEventsUntil([&] { return !login->state().signingOut; }));
        QCOMPARE(answers.asked, (QList<UnsentWork>{UnsentWork{1, 0}}));
        QCOMPARE(scene.wentTo, goOn ? QStringLiteral("/login") : QString());
        QVERIFY(scene.leftFor.isEmpty());
        QCOMPARE(pendingSales(scene.db()), qint64(goOn ? 0 : 1));
        QCOMPARE(AccountManager::instance().activeAccountId(),
                 goOn ? std::nullopt : std::optional<QString>(kLeavingSeller));
    }

    // A road that empties an account's database without asking (the launch found no session,
    // the account was deleted) still never loses its unsent work in silence: each account's is
    // named on the sign-in pages.
    void aWipeNobodyAgreedToIsNamed() {
        Scene scene;
        addQueuedRequest(scene.besideDb());
        awaitTask(AccountManager::instance().clearAllData());
        const QList<std::pair<QString, UnsentWork>> named = namedLosses();
        QCOMPARE(named, (QList<std::pair<QString, UnsentWork>>{{kLeavingSeller, UnsentWork{kUnsentSales, 0}},
                                                               {kBesideBuyer, UnsentWork{0, 1}}}));
        QCOMPARE(UnsentWorkLoss::instance().notes().first().account.role, QStringLiteral("seller"));
    }

    // A payment whose answer was lost and that the server's copy does not show is remembered
    // with the account's database, which outlives a switch but not the process: quitting asks
    // first and names it apart from what is unsent; a road that keeps the database asks
    // nothing for it. Once a read of the sale shows the payment, it is no longer unknown, and
    // quitting asks nothing.
    void aPaymentWhoseOutcomeIsUnknownIsNamedOnQuitting() {
        const QString ledgerPath = QStringLiteral("/api/v1/sync/ledger/transactions");
        const QString paymentPath = QStringLiteral("/api/v1/sync/ledger/installments/payment");
        // The server's copy of the sale; it outlives the server that reads it.
        QJsonObject sale{
            {QStringLiteral("local_id"), 8},
            {QStringLiteral("seller_hash"), kLeavingSeller},
            {QStringLiteral("buyer_hash"), kUnsentCustomer},
            {QStringLiteral("type"), QStringLiteral("credit")},
            {QStringLiteral("amount_rials"), 20000},
            {QStringLiteral("transaction_date"), QStringLiteral("2024-03-05T10:00:00")},
            {QStringLiteral("status"), QStringLiteral("synced")},
            {QStringLiteral("installments"),
             QJsonArray{QJsonObject{{QStringLiteral("number"), 1},
                                    {QStringLiteral("amount_rials"), 20000},
                                    {QStringLiteral("due_date"), QStringLiteral("2024-04-05T10:00:00")}}}}};
        SettingsFixture f;
        f.signIn(kLeavingSeller, QStringLiteral("seller"));
        f.server.on("GET", ledgerPath, [&sale](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), QJsonArray{sale}}});
        });
        f.server.on("GET", ledgerPath + QStringLiteral("/*"), [&sale](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), sale}});
        });
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", paymentPath, lost);
        const std::shared_ptr<TransactionRepository> repo = f.container.read(transactionRepoProvider);
        QVERIFY(repo);
        InstallmentPaymentDraft draft;
        draft.reference = QStringLiteral("R-1");
        draft.paidAt = f.clock.now();
        const LedgerKey key(8, kUnsentCustomer);
        std::exception_ptr failure;
        try {
            awaitTask(repo->recordInstallmentPayment(draft, 1, key));
        } catch (...) {
            failure = std::current_exception();
        }
        QCOMPARE(mutationErrorMessage(failure), ErrorTexts::paymentMayBeRecorded());

        StandingQuestion prompt;
        UnsentWorkGuard &guard = UnsentWorkGuard::instance();
        for (const AccountLeaving road : {AccountLeaving::switchAccount, AccountLeaving::signOut})
            QVERIFY(UnsentWorkGuard::unknownOutcomes(road).isEmpty());
        bool done = false;
        runDetached(leaveUntilDone(QStringLiteral("quit"), &f.container, &done), QStringLiteral("quit"));
        QVERIFY(processEventsUntil([] { return StandingQuestion::asking(); }));
        QCOMPARE(guard.state().unknown, QStringList{ErrorTexts::unknownPayments(1)});
        QCOMPARE(guard.state().left, UnsentWork{});
        QVERIFY(guard.state().elsewhere.isEmpty());
        guard.answer(false);
        QVERIFY(processEventsUntil([&done] { return done; }));

        // The server shows it now: the page's read of the sale settles it.
        QJsonObject taken{{QStringLiteral("id"), 70},
                          {QStringLiteral("installment_number"), 1},
                          {QStringLiteral("amount_rials"), 20000},
                          {QStringLiteral("tracking_number"), QStringLiteral("R-1")},
                          {QStringLiteral("recorded_by_role"), QStringLiteral("seller")}};
        sale.insert(QStringLiteral("payments"), QJsonArray{taken});
        QVERIFY(awaitTask(repo->fetchDetailFromServer(key)));
        QVERIFY(UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit).isEmpty());
        QCOMPARE(awaitTask(guard.mayLeave(&f.container, AccountLeaving::quit)), true);
    }

    // A sale whose answer was lost is remembered with the account's database, not past the
    // process: quitting names it apart from what is unsent. Once a read shows it filed, it is
    // finished and no longer named; the server's "not held" long after the loss lets it go too.
    void aSaleWhoseOutcomeIsUnknownIsNamedOnQuitting() {
        const QString ledgerPath = QStringLiteral("/api/v1/sync/ledger/transactions");
        SettingsFixture f;
        f.signIn(kLeavingSeller, QStringLiteral("seller"));
        QJsonArray filed;
        f.server.on("GET", ledgerPath, [&filed](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), filed}});
        });
        f.server.on("GET", ledgerPath + QStringLiteral("/*"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), QJsonValue()}}));
        QJsonObject pushed;
        f.server.on("POST", ledgerPath, [&pushed](const RecordedRequest &r) {
            pushed = r.json().toObject();
            ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
            lost.dropConnection = true;
            return lost;
        });
        const std::shared_ptr<TransactionRepository> repo = f.container.read(transactionRepoProvider);
        QVERIFY(repo);
        Transaction sale;
        sale.type = TransactionType::credit;
        sale.amount = 2000;
        sale.counterpartyHash = kUnsentCustomer;
        sale.transactionDate = f.clock.now();
        std::exception_ptr failure;
        try {
            awaitTask(repo->save(sale));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit), QStringList{ErrorTexts::unknownSales(1)});
        QVERIFY(UnsentWorkGuard::unknownOutcomes(AccountLeaving::switchAccount).isEmpty());

        // The server shows it now: the list read settles it.
        pushed.insert(QStringLiteral("seller_hash"), kLeavingSeller);
        pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
        filed.append(pushed);
        const std::shared_ptr<LedgerSyncService> ledger = f.container.read(ledgerSyncServiceProvider);
        QVERIFY(ledger);
        awaitTask(ledger->pullAndMerge());
        QVERIFY(processEventsUntil([] { return UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit).isEmpty(); }));
    }

    // With nobody to ask, what is left is kept: the road changes nothing.
    void withoutAPromptNothingIsLost() {
        Scene scene;
        scene.ledger.refused.insert(scene.ids.first());
        UnsentWorkGuard::instance().setPrompt(nullptr);
        QCOMPARE(scene.take(QStringLiteral("sign-out")), QString());
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kLeavingSeller));
        QCOMPARE(pendingSales(scene.db()), qint64(1));
    }
};

TESSARO_TEST(UnsentWorkTest)
#include "unsent_work_test.moc"
