// Pushes of local transactions to the server's ledger.

#include "support/test_registry.h"
#include "sync_test_support.h"

#include "core/async/detached.h"
#include "core/network/network_error.h"
#include "core/network/request_options.h"
#include "core/sync/ledger_push_lane.h"
#include "core/sync/ledger_record_identity.h"

#include <QTest>

#include <chrono>

using namespace synctest;

namespace {

// A transaction of buyer "B" dated 5 March 2024, 10:00 Tehran (06:30 UTC).
Transaction transactionOf(double amountToman, QList<Installment> installments = {}) {
    Transaction tx;
    tx.type = TransactionType::credit;
    tx.amount = amountToman;
    tx.counterpartyHash = QStringLiteral("B");
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    tx.installments = std::move(installments);
    return tx;
}

Installment installmentOf(int number, double amount, InstallmentStatus status) {
    Installment i;
    i.number = number;
    i.amount = amount;
    i.dueDate = QDateTime(QDate(2024, 4, 5), QTime(10, 0));
    i.status = status;
    return i;
}

qint64 pushedLocalIdOf(const RecordedRequest &request) {
    return request.json().toObject().value(QStringLiteral("local_id")).toInteger();
}

QList<qint64> pushedLocalIds(const StandInServer &server) {
    QList<qint64> ids;
    for (const RecordedRequest &r : server.requestsTo(kLedgerPath, "POST")) ids << pushedLocalIdOf(r);
    return ids;
}

// Takes every push; the one of `slowId` is answered only once the clock has moved 5 s on.
void answerPushesSlowlyFor(StandInServer &server, qint64 slowId) {
    server.on("POST", kLedgerPath, [slowId](const RecordedRequest &r) {
        const ScriptedResponse taken =
            ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        return pushedLocalIdOf(r) == slowId ? taken.after(std::chrono::seconds(5)) : taken;
    });
}

// The push loops run detached, so that the test can act while they wait for the server.
QCoro::Task<void> pushPendingInto(LedgerSyncService *service, bool *done) {
    auto pushing = service->pushAllPending();
    co_await std::move(pushing);
    *done = true;
}

QCoro::Task<void> pushPendingUntilStopped(LedgerSyncService *service, std::shared_ptr<CancelToken> stop, bool *done) {
    auto pushing = service->pushAllPending(std::move(stop));
    co_await std::move(pushing);
    *done = true;
}

QCoro::Task<void> pushImportedInto(LedgerSyncService *service, QList<qint64> ids,
                                   std::optional<LedgerSyncService::ImportedPush> *into) {
    auto pushing = service->pushImportedTransactions(std::move(ids));
    *into = co_await std::move(pushing);
}

// Asks that the server hold the sale; notes the code of a StateError it ends with.
QCoro::Task<void> ensureOnServerInto(LedgerSyncService *service, Transaction sale, qint64 localId, QString *refusal,
                                     bool *done) {
    try {
        auto ensuring = service->ensureLedgerTransaction(std::move(sale), localId);
        co_await std::move(ensuring);
    } catch (const StateError &error) {
        *refusal = error.code();
    }
    *done = true;
}

QCoro::Task<void> pushOneInto(LedgerSyncService *service, Transaction sale, qint64 localId, bool *done) {
    try {
        auto pushing = service->pushTransaction(std::move(sale), localId, QStringLiteral("synced"));
        co_await std::move(pushing);
    } catch (...) {
    }
    *done = true;
}

// Takes every push and answers it once the clock has moved a second on.
void answerPushesInASecond(StandInServer &server) {
    server.on("POST", kLedgerPath,
              ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201)
                  .after(std::chrono::seconds(1)));
}

int postsOf(const StandInServer &server, qint64 localId) { return int(pushedLocalIds(server).count(localId)); }

QString copyPathOf(qint64 localId) { return kLedgerPath + QLatin1Char('/') + QString::number(localId); }

// A ledger that files the first push 45 s after it came when `filed` (never otherwise), its
// answer lost to the client (held past the receive limit when `timesOut`), and files and
// answers later pushes at once.
void fileTheFirstPushLate(LedgerFixture &f, bool filed, bool timesOut = false) {
    const auto filing = std::make_shared<QList<QPair<QDateTime, QJsonObject>>>();
    f.server.on("POST", kLedgerPath, [&f, filing, filed, timesOut](const RecordedRequest &r) {
        const bool first = f.server.countOf(kLedgerPath, "POST") == 1;
        const QJsonObject kept = record(pushedLocalIdOf(r), QStringLiteral("B"), 10000);
        if (!first)
            f.ledger.append(kept);
        else if (filed)
            filing->append({f.clock.now().addSecs(45), kept});
        const ScriptedResponse taken = ScriptedResponse::json(QJsonObject{}, 201);
        return first && timesOut ? taken.after(std::chrono::minutes(5)) : taken;
    });
    QObject::connect(&f.server, &StandInServer::requestReceived, &f.server, [&f, filing] {
        while (!filing->isEmpty() && filing->first().first <= f.clock.now())
            f.ledger.append(filing->takeFirst().second);
    });
}

// A "not found" page of something in front of the API, not the API's own answer.
ScriptedResponse proxyNotFoundPage() {
    return ScriptedResponse::text("<html><body><h1>404 Not Found</h1></body></html>", 404, "text/html");
}

