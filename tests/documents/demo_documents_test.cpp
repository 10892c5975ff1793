/*
 * Runs the demo server's answers through the application's own client, resolver, CSV and report
 * code and checks that each person's data stays his own. Every test, and every data row, starts a
 * new StandInServer with a DemoApi installed on it. A test first signs in with a one-time code for
 * an access token, then reads the relations list, whose entries serve as the expected values for
 * the other answers. The helpers at the end share the server and the last code sent, so signIn has
 * to come before the calls that need a token.
 */
#include "document_test_support.h"

#include "demo_api.h"

#include "core/credit/credit_defaults.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/document_texts.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/transactions_csv_export.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/relations/user_relations_api.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/credit/data/credit_api.h"
#include "support/await_task.h"
#include "support/in_memory_secret_storage.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

// What the demo answers to one call.
struct DemoAnswer {
    // Zero is no HTTP status, so an answer that was never filled in cannot pass for a success.
    int status = 0;
    // Empty when the response is not a JSON object.
    QJsonObject body;
};

// Two seeded customers of the demo seller and the seed buyer, as the relations list gives them.
struct DemoParties {
    // Each entry stays an empty object when the list has no matching relation.
    QJsonObject buyer;
    QJsonObject first;
    QJsonObject second;
};

} // namespace

