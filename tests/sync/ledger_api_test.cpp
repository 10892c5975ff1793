/*
 * Checks the ledger API client in two layers. The first half hands JSON bytes straight to the list
 * parser with a fixed "now", and compares the records, or the failure, with what the text should
 * give; one test uses a plain QJsonDocument reading as its reference. The second half sends
 * requests through a LedgerApi to a scripted server, then examines both the returned value and the
 * recorded request. Routes or queued answers must be set before the call that needs them, and the
 * recorded request is read after the task has been awaited.
 */
#include "core/exceptions/app_exceptions.h"
#include "core/files/private_temp_file.h"
#include "core/network/network_error.h"
#include "core/sync/ledger_api.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace synctest;

namespace {

// Built in local time, without a zone. Parsed records fall back to this value when a date is
// absent or unreadable, so tests can compare it exactly.
const QDateTime kNow(QDate(2024, 3, 20), QTime(10, 0));

QList<LedgerTransactionDto> parse(const QByteArray &body) { return parseLedgerTransactionsBytes(body, kNow); }

QList<qint64> idsOf(const QList<LedgerTransactionDto> &records) {
    QList<qint64> ids;
    for (const auto &record : records) ids.append(record.localId);
    return ids;
}

// The local ids read by decoding the whole text at once and each object element of its list
// as one record; none where that fails.
std::optional<QList<qint64>> idsByWholeDocument(const QByteArray &body) {
    QJsonParseError error{};
    // The syntax of the whole text is checked before any record is read, so broken text anywhere
    // gives none, even when the list itself is intact.
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    // If the root is a JSON list, object() returns an empty object and the lookup gives undefined,
    // so a text such as [1,2] counts as an empty list and not as a failure.
    const QJsonValue list = document.object().value(QStringLiteral("transactions"));
    if (list.isUndefined() || list.isNull()) return QList<qint64>();
    // A present value of another kind, such as 5, is a failure, unlike a missing or null one.
    // Callers rely on that difference between nullopt and an empty list.
    if (!list.isArray()) return std::nullopt;
    QList<qint64> ids;
    try {
        for (const QJsonValue &element : list.toArray())
            if (element.isObject()) ids.append(LedgerTransactionDto::fromJson(element.toObject(), kNow).localId);
    } catch (const TessaroException &) {
        // One record of a wrong kind discards the ids already gathered: the list is read whole or
        // not at all.
        return std::nullopt;
    }
    return ids;
}

// Wraps a single record in the list envelope, so it takes the same path as a full answer. Any
// count other than one throws a std::logic_error, which keeps first() from being called on an
// empty list.
LedgerTransactionDto parseOne(const QByteArray &transactionJson) {
    const auto list = parse("{\"transactions\":[" + transactionJson + "]}");
    if (list.size() != 1) throw std::logic_error("expected one record");
    return list.first();
}

// The base class is constructed before the members, so its client exists when the api is built
// from it. Members are destroyed in reverse order: the api goes first, then the clock, then the
// base.
struct ApiFixture : StandInClient {
    ManualClock clock{kNow};
    std::unique_ptr<LedgerApi> api = std::make_unique<LedgerApi>(client);
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. The tests that
// talk to the server build their own ApiFixture, so routes and recorded requests do not carry over
// between rows.
class LedgerApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordFieldsAreReadByTheirKeys() {
        // Mixes both spellings of the keys. The null "Status" must not hide "status", and 12.9
        // must lose its fraction to become 12. The second installment carries only a null id, so
        // its other fields show the defaults.
        auto r = parseOne("{\"Status\":null,\"status\":\"confirmed\",\"local_id\":12.9,\"SellerHash\":\"S\","
                          "\"buyer_hash\":\"B\",\"TxType\":\"credit\",\"amount_rials\":5000,"
                          "\"transaction_date\":\"2024-03-05T06:30:00Z\","
                          "\"installments\":[{\"number\":3,\"amount_rials\":10,\"id\":4},{\"ID\":null}]}");
        QCOMPARE(r.status, QStringLiteral("confirmed"));
        QCOMPARE(r.localId, 12);
        QCOMPARE(r.sellerHash, QStringLiteral("S"));
        QCOMPARE(r.buyerHash, QStringLiteral("B"));
        QCOMPARE(r.type, QStringLiteral("credit"));
        // The text has no business type, so this is the default.
        QCOMPARE(r.businessType, QStringLiteral("goods"));
        QCOMPARE(r.amountRials, 5000);
        // QDateTime equality compares instants, so this holds whichever zone the date is kept in.
        QCOMPARE(r.transactionDate, QDateTime(QDate(2024, 3, 5), QTime(6, 30), Qt::UTC));
        QCOMPARE(r.installments.size(), 2);
        QCOMPARE(r.installments.at(0).number, 3);
        QCOMPARE(r.installments.at(1).number, 1);
        QCOMPARE(r.installments.at(1).dueDate, kNow);
        QCOMPARE(r.installments.at(1).status, QStringLiteral("pending"));