// A walk of every pending row pushes the sale `localId` and gets no answer to go by: the
// connection closes before the answer ("closed"), none comes within the receive limit ("timed
// out"), or the walk is stopped while it waits ("stopped"). The server keeps that push in its
// ledger (`kept`), filed under the buyer `filedUnder`, or not; later pushes are taken and kept
// alike.
void loseAWalksPush(LedgerFixture &f, qint64 localId, const QString &lost, bool kept,
                    const QString &filedUnder = QStringLiteral("B")) {
    const bool answered = lost == QLatin1String("closed");
    f.server.on("POST", kLedgerPath, [ledger = &f.ledger, kept, answered, filedUnder](const RecordedRequest &r) {
        if (kept) ledger->append(record(pushedLocalIdOf(r), filedUnder, 10000));
        const ScriptedResponse taken = ScriptedResponse::json(QJsonObject{}, 201);
        return answered ? taken : taken.after(std::chrono::minutes(5));
    });
    if (answered) f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kLedgerPath, 1);
    const auto stop = std::make_shared<CancelToken>();
    bool done = false;
    runDetached(pushPendingUntilStopped(f.service.get(), stop, &done), QStringLiteral("walk"));
    QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));
    if (lost == QLatin1String("stopped")) stop->cancel();
    if (lost == QLatin1String("timed out")) {
        // Once the request is out, its receive limit (30 s) is the nearest deadline.
        QVERIFY(processEventsUntil([&] {
            const std::optional<QDateTime> deadline = f.clock.nextDeadline();
            return deadline && *deadline >= f.clock.now().addSecs(30);
        }));
        f.clock.advance(std::chrono::seconds(31));
    }
    QVERIFY(processEventsUntil([&] { return done; }));
    QCOMPARE(f.transaction(localId)->status, QStringLiteral("pending"));
    QCOMPARE(pushedLocalIds(f.server), QList<qint64>{localId});
    f.server.on("POST", kLedgerPath, [ledger = &f.ledger, filedUnder](const RecordedRequest &r) {
        ledger->append(record(pushedLocalIdOf(r), filedUnder, 10000));
        return ScriptedResponse::json(QJsonObject{}, 201);
    });
}

// An answer with status 200 that is not the API's: a page of something in front of it.
ScriptedResponse proxyPageWith200() {
    return ScriptedResponse::text("<html><body><h1>Please wait</h1></body></html>", 200, "text/html");
}

} // namespace

class LedgerPushTest : public QObject {
    Q_OBJECT
private slots:
    void pushBodyFollowsTheWireKeyForKey_data() {
        QTest::addColumn<double>("toman");
        QTest::addColumn<QString>("rials");
        QTest::newRow("tenths of a toman") << 12345.6 << QStringLiteral("123456");
        QTest::newRow("half a rial rounds up") << 0.05 << QStringLiteral("1");
        QTest::newRow("whole") << 1000.0 << QStringLiteral("10000");
    }
    void pushBodyFollowsTheWireKeyForKey() {
        QFETCH(double, toman);
        QFETCH(QString, rials);
        LedgerFixture f;
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"));
        const auto outcome = awaitTask(f.service->pushTransaction(transactionOf(toman), row));
        QCOMPARE(outcome, LedgerSyncService::PushOutcome::pushed);
        const QString date = QStringLiteral("2024-03-05T06:30:00.000Z");
        const QString expected =
            QStringLiteral(
                "{\"local_id\":%1,\"counterparty_hash\":\"B\",\"type\":\"credit\",\"business_type\":\"goods\","
                "\"line_items\":[],\"amount_rials\":%2,\"description\":\"\",\"transaction_date\":\"%3\","
                "\"status\":\"pending\",\"installments\":[{\"number\":1,\"amount_rials\":%2,"
                "\"due_date\":\"%3\",\"status\":\"pending\"}]}")
                .arg(row)
                .arg(rials, date);
        QCOMPARE(QString::fromUtf8(f.server.requestsTo(kLedgerPath, "POST").value(0).body), expected);
        // A pending transaction is on the server now.
        QCOMPARE(f.transaction(row)->status, QStringLiteral("synced"));
    }

