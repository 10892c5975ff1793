/*
 * Tests how a contact's key and a scripted server reply become the phones and national id for an
 * invoice, and what is left in the local settings afterwards. Most tests script one GET path,
 * await the resolver, then compare both the returned details and the stored values, since a usable
 * reply is also saved. When the reply is empty, fails or cannot be asked for, the expected details
 * come from the settings instead. The contact stored by init has two keys, h1 and u1, and either
 * must lead to the same data. The last two tests leave the resolver aside and check the sealer and
 * the choice of national id.
 */
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/export/contact_export_sealer.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/invoice_service.h"
#include "core/network/dio_client.h"
#include "core/relations/user_relations_api.h"
#include "support/await_task.h"
#include "support/in_memory_secret_storage.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kPath = QStringLiteral("/api/v1/users/invoice-party");

// Leaving nationalId out still writes the national_id field, with an empty value, so the resolver
// meets a present but empty field.
QJsonObject side(const QString &phone, const QString &nationalId = {}) {
    return QJsonObject{{QStringLiteral("phone"), phone}, {QStringLiteral("national_id"), nationalId}};
}

QJsonObject answer(QJsonObject seller, QJsonObject buyer) {
    return QJsonObject{{QStringLiteral("seller"), seller}, {QStringLiteral("buyer"), buyer}};
}

} // namespace

