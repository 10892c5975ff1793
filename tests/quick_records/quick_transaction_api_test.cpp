/*
 * Pins down what QuickTransactionApi puts on the wire and how its answers are read. The api tests
 * start a StandInServer, script an answer, wait for the calls and compare the logged method, path
 * and body, in several places byte for byte, so the order of the keys counts too. The reading
 * tests hand JSON straight to the models' fromJson and need no server. Failures are compared
 * through stateCode, which turns an expected StateError into its code.
 */
#include "core/exceptions/app_exceptions.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Reads the address at once, so the server must already be listening. The client gets only the
// address, so the test has to keep the server alive during the calls.
std::shared_ptr<HttpClient> clientFor(const StandInServer &server) {
    return std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
}

QString repeated(const QString &unit, int n) { return unit.repeated(n); }

// The code of the StateError the task fails with, or empty.
template<typename T>
QString stateCode(QCoro::Task<T> task) {
    // Only a StateError is turned into a code; another exception goes on to the test. A task that
    // succeeds gives an empty text, which matches none of the expected codes.
    try {
        awaitTask(std::move(task));
    } catch (const StateError &error) {
        return error.code();
    }
    return {};
}

// The spaces around the name are there to be trimmed, and the date is in UTC so that the expected
// body is the same in any time zone. Folder, phone and installments stay unset, so a test can add
// them or check that they are left out.
QuickTransaction sampleRecord() {
    QuickTransaction record;
    record.localId = 1700000000123;
    record.manualPersonName = QStringLiteral("  علی  ");
    record.type = QStringLiteral("debit");
    record.businessType = TransactionBusinessType::loanGiven;
    record.amountRials = 1250000;
    record.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    return record;
}

} // namespace

class QuickTransactionApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCallSendsItsMethodPathQueryAndBody() {
        StandInServer server;
        QVERIFY(server.listen());
        const QJsonObject folder{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("B")}};
        // One answer serves the whole list of calls. createFolder and updateFolder fail without a
        // folder object; the other calls made here accept the answer as it is.
        server.on("*", "*", ScriptedResponse::json(QJsonObject{{QStringLiteral("folder"), folder}}));
        QuickTransactionApi api(clientFor(server));

        // Folder 0 is a real filter and is sent as folder_id=0; no folder leaves the key out, as
        // in the next call. There the search text is trimmed to "x".
        awaitTask(api.list(2, 10, 0));
        awaitTask(api.list(1, 100, std::nullopt, QStringLiteral("  x ")));
        awaitTask(api.remove(42));
        // A message of spaces sends an empty object with no "message" key.
        awaitTask(api.sendSms(42, QStringLiteral("   ")));
        awaitTask(api.sendSms(42, QStringLiteral(" سلام ")));
        awaitTask(api.createFolder(QStringLiteral("B"), std::nullopt));
        awaitTask(api.createFolder(QStringLiteral("C"), 7));
        // Creating without a parent leaves parent_id out, but updating sends it as null, so that a
        // folder can be moved to the top level.
        awaitTask(api.updateFolder(7, QStringLiteral("B"), std::nullopt));
        awaitTask(api.updateFolder(8, QStringLiteral("C"), 7));
        awaitTask(api.deleteFolder(7));
        awaitTask(api.reorder({{QStringLiteral("folder"), 7}, {QStringLiteral("transaction"), 42}}, std::nullopt));
        // An empty order is still sent, with an empty list of items.
        awaitTask(api.reorder({}, 7));
        awaitTask(api.deleteReminder(5));

        const QList<QPair<QByteArray, QByteArray>> expected{
            {"GET", "/api/v1/sync/manual/transactions?page=2&page_size=10&folder_id=0"},
            {"GET", "/api/v1/sync/manual/transactions?page=1&page_size=100&q=x"},
            {"DELETE", "/api/v1/sync/manual/transactions/42"},
            {"POST", "/api/v1/sync/manual/transactions/42/sms"},
            {"POST", "/api/v1/sync/manual/transactions/42/sms"},
            {"POST", "/api/v1/sync/manual/folders"},
            {"POST", "/api/v1/sync/manual/folders"},
            {"PATCH", "/api/v1/sync/manual/folders/7"},
            {"PATCH", "/api/v1/sync/manual/folders/8"},
            {"DELETE", "/api/v1/sync/manual/folders/7"},
            {"PUT", "/api/v1/sync/manual/reorder"},
            {"PUT", "/api/v1/sync/manual/reorder"},
            {"DELETE", "/api/v1/sync/manual/reminders/5"},
        };
        const auto log = server.requests();
        // Equal counts show that no call sent a second request, which also keeps the indexes below
        // in step with the calls.
        QCOMPARE(log.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(log[i].method, expected[i].first);
            QCOMPARE(log[i].rawPath, expected[i].second);
        }
        // These belong to the fourth to twelfth requests, since the two list calls and the removal
        // come first; hence log[3 + i]. The empty one is deleteFolder, at log[9]. The bytes are
        // compared, so "parent_id" has to stand before "items".
        const QList<QByteArray> bodies{
            "{}",
            "{\"message\":\"" + QStringLiteral("سلام").toUtf8() + "\"}",
            "{\"name\":\"B\"}",
            "{\"name\":\"C\",\"parent_id\":7}",
            "{\"name\":\"B\",\"parent_id\":null}",
            "{\"name\":\"C\",\"parent_id\":7}",
            "",
            "{\"parent_id\":null,\"items\":[{\"kind\":\"folder\",\"id\":7},{\"kind\":\"transaction\",\"id\":42}]}",
            "{\"parent_id\":7,\"items\":[]}",
        };
        for (int i = 0; i < bodies.size(); ++i) QCOMPARE(log[3 + i].body, bodies[i]);
    }

    void theSaveBodyKeepsItsKeyOrderAndClampsItsTexts() {
        StandInServer server;
        QVERIFY(server.listen());
        // The posted record comes back as the answer, so the result of save() shows that the sent
        // body can be read again.
        server.on("POST", "/api/v1/sync/manual/transactions", [](const RecordedRequest &r) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), r.json().toObject()}});
        });
        QuickTransactionApi api(clientFor(server));

        // Unset folder, phone and installments leave no key behind, while company and description
        // are sent as empty texts. The name arrives without its spaces.
        QuickTransaction bare = sampleRecord();
        awaitTask(api.save(bare));
        QCOMPARE(
            server.requests().last().body,
            QByteArray("{\"local_id\":1700000000123,\"manual_person_name\":\"") + QStringLiteral("علی").toUtf8() +
                "\",\"manual_company_name\":\"\",\"type\":\"debit\",\"business_type\":\"loan_given\","
                "\"amount_rials\":1250000,\"description\":\"\",\"transaction_date\":\"2024-03-05T10:00:00.000Z\"}");

        QuickTransaction full = sampleRecord();
        full.folderId = 3;
        full.phone = QStringLiteral(" +989121234567 ");
        // Each emoji takes two UTF-16 units. The limit for a name counts characters: 128 emoji
        // remain, which are 256 units, and no pair is split.
        full.manualPersonName = repeated(QStringLiteral("😀"), 200);
        full.installments = {
            QuickInstallment{1, 625000, QDateTime(QDate(2024, 4, 5), QTime(0, 0), Qt::UTC), QStringLiteral("pending")}};
        const QuickTransaction saved = awaitTask(api.save(full));
        const QByteArray body = server.requests().last().body;
        // QJsonObject sorts its keys, so it serves for the values; the order has to be checked on
        // the raw bytes below.
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        QCOMPARE(json.value(QStringLiteral("manual_person_name")).toString(), repeated(QStringLiteral("😀"), 128));
        QCOMPARE(json.value(QStringLiteral("phone")).toString(), QStringLiteral("+989121234567"));
        QVERIFY(body.indexOf("\"local_id\"") < body.indexOf("\"folder_id\":3"));
        QVERIFY(body.indexOf("\"folder_id\"") < body.indexOf("\"manual_person_name\""));
        QVERIFY(body.indexOf("\"manual_company_name\"") < body.indexOf("\"phone\""));
        QVERIFY(body.indexOf("\"phone\"") < body.indexOf("\"type\""));
        // Installments come last in the body, after the keys of a bare record.
        QVERIFY(body.endsWith("\"installments\":[{\"number\":1,\"amount_rials\":625000,"
                              "\"due_date\":\"2024-04-05T00:00:00.000Z\",\"status\":\"pending\"}]}"));
        QCOMPARE(saved.installments.size(), 1);
        QCOMPARE(saved.folderId, std::optional<qint64>(3));
    }

    void longTextsAreCut() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("*", "*", ScriptedResponse::json(QJsonObject{{QStringLiteral("folder"), QJsonObject{}}}));
        QuickTransactionApi api(clientFor(server));
        // This letter is a single UTF-16 unit, so 128 characters and 128 units are the same here.
        awaitTask(api.createFolder(repeated(QStringLiteral("ن"), 200), std::nullopt));
        QCOMPARE(server.requests().last().json().toObject().value(QStringLiteral("name")).toString(),
                 repeated(QStringLiteral("ن"), 128));
        // Each of these letters takes two UTF-16 units. Of 100 letters 64 remain, which are 128
        // units, and the cut does not fall inside a pair.
        awaitTask(api.sendSms(1, repeated(QStringLiteral("𝒜"), 100)));
        QCOMPARE(server.requests().last().json().toObject().value(QStringLiteral("message")).toString(),
                 repeated(QStringLiteral("𝒜"), 64));
        const QDateTime at(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        // The same pattern is set again because upsertReminder looks for a "reminder" object; the
        // test relies on the newer answer replacing the older one. An empty object is enough for
        // the call to succeed.
        server.on("*", "*", ScriptedResponse::json(QJsonObject{{QStringLiteral("reminder"), QJsonObject{}}}));
        awaitTask(api.upsertReminder(9, QStringLiteral(" "), at));
        QCOMPARE(server.requests().last().rawPath, QByteArray("/api/v1/sync/manual/transactions/9/reminder"));
        // The blank message leaves no key, and the time is written in UTC with milliseconds
        // although it has none.
        QCOMPARE(server.requests().last().body, QByteArray("{\"remind_at\":\"2025-01-02T03:04:05.000Z\"}"));
    }

    void anAnswerWithoutItsObjectFailsWithItsCode_data() {
        QTest::addColumn<QByteArray>("body");
        // Both rows are answered with status 200, so the failure comes from reading the body: the
        // first lacks the keys, the second has them with values of the wrong kind.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("not an object") << QByteArray(
            "{\"transaction\":[1],\"folder\":3,\"reminder\":\"x\",\"analysis\":null}");
    }
    void anAnswerWithoutItsObjectFailsWithItsCode() {
        QFETCH(QByteArray, body);
        StandInServer server;
        QVERIFY(server.listen());
        server.on("*", "*", ScriptedResponse::text(body, 200, "application/json"));
        QuickTransactionApi api(clientFor(server));
        // Each call reports a code of its own, so a caller can tell which action failed.
        QCOMPARE(stateCode(api.save(sampleRecord())), QStringLiteral("quick_tx_save_failed"));
        QCOMPARE(stateCode(api.createFolder(QStringLiteral("a"), std::nullopt)),
                 QStringLiteral("quick_folder_create_failed"));
        QCOMPARE(stateCode(api.updateFolder(1, QStringLiteral("a"), std::nullopt)),
                 QStringLiteral("quick_folder_update_failed"));
        QCOMPARE(stateCode(api.upsertReminder(1, {}, QDateTime::currentDateTime())),
                 QStringLiteral("quick_reminder_save_failed"));
        QCOMPARE(stateCode(api.analyzeExpenses()), QStringLiteral("quick_tx_ai_analysis_failed"));
    }

    void pagesWorkOutWhetherMoreFollow_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasMore");
        const QByteArray eight = "[{},{},{},{},{},{},{},{}]";
        // Two pages of 10 reach 20 of 25 records, so more follow; three pages reach 30, past the
        // end.
        QTest::newRow("page 2 of 25") << QByteArray("{\"page\":2,\"page_size\":10,\"total\":25}") << true;
        QTest::newRow("page 3 of 25") << QByteArray("{\"page\":3,\"page_size\":10,\"total\":25}") << false;
        // Without a flag, page numbers or a total, the page counts as the last one.
        QTest::newRow("only records") << QByteArray("{\"transactions\":" + eight + "}") << false;
        // The numbers alone would say that nothing follows, as in the row for page 3, but a
        // has_more from the server decides.
        QTest::newRow("flag wins") << QByteArray("{\"has_more\":true,\"page\":3,\"page_size\":10,\"total\":25}")
                                   << true;
    }
    void pagesWorkOutWhetherMoreFollow() {
        QFETCH(QByteArray, body);
        QFETCH(bool, hasMore);
        QCOMPARE(QuickTransactionPage::fromJson(QJsonDocument::fromJson(body).object()).hasMore, hasMore);
    }

    void recordsReadLeniently() {
        // A stopped clock lets the date that stands in for an unreadable one be compared exactly.
        ManualClock clock;
        const QJsonObject json =
            QJsonDocument::fromJson(
                "{\"amount_rials\":12000.7,\"transaction_date\":\"yesterday\",\"business_type\":\" service\","
                "\"type\":\"gift\",\"folder_id\":null,\"sort_order\":3}")
                .object();
        const QuickTransaction record = QuickTransaction::fromJson(json);
        // The fraction is cut, not rounded: 12000.7 becomes 12000.
        QCOMPARE(record.amountRials, 12000);
        QCOMPARE(record.transactionDate, clock.now());
        // Business types are matched exactly: neither " service" with a space nor "SERVICE" in
        // capitals is recognised, and both fall back to goods. An unknown type such as "gift" is
        // kept as it came.
        QCOMPARE(record.businessType, TransactionBusinessType::goods);
        QCOMPARE(record.type, QStringLiteral("gift"));
        QVERIFY(!record.folderId);
        QCOMPARE(QuickTransaction::fromJson(QJsonObject{{QStringLiteral("business_type"), QStringLiteral("SERVICE")}})
                     .businessType,
                 TransactionBusinessType::goods);
        QCOMPARE(
            QuickTransaction::fromJson(QJsonObject{{QStringLiteral("business_type"), QStringLiteral("loan_taken")}})
                .businessType,
            TransactionBusinessType::loanTaken);
        // Leniency ends at the wrong kind of value. A number given as text is not converted, and
        // an installment that is not an object is not skipped; both throw.
        QVERIFY_THROWS_EXCEPTION(
            TypeError, QuickTransaction::fromJson(QJsonObject{{QStringLiteral("amount_rials"), QStringLiteral("5")}}));
        QVERIFY_THROWS_EXCEPTION(
            TypeError, QuickTransaction::fromJson(QJsonObject{{QStringLiteral("installments"), QJsonArray{1}}}));
    }

    void remindersAndAnalysesReadTheirFallbacks() {
        const auto reminder = [](const char *text) {
            return QuickReminder::fromJson(QJsonDocument::fromJson(text).object());
        };
        // The "error" key is used when there is no "error_message"; with both present,
        // "error_message" wins.
        QCOMPARE(reminder("{\"error\":\"x\"}").errorMessage, QStringLiteral("x"));
        QCOMPARE(reminder("{\"error\":\"x\",\"error_message\":\"y\"}").errorMessage, QStringLiteral("y"));
        QVERIFY(reminder("{\"status\":\"processing\"}").isActive());

        // Lists in an analysis drop the elements of the wrong kind instead of failing: 3 and null
        // go from the warnings, 5 from the categories. The empty category stays and gets the
        // default name. "s" is dropped because a saving opportunity has to be an object.
        const QuickTransactionAIAnalysis analysis = QuickTransactionAIAnalysis::fromJson(
            QJsonDocument::fromJson(
                "{\"warnings\":[\"a\",3,null],\"top_spending_categories\":[{},5],\"saving_opportunities\":[\"s\"]}")
                .object());
        QCOMPARE(analysis.warnings, QStringList{QStringLiteral("a")});
        QCOMPARE(analysis.budgetHealth, QStringLiteral("needs_attention"));
        QCOMPARE(analysis.topSpendingCategories.size(), 1);
        QCOMPARE(analysis.topSpendingCategories.first().category, QStringLiteral("سایر"));
        QVERIFY(analysis.savingOpportunities.isEmpty());
    }

    void listsReadEveryElementAsAnObject() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", "/api/v1/sync/manual/folders",
                  ScriptedResponse::text("{\"folders\":[{\"id\":1,\"parent_id\":null,\"name\":\"A\"},{\"id\":2,"
                                         "\"parent_id\":1,\"name\":\"B\"}]}",
                                         200, "application/json"));
        // Here an element that is not an object makes the whole call throw, unlike the lists of an
        // analysis, which skip it.
        server.on("GET", "/api/v1/sync/manual/reminders",
                  ScriptedResponse::text("{\"reminders\":[1]}", 200, "application/json"));
        QuickTransactionApi api(clientFor(server));
        const auto folders = awaitTask(api.listFolders());
        QCOMPARE(folders.size(), 2);
        // The null parent_id of the first folder is accepted, and the second folder's comes back
        // as a set value.
        QCOMPARE(folders[1].parentId, std::optional<qint64>(1));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(api.listReminders()));
    }
};

TESSARO_TEST(QuickTransactionApiTest)
#include "quick_transaction_api_test.moc"