        // With both spellings filled, the capitalised one wins: "synced", not "confirmed". The
        // unreadable date "soon" does not fail the record but gives kNow, and the missing id and
        // type give 0 and "debit".
        r = parseOne("{\"Status\":\"synced\",\"status\":\"confirmed\",\"transaction_date\":\"soon\"}");
        QCOMPARE(r.status, QStringLiteral("synced"));
        QCOMPARE(r.localId, 0);
        QCOMPARE(r.type, QStringLiteral("debit"));
        QCOMPARE(r.transactionDate, kNow);
    }

    void datesAreReadInTheirForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime utc(QDate(2024, 3, 5), QTime(6, 30), Qt::UTC);
        QTest::newRow("UTC") << QStringLiteral("2024-03-05T06:30:00Z") << utc;
        QTest::newRow("padded") << QStringLiteral(" 2024-03-05T06:30:00Z ") << utc;
        // 10:00 at an offset of +03:30 is 06:30 UTC, the same instant as the first row.
        QTest::newRow("offset") << QStringLiteral("2024-03-05T10:00:00+03:30") << utc;
        // Text without a zone is taken as local time, so the expected value is built without one
        // too.
        QTest::newRow("local") << QStringLiteral("2024-03-05T10:00:00") << QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        QTest::newRow("blank separator") << QStringLiteral("2024-03-05 10:00:00")
                                         << QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        QTest::newRow("milliseconds") << QStringLiteral("2024-03-05T06:30:00.250Z") << utc.addMSecs(250);
        // Digits beyond the millisecond are cut, not rounded: .123987 gives 123 ms, not 124.
        QTest::newRow("microseconds") << QStringLiteral("2024-03-05T06:30:00.123987Z") << utc.addMSecs(123);
        // Month 13 does not exist. A date that is text but unreadable falls back to now, whereas a
        // wrong JSON kind in an amount fails the list.
        QTest::newRow("not a date") << QStringLiteral("2024-13-45") << kNow;
    }
    void datesAreReadInTheirForms() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto r = parseOne("{\"transaction_date\":\"" + text.toUtf8() + "\"}");
        QCOMPARE(r.transactionDate, expected);
        // The comparison above looks at the instant only. On a machine set to UTC, 10:00 local and
        // 10:00Z would pass as equal, so the kind of time is compared separately. UTC and fixed
        // offsets count alike here: neither is local time.
        QCOMPARE(r.transactionDate.timeSpec() == Qt::LocalTime, expected.timeSpec() == Qt::LocalTime);
    }

    void malformedListsFailWhole_data() {
        QTest::addColumn<QByteArray>("body");
        // The first record is sound and the fault sits in the second one's installment, yet no
        // record may be returned.
        QTest::newRow("installment id is text") << QByteArray("{\"transactions\":[{\"local_id\":1},"
                                                              "{\"installments\":[{\"id\":\"x\"}]}]}");
        QTest::newRow("amount is text") << QByteArray("{\"transactions\":[{\"amount_rials\":\"5\"}]}");
        QTest::newRow("transactions not a list") << QByteArray("{\"transactions\":5}");
        // Elements of the transactions list that are not objects are skipped, but inside
        // line_items they are an error.
        QTest::newRow("line item not an object") << QByteArray("{\"transactions\":[{\"line_items\":[1]}]}");
        QTest::newRow("line item price is text")
            << QByteArray("{\"transactions\":[{\"line_items\":[{\"unit_price_rials\":\"9\"}]}]}");
        QTest::newRow("payment number is text")
            << QByteArray("{\"transactions\":[{\"payments\":[{\"installment_number\":\"1\"}]}]}");
        QTest::newRow("not JSON") << QByteArray("{\"transactions\":[");
        // The bytes FF and FE cannot occur in valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("{\"transactions\":[{\"status\":\"\xff\xfe\"}]}");
        QTest::newRow("cut off inside a text")
            << QByteArray("{\"transactions\":[{\"local_id\":1},{\"description\":\"a \\\"");
        // The list is closed but the outer object is not, so reading may not stop at the end of
        // the list.
        QTest::newRow("cut off after the list") << QByteArray("{\"transactions\":[{\"local_id\":1}]");
        QTest::newRow("no comma between elements")
            << QByteArray("{\"transactions\":[{\"local_id\":1} {\"local_id\":2}]}");
        QTest::newRow("comma after the last element") << QByteArray("{\"transactions\":[{\"local_id\":1},]}");
        QTest::newRow("text after the object") << QByteArray("{\"transactions\":[{\"local_id\":1}]} x");
        // The double comma lies in another member, before the list. A reader that only looked for
        // the list would miss it.
        QTest::newRow("broken member beside the list")
            << QByteArray("{\"other\":[1,,2],\"transactions\":[{\"local_id\":1}]}");
        // Elements that are not objects are skipped only if they are valid JSON; "tru" is not, so
        // it may not be passed over like true or null.
        QTest::newRow("broken word among the elements") << QByteArray("{\"transactions\":[tru,{\"local_id\":1}]}");
        QTest::newRow("unpaired bracket in an element")
            << QByteArray("{\"transactions\":[{\"line_items\":[}],{\"local_id\":1}]}");
        // Holds two faults, a wrong kind first and broken syntax after it. Whichever is met first,
        // the outcome must be a TessaroException.
        QTest::newRow("wrong kind before broken text")
            << QByteArray("{\"transactions\":[{\"amount_rials\":\"5\"},{\"local_id\":]}");
    }
    void malformedListsFailWhole() {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(TessaroException, parse(body));
    }

    void odditiesGiveEmptyOrSkippedRecords() {
        // A root that is not an object, a missing key and a null list each mean no records,
        // without an exception.
        QCOMPARE(parse("[1,2]").size(), 0);
        QCOMPARE(parse("{\"other\":1}").size(), 0);
        QCOMPARE(parse("{\"transactions\":null}").size(), 0);
        const auto list = parse("{\"transactions\":[3,\"x\",{\"local_id\":4}]}");
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().localId, 4);
    }

    // The list is cut into its elements without decoding the whole text: texts holding quotes
    // and brackets, nested lists, blanks and look-alike keys must not move the cut.
    void listElementsAreFoundWhateverTheyHold_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("firstDescription");
        // Once unescaped, the description is a "]},{" [x. A scan that took the escaped quote for
        // the end of the text would see the brackets after it as structure and cut the element
        // there.
        QTest::newRow("quotes and brackets in a text")
            << QByteArray("{\"transactions\":[{\"local_id\":1,\"description\":\"a \\\"]},{\\\" [x\"},"
                          "{\"local_id\":2}]}")
            << QList<qint64>{1, 2} << QStringLiteral("a \"]},{\" [x");
        // The JSON text is "c:\\": the first backslash escapes the second, so the quote after them
        // does close the text. Looking only at the character before the quote would run past the
        // end.
        QTest::newRow("backslash closing a text")
            << QByteArray("{\"transactions\":[{\"description\":\"c:\\\\\",\"local_id\":3}]}") << QList<qint64>{3}
            << QStringLiteral("c:\\");
        QTest::newRow("Persian text with a bracket")
            << QByteArray("{\"transactions\":[{\"description\":\"\xd8\xae\xd8\xb1\xdb\x8c\xd8\xaf ]\","
                          "\"local_id\":4}]}")
            << QList<qint64>{4} << QStringLiteral("\u062e\u0631\u06cc\u062f ]");
        // The first element is a list, so it is skipped together with the object inside it: id 9
        // must not appear.
        QTest::newRow("nested lists and objects")
            << QByteArray("{\"transactions\":[[1,[2,{\"local_id\":9}]],{\"local_id\":4,\"installments\":"
                          "[{\"number\":1},{\"number\":2}],\"line_items\":[],\"description\":\"d\"}]}")
            << QList<qint64>{4} << QStringLiteral("d");
        QTest::newRow("blanks everywhere")
            << QByteArray("\r\n {\t\"transactions\" :\n[ {\"local_id\" : 5} ,\n\t{\"local_id\":6}\r\n] \n}\n ")
            << QList<qint64>{5, 6} << QString();
        // The key also occurs inside "meta" and as a plain text in "tail". Only the root object's
        // own member counts, so 99 must not be read.
        QTest::newRow("look-alike keys around the list")
            << QByteArray("{\"note\":\"]}[{,\",\"meta\":{\"transactions\":[{\"local_id\":99}]},"
                          "\"transactions\":[{\"local_id\":7}],\"tail\":[{},\"transactions\"]}")
            << QList<qint64>{7} << QString();
        QTest::newRow("key spelt with an escape")
            << QByteArray("{\"transaction\\u0073\":[{\"local_id\":8}]}") << QList<qint64>{8} << QString();
        QTest::newRow("words and numbers skipped")
            << QByteArray("{\"transactions\":[null, -1.5e3 ,\"x\",true,{\"local_id\":2},false]}") << QList<qint64>{2}
            << QString();
        QTest::newRow("empty list") << QByteArray("{\"transactions\":[ ]}") << QList<qint64>{} << QString();
        QTest::newRow("empty object") << QByteArray("{ }") << QList<qint64>{} << QString();
    }
    void listElementsAreFoundWhateverTheyHold() {
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, firstDescription);
        const auto list = parse(body);
        QList<qint64> read;
        for (const auto &record : list) read.append(record.localId);
        QCOMPARE(read, ids);
        // first() may not be called on an empty list, so rows without records skip the
        // description.
        if (!list.isEmpty()) QCOMPARE(list.first().description, firstDescription);
    }

    // Every one-character edit of a list (dropped, or a quote, backslash, bracket, comma,
    // colon, blank or letter put in) reads as decoding the whole text does: the same records,
    // or a failure where the whole text is not JSON or holds a wrong kind.
    void editedListsReadAsTheWholeDocumentDoes() {
        // The base already holds brackets inside texts, an escaped quote, a nested list with an
        // object that must be skipped (id 3) and members on both sides of the list, so single
        // edits shift many kinds of boundary. Unedited, it gives the ids 1 and 4.
        const QByteArray base = "{\"meta\":{\"note\":\"a [b] {c}\"},\"transactions\":[{\"local_id\":1,"
                                "\"description\":\"x \\\"]}\"},[2,{\"local_id\":3}],{\"local_id\":4,"
                                "\"installments\":[{\"number\":2}]},null],\"tail\":[1]}";
        const QByteArray inserts = "\"\\{}[],: x";
        // Runs one position past the last byte so that characters are also appended at the end;
        // the removal below is limited to bytes that exist. That makes eleven edits at each
        // position and ten at the last.
        for (qsizetype at = 0; at <= base.size(); ++at) {
            QList<QByteArray> edits;
            // Both edits work on a fresh copy, because remove and insert change the array they are
            // called on.
            if (at < base.size()) edits.append(QByteArray(base).remove(at, 1));
            for (const char c : inserts) edits.append(QByteArray(base).insert(at, c));
            for (const QByteArray &body : std::as_const(edits)) {
                const std::optional<QList<qint64>> expected = idsByWholeDocument(body);
                // Stays empty when parse throws, so a failure on both sides compares equal, while
                // an empty list against a failure does not.
                std::optional<QList<qint64>> read;
                try {
                    read = idsOf(parse(body));
                } catch (const TessaroException &) {
                }
                if (read != expected) QFAIL(qPrintable(QStringLiteral("differs for ") + QString::fromUtf8(body)));
            }
        }
    }

    void largeListsAreReadOnAWorkerWithTheSameResult() {
        ApiFixture f;
        QByteArray head = "{\"transactions\":[";
        for (int i = 1; i <= 200; ++i)
            head += "{\"local_id\":" + QByteArray::number(i) +
                    ",\"buyer_hash\":\"B\",\"amount_rials\":" + QByteArray::number(i * 10) +
                    ",\"installments\":[{\"number\":1}]},";
        // Drops the comma after the last record, which would make the list malformed.
        head.chop(1);
        head += "]}";
        // The padding below needs a positive length, so the records alone must be shorter than the
        // limit.
        QVERIFY(head.size() < kLedgerInlineParseLimit);
        // One body exactly at the limit and one a byte above it, so both sides of the boundary
        // must give the same records.
        for (qsizetype size : {kLedgerInlineParseLimit, kLedgerInlineParseLimit + 1}) {
            QByteArray body = head;
            // Blanks after the closing brace are valid JSON, so the size changes without changing
            // the content.
            body.append(size - head.size(), ' ');
            QCOMPARE(body.size(), size);
            f.server.enqueue("GET", kLedgerPath, ScriptedResponse::bytes(body, "application/json"));
            const auto list = awaitTask(f.api->pullTransactions());
            QCOMPARE(list.size(), 200);
            QCOMPARE(list.last().localId, 200);
            QCOMPARE(list.last().amountRials, 2000);
            QCOMPARE(list.last().transactionDate, kNow);
        }
        // The stray letter comes after more padding than the limit, so the body is large and its
        // fault is at the very end. The error must still reach the awaiting caller, as a
        // TypeError.
        f.server.enqueue(
            "GET", kLedgerPath,
            ScriptedResponse::bytes(head + QByteArray(kLedgerInlineParseLimit, ' ') + "x", "application/json"));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(f.api->pullTransactions()));
        // For the list, a 200 answer with no body means no records; a single transaction treats
        // the same answer as an error.
        f.server.enqueue("GET", kLedgerPath, ScriptedResponse::empty(200));
        QCOMPARE(awaitTask(f.api->pullTransactions()).size(), 0);
    }

    void oneTransactionIsAskedForWithAnEncodedHash() {
        ApiFixture f;
        f.server.on("GET", kLedgerPath + QStringLiteral("/*"),
                    ScriptedResponse::json(
                        QJsonObject{{QStringLiteral("transaction"), QJsonObject{{QStringLiteral("local_id"), 5}}}}));
        // Each of the three special characters would alter the query if sent bare: & would end the
        // value and + can be read as a blank. They must arrive as %2B, %2F and %26.
        const auto record = awaitTask(f.api->getTransaction(QStringLiteral("a+b/c&d"), 5));
        QVERIFY(record);
        QCOMPARE(record->localId, 5);
        QCOMPARE(f.server.requests().last().rawPath,
                 QByteArray("/api/v1/sync/ledger/transactions/5?counterparty_hash=a%2Bb%2Fc%26d"));
    }

    void oneTransactionIsNoneOnlyOnTheApisWord_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("none"); // else the answer tells nothing: TypeError
        const QByteArray json = "application/json";
        QTest::newRow("the API's null") << QByteArray("{\"transaction\":null}") << json << true;
        QTest::newRow("the API's object without the key") << QByteArray("{}") << json << true;
        // Valid JSON of the declared type, but not an object, so it does not count as an answer of
        // none.
        QTest::newRow("a JSON list") << QByteArray("[]") << json << false;
        QTest::newRow("an HTML page") << QByteArray("<html><body>Please wait</body></html>") << QByteArray("text/html")
                                      << false;
        QTest::newRow("an empty body") << QByteArray() << QByteArray("text/plain") << false;
    }
    // A 200 answer says the server holds no such transaction only when it is the API's: its
    // JSON object, without a transaction. Anything else, a page of something in front of the
    // API above all, says nothing of what it holds.
    void oneTransactionIsNoneOnlyOnTheApisWord() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, none);
        ApiFixture f;
        f.server.on("GET", kLedgerPath + QStringLiteral("/*"), ScriptedResponse::bytes(body, contentType));
        if (none)
            QCOMPARE(awaitTask(f.api->getTransaction(QStringLiteral("h"), 5)), std::nullopt);
        else
            QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(f.api->getTransaction(QStringLiteral("h"), 5)));
    }

    void receiptAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // An error status is reported with the same code as an answer of the wrong type; only an
        // empty PDF has a code of its own.
        QTest::newRow("not found") << 404 << QByteArray("application/json") << QByteArray("{}")
                                   << QStringLiteral("receipt_failed");
        QTest::newRow("not a PDF") << 200 << QByteArray("application/json") << QByteArray("{}")
                                   << QStringLiteral("receipt_failed");
        QTest::newRow("empty PDF") << 200 << QByteArray("application/pdf") << QByteArray()
                                   << QStringLiteral("receipt_empty");
        // The content type is matched without regard to case. An empty error column marks the row
        // that must succeed.
        QTest::newRow("a PDF") << 200 << QByteArray("Application/PDF") << QByteArray("%PDF-1.4 x") << QString();
    }
    void receiptAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ApiFixture f;
        f.server.on("GET", kLedgerPath + QStringLiteral("/*"), ScriptedResponse::bytes(body, type, status));
        if (!error.isEmpty()) {
            QCOMPARE(stateErrorOf(f.api->downloadReceiptPdf(QStringLiteral("h"), 31)), error);
            return;
        }
        const QString path = awaitTask(f.api->downloadReceiptPdf(QStringLiteral("h"), 31));
        // The file is named after the local id, and the folder check below expects it one
        // directory beneath the private folder, not directly in it.
        QVERIFY(path.endsWith(QStringLiteral("/receipt_31.pdf")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // Written where only this user can read it.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), private_temp::folder());
        // Masks out the owner's and current user's read and write bits; whatever remains, such as
        // group or other access or an execute bit, fails the comparison.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                        QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        // Closed before removal, since Windows does not delete a file that is open. The file
        // outlives the download task, so the test removes it itself.
        file.close();
        private_temp::remove(path);
        QCOMPARE(f.server.requests().last().rawPath,
                 QByteArray("/api/v1/sync/ledger/transactions/31/receipt.pdf?counterparty_hash=h"));
    }

    void theExportSendsOnlyTheGivenEnds() {
        ApiFixture f;
        const QString path = kLedgerPath + QStringLiteral("/export");
        f.server.on("GET", path, ScriptedResponse::bytes("a,b\n", "text/csv"));
        QCOMPARE(awaitTask(f.api->downloadLedgerExportCsv()), QByteArray("a,b\n"));
        QCOMPARE(f.server.requests().last().rawPath, QByteArray("/api/v1/sync/ledger/transactions/export"));
        // Only the start is given, so the query must hold "from" and no empty "to".
        awaitTask(f.api->downloadLedgerExportCsv(QStringLiteral("2024-01-01"), std::nullopt));
        QCOMPARE(f.server.requests().last().rawPath,
                 QByteArray("/api/v1/sync/ledger/transactions/export?from=2024-01-01"));
        // The earlier route would otherwise remain beside the new one. A 200 answer without
        // content is an error here, not an empty export.
        f.server.clearRoutes();
        f.server.on("GET", path, ScriptedResponse::empty(200));
        QCOMPARE(stateErrorOf(f.api->downloadLedgerExportCsv()), QStringLiteral("export_empty"));
    }

    void theReportSummaryIsInToman() {
        ApiFixture f;
        const QString path = QStringLiteral("/api/v1/sync/ledger/reports/summary");
        // Ten rials make one toman. The fraction of a rial is dropped before dividing: 12345.9
        // becomes 12345 and then 1234.5, not 1234.59. The negative net keeps its sign, and the
        // absent credit reads as 0.
        f.server.enqueue(
            "GET", path,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("accepted_debit_rials"), 12345.9},
                                               {QStringLiteral("net_settled_rials"), -50},
                                               {QStringLiteral("settled_installments"), 4},
                                               {QStringLiteral("from"), QStringLiteral("2024-01-01T00:00:00Z")},
                                               {QStringLiteral("transaction_count"), 9}}));
        // The ends are given in local time and sent in UTC: 03:30 becomes 00:00Z, which holds
        // where local time is three and a half hours ahead of UTC.
        const auto summary = awaitTask(f.api->fetchReportSummary(QDateTime(QDate(2024, 1, 1), QTime(3, 30)),
                                                                 QDateTime(QDate(2024, 2, 1), QTime(3, 30))));
        QCOMPARE(summary.acceptedDebit, 1234.5);
        QCOMPARE(summary.netSettled, -5.0);
        QCOMPARE(summary.acceptedCredit, 0.0);
        QCOMPARE(summary.settledInstallments, 4);
        const auto request = f.server.requests().last();
        // Decoded fully before comparing, so it does not matter whether the colons were
        // percent-encoded on the way.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded),
                 QStringLiteral("2024-01-01T00:00:00.000Z"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded),
                 QStringLiteral("2024-02-01T00:00:00.000Z"));

        // A number where a date text belongs fails the whole summary, although a missing "from" or
        // "to" is accepted, as the first answer shows.
        f.server.enqueue("GET", path, ScriptedResponse::json(QJsonObject{{QStringLiteral("to"), 5}}));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(f.api->fetchReportSummary(kNow, kNow)));
        f.server.enqueue("GET", path, ScriptedResponse::json(QJsonArray{}));
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(f.api->fetchReportSummary(kNow, kNow)));
    }

    void writesSendTheirBodies() {
        ApiFixture f;
        f.server.on("POST", kLedgerPath, ScriptedResponse::json(QJsonObject{}, 202));
        // The body is compared byte by byte, so key order matters. A QJsonObject would sort its
        // keys and put description before local_id; this type keeps the order of insertion.
        OrderedJson push = OrderedJson::object();
        push.insert(QStringLiteral("local_id"), 5);
        // The blanks around the text must be gone from the body that is sent.
        push.insert(QStringLiteral("description"), QStringLiteral("  شرح  "));
        QCOMPARE(awaitTask(f.api->pushTransaction(push)).statusCode, 202);
        QCOMPARE(f.server.requests().last().body, QByteArray("{\"local_id\":5,\"description\":\"شرح\"}"));

        const QString paymentPath = QStringLiteral("/api/v1/sync/ledger/installments/payment");
        f.server.enqueue("POST", paymentPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
        // The call succeeds but the answer has no "payment" member, which gives none instead of an
        // error.
        QCOMPARE(awaitTask(f.api->recordInstallmentPayment(OrderedJson::object())), std::nullopt);
        f.server.enqueue(
            "POST", paymentPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), QJsonObject{{QStringLiteral("id"), 3}}}}));
        QCOMPARE(awaitTask(f.api->recordInstallmentPayment(OrderedJson::object()))->value(QStringLiteral("id")).toInt(),
                 3);

        f.server.on("POST", "/api/v1/sync/ledger/installments/confirm", ScriptedResponse::json(QJsonObject{}));
        // The arguments are the counterparty hash, the installment number and the local id, while
        // the body starts with the local id. Two different numbers, 2 and 9, make a swap visible.
        awaitTask(f.api->confirmInstallment(QStringLiteral("B"), 2, 9));
        QCOMPARE(f.server.requests().last().body,
                 QByteArray("{\"local_id\":9,\"counterparty_hash\":\"B\",\"installment_number\":2}"));
        // Failures of the client reach the caller unchanged.
        f.server.on("POST", "/api/v1/sync/ledger/installments/reject", ScriptedResponse::json(QJsonObject{}, 402));
        // Caught by hand because the status code is checked as well as the type. If nothing is
        // thrown, QFAIL ends the test.
        try {
            awaitTask(f.api->rejectInstallment(QStringLiteral("B"), 2, 9));
            QFAIL("the rejection should fail");
        } catch (const NetworkError &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(402));
        }
    }
};

TESSARO_TEST(LedgerApiTest)

#include "ledger_api_test.moc"
