// A full sync, a ledger push and a payment declaration through every fault the stand-in
// server can inject: nothing local is lost or doubled, nothing is sent twice, the user reads
// the right text, nothing stays running, and the same step succeeds once the fault is gone.

#include "full_sync_fixture.h"
#include "support/test_registry.h"

#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/interceptors/error_handler.h"

#include <QSet>
#include <QTest>

using namespace synctest;

namespace {

const QString kPaymentPath = QStringLiteral("/api/v1/sync/ledger/installments/payment");

// What one attempt of a step came to: its failure's text for the user, or empty.
struct Attempt {
    bool failed = false;
    QString text;
};

// A full-sync fixture whose client translates errors as the application's does, and whose
// ledger takes pushes as the server does (one record per local id and counterparty).
struct FaultFixture : FullSyncFixture {
    FaultFixture() {
        client->setInterceptors({std::make_shared<ErrorHandlerInterceptor>()});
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
                {QStringLiteral("payment"),
                 payment(77, body.value(QStringLiteral("installment_number")).toInt(),
                         qint64(body.value(QStringLiteral("amount_rials")).toDouble()))}});
        });
    }

    // Injects a fault, remembering which requests hang.
    void inject(ServerFault fault, const QByteArray &method = "*", const QString &path = QStringLiteral("*")) {
        server.injectFault(fault, method, path);
        if (fault == ServerFault::hang) hanging = {method, path};
    }
    void clearFaults() {
        server.clearFaults();
        hanging.reset();
    }
    int hungRequests() const { return hanging ? server.countOf(hanging->second, hanging->first) : 0; }

    // Runs a step to its end. Each request that hangs waits out its reply's time-out on the
    // manual clock (the receive limit, 30 s, re-armed once the request is out); the clock
    // moves for nothing else, so an answered request never times out here.
    template<typename T>
    Attempt attempt(QCoro::Task<T> task) {
        auto outcome = std::make_shared<async_detail::Outcome<T>>();
        async_detail::driveInto<T>(std::move(task), outcome);
        int timedOut = 0;
        for (int round = 0; hanging && !outcome->done && round < 20; ++round) {
            processEventsUntil([&] {
                const auto deadline = clock.nextDeadline();
                return outcome->done || (hungRequests() > timedOut && deadline && *deadline >= clock.now().addSecs(30));
            }, 10000);
            if (!outcome->done && hungRequests() > timedOut) {
                clock.advance(std::chrono::seconds(31));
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
        for (const auto &row : transactions()) out << row.counterpartyHash + u':' + row.status;
        out.sort();
        return out;
    }
    // How many rows hold the same installment (transaction, number) or payment more than once.
    int doubledChildren() {
        QSet<QPair<qint64, qint64>> installments;
        int doubled = 0;
        for (const auto &i : db.localInstallments().select()) {
            const QPair<qint64, qint64> key(i.transactionId, i.installmentNumber);
            if (installments.contains(key)) ++doubled;
            installments.insert(key);
        }
        QSet<QPair<qint64, qint64>> payments;
        for (const auto &p : db.localInstallmentPayments().select()) {
            const QPair<qint64, qint64> key(p.transactionId, p.installmentNumber);
            if (payments.contains(key)) ++doubled;
            payments.insert(key);
        }
        return doubled;
    }
    int pushes() const { return server.countOf(kLedgerPath, "POST"); }

    std::optional<QPair<QByteArray, QString>> hanging;
};

Transaction transactionFor(const QString &counterparty, double amountToman) {
    Transaction tx;
    tx.type = TransactionType::credit;
    tx.amount = amountToman;
    tx.counterpartyHash = counterparty;
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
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

// The faults, with the text a failed write shows for each. A 200 whose body cannot be read
// counts as failed: the write stays pending and the user is asked to try again.
void faultRows() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    QTest::newRow("500") << int(ServerFault::internalError) << ErrorTexts::generic();
    QTest::newRow("502") << int(ServerFault::badGateway) << ErrorTexts::generic();
    QTest::newRow("503") << int(ServerFault::serviceUnavailable) << ErrorTexts::generic();
    QTest::newRow("401 to everything") << int(ServerFault::unauthorized) << ErrorTexts::authenticationFailed();
    QTest::newRow("hang past the time-out") << int(ServerFault::hang) << ErrorTexts::requestTimedOut();
    QTest::newRow("closed mid-body") << int(ServerFault::closeMidBody) << ErrorTexts::connection();
    QTest::newRow("malformed JSON") << int(ServerFault::malformedJson) << ErrorTexts::generic();
    QTest::newRow("truncated JSON") << int(ServerFault::truncatedJson) << ErrorTexts::generic();
}

} // namespace

class ServerFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void ledgerPushThroughEachFault_data() { faultRows(); }
    void ledgerPushThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(QString, text);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"));
        f.inject(kind, "POST", kLedgerPath);

        const Attempt first = f.attempt(f.ledgerService->pushTransaction(transactionFor(QStringLiteral("B"), 100), row));
        QCOMPARE(first.text, text);
        QCOMPARE(f.pushes(), 1);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:pending")});

        f.clearFaults();
        const Attempt retry = f.attempt(f.ledgerService->pushTransaction(transactionFor(QStringLiteral("B"), 100), row));
        QCOMPARE(retry.text, QString());
        QCOMPARE(f.pushes(), 2);
        QCOMPARE(f.rows(), QStringList{QStringLiteral("B:synced")});
        QCOMPARE(f.installmentsOf(row).size(), 1);
        // The server files the transaction once, however often it heard of it.
        QCOMPARE(f.ledger.size(), 1);
    }

    void paymentDeclarationThroughEachFault_data() { faultRows(); }
    void paymentDeclarationThroughEachFault() {
        QFETCH(int, fault);
        QFETCH(QString, text);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.inject(kind, "POST", kPaymentPath);

        const Attempt first = f.attempt(f.ledgerService->recordInstallmentPayment(paymentRequest()));
        QCOMPARE(first.text, text);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        f.clearFaults();
        const auto record = awaitTask(f.ledgerService->recordInstallmentPayment(paymentRequest()));
        QVERIFY(record);
        QCOMPARE(record->installmentNumber, 1);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
    }

    void fullSyncThroughEachFault_data() { faultRows(); }
    void fullSyncThroughEachFault() {
        QFETCH(int, fault);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.addRelations(2);
        f.ledger.append(record(1, QStringLiteral("B1"), 100000,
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
        f.inject(kind);
        const Attempt faulty = f.attempt(f.coordinator->runFullSync(true));
        // A full sync absorbs the server's failures: nothing to show, nothing lost or doubled.
        QCOMPARE(faulty.text, QString());
        QCOMPARE(f.pushes(), pushesBefore + 1);
        const QStringList afterFault = f.rows();
        QCOMPARE(afterFault.size(), before.size());
        QVERIFY(afterFault.contains(QStringLiteral("B1:synced")));
        QCOMPARE(f.doubledChildren(), 0);

        // Nothing stays running: the next sync starts afresh and brings everything.
        f.clearFaults();
        const int requestsBefore = f.server.requests().size();
        QCOMPARE(f.attempt(f.coordinator->runFullSync(true)).text, QString());
        QVERIFY(f.server.requests().size() > requestsBefore);
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("B1:synced"), QStringLiteral("B2:synced"), QStringLiteral("B3:synced")}));
        QCOMPARE(f.doubledChildren(), 0);
        const auto paidRow = f.transactions().constFirst();
        QCOMPARE(f.paymentsOf(paidRow.id).size(), 1);
        QCOMPARE(f.installmentsOf(paidRow.id).size(), 2);
        // Each pending row went to the server once per sync that reached it.
        QCOMPARE(f.pushes(), pushesBefore + 2);
    }

    // Only the push fails; the pull that follows lists the same counterparty without the
    // row that did not get through, which must stay (and be pushed by the next sync).
    void fullSyncWhosePushFailsKeepsTheUnpushedRow_data() { faultRows(); }
    void fullSyncWhosePushFailsKeepsTheUnpushedRow() {
        QFETCH(int, fault);
        const auto kind = ServerFault(fault);
        FaultFixture f;
        f.ledger.append(record(9, QStringLiteral("B2"), 4000));
        const qint64 row = f.addLocal(QStringLiteral("B2"), QStringLiteral("pending"), 500);
        f.inject(kind, "POST", kLedgerPath);
        QCOMPARE(f.attempt(f.coordinator->runFullSync()).text, QString());
        QCOMPARE(f.pushes(), 1);
        // A push whose answer was lost may have reached the server: the pull then marks it synced.
        const bool reachedServer = f.ledger.size() == 2;
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("B2:") + (reachedServer ? QStringLiteral("synced") : QStringLiteral("pending")),
                                        QStringLiteral("B2:synced")}));
        QVERIFY(f.transaction(row));
        QCOMPARE(f.installmentsOf(row).size(), 1);
        QCOMPARE(f.doubledChildren(), 0);

        f.clearFaults();
        QCOMPARE(f.attempt(f.coordinator->runFullSync()).text, QString());
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("B2:synced"), QStringLiteral("B2:synced")}));
        QCOMPARE(f.pushes(), reachedServer ? 1 : 2);
        QCOMPARE(f.ledger.size(), 2);
    }
};

TESSARO_TEST(ServerFaultsTest)

#include "server_faults_test.moc"
