// A full sync, a ledger push, a payment declaration, the repository's whole save and the
// realtime service's pulls through every fault the stand-in server can inject: nothing local is lost or doubled, nothing is
// sent twice, the user reads the right text, nothing stays running, and the same step
// succeeds once the fault is gone. The client runs the application's token stage, so a 401
// is met with one refresh and one repetition before the user is signed out.

#include "full_sync_fixture.h"
#include "realtime_fixture.h"
#include "support/account_store_fixture.h"
#include "support/test_registry.h"
#include "transaction_repo_fixture.h"

#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/interceptors/error_handler.h"
#include "core/sync/ledger_push_lane.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace synctest;

namespace {

const QString kRefreshPath = AuthInterceptor::refreshPath;

// What one attempt of a step came to: its failure's text for the user, or empty.
struct Attempt {
    bool failed = false;
    QString text;
};

// The application's token and error stages on a client: a 401 refreshes the session's
// token once (the server hands out "access-2", "access-3", ...) and repeats the request; a
// refused refresh or repetition signs the user out and sends them to the sign-in page.
struct TokenStage {
    StandInServer &server;
    std::shared_ptr<AuthInterceptor> auth;
    QStringList navigations; // where forced sign-outs sent the user
    int refreshes = 0;

    TokenStage(StandInServer &s, const std::shared_ptr<HttpClient> &client, const AppSecretStorage &storage)
        : server(s) {
        auth = std::make_shared<AuthInterceptor>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())), storage);
        auth->setRetryClient(client);
        client->setInterceptors({auth, std::make_shared<ErrorHandlerInterceptor>()});
        AuthInterceptor::setLoginNavigator([this](const QString &location) { navigations << location; });
        server.on("POST", kRefreshPath, [this](const RecordedRequest &) {
            ++refreshes;
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("access_token"), QStringLiteral("access-%1").arg(refreshes + 1)},
                            {QStringLiteral("refresh_token"), QStringLiteral("refresh-%1").arg(refreshes + 1)}});
        });
    }
    ~TokenStage() { AuthInterceptor::setLoginNavigator({}); }
    TokenStage(const TokenStage &) = delete;
    TokenStage &operator=(const TokenStage &) = delete;

    int refreshRequests() const { return server.countOf(kRefreshPath, "POST"); }
    // Injects a fault. A 401 meets the token refresh too unless `refreshWorks`.
    void inject(ServerFault fault, bool refreshWorks, const QByteArray &method, const QString &path) {
        if (refreshWorks)
            server.injectFault(ServerFault::none, "POST", kRefreshPath);
        else if (fault == ServerFault::unauthorized)
            server.injectFault(fault, "POST", kRefreshPath);
        server.injectFault(fault, method, path);
    }
};

// A fixture whose client runs the token stage for a session of the single-session keys,
// with fault switches and a driver that waits out hangs.
template<typename Base>
struct Faulty : Base {
    AccountStoreFixture store;
    TokenStage tokens{this->server, this->client, store.secrets.storage()};
    std::optional<QPair<QByteArray, QString>> hanging;

    Faulty() { signIn(); }
    // Work a test leaves running (a sale finished in the background) ends while the session's
    // store its requests read is still there.
    ~Faulty() { this->settleCalls(); }

    // A session of the single-session keys, as after signing in.
    void signIn() {
        store.secrets.values.insert(AuthInterceptor::singleSessionAccessKey, QStringLiteral("access-1"));
        store.secrets.values.insert(AuthInterceptor::singleSessionRefreshKey, QStringLiteral("refresh-1"));
    }
    bool signedIn() const { return store.secrets.values.contains(AuthInterceptor::singleSessionAccessKey); }

    // Injects a fault, remembering which requests hang.
    void inject(ServerFault fault, bool refreshWorks = false, const QByteArray &method = "*",
                const QString &path = QStringLiteral("*")) {
        tokens.inject(fault, refreshWorks, method, path);
        if (fault == ServerFault::hang) hanging = {method, path};
    }
    // The fault is gone; a user signed out by it signs in again.
    void clearFaults() {
        this->server.clearFaults();
        hanging.reset();
        if (!signedIn()) signIn();
    }
    int hungRequests() const { return hanging ? this->server.countOf(hanging->second, hanging->first) : 0; }

    // Runs a step to its end. Each request that hangs waits out its reply's time-out on the
    // manual clock (the receive limit, 30 s, re-armed once the request is out); the clock
    // moves for nothing else, so an answered request never times out here.
    template<typename T>
    Attempt attempt(QCoro::Task<T> task) {
        auto outcome = std::make_shared<async_detail::Outcome<T>>();
        async_detail::driveInto<T>(std::move(task), outcome);
        int timedOut = 0;
        for (int round = 0; hanging && !outcome->done && round < 20; ++round) {
            processEventsUntil(
                [&] {
                    const auto deadline = this->clock.nextDeadline();
                    return outcome->done ||
                           (hungRequests() > timedOut && deadline && *deadline >= this->clock.now().addSecs(30));
                },
                10000);
            if (!outcome->done && hungRequests() > timedOut) {
                this->clock.advance(std::chrono::seconds(31));
                ++timedOut;
            }
        }
        if (!processEventsUntil([&] { return outcome->done; }, 10000)) return {true, QStringLiteral("never finished")};
        if (!outcome->error) return {};
        return {true, userFacingErrorMessage(outcome->error)};
    }

    // Every local transaction as "counterparty:status", sorted.
    QStringList rows() {
        QStringList out;
        for (const auto &row : this->transactions()) out << row.counterpartyHash + u':' + row.status;
        out.sort();
        return out;
    }
    // How many rows hold the same installment (transaction, number) or payment more than once.
    int doubledChildren() {
        QSet<QPair<qint64, qint64>> installments;
        int doubled = 0;
        for (const auto &i : this->db.localInstallments().select()) {
            const QPair<qint64, qint64> key(i.transactionId, i.installmentNumber);
            if (installments.contains(key)) ++doubled;
            installments.insert(key);
        }
        QSet<QPair<qint64, qint64>> payments;
        for (const auto &p : this->db.localInstallmentPayments().select()) {
            const QPair<qint64, qint64> key(p.transactionId, p.installmentNumber);
            if (payments.contains(key)) ++doubled;
            payments.insert(key);
        }
        return doubled;
    }
    int pushes() const { return this->server.countOf(kLedgerPath, "POST"); }
};

// A full-sync fixture whose ledger takes pushes as the server does (one record per local id
// and counterparty).
struct FaultFixture : Faulty<FullSyncFixture> {
    FaultFixture() {
        server.on("POST", kLedgerPath, [this](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.value(QStringLiteral("counterparty_hash")));
            pushed.insert(QStringLiteral("status"), QStringLiteral("synced"));
            for (qsizetype i = 0; i < ledger.size(); ++i) {
                const QJsonObject o = ledger.at(i).toObject();
                if (o.value(QStringLiteral("local_id")) == pushed.value(QStringLiteral("local_id")) &&
                    o.value(QStringLiteral("buyer_hash")) == pushed.value(QStringLiteral("buyer_hash"))) {
                    ledger.replace(i, pushed);
                    return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                }
            }
            ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
        server.on("POST", kPaymentPath, [](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            return ScriptedResponse::json(QJsonObject{
                {QStringLiteral("payment"), payment(77, body.value(QStringLiteral("installment_number")).toInt(),
                                                    qint64(body.value(QStringLiteral("amount_rials")).toDouble()))}});
        });
    }
};

// The seller's transaction repository over a ledger that files every push it takes as a
// new record, as a server without a duplicate check would.
using SaveFixture = Faulty<RepoFixture>;

// The realtime service of the signed-in buyer "B", kept in step with the account as the
// root view does, whose ledger pulls go through the token stage of the account store.
struct RealtimeFaults : Realtime {
    TokenStage tokens{server, client, accounts.secrets.storage()};
    std::optional<QPair<QByteArray, QString>> hanging;

