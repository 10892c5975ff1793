/*
 * Feeds dossiers straight to UserDossierImporter, without any page, and checks the result it
 * returns, the error it throws and the rows it leaves. The helpers build a dossier as JSON, sign
 * it with a fixed seed and turn it into text, while init gives each run a new database and clock
 * and sets the public key that belongs to that seed. A dossier therefore has to be complete before
 * signedText gets it, since a change made afterwards breaks the signature. Faults that refuse the
 * whole dossier are tested apart from entries that are merely left out of an otherwise successful
 * import.
 */
#include "core/crypto/ed25519.h"
#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/import/user_dossier_importer.h"
#include "core/settings/runtime_settings.h"
#include "core/sync/ledger_record_identity.h"
#include "demo_api.h"
#include "features/settings/presentation/settings_texts.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The account that the imports run for. It is also the default seller in transaction(), which
// makes kPeer the default counterparty.
const QString kSelf = QStringLiteral("me-1");
const QString kPeer = QStringLiteral("peer-1");

// signedText signs with this seed and init publishes its public key, so the two have to stay the
// same for a dossier to pass the signature check.
QByteArray testSeed() { return QByteArray(32, '\x07'); }

// A sale from kSelf to kPeer that imports as it stands; a test passes in extra only what it wants
// to be different.
QJsonObject transaction(qint64 id, QJsonObject extra = {}) {
    QJsonObject o{{QStringLiteral("local_id"), id},
                  {QStringLiteral("seller_hash"), kSelf},
                  {QStringLiteral("buyer_hash"), kPeer},
                  {QStringLiteral("amount_toman"), 1000},
                  {QStringLiteral("tx_type"), QStringLiteral("debit")},
                  {QStringLiteral("status"), QStringLiteral("confirmed")},
                  {QStringLiteral("transaction_date"), QStringLiteral("2025-01-02T10:00:00Z")}};
    // insert replaces the value of a key that is already there, so an entry in extra overrides the
    // default: {"amount_toman": 700} turns the 1000 into 700.
    for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

// The owner goes into the signed content and has to match the account passed to importJson, or the
// dossier is refused as another account's.
QJsonObject dossierOf(const QJsonArray &transactions, const QString &owner = kSelf) {
    return QJsonObject{{QStringLiteral("user_hash"), owner},
                       {QStringLiteral("schema_version"), 1},
                       {QStringLiteral("transactions"), transactions}};
}

QString signedText(const QJsonObject &dossier) {
    return QString::fromUtf8(QJsonDocument(UserDossierImporter::sign(dossier, testSeed())).toJson());
}

// The error text of an import that must fail, or empty when it succeeded.
QString refusal(AppDatabase &db, const QString &text, const QString &owner = kSelf) {
    // An import that throws nothing gives an empty text, which cannot equal any of the expected
    // errors, so a dossier accepted by mistake fails the comparison.
    try {
        UserDossierImporter importer(&db);
        awaitTask(importer.importJson(text, owner));
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The dossier import: its signature, its checks before writing, and what it writes.
class UserDossierImporterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what another one wrote. The _data functions run earlier than init and must not touch db or
    // clock.
    void init() {
        clock = std::make_unique<ManualClock>();
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        runtime_settings::setDossierSigningPublicKey(ed25519::publicKeyOf(testSeed()));
    }
    void cleanup() {
        // The key is a setting shared by the whole process, so it is taken back here and does not
        // reach tests that run later.
        runtime_settings::setDossierSigningPublicKey({});
        // The database goes before the clock, the reverse of the order in init.
        db.reset();
        clock.reset();
    }

    void signaturesOfEd25519() {
        const QByteArray key = ed25519::publicKeyOf(testSeed());
        const QByteArray signature = ed25519::sign(testSeed(), "dossier");
        QVERIFY(ed25519::verify(key, "dossier", signature));
        QVERIFY(!ed25519::verify(key, "dossieR", signature));
        // An Ed25519 signature is 64 bytes long; one that is a byte short has to be refused.
        QVERIFY(!ed25519::verify(key, "dossier", signature.left(63)));
        QVERIFY(!ed25519::verify(QByteArray(32, '\0'), "dossier", signature));
    }

    void demoServerDossierImports() {
        // This dossier comes from DemoApi and not from signedText, so the key that init set for
        // testSeed is taken out first.
        runtime_settings::setDossierSigningPublicKey({});
        QTemporaryDir dir;
        DemoApi api;
        const QStringList written = api.writeDossiers(dir.path());
        QString buyerFile;
        for (const QString &path : written)
            if (path.contains(DemoApi::seedBuyer().hashId)) buyerFile = path;
        QFile file(buyerFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        UserDossierImporter importer(db.get());
        const UserDossierImportResult result = awaitTask(importer.importJson(text, DemoApi::seedBuyer().hashId));
        // Checked before the counts are compared, because an import that did nothing would also
        // satisfy 0 == 0 below.
        QVERIFY(result.transactions > 0);
        QVERIFY(result.installments > 0);
        // The database started empty, so the number of rows has to be exactly the number the
        // importer reports.
        QCOMPARE(db->localTransactions().count(), qint64(result.transactions));
        QCOMPARE(db->localInstallments().count(), qint64(result.installments));
        // The buyer's counterparty is the seller.
        const auto row = db->localTransactions().selectFirst({});
        QCOMPARE(row->counterpartyHash, DemoApi::seedSeller().hashId);
    }

    // Each row breaks one thing and names the error expected for it. Apart from the rows about the
    // signature and the bare array, the fault is put in before signing, so the signature holds and
    // the check under test is the one that refuses.
    void refusedDossiersWriteNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QJsonArray one{transaction(1)};
        const QString good = signedText(dossierOf(one));
        QString flipped = good;
        const qsizetype at = flipped.indexOf(QStringLiteral("1000"));
        // The amount 1000 becomes 2000 after signing. The text is still valid JSON with a valid
        // amount, so only the signature can give the change away.
        flipped[at] = QLatin1Char('2');
        QTest::newRow("one changed byte") << flipped << QStringLiteral("امضای پرونده معتبر نیست");
        QJsonObject unsigned_ = dossierOf(one);
        QTest::newRow("no signature") << QString::fromUtf8(QJsonDocument(unsigned_).toJson())
                                      << QStringLiteral("امضای پرونده معتبر نیست");
        // Correctly signed, but with a seed whose public key is not the one init set.
        QJsonObject otherKey = UserDossierImporter::sign(dossierOf(one), QByteArray(32, '\x09'));
        QTest::newRow("other key") << QString::fromUtf8(QJsonDocument(otherKey).toJson())
                                   << QStringLiteral("امضای پرونده معتبر نیست");
        // refusal imports for kSelf by default, so a dossier owned by "someone" belongs to a
        // different account even though its signature is good.
        QTest::newRow("other account") << signedText(dossierOf(one, QStringLiteral("someone")))
                                       << QStringLiteral("این پرونده متعلق به حساب فعلی نیست");
        QJsonObject schema = dossierOf(one);
        // The version has to be a JSON number: the text "1" is refused, although an amount may be
        // given as text.
        schema.insert(QStringLiteral("schema_version"), QStringLiteral("1"));
        QTest::newRow("schema as text")
            << signedText(schema)
            << QStringLiteral("نسخه ساختار این پرونده پشتیبانی نمی‌شود");
        // Valid JSON but not an object, which is reported as a wrong format and not as a missing
        // signature.
        QTest::newRow("top level array") << QStringLiteral("[]") << QStringLiteral("فرمت پرونده نامعتبر است");
        const QString format = QStringLiteral("فرمت پرونده نامعتبر است");
        // From here on a good transaction usually stands before the bad one. An importer that
        // wrote while it was still checking would leave the first row behind, and the row counts
        // in the test would show it.
        QTest::newRow("unknown type") << signedText(dossierOf(
                                             {transaction(1),
                                              transaction(2, {{QStringLiteral("tx_type"), QStringLiteral("gift")}})}))
                                      << format;
        QTest::newRow("unknown status") << signedText(dossierOf(
                                               {transaction(1),
                                                transaction(2, {{QStringLiteral("status"), QStringLiteral("x")}})}))
                                        << format;
        QTest::newRow("negative amount")
            << signedText(dossierOf({transaction(1), transaction(2, {{QStringLiteral("amount_toman"), -5}})}))
            << format;
        // amount_toman still holds its usable default of 1000, yet the dossier is refused: a bad
        // amount_rials counts even when the other amount would do.
        QTest::newRow("amount not finite")
            << signedText(dossierOf(
                   {transaction(1), transaction(2, {{QStringLiteral("amount_rials"), QStringLiteral("inf")}})}))
            << format;
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; read as one
        // it would become 9007199254740992, the id of a different record. It is given as text so
        // that building the JSON does not round it.
        QTest::newRow("id beyond 2^53")
            << signedText(
                   dossierOf({transaction(1), transaction(1),
                              transaction(2, {{QStringLiteral("local_id"), QStringLiteral("9007199254740993")}})}))
            << format;
        QJsonObject badInstallment = transaction(2);
        badInstallment.insert(QStringLiteral("installments"),
                              QJsonArray{QJsonObject{{QStringLiteral("installment_number"), 1},
                                                     {QStringLiteral("status"), QStringLiteral("lost")}}});
        QTest::newRow("unknown installment status")
            << signedText(dossierOf({transaction(1), badInstallment})) << format;
        // A transaction without the installments key is fine, as transaction(1) shows, but a key
        // that holds something other than a list refuses the dossier.
        QJsonObject notArray = transaction(2);
        notArray.insert(QStringLiteral("installments"), QStringLiteral("none"));
        QTest::newRow("installments not a list") << signedText(dossierOf({transaction(1), notArray})) << format;
    }
    void refusedDossiersWriteNothing() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(refusal(*db, text), error);
        // Both tables are checked, since a partial write could leave rows in either of them.
        QCOMPARE(db->localTransactions().count(), qint64(0));
        QCOMPARE(db->localInstallments().count(), qint64(0));
    }

    // Each row changes some fields of one valid transaction and gives the amount, status and
    // counterparty that its stored row must have.
    void valuesAreReadAsWritten_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("counterparty");
        QTest::newRow("toman as text") << QJsonObject{{QStringLiteral("amount_toman"), QStringLiteral("1500")}}
                                       << 1500.0 << QStringLiteral("confirmed") << kPeer;
        // A toman amount of 0 counts as not given, and the rials are used instead. Ten rials make
        // a toman, so 250000 becomes 25000.
        QTest::newRow("rials when no toman")
            << QJsonObject{{QStringLiteral("amount_toman"), 0}, {QStringLiteral("amount_rials"), 250000}} << 25000.0
            << QStringLiteral("confirmed") << kPeer;
        // In the local table "pending" marks a row that is still to be sent to the server, so the
        // dossier's own "pending" must not be stored under that word.
        QTest::newRow("pending stored as synced") << QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}}
                                                  << 1000.0 << QStringLiteral("synced") << kPeer;
        // Here the importing account is the buyer, so the counterparty is the seller; in the other
        // rows it is the seller and the counterparty is kPeer.
        QTest::newRow("someone else's sale") << QJsonObject{{QStringLiteral("seller_hash"), QStringLiteral("shop-9")},
                                                            {QStringLiteral("buyer_hash"), kSelf}}
                                             << 1000.0 << QStringLiteral("confirmed") << QStringLiteral("shop-9");
    }
    void valuesAreReadAsWritten() {
        QFETCH(QJsonObject, extra);
        QFETCH(double, amount);
        QFETCH(QString, status);
        QFETCH(QString, counterparty);
        UserDossierImporter importer(db.get());
        awaitTask(importer.importJson(signedText(dossierOf({transaction(5, extra)})), kSelf));
        const auto row = db->localTransactions().selectFirst({});
        QVERIFY(row);
        // With no other row in the way, the dossier's local id becomes the id of the row.
        QCOMPARE(row->id, qint64(5));
        QCOMPARE(row->amount, amount);
        QCOMPARE(row->status, status);
        QCOMPARE(row->counterpartyHash, counterparty);
    }

    // A second import replaces the rows it lists but keeps what only the device knows.
    void importingTwiceKeepsOneRowPerId() {
        QJsonObject withInstallments = transaction(1);
        withInstallments.insert(
            QStringLiteral("installments"),
            QJsonArray{QJsonObject{{QStringLiteral("installment_number"), 1},
                                   {QStringLiteral("amount_toman"), 500},
                                   {QStringLiteral("status"), QStringLiteral("pending")}},
                       QJsonObject{{QStringLiteral("installment_number"), 2}, {QStringLiteral("amount_toman"), 500}}});
        const QString text = signedText(dossierOf({withInstallments, transaction(2)}));
        UserDossierImporter importer(db.get());
        const UserDossierImportResult first = awaitTask(importer.importJson(text, kSelf));
        // Two transactions, two installments and nothing left out. The second installment has no
        // status and is accepted all the same.
        QCOMPARE(first, (UserDossierImportResult{2, 2, {}}));
        // Read before the clock moves, to be compared after the second import.
        const QDateTime created =
            db->localTransactions().selectFirst(db->localTransactions().id.equals(qint64(1)))->createdAt;
        // The dossier carries neither of these fields, so they stand for data that exists only on
        // the device. An import that rebuilt the row from the dossier alone would lose them.
        db->localTransactions().update(
            LocalTransactionsCompanion{.businessType = QStringLiteral("service"),
                                       .lineItemsJson = QStringLiteral("[{\"title\":\"x\"}]")},
            db->localTransactions().id.equals(qint64(1)));

        // Moves the time so that a kept createdAt and a renewed updatedAt can be told apart. The
        // clock only moves when told to, which allows the exact comparison below.
        clock->advance(std::chrono::hours(2));
        const UserDossierImportResult second = awaitTask(importer.importJson(text, kSelf));
        // Replaced rows are reported like new ones, so the result is 2 and 2 again while the
        // tables stay at two rows each.
        QCOMPARE(second, (UserDossierImportResult{2, 2, {}}));
        QCOMPARE(db->localTransactions().count(), qint64(2));
        QCOMPARE(db->localInstallments().count(), qint64(2));
        const auto row = db->localTransactions().selectFirst(db->localTransactions().id.equals(qint64(1)));
        QCOMPARE(row->createdAt, created);
        QCOMPARE(row->updatedAt, clock->now().toUTC());
        QCOMPARE(row->businessType, QStringLiteral("service"));
        QCOMPARE(row->lineItemsJson, QStringLiteral("[{\"title\":\"x\"}]"));
    }

    // Every seller's first sale has local id 1: a sale whose id already holds another
    // seller's row is written to a row of its own, found again by its pair, and the other
    // seller's row and installments stay as they were.
    void aSaleWhoseIdHoldsAnotherSellersRowGetsItsOwnRow() {
        const QString otherSeller = QStringLiteral("shop-1");
        const QString seller = QStringLiteral("shop-9");
        // The row already in place: id 3, amount 42, another seller. The sale imported below also
        // has local id 3, but comes from shop-9 with an amount of 700.
        db->localTransactions().insert(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 42, otherSeller, clock->now(), clock->now(),
                                               clock->now(), {}, QStringLiteral("synced"), {}, {}, {}, qint64(3)));
        db->localInstallments().insert(LocalInstallmentsCompanion::insert(3, 1, 42, clock->now()));
        QJsonObject sale = transaction(3, {{QStringLiteral("seller_hash"), seller},
                                           {QStringLiteral("buyer_hash"), kSelf},
                                           {QStringLiteral("amount_toman"), 700}});
        sale.insert(QStringLiteral("installments"), QJsonArray{QJsonObject{{QStringLiteral("installment_number"), 1},
                                                                           {QStringLiteral("amount_toman"), 700}}});
        const QString text = signedText(dossierOf({sale}));
        UserDossierImporter importer(db.get());
        // The first run has to find a free row for the sale and the second has to find that same
        // row again. A second placement would raise the count from 2 to 3.
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(awaitTask(importer.importJson(text, kSelf)), (UserDossierImportResult{1, 1, {}}));
            QCOMPARE(db->localTransactions().count(), qint64(2));
            // The lookup goes by local id and seller together, since the id alone would lead to
            // the other seller's row.
            const std::optional<qint64> placed = awaitTask(LedgerRecordIdentity::of(db.get()).findRow(3, seller));
            QVERIFY(placed && *placed != 3);
            const auto row = db->localTransactions().selectFirst(db->localTransactions().id.equals(*placed));
            QCOMPARE(row->counterpartyHash, seller);
            QCOMPARE(row->amount, 700.0);
            auto &installments = db->localInstallments();
            // Installments hang on the row id and not on the dossier's local id. Stored under 3,
            // the sale's installment would mix with the other seller's or replace it.
            QCOMPARE(installments.count(installments.transactionId.equals(*placed)), qint64(1));
            QCOMPARE(installments.count(installments.transactionId.equals(qint64(3))), qint64(1));
            const auto other = db->localTransactions().selectFirst(db->localTransactions().id.equals(qint64(3)));
            QCOMPARE(other->counterpartyHash, otherSeller);
            QCOMPARE(other->amount, 42.0);
        }
    }

    // Entries that are no record are left out, each named in the result and in the message
    // with its reason; the records beside them are written.
    void recordsLeftOutAreReportedWithTheirReason_data() {
        // A skip holds the reason, the entry's place in the list counted from 1, its local id and
        // the installment's place, with 0 where one does not apply. The message names only the
        // parts that are known.
        QTest::addColumn<QJsonArray>("transactions");
        QTest::addColumn<UserDossierImportResult>("result");
        QTest::addColumn<QString>("line");
        using Reason = UserDossierSkip::Reason;
        QTest::newRow("not an object") << QJsonArray{transaction(1), QStringLiteral("x")}
                                       << UserDossierImportResult{1, 0, {{Reason::notAnObject, 2, 0, 0}}}
                                       << QStringLiteral("ردیف ۲ وارد نشد: ") + SettingsTexts::skippedNotARecord;
        // A local id of 0 counts as none. The entry after it is still written, so a skip does not
        // end the import.
        QTest::newRow("no local id") << QJsonArray{transaction(0), transaction(1)}
                                     << UserDossierImportResult{1, 0, {{Reason::noLocalId, 1, 0, 0}}}
                                     << QStringLiteral("ردیف ۱ وارد نشد: ") + SettingsTexts::skippedNoLocalId;
        // The account is the seller here, so the buyer is the counterparty, and a hash of nothing
        // but a space counts as missing.
        QTest::newRow("no counterparty")
            << QJsonArray{transaction(1), transaction(4, {{QStringLiteral("buyer_hash"), QStringLiteral(" ")}})}
            << UserDossierImportResult{1, 0, {{Reason::noCounterparty, 2, 4, 0}}}
            << QStringLiteral("ردیف ۲، تراکنش ۴ وارد نشد: ") + SettingsTexts::skippedNoCounterparty;
        // Only the second installment is left out; its transaction and the first installment are
        // written, hence 1 and 1. The skip reads: entry 1, local id 1, installment 2.
        QTest::newRow("installment without number")
            << QJsonArray{transaction(1, {{QStringLiteral("installments"),
                                           QJsonArray{QJsonObject{{QStringLiteral("installment_number"), 1}},
                                                      QJsonObject{{QStringLiteral("amount_toman"), 5}}}}})}
            << UserDossierImportResult{1, 1, {{Reason::installmentNoNumber, 1, 1, 2}}}
            << QStringLiteral("قسط ۲ از ردیف ۱، تراکنش ۱ وارد نشد: ") + SettingsTexts::skippedInstallmentNoNumber;
    }
    void recordsLeftOutAreReportedWithTheirReason() {
        QFETCH(QJsonArray, transactions);
        QFETCH(UserDossierImportResult, result);
        QFETCH(QString, line);
        UserDossierImporter importer(db.get());
        const UserDossierImportResult imported =
            awaitTask(importer.importJson(signedText(dossierOf(transactions)), kSelf));
        QCOMPARE(imported, result);
        // The report is the usual summary of what was imported, followed by a line for the entry
        // left out.
        QCOMPARE(SettingsTexts::importReport(imported),
                 SettingsTexts::imported(result.transactions, result.installments) + QLatin1Char('\n') + line);
    }

    void absentTransactionsImportNothing() {
        UserDossierImporter importer(db.get());
        // Built by hand because dossierOf always adds the transactions key. Without that key the
        // import succeeds with nothing to do, unlike a value of the wrong type, which refuses the
        // dossier.
        QJsonObject d{{QStringLiteral("user_hash"), kSelf}, {QStringLiteral("schema_version"), 1.0}};
        QCOMPARE(awaitTask(importer.importJson(signedText(d), kSelf)), (UserDossierImportResult{0, 0, {}}));
    }

private:
    // Held by pointer so that init can make new ones for each run. Members are destroyed in
    // reverse order, so here too the database goes before the clock.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<AppDatabase> db;
};

TESSARO_TEST(UserDossierImporterTest)
#include "dossier_importer_test.moc"