    void installmentsCarryTheServersStatusTexts() {
        LedgerFixture f;
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}));
        Transaction tx = transactionOf(300, {installmentOf(1, 100, InstallmentStatus::paid),
                                             installmentOf(2, 100, InstallmentStatus::awaitingApproval),
                                             installmentOf(3, 100.05, InstallmentStatus::pending)});
        tx.status = TransactionStatus::queued;
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("queued"));
        awaitTask(f.service->pushTransaction(tx, row));
        const QJsonObject body = f.server.requestsTo(kLedgerPath, "POST").value(0).json().toObject();
        QCOMPARE(body.value(QStringLiteral("status")).toString(), QStringLiteral("queued"));
        const QJsonArray installments = body.value(QStringLiteral("installments")).toArray();
        QStringList statuses;
        for (const QJsonValue &v : installments) statuses << v.toObject().value(QStringLiteral("status")).toString();
        QCOMPARE(statuses,
                 (QStringList{QStringLiteral("confirmed"), QStringLiteral("declared"), QStringLiteral("pending")}));
        QCOMPARE(installments.at(2).toObject().value(QStringLiteral("amount_rials")).toInteger(), 1001);
        QCOMPARE(f.transaction(row)->status, QStringLiteral("queued"));
    }

    void refusedPushesLeaveTheRowAndTheCaches() {
        LedgerFixture f;
        f.ledger.append(record(1, QStringLiteral("B"), 1000));
        awaitTask(f.service->listTransactionsForUi());
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 40);
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 402));
        QVERIFY_THROWS_EXCEPTION(InsufficientBalanceException,
                                 awaitTask(f.service->pushTransaction(transactionOf(10), row)));
        QCOMPARE(f.transaction(row)->status, QStringLiteral("pending"));
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 500));
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(f.service->pushTransaction(transactionOf(10), row)));
        QCOMPARE(f.transaction(row)->status, QStringLiteral("pending"));
        // The cached list still answers.
        awaitTask(f.service->listTransactionsForUi());
        QCOMPARE(f.ledgerRequests(), 1);
    }

    void acceptedAndQueuedIsNotAFailure() {
        LedgerFixture f;
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 202));
        const qint64 row = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"));
        const auto outcome = awaitTask(f.service->pushTransaction(transactionOf(10), row));
        QCOMPARE(outcome, LedgerSyncService::PushOutcome::queued);
        QVERIFY(f.transaction(row));
        QCOMPARE(f.transaction(row)->status, QStringLiteral("queued"));
        QCOMPARE(f.installmentsOf(row).size(), 1);
    }

    void pushAllPendingSendsOnlyLocalRowsAndSkipsFailures() {
        LedgerFixture f;
        QJsonObject fromServer = record(7, QStringLiteral("C"), 5000);
        fromServer.insert(QStringLiteral("status"), QStringLiteral("pending"));
        f.ledger.append(fromServer);
        f.pull();
        QCOMPARE(f.transaction(7)->status, QStringLiteral("pending"));
        const qint64 first = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 20);
        const QDateTime now = f.clock.now();
        auto broken =
            LocalTransactionsCompanion::insert(QStringLiteral("debit"), 30, QStringLiteral("B"), now, now, now);
        broken.status = QStringLiteral("queued");
        broken.lineItemsJson = QStringLiteral("not json");
        broken.id = 21;
        const qint64 second = f.db.localTransactions().insert(broken);
        f.addLocal(QStringLiteral("B"), QStringLiteral("synced"), 22);
        f.server.on("POST", kLedgerPath, [](const RecordedRequest &r) {
            const qint64 id = r.json().toObject().value(QStringLiteral("local_id")).toInteger();
            return ScriptedResponse::json(QJsonObject{}, id == 20 ? 500 : 200);
        });
        awaitTask(f.service->pushAllPending());
        const auto pushes = f.server.requestsTo(kLedgerPath, "POST");
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(pushes.at(0).json().toObject().value(QStringLiteral("local_id")).toInteger(), first);
        const QJsonObject pushed = pushes.at(1).json().toObject();
        QCOMPARE(pushed.value(QStringLiteral("local_id")).toInteger(), second);
        QCOMPARE(pushed.value(QStringLiteral("line_items")).toArray().size(), 0);
        QCOMPARE(f.transaction(first)->status, QStringLiteral("pending"));
        QCOMPARE(f.transaction(second)->status, QStringLiteral("queued"));
    }

    void paymentBodyAndAnswer() {
        LedgerFixture f;
        const QString path = QStringLiteral("/api/v1/sync/ledger/installments/payment");
        f.server.on("POST", path,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), payment(9, 2, 5000)}}));
        LedgerSyncService::PaymentRequest request;
        request.amountRials = 5000;
        request.counterpartyHash = QStringLiteral("B");
        request.installmentNumber = 2;
        request.localId = 4;
        request.paidAt = QDateTime(QDate(2024, 3, 10), QTime(12, 30));
        request.paymentMethod = QStringLiteral("cash");
        request.trackingNumber = QStringLiteral("TR-9");
        const auto record = awaitTask(f.service->recordInstallmentPayment(request));
        QVERIFY(record);
        QCOMPARE(
            QString::fromUtf8(f.server.requestsTo(path, "POST").value(0).body),
            QStringLiteral("{\"local_id\":4,\"counterparty_hash\":\"B\",\"installment_number\":2,"
                           "\"amount_rials\":5000,\"bank_code\":null,\"payment_method\":\"cash\","
                           "\"tracking_number\":\"TR-9\",\"paid_at\":\"2024-03-10T09:00:00.000Z\",\"note\":null}"));
        // An answer without a payment gives none.
        f.server.on("POST", path, ScriptedResponse::json(QJsonObject{}));
        request.attachmentFileIds = {11, 12};
        QVERIFY(!awaitTask(f.service->recordInstallmentPayment(request)));
        const QJsonObject second = f.server.requestsTo(path, "POST").value(1).json().toObject();
        QCOMPARE(second.value(QStringLiteral("attachment_file_ids")).toArray(), (QJsonArray{11, 12}));
    }

    void metadataNotFoundIsRetriedUnderTheLedgersHash_data() {
        QTest::addColumn<QString>("contactUserHash");
        QTest::addColumn<QStringList>("sentTo");
        QTest::addColumn<bool>("fails");
        QTest::newRow("the ledger knows the contact by its user hash")
            << QStringLiteral("user-7") << QStringList{QStringLiteral("contact-7"), QStringLiteral("user-7")} << false;
        QTest::newRow("no other hash: the 404 reaches the caller")
            << QString() << QStringList{QStringLiteral("contact-7")} << true;
    }
    void metadataNotFoundIsRetriedUnderTheLedgersHash() {
        QFETCH(QString, contactUserHash);
        QFETCH(QStringList, sentTo);
        QFETCH(bool, fails);
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("user-7"), 10000)};
        std::optional<QString> userHash;
        if (!contactUserHash.isEmpty()) userHash = contactUserHash;
        awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(
            QStringLiteral("contact-7"), QStringLiteral("x"), QStringLiteral("buyer"), f.clock.now(), userHash)));
        const QString path = QStringLiteral("/api/v1/sync/metadata");
        f.server.on("POST", path, [](const RecordedRequest &r) {
            const bool known =
                r.json().toObject().value(QStringLiteral("counterparty_hash")).toString() == QLatin1String("user-7");
            return ScriptedResponse::json(QJsonObject{}, known ? 200 : 404);
        });
        bool failed = false;
        try {
            awaitTask(f.service->updateTransactionMetadata(QStringLiteral(" contact-7 "), 1,
                                                           QStringLiteral("confirmed"), transactionOf(10)));
        } catch (const NetworkError &error) {
            failed = error.statusCode() == 404;
        }
        QCOMPARE(failed, fails);
        QStringList sent;
        for (const RecordedRequest &r : f.server.requestsTo(path, "POST"))
            sent << r.json().toObject().value(QStringLiteral("counterparty_hash")).toString();
        QCOMPARE(sent, sentTo);
    }

    // A push sends each row as the database holds it when the row's turn comes: a sale
    // removed with its installments while an earlier one waits for its answer (as the pull
    // removes one the server no longer lists) is not sent, not even as one installment of
    // its whole amount.
    void aRowRemovedWhileThePushRunsIsNotSent() {
        LedgerFixture f;
        const qint64 first = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 31);
        const qint64 removed = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 32);
        const qint64 last = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 33);
        answerPushesSlowlyFor(f.server, first);
        bool done = false;
        runDetached(pushPendingInto(f.service.get(), &done), QStringLiteral("push"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));
        f.db.transaction([&] {
            f.db.localInstallmentPayments().deleteWhere(f.db.localInstallmentPayments().transactionId.equals(removed));
            f.db.localInstallments().deleteWhere(f.db.localInstallments().transactionId.equals(removed));
            f.db.localTransactions().deleteWhere(f.db.localTransactions().id.equals(removed));
        });
        f.clock.advance(std::chrono::seconds(5));
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(pushedLocalIds(f.server), (QList<qint64>{first, last}));
        QCOMPARE(f.transaction(first)->status, QStringLiteral("synced"));
        QCOMPARE(f.transaction(last)->status, QStringLiteral("synced"));
        QVERIFY(!f.transaction(removed));
    }

    void aWipeEndsThePushWithNothingMoreSent_data() {
        QTest::addColumn<bool>("imported");
        QTest::newRow("every pending row") << false;
        QTest::newRow("imported rows") << true;
    }
    // The database is emptied while the first of three pushes waits for its answer: that
    // request is aborted at once, nothing more is sent, even once the answer's time has
    // come, and nothing is written back into the emptied tables. Of imported rows, none is
    // left to send later.
    void aWipeEndsThePushWithNothingMoreSent() {
        QFETCH(bool, imported);
        LedgerFixture f;
        const QList<qint64> ids{f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 41),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 42),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 43)};
        answerPushesSlowlyFor(f.server, ids.first());
        bool done = false;
        std::optional<LedgerSyncService::ImportedPush> result;
        if (imported)
            runDetached(pushImportedInto(f.service.get(), ids, &result), QStringLiteral("push"));
        else
            runDetached(pushPendingInto(f.service.get(), &done), QStringLiteral("push"));
        const auto ended = [&] { return imported ? result.has_value() : done; };
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));

        awaitTask(f.db.wipeAllLocalUserData());
        // The clock stands still: the push ends because its request was aborted.
        QVERIFY(processEventsUntil(ended));
        QCOMPARE(f.client->callsInFlight(), 0);
        f.clock.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();
        QCOMPARE(pushedLocalIds(f.server), QList<qint64>{ids.first()});
        QCOMPARE(f.dump(), QString());
        if (imported) {
            QCOMPARE(result->unsent, QList<qint64>());
            QCOMPARE(result->missing, ids);
        }
    }

    // The caller stops the push while the first of three requests waits for its answer: that
    // request is aborted at once, the push ends, and no other request starts, even once the
    // answer's time has come. Every row stays as it was, waiting to be sent.
    void aStoppedPushEndsWithNothingMoreSent() {
        LedgerFixture f;
        const QList<qint64> ids{f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 44),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 45),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 46)};
        answerPushesSlowlyFor(f.server, ids.first());
        const auto stop = std::make_shared<CancelToken>();
        bool done = false;
        runDetached(pushPendingUntilStopped(f.service.get(), stop, &done), QStringLiteral("push"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));

        stop->cancel();
        // The clock stands still: the push ends because its request was aborted.
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(f.client->callsInFlight(), 0);
        f.clock.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();
        QCOMPARE(pushedLocalIds(f.server), QList<qint64>{ids.first()});
        for (const qint64 id : ids) QCOMPARE(f.transaction(id)->status, QStringLiteral("pending"));
    }

    // A payment is recorded on a sale the server may not have yet: while the server is asked
    // for its copy, the user clears the local data. The sale, gone with it, is not sent once
    // the server says it has none.
    void aSaleClearedWhileItsServerCopyIsSoughtIsNotSent() {
        LedgerFixture f;
        const qint64 id = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 51);
        const QString copyPath = kLedgerPath + QLatin1Char('/') + QString::number(id);
        f.server.on("GET", copyPath, ScriptedResponse::json(QJsonObject{}, 404).after(std::chrono::seconds(5)));
        QString refusal;
        bool done = false;
        runDetached(ensureOnServerInto(f.service.get(), transactionOf(10), id, &refusal, &done),
                    QStringLiteral("ensure"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(copyPath, "GET") == 1; }));
        awaitTask(f.db.wipeAllLocalUserData());
        f.clock.advance(std::chrono::seconds(5));
        QVERIFY(processEventsUntil([&] { return done || f.server.countOf(kLedgerPath, "POST") > 0; }));
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 0);
        QVERIFY(done);
        QCOMPARE(refusal, QStringLiteral("local_data_wiped"));
        QCOMPARE(f.dump(), QString());
    }

    void twoPushesOfTheSameSalesSendEachOnce_data() {
        QTest::addColumn<bool>("saved");    // the first push is a new sale's, not a walk of every row
        QTest::addColumn<bool>("restored"); // the second push is a restore's of the rows, not a walk
        QTest::newRow("two walks of every pending row") << false << false;
        QTest::newRow("a new sale's push, then a walk") << true << false;
        QTest::newRow("a walk, then a restore's push of the rows") << false << true;
        QTest::newRow("a new sale's push, then a restore's push") << true << true;
    }
    // A push of the account's sales is under way (the sync's walk, or a new sale's push) when
    // another push of them starts: a walk of every pending row (the unsent-work guard's), or
    // the push of the rows a restore has just written unsent. The server answers in a second.
    // They share the account's push lane: the second waits for the push under way and sends
    // nothing the first one sent, so each sale reaches the server once.
    void twoPushesOfTheSameSalesSendEachOnce() {
        QFETCH(bool, saved);
        QFETCH(bool, restored);
        LedgerFixture f;
        const QList<qint64> ids{f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 71),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 72),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 73)};
        answerPushesInASecond(f.server);
        bool firstDone = false;
        if (saved)
            runDetached(pushOneInto(f.service.get(), transactionOf(10), ids.last(), &firstDone),
                        QStringLiteral("save"));
        else
            runDetached(pushPendingInto(f.service.get(), &firstDone), QStringLiteral("sync"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));
        bool secondDone = false;
        std::optional<LedgerSyncService::ImportedPush> imported;
        if (restored)
            runDetached(pushImportedInto(f.service.get(), ids, &imported), QStringLiteral("restore"));
        else
            runDetached(pushPendingInto(f.service.get(), &secondDone), QStringLiteral("guard"));
        const auto bothDone = [&] {
            secondDone = secondDone || imported.has_value();
            return firstDone && secondDone;
        };
        for (int second = 0; second < 10 && !bothDone(); ++second) {
            const int before = f.server.countOf(kLedgerPath, "POST");
            f.clock.advance(std::chrono::seconds(1));
            processEventsUntil([&] { return bothDone() || f.server.countOf(kLedgerPath, "POST") > before; });
        }
        QVERIFY(bothDone());
        const QList<qint64> pushed = pushedLocalIds(f.server);
        QCOMPARE(QSet<qint64>(pushed.begin(), pushed.end()), QSet<qint64>(ids.begin(), ids.end()));
        QCOMPARE(pushed.size(), ids.size());
        for (const qint64 id : ids) QCOMPARE(f.transaction(id)->status, QStringLiteral("synced"));
        // What the other push sent counts as sent for the restore: nothing is left to send.
        if (restored) QCOMPARE(*imported, LedgerSyncService::ImportedPush{});
    }

    // The lane of the account is stopped while a walk's first push waits for its answer: that
    // request is aborted at once, and nothing is sent while the stop holds, whoever asks (a
    // walk, a single push). Once it is released, pushes go again.
    void aStoppedLaneSendsNothingUntilReleased() {
        LedgerFixture f;
        const QList<qint64> ids{f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 81),
                                f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 82)};
        answerPushesSlowlyFor(f.server, ids.first());
        bool done = false;
        runDetached(pushPendingInto(f.service.get(), &done), QStringLiteral("sync"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));

        std::shared_ptr<void> stop = LedgerPushLane::of(&f.db).stop();
        // The clock stands still: the walk ends because its request was aborted.
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(f.client->callsInFlight(), 0);
        QCOMPARE(stateErrorOf(f.service->pushTransaction(transactionOf(10), ids.last())),
                 QStringLiteral("push_stopped"));
        awaitTask(f.service->pushAllPending());
        f.clock.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();
        QCOMPARE(pushedLocalIds(f.server), QList<qint64>{ids.first()});
        for (const qint64 id : ids) QCOMPARE(f.transaction(id)->status, QStringLiteral("pending"));

        stop.reset();
        awaitTask(f.service->pushTransaction(transactionOf(10), ids.last()));
        QCOMPARE(pushedLocalIds(f.server), (QList<qint64>{ids.first(), ids.last()}));
        QCOMPARE(f.transaction(ids.last())->status, QStringLiteral("synced"));
    }

    void aSaleIsPushedOnlyOnTheServersWordThatItLacksIt_data() {
        QTest::addColumn<bool>("listFails"); // the server's list cannot be read
        QTest::addColumn<QString>("copy");   // how the server answers the read of the sale's copy
        QTest::addColumn<bool>("pushed");
        QTest::newRow("held") << false << QStringLiteral("held") << false;
        QTest::newRow("an answer without the sale") << false << QStringLiteral("none") << true;
        QTest::newRow("404") << false << QStringLiteral("404") << true;
        QTest::newRow("a proxy's 404 page") << false << QStringLiteral("page 404") << false;
        QTest::newRow("a page with 200") << false << QStringLiteral("page 200") << false;
        QTest::newRow("500") << false << QStringLiteral("500") << false;
        QTest::newRow("closed before the answer") << false << QStringLiteral("closed") << false;
        QTest::newRow("list unreadable, held under the hash given") << true << QStringLiteral("held") << false;
        QTest::newRow("list unreadable, not under the hash given") << true << QStringLiteral("none") << false;
    }
    // Making sure the server holds a sale before a payment is recorded on it: only the
    // server's own word that it does not hold it (an answer without it, a 404) sends it. A
    // read that failed says nothing: its error reaches the caller and nothing is sent; so
    // does a failed read of the server's list, without which "not under this hash" does not
    // say "not held" (the sale may be filed under the contact's user hash).
    void aSaleIsPushedOnlyOnTheServersWordThatItLacksIt() {
        QFETCH(bool, listFails);
        QFETCH(QString, copy);
        QFETCH(bool, pushed);
        LedgerFixture f;
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 201));
        const qint64 id = f.addLocal(QStringLiteral("B"), QStringLiteral("synced"), 91);
        const QString copyPath = kLedgerPath + QLatin1Char('/') + QString::number(id);
        if (copy == QLatin1String("held")) f.ledger.append(record(id, QStringLiteral("B"), 100));
        if (copy == QLatin1String("404")) f.server.on("GET", copyPath, ScriptedResponse::json(QJsonObject{}, 404));
        if (copy == QLatin1String("page 404")) f.server.enqueue("GET", copyPath, proxyNotFoundPage());
        if (copy == QLatin1String("page 200")) f.server.enqueue("GET", copyPath, proxyPageWith200());
        if (copy == QLatin1String("500")) f.server.injectFault(ServerFault::internalError, "GET", copyPath);
        if (copy == QLatin1String("closed")) f.server.injectFault(ServerFault::closeBeforeAnswer, "GET", copyPath);
        if (listFails) f.server.injectFault(ServerFault::internalError, "GET", kLedgerPath);

        bool failed = false;
        QString hash;
        try {
            hash = awaitTask(f.service->ensureLedgerTransaction(transactionOf(10), id));
        } catch (const NetworkError &) {
            failed = true;
        } catch (const TypeError &) {
            failed = true; // an answer that is not the API's
        }
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), pushed ? 1 : 0);
        QCOMPARE(failed, !pushed && copy != QLatin1String("held"));
        if (!failed) QCOMPARE(hash, QStringLiteral("B"));
        QCOMPARE(f.transaction(id)->status, QStringLiteral("synced"));
    }

    void aSaleWhosePushLostItsAnswerIsSentAgainOnlyOnTheServersWord_data() {
        QTest::addColumn<QString>("lost");   // how the first walk's push lost its answer
        QTest::addColumn<bool>("kept");      // whether the server kept that push
        QTest::addColumn<QString>("read");   // how the server answers the next walk's read of the sale
        QTest::addColumn<int>("posts");      // pushes of the sale the server has received after the next walk
        QTest::addColumn<QString>("status"); // the row's status after the next walk
        const QString synced = QStringLiteral("synced");
        const QString pending = QStringLiteral("pending");
        const QString closed = QStringLiteral("closed");
        const QString timedOut = QStringLiteral("timed out");
        const QString stopped = QStringLiteral("stopped");
        const QString answers = QStringLiteral("answers");
        QTest::newRow("closed before the answer, held") << closed << true << answers << 1 << synced;
        QTest::newRow("closed before the answer, not held") << closed << false << answers << 2 << synced;
        QTest::newRow("timed out, held") << timedOut << true << answers << 1 << synced;
        QTest::newRow("timed out, not held") << timedOut << false << answers << 2 << synced;
        QTest::newRow("stopped while it waited, held") << stopped << true << answers << 1 << synced;
        QTest::newRow("stopped while it waited, not held") << stopped << false << answers << 2 << synced;
        QTest::newRow("not held, a 404") << closed << false << QStringLiteral("404") << 2 << synced;
        QTest::newRow("a proxy's 404 page") << closed << true << QStringLiteral("page 404") << 1 << pending;
        QTest::newRow("a page with 200, held") << closed << true << QStringLiteral("page 200") << 1 << pending;
        QTest::newRow("a page with 200, not held") << closed << false << QStringLiteral("page 200") << 1 << pending;
        QTest::newRow("the read fails with a 500") << closed << true << QStringLiteral("500") << 1 << pending;
        QTest::newRow("the read loses its answer too") << closed << true << closed << 1 << pending;
    }
    // A walk of every pending row (the full sync's, the unsent-work guard's) pushes a sale and
    // gets no answer to go by. Against a server that replaces a record on a second push, a
    // resend would undo whatever happened to the sale since (the buyer's acknowledgment), so
    // the next walk asks the server first: held, the sale is not sent again and its row reads
    // synced; on the server's own word that it does not hold it, it is sent once more. A read
    // that fails says nothing: the sale is not sent and stays pending, the walk goes on with
    // the next sale, and a later walk asks again.
    void aSaleWhosePushLostItsAnswerIsSentAgainOnlyOnTheServersWord() {
        QFETCH(QString, lost);
        QFETCH(bool, kept);
        QFETCH(QString, read);
        QFETCH(int, posts);
        QFETCH(QString, status);
        LedgerFixture f;
        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 101);
        loseAWalksPush(f, sale, lost, kept);
        if (QTest::currentTestFailed()) return;

        const QString copyPath = copyPathOf(sale);
        if (read == QLatin1String("404")) f.server.on("GET", copyPath, ScriptedResponse::json(QJsonObject{}, 404));
        if (read == QLatin1String("page 404")) f.server.enqueue("GET", copyPath, proxyNotFoundPage());
        if (read == QLatin1String("page 200")) f.server.enqueue("GET", copyPath, proxyPageWith200());
        if (read == QLatin1String("500")) f.server.injectFault(ServerFault::internalError, "GET", copyPath);
        if (read == QLatin1String("closed")) f.server.injectFault(ServerFault::closeBeforeAnswer, "GET", copyPath);
        // Asked once the server has long had the time to file the lost push.
        f.clock.advance(LedgerPushLane::kLostAnswerGrace);
        const qint64 next = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 102);
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), posts);
        QCOMPARE(f.transaction(sale)->status, status);
        QVERIFY(f.server.countOf(copyPath, "GET") >= 1);
        QCOMPARE(postsOf(f.server, next), 1);
        QCOMPARE(f.transaction(next)->status, QStringLiteral("synced"));

        // Once the server can be read, a sale it holds is settled without being sent again;
        // one it does not hold is sent once more.
        f.server.clearFaults();
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), posts + (status == QLatin1String("pending") && !kept ? 1 : 0));
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("synced"));
    }

    void aLostPushIsLookedForUnderEveryHashOfTheBuyer_data() {
        QTest::addColumn<bool>("kept"); // whether the server kept the push whose answer was lost
        QTest::newRow("held under his user hash") << true;
        QTest::newRow("not held") << false;
    }
    // The seller keeps a customer under his national-id hash, and the server files the sales
    // of that customer under his user hash. A walk's push of his sale loses its answer: the
    // next walk asks whether the server holds it under either hash. Held under the user hash,
    // it is not sent again and its row reads synced; only when neither holds it is it sent
    // once more.
    void aLostPushIsLookedForUnderEveryHashOfTheBuyer() {
        QFETCH(bool, kept);
        LedgerFixture f;
        const QString kept7 = QStringLiteral("national-7");
        const QString user7 = QStringLiteral("user-7");
        awaitTask(f.db.contactsDao().upsert(
            ContactsCompanion::insert(kept7, QStringLiteral("x"), QStringLiteral("buyer"), f.clock.now(), user7)));
        const qint64 sale = f.addLocal(kept7, QStringLiteral("pending"), 131);
        loseAWalksPush(f, sale, QStringLiteral("closed"), kept, user7);
        if (QTest::currentTestFailed()) return;
        f.clock.advance(LedgerPushLane::kLostAnswerGrace);
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), kept ? 1 : 2);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("synced"));
        // Asked under each hash only until one of them holds it.
        QStringList askedUnder;
        for (const RecordedRequest &r : f.server.requestsTo(copyPathOf(sale), "GET"))
            askedUnder << r.query.queryItemValue(QStringLiteral("counterparty_hash"), QUrl::FullyDecoded);
        QCOMPARE(askedUnder, (QStringList{kept7, user7}));
        QCOMPARE(f.ledger.size(), 1);
    }

    void aLostAnswerIsNotHeldAgainstANewRowOfTheSameKey_data() {
        QTest::addColumn<bool>("wiped"); // the local data cleared, else the row removed
        QTest::newRow("the row removed") << false;
        QTest::newRow("the local data cleared") << true;
    }
    // What a lost answer left unsettled belongs to its row: once the row is removed, or the
    // database emptied, a new row that takes the same local id and counterparty is another
    // sale, and its push asks nothing (here a question could not be answered).
    void aLostAnswerIsNotHeldAgainstANewRowOfTheSameKey() {
        QFETCH(bool, wiped);
        LedgerFixture f;
        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 111);
        loseAWalksPush(f, sale, QStringLiteral("closed"), true);
        if (QTest::currentTestFailed()) return;
        if (wiped) {
            awaitTask(f.db.wipeAllLocalUserData());
        } else {
            f.db.transaction([&] {
                f.db.localInstallmentPayments().deleteWhere(f.db.localInstallmentPayments().transactionId.equals(sale));
                f.db.localInstallments().deleteWhere(f.db.localInstallments().transactionId.equals(sale));
                f.db.localTransactions().deleteWhere(f.db.localTransactions().id.equals(sale));
            });
        }
        f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), sale);
        f.server.injectFault(ServerFault::internalError, "GET", copyPathOf(sale));
        awaitTask(f.service->pushAllPending());
        QCOMPARE(f.server.countOf(copyPathOf(sale), "GET"), 0);
        QCOMPARE(postsOf(f.server, sale), 2);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("synced"));
    }

    void aPaymentsReadOfTheSaleSettlesWhatALostAnswerLeft_data() {
        QTest::addColumn<bool>("kept");  // whether the server kept the push whose answer was lost
        QTest::addColumn<bool>("later"); // asked once the grace after the loss has passed, else 10 s after
        QTest::newRow("held, asked at once") << true << false;
        QTest::newRow("held, asked later") << true << true;
        QTest::newRow("not held, asked at once") << false << false;
        QTest::newRow("not held, asked later") << false << true;
    }
    // A payment makes sure the server holds the sale after a walk's push of it lost its
    // answer: the read it makes anyway is the question. Held, the sale is not sent and its row
    // reads synced; not held minutes after the loss, it is sent once, and the server is not
    // asked a second time. Not held seconds after the loss, the server may still be filing
    // it: nothing is sent, the payment is told the sale may have been saved, and the row
    // stays pending.
    void aPaymentsReadOfTheSaleSettlesWhatALostAnswerLeft() {
        QFETCH(bool, kept);
        QFETCH(bool, later);
        LedgerFixture f;
        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 121);
        loseAWalksPush(f, sale, QStringLiteral("closed"), kept);
        if (QTest::currentTestFailed()) return;
        f.clock.advance(later ? std::chrono::milliseconds(LedgerPushLane::kLostAnswerGrace)
                              : std::chrono::milliseconds(std::chrono::seconds(10)));
        if (!kept && !later) {
            QCOMPARE(stateErrorOf(f.service->ensureLedgerTransaction(transactionOf(10), sale)),
                     QStringLiteral("sale_may_be_saved"));
            QCOMPARE(postsOf(f.server, sale), 1);
            QCOMPARE(f.transaction(sale)->status, QStringLiteral("pending"));
            return;
        }
        QCOMPARE(awaitTask(f.service->ensureLedgerTransaction(transactionOf(10), sale)), QStringLiteral("B"));
        QCOMPARE(f.server.countOf(copyPathOf(sale), "GET"), 1);
        QCOMPARE(postsOf(f.server, sale), kept ? 1 : 2);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("synced"));
    }

    void aLostPushIsNotSentAgainBeforeTheServerHadTheTimeToFileIt_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("filed"); // the server files the lost push 45 s after it came, or never
        for (const char *loss : {"time-out", "a gateway's 504 page", "closed before the answer"}) {
            QTest::addRow("%s, filed 45 s later", loss) << QString::fromLatin1(loss) << true;
            QTest::addRow("%s, never filed", loss) << QString::fromLatin1(loss) << false;
        }
    }
    // A walk's push of a sale loses its answer while the server is still working on it. A
    // walk soon after finds the server without the sale: not there yet is not never, so
    // nothing is sent, the row stays pending and the walk goes on with the next sale. A walk
    // minutes later finds the sale the server filed meanwhile and sends nothing; the server
    // holds it once. A sale the server never filed is sent once more, only then.
    void aLostPushIsNotSentAgainBeforeTheServerHadTheTimeToFileIt() {
        QFETCH(QString, loss);
        QFETCH(bool, filed);
        LedgerFixture f;
        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 141);
        const bool timesOut = loss == QLatin1String("time-out");
        fileTheFirstPushLate(f, filed, timesOut);
        if (loss == QLatin1String("a gateway's 504 page"))
            f.server.injectFault(ServerFault::gatewayTimeout, "POST", kLedgerPath, 1);
        if (loss == QLatin1String("closed before the answer"))
            f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kLedgerPath, 1);
        bool done = false;
        runDetached(pushPendingInto(f.service.get(), &done), QStringLiteral("walk"));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kLedgerPath, "POST") == 1; }));
        const QDateTime sent = f.clock.now();
        if (timesOut) {
            // Once the request is out, its receive limit (30 s) is the nearest deadline.
            QVERIFY(processEventsUntil([&] {
                const std::optional<QDateTime> deadline = f.clock.nextDeadline();
                return deadline && *deadline >= f.clock.now().addSecs(30);
            }));
            f.clock.advance(std::chrono::seconds(31));
        }
        QVERIFY(processEventsUntil([&] { return done; }));
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("pending"));
        QCOMPARE(postsOf(f.server, sale), 1);

        // 10 s after the loss: the server does not hold it yet, and nothing is sent.
        f.clock.advance(std::chrono::seconds(10));
        const qint64 next = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 142);
        awaitTask(f.service->pushAllPending());
        QVERIFY(f.server.countOf(copyPathOf(sale), "GET") >= 1);
        QCOMPARE(postsOf(f.server, sale), 1);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("pending"));
        QCOMPARE(postsOf(f.server, next), 1);
        QCOMPARE(f.transaction(next)->status, QStringLiteral("synced"));
        QCOMPARE(f.ledger.size(), 1); // the next sale's

        // 3 minutes after the loss: filed meanwhile, it is found and not sent; else sent once.
        f.clock.advance(std::chrono::seconds(170));
        QVERIFY(sent.secsTo(f.clock.now()) > 45);
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), filed ? 1 : 2);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("synced"));
        QCOMPARE(f.ledger.size(), 2);
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), filed ? 1 : 2);
    }

    void aLostPushLeftWithinTheGraceGoesOutAfterItWithNothingElseToStartAWalk_data() {
        QTest::addColumn<bool>("filed"); // the server files the lost push 45 s after it came, or never
        QTest::newRow("never filed") << false;
        QTest::newRow("filed 45 s later") << true;
    }
    // A walk's push meets a gateway's 504 page; a walk 30 s later finds the server without
    // the sale and rightly sends nothing. Then the application stays open and connected, and
    // nothing else comes to start a walk: once the grace after the loss is over, the sale is
    // looked for again by itself, and sent, once, unless the server filed it meanwhile.
    void aLostPushLeftWithinTheGraceGoesOutAfterItWithNothingElseToStartAWalk() {
        QFETCH(bool, filed);
        LedgerFixture f;
        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 141);
        fileTheFirstPushLate(f, filed);
        f.server.injectFault(ServerFault::gatewayTimeout, "POST", kLedgerPath, 1);
        awaitTask(f.service->pushAllPending());
        QCOMPARE(postsOf(f.server, sale), 1);

        f.clock.advance(std::chrono::seconds(30));
        awaitTask(f.service->pushAllPending());
        QVERIFY(f.server.countOf(copyPathOf(sale), "GET") >= 1);
        QCOMPARE(postsOf(f.server, sale), 1);
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("pending"));

        // Minutes pass with the application open; no walk is started by anything else.
        const qsizetype readsBefore = f.server.countOf(copyPathOf(sale), "GET");
        f.clock.advance(std::chrono::seconds(100));
        QVERIFY(processEventsUntil([&] { return f.transaction(sale)->status == QLatin1String("synced"); }));
        QVERIFY(f.server.countOf(copyPathOf(sale), "GET") > readsBefore);
        QCOMPARE(postsOf(f.server, sale), filed ? 1 : 2);
        QCOMPARE(f.ledger.size(), 1);
        // Once: an hour later nothing more has gone.
        f.clock.advance(std::chrono::hours(1));
        processEventsFor(0);
        QCOMPARE(postsOf(f.server, sale), filed ? 1 : 2);
        QCOMPARE(f.ledger.size(), 1);
    }

    void pushWithoutAUserIsRefused() {
        LedgerFixture f;
        *f.userHash = std::nullopt;
        QCOMPARE(stateErrorOf(f.service->pushTransaction(transactionOf(10), 1)),
                 QStringLiteral("user_hash_unavailable"));
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 0);
    }
};

TESSARO_TEST(LedgerPushTest)
#include "ledger_push_test.moc"
