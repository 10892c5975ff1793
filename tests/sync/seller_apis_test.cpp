// The seller's REST clients beside the ledger: wallet installment schedules, the credit
// lookup, deletion steps, the SMS reminder and the server's product catalogue.

#include "support/test_registry.h"
#include "sync_test_support.h"

#include "core/network/network_error.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/remote_product_repo.h"
#include "features/wallet/data/installments_api.h"

#include <QTest>

using namespace synctest;

namespace {

// Checks what the seller's REST clients send and how they read what comes back. A test scripts an
// answer on the StandInClient's server, runs the client's task to its end with awaitTask, then
// compares the parsed value or the exception, and often the last recorded request. The answer has
// to be in place before the call that takes it: enqueue is used here for one coming call, on for a
// route that serves several. Parsing of a single schedule row is tested directly through
// ServerInstallment::fromJson, without a server. Absent fields mostly fall back to defaults, while
// values of the wrong JSON kind end in a TypeError.
const QString kSchedules = QStringLiteral("/api/v1/wallet/installment-schedules");

// The smallest row fromJson accepts: only the id is required. JSON numbers are doubles, hence the
// cast, which is exact for ids up to 2^53.
QJsonObject scheduleRow(qint64 id) { return QJsonObject{{QStringLiteral("id"), double(id)}}; }

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once per row.
// Each test that needs a server builds its own StandInClient, so no scripted answer or recorded
// request carries over to the next one.
class SellerApisTest : public QObject {
    Q_OBJECT
private slots:
    void scheduleRowsTakeTheirDefaults() {
        // The clock must exist before the row is parsed: a missing due date is filled from the
        // current time, and only a stopped clock makes that value comparable.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        const ServerInstallment row = ServerInstallment::fromJson(scheduleRow(5));
        QCOMPARE(row.id, 5);
        QCOMPARE(row.sellerHash, QString());
        QCOMPARE(row.buyerHash, QString());
        QCOMPARE(row.installmentNumber, 1);
        QCOMPARE(row.amountRials, 0);
        QCOMPARE(row.dueDate, clock.now());
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.localTransactionId, 0);
        QVERIFY(row.transactionIsCredit);

        // A fraction of a rial is cut off, not rounded: 12345.9 reads as 12345.
        QJsonObject full{{QStringLiteral("id"), 12.0},
                         {QStringLiteral("amount_rials"), 12345.9},
                         {QStringLiteral("due_date"), QStringLiteral("2024-04-05T06:30:00Z")},
                         {QStringLiteral("transaction_is_credit"), false}};
        const ServerInstallment read = ServerInstallment::fromJson(full);
        QCOMPARE(read.id, 12);
        QCOMPARE(read.amountRials, 12345);
        // QDateTime compares instants, so 06:30 UTC equals 10:00 local time only where the test
        // process runs in a zone 3 h 30 min ahead of UTC.
        QCOMPARE(read.dueDate, QDateTime(QDate(2024, 4, 5), QTime(10, 0)));
        QVERIFY(!read.transactionIsCredit);
        // insert replaces the earlier date. Text that is no date counts as a missing one and gives
        // the current time; it does not throw, unlike a value of the wrong JSON kind.
        full.insert(QStringLiteral("due_date"), QStringLiteral("soon"));
        QCOMPARE(ServerInstallment::fromJson(full).dueDate, clock.now());
    }

