/*
 * Checks the credit client, the providers behind the credit screens and the helpers that turn
 * failures into text, using scripted server answers instead of a real service. A slot that needs
 * the server builds a fresh CreditFixture, scripts an answer with f.server.on, runs the call to
 * its end through awaitTask, and then compares both the parsed result and the recorded request.
 * The answer must be scripted before the call, and scripting the same route again replaces the
 * earlier answer for the requests that follow. Slots with a matching _data slot run once per row,
 * so state never carries over from one row to the next.
 */
#include "credit_fixture.h"

#include "core/account/account_scope.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_flows.h"

#include <QTest>

using namespace credittest;

namespace {

ScriptedResponse body(const QJsonValue &json, int status = 200) { return ScriptedResponse::json(json, status); }

// Runs the call and turns its outcome into a string: the text of an E, "other: " plus the text of
// a different std::exception, or "no failure". The E handler stands first so that an E which is
// also a std::exception is not reported as another kind. Callers that test only for the prefix
// "no" must expect texts that cannot begin that way; "no_questions" does, and is therefore
// compared whole.
template<typename E, typename F>
QString failureOf(F run) {
    try {
        run();
    } catch (const E &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Makes the error without throwing it, for helpers that take an exception_ptr. The message "status
// 500" matters: the submit rows expect it as the fallback text when the body holds none.
std::exception_ptr networkFailure(int status, const QByteArray &responseBody) {
    NetworkError error(NetworkError::Kind::badResponse, QStringLiteral("status %1").arg(status));
    error.withResponse(status, responseBody);
    return std::make_exception_ptr(error);
}

} // namespace

// The credit service's client and the state the credit screens share.
class CreditDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The slot asks for page 3 in all rows, so a different page in the result can only have come
    // from the answer.
    void eventsPages_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QStringList>("descriptions");
        // An empty object is a valid, empty page: the page number falls back to the 3 that was
        // asked for and the total to 0.
        QTest::newRow("no page: the one asked for") << QJsonObject() << 3 << 0 << QList<int>() << QStringList();
        // The bare 1 in the list is dropped without failing the page, and the object after it is
        // kept. The total stays 0 although one item was read, because it is not derived from the
        // item count.
        QTest::newRow("non-objects skipped, defaults")
            << QJsonObject{{QStringLiteral("items"), QJsonArray{1, QJsonObject{{QStringLiteral("delta"), -5}}}}} << 3
            << 0 << QList<int>{-5} << QStringList{CreditTexts::defaultEventDescription};
        // Deltas are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would
        // give -3. The answer's page 2 wins over the requested 3.
        QTest::newRow("fractions truncated")
            << QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("delta"), 2.9}},
                                                                QJsonObject{{QStringLiteral("delta"), -2.9}}}},
                           {QStringLiteral("page"), 2},
                           {QStringLiteral("total"), 12},
                           {QStringLiteral("total_pages"), 2}}
            << 2 << 12 << QList<int>{2, -2}
            << QStringList{CreditTexts::defaultEventDescription, CreditTexts::defaultEventDescription};
    }
    void eventsPages() {
        QFETCH(QJsonObject, answer);
        QFETCH(int, page);
        QFETCH(int, total);
        QFETCH(QList<int>, deltas);
        QFETCH(QStringList, descriptions);
        CreditFixture f;
        f.server.on("GET", kEventsPath, body(answer));
        const CreditEventsPage result = awaitTask(f.api()->fetchEventsPage(3));
        // The raw path is compared, so the order of the query parameters and the fixed page size
        // of 10 are part of the contract.
        QCOMPARE(f.server.requests().last().rawPath, QByteArray("/api/v1/credit/score/events?page=3&page_size=10"));
        QCOMPARE(result.page, page);
        QCOMPARE(result.total, total);
        QList<int> got;
        QStringList texts;
        for (const CreditEvent &e : result.items) {
            got.append(e.delta);
            texts.append(e.description);
            QCOMPARE(e.date, f.clock.now()); // no date: the time of the load
        }
        QCOMPARE(got, deltas);
        QCOMPARE(texts, descriptions);
    }

    // Rows for fields that are present but hold the wrong JSON type. Unlike a missing field, which
    // gets a default, or a list element that is no object, which is skipped, these must raise a
    // TypeError.
    void valuesOfTheWrongKindFailTheWholePage_data() {
        QTest::addColumn<QJsonObject>("item");
        QTest::newRow("delta as text") << QJsonObject{{QStringLiteral("delta"), QStringLiteral("5")}};
        QTest::newRow("id as text") << QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}};
        QTest::newRow("event type as number") << QJsonObject{{QStringLiteral("event_type"), 4}};
    }
    void valuesOfTheWrongKindFailTheWholePage() {
        QFETCH(QJsonObject, item);
        CreditFixture f;
        // A good item comes first, so the test also shows that items already read do not rescue
        // the page.
        f.server.on(
            "GET", kEventsPath,
            body(QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("delta"), 1}}, item}}}));
        // Two runs pin down the kind of failure without fixing its wording: the first rules out
        // success, the second rules out an exception that is not a TypeError. Both get the same
        // scripted answer.
        QVERIFY(!failureOf<TypeError>([&] { awaitTask(f.api()->fetchEventsPage(1)); }).startsWith(QLatin1String("no")));
        QVERIFY(
            !failureOf<TypeError>([&] { awaitTask(f.api()->fetchEventsPage(1)); }).startsWith(QLatin1String("other")));
    }

    // An empty failure column means the call must succeed; otherwise its text is the expected
    // StateError and the remaining columns go unused. In rows that yield questions, the last one
    // must have the options 1 and "خوب", since the slot compares them with fixed values.
    void questions_data() {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("firstOptions");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("empty list") << QJsonValue(QJsonObject{{QStringLiteral("questions"), QJsonArray()}})
                                    << QStringLiteral("no_questions") << QList<int>() << QStringList() << QString();
        QTest::newRow("no list") << QJsonValue(QJsonObject()) << QStringLiteral("no_questions") << QList<int>()
                                 << QStringList() << QString();
        // A body that is not an object has its own failure text, distinct from an object whose
        // list is missing or empty.
        QTest::newRow("array body") << QJsonValue(QJsonArray{1}) << QStringLiteral("invalid_questions_response")
                                    << QList<int>() << QStringList() << QString();
        // A question with id 0 is dropped, which leaves an empty result but no failure. So
        // "no_questions" is decided on the list as received, before unusable questions are
        // filtered out.
        QTest::newRow("only id 0") << QJsonValue(
                                          QJsonObject{{QStringLiteral("questions"), QJsonArray{question(0, "q")}}})
                                   << QString() << QList<int>() << QStringList() << QString();
        // Question 4 has both texts and no options, so it shows question_fa and gets the two
        // default answers. Question 5 has an empty text and is dropped, which leaves the ids 4 and
        // 6.
        QTest::newRow("no options: yes and no, question_fa first")
            << QJsonValue(
                   QJsonObject{{QStringLiteral("questions"),
                                QJsonArray{QJsonObject{{QStringLiteral("id"), 4},
                                                       {QStringLiteral("question_fa"), QStringLiteral("پرسش")},
                                                       {QStringLiteral("text"), QStringLiteral("question")}},
                                           question(5, QString()),
                                           question(6, QStringLiteral("دوم"), QJsonArray{1, QStringLiteral("خوب")})}}})
            << QString() << QList<int>{4, 6} << QStringList{QStringLiteral("بله"), QStringLiteral("خیر")}
            << QStringLiteral("پرسش");
        // Numbers as options: whole ones without a fraction, those beyond a 64-bit integer as
        // doubles (the fuzzing build's sanitizer refused turning them into an integer).
        QTest::newRow("numbers as options")
            << QJsonValue(QJsonObject{
                   {QStringLiteral("questions"),
                    QJsonArray{question(7, QStringLiteral("اول"), QJsonArray{12, 2.5, 1e20, 9223372036854775808.0}),
                               question(8, QStringLiteral("دوم"), QJsonArray{1, QStringLiteral("خوب")})}}})
            << QString() << QList<int>{7, 8}
            << QStringList{QStringLiteral("12"), QStringLiteral("2.5"), QStringLiteral("1e+20"),
                           QStringLiteral("9.2233720368547758e+18")}
            << QStringLiteral("اول");
    }
    void questions() {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, failure);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, firstOptions);
        QFETCH(QString, firstText);
        CreditFixture f;
        f.server.on("GET", kQuestionsPath, body(answer));
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf<StateError>([&] { awaitTask(f.api()->fetchQuestions()); }), failure);
            return;
        }
        const QList<AssessmentQuestion> list = awaitTask(f.api()->fetchQuestions());
        QList<int> got;
        for (const AssessmentQuestion &q : list) got.append(q.id);
        QCOMPARE(got, ids);
        // The row with only id 0 ends here, because first() and last() need a non-empty list.
        if (list.isEmpty()) return;
        QCOMPARE(list.first().options, firstOptions);
        QCOMPARE(list.first().text, firstText);
        // The numeric option 1 has to arrive as the text "1" next to an option that was text
        // already.
        QCOMPARE(list.last().options, QStringList({QStringLiteral("1"), QStringLiteral("خوب")}));
    }

    void submitAssessment() {
        CreditFixture f;
        // The route is scripted before the refused call, so the count of 0 below shows that the
        // client itself stopped, even though an answer was ready.
        f.server.on("POST", kAssessmentPath, body(QJsonObject()));
        // No transaction: refused before any request.
        QCOMPARE(failureOf<StateError>([&] {
                     awaitTask(f.api()->submitAssessment({{1, QStringLiteral("بله")}}, 0, "h"));
                 }),
                 QStringLiteral("transaction_id_required"));
        QCOMPARE(f.server.countOf(kAssessmentPath), 0);
        // Answers in the order given, each trimmed and cut to 128 code points.
        const QString longAnswer = QString(300, QLatin1Char('a'));
        // Question 7 is passed before question 2 on purpose: a container sorted by id would swap
        // them and fail the comparison.
        awaitTask(
            f.api()->submitAssessment({{7, QStringLiteral("  خیر ")}, {2, longAnswer}}, 41, QStringLiteral("h/1")));
        // The expected body is written out as bytes because the order of the keys is checked too.
        // Building it from a QJsonObject would not work, since that sorts its keys and would put
        // "answers" first.
        const QByteArray expected = "{\"national_id_hash\":\"h/1\",\"local_transaction_id\":41,\"answers\":["
                                    "{\"question_id\":7,\"answer\":\"" +
                                    QStringLiteral("خیر").toUtf8() + "\"},{\"question_id\":2,\"answer\":\"" +
                                    QByteArray(128, 'a') + "\"}]}";
        QCOMPARE(f.server.requests().last().body, expected);
    }

    void reviewedIds() {
        CreditFixture f;
        f.server.on("POST", kStatusPath,
                    body(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), QJsonArray{7, 0, 3.8}}}));
        // Ids of zero or less are filtered out before sending; with none left the result is an
        // empty set and the server is not contacted.
        QCOMPARE(awaitTask(f.api()->fetchReviewedTransactionIds({0, -1})), QSet<qint64>());
        QCOMPARE(f.server.countOf(kStatusPath), 0);
        // The duplicate 5 is sent once, as the body check below shows. From the answer 7, 0, 3.8
        // the 0 is dropped and 3.8 becomes 3. That 3 stays in the result although it was not asked
        // for: the answer is not intersected with the request.
        QCOMPARE(awaitTask(f.api()->fetchReviewedTransactionIds({5, 5, 7})), QSet<qint64>({7, 3}));
        QCOMPARE(f.server.requests().last().body, QByteArray("{\"local_transaction_ids\":[5,7]}"));
        // Any other answer is an empty set; an element of another kind fails.
        f.server.on("POST", kStatusPath, body(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), 5}}));
        QCOMPARE(awaitTask(f.api()->fetchReviewedTransactionIds({5})), QSet<qint64>());
        f.server.on("POST", kStatusPath,
                    body(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"),
                                      QJsonArray{7, QJsonValue::Null, QStringLiteral("x")}}}));
        QVERIFY(!failureOf<TypeError>([&] {
                     awaitTask(f.api()->fetchReviewedTransactionIds({7}));
                 }).startsWith(QLatin1String("no")));
    }

    void reportDownload_data() {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QString>("fileName");
        const QString longHash = QString(64, QLatin1Char('f')).replace(0, 3, QStringLiteral("abc"));
        // An empty hash in this table stands for no hash at all, which selects the path without
        // the "for" segment and the plain file name.
        QTest::newRow("own report") << QString() << QByteArray("/api/v1/credit/report/data")
                                    << QStringLiteral("credit_report.pdf");
        // The path carries all 64 characters, while the suggested file name uses only the
        // beginning of the hash.
        QTest::newRow("64 characters") << longHash << ("/api/v1/credit/report/data/for/" + longHash.toLatin1())
                                       << QStringLiteral("credit_abcfffffffff.pdf");
        // The leading space is kept in the path as %20 but left out of the file name. A hash this
        // short goes into the name whole.
        QTest::newRow("10 characters") << QStringLiteral(" 0123456789")
                                       << QByteArray("/api/v1/credit/report/data/for/%200123456789")
                                       << QStringLiteral("credit_0123456789.pdf");
        // The hash is one path segment, whatever it holds.
        QTest::newRow("encoded") << QStringLiteral("a b/c?d#e%")
                                 << QByteArray("/api/v1/credit/report/data/for/a%20b%2Fc%3Fd%23e%25") << QString();
    }
    void reportDownload() {
        QFETCH(QString, hash);
        QFETCH(QByteArray, rawPath);
        QFETCH(QString, fileName);
        CreditFixture f;
        SavingDialogs dialogs;
        // The trailing star lets one script answer both path forms, with and without a hash; the
        // exact path is checked afterwards on the recorded request.
        f.server.on("GET", kReportPath + QStringLiteral("*"),
                    body(QJsonObject{{QStringLiteral("score"), 700}, {QStringLiteral("grade"), QStringLiteral("B3")}}));
        // The client tells an absent hash from a present one, so the empty table value is turned
        // into an empty optional rather than passed on as a string.
        std::optional<QString> given;
        if (!hash.isEmpty()) given = hash;
        awaitTask(f.api()->shareCreditReportPdf(given), 30000);
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests().last().rawPath, rawPath);
        QCOMPARE(dialogs.suggested.size(), 1);
        if (!fileName.isEmpty()) QCOMPARE(dialogs.suggested.first(), fileName);
        // The server sent only JSON, so a saved file that begins with the PDF signature shows that
        // the document was made on the client side.
        QVERIFY(dialogs.saved().startsWith("%PDF"));
    }

    void reportFailures() {
        CreditFixture f;
        SavingDialogs dialogs;
        // A wallet that cannot pay: one request, the balance error.
        f.server.on("GET", kReportPath, body(QJsonObject{{QStringLiteral("error"), QStringLiteral("x")}}, 402));
        QCOMPARE(failureOf<InsufficientBalanceException>([&] { awaitTask(f.api()->shareCreditReportPdf()); }),
                 ErrorTexts::insufficientWalletBalance());
        QCOMPARE(f.server.countOf(kReportPath), 1);
        f.server.on("GET", kReportPath, body(QJsonObject(), 500));
        // As with the wrong-kind values above, two runs are needed: one shows that the call fails,
        // the next that the failure is a NetworkError.
        QVERIFY(failureOf<NetworkError>([&] { awaitTask(f.api()->shareCreditReportPdf()); }) !=
                QStringLiteral("no failure"));
        QVERIFY(!failureOf<NetworkError>([&] {
                     awaitTask(f.api()->shareCreditReportPdf());
                 }).startsWith(QLatin1String("other")));
        // A success status with no content still counts as a failure. It is raised while fetching
        // the data, before a document could be made.
        f.server.on("GET", kReportPath, ScriptedResponse::empty(200));
        QCOMPARE(failureOf<StateError>([&] { awaitTask(f.api()->fetchCreditReportData(std::nullopt)); }),
                 QStringLiteral("pdf_failed"));
        // Checked last so that it covers the failed downloads above: none of them may have offered
        // a file to save.
        QVERIFY(dialogs.suggested.isEmpty());
    }

    // The kind column is an index into the errors array of the slot below, so the rows and that
    // array must be kept in step.
    void reportFailureMessages_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("balance") << 0 << ErrorTexts::insufficientWalletBalance();
        QTest::newRow("server error text") << 1 << mapApiError(QStringLiteral("گزارش در دسترس نیست"));
        // Without a body the mapper gets an empty text, and the error's own "status 502" is not
        // used. The submit failures differ here: they do fall back to the error's message.
        QTest::newRow("HTTP error without a text") << 2 << mapApiError(QString());
        QTest::newRow("no report") << 3 << CreditTexts::reportFailed;
        QTest::newRow("empty document") << 4 << CreditTexts::reportFailed;
    }
    void reportFailureMessages() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const std::exception_ptr errors[] = {
            std::make_exception_ptr(InsufficientBalanceException::instance()),
            networkFailure(500, QStringLiteral("{\"error\":\"گزارش در دسترس نیست\"}").toUtf8()),
            networkFailure(502, QByteArray()), std::make_exception_ptr(StateError(QStringLiteral("pdf_failed"))),
            std::make_exception_ptr(StateError(QStringLiteral("pdf_empty")))};
        // Both StateError codes, "pdf_failed" and "pdf_empty", end in the same general report
        // text, so the internal codes do not reach the user.
        QCOMPARE(creditReportFailureMessage(errors[kind]), message);
    }

    void creditState_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("cachedScore");
        QTest::addColumn<QString>("cachedGrade");
        // The grade is upper-cased for display only; the cache keeps the server's spelling "b3".
        QTest::newRow("server values") << scoreBody(712, QStringLiteral("b3")) << 712 << QStringLiteral("B3")
                                       << QStringLiteral("712") << QStringLiteral("b3");
        // A score of 0 and an empty grade are shown as 550 and B1, but the cache receives the raw
        // "0" and empty text. The defaults are applied on reading and are not stored as if the
        // server had sent them.
        QTest::newRow("no score yet") << scoreBody(0, QString()) << 550 << QStringLiteral("B1") << QStringLiteral("0")
                                      << QString();
        QTest::newRow("nulls") << QJsonObject{{QStringLiteral("score"), QJsonValue::Null},
                                              {QStringLiteral("grade"), QJsonValue::Null}}
                               << 550 << QStringLiteral("B1") << QStringLiteral("0") << QString();
    }
    void creditState() {
        QFETCH(QJsonObject, answer);
        QFETCH(int, score);
        QFETCH(QString, grade);
        QFETCH(QString, cachedScore);
        QFETCH(QString, cachedGrade);
        CreditFixture f;
        // History and events are added to the row's answer here, since their expected result does
        // not depend on the score or grade.
        answer.insert(QStringLiteral("history"),
                      QJsonArray{QJsonObject{{QStringLiteral("score"), 640},
                                             {QStringLiteral("month_label"), CreditTexts::currentMonthLabel}}});
        answer.insert(QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("delta"), 3}}});
        f.server.on("GET", kScorePath, body(answer));
        const AsyncValue<CreditData> state = f.creditData();
        QVERIFY(state.hasValue());
        QCOMPARE(state.value()->score, score);
        QCOMPARE(state.value()->grade, grade);
        QCOMPARE(state.value()->history, (QList<CreditHistoryPoint>{{640, CreditTexts::currentMonthLabel}}));
        QCOMPARE(state.value()->events.size(), 1);
        QCOMPARE(state.value()->events.first().description, QString()); // no default here
        // Comparing with a filled optional also proves that the key was written: an empty stored
        // grade differs from a key that is absent.
        QCOMPARE(f.cached(CreditDataNotifier::kScoreKey), std::optional<QString>(cachedScore));
        QCOMPARE(f.cached(CreditDataNotifier::kGradeKey), std::optional<QString>(cachedGrade));
    }

    // Fault 0 drops the connection, 1 answers with status 500, and 2 answers successfully with a
    // malformed history. An empty stored score means that nothing is put in the cache.
    void creditStateFallsBackToTheCache_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("storedScore");
        QTest::addColumn<QString>("storedGrade");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("grade");
        QTest::newRow("no connection, cached")
            << 0 << QStringLiteral("712") << QStringLiteral("B3") << 712 << QStringLiteral("B3");
        QTest::newRow("no connection, nothing cached") << 0 << QString() << QString() << 550 << QStringLiteral("B1");
        // Score and grade fall back separately: "abc" is no number and gives the default 550,
        // while the cached A1 is still used.
        QTest::newRow("unreadable cached score")
            << 1 << QStringLiteral("abc") << QStringLiteral("A1") << 550 << QStringLiteral("A1");
        // The answer's readable score of 800 is discarded along with its bad history, so the
        // cached 300 is shown. The cached grade is upper-cased on reading as well, from d3 to D3.
        QTest::newRow("a history element that is no object")
            << 2 << QStringLiteral("300") << QStringLiteral("d3") << 300 << QStringLiteral("D3");
    }
    void creditStateFallsBackToTheCache() {
        QFETCH(int, fault);
        QFETCH(QString, storedScore);
        QFETCH(QString, storedGrade);
        QFETCH(int, score);
        QFETCH(QString, grade);
        CreditFixture f;
        if (!storedScore.isEmpty()) f.setCache(storedScore, storedGrade);
        ScriptedResponse answer;
        answer.dropConnection = true;
        if (fault == 1) answer = body(QJsonObject(), 500);
        if (fault == 2)
            answer = body(QJsonObject{{QStringLiteral("score"), 800}, {QStringLiteral("history"), QJsonArray{1}}});
        f.server.on("GET", kScorePath, answer);
        const AsyncValue<CreditData> state = f.creditData();
        // The failure is absorbed: the state carries a value, not an error, even when the cache is
        // empty.
        QVERIFY(!state.hasError());
        QCOMPARE(state.value()->score, score);
        QCOMPARE(state.value()->grade, grade);
        // Only score and grade come back from the cache, so both lists are empty in this state.
        QVERIFY(state.value()->history.isEmpty());
        QVERIFY(state.value()->events.isEmpty());
    }

    void slowServerGivesTheCacheAfterEightSeconds() {
        CreditFixture f;
        f.setCache(QStringLiteral("712"), QStringLiteral("B3"));
        f.server.on("GET", kScorePath, body(scoreBody(300, QStringLiteral("D3"))).after(std::chrono::seconds(10)));
        f.container.read(creditDataProvider);
        // The clock may move only once the request has reached the server; otherwise the time
        // could pass before the load is under way.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kScorePath) == 1; }));
        // Together the two steps make exactly 8000 ms: at 7900 the state must still be loading,
        // and the last 100 reach the limit. The scripted answer is delayed by ten seconds, so its
        // 300 cannot be the value shown.
        f.clock.advance(std::chrono::milliseconds(7900));
        QVERIFY(f.container.read(creditDataProvider).isLoading());
        f.clock.advance(std::chrono::milliseconds(100));
        const AsyncValue<CreditData> state = f.creditData();
        QCOMPARE(state.value()->score, 712);
        QCOMPARE(state.value()->grade, QStringLiteral("B3"));
        // A refresh drops the shown data and loads again.
        f.server.on("GET", kScorePath, body(scoreBody(300, QStringLiteral("D3"))));
        // The task is held, not awaited, so that the loading state in between can be seen: the old
        // value must be gone as soon as refresh() has been called.
        auto refresh = creditDataProvider.notifier(f.container)->refresh();
        QVERIFY(f.container.read(creditDataProvider).isLoading());
        QVERIFY(!f.container.read(creditDataProvider).hasValue());
        awaitTask(std::move(refresh));
        QCOMPARE(f.container.read(creditDataProvider).value()->score, 300);
    }

    void reviewedSet() {
        CreditFixture f;
        f.server.on("POST", kStatusPath,
                    body(QJsonObject{{QStringLiteral("reviewed_local_transaction_ids"), QJsonArray{9}}}));
        QList<bool> seen;
        // The listener is also told the current value, which is why the expected sequence starts
        // with false before the change to true.
        f.container.listen(
            transactionAssessmentReviewedProvider(3), &f.server, [&](bool reviewed) { seen.append(reviewed); }, true);
        // The invalid id 0 is ignored without keeping 3 from being marked.
        f.reviewed()->markReviewedAll({0, 3});
        QVERIFY(!f.reviewed()->isReviewed(0));
        QVERIFY(f.reviewed()->isReviewed(3));
        // The set itself is up to date at once, as the two checks above show, but the listener
        // hears of the change through the event loop and has to be waited for.
        QVERIFY(processEventsUntil([&] { return seen == QList<bool>({false, true}); }));
        QVERIFY(f.container.read(transactionAssessmentReviewedProvider(3)));
        // Nothing to ask: no request.
        awaitTask(f.reviewed()->syncFromServer({}));
        awaitTask(f.reviewed()->syncFromServer({0, -2}));
        QCOMPARE(f.server.countOf(kStatusPath), 0);
        // Asking for an id does not mark it: the server confirms only 9, so 10 stays unreviewed.
        awaitTask(f.reviewed()->syncFromServer({9, 10}));
        QVERIFY(f.reviewed()->isReviewed(9));
        QVERIFY(!f.reviewed()->isReviewed(10));
        // A failed sync changes nothing and reports nothing.
        f.server.on("POST", kStatusPath, body(QJsonObject(), 500));
        awaitTask(f.reviewed()->syncFromServer({11}));
        // The locally marked 3 is still there after the successful sync that added 9, so server
        // ids are merged into the set and do not replace it.
        QCOMPARE(f.reviewed()->state(), QSet<qint64>({3, 9}));
        // The account switch empties the set.
        invalidateAccountScopedProviders(f.container);
        QVERIFY(!f.reviewed()->isReviewed(3));
        QVERIFY(processEventsUntil([&] { return !f.container.read(transactionAssessmentReviewedProvider(3)); }));
        // An id is marked again first, since the set is already empty at this point and the final
        // check would otherwise prove nothing about the change of account.
        f.reviewed()->markReviewed(4);
        *f.account = QStringLiteral("B");
        f.container.invalidate(activeAccountHashProvider);
        QVERIFY(f.reviewed()->state().isEmpty());
    }

    void submitFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        using K = AssessmentSubmitResult::Kind;
        // The status 409 is enough on its own; the body holds no text to go by.
        QTest::newRow("409") << 409 << QByteArray("{}") << int(K::alreadyAssessed) << QString();
        // Here the status is an ordinary 400 and the server's wording alone identifies the second
        // assessment. The message stays empty for this kind, as the kind already says what
        // happened.
        QTest::newRow("server text of a second assessment")
            << 400 << QStringLiteral("{\"error\":\"برای این تراکنش قبلاً نظر ثبت شده است\"}").toUtf8()
            << int(K::alreadyAssessed) << QString();
        QTest::newRow("500 with a text") << 500 << QStringLiteral("{\"error\":\"سرور در دسترس نیست\"}").toUtf8()
                                         << int(K::failed) << mapApiError(QStringLiteral("سرور در دسترس نیست"));
        // With no text in the body the error's own message is mapped instead, which is the "status
        // 500" set by networkFailure.
        QTest::newRow("500 without a body")
            << 500 << QByteArray() << int(K::failed) << mapApiError(QStringLiteral("status 500"));
        QTest::newRow("not an HTTP error") << 0 << QByteArray() << int(K::failed) << CreditTexts::submitFailed;
    }
    void submitFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // Status 0 marks the row that is no HTTP error; it gets a StateError, whose code must give
        // way to the general submit text.
        const std::exception_ptr error =
            status ? networkFailure(status, answer)
                   : std::make_exception_ptr(StateError(QStringLiteral("transaction_id_required")));
        const AssessmentSubmitResult result = PeerAssessmentForm::failureResult(error);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.message, message);
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file; without it the class's meta-object code would be missing at link time.
TESSARO_TEST(CreditDataTest)
#include "credit_data_test.moc"
