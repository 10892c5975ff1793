/*
 * Runs the demo API behind a local server and checks its answers over real HTTP, often with the
 * application's own parsers and clients. init() builds a fresh server and API for each test
 * function and data row, so changes made by one test never reach the next. Most tests call
 * signIn(), which asks for a one-time code, picks it up from the list the API's callback fills,
 * and trades it for an access token. call() then sends a request with that token and returns the
 * status and the JSON body. Many tests depend on the seeded seller, buyer and ledger, so a change
 * of the seed data can break them.
 */
#include "demo_api.h"
#include "demo_prices.h"

#include "core/auth/jwt_claims.h"
#include "core/credit/credit_defaults.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/ledger/ledger_mapper.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/realtime/realtime_client.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_api.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/auth/data/identity_api.h"
#include "features/credit/data/advanced_credit_inquiry_api.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/wallet/data/wallet_service_fees.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <set>

// The demo server's answers, read the way the application reads them.
class DemoApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The callback is set and the answers are installed before the server listens, so no request
    // can come in too early.
    void init() {
        server = std::make_unique<StandInServer>();
        api = std::make_unique<DemoApi>();
        // Takes the place of a text message: the code is kept here with its phone number for the
        // tests to read.
        api->onCodeSent = [this](const QString &phone, const QString &code) { sent.append({phone, code}); };
        api->install(*server);
        QVERIFY(server->listen());
    }
    void cleanup() {
        // The server goes before the API that installed its answers into it, so no request can
        // reach an API that is already gone.
        server.reset();
        api.reset();
        // Tests check how many codes were sent, so the list has to start empty for the next one.
        sent.clear();
    }

    void seedSellerSignsInWithThePrintedCode() {
        const QString phone = DemoApi::seedSeller().phone;
        QCOMPARE(call("POST", "/api/v1/auth/otp/send", obj({{"phone", phone}, {"signup", false}})).status, 200);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].first, phone);
        QCOMPARE(sent[0].second.size(), 6);

        // The wrong code must differ from the real one whatever was drawn, so all zeros are used
        // unless the real code is all zeros.
        const QString wrong =
            sent[0].second == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QCOMPARE(call("POST", "/api/v1/auth/otp/verify", obj({{"phone", phone}, {"code", wrong}})).status, 400);
        const Answer tokens =
            call("POST", "/api/v1/auth/otp/verify", obj({{"phone", phone}, {"code", sent[0].second}}));
        QCOMPARE(tokens.status, 200);
        QCOMPARE(tokens.body.value(QStringLiteral("role")).toString(), QStringLiteral("seller"));
        // The fallback is true, so a missing field fails here as well: the server has to say
        // outright that no registration is needed.
        QCOMPARE(tokens.body.value(QStringLiteral("registration_required")).toBool(true), false);
        const QString access = tokens.body.value(QStringLiteral("access_token")).toString();
        // The token names its owner by hash id, not by phone number.
        QCOMPARE(JwtClaims::subjectFromAccessToken(access), std::optional<QString>(DemoApi::seedSeller().hashId));
        // A code is good for one sign-in.
        QCOMPARE(call("POST", "/api/v1/auth/otp/verify", obj({{"phone", phone}, {"code", sent[0].second}})).status,
                 400);

        // Without a token the profile is refused, which shows that the 200 below is due to the
        // token.
        QCOMPARE(call("GET", "/api/v1/users/profile").status, 401);
        const Answer profile = call("GET", "/api/v1/users/profile", {}, access);
        QCOMPARE(profile.status, 200);
        QCOMPARE(UserProfile::fromJson(profile.body).displayName, DemoApi::seedSeller().displayName);
        QCOMPARE(profile.body.value(QStringLiteral("hash_id")).toString(), DemoApi::seedSeller().hashId);

        // The seed buyer leads the seller's 25 customers, served 20 to a page.
        const UserRelationsPage relations =
            UserRelationsPage::fromJson(call("GET", "/api/v1/users/me/relations?status=active", {}, access).body);
        QCOMPARE(relations.items.size(), 20);
        QCOMPARE(relations.total, 25);
        QCOMPARE(relations.items[0].hashId, DemoApi::seedBuyer().hashId);
        QCOMPARE(relations.items[0].displayName, DemoApi::seedBuyer().displayName);
        // 25 customers at 20 to a page leave 5 for the second page.
        const UserRelationsPage last = UserRelationsPage::fromJson(
            call("GET", "/api/v1/users/me/relations?status=active&page=2&page_size=20", {}, access).body);
        QCOMPARE(last.items.size(), 5);

        const QJsonArray transactions = call("GET", "/api/v1/sync/ledger/transactions", {}, access)
                                            .body.value(QStringLiteral("transactions"))
                                            .toArray();
        QVERIFY(transactions.size() >= 3);
        // A set keeps each status once, so its size tells how many different installment states
        // the seed shows.
        std::set<QString> states;
        for (const QJsonValue &t : transactions) {
            QCOMPARE(t[QStringLiteral("seller_hash")].toString(), DemoApi::seedSeller().hashId);
            QCOMPARE(t[QStringLiteral("buyer_hash")].toString(), DemoApi::seedBuyer().hashId);
            for (const QJsonValue &i : t[QStringLiteral("installments")].toArray())
                states.insert(i[QStringLiteral("status")].toString());
        }
        QVERIFY(states.size() >= 3);
        // A missing balance would read as 0 and fail as well.
        QVERIFY(call("GET", "/api/v1/wallet/balance", {}, access).body.value(QStringLiteral("balance_toman")).toInt() >
                0);

        // The refresh token gives a new pair once.
        const QJsonObject refresh =
            obj({{"refresh_token", tokens.body.value(QStringLiteral("refresh_token")).toString()}});
        QCOMPARE(call("POST", "/api/v1/auth/refresh", refresh).status, 200);
        QCOMPARE(call("POST", "/api/v1/auth/refresh", refresh).status, 401);
    }

    // Walks through a registration. A verified but unknown number gets a registration token
    // instead of an account, and that token goes with the identity check, the phone match and the
    // final step. Only the final step gives an access token.
    void newNumberRegistersWithARole() {
        const QString phone = QStringLiteral("+989120000001");
        call("POST", "/api/v1/auth/otp/send", obj({{"phone", phone}}));
        QCOMPARE(sent.size(), 1);
        const Answer verified =
            call("POST", "/api/v1/auth/otp/verify", obj({{"phone", phone}, {"code", sent[0].second}}));
        // The other outcome of the same endpoint that signs in the seeded seller.
        QCOMPARE(verified.body.value(QStringLiteral("registration_required")).toBool(), true);
        const QString token = verified.body.value(QStringLiteral("registration_token")).toString();
        QVERIFY(!token.isEmpty());
        const Answer person =
            call("POST", "/api/v1/auth/identity/inquiry",
                 obj({{"registration_token", token}, {"national_id", "0012345679"}, {"birth_date", "1370/01/01"}}));
        QCOMPARE(person.status, 200);
        QVERIFY(!IdentityInquiryResult::fromJson(person.body, true).fullName().isEmpty());
        const Answer match = call("POST", "/api/v1/auth/identity/shahkar",
                                  obj({{"registration_token", token}, {"national_id", "0012345679"}}));
        QVERIFY(ShahkarResult::fromJson(match.body).matched);
        // A token the server does not know is answered like an expired registration: status 401
        // and a message under "error", where other refusals use "detail".
        const Answer stale = call("POST", "/api/v1/auth/identity/shahkar",
                                  obj({{"registration_token", "other"}, {"national_id", "0012345679"}}));
        QCOMPARE(stale.status, 401);
        QVERIFY(stale.body.value(QStringLiteral("error")).toString().contains(QStringLiteral("جلسه ثبتنام منقضی")));
        const Answer done = call("POST", "/api/v1/auth/register/complete",
                                 obj({{"registration_token", token}, {"role", "buyer"}, {"display_name", "مریم"}}));
        QCOMPARE(done.status, 200);
        QCOMPARE(done.body.value(QStringLiteral("role")).toString(), QStringLiteral("buyer"));
        // Reads the account back with its new token, which shows that the name given in the last
        // step was stored.
        const Answer profile =
            call("GET", "/api/v1/users/profile", {}, done.body.value(QStringLiteral("access_token")).toString());
        QCOMPARE(profile.body.value(QStringLiteral("display_name")).toString(), QStringLiteral("مریم"));
    }

    void publicEndpointsAnswer_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // Every row is sent without an access token; these endpoints have to answer before anyone
        // has signed in.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("config") << QByteArray("GET") << QStringLiteral("/api/v1/config/otp.ttl_seconds") << 200
                                << QStringLiteral("value");
        QTest::newRow("unknown config") << QByteArray("GET") << QStringLiteral("/api/v1/config/nothing.here") << 404
                                        << QStringLiteral("detail");
        QTest::newRow("version") << QByteArray("GET") << QStringLiteral("/api/v1/auth/version") << 200
                                 << QStringLiteral("latest_version");
        // Status 204 comes without a body, so the key is left empty and the body check is skipped.
        QTest::newRow("crash report") << QByteArray("POST") << QStringLiteral("/api/v1/auth/crash-report") << 204
                                      << QString();
        QTest::newRow("bad phone") << QByteArray("POST") << QStringLiteral("/api/v1/auth/otp/send") << 422
                                   << QStringLiteral("detail");
    }
    void publicEndpointsAnswer() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, key);
        // The same short phone number goes with every row. GET requests drop it, and only the row
        // for sending a code is about it: 0912 is no full number, hence 422.
        const Answer a = call(method, path.toUtf8(), obj({{"phone", "0912"}}));
        QCOMPARE(a.status, status);
        if (!key.isEmpty()) QVERIFY(a.body.contains(key));
        // The refused phone number must not have led to a code being sent.
        QVERIFY(sent.isEmpty());
    }

    void seedUsersKeepQuickRecordsInFolders() {
        // Both sides have quick records of their own, so the whole sequence runs once with each
        // user's token.
        for (const DemoUser &user : {DemoApi::seedSeller(), DemoApi::seedBuyer()}) {
            const QString access = signIn(user.phone);
            QVERIFY(!access.isEmpty());
            const QJsonArray folders =
                call("GET", "/api/v1/sync/manual/folders", {}, access).body.value(QStringLiteral("folders")).toArray();
            QVERIFY(folders.size() >= 2);
            // toInteger() keeps all 64 bits of the id, where toInt() would give 0 for a value
            // beyond int.
            const qint64 folderId = folders.first().toObject().value(QStringLiteral("id")).toInteger();
            // Folder 0 stands for the top level: the query returns the records that are in no
            // folder.
            const QJsonObject root =
                call("GET", "/api/v1/sync/manual/transactions?page=1&page_size=10&folder_id=0", {}, access).body;
            QVERIFY(!root.value(QStringLiteral("transactions")).toArray().isEmpty());
            for (const QJsonValue &record : root.value(QStringLiteral("transactions")).toArray())
                QVERIFY(record.toObject().value(QStringLiteral("folder_id")).isNull());
            // The same query for a real folder. It is kept in a variable because it is sent again
            // after the deletion to see the difference.
            const QByteArray inFolder =
                "/api/v1/sync/manual/transactions?page=1&page_size=10&folder_id=" + QByteArray::number(folderId);
            const QJsonArray filed =
                call("GET", inFolder, {}, access).body.value(QStringLiteral("transactions")).toArray();
            QVERIFY(!filed.isEmpty());
            // A folder can be created inside another one; the answer has to repeat the parent that
            // was asked for.
            const QJsonObject created =
                call("POST", "/api/v1/sync/manual/folders", obj({{"name", "Bills"}, {"parent_id", folderId}}), access)
                    .body;
            QCOMPARE(created.value(QStringLiteral("folder")).toObject().value(QStringLiteral("parent_id")).toInteger(),
                     folderId);
            // Records are deleted by their local id, the number the client gave them.
            const qint64 localId = filed.first().toObject().value(QStringLiteral("local_id")).toInteger();
            QCOMPARE(
                call("DELETE", "/api/v1/sync/manual/transactions/" + QByteArray::number(localId), {}, access).status,
                200);
            // One record fewer in the same folder shows that the deletion took effect and touched
            // nothing else there.
            QCOMPARE(call("GET", inFolder, {}, access).body.value(QStringLiteral("transactions")).toArray().size(),
                     filed.size() - 1);
        }
        QCOMPARE(call("GET", "/api/v1/sync/manual/folders").status, 401);
    }

    void theEventsSocketTellsTheBuyerOfAPushedTransaction() {
        const QString sellerToken = signIn(DemoApi::seedSeller().phone);
        const QString buyerToken = signIn(DemoApi::seedBuyer().phone);
        // The client gets the plain HTTP address of the server, as the application would pass it.
        RealtimeClient buyer(buyerToken, server->baseUrl().toString());
        QList<RealtimeEvent> events;
        connect(&buyer, &RealtimeClient::eventReceived, this, [&events](const RealtimeEvent &e) { events.append(e); });
        awaitTask(buyer.connect());
        QVERIFY(buyer.hasChannel());
        // The client may consider itself connected before the server has taken the socket in.
        // Pushing the transaction earlier could lose the event.
        QVERIFY(processEventsUntil([this] { return server->webSockets().size() == 1; }));

        // The request names no buyer. The event below still carries the seeded buyer's hash, so
        // the server picks the other side itself.
        QCOMPARE(call("POST", "/api/v1/sync/ledger/transactions",
                      obj({{"local_id", 77}, {"type", "debit"}, {"amount_rials", 5000000}}), sellerToken)
                     .status,
                 201);
        // The event arrives through the event loop, so the test has to keep processing events
        // instead of checking at once.
        QVERIFY(processEventsUntil([&events] { return !events.isEmpty(); }));
        QCOMPARE(events.first().type(), QStringLiteral("ledger_updated"));
        QCOMPARE(events.first().ledgerAction(), QStringLiteral("transaction_synced"));
        QCOMPARE(events.first().buyerHash(), DemoApi::seedBuyer().hashId);
        // The local id comes through the socket unchanged, so the receiver can tell which
        // transaction to fetch.
        QCOMPARE(events.first().localTransactionId(), 77);

        // An unknown token is let in by the handshake and closed at once.
        RealtimeClient stranger(QStringLiteral("not-a-token"), server->baseUrl().toString());
        // The refusal can show in two ways, depending on timing: connect() throws, or it succeeds
        // and the disconnect callback runs. Either one is accepted.
        bool ended = false;
        stranger.setDisconnectCallback([&ended] { ended = true; });
        bool refused = false;
        try {
            awaitTask(stranger.connect()); // the close may come before the handshake has been seen through
        } catch (const RealtimeConnectionError &) {
            refused = true;
        }
        QVERIFY(processEventsUntil([&] { return refused || ended; }));
        QVERIFY(!stranger.hasChannel());
        // Closing the stranger's socket must leave the buyer's connection alone.
        QVERIFY(buyer.hasChannel());
    }

    // Follows the steps of adding a customer: look up the person, match the phone number to the
    // national id, resolve whether an account exists, and link. The two people used differ on
    // purpose: the seeded buyer has an account, the other one does not.
    void sellerAddsACustomer() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const QString someone = QStringLiteral("0084575948");
        // The name comes from the national id and birth date alone; no account is needed for it.
        QCOMPARE(call("POST", "/api/v1/users/identity/inquiry",
                      obj({{"national_id", someone}, {"birth_date", "1371/01/01"}}), seller)
                     .body.value(QStringLiteral("last_name"))
                     .toString(),
                 QStringLiteral("احمدی"));
        QVERIFY(call("POST", "/api/v1/users/identity/shahkar",
                     obj({{"national_id", someone}, {"mobile", "+989121234567"}}), seller)
                    .body.value(QStringLiteral("matched"))
                    .toBool());
        // The seeded buyer can be looked up through the hash the resolve gives.
        const QJsonObject known = call("POST", "/api/v1/users/counterparty/resolve",
                                       obj({{"national_id", DemoApi::seedBuyer().nationalId}}), seller)
                                      .body;
        QVERIFY(known.value(QStringLiteral("can_query_credit")).toBool());
        // The hash from the resolve step is used as it is in the path of the credit lookup.
        QCOMPARE(call("GET",
                      "/api/v1/credit/lookup/" + known.value(QStringLiteral("national_id_hash")).toString().toLatin1(),
                      {}, seller)
                     .status,
                 200);
        // A stranger has no buyer account: linked only once the seller agrees.
        const QJsonObject link =
            obj({{"national_id", someone}, {"display_name", "مریم احمدی"}, {"identity_verified", true}});
        // The link is not refused for good: the answer carries a code that tells the client what
        // is in the way.
        QCOMPARE(
            call("POST", "/api/v1/users/contacts/link", link, seller).body.value(QStringLiteral("code")).toString(),
            QStringLiteral("buyer_account_required"));
        // A copy of the same request with one more flag. Nothing else changes, so the flag alone
        // makes the difference between the refusal above and the hash below.
        QJsonObject pending = link;
        pending.insert(QStringLiteral("allow_pending_buyer"), true);
        QVERIFY(!call("POST", "/api/v1/users/contacts/link", pending, seller)
                     .body.value(QStringLiteral("national_id_hash"))
                     .toString()
                     .isEmpty());
    }

    void customerPageCallsAnswerForSeededCustomers() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        // With 100 to a page all seeded customers fit on one page, so last() really is the last
        // one and the size can be compared at the end.
        const QJsonArray customers = call("GET", "/api/v1/users/me/relations?page=1&page_size=100", {}, seller)
                                         .body.value(QStringLiteral("items"))
                                         .toArray();
        QVERIFY(customers.size() > 2);
        // A customer without an account of its own still has a credit record to look up.
        const QString customer = customers.last().toObject().value(QStringLiteral("hash_id")).toString();
        const QJsonObject lookup = call("GET", "/api/v1/credit/lookup/" + customer.toLatin1(), {}, seller).body;
        // A missing score would read as 0, so this also checks that the field is there.
        QVERIFY(lookup.value(QStringLiteral("score")).toInt() > 0);
        QCOMPARE(call("GET", "/api/v1/credit/lookup/nobody", {}, seller).status, 404);

        // The request to end a relation waits for the other side: the customer stays listed.
        const QByteArray path = "/api/v1/users/me/relations/request-deletion";
        QCOMPARE(call("POST", path, obj({{"counterparty_hash", customer}}), seller).status, 200);
        // The first request is still waiting for an answer, so a second one for the same customer
        // is a conflict.
        QCOMPARE(call("POST", path, obj({{"counterparty_hash", customer}}), seller).status, 409);
        QCOMPARE(call("POST", path, obj({{"counterparty_hash", "nobody"}}), seller).status, 404);
        // Same body as the accepted request but without a token, so the refusal is about the
        // sign-in and comes before the conflict.
        QCOMPARE(call("POST", path, obj({{"counterparty_hash", customer}})).status, 401);
        QCOMPARE(call("GET", "/api/v1/users/me/relations?page=1&page_size=100", {}, seller)
                     .body.value(QStringLiteral("items"))
                     .toArray()
                     .size(),
                 customers.size());
    }

    // Goes through the seller's services in one run: ledger lookup, installment schedules, paid
    // calls, products, payment answers and deletion. The order matters in places, as later steps
    // build on earlier ones; transaction 4, for example, is paid first and deleted last.
    void sellerServicesAnswerWithSeededData() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        const QString buyerHash = DemoApi::seedBuyer().hashId;
        const QByteArray buyerQuery = "counterparty_hash=" + buyerHash.toLatin1();

        // One ledger record by its local id, from either side.
        const QJsonObject one = call("GET", "/api/v1/sync/ledger/transactions/1?" + buyerQuery, {}, seller).body;
        // Local id 1 exists in the seed and 99 does not. A lookup that finds nothing still
        // answers, with the transaction set to null.
        QCOMPARE(one.value(QStringLiteral("transaction")).toObject().value(QStringLiteral("local_id")).toInt(), 1);
        // isNull() is false for a missing key, so the answer must contain "transaction" with an
        // explicit null.
        QVERIFY(call("GET", "/api/v1/sync/ledger/transactions/99?" + buyerQuery, {}, seller)
                    .body.value(QStringLiteral("transaction"))
                    .isNull());

        // The seeded sales have their wallet schedules; a new sale adds its own.
        const QJsonObject due =
            call("GET", "/api/v1/wallet/installment-schedules/duty?offset=0&limit=10", {}, seller).body;
        // Only the total is checked; the page itself holds at most ten rows.
        QVERIFY(due.value(QStringLiteral("total")).toInt() >= 3);
        // A sale on credit with a single installment, so exactly one schedule row is expected for
        // local id 77.
        const QJsonObject sale =
            obj({{"buyer_hash", buyerHash},
                 {"local_transaction_id", 77},
                 {"transaction_is_credit", true},
                 {"installments",
                  QJsonArray{QJsonObject{{QStringLiteral("number"), 1},
                                         {QStringLiteral("amount_rials"), 50000},
                                         {QStringLiteral("due_date"), QStringLiteral("2030-01-01T00:00:00.000Z")}}}}});
        QCOMPARE(call("POST", "/api/v1/wallet/installment-schedules", sale, seller).status, 201);
        // Buyer and local transaction id together pick out the rows of this one sale.
        const QJsonArray rows =
            call("GET",
                 "/api/v1/wallet/installment-schedules?buyer_hash=" + buyerHash.toLatin1() + "&local_transaction_id=77",
                 {}, seller)
                .body.value(QStringLiteral("items"))
                .toArray();
        QCOMPARE(rows.size(), 1);
        // The row's id is the server's own number, not the local transaction id, and is needed for
        // the declare and confirm paths.
        const QByteArray schedule = "/api/v1/wallet/installment-schedules/" +
                                    QByteArray::number(rows[0].toObject().value(QStringLiteral("id")).toInteger());
        // The seller cannot declare, nor confirm what nobody declared.
        QCOMPARE(call("POST", schedule + "/declare", {}, seller).status, 403);
        // Status 409 is about the state and 403 about the role. The seller may confirm, but not
        // before the buyer has declared the payment.
        QCOMPARE(call("POST", schedule + "/confirm", {}, seller).status, 409);
        QCOMPARE(call("POST", schedule + "/declare", {}, buyer).status, 200);
        // The buyer declared this payment and so cannot also confirm it. The refused attempt
        // leaves the row as it was, and the seller's confirm still works.
        QCOMPARE(call("POST", schedule + "/confirm", {}, buyer).status, 403);
        QCOMPARE(call("POST", schedule + "/confirm", {}, seller).body.value(QStringLiteral("status")).toString(),
                 QStringLiteral("confirmed"));

        // Paid calls take their price from the wallet.
        const auto balance = [&] {
            return call("GET", "/api/v1/wallet/balance", {}, seller)
                .body.value(QStringLiteral("balance_toman"))
                .toInteger();
        };
        // Read right before the two paid calls, so that the difference holds their prices and
        // nothing else.
        const qint64 before = balance();
        const QJsonObject lookup = call("GET", "/api/v1/credit/lookup/" + buyerHash.toLatin1(), {}, seller).body;
        QCOMPARE(lookup.value(QStringLiteral("grade")).toString(), QStringLiteral("A1")); // 742's band
        QCOMPARE(call("POST", "/api/v1/notifications/sms/reminder",
                      obj({{"buyer_hash", buyerHash}, {"amount", 1000}, {"due_date", "2030-01-01T00:00:00Z"}}), seller)
                     .status,
                 200);
        // One credit lookup and one reminder were made since the first reading, so exactly these
        // two prices must be missing. The products come after this check because writing one has a
        // price too.
        QCOMPARE(balance(), before - demo_prices::toman(demo_prices::kCreditLookup) -
                                demo_prices::toman(demo_prices::kSmsReminder));

        const QJsonArray products =
            call("GET", "/api/v1/sync/products", {}, seller).body.value(QStringLiteral("products")).toArray();
        QVERIFY(products.size() >= 3);
        // An empty description is accepted; the answer gives the stored product with the id needed
        // to delete it.
        const QJsonObject created =
            call("POST", "/api/v1/sync/products", obj({{"name", "چای"}, {"description", ""}}), seller).body;
        QCOMPARE(created.value(QStringLiteral("name")).toString(), QStringLiteral("چای"));
        QCOMPARE(call("DELETE",
                      "/api/v1/sync/products/" + QByteArray::number(created.value(QStringLiteral("id")).toInteger()),
                      {}, seller)
                     .status,
                 204);

        // A payment the buyer declares on the ledger is answered by the seller, not by the buyer.
        const QJsonObject declare = obj({{"local_id", 4},
                                         {"counterparty_hash", DemoApi::seedSeller().hashId},
                                         {"installment_number", 1},
                                         {"amount_rials", 4000000},
                                         {"payment_method", "cash"},
                                         {"tracking_number", "T-9"},
                                         {"paid_at", "2030-01-01T00:00:00Z"}});
        // The request says nothing about who records the payment. The role "buyer" in the answer
        // comes from the token used.
        const QJsonObject declared = call("POST", "/api/v1/sync/ledger/installments/payment", declare, buyer).body;
        QCOMPARE(
            declared.value(QStringLiteral("payment")).toObject().value(QStringLiteral("recorded_by_role")).toString(),
            QStringLiteral("buyer"));
        // Each side names the other one as counterparty, so the seller and the buyer need
        // different bodies for the same installment.
        const QJsonObject answer = obj({{"local_id", 4}, {"counterparty_hash", buyerHash}, {"installment_number", 1}});
        const QJsonObject buyerAnswer =
            obj({{"local_id", 4}, {"counterparty_hash", DemoApi::seedSeller().hashId}, {"installment_number", 1}});
        // Refused because of the role, although the payment is waiting for an answer at this
        // point.
        QCOMPARE(call("POST", "/api/v1/sync/ledger/installments/confirm", buyerAnswer, buyer).status, 403);
        QCOMPARE(call("POST", "/api/v1/sync/ledger/installments/confirm", answer, seller).status, 200);
        // The payment has been confirmed, so there is nothing left to reject and the answer is a
        // conflict.
        QCOMPARE(call("POST", "/api/v1/sync/ledger/installments/reject", answer, seller).status, 409);

        // A deletion asked by the seller is answered by the buyer.
        const QJsonObject party = obj({{"counterparty_hash", buyerHash}});
        QCOMPARE(call("POST", "/api/v1/sync/ledger/transactions/4/request-deletion", party, seller).status, 200);
        // The side that asked for the deletion cannot approve it as well.
        QCOMPARE(call("POST", "/api/v1/sync/ledger/transactions/4/approve-deletion", party, seller).status, 403);
        const QJsonObject sellerParty = obj({{"counterparty_hash", DemoApi::seedSeller().hashId}});
        QCOMPARE(call("POST", "/api/v1/sync/ledger/transactions/4/approve-deletion", sellerParty, buyer).status, 200);
        // After the buyer's approval the lookup gives null, just as it does for an id that never
        // existed.
        QVERIFY(call("GET", "/api/v1/sync/ledger/transactions/4?" + buyerQuery, {}, seller)
                    .body.value(QStringLiteral("transaction"))
                    .isNull());
    }

    // The seed seller's sales on credit are what the buyer owes him: his dashboard counts
    // them as receivable, and nothing as payable (he owes nobody).
    void theSeedSellersSalesAreReceivable() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        // The body is turned back into bytes because the ledger parser takes raw bytes, as it
        // would get them from the network.
        const QByteArray body =
            QJsonDocument(call("GET", "/api/v1/sync/ledger/transactions", {}, seller).body).toJson();
        QList<Transaction> ledger;
        for (const LedgerTransactionDto &record : parseLedgerTransactionsBytes(body)) {
            // Only sales the seller entered himself have to be credits. Records of kind "other"
            // and those the buyer created are not held to this, but they still go into the totals
            // below.
            if (record.businessType != QLatin1String("other") && record.createdByHash == DemoApi::seedSeller().hashId)
                QCOMPARE(record.type, QStringLiteral("credit"));
            ledger.append(transactionFromLedgerDto(record, record.buyerHash, std::nullopt, record.localId));
        }
        QVERIFY(ledger.size() >= 4);
        // Uses the application's own calculation, so a wrong sign in the seed or in the mapping
        // would show up as an amount payable.
        const LedgerTotals totals = OutstandingBalance::totalsFromLedgerTransactions(ledger);
        QVERIFY(totals.totalCredit > 0);
        QCOMPARE(totals.totalDebit, 0.0);
    }

    // The large ledgers go to their party: the seller's sales to its other customers, the
    // buyer's purchases from the seed seller; the same count gives the same records.
    void largeLedgerGoesToItsParty_data() {
        QTest::addColumn<bool>("forTheBuyer");
        // How many records each side's ledger gains from the 30 new ones. Sales to other customers
        // are none of the buyer's business and add 0 for him, while his purchases from the seller
        // show up on both sides.
        QTest::addColumn<int>("sellerGrowth");
        QTest::addColumn<int>("buyerGrowth");
        QTest::newRow("seller's sales") << false << 30 << 0;
        QTest::newRow("buyer's purchases") << true << 30 << 30;
    }
    void largeLedgerGoesToItsParty() {
        QFETCH(bool, forTheBuyer);
        QFETCH(int, sellerGrowth);
        QFETCH(int, buyerGrowth);
        // Signs in again for each reading and parses the answer with the application's parser.
        const auto ledgerOf = [this](const QString &phone) {
            return parseLedgerTransactionsBytes(
                QJsonDocument(call("GET", "/api/v1/sync/ledger/transactions", {}, signIn(phone)).body).toJson());
        };
        const QList<LedgerTransactionDto> sellerBefore = ledgerOf(DemoApi::seedSeller().phone);
        const QList<LedgerTransactionDto> buyerBefore = ledgerOf(DemoApi::seedBuyer().phone);
        // Takes the API as a parameter because the same seeding is repeated below on a second one.
        const auto seed = [forTheBuyer](DemoApi &demo) {
            if (forTheBuyer)
                demo.seedLargeBuyerLedger(30);
            else
                demo.seedLargeLedger(30);
        };
        seed(*api);
        const QList<LedgerTransactionDto> sellerAfter = ledgerOf(DemoApi::seedSeller().phone);
        const QList<LedgerTransactionDto> buyerAfter = ledgerOf(DemoApi::seedBuyer().phone);
        QCOMPARE(sellerAfter.size() - sellerBefore.size(), sellerGrowth);
        QCOMPARE(buyerAfter.size() - buyerBefore.size(), buyerGrowth);
        // New records follow the old ones in the answer, so those from the old size onward are the
        // added ones.
        for (qsizetype i = sellerBefore.size(); i < sellerAfter.size(); ++i) {
            QCOMPARE(sellerAfter[i].sellerHash, DemoApi::seedSeller().hashId);
            QCOMPARE(sellerAfter[i].installments.size(), 5);
        }
        for (qsizetype i = buyerBefore.size(); i < buyerAfter.size(); ++i)
            QCOMPARE(buyerAfter[i].buyerHash, DemoApi::seedBuyer().hashId);

        // Another server seeded with the same count serves the same records.
        cleanup();
        // init() replaces the objects behind api and server, so the seeding below has to use *api
        // again and not a reference kept from before.
        init();
        seed(*api);
        // The new server knows nothing of earlier tokens; ledgerOf() signs in anew and so gets a
        // valid one.
        const QList<LedgerTransactionDto> again = ledgerOf(DemoApi::seedSeller().phone);
        QCOMPARE(again.size(), sellerAfter.size());
        // Only the added records are compared. They have to match in order too, since they are
        // paired by index.
        for (qsizetype i = sellerBefore.size(); i < again.size(); ++i) {
            QCOMPARE(again[i].localId, sellerAfter[i].localId);
            QCOMPARE(again[i].buyerHash, sellerAfter[i].buyerHash);
            QCOMPARE(again[i].amountRials, sellerAfter[i].amountRials);
            QCOMPARE(again[i].status, sellerAfter[i].status);
            for (qsizetype n = 0; n < again[i].installments.size(); ++n)
                QCOMPARE(again[i].installments[n].status, sellerAfter[i].installments[n].status);
        }
    }

    // The period summary and the server's CSV take the range the client sends, its ":" sent
    // as "%3A": the client's own request, read as a web server reads it.
    void periodSummaryAndExportTakeTheClientsRange() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        // Uses the application's real HTTP options and client, not call(), because the way the
        // client encodes the range is part of the test.
        HttpClient::Options options = DioClient::baseOptions(server->baseUrl().toString());
        options.headers.append({"Authorization", "Bearer " + seller.toLatin1()});
        LedgerApi ledger(std::make_shared<HttpClient>(options));
        // Both ends are taken once and used for the client's requests as well as for the expected
        // sums, so the two cannot differ by a moment.
        const QDateTime to = QDateTime::currentDateTime();
        const QDateTime from = to.addDays(-30);
        double credit = 0, debit = 0, creditEver = 0;
        QSet<qint64> inRange;
        // Works out the expected figures from the full ledger: sums for the period, the credit of
        // all time, and the ids of the records in the period.
        for (const LedgerTransactionDto &record : parseLedgerTransactionsBytes(
                 QJsonDocument(call("GET", "/api/v1/sync/ledger/transactions", {}, seller).body).toJson())) {
            // Rials to toman, the unit in which the summary is given.
            const double toman = double(record.amountRials) / 10;
            const bool isCredit = record.type == QLatin1String("credit");
            // Added before the range check on purpose, because this sum must include the records
            // outside the period.
            if (isCredit) creditEver += toman;
            if (record.transactionDate < from || record.transactionDate > to) continue;
            (isCredit ? credit : debit) += toman;
            inRange.insert(record.localId);
        }
        // There has to be credit both inside and outside the period. Otherwise a server that
        // ignored the range would give the same sum and pass.
        QVERIFY(credit > 0 && credit < creditEver);

        const LedgerReportSummary month = awaitTask(ledger.fetchReportSummary(from, to));
        // The raw path is examined because decoding would turn "%3A" back into ":" and hide how it
        // was sent.
        QVERIFY2(server->requests().last().rawPath.contains("%3A"), server->requests().last().rawPath.constData());
        QCOMPARE(month.overallCredit, credit);
        QCOMPARE(month.overallDebit, debit);
        // Ten years back takes in the whole seeded ledger, so the credit must equal the sum of all
        // time.
        QCOMPARE(awaitTask(ledger.fetchReportSummary(to.addYears(-10), to)).overallCredit, creditEver);

        // Converted to UTC so that the text ends in "Z" and names the same moment whatever the
        // time zone of the machine.
        const QByteArray csv = awaitTask(ledger.downloadLedgerExportCsv(from.toUTC().toString(Qt::ISODateWithMs),
                                                                        to.toUTC().toString(Qt::ISODateWithMs)));
        QVERIFY(server->requests().last().rawPath.contains("%3A"));
        QSet<qint64> exported;
        // The first line holds the column names and is skipped, as is the empty piece after a
        // final line break. The first column of the other lines is the local id.
        for (const QByteArray &line : csv.split('\n').mid(1))
            if (!line.isEmpty()) exported.insert(line.split(',').first().toLongLong());
        // Sets are compared, so the order of the lines in the export does not matter.
        QCOMPARE(exported, inRange);
    }

    // The seeded ledger reads as a real one: a confirmed sale is settled, an open one waits
    // with its installments paid, due today, overdue or to come, and every installment the
    // server lists as due is one the seller's due list shows.
    void theSeededLedgerReadsAsARealOne_data() {
        // The plain seed is checked first; the other rows add 400 generated records of one sort,
        // so the generated data has to obey the same rules.
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("purchases");
        QTest::newRow("seeded") << 0 << 0;
        QTest::newRow("many sales") << 400 << 0;
        QTest::newRow("many purchases") << 0 << 400;
    }
    void theSeededLedgerReadsAsARealOne() {
        QFETCH(int, sales);
        QFETCH(int, purchases);
        // Both calls are made for every row; a count of 0 stands for no extra records of that
        // sort.
        api->seedLargeLedger(sales);
        api->seedLargeBuyerLedger(purchases);
        const QString seller = signIn(DemoApi::seedSeller().phone);
        // Midnight in local time separates overdue from pending, so an installment due today still
        // counts as pending.
        const QDateTime startOfToday(QDate::currentDate(), QTime(0, 0));
        QHash<QString, Transaction> byKey;
        int confirmed = 0, overdueOpen = 0, dueToday = 0;
        for (const LedgerTransactionDto &record : parseLedgerTransactionsBytes(
                 QJsonDocument(call("GET", "/api/v1/sync/ledger/transactions", {}, seller).body).toJson())) {
            const Transaction tx = transactionFromLedgerDto(record, record.buyerHash, std::nullopt, record.localId);
            // The key joins buyer and local id, the two values a row of the due list carries as
            // well, so that its sale can be found again below.
            byKey.insert(record.buyerHash + QLatin1Char('/') + QString::number(record.localId), tx);
            const bool isConfirmed = tx.status == TransactionStatus::confirmed;
            confirmed += isConfirmed ? 1 : 0;
            for (const Installment &i : tx.installments) {
                // Names the sale and the installment in a failure message, which a bare comparison
                // inside the loop would not.
                const QString where = QStringLiteral("sale %1, installment %2").arg(tx.id).arg(i.number);
                if (isConfirmed) QVERIFY2(i.status == InstallmentStatus::paid, qPrintable(where));
                // Overdue means due before today, but by no more than 365 days, so the generated
                // data does not reach back without limit.
                if (i.status == InstallmentStatus::overdue) {
                    QVERIFY2(i.dueDate < startOfToday, qPrintable(where));
                    QVERIFY2(i.overdueDays() <= 365, qPrintable(where));
                    ++overdueOpen;
                }
                if (i.status == InstallmentStatus::pending) QVERIFY2(i.dueDate >= startOfToday, qPrintable(where));
                // The date is converted to local time first, because near midnight the UTC date
                // can be a different day.
                if (i.status != InstallmentStatus::paid && i.dueDate.toLocalTime().date() == QDate::currentDate())
                    ++dueToday;
            }
        }
        // These three checks make sure the seed contains every case, since the conditions in the
        // loop would also pass with none of them present.
        QVERIFY(confirmed > 0);
        QVERIFY(overdueOpen > 0);
        QVERIFY(dueToday > 0);

        int listed = 0, total = 0;
        do {
            // The offset is the number of rows already read. With 100 to a page, a total of 250
            // would take requests at 0, 100 and 200.
            const QJsonObject page =
                call("GET", "/api/v1/wallet/installment-schedules/duty?limit=100&offset=" + QByteArray::number(listed),
                     {}, seller)
                    .body;
            total = page.value(QStringLiteral("total")).toInt();
            const QJsonArray items = page.value(QStringLiteral("items")).toArray();
            // Stops if the server announces more rows than it delivers, which would otherwise loop
            // forever; the comparison after the loop then fails.
            if (items.isEmpty()) break;
            for (const QJsonValue &row : items) {
                const QString key = row[QStringLiteral("buyer_hash")].toString() + QLatin1Char('/') +
                                    QString::number(row[QStringLiteral("local_transaction_id")].toInteger());
                // Each due row must belong to a sale in the seller's ledger. Without this check a
                // missing key would give a default Transaction in the next step.
                QVERIFY2(byKey.contains(key), qPrintable(key));
                // Asks the application's own rule whether the ledger regards the installment as
                // settled; such a row would not show in the seller's due list.
                QVERIFY2(!TransactionRepository::isDutyInstallmentSettledInLedger(
                             byKey.value(key), row[QStringLiteral("installment_number")].toInt()),
                         qPrintable(key));
            }
            listed += int(items.size());
        } while (listed < total);
        QCOMPARE(listed, total);
        // The seeded sales' due rows, and with more sales, theirs too.
        QVERIFY(total >= 5);
        if (sales + purchases > 0) QVERIFY(total > 5);
    }

    // A grade and a score always come as a pair: the grade of the score's band.
    void gradesPairWithTheirScores() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const UserRelationsPage relations = UserRelationsPage::fromJson(
            call("GET", "/api/v1/users/me/relations?page=1&page_size=100", {}, seller).body);
        int graded = 0;
        for (const UserRelationItem &r : relations.items) {
            // Customers without a grade are passed over; the count below makes sure that enough
            // graded ones remain.
            if (r.creditGrade.isEmpty()) continue;
            ++graded;
            QVERIFY2(CreditDefaults::gradeMatchesScore(r.creditScore, r.creditGrade),
                     qPrintable(QStringLiteral("%1: %2 %3").arg(r.displayName, r.creditGrade).arg(r.creditScore)));
        }
        QVERIFY(graded > 10);
        // The lookup and the customer list are separate answers, so the pair is checked in both.
        const QJsonObject lookup =
            call("GET", "/api/v1/credit/lookup/" + DemoApi::seedBuyer().hashId.toLatin1(), {}, seller).body;
        QVERIFY(CreditDefaults::gradeMatchesScore(lookup.value(QStringLiteral("score")).toInt(),
                                                  lookup.value(QStringLiteral("grade")).toString()));
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        // The search is made as the buyer, so this covers the parties he is shown. The rows are
        // read straight from the JSON, without a model class.
        for (const QJsonValue &party : call("POST", "/api/v1/search/parties", obj({{"query", ""}}), buyer)
                                           .body.value(QStringLiteral("items"))
                                           .toArray())
            QVERIFY(CreditDefaults::gradeMatchesScore(party[QStringLiteral("score")].toInt(),
                                                      party[QStringLiteral("grade")].toString()));
    }

    void theTransactionAndInstallmentPagesFindTheirSeeds() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const QByteArray buyerQuery = "counterparty_hash=" + DemoApi::seedBuyer().hashId.toLatin1();
        // The buyer's credit sale: two overdue installments, for the seller to confirm.
        const QJsonObject sale = call("GET", "/api/v1/sync/ledger/transactions/5?" + buyerQuery, {}, seller)
                                     .body.value(QStringLiteral("transaction"))
                                     .toObject();
        // The buyer entered this sale himself, which is why the seller is the one to confirm it
        // further down.
        QCOMPARE(sale.value(QStringLiteral("created_by_hash")).toString(), DemoApi::seedBuyer().hashId);
        QCOMPARE(sale.value(QStringLiteral("status")).toString(), QStringLiteral("synced"));
        QCOMPARE(sale.value(QStringLiteral("installments")).toArray().size(), 3);
        // The refrigerator's declared installment carries the buyer's card payment.
        const QJsonObject fridge = call("GET", "/api/v1/sync/ledger/transactions/1?" + buyerQuery, {}, seller)
                                       .body.value(QStringLiteral("transaction"))
                                       .toObject();
        // The first payment listed with the sale. It belongs to installment 2, so the position in
        // this list is not the installment number.
        const QJsonObject paid = fridge.value(QStringLiteral("payments")).toArray().at(0).toObject();
        QCOMPARE(paid.value(QStringLiteral("installment_number")).toInt(), 2);
        QCOMPARE(paid.value(QStringLiteral("bank_code")).toString(), QStringLiteral("mellat"));
        QCOMPARE(paid.value(QStringLiteral("recorded_by_role")).toString(), QStringLiteral("buyer"));
        // Confirming the sale changes its status.
        const QJsonObject confirm =
            obj({{"local_id", 5}, {"counterparty_hash", DemoApi::seedBuyer().hashId}, {"status", "confirmed"}});
        QCOMPARE(call("POST", "/api/v1/sync/metadata", confirm, seller).status, 200);
        // Fetches the sale again instead of relying on the answer to the change, which shows that
        // the new status was stored.
        QCOMPARE(call("GET", "/api/v1/sync/ledger/transactions/5?" + buyerQuery, {}, seller)
                     .body.value(QStringLiteral("transaction"))
                     .toObject()
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("confirmed"));
    }

    void sellerTextsTheBuyerFromTheirRoom() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const QByteArray buyerHash = DemoApi::seedBuyer().hashId.toLatin1();
        // The page number is left open and added by each request.
        const QByteArray logs = "/api/v1/notifications/sms/logs?scope=all&page_size=20&peer_hash=" + buyerHash;
        // The seeded log fills more than one page.
        const QJsonObject first = call("GET", logs + "&page=1", {}, seller).body;
        const int total = first.value(QStringLiteral("total")).toInt();
        QVERIFY(total > 20);
        QCOMPARE(first.value(QStringLiteral("items")).toArray().size(), 20);
        // The second page must hold all the rest, so the seeded log may have between 21 and 40
        // entries. More than that would need a third page here.
        QCOMPARE(call("GET", logs + "&page=2", {}, seller).body.value(QStringLiteral("items")).toArray().size(),
                 total - 20);

        const QJsonObject pair =
            obj({{"seller_hash", DemoApi::seedSeller().hashId}, {"buyer_hash", DemoApi::seedBuyer().hashId}});
        const auto roomCount = [&] {
            return call("GET", "/api/v1/chat/rooms?page=1&page_size=100", {}, seller)
                .body.value(QStringLiteral("rooms"))
                .toArray()
                .size();
        };
        // Counted before the room is asked for, so that an extra room would be noticed.
        const qsizetype rooms = roomCount();
        // The pair's room is seeded: asking for it again gives it back.
        const qint64 room =
            call("POST", "/api/v1/chat/rooms", pair, seller).body.value(QStringLiteral("room_id")).toInteger();
        QVERIFY(room > 0);
        // An unchanged count shows that the POST returned the existing room and did not open a
        // second one for the same pair.
        QCOMPARE(roomCount(), rooms);
        QCOMPARE(call("POST", "/api/v1/chat/rooms/" + QByteArray::number(room) + "/sms",
                      obj({{"text", "سلام"}, {"sender_name", "فروشگاه"}}), seller)
                     .status,
                 200);
        const QJsonObject newest = call("GET", logs + "&page=1", {}, seller).body;
        // One more entry than at the start, so the message sent from the room is logged once,
        // among the texts to this buyer.
        QCOMPARE(newest.value(QStringLiteral("total")).toInt(), total + 1);
        // The log puts the newest entry first, so the text just sent heads page 1.
        QCOMPARE(newest.value(QStringLiteral("items"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("payload_preview"))
                     .toString(),
                 QStringLiteral("سلام"));
    }

    void advancedInquiryAnswersEveryKind() {
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        QList<AdvancedInquiryItem> items;
        for (const AdvancedInquiryType type : allAdvancedInquiryTypes()) {
            // Every item gets every input, whichever its kind needs, so none can fail for lack of
            // data and a new kind is covered as long as these fields are enough for it.
            AdvancedInquiryItem item;
            item.type = type;
            item.nationalCode = QStringLiteral("0012345678");
            item.chequeId = QStringLiteral("111110010007700");
            item.trackingCode = QStringLiteral("BL123456");
            item.birthDate = QStringLiteral("1371/1/1");
            item.iban = QStringLiteral("IR062960000000100324200001");
            item.domain = QStringLiteral("shop.ir");
            item.inquiryCode = QStringLiteral("14007650912");
            item.cardNumber = QStringLiteral("6037990000000000");
            items.append(item);
        }
        // Read before the inquiry so that the sum reported as charged can be held against what
        // really left the wallet.
        const int before =
            call("GET", "/api/v1/wallet/balance", {}, buyer).body.value(QStringLiteral("balance_toman")).toInt();
        // The body is built by the application's own code and only parsed again because call()
        // takes an object. A change of the client's format is therefore tested here too.
        const QJsonObject body =
            QJsonDocument::fromJson(AdvancedCreditInquiryApi::requestBody(QStringLiteral("manual"), items)).object();
        const Answer answer = call("POST", "/api/v1/credit/advanced-inquiry", body, buyer);
        QCOMPARE(answer.status, 200);
        const AdvancedInquiryResponse response = AdvancedInquiryResponse::fromJson(answer.body);
        QCOMPARE(response.results.size(), allAdvancedInquiryTypes().size());
        for (int i = 0; i < response.results.size(); ++i) {
            // Results come back in the order of the inquiries, one for each.
            QCOMPARE(response.results[i].type, allAdvancedInquiryTypes()[i]);
            QVERIFY(response.results[i].success && response.results[i].charged);
        }
        const int after =
            call("GET", "/api/v1/wallet/balance", {}, buyer).body.value(QStringLiteral("balance_toman")).toInt();
        // The balance is in toman and the reported charge in rials, hence the factor of ten. A
        // drop of 20 toman would have to be reported as 200 rials.
        QCOMPARE(qint64(before - after) * 10, response.totalChargedRials);
        // A kind without its input fails uncharged.
        items = {AdvancedInquiryItem{}};
        const AdvancedInquiryResponse missing = AdvancedInquiryResponse::fromJson(
            call("POST", "/api/v1/credit/advanced-inquiry",
                 QJsonDocument::fromJson(AdvancedCreditInquiryApi::requestBody(QString(), items)).object(), buyer)
                .body);
        QCOMPARE(missing.results.size(), 1);
        // The request as a whole still gives a result for the item; the failure is told in that
        // result, with an error and without a charge.
        QVERIFY(!missing.results[0].success && !missing.results[0].charged && missing.results[0].error);
    }

    // One price per service: the configuration gives every fee of the wallet's table (only
    // the free ones at zero), the client reads it as it shows it, and the paid call takes
    // exactly that from the wallet.
    void everyPriceReadsAsItIsCharged_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("shown");
        // QtTest calls this slot before init(), so no server exists yet and only static members
        // such as seedBuyer() and obj() can be used.
        const QByteArray buyer = DemoApi::seedBuyer().hashId.toLatin1();
        QTest::newRow("credit lookup") << demo_prices::kCreditLookup << QByteArray("GET")
                                       << "/api/v1/credit/lookup/" + buyer << QJsonObject()
                                       << QStringLiteral("۱۰ تولان");
        QTest::newRow("SMS reminder")
            << demo_prices::kSmsReminder << QByteArray("POST") << QByteArray("/api/v1/notifications/sms/reminder")
            << obj({{"buyer_hash", QString::fromLatin1(buyer)}, {"amount", 1000}, {"due_date", "2030-01-01T00:00:00Z"}})
            << QStringLiteral("۰٫۵ تولان");
        // The body must be complete enough to succeed, because a refused call would take nothing
        // and the comparison of the price would fail.
        QTest::newRow("product") << demo_prices::kProductWrite << QByteArray("POST")
                                 << QByteArray("/api/v1/sync/products") << obj({{"name", "قند"}, {"description", ""}})
                                 << QStringLiteral("۰٫۰۵ تولان");
        QTest::newRow("cheque colour inquiry")
            << QStringLiteral("wallet.inquiry.cheque_color_cost") << QByteArray("POST")
            << QByteArray("/api/v1/credit/advanced-inquiry")
            << obj({{"inquiries", QJsonArray{obj({{"type", "cheque_color"}, {"national_code", "0012345678"}})}}})
            << QStringLiteral("۵ تولان");
        QTest::newRow("card owner inquiry, raised to the inquiry floor")
            << QStringLiteral("wallet.inquiry.card_info_cost") << QByteArray("POST")
            << QByteArray("/api/v1/credit/advanced-inquiry")
            << obj({{"inquiries", QJsonArray{obj({{"type", "card_info"}, {"card_number", "6037990000000000"}})}}})
            << QStringLiteral("۲ تولان");
        QTest::newRow("card to IBAN inquiry")
            << QStringLiteral("wallet.inquiry.card_to_iban_cost") << QByteArray("POST")
            << QByteArray("/api/v1/credit/advanced-inquiry")
            << obj({{"inquiries", QJsonArray{obj({{"type", "card_to_iban"}, {"card_number", "6037990000000000"}})}}})
            << QStringLiteral("۲٫۷۵ تولان");
    }
    void everyPriceReadsAsItIsCharged() {
        QFETCH(QString, key);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, shown);
        const QString seller = signIn(DemoApi::seedSeller().phone);
        // The wallet's table reads the configured rials as the inquiry page does and the call
        // charges.
        const QString configured =
            call("GET", "/api/v1/config/" + key.toLatin1(), {}, seller).body.value(QStringLiteral("value")).toString();
        // The key goes along with the text because the price can depend on the service: the card
        // owner row expects an amount raised to a minimum.
        const int toman = wallet_prices::feePriceFromConfigText(key, configured);
        // Compares the finished text with its Persian digits and decimal sign, so rounding and
        // formatting are covered as well as the number.
        QCOMPARE(formatPriceCoinsFromToman(toman), shown);
        const auto balance = [&] {
            return call("GET", "/api/v1/wallet/balance", {}, seller)
                .body.value(QStringLiteral("balance_toman"))
                .toInteger();
        };
        // Read after the configuration request, so that only the paid call lies between the two
        // readings.
        const qint64 before = balance();
        const int status = call(method, path, body, seller).status;
        // Any 2xx status will do, as the services answer success differently; creating something
        // may give 201 where a lookup gives 200.
        QVERIFY2(status >= 200 && status < 300, qPrintable(QString::number(status)));
        // An exact match: the wallet must lose neither more nor less than the price shown.
        QCOMPARE(before - balance(), qint64(toman));
    }

    // The buyer's own credit page and his seller's customer page read one figure, and his
    // page has the history and the recent changes its full list of events holds.
    void theSeedBuyersScoreIsOneFigureWithItsHistory() {
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        const QJsonObject own = call("GET", "/api/v1/credit/score", {}, buyer).body;
        QCOMPARE(own.value(QStringLiteral("score")).toInt(), 742);
        QCOMPARE(own.value(QStringLiteral("grade")).toString(), QStringLiteral("A1"));
        QVERIFY(!own.value(QStringLiteral("history")).toArray().isEmpty());
        QVERIFY(!own.value(QStringLiteral("events")).toArray().isEmpty());
        // The score page may show only the latest events, so the full list must count at least as
        // many.
        QVERIFY(call("GET", "/api/v1/credit/score/events?page=1&page_size=20", {}, buyer)
                    .body.value(QStringLiteral("total"))
                    .toInt() >= own.value(QStringLiteral("events")).toArray().size());

        const QString seller = signIn(DemoApi::seedSeller().phone);
        const UserRelationsPage relations =
            UserRelationsPage::fromJson(call("GET", "/api/v1/users/me/relations?status=active", {}, seller).body);
        // The buyer must come first in the list, since the next step reads his score from the
        // first row.
        QCOMPARE(relations.items[0].hashId, DemoApi::seedBuyer().hashId);
        // effective() turns the score and grade of a relation into the pair to be shown; both must
        // equal what the buyer sees on his own page.
        const CreditDefaults::Effective seen =
            CreditDefaults::effective(relations.items[0].creditScore, relations.items[0].creditGrade);
        QCOMPARE(seen.score, 742);
        QCOMPARE(seen.grade, QStringLiteral("A1"));
    }

    void onlyTheFreeServicesCostNothing() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        QStringList free;
        for (const auto &[key, label] : wallet_prices::serviceFeeKeys()) {
            const Answer answer = call("GET", "/api/v1/config/" + key.toLatin1(), {}, seller);
            // Every key in the wallet's fee table must be configured. Without this, an unknown
            // key's missing value could be mistaken for a price.
            QCOMPARE(answer.status, 200);
            if (wallet_prices::tomanFromConfigText(answer.body.value(QStringLiteral("value")).toString()) == 0)
                free.append(key);
        }
        // Compared as a list, so the order of the fee table counts as well as its content.
        QCOMPARE(
            free,
            (QStringList{QStringLiteral("api.cost.wallet.charge_init"), QStringLiteral("api.cost.wallet.charge_verify"),
                         QStringLiteral("api.cost.chat.rooms_read"), QStringLiteral("api.cost.file.upload")}));
    }

    // The duty list holds what is due by the end of today, for either side, and nothing of a
    // later day; its total counts the same rows.
    void dutyListHoldsOnlyWhatIsDue_data() {
        QTest::addColumn<bool>("asSeller");
        QTest::newRow("buyer") << false;
        QTest::newRow("seller") << true;
    }
    void dutyListHoldsOnlyWhatIsDue() {
        QFETCH(bool, asSeller);
        const QString token = signIn(asSeller ? DemoApi::seedSeller().phone : DemoApi::seedBuyer().phone);
        // The first moment that is no longer due: everything up to the end of the local day lies
        // strictly before it.
        const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(0, 0));
        const QJsonObject due =
            call("GET", "/api/v1/wallet/installment-schedules/duty?offset=0&limit=100", {}, token).body;
        const QJsonArray items = due.value(QStringLiteral("items")).toArray();
        QVERIFY(!items.isEmpty());
        // Holds only while all due rows fit on one page of 100. Beyond that, the total would be
        // larger than the number of items.
        QCOMPARE(due.value(QStringLiteral("total")).toInt(), items.size());
        for (const QJsonValue &row : items) {
            const QString when = row[QStringLiteral("due_date")].toString();
            // Both sides of the comparison are moments in time, so a due date given in UTC is
            // compared correctly with local midnight.
            QVERIFY2(QDateTime::fromString(when, Qt::ISODateWithMs) < tomorrow, qPrintable(when));
        }
        // Every open row of the wallet's schedules that is due is on the list.
        int open = 0;
        // Counts the due rows a second way, from the full list of schedules, so that rows missing
        // from the due list are noticed too and not just wrong ones in it.
        for (const QJsonValue &row : call("GET", "/api/v1/wallet/installment-schedules", {}, token)
                                         .body.value(QStringLiteral("items"))
                                         .toArray()) {
            const QString status = row[QStringLiteral("status")].toString();
            // A declared payment is still open, because the seller has not confirmed it yet.
            const bool isOpen = status == QLatin1String("pending") || status == QLatin1String("overdue") ||
                                status == QLatin1String("declared");
            if (isOpen &&
                QDateTime::fromString(row[QStringLiteral("due_date")].toString(), Qt::ISODateWithMs) < tomorrow)
                ++open;
        }
        QCOMPARE(items.size(), open);
    }

    // The assessment sheet tells the user there are ten questions to answer: the service asks ten,
    // each with an id, a text and, for a scale, its options.
    void assessmentAsksTheTenQuestionsTheSheetAnnounces() {
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        const Answer answer = call("GET", "/api/v1/credit/questions", {}, buyer);
        QCOMPARE(answer.status, 200);
        const QJsonArray questions = answer.body.value(QStringLiteral("questions")).toArray();
        QCOMPARE(questions.size(), 10);
        // Duplicates collapse in a set, so ten entries at the end mean ten different ids.
        std::set<int> ids;
        for (const QJsonValue &q : questions) {
            ids.insert(q[QStringLiteral("id")].toInt());
            QVERIFY(!q[QStringLiteral("question_fa")].toString().isEmpty());
            if (q[QStringLiteral("type")].toString() == QLatin1String("scale"))
                QVERIFY(!q[QStringLiteral("options")].toArray().isEmpty());
        }
        QCOMPARE(ids.size(), size_t(10));
        // Ties the number in the sheet's text to the number the service asks: changing one without
        // the other fails here.
        QVERIFY(CreditTexts::assessmentNote.contains(QStringLiteral("۱۰ سؤال")));
    }