    void scheduleRowsRefuseWrongKinds_data() {
        QTest::addColumn<QJsonObject>("json");
        // A missing id has no default, although a missing status, hash or amount has one.
        QTest::newRow("no id") << QJsonObject{{QStringLiteral("status"), QStringLiteral("paid")}};
        QTest::newRow("text id") << QJsonObject{{QStringLiteral("id"), QStringLiteral("5")}};
        // An absent hash reads as empty, but a hash that is present must be text; the number is
        // not converted.
        QTest::newRow("numeric hash") << QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("buyer_hash"), 7}};
        QTest::newRow("text flag") << QJsonObject{{QStringLiteral("id"), 5},
                                                  {QStringLiteral("transaction_is_credit"), QStringLiteral("yes")}};
    }
    void scheduleRowsRefuseWrongKinds() {
        QFETCH(QJsonObject, json);
        QVERIFY_THROWS_EXCEPTION(TypeError, ServerInstallment::fromJson(json));
    }

    void listsReadItemsAndTotals() {
        StandInClient c;
        InstallmentsApi api(c.client);
        // The answer leaves out the total; with no items either, the page must report 0 instead of
        // failing.
        c.server.enqueue("GET", kSchedules + QStringLiteral("/duty"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray()}}));
        // The arguments are limit, then offset. The two differ here so that swapping them would
        // show in the recorded query.
        const DutyInstallmentsPage empty = awaitTask(api.listDutyInstallments(10, 20));
        QVERIFY(empty.items.isEmpty());
        QCOMPARE(empty.total, 0);
        QCOMPARE(c.server.requests().last().rawPath,
                 QByteArray("/api/v1/wallet/installment-schedules/duty?offset=20&limit=10"));

        c.server.enqueue("GET", kSchedules + QStringLiteral("/duty"),
                         ScriptedResponse::json(QJsonObject{
                             {QStringLiteral("items"), QJsonArray{scheduleRow(1), scheduleRow(2), scheduleRow(3)}},
                             {QStringLiteral("total"), 17}}));
        const DutyInstallmentsPage page = awaitTask(api.listDutyInstallments(10, 0));
        QCOMPARE(page.items.size(), 3);
        // The total is the server's count over all pages, not the number of rows on this one: 3
        // items, 17 in total.
        QCOMPARE(page.total, 17);

        // An answer without an items key is an empty list, not an error.
        c.server.enqueue("GET", kSchedules, ScriptedResponse::json(QJsonObject{}));
        QVERIFY(awaitTask(api.listForSeller(QStringLiteral("B+1"), 9)).isEmpty());
        // The plus sign must travel as %2B, because servers commonly decode a bare + in a query as
        // a space and would then look up another hash.
        QCOMPARE(c.server.requests().last().rawPath,
                 QByteArray("/api/v1/wallet/installment-schedules?buyer_hash=B%2B1&local_transaction_id=9"));

        // One element that is not an object fails the whole list; the valid row beside it is not
        // returned alone.
        c.server.enqueue("GET", kSchedules,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray{scheduleRow(1), 4}}}));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(api.listForBuyer()));
        // The request had gone out before parsing failed, so its path can still be checked. It
        // shows the limit of 100 that listForBuyer uses when called without arguments.
        QCOMPARE(c.server.requests().last().rawPath, QByteArray("/api/v1/wallet/installment-schedules?limit=100"));
    }

    void scheduleWritesPostTheirBodies() {
        StandInClient c;
        // The trailing wildcard lets one route serve both the plain schedules path and the longer
        // declare path. A 201 has to pass as success, just as a 200 does.
        c.server.on("POST", kSchedules + QStringLiteral("*"), ScriptedResponse::json(QJsonObject{}, 201));
        InstallmentsApi api(c.client);
        awaitTask(api.declarePayment(42));
        const RecordedRequest declare = c.server.requests().last();
        QCOMPARE(declare.path, QStringLiteral("/api/v1/wallet/installment-schedules/42/declare"));
        // The schedule is named by the path alone, so nothing may be sent in the body.
        QVERIFY(declare.body.isEmpty());

        Installment first;
        first.number = 1;
        // Toman become rials by a factor of ten and are rounded: 1234.45 gives 12344.5 and is sent
        // as 12345. Reading a row cuts fractions off instead.
        first.amount = 1234.45;
        first.dueDate = QDateTime(QDate(2024, 4, 5), QTime(10, 0));
        awaitTask(api.createSchedules(QStringLiteral("B"), InstallmentsApi::scheduleMaps({first}), 7, false));
        // The body is compared as text, so key order counts. QJsonObject sorts its keys and would
        // put installments second, so this order has to be kept by whatever writes the body. The
        // local 10:00 goes out as 06:30 UTC with milliseconds.
        QCOMPARE(QString::fromUtf8(c.server.requests().last().body),
                 QStringLiteral("{\"buyer_hash\":\"B\",\"local_transaction_id\":7,\"transaction_is_credit\":false,"
                                "\"installments\":[{\"number\":1,\"amount_rials\":12345,"
                                "\"due_date\":\"2024-04-05T06:30:00.000Z\"}]}"));
    }

    void creditLookupReadsGradesAndLabels_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("label");
        // With nothing in the answer the grade falls back to E1 and the score to 0, and the label
        // is the one belonging to that grade.
        QTest::newRow("empty") << QJsonObject{} << QStringLiteral("E1") << 0 << QStringLiteral("خیلی ضعیف");
        // A label of spaces only counts as missing and is replaced by the text for grade B2.
        QTest::newRow("blank label") << QJsonObject{{QStringLiteral("grade"), QStringLiteral("B2")},
                                                    {QStringLiteral("score"), 610},
                                                    {QStringLiteral("grade_label"), QStringLiteral("   ")}}
                                     << QStringLiteral("B2") << 610 << QStringLiteral("خوب");
        // A label with visible text is kept exactly as sent, including its leading space; trimming
        // only decides whether it is blank.
        QTest::newRow("own label") << QJsonObject{{QStringLiteral("grade"), QStringLiteral("C1")},
                                                  {QStringLiteral("grade_label"), QStringLiteral(" معمولی")}}
                                   << QStringLiteral("C1") << 0 << QStringLiteral(" معمولی");
    }
    void creditLookupReadsGradesAndLabels() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, grade);
        QFETCH(int, score);
        QFETCH(QString, label);
        StandInClient c;
        c.server.on("GET", QStringLiteral("/api/v1/credit/lookup/*"), ScriptedResponse::json(answer));
        SellerRemoteDataSource remote(c.client);
        const std::optional<CreditQueryResult> result = awaitTask(remote.queryCreditScore(QStringLiteral("a/b+c")));
        // Stops the test before the optional is dereferenced below.
        QVERIFY(result);
        QCOMPARE(result->grade, grade);
        QCOMPARE(result->score, score);
        QCOMPARE(result->gradeLabel, label);
        // The hash stays one path segment.
        QCOMPARE(c.server.requests().last().rawPath, QByteArray("/api/v1/credit/lookup/a%2Fb%2Bc"));
    }

    void onlyTheLookupTurns402IntoInsufficientBalance() {
        StandInClient c;
        // The same 402 answers every method and path under the prefix, so any difference between
        // the exceptions below comes from the client's methods, not from the server.
        c.server.on("*", QStringLiteral("/api/v1/*"), ScriptedResponse::json(QJsonObject{}, 402));
        SellerRemoteDataSource remote(c.client);
        QVERIFY_THROWS_EXCEPTION(InsufficientBalanceException, awaitTask(remote.queryCreditScore(QStringLiteral("H"))));
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(remote.requestTransactionDeletion(QStringLiteral("H"), 3)));
        QVERIFY_THROWS_EXCEPTION(
            NetworkError, awaitTask(remote.sendSmsReminder(QStringLiteral("H"), QDateTime::currentDateTime(), 5)));
        // This narrower route has to win over the wildcard above, or the lookup would still end in
        // the 402.
        c.server.on("GET", QStringLiteral("/api/v1/credit/lookup/*"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("score"), 610.5}}));
        // A score must be a whole number: 610.5 is refused, not cut to 610 as a fractional amount
        // would be.
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(remote.queryCreditScore(QStringLiteral("H"))));
    }

    void deletionStepsAndReminderSendTheirBodies() {
        StandInClient c;
        c.server.on("POST", QStringLiteral("/api/v1/*"), ScriptedResponse::json(QJsonObject{}));
        SellerRemoteDataSource remote(c.client);
        awaitTask(remote.requestTransactionDeletion(QStringLiteral("B"), 12));
        awaitTask(remote.approveTransactionDeletion(QStringLiteral("B"), 12));
        awaitTask(remote.rejectTransactionDeletion(QStringLiteral("B"), 12));
        // The reminder's amount loses its fraction: 1250000.9 is sent as 1250000.
        awaitTask(remote.sendSmsReminder(QStringLiteral("B"), QDateTime(QDate(2024, 4, 5), QTime(10, 0)), 1250000.9));
        const QList<RecordedRequest> sent = c.server.requests();
        // The count is checked first because the requests are then read by index: 0 to 2 are the
        // deletion steps in calling order, 3 is the reminder.
        QCOMPARE(sent.size(), 4);
        const QStringList steps{QStringLiteral("request-deletion"), QStringLiteral("approve-deletion"),
                                QStringLiteral("reject-deletion")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].path, QStringLiteral("/api/v1/sync/ledger/transactions/12/") + steps[i]);
            QCOMPARE(sent[i].body, QByteArray("{\"counterparty_hash\":\"B\"}"));
        }
        QCOMPARE(sent[3].path, QStringLiteral("/api/v1/notifications/sms/reminder"));
        QCOMPARE(sent[3].body,
                 QByteArray("{\"buyer_hash\":\"B\",\"amount\":1250000,\"due_date\":\"2024-04-05T06:30:00.000Z\"}"));
    }

    void serverCatalogue() {
        StandInClient c;
        RemoteProductRepository products(c.client);
        const QString path = QStringLiteral("/api/v1/sync/products");
        c.server.enqueue("GET", path, ScriptedResponse::json(QJsonObject{}));
        QVERIFY(awaitTask(products.listAll()).isEmpty());
        // A fractional id is cut to a whole one, 3.7 to 3, and a product without a name is still
        // listed, with an empty one.
        c.server.enqueue(
            "GET", path,
            ScriptedResponse::json(QJsonObject{
                {QStringLiteral("products"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), 3.7}, {QStringLiteral("name"), QStringLiteral("چای")}},
                            QJsonObject{{QStringLiteral("id"), 4}}}}}));
        const QList<ApiProduct> listed = awaitTask(products.listAll());
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(listed, (QList<ApiProduct>{{3, QStringLiteral("چای"), {}}, {4, {}, {}}}));
        // The id is the one field a product cannot lack; without it the whole listing throws.
        c.server.enqueue("GET", path,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("products"), QJsonArray{QJsonObject{}}}}));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(products.listAll()));

        c.server.enqueue("POST", path,
                         ScriptedResponse::json(
                             QJsonObject{{QStringLiteral("id"), 9}, {QStringLiteral("name"), QStringLiteral("قند")}}));
        // The name is trimmed before sending, and a blank description is sent as an empty string,
        // not left out of the body.
        const ApiProduct created = awaitTask(products.create(QStringLiteral("  قند  "), QStringLiteral("   ")));
        QCOMPARE(created.id, 9);
        QCOMPARE(c.server.requests().last().body, QByteArray("{\"name\":\"قند\",\"description\":\"\"}"));

        // From here on both the collection and the single-product path answer 402. Creating and
        // removing must turn that into the balance exception.
        c.server.on("*", path + QStringLiteral("*"), ScriptedResponse::json(QJsonObject{}, 402));
        QVERIFY_THROWS_EXCEPTION(InsufficientBalanceException, awaitTask(products.create(QStringLiteral("x"), {})));
        QVERIFY_THROWS_EXCEPTION(InsufficientBalanceException, awaitTask(products.remove(9)));
        QCOMPARE(c.server.requests().last().path, path + QStringLiteral("/9"));
        QCOMPARE(c.server.requests().last().method, QByteArray("DELETE"));
        // The list is not a paid call: its 402 stays the client's error.
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(products.listAll()));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
TESSARO_TEST(SellerApisTest)
#include "seller_apis_test.moc"