    RealtimeFaults() {
        container.listen(realtimeLifecycleProvider, nullptr, [](std::monostate) {});
    }

    bool signedIn() const {
        return AccountManager::instance().activeAccountId() == std::optional<QString>(QStringLiteral("B"));
    }
    void inject(ServerFault fault, bool refreshWorks, const QByteArray &method, const QString &path) {
        tokens.inject(fault, refreshWorks, method, path);
        if (fault == ServerFault::hang) hanging = {method, path};
    }
    // The fault is gone; a buyer signed out by it signs in again with a new token.
    void clearFaults() {
        server.clearFaults();
        hanging.reset();
        if (signedIn()) return;
        AccountManager &manager = AccountManager::instance();
        awaitTask(manager.saveTokens(QStringLiteral("B"), QStringLiteral("tok-B2"), QStringLiteral("r-B2")));
        awaitTask(manager.addAccount(QStringLiteral("خریدار"), QStringLiteral("B"), QStringLiteral("0001"),
                                     QStringLiteral("buyer")));
    }
    // Waits until the event's pull has ended; a hanging pull ends at its reply's time-out. As
    // in `attempt`, the clock moves past a time-out only once the request it belongs to is at the
    // server and the time-out is armed: moved sooner, the next pull's request (which starts when
    // the first one's times out) could time out before it is sent, and the pull would end
    // without asking the server.
    bool pulled(int requestsBefore) {
        if (!processEventsUntil([&] { return ledgerRequests() > requestsBefore; })) return false;
        int timedOut = requestsBefore;
        for (int round = 0; hanging && realtime()->isPullInFlight() && round < 20; ++round) {
            processEventsUntil(
                [&] {
                    const auto deadline = clock.nextDeadline();
                    return !realtime()->isPullInFlight() ||
                           (ledgerRequests() > timedOut && deadline && *deadline >= clock.now().addSecs(30));
                },
                10000);
            if (realtime()->isPullInFlight() && ledgerRequests() > timedOut) {
                clock.advance(std::chrono::seconds(31));
                ++timedOut;
            }
        }
        return settled();
    }
};

Transaction transactionFor(const QString &counterparty, double amountToman) {
    Transaction tx;
    tx.type = TransactionType::credit;
    tx.amount = amountToman;
    tx.counterpartyHash = counterparty;
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return tx;
}

// A goods sale of two "green tea" to `counterparty`, for 200 Toman.
Transaction teaSaleTo(const QString &counterparty) {
    Transaction tx = transactionFor(counterparty, 200);
    tx.businessType = TransactionBusinessType::goods;
    tx.lineItems = {TransactionLineItem{std::nullopt, QStringLiteral("green tea"), std::nullopt, 2, 100, std::nullopt}};
    return tx;
}

LedgerSyncService::PaymentRequest paymentRequest() {
    LedgerSyncService::PaymentRequest request;
    request.amountRials = 50000;
    request.counterpartyHash = QStringLiteral("B1");
    request.installmentNumber = 1;
    request.localId = 1;
    request.paidAt = QDateTime(QDate(2024, 3, 10), QTime(12, 30));
    request.paymentMethod = QStringLiteral("cash");
    request.trackingNumber = QStringLiteral("TR-1");
    return request;
}

// The faults, with the text a failed request shows for each and how often the request the
// fault meets is sent in one attempt. A 200 whose body cannot be read counts as failed. A 401
// is answered by one token refresh: when the server refuses the refresh too, the request is
// not repeated; when it takes it, the request is repeated once with the new token; either
// way the user is then signed out and sent to sign in.
struct FaultRow {
    const char *name;
    ServerFault fault;
    QString text;
    bool refreshWorks;
    int sends;
};

QList<FaultRow> faultTable() {
    return {{"500", ServerFault::internalError, ErrorTexts::generic(), false, 1},
            {"503", ServerFault::serviceUnavailable, ErrorTexts::generic(), false, 1},
            {"401, refresh refused", ServerFault::unauthorized, ErrorTexts::authenticationFailed(), false, 1},
            {"401, refresh taken, repetition refused", ServerFault::unauthorized, ErrorTexts::authenticationFailed(),
             true, 2},
            // Every request meeting a fault here writes (a POST): a lost answer is an unknown
            // outcome, and the request is never sent again by the client itself. A gateway's 502
            // page in place of the answer is one too.
            {"502", ServerFault::badGateway, ErrorTexts::outcomeUnknown(), false, 1},
            {"hang past the time-out", ServerFault::hang, ErrorTexts::requestTimedOutOutcomeUnknown(), false, 1},
            {"closed mid-body", ServerFault::closeMidBody, ErrorTexts::outcomeUnknown(), false, 1},
            {"malformed JSON", ServerFault::malformedJson, ErrorTexts::generic(), false, 1},
            {"truncated JSON", ServerFault::truncatedJson, ErrorTexts::generic(), false, 1}};
}

void faultColumns() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refreshWorks");
    QTest::addColumn<int>("sends");
}

void faultRows() {
    faultColumns();
    for (const FaultRow &row : faultTable())
        QTest::newRow(row.name) << int(row.fault) << row.text << row.refreshWorks << row.sends;
}

// The requests of a save, each of which meets the fault in turn, then all of them at once.
struct SaveStep {
    const char *name;
    QByteArray method;
    QString path;
};
const QList<SaveStep> &saveSteps() {
    static const QList<SaveStep> steps{{"push", "POST", kLedgerPath},
                                       {"schedules", "POST", kSchedulesPath},
                                       {"pull", "GET", kLedgerPath},
                                       {"every request", "*", QStringLiteral("*")}};
    return steps;
}

// A save whose follow-up failed reads as that failure (the form shows its text beside the
// saved sale); the new local id otherwise.
QCoro::Task<qint64> saveReportingFollowUps(TransactionRepositoryImpl *repo, Transaction tx, SaleSave how = {}) {
    const TransactionSaveResult result = co_await repo->save(std::move(tx), std::move(how));
    if (result.followUpError) std::rethrow_exception(result.followUpError);
    co_return result.id;
}

