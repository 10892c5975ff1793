// Pushes of local transactions to the server's ledger.

#include "support/test_registry.h"
#include "sync_test_support.h"

#include "core/network/network_error.h"
#include "core/sync/ledger_record_identity.h"

#include <QTest>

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