// The class is declared in a source file, so the moc output for Q_OBJECT has to be included after
// it, at the end.
class InvoicePartyResolverTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so stored
    // settings and the server's request count never carry over.
    void init() {
        m_server = std::make_unique<StandInServer>();
        // The server is started first because the API client below takes its base URL from it.
        QVERIFY(m_server->listen());
        m_db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        m_secrets = std::make_unique<InMemorySecretStorage>();
        m_cipher =
            std::make_shared<AccountDataCipher>(m_secrets->storage(), m_db->userSettingsDao(), QStringLiteral("acc"));
        m_api = std::make_shared<UserRelationsApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(m_server->baseUrl().toString())));
        // A contact known by its hash id "h1" and its user hash "u1".
        auto contact = ContactsCompanion::insert(QStringLiteral("h1"), QStringLiteral("Ali"), QStringLiteral("buyer"),
                                                 QDateTime::currentDateTime());
        // This second key lets a value stored under u1 be found when h1 is asked for, and the
        // other way round.
        contact.userHash = std::optional<QString>(QStringLiteral("u1"));
        awaitTask(m_db->contactsDao().upsert(contact));
    }
    void cleanup() {
        // Released in reverse order of creation: the cipher was built on the secret storage and
        // the database, so it goes before them.
        m_api.reset();
        m_cipher.reset();
        m_secrets.reset();
        m_db.reset();
        m_server.reset();
    }

    void answerWithOnlySellerPhoneIsReturnedAsIs() {
        // A buyer phone is already stored for h1, yet the result has none: one usable field makes
        // the whole reply count, and its gaps are not filled from the settings.
        awaitTask(
            m_db->userSettingsDao().set(AccountDataCipher::contactPhoneKey(QStringLiteral("h1")), "+989120000000"));
        m_server->on("GET", kPath.toUtf8(), ScriptedResponse::json(answer(side("+989351112233"), side(""))));
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api);
        const InvoicePartyDetails details = awaitTask(resolver.resolve(QStringLiteral("h1")));
        QCOMPARE(details, (InvoicePartyDetails{QStringLiteral("09351112233"), std::nullopt, std::nullopt}));
        // The active account is the seller here, so the seller's phone is kept as the user's own.
        // It is stored as +989351112233 but returned as 09351112233.
        QCOMPARE(awaitTask(m_db->userSettingsDao().get("user.phone")), std::optional<QString>("+989351112233"));
    }

    void usableAnswerIsKeptUnderEveryKey() {
        // The buyer's fields arrive in loose forms: ten digits without the leading zero, and a
        // national id in Persian digits. They come back as 09121234567 and 0012345678.
        m_server->on("GET", kPath.toUtf8(),
                     ScriptedResponse::json(answer(side("09351112233"), side("9121234567", "۰۰۱۲۳۴۵۶۷۸"))));
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api);
        const InvoicePartyDetails details = awaitTask(resolver.resolve(QStringLiteral("u1")));
        QCOMPARE(details, (InvoicePartyDetails{"09351112233", "09121234567", "0012345678"}));
        // Only u1 was asked for, but the values must be stored under h1 too, which the resolver
        // can learn only from the contact row.
        for (const QString &key : {QStringLiteral("u1"), QStringLiteral("h1")}) {
            QCOMPARE(awaitTask(m_db->userSettingsDao().get(AccountDataCipher::contactPhoneKey(key))),
                     std::optional<QString>("+989121234567"));
            QCOMPARE(awaitTask(m_cipher->revealContactNid(key)), std::optional<QString>("0012345678"));
        }
    }

    // Three empty fields: the settings answer, found through the contact's other hash.
    void emptyAnswerFallsBackToSettings() {
        awaitTask(m_db->userSettingsDao().set("user.phone", "+989351112233"));
        awaitTask(ContactExportSealer::seal(m_cipher, QStringLiteral("u1"), QStringLiteral("0012345678"),
                                            QStringLiteral("09121234567")));
        m_server->on("GET", kPath.toUtf8(), ScriptedResponse::json(answer(side(""), side(""))));
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api);
        QCOMPARE(awaitTask(resolver.resolve(QStringLiteral("h1"))),
                 (InvoicePartyDetails{"09351112233", "09121234567", "0012345678"}));
        // Falling back is a purely local step; the empty reply is not followed by a second
        // request.
        QCOMPARE(m_server->requests().size(), 1);

        // An unreachable server and no relations API lead to the same place.
        m_server->on("GET", kPath.toUtf8(), ScriptedResponse::json(QJsonObject{}, 500));
        QCOMPARE(awaitTask(resolver.resolve(QStringLiteral("h1"))).buyerNationalId,
                 std::optional<QString>("0012345678"));
        InvoicePartyResolver offline(m_db.get(), m_cipher, nullptr);
        QCOMPARE(awaitTask(offline.resolve(QStringLiteral("h1"))).buyerPhone, std::optional<QString>("09121234567"));
    }

    // An answer naming its party by hash is taken only for the party asked about (by any of
    // its keys); one about another party is no answer, and nothing of it is kept.
    void answerAboutAnotherPartyIsNotTaken_data() {
        // The seller column says whether the active account is the seller, which puts the party
        // asked about on the opposite side of the reply. The named column becomes that party's
        // hash_id; an empty one leaves the field out.
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("taken");
        QTest::newRow("seller, the party asked") << true << "h1" << true;
        QTest::newRow("seller, the party by its user hash") << true << "u1" << true;
        QTest::newRow("seller, a party not named") << true << "" << true;
        QTest::newRow("seller, another party") << true << "someone-else" << false;
        QTest::newRow("buyer, the party asked") << false << "u1" << true;
        QTest::newRow("buyer, another party") << false << "someone-else" << false;
    }
    void answerAboutAnotherPartyIsNotTaken() {
        QFETCH(bool, seller);
        QFETCH(QString, named);
        QFETCH(bool, taken);
        // What the settings already hold of the party asked about.
        awaitTask(m_db->userSettingsDao().set("user.phone", "+989351112233"));
        awaitTask(ContactExportSealer::seal(m_cipher, QStringLiteral("h1"), QStringLiteral("0012345678"),
                                            QStringLiteral("09121234567")));
        // Both values differ from the sealed ones, so the result shows which source was used:
        // 09129999999 from the reply, 09121234567 from the settings.
        QJsonObject other = side("09129999999", "0499370899");
        if (!named.isEmpty()) other.insert(QStringLiteral("hash_id"), named);
        QJsonObject own = side("09351112233");
        m_server->on("GET", kPath.toUtf8(),
                     ScriptedResponse::json(seller ? answer(own, other) : answer(other, side("09121234567"))));
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api, seller);
        const InvoicePartyDetails details = awaitTask(resolver.resolve(QStringLiteral("h1")));
        const QString phone = taken ? QStringLiteral("09129999999") : QStringLiteral("09121234567");
        QCOMPARE(seller ? details.buyerPhone : details.sellerPhone, std::optional<QString>(phone));
        // The details carry a national id for the buyer only, so there is nothing to compare when
        // the party asked about is the seller.
        if (seller)
            QCOMPARE(details.buyerNationalId,
                     std::optional<QString>(taken ? QStringLiteral("0499370899") : QStringLiteral("0012345678")));
        // Kept under the party's keys only when taken.
        QCOMPARE(awaitTask(m_db->userSettingsDao().get(AccountDataCipher::contactPhoneKey(QStringLiteral("h1")))),
                 std::optional<QString>(taken ? QStringLiteral("+989129999999") : QStringLiteral("+989121234567")));
    }

    void resolveManyOfEmptySetSendsNothing() {
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api);
        const InvoicePartyMaps maps = awaitTask(resolver.resolveMany({}));
        QVERIFY(maps.nids.isEmpty());
        QVERIFY(maps.phones.isEmpty());
        QCOMPARE(m_server->requests().size(), 0);

        m_server->on("GET", kPath.toUtf8(),
                     ScriptedResponse::json(answer(side(""), side("09121234567", "0012345678"))));
        // Neither key belongs to a stored contact, yet each costs one request and gets its own
        // entry in both maps.
        const InvoicePartyMaps two = awaitTask(resolver.resolveMany({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(two.nids.keys(), (QList<QString>{"a", "b"}));
        QCOMPARE(two.phones.value("b"), std::optional<QString>("09121234567"));
        QCOMPARE(m_server->requests().size(), 2);
    }

    void buyerAccountNeverOverwritesItsOwnNumber() {
        awaitTask(m_db->userSettingsDao().set("user.phone", "+989121234567"));
        // With the buyer active, the contact h1 is the seller. The buyer's half of the reply
        // describes the account itself and must not be filed under the contact.
        m_server->on("GET", kPath.toUtf8(),
                     ScriptedResponse::json(answer(side("09351112233"), side("09121234567", "0012345678"))));
        InvoicePartyResolver resolver(m_db.get(), m_cipher, m_api, /*activeIsSeller=*/false);
        QCOMPARE(awaitTask(resolver.resolve(QStringLiteral("h1"))).sellerPhone, std::optional<QString>("09351112233"));
        QCOMPARE(awaitTask(m_db->userSettingsDao().get("user.phone")), std::optional<QString>("+989121234567"));
        // The seller's phone went under the seller's keys; his national id slot holds nothing.
        QCOMPARE(awaitTask(m_db->userSettingsDao().get(AccountDataCipher::contactPhoneKey("h1"))),
                 std::optional<QString>("+989351112233"));
        // The reply did hold a national id, but it was the buyer's; sealing it under h1 would give
        // the seller someone else's id.
        QCOMPARE(awaitTask(m_cipher->revealContactNid("h1")), std::nullopt);

        // Read back from the settings: the seller's phone from his keys, the buyer's own.
        InvoicePartyResolver offline(m_db.get(), m_cipher, nullptr, false);
        // Asked by the other key, u1. The buyer's national id is empty because the earlier reply's
        // id was not kept where the resolver reads it.
        QCOMPARE(awaitTask(offline.resolve(QStringLiteral("u1"))),
                 (InvoicePartyDetails{"09351112233", "09121234567", std::nullopt}));
    }

    void sealerKeepsStoredValuesForRejectedOnes() {
        awaitTask(ContactExportSealer::seal(m_cipher, "k", "0012345678", "09121234567"));
        // Too short to be a national id or a mobile number, so both are refused and the earlier
        // pair stays. A refused value must not erase a stored one.
        awaitTask(ContactExportSealer::seal(m_cipher, "k", "123", "021"));
        // Without a cipher the call still completes but stores nothing; these well-formed values
        // would otherwise replace the first pair.
        awaitTask(ContactExportSealer::seal(nullptr, "k", "1111111111", "09350000000"));
        QCOMPARE(awaitTask(m_db->userSettingsDao().get(AccountDataCipher::contactPhoneKey("k"))),
                 std::optional<QString>("+989121234567"));
        QCOMPARE(awaitTask(m_cipher->revealContactNid("k")), std::optional<QString>("0012345678"));
    }

    void nationalIdOnInvoice() {
        Transaction tx;
        tx.counterpartyHash = QStringLiteral("cp");
        tx.type = TransactionType::credit;
        // A credit transaction prints the given national id and falls back to the counterparty
        // hash when it is empty. A debit prints the hash even when an id is given.
        QCOMPARE(InvoiceService::buyerNationalIdOnInvoice(tx, QStringLiteral("0012345678")),
                 QStringLiteral("0012345678"));
        QCOMPARE(InvoiceService::buyerNationalIdOnInvoice(tx, QString()), QStringLiteral("cp"));
        tx.type = TransactionType::debit;
        QCOMPARE(InvoiceService::buyerNationalIdOnInvoice(tx, QStringLiteral("0012345678")), QStringLiteral("cp"));
    }

private:
    // Members are destroyed in reverse order of declaration, which gives the same order as
    // cleanup; keep the two in step.
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<InMemorySecretStorage> m_secrets;
    std::shared_ptr<AccountDataCipher> m_cipher;
    std::shared_ptr<UserRelationsApi> m_api;
};

#include "invoice_party_resolver_test.moc"
TESSARO_TEST(InvoicePartyResolverTest)