// The demo server's answers behind the documents and exports (invoice parties, credit report
// data), read as the application reads them.
class DemoDocumentsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }
    void init() {
        m_server = std::make_unique<StandInServer>();
        m_api = std::make_unique<DemoApi>();
        // Set before the server listens, so no code can be missed. The phone is ignored and only
        // the latest code is kept, so sign-ins have to run one after the other.
        m_api->onCodeSent = [this](const QString &, const QString &code) { m_code = code; };
        m_api->install(*m_server);
        // A failure here makes Qt Test skip the test function, so no test runs against a server
        // that is not listening.
        QVERIFY(m_server->listen());
    }
    void cleanup() {
        // The server goes before the DemoApi installed on it. Left to the destructor, the order
        // would be the reverse, because m_api is declared later.
        m_server.reset();
        m_api.reset();
    }

    // Each counterparty asked about gets his own identity, named by his hash; a stranger none.
    void invoicePartyAnswersForTheCounterpartyAsked() {
        const QString seller = signIn(DemoApi::seedSeller().phone);
        const DemoParties parties = partiesOf(seller);
        // These two checks give the loop below its meaning: with empty or equal ids, an answer
        // that gives everyone the same identity would pass.
        QVERIFY(parties.first.value(QStringLiteral("national_id")).toString().size() == 10);
        QVERIFY(parties.first.value(QStringLiteral("national_id")) !=
                parties.second.value(QStringLiteral("national_id")));
        for (const QJsonObject &relation : {parties.buyer, parties.first, parties.second}) {
            // Asked by its hash id and by its national-id hash, as the customer page knows it.
            for (const char *key : {"hash_id", "national_id_hash"}) {
                // Both names of a person must lead to the same identity, so three people asked
                // about by two keys make six calls.
                const DemoAnswer answer = invoiceParty(seller, relation.value(QLatin1String(key)).toString());
                QCOMPARE(answer.status, 200);
                const QJsonObject buyer = answer.body.value(QStringLiteral("buyer")).toObject();
                for (const char *field : {"hash_id", "national_id", "phone", "display_name"})
                    QCOMPARE(buyer.value(QLatin1String(field)), relation.value(QLatin1String(field)));
                // The seller's side is the signed-in user, whichever counterparty was asked about.
                const QJsonObject own = answer.body.value(QStringLiteral("seller")).toObject();
                QCOMPARE(own.value(QStringLiteral("phone")).toString(), DemoApi::seedSeller().phone);
                QCOMPARE(own.value(QStringLiteral("hash_id")).toString(), DemoApi::seedSeller().hashId);
            }
        }
        QCOMPARE(invoiceParty(seller, QStringLiteral("nobody")).status, 404);
        // The empty token sends no Authorization header. The hash is one that was answered above,
        // so only the missing sign-in can explain the 401.
        QCOMPARE(invoiceParty(QString(), parties.first.value(QStringLiteral("hash_id")).toString()).status, 401);

        // The buyer asks about his seller: the seller's side is the seller's.
        const QString buyer = signIn(DemoApi::seedBuyer().phone);
        // The sides follow the roles, not who is asking: here the caller comes back as buyer and
        // the counterparty as seller.
        const DemoAnswer back = invoiceParty(buyer, DemoApi::seedSeller().hashId);
        QCOMPARE(back.status, 200);
        QCOMPARE(back.body.value(QStringLiteral("seller")).toObject().value(QStringLiteral("national_id")).toString(),
                 DemoApi::seedSeller().nationalId);
        QCOMPARE(back.body.value(QStringLiteral("buyer")).toObject().value(QStringLiteral("phone")).toString(),
                 DemoApi::seedBuyer().phone);
    }

    // The CSV export of two customers' sales: each row carries that customer's national id and phone.
    void csvRowsCarryEachCustomersOwnIds() {
        const QString token = signIn(DemoApi::seedSeller().phone);
        const DemoParties parties = partiesOf(token);
        AppDatabase database(AppDatabase::openConnection());
        InMemorySecretStorage secrets;
        auto cipher =
            std::make_shared<AccountDataCipher>(secrets.storage(), database.userSettingsDao(), QStringLiteral("acc"));
        // The customers as the contacts sync keeps them: under their national-id hash.
        for (const QJsonObject &relation : {parties.first, parties.second}) {
            auto contact = ContactsCompanion::insert(relation.value(QStringLiteral("national_id_hash")).toString(),
                                                     relation.value(QStringLiteral("display_name")).toString(),
                                                     QStringLiteral("buyer"), QDateTime::currentDateTime());
            // The contact is keyed by the national-id hash and carries the user hash beside it,
            // while the sales below name the customer by hash_id.
            contact.userHash = relation.value(QStringLiteral("user_hash")).toString();
            awaitTask(database.contactsDao().upsert(contact));
        }
        // The resolver gets the local contacts and a relations client signed in as the seller, so
        // what it fetches is what this seller may see.
        InvoicePartyResolver resolver(&database, cipher, std::make_shared<UserRelationsApi>(clientFor(token)));
        QList<Transaction> sales;
        for (const QJsonObject &relation : {parties.first, parties.second}) {
            Transaction sale;
            // Ids run 1, 2 as the list grows. Amount and date only fill the row; no check below
            // reads them.
            sale.id = sales.size() + 1;
            sale.amount = 1'000'000;
            sale.counterpartyHash = relation.value(QStringLiteral("hash_id")).toString();
            sale.counterpartyName = relation.value(QStringLiteral("display_name")).toString();
            sale.transactionDate = QDateTime::currentDateTime();
            sales.append(sale);
        }
        // Both customers are resolved in one call, where a mix-up between them could happen; the
        // checks below look for exactly that.
        const InvoicePartyMaps maps =
            awaitTask(resolver.resolveMany({sales[0].counterpartyHash, sales[1].counterpartyHash}));
        const QString csv = QString::fromUtf8(buildTransactionsCsvBytes(sales, maps.nids, maps.phones));
        for (int i = 0; i < 2; ++i) {
            // Each customer is taken once as the owner of the row and once as the stranger who
            // must not appear in it.
            const QJsonObject &own = i == 0 ? parties.first : parties.second;
            const QJsonObject &other = i == 0 ? parties.second : parties.first;
            QString row;
            // The row is found by the display name, and the last line containing it wins. If none
            // does, the check below prints the whole CSV.
            for (const QString &line : csv.split(QLatin1Char('\n')))
                if (line.contains(own.value(QStringLiteral("display_name")).toString())) row = line;
            QVERIFY2(!row.isEmpty(), qPrintable(csv));
            // The export writes phones as 0 and ten digits. Taking the last ten gives the same
            // result whether the relation holds the number with a leading 0 or with +98.
            const QString phone = QLatin1Char('0') + own.value(QStringLiteral("phone")).toString().right(10);
            QVERIFY2(row.contains(own.value(QStringLiteral("national_id")).toString()), qPrintable(row));
            QVERIFY2(row.contains(phone), qPrintable(row));
            QVERIFY2(!row.contains(other.value(QStringLiteral("national_id")).toString()), qPrintable(row));
            // The seed buyer made none of these sales, so his id here would mean that the server's
            // default party was used instead of the customer's own.
            QVERIFY2(!row.contains(DemoApi::seedBuyer().nationalId), qPrintable(row));
        }
    }

    // The customer page's credit report: the identity box filled, factors and changes in Persian,
    // a Jalali date, the local issue time and the score the page shows.
    void creditReportOfACustomerReadsAsHisPage_data() {
        QTest::addColumn<int>("party"); // 0: the seed buyer, 1 and 2: seeded customers
        QTest::newRow("the seed buyer") << 0;
        QTest::newRow("a customer") << 1;
        QTest::newRow("another customer") << 2;
    }
    void creditReportOfACustomerReadsAsHisPage() {
        QFETCH(int, party);
        const QString token = signIn(DemoApi::seedSeller().phone);
        const DemoParties parties = partiesOf(token);
        const QJsonObject relation = party == 0 ? parties.buyer : party == 1 ? parties.first : parties.second;
        // The report is fetched with the seller's token, as he is the one looking at the customer.
        CreditApi credit(clientFor(token));
        // The customer page asks by the contact's hash: the national-id hash.
        const QJsonObject data =
            awaitTask(credit.fetchCreditReportData(relation.value(QStringLiteral("national_id_hash")).toString()));
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(data));

        // The score and grade the customer page shows.
        const CreditDefaults::Effective shown =
            CreditDefaults::effective(relation.value(QStringLiteral("credit_score")).toInt(),
                                      relation.value(QStringLiteral("credit_grade")).toString());
        // The expected score and grade come from the relations entry, not from the report data, so
        // this compares two separate answers of the server.
        QCOMPARE(page.find(QStringLiteral("pill"))->textStrings(), QStringList{formatPersianInt(shown.score)});
        QCOMPARE(page.find(QStringLiteral("grade"))->textStrings(), QStringList{shown.grade});

        // His identity.
        const QStringList identity = page.find(QStringLiteral("identity"))->textStrings();
        // The report draws ids and phones in Persian digits, so the expected values are converted
        // first. On failure the message lists all texts of the box.
        QVERIFY2(identity.contains(toPersianNumeral(relation.value(QStringLiteral("national_id")).toString())),
                 qPrintable(identity.join(u'|')));
        QVERIFY2(identity.contains(toPersianNumeral(relation.value(QStringLiteral("phone")).toString())),
                 qPrintable(identity.join(u'|')));

        // Today's Jalali date and the local time of issue, in Persian digits.
        const QStringList header = page.find(QStringLiteral("meta"))->textStrings();
        const QString today = formatJalali(dateTimeToJalali(QDateTime::currentDateTime()));
        QVERIFY2(header.contains(today), qPrintable(header.join(u'|')));
        const QDateTime now = QDateTime::currentDateTime();
        const auto shownTime = [](const QDateTime &t) { return toPersianNumeral(t.toString(QStringLiteral("HH:mm"))); };
        // The minute may turn between issue and check: a report issued at 10:20:59 and checked at
        // 10:21:00 still passes through the second comparison.
        QVERIFY2(header.contains(shownTime(now)) || header.contains(shownTime(now.addSecs(-60))),
                 qPrintable(header.join(u'|')));

        // Factors and changes named in Persian, with their explanations; every date Jalali.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z_]"));
        for (const char *key : {"factors_table", "events_table"}) {
            const pdf::Node &table = *page.find(QLatin1String(key));
            // More than two children means a header and at least two entries. It also rules out
            // the empty events table, whose filler row makes exactly two.
            QVERIFY(table.children.size() > 2);
            for (size_t row = 1; row < table.children.size(); ++row) {
                // The name is in column 0 for factors but in column 1 for events, where the date
                // comes first; the explanation is in column 1 or 3.
                const QString name = doctest::cellText(table, int(row), key == QLatin1String("factors_table") ? 0 : 1);
                // A code that was not translated, such as a word in Latin letters with
                // underscores, is caught by the pattern.
                QVERIFY2(!name.isEmpty() && !name.contains(latin), qPrintable(name));
                QVERIFY(!doctest::cellText(table, int(row), key == QLatin1String("factors_table") ? 1 : 3).isEmpty());
            }
        }
        // The number of the party is part of the file name, so the three rows do not overwrite
        // each other's copy.
        doctest::dump(QStringLiteral("demo_credit_report_%1.pdf").arg(party),
                      awaitTask(CreditReportPdf::buildBytes(data)));
        const pdf::Node &events = *page.find(QStringLiteral("events_table"));
        // Current Jalali years begin with 14, whereas a Gregorian date would begin with 20.
        QVERIFY2(doctest::cellText(events, 1, 0).startsWith(QStringLiteral("۱۴")),
                 qPrintable(doctest::cellText(events, 1, 0)));
    }