private:
    // The access token of a seeded user after signing in with the code "sent".
    QString signIn(const QString &phone) {
        // Cleared first so that the last entry can only be the code for this request. A test that
        // counts codes must therefore not rely on entries from before a sign-in.
        sent.clear();
        call("POST", "/api/v1/auth/otp/send", obj({{"phone", phone}, {"signup", false}}));
        // No code was sent, for instance because the number was refused. The empty token makes
        // call() send no Authorization header.
        if (sent.isEmpty()) return {};
        return call("POST", "/api/v1/auth/otp/verify", obj({{"phone", phone}, {"code", sent.last().second}}))
            .body.value(QStringLiteral("access_token"))
            .toString();
    }

    // The status stays 0 if no HTTP answer came at all. The body is empty when the answer holds no
    // JSON object, as with 204.
    struct Answer {
        int status = 0;
        QJsonObject body;
    };

    // Lets a test write a body in one line with values of mixed types. Keys are read as Latin-1
    // and have to be plain ASCII, while text values may be Persian. If a key is given twice, the
    // later value wins.
    static QJsonObject obj(std::initializer_list<std::pair<const char *, QJsonValue>> pairs) {
        QJsonObject o;
        for (const auto &[k, v] : pairs) o.insert(QLatin1String(k), v);
        return o;
    }

    // Sends one request and waits for its end, with the event loop running meanwhile. HTTP errors
    // are not thrown: a 403 or 409 comes back in the status like any other answer, so the caller
    // has to check it.
    Answer call(const QByteArray &method, const QByteArray &path, const QJsonObject &body = {},
                const QString &token = {}) {
        QNetworkRequest request(server->url(QString::fromUtf8(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        // A GET goes out without content whatever body was passed, so one table can mix both kinds
        // of request. Other methods send at least an empty object.
        const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        // A custom request takes the method as text, so GET, POST and DELETE share this one path.
        // The caller owns the reply, and the unique_ptr frees it on return.
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, payload));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // Kept for the whole test class, while the server and the API below are replaced for every
    // test.
    QNetworkAccessManager nam;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<DemoApi> api;
    // Phone number and code of each message "sent", oldest first.
    QList<QPair<QString, QString>> sent;
};

TESSARO_TEST(DemoApiTest)
#include "demo_api_test.moc"