// The earlier sales a save stopped to name, or none when it did not stop to ask.
QCoro::Task<QList<EarlierSale>> earlierNamedBy(TransactionRepositoryImpl *repo, Transaction tx, SaleSave how) {
    std::exception_ptr failure;
    try {
        co_await repo->save(std::move(tx), std::move(how));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return earlierSalesNamedBy(failure);
}

// A ledger whose first push is filed `lateBy` seconds after it came (its answer a gateway's 504
// page), and whose later pushes are filed and answered at once.
void fileTheFirstPushLate(SaveFixture &f, int lateBy) {
    const auto filing = std::make_shared<QList<QPair<QDateTime, QJsonObject>>>();
    f.server.on("POST", kLedgerPath, [&f, filing, lateBy](const RecordedRequest &r) {
        QJsonObject pushed = r.json().toObject();
        pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
        pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
        if (f.server.countOf(kLedgerPath, "POST") == 1)
            filing->append({f.clock.now().addSecs(lateBy), pushed});
        else
            f.ledger.append(pushed);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
    });
    QObject::connect(&f.server, &StandInServer::requestReceived, &f.server, [&f, filing] {
        while (!filing->isEmpty() && filing->first().first <= f.clock.now())
            f.ledger.append(filing->takeFirst().second);
    });
    f.server.injectFault(ServerFault::gatewayTimeout, "POST", kLedgerPath, 1);
}

// Whether the route behind a fault still runs: the server did the work, only its answer
// went wrong.
bool routeRuns(ServerFault fault) {
    return fault == ServerFault::closeMidBody || fault == ServerFault::malformedJson ||
           fault == ServerFault::truncatedJson;
}

// Whether a write meeting the fault gets no answer to go by (the server may have acted).
bool answerLostAt(ServerFault fault) {
    return fault == ServerFault::badGateway || fault == ServerFault::hang || routeRuns(fault);
}

// The session after a fault: a 401 tries one refresh and ends signed out on the sign-in
// page; no other fault touches the session.
template<typename F>
QString session(const F &f) {
    // One request is sent to sign in once; a full sync's later requests, refused after the
    // sign-out, may send the user there again.
    QStringList places = f.tokens.navigations;
    places.removeDuplicates();
    return QStringLiteral("%1, %2 refresh, sent to [%3]")
        .arg(f.signedIn() ? QStringLiteral("signed in") : QStringLiteral("signed out"))
        .arg(f.tokens.refreshRequests())
        .arg(places.join(u','));
}
QString sessionAfter(ServerFault fault) {
    return fault == ServerFault::unauthorized ? QStringLiteral("signed out, 1 refresh, sent to [/login]")
                                              : QStringLiteral("signed in, 0 refresh, sent to []");
}

} // namespace

class ServerFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void ledgerPushThroughEachFault_data() { faultRows(); }
    void ledgerPushThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(QString, text);
        QFETCH(bool, refreshWorks);
        QFETCH(int, sends);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"));
        f.inject(kind, refreshWorks, "POST", kLedgerPath);

        const Attempt first =
            f.attempt(f.ledgerService->pushTransaction(transactionFor(QStringLiteral("B"), 100), row));
        QCOMPARE(first.text, text);
        QCOMPARE(f.pushes(), sends);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:pending")});
        QCOMPARE(session(f), sessionAfter(kind));

        f.clearFaults();
        // Minutes later: a push whose answer was lost has long had the time to be filed.
        f.clock.advance(LedgerPushLane::kLostAnswerGrace);
        const Attempt retry =
            f.attempt(f.ledgerService->pushTransaction(transactionFor(QStringLiteral("B"), 100), row));
        QCOMPARE(retry.text, QString());
        // A push whose answer was lost is asked about first: one the server took is not sent
        // again.
        QCOMPARE(f.pushes(), sends + (routeRuns(kind) ? 0 : 1));
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:synced")});
        QCOMPARE(f.installmentsOf(row).size(), 1);
        // The server files the transaction once, however often it heard of it.
        QCOMPARE(f.ledger.size(), 1);
    }

    void paymentDeclarationThroughEachFault_data() { faultRows(); }
    void paymentDeclarationThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(QString, text);
        QFETCH(bool, refreshWorks);
        QFETCH(int, sends);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.inject(kind, refreshWorks, "POST", kPaymentPath);

        const Attempt first = f.attempt(f.ledgerService->recordInstallmentPayment(paymentRequest()));
        QCOMPARE(first.text, text);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), sends);
        QCOMPARE(session(f), sessionAfter(kind));

        f.clearFaults();
        const auto record = awaitTask(f.ledgerService->recordInstallmentPayment(paymentRequest()));
        QVERIFY(record);
        QCOMPARE(record->installmentNumber, 1);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), sends + 1);
    }

    // The repository's whole save (local row, ledger push, the wallet's schedules, the pull)
    // with the fault on one of its requests. A push the server did not take undoes the local
    // row and the user reads why; one whose answer was lost after the server took it is
    // found on the server and the save goes on, and one whose answer was lost and that the
    // server does not hold is sent again only once the user, asked, says so. A failed schedule or pull leaves the sale
    // saved. Saving the sale again afterwards goes through whole, and the local rows and the
    // server's records stay one to one.
    void saveThroughEachFault_data() {
        QTest::addColumn<QString>("step");
        faultColumns();
        for (const SaveStep &step : saveSteps())
            for (const FaultRow &row : faultTable())
                QTest::addRow("%s: %s", step.name, row.name)
                    << QString::fromLatin1(step.name) << int(row.fault) << row.text << row.refreshWorks << row.sends;
    }
    void saveThroughEachFault() {
        QFETCH(QString, step);
        QFETCH(int, fault);
        QFETCH(QString, text);
        QFETCH(bool, refreshWorks);
        QFETCH(int, sends);
        const auto kind = ServerFault(fault);
        const SaveStep &at = *std::find_if(saveSteps().begin(), saveSteps().end(),
                                           [&](const SaveStep &s) { return step == QLatin1String(s.name); });
        SaveFixture f;
        Transaction tx;
        tx.type = TransactionType::credit;
        tx.amount = 100;
        tx.counterpartyHash = QStringLiteral("B");
        tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        f.inject(kind, refreshWorks, at.method, at.path);
        // Every save below is the seller's one form, pressed again.
        const SaleOrigin form = SaleOrigin::fresh();

        const Attempt first = f.attempt(saveReportingFollowUps(f.repo.get(), tx, SaleSave{form}));
        const bool everything = at.method == "*";
        const bool atPush = everything || step == QLatin1String("push");
        const bool atSchedules = step == QLatin1String("schedules");
        // The push fails unless the server took it and can say so when asked.
        const bool pushFailed = atPush && !(routeRuns(kind) && !everything);
        // A push that reached the route and whose answer could not be read, and that the
        // server could not be asked about either, may have been saved: the user reads so.
        const bool takenUnknown = everything && routeRuns(kind);
        QCOMPARE(first.text, takenUnknown                ? ErrorTexts::outcomeUnknown()
                             : pushFailed || atSchedules ? text
                                                         : QString());
        if (!everything) QCOMPARE(f.server.countOf(at.path, at.method), sends);
        QCOMPARE(f.pushes(), atPush ? sends : 1);
        QCOMPARE(session(f), sessionAfter(kind));
        const int saved = pushFailed ? 0 : 1;
        QCOMPARE(f.rows(), saved ? QStringList{QStringLiteral("B:synced")} : QStringList());
        QCOMPARE(f.db.localInstallments().count(), saved);
        // What the server took stays there, whatever the client could tell.
        QCOMPARE(f.ledger.size(), saved || takenUnknown ? 1 : 0);
        // The wallet's schedules follow a push known to be taken, once.
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), pushFailed ? 0 : atSchedules ? sends : 1);
        QCOMPARE(f.wallet.size(), pushFailed || (atSchedules && !routeRuns(kind)) ? 0 : 1);

        if (everything) {
            // Saved again while the server still fails: nothing more is kept or filed, and a
            // sale whose first push may have landed is not pushed again.
            const int pushesWhileFaulty = f.pushes();
            const Attempt stillFaulty = f.attempt(saveReportingFollowUps(f.repo.get(), tx, SaleSave{form}));
            // A sale whose push may have landed is first looked up on the server: a read,
            // whose lost answer reads as a plain time-out or connection failure, and whose
            // gateway page reads as the server's error (a read may be sent again).
            const QString readFailure = kind == ServerFault::hang           ? ErrorTexts::requestTimedOut()
                                        : kind == ServerFault::closeMidBody ? ErrorTexts::connection()
                                        : kind == ServerFault::badGateway   ? ErrorTexts::generic()
                                                                            : text;
            QCOMPARE(stillFaulty.text, readFailure);
            QCOMPARE(f.rows(), QStringList());
            QCOMPARE(f.ledger.size(), takenUnknown ? 1 : 0);
            if (takenUnknown) QCOMPARE(f.pushes(), pushesWhileFaulty);
        }

        // The same sale saved again once the fault is gone goes through whole; a sale the
        // server took unbeknown to the client is finished, not pushed again.
        f.clearFaults();
        const int pushesBefore = f.pushes();
        const qsizetype walletBefore = f.wallet.size();
        Attempt again = f.attempt(saveReportingFollowUps(f.repo.get(), tx, SaleSave{form}));
        // A push whose answer was lost, and that the server still does not hold, may yet be
        // filed: it goes again only once the user, asked, says so.
        const bool lostNotTaken = atPush && answerLostAt(kind) && !routeRuns(kind);
        if (lostNotTaken) {
            QCOMPARE(again.text, ErrorTexts::saleNotSentAgain());
            QCOMPARE(f.pushes(), pushesBefore);
            QCOMPARE(f.rows(), QStringList());
            again = f.attempt(saveReportingFollowUps(f.repo.get(), tx, SaleSave{form, true}));
        }
        QCOMPARE(again.text, QString());
        QCOMPARE(f.pushes(), pushesBefore + (takenUnknown ? 0 : 1));
        QCOMPARE(f.rows(), QStringList(saved + 1, QStringLiteral("B:synced")));
        QCOMPARE(f.wallet.size(), walletBefore + 1);
        QCOMPARE(f.doubledChildren(), 0);
        // Every local row is on the server once, under its own local id.
        QList<qint64> local;
        for (const auto &row : f.transactions()) local << row.id;
        QList<qint64> remote;
        for (const QJsonValue &v : std::as_const(f.ledger))
            remote << v.toObject().value(QStringLiteral("local_id")).toInteger();
        std::sort(remote.begin(), remote.end());
        QCOMPARE(remote, local);
    }

    void aRememberedSaleIsNotPushedAgainOnAFailedRead_data() {
        QTest::addColumn<int>("readFault");
        QTest::newRow("500") << int(ServerFault::internalError);
        QTest::newRow("503") << int(ServerFault::serviceUnavailable);
        QTest::newRow("a gateway's 502 page") << int(ServerFault::badGateway);
        QTest::newRow("malformed JSON") << int(ServerFault::malformedJson);
    }
    // A sale whose push lost its answer, and whose copy on the server could not be read then,
    // is remembered for its next save. A read that fails again tells nothing either: that save
    // fails and sends nothing. Only the server's own answer ends the remembering; here it holds
    // the sale, which is finished without a second push.
    void aRememberedSaleIsNotPushedAgainOnAFailedRead() {
        QFETCH(int, readFault);
        SaveFixture f;
        const Transaction tx = transactionFor(QStringLiteral("B"), 100);
        // Every save below is the seller's one form, pressed again.
        const SaleSave form{SaleOrigin::fresh()};
        f.server.injectFault(ServerFault::closeMidBody, "POST", kLedgerPath, 1);
        f.server.injectFault(ServerFault(readFault), "GET", kLedgerPath + QStringLiteral("/*"), 2);

        QVERIFY(f.attempt(f.repo->save(tx, form)).failed);
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 1);
        QCOMPARE(f.rows(), QStringList());

        QVERIFY(f.attempt(f.repo->save(tx, form)).failed);
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 1);

        f.clearFaults();
        QCOMPARE(f.attempt(f.repo->save(tx, form)).text, QString());
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 1);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:synced")});
    }

    void aSaleTheServerFilesLateIsNeverFiledTwice_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("lateBy"); // seconds after the push came
        for (const char *loss : {"time-out", "a gateway's 504 page", "closed before the answer"})
            for (const int seconds : {3, 28, 45})
                QTest::addRow("%s, filed %d s later", loss, seconds) << QString::fromLatin1(loss) << seconds;
    }
    // The server is still working on a sale when the push's answer is lost: it files the sale
    // seconds later. A read right after the loss that does not show it says nothing of what
    // comes: the user reads that it may have been saved, saving it again reads the server
    // first and sends nothing while it still lacks it, and once it holds the sale that one
    // is finished. The server holds one sale, the device one row, under the same local id.
    void aSaleTheServerFilesLateIsNeverFiledTwice() {
        QFETCH(QString, loss);
        QFETCH(int, lateBy);
        SaveFixture f;
        const Transaction tx = transactionFor(QStringLiteral("B"), 100);
        // Every save below is the seller's one form, pressed again.
        const SaleSave form{SaleOrigin::fresh()};
        const bool timesOut = loss == QLatin1String("time-out");
        // The first push is filed `lateBy` seconds after it came, its answer lost; the server
        // shows what it filed from then on. A later push is filed and answered at once.
        const auto filing = std::make_shared<QList<QPair<QDateTime, QJsonObject>>>();
        f.server.on("POST", kLedgerPath, [&f, filing, lateBy, timesOut](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            const bool first = f.server.countOf(kLedgerPath, "POST") == 1;
            if (first)
                filing->append({f.clock.now().addSecs(lateBy), pushed});
            else
                f.ledger.append(pushed);
            return first && timesOut
                       ? ScriptedResponse::silence()
                       : ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        connect(&f.server, &StandInServer::requestReceived, &f.server, [&f, filing] {
            while (!filing->isEmpty() && filing->first().first <= f.clock.now())
                f.ledger.append(filing->takeFirst().second);
        });
        if (loss == QLatin1String("a gateway's 504 page"))
            f.server.injectFault(ServerFault::gatewayTimeout, "POST", kLedgerPath, 1);
        else if (!timesOut)
            f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kLedgerPath, 1);
        if (timesOut) f.hanging = qMakePair(QByteArray("POST"), kLedgerPath);

        const Attempt first = f.attempt(f.repo->save(tx, form));
        f.hanging.reset();
        QCOMPARE(f.pushes(), 1);
        // Waited out for 30 s, a sale filed before then is found by the read right after.
        if (timesOut && lateBy < 30) {
            QCOMPARE(first.text, QString());
        } else {
            QCOMPARE(first.text, timesOut ? ErrorTexts::requestTimedOutOutcomeUnknown() : ErrorTexts::outcomeUnknown());
            QCOMPARE(f.rows(), QStringList());
            QCOMPARE(f.ledger.size(), 0);

            // Saved again at once: the server still lacks it, and nothing goes without a yes.
            QCOMPARE(f.attempt(f.repo->save(tx, form)).text, ErrorTexts::saleNotSentAgain());
            QCOMPARE(f.pushes(), 1);
            QCOMPARE(f.rows(), QStringList());

            // Saved again once the server filed it: that one is finished, nothing is sent.
            f.clock.advance(std::chrono::seconds(lateBy));
            QCOMPARE(f.attempt(f.repo->save(tx, form)).text, QString());
            QCOMPARE(f.pushes(), 1);
        }
        QCOMPARE(f.ledger.size(), 1);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:synced")});
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("local_id")).toInteger(),
                 f.transactions().constFirst().id);
        QCOMPARE(f.wallet.size(), 1);
    }

    void aSaleTheServerLacksGoesAgainOnlyOnAYes_data() {
        QTest::addColumn<int>("resendFault");
        QTest::newRow("answered") << int(ServerFault::none);
        QTest::newRow("refused with a 500") << int(ServerFault::internalError);
        QTest::newRow("its answer lost too") << int(ServerFault::badGateway);
    }
    // A push whose answer was lost never reached the server. Saved again, the sale is not
    // sent until the user says yes; sent on his yes, once. While that sending gets no answer
    // that files it (refused, or its answer lost too), the earlier one stays unknown: the
    // next save asks again before anything goes.
    void aSaleTheServerLacksGoesAgainOnlyOnAYes() {
        QFETCH(int, resendFault);
        SaveFixture f;
        const Transaction tx = transactionFor(QStringLiteral("B"), 100);
        // Every save below is the seller's one form, pressed again.
        const SaleSave form{SaleOrigin::fresh()};
        f.server.injectFault(ServerFault::badGateway, "POST", kLedgerPath, 1);
        QCOMPARE(f.attempt(f.repo->save(tx, form)).text, ErrorTexts::outcomeUnknown());
        QCOMPARE(f.attempt(f.repo->save(tx, form)).text, ErrorTexts::saleNotSentAgain());
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 0);

        const auto fault = ServerFault(resendFault);
        if (fault != ServerFault::none) {
            f.server.injectFault(fault, "POST", kLedgerPath, 1);
            QVERIFY(f.attempt(f.repo->save(tx, SaleSave{form.origin, true})).failed);
            QCOMPARE(f.pushes(), 2);
            QCOMPARE(f.ledger.size(), 0);
            QCOMPARE(f.rows(), QStringList());
            QCOMPARE(f.attempt(f.repo->save(tx, form)).text, ErrorTexts::saleNotSentAgain());
            QCOMPARE(f.pushes(), 2);
        }
        const int before = f.pushes();
        QCOMPARE(f.attempt(f.repo->save(tx, SaleSave{form.origin, true})).text, QString());
        QCOMPARE(f.pushes(), before + 1);
        QCOMPARE(f.ledger.size(), 1);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:synced")});
    }

    void aSaleTouchedOrEnteredAgainAfterALostAnswerIsReadAndAsked_data() {
        QTest::addColumn<QString>("again");
        QTest::newRow("the amount corrected") << QStringLiteral("amount");
        QTest::newRow("a description added") << QStringLiteral("description");
        QTest::newRow("entered again on a new page") << QStringLiteral("new page");
    }
    // The push of a sale meets a gateway's 504 page and the server files it 20 s later. The
    // seller corrects the sale, or leaves and enters it again on a new page: whatever it holds
    // now, the server is read first and the seller asked, the earlier sale named; nothing is
    // sent. Once the server filed it, the question names it as filed, and it is finished once.
    // The server holds one sale.
    void aSaleTouchedOrEnteredAgainAfterALostAnswerIsReadAndAsked() {
        QFETCH(QString, again);
        SaveFixture f;
        fileTheFirstPushLate(f, 20);
        Transaction tx = transactionFor(QStringLiteral("B"), 100);
        const SaleOrigin form = SaleOrigin::fresh();
        QCOMPARE(f.attempt(f.repo->save(tx, SaleSave{form})).text, ErrorTexts::outcomeUnknown());
        QCOMPARE(f.pushes(), 1);

        Transaction second = tx;
        SaleOrigin origin = form;
        if (again == QLatin1String("amount")) second.amount = 120;
        if (again == QLatin1String("description")) second.description = QStringLiteral("two rugs");
        if (again == QLatin1String("new page")) origin = SaleOrigin::fresh();
        f.clock.advance(std::chrono::seconds(5));
        const qsizetype readsBefore = f.server.countOf(kLedgerPath + QStringLiteral("/*"), "GET");
        const QList<EarlierSale> notYet = awaitTask(earlierNamedBy(f.repo.get(), second, SaleSave{origin}));
        QCOMPARE(notYet.size(), 1);
        QCOMPARE(notYet.first().amount, 100.0);
        QVERIFY(!notYet.first().held);
        QVERIFY(f.server.countOf(kLedgerPath + QStringLiteral("/*"), "GET") > readsBefore);
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.rows(), QStringList());

        // Filed by now: named as filed, and finished (its wallet schedules) once.
        f.clock.advance(std::chrono::seconds(20));
        const QList<EarlierSale> filed = awaitTask(earlierNamedBy(f.repo.get(), second, SaleSave{origin}));
        QCOMPARE(filed.size(), 1);
        QVERIFY(filed.first().held);
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 1);
        QVERIFY(processEventsUntil([&] { return f.rows() == QStringList{QStringLiteral("B:synced")}; }));
        QCOMPARE(f.wallet.size(), 1);

        // Settled: asked nothing more, and sent only now, on the seller's press.
        QCOMPARE(f.attempt(f.repo->save(second, SaleSave{origin})).text, QString());
        QCOMPARE(f.pushes(), 2);
        QCOMPARE(f.ledger.size(), 2);
        QCOMPARE(f.wallet.size(), 2);
    }

    void aSaleAListShowedFiledIsNotSentAgainUnasked_data() {
        QTest::addColumn<bool>("newPage"); // entered again on a new page, else «send anyway» to the question
        QTest::newRow("sent anyway on the question") << false;
        QTest::newRow("entered again on a new page") << true;
    }
    // The push of a sale meets a gateway's 504 page and the server files it 20 s later. Pressed
    // again at once, the seller is asked: the server does not show it yet. Before he answers,
    // a pull shows it filed and finishes it. His «send anyway» for that very sale then sends
    // nothing (it is filed: the save is done); entered again on a new page instead, the sale is
    // asked about, the earlier one named as filed. The server holds one sale, its schedules once.
    void aSaleAListShowedFiledIsNotSentAgainUnasked() {
        QFETCH(bool, newPage);
        SaveFixture f;
        fileTheFirstPushLate(f, 20);
        const Transaction tx = transactionFor(QStringLiteral("B"), 100);
        const SaleOrigin form = SaleOrigin::fresh();
        QCOMPARE(f.attempt(f.repo->save(tx, SaleSave{form})).text, ErrorTexts::outcomeUnknown());
        f.clock.advance(std::chrono::seconds(5));
        QCOMPARE(awaitTask(earlierNamedBy(f.repo.get(), tx, SaleSave{form})).size(), 1);

        f.clock.advance(std::chrono::seconds(20));
        awaitTask(f.ledgerService->pullAndMerge());
        QVERIFY(processEventsUntil([&] { return f.wallet.size() == 1; }));

        if (newPage) {
            const QList<EarlierSale> named = awaitTask(earlierNamedBy(f.repo.get(), tx, SaleSave{SaleOrigin::fresh()}));
            QCOMPARE(named.size(), 1);
            QVERIFY(named.first().held);
        } else {
            QCOMPARE(f.attempt(f.repo->save(tx, SaleSave{form, true})).text, QString());
        }
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.ledger.size(), 1);
        QCOMPARE(f.wallet.size(), 1);
    }

    void equalRowsOfOneImportAreTwoSales_data() {
        QTest::addColumn<int>("lateBy"); // seconds after it came that the first row's push is filed
        QTest::newRow("filed 3 s later") << 3;
        QTest::newRow("never filed") << -1;
    }
    // An import of three rows to one customer: the same charge twice, another between them.
    // The first row's push meets a gateway's 504 page. The third row is a sale of its own: it
    // is never taken for the first. Every row not reported unknown reached the server.
    void equalRowsOfOneImportAreTwoSales() {
        QFETCH(int, lateBy);
        SaveFixture f;
        fileTheFirstPushLate(f, lateBy < 0 ? 100000 : lateBy);
        const Transaction charge = transactionFor(QStringLiteral("B"), 100);
        const Transaction other = transactionFor(QStringLiteral("B"), 250);
        const QString run = SaleOrigin::fresh().source;
        QCOMPARE(f.attempt(f.repo->save(charge, SaleSave{SaleOrigin{run, 1}})).text, ErrorTexts::outcomeUnknown());
        f.clock.advance(std::chrono::seconds(5));
        QCOMPARE(f.attempt(f.repo->save(other, SaleSave{SaleOrigin{run, 2}})).text, QString());
        QCOMPARE(f.attempt(f.repo->save(charge, SaleSave{SaleOrigin{run, 3}})).text, QString());
        QCOMPARE(f.pushes(), 3);
        QStringList amounts;
        for (const QJsonValue &v : std::as_const(f.ledger))
            amounts << QString::number(v.toObject().value(QStringLiteral("amount_rials")).toInteger());
        amounts.sort();
        QCOMPARE(amounts, lateBy < 0
                              ? (QStringList{QStringLiteral("1000"), QStringLiteral("2500")})
                              : (QStringList{QStringLiteral("1000"), QStringLiteral("1000"), QStringLiteral("2500")}));
        // The first row, filed late, is finished once: one schedule per sale on the server.
        QCOMPARE(f.wallet.size(), f.ledger.size());
    }

    void aSaleFiledLateIsFinishedByWhateverReadShowsIt_data() {
        QTest::addColumn<bool>("pulled"); // a pull comes 60 s after the loss; else only time passes
        QTest::newRow("a pull a minute later") << true;
        QTest::newRow("nothing but time") << false;
    }
    // The push of a goods sale meets a gateway's 504 page; the server files it 45 s later. The
    // seller sees it in his list and does not press again. The first read that shows it (a
    // pull, or the one more look once the grace is over) finishes it as its answer would have:
    // its schedules reach the wallet and its product is credited with the sale, once.
    void aSaleFiledLateIsFinishedByWhateverReadShowsIt() {
        QFETCH(bool, pulled);
        SaveFixture f;
        ProductRepository products(&f.db);
        awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        fileTheFirstPushLate(f, 45);
        QCOMPARE(f.attempt(f.repo->save(teaSaleTo(QStringLiteral("B")))).text, ErrorTexts::outcomeUnknown());
        QCOMPARE(f.wallet.size(), 0);

        if (pulled) {
            f.clock.advance(std::chrono::seconds(60));
            awaitTask(f.ledgerService->pullAndMerge());
        } else {
            f.clock.advance(LedgerPushLane::kLookAfterGrace);
        }
        QVERIFY(processEventsUntil([&] { return f.wallet.size() == 1; }));
        QVERIFY(
            processEventsUntil([&] { return awaitTask(products.searchPage(1, {})).items.value(0).totalSoldQty == 2; }));
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), 1);
        QVERIFY(processEventsUntil([&] { return f.rows() == QStringList{QStringLiteral("B:synced")}; }));

        // Once: later reads and the end of the grace find nothing more to finish.
        f.clock.advance(std::chrono::minutes(5));
        awaitTask(f.ledgerService->pullAndMerge());
        processEventsFor(0);
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), 1);
        QCOMPARE(awaitTask(products.searchPage(1, {})).items.value(0).totalSoldQty, 2);
        QCOMPARE(f.pushes(), 1);
    }

    void aSaleFiledLateAfterAClearWritesNothingIntoTheEmptiedDatabase_data() {
        QTest::addColumn<bool>("pulled"); // a pull after the clear shows it; else only time passes
        QTest::newRow("the last look") << false;
        QTest::newRow("a pull after the clear") << true;
    }
    // The push of a goods sale meets a gateway's 504 page and the server files it 45 s later;
    // meanwhile the seller clears the local data and adds his product again. The sale is the
    // server's: its schedules reach the wallet once. But its finishing belongs to the database
    // as it was: nothing of it is written into the emptied one, no sales on the product, and
    // no ledger pulled into it by the finishing.
    void aSaleFiledLateAfterAClearWritesNothingIntoTheEmptiedDatabase() {
        QFETCH(bool, pulled);
        SaveFixture f;
        ProductRepository products(&f.db);
        awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        fileTheFirstPushLate(f, 45);
        QCOMPARE(f.attempt(f.repo->save(teaSaleTo(QStringLiteral("B")))).text, ErrorTexts::outcomeUnknown());

        awaitTask(f.db.wipeAllLocalUserData());
        awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        f.clock.advance(std::chrono::seconds(60));
        if (pulled)
            awaitTask(f.ledgerService->pullAndMerge());
        else
            f.clock.advance(LedgerPushLane::kLookAfterGrace - std::chrono::seconds(60));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kSchedulesPath, "POST") == 1; }));
        const int listReads = f.server.countOf(kLedgerPath, "GET");
        f.settleCalls();
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), 1);
        QCOMPARE(awaitTask(products.searchPage(1, {})).items.value(0).totalSoldQty, 0);
        QCOMPARE(f.server.countOf(kLedgerPath, "GET"), listReads);
        if (!pulled) QCOMPARE(f.rows(), QStringList());
    }

    void aSaleTheCustomerMadeUnderTheSameLocalIdFinishesNothing_data() {
        QTest::addColumn<QString>("read"); // what reads the server after the loss
        QTest::newRow("a pull") << QStringLiteral("pull");
        QTest::newRow("the last look") << QStringLiteral("look");
        QTest::newRow("a sale to him entered elsewhere") << QStringLiteral("save");
    }
    // The push of a goods sale to B meets a gateway's 504 page and the server never files it.
    // B sells to this seller too, and the server holds B's own sale under the same local id
    // (each device numbers its own sales): that record is not the lost sale. Whatever read
    // meets it finishes nothing: no schedules for B reach the wallet, the product is not
    // credited, and a sale to B entered elsewhere is told the lost one is not shown yet.
    void aSaleTheCustomerMadeUnderTheSameLocalIdFinishesNothing() {
        QFETCH(QString, read);
        SaveFixture f;
        ProductRepository products(&f.db);
        awaitTask(products.addByExactName(QStringLiteral("Green Tea")));
        fileTheFirstPushLate(f, 100000);
        QCOMPARE(f.attempt(f.repo->save(teaSaleTo(QStringLiteral("B")))).text, ErrorTexts::outcomeUnknown());
        const qint64 lost = f.lastBodyTo(kLedgerPath).value(QStringLiteral("local_id")).toInteger();
        QJsonObject bought = record(lost, QStringLiteral("S"), 5000);
        bought.insert(QStringLiteral("seller_hash"), QStringLiteral("B"));
        f.ledger.append(bought);

        f.clock.advance(std::chrono::seconds(10));
        const QString copy = kLedgerPath + QStringLiteral("/*");
        const int copyReads = f.server.countOf(copy, "GET");
        if (read == QLatin1String("pull")) {
            awaitTask(f.ledgerService->pullAndMerge());
        } else if (read == QLatin1String("look")) {
            f.clock.advance(LedgerPushLane::kLookAfterGrace - std::chrono::seconds(10));
            QVERIFY(processEventsUntil([&] { return f.server.countOf(copy, "GET") > copyReads; }));
        } else {
            const QList<EarlierSale> named =
                awaitTask(earlierNamedBy(f.repo.get(), teaSaleTo(QStringLiteral("B")), SaleSave{}));
            QCOMPARE(named.size(), 1);
            QVERIFY(!named.first().held);
        }
        // A sale to another customer, answered: what the read set going has gone by its end.
        QCOMPARE(f.attempt(f.repo->save(transactionFor(QStringLiteral("C"), 50))).text, QString());
        int schedulesOfB = 0;
        for (const QJsonObject &row : std::as_const(f.wallet))
            if (row.value(QStringLiteral("buyer_hash")).toString() == QLatin1String("B")) ++schedulesOfB;
        QCOMPARE(schedulesOfB, 0);
        QCOMPARE(awaitTask(products.searchPage(1, {})).items.value(0).totalSoldQty, 0);
    }

    void aSaleOfAnotherOriginWaitsOutTheGraceOfALostOne_data() {
        QTest::addColumn<int>("after"); // seconds after the loss that the other sale is saved
        QTest::newRow("within the grace") << 10;
        QTest::newRow("after the grace") << 180;
    }
    // A form's sale loses its answer and the server never files it. An import of a sale to the
    // same customer cannot ask whether a row is that sale: within the grace the row is named
    // and not sent; after it, the server's "not held" counts, as it does for the sync's walk,
    // and the row goes.
    void aSaleOfAnotherOriginWaitsOutTheGraceOfALostOne() {
        QFETCH(int, after);
        SaveFixture f;
        fileTheFirstPushLate(f, 100000);
        QCOMPARE(f.attempt(f.repo->save(transactionFor(QStringLiteral("B"), 100))).text, ErrorTexts::outcomeUnknown());
        f.clock.advance(std::chrono::seconds(after));
        processEventsFor(0);
        const SaleSave row{SaleOrigin{SaleOrigin::fresh().source, 1}};
        const QList<EarlierSale> named =
            awaitTask(earlierNamedBy(f.repo.get(), transactionFor(QStringLiteral("B"), 100), row));
        if (after < 120) {
            QCOMPARE(named.size(), 1);
            QCOMPARE(f.pushes(), 1);
        } else {
            QVERIFY(named.isEmpty());
            QCOMPARE(f.pushes(), 2);
            QCOMPARE(f.ledger.size(), 1);
        }
    }

    void fullSyncThroughEachFault_data() { faultRows(); }
    void fullSyncThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(bool, refreshWorks);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.addRelations(2);
        f.ledger.append(
            record(1, QStringLiteral("B1"), 100000,
                   QJsonArray{installment(1, 50000, QStringLiteral("2024-04-05T00:00:00"), QStringLiteral("paid")),
                              installment(2, 50000, QStringLiteral("2024-05-05T00:00:00"))}));
        QJsonObject paid = f.ledger.at(0).toObject();
        paid.insert(QStringLiteral("payments"), QJsonArray{payment(31, 1, 50000)});
        f.ledger.replace(0, paid);
        QCOMPARE(f.attempt(f.coordinator->runFullSync()).text, QString());
        f.addLocal(QStringLiteral("B2"), QStringLiteral("pending"), 500);
        const QStringList before = f.rows();
        QCOMPARE(before, (QStringList{QStringLiteral("B1:synced"), QStringLiteral("B2:pending")}));
        const int pushesBefore = f.pushes();

        // The server gains a record the faulty sync cannot bring.
        f.ledger.append(record(2, QStringLiteral("B3"), 7000));
        f.inject(kind, refreshWorks);
        const Attempt faulty = f.attempt(f.coordinator->runFullSync(true));
        // A full sync absorbs the server's failures: nothing to show, nothing lost or doubled.
        // The relations come first: a 401 has signed the user out before the push, which
        // is then not repeated.
        QCOMPARE(faulty.text, QString());
        QCOMPARE(f.pushes(), pushesBefore + 1);
        QCOMPARE(session(f), sessionAfter(kind));
        const QStringList afterFault = f.rows();
        QCOMPARE(afterFault.size(), before.size());
        QVERIFY(afterFault.contains(QStringLiteral("B1:synced")));
        QCOMPARE(f.doubledChildren(), 0);

        // Nothing stays running: the next sync starts afresh and brings everything.
        f.clearFaults();
        // Minutes later: a push whose answer was lost has long had the time to be filed.
        f.clock.advance(LedgerPushLane::kLostAnswerGrace);
        const int requestsBefore = f.server.requests().size();
        QCOMPARE(f.attempt(f.coordinator->runFullSync(true)).text, QString());
        QVERIFY(f.server.requests().size() > requestsBefore);
        QCOMPARE(f.rows(),
                 (QStringList{QStringLiteral("B1:synced"), QStringLiteral("B2:synced"), QStringLiteral("B3:synced")}));
        QCOMPARE(f.doubledChildren(), 0);
        const auto paidRow = f.transactions().constFirst();
        QCOMPARE(f.paymentsOf(paidRow.id).size(), 1);
        QCOMPARE(f.installmentsOf(paidRow.id).size(), 2);
        // Each pending row went to the server once per sync that reached it, unless the server
        // had taken it from a push whose answer was lost: it is asked about, not sent again.
        QCOMPARE(f.pushes(), pushesBefore + (routeRuns(kind) ? 1 : 2));
    }

    // Only the push fails; the pull that follows lists the same counterparty without the
    // row that did not get through, which must stay (and be pushed by the next sync).
    void fullSyncWhosePushFailsKeepsTheUnpushedRow_data() { faultRows(); }
    void fullSyncWhosePushFailsKeepsTheUnpushedRow() {
        QFETCH(int, fault);
        QFETCH(bool, refreshWorks);
        QFETCH(int, sends);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.ledger.append(record(9, QStringLiteral("B2"), 4000));
        const qint64 row = f.addLocal(QStringLiteral("B2"), QStringLiteral("pending"), 500);
        f.inject(kind, refreshWorks, "POST", kLedgerPath);
        QCOMPARE(f.attempt(f.coordinator->runFullSync()).text, QString());
        QCOMPARE(f.pushes(), sends);
        QCOMPARE(session(f), sessionAfter(kind));
        // A push whose answer was lost may have reached the server: the pull then marks it synced.
        const bool reachedServer = f.ledger.size() == 2;
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("B2:") +
                                            (reachedServer ? QStringLiteral("synced") : QStringLiteral("pending")),
                                        QStringLiteral("B2:synced")}));
        QVERIFY(f.transaction(row));
        QCOMPARE(f.installmentsOf(row).size(), 1);
        QCOMPARE(f.doubledChildren(), 0);

        f.clearFaults();
        // Minutes later: a push whose answer was lost has long had the time to be filed.
        f.clock.advance(LedgerPushLane::kLostAnswerGrace);
        QCOMPARE(f.attempt(f.coordinator->runFullSync()).text, QString());
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("B2:synced"), QStringLiteral("B2:synced")}));
        QCOMPARE(f.pushes(), reachedServer ? sends : sends + 1);
        QCOMPARE(f.ledger.size(), 2);
    }
    // The socket drops and comes back; an event's pull then meets the fault. The local
    // ledger stays as it was and no pull stays running. A 401 signs the buyer out: the
    // connection closes for good (no handshake, pull or refresh follows, however long), no
    // event notice reaches the sign-in page, and signing in again connects with the new
    // token. Any other fault leaves the connection standing. Either way the next event's
    // pull brings the server's row, once.
    void realtimeServiceThroughEachFault_data() { faultRows(); }
    void realtimeServiceThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(bool, refreshWorks);
        QFETCH(int, sends);
        const auto kind = ServerFault(fault);
        const bool signsOut = kind == ServerFault::unauthorized;
        RealtimeFaults r;
        QVERIFY(r.connected());
        QVERIFY(r.settled()); // each connection pulls once
        r.server.dropWebSockets();
        QCOMPARE(r.reconnectDelay(), 1);
        r.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        QVERIFY(r.connected());
        QVERIFY(processEventsUntil([&] { return r.ledgerRequests() == 2; }));
        QVERIFY(r.settled());
        const int connectionPulls = r.ledgerRequests();
        r.ledger = {record(1, QStringLiteral("B"), 10000)};

        // Two events at once: the second waits for the first one's pull.
        r.inject(kind, refreshWorks, "GET", kLedgerPath);
        const QString event =
            ledgerEvent(QStringLiteral("status_updated"), QStringLiteral("B"), QStringLiteral("S"), 1);
        const QString next =
            ledgerEvent(QStringLiteral("transaction_synced"), QStringLiteral("B"), QStringLiteral("S"), 1);
        QVERIFY(r.send(QStringList{event, next}));
        QVERIFY(r.pulled(connectionPulls));
        if (!signsOut) QVERIFY(r.pulled(connectionPulls + sends));
        QCOMPARE(r.ledgerRequests(), connectionPulls + (signsOut ? sends : sends + 1));
        QCOMPARE(session(r), sessionAfter(kind));
        QVERIFY(r.transactions().isEmpty());
        if (signsOut) {
            QVERIFY(processEventsUntil([&] { return !r.realtime()->client(); }));
            QVERIFY(processEventsUntil(
                [&] { return !r.peer() || r.peer()->state() == QAbstractSocket::UnconnectedState; }));
            QVERIFY(!r.realtime()->connectedHash());
            QVERIFY(r.notices.isEmpty());
            const qsizetype requests = r.server.requests().size();
            r.clock.advance(std::chrono::seconds(300));
            processEventsFor(20);
            QVERIFY(!r.realtime()->isReconnectScheduled());
            QCOMPARE(r.server.requests().size(), requests);
            QCOMPARE(r.handshakes(), 2);
        } else {
            QCOMPARE(r.notices, (QStringList{RealtimeTexts::statusUpdated, RealtimeTexts::transactionSynced}));
            QCOMPARE(r.realtime()->connectedHash(), std::optional<QString>(QStringLiteral("B")));
            QCOMPARE(r.handshakes(), 2);
        }

        r.clearFaults();
        QVERIFY(r.connected());
        QVERIFY(r.settled()); // a new connection pulls the row at once
        QCOMPARE(r.handshakes(), signsOut ? 3 : 2);
        QVERIFY(r.server.webSocketHandshakes()
                    .last()
                    .header("Sec-WebSocket-Protocol")
                    .endsWith(signsOut ? QByteArrayLiteral(", tok-B2") : QByteArrayLiteral(", tok-B")));
        const int pullsBefore = r.ledgerRequests();
        const QStringList noticesBefore = r.notices;
        QVERIFY(r.send(event));
        QVERIFY(r.pulled(pullsBefore));
        QCOMPARE(r.transactions().size(), 1);
        QCOMPARE(r.notices, noticesBefore + QStringList{RealtimeTexts::statusUpdated});
        QVERIFY(r.send(event));
        QVERIFY(r.pulled(pullsBefore + 1));
        QCOMPARE(r.ledgerRequests(), pullsBefore + 2);
        QCOMPARE(r.transactions().size(), 1);
        QCOMPARE(r.installmentsOf(r.transactions().constFirst().id).size(), 1);
        QCOMPARE(session(r), sessionAfter(kind).replace(QStringLiteral("signed out"), QStringLiteral("signed in")));
    }
    // A handshake refused with a 401 goes past the token stage: the service neither refreshes
    // nor signs out, it tries again on its back-off with the stored token, and the token a
    // refresh elsewhere stores meanwhile opens the next connection.
    void aRefusedHandshakeTriesAgainWithTheRefreshedToken() {
        RealtimeFaults r;
        r.server.rejectWebSockets(401);
        QCOMPARE(r.reconnectDelay(), 1);
        r.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return r.handshakes() == 2; }));
        QCOMPARE(r.reconnectDelay(), 2);
        QCOMPARE(session(r), sessionAfter(ServerFault::none));
        QVERIFY(r.server.webSocketHandshakes().isEmpty());

        r.server.injectFault(ServerFault::unauthorized, "GET", kLedgerPath, 1);
        QCOMPARE(awaitTask(r.ledgerService->pullAndMerge()), 0);
        QCOMPARE(session(r), QStringLiteral("signed in, 1 refresh, sent to []"));
        r.server.rejectWebSockets(0);
        r.clock.advance(std::chrono::seconds(2));
        QVERIFY(r.connected());
        QCOMPARE(r.handshakes(), 3);
        QVERIFY(r.server.webSocketHandshakes().last().header("Sec-WebSocket-Protocol").endsWith(", access-2"));
    }
};

TESSARO_TEST(ServerFaultsTest)

#include "server_faults_test.moc"