private:
    // Signs a seeded user in with the code the demo "sent"; his access token.
    QString signIn(const QString &phone) {
        const QJsonObject asked{{QStringLiteral("phone"), phone}};
        // The answer is not used: the code arrives through onCodeSent while this call is awaited,
        // so m_code has to be read after it and not before.
        call("POST", "/api/v1/auth/otp/send", QString(), asked);
        const QJsonObject verify{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), m_code}};
        // A refused sign-in is not reported here. It gives an empty token, and later calls then go
        // out without authorization.
        return call("POST", "/api/v1/auth/otp/verify", QString(), verify)
            .body.value(QStringLiteral("access_token"))
            .toString();
    }

    std::shared_ptr<HttpClient> clientFor(const QString &token) const {
        // Every call builds its own client for the running server, so tokens of different users
        // never share one. An empty token adds no header, which is how a test asks as a stranger.
        HttpClient::Options options = DioClient::baseOptions(m_server->baseUrl().toString());
        if (!token.isEmpty()) options.headers.append({"Authorization", "Bearer " + token.toLatin1()});
        return std::make_shared<HttpClient>(options);
    }

    DemoAnswer call(const QByteArray &method, const QString &path, const QString &token, const QJsonObject &body = {},
                    const QUrlQuery &query = {}) const {
        const std::shared_ptr<HttpClient> client = clientFor(token);
        RequestOptions request;
        request.method = method;
        request.path = path;
        request.query = query;
        // A GET goes without a body; other methods send the object, even an empty one.
        if (method != "GET") request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // Accepts every status, so that a 404 or 401 comes back as a value to compare and not as
        // an exception.
        request.validateStatus = [](int) { return true; };
        const HttpResponse response = awaitTask(client->fetch(std::move(request)));
        return {response.statusCode, response.data.toObject()};
    }

    DemoAnswer invoiceParty(const QString &token, const QString &counterparty) const {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("counterparty_hash"), counterparty);
        return call("GET", QStringLiteral("/api/v1/users/invoice-party"), token, {}, query);
    }

    DemoParties partiesOf(const QString &token) const {
        QUrlQuery query;
        // Only one page is read, so it is made large enough to hold the buyer and two customers
        // together.
        query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
        const QJsonArray items = call("GET", QStringLiteral("/api/v1/users/me/relations"), token, {}, query)
                                     .body.value(QStringLiteral("items"))
                                     .toArray();
        DemoParties parties;
        for (const QJsonValue &v : items) {
            const QJsonObject relation = v.toObject();
            // Tested first, so that the buyer is never taken for one of the customers. After that,
            // an empty slot means "not found yet": with names of 3, 8, 9 and 7 characters, the 8
            // becomes first, the 9 second, and the others are passed over.
            if (relation.value(QStringLiteral("hash_id")).toString() == DemoApi::seedBuyer().hashId)
                parties.buyer = relation;
            // Two customers with names and ids of their own.
            else if (relation.value(QStringLiteral("display_name")).toString().size() > 5 && parties.first.isEmpty())
                parties.first = relation;
            else if (relation.value(QStringLiteral("display_name")).toString().size() > 5 && parties.second.isEmpty())
                parties.second = relation;
        }
        return parties;
    }

    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<DemoApi> m_api;
    // The last code sent to anyone; signIn reads it right after asking for one.
    QString m_code;
};

#include "demo_documents_test.moc"
TESSARO_TEST(DemoDocumentsTest)
