#include "core/crypto/crypto_error.h"
#include "core/database/app_database.h"
#include "core/export_import/account_exporter.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPin = QStringLiteral("2468");

QString fixturePath(const QString &name) {
    return qEnvironmentVariable("TESSARO_BACKUP_FIXTURES") + QLatin1Char('/') + name;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The system's Python (which scripts/setup gives the cryptography package) before whatever
// python3 comes first on the path.
QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Whether python3 with its cryptography package can run the independent script.
bool scriptAvailable() {
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import cryptography")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The script's reading of a backup file: the plain envelope text, or empty when it failed.
QByteArray openWithScript(const QString &path, const QString &pin) {
    QProcess script;
    script.start(python(), {fixturePath(QStringLiteral("tessaro_backup.py")), QStringLiteral("open"), pin, path});
    if (!script.waitForFinished(60000) || script.exitCode() != 0) return {};
    return script.readAllStandardOutput();
}

QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0)); }

qint64 accountBackupAddTransaction(AppDatabase &db, const QString &counterparty, double amount,
                                   const QDateTime &created, std::optional<qint64> id = std::nullopt) {
    auto row = LocalTransactionsCompanion::insert(QStringLiteral("debit"), amount, counterparty, created, created,
                                                  created, QStringLiteral("قسطی"), QStringLiteral("synced"));
    if (id) row.id = *id;
    return db.localTransactions().insert(row);
}

// A small ledger: two counterparties, installments, a payment with its receipt, settings.
void seed(AppDatabase &db) {
    db.contacts().insert(
        ContactsCompanion::insert(QStringLiteral("buyer-a"), QStringLiteral("آرش"), QStringLiteral("buyer"), at(1)));
    db.contacts().insert(
        ContactsCompanion::insert(QStringLiteral("buyer-b"), QStringLiteral("بهار"), QStringLiteral("buyer"), at(1)));
    const qint64 first = accountBackupAddTransaction(db, QStringLiteral("buyer-a"), 300000, at(2));
    accountBackupAddTransaction(db, QStringLiteral("buyer-b"), 120000, at(3));
    for (int n = 1; n <= 3; ++n)
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(first, n, 100000, at(10 + n)));
    const qint64 receipt = db.localBankSmsReceipts().insert(LocalBankSmsReceiptsCompanion::insert(
        QStringLiteral("TRK-1"), QStringLiteral("واریز ۱۰۰٬۰۰۰"), at(12), at(12), std::optional<qint64>(first),
        std::optional<qint64>(1), QStringLiteral("bank")));
    db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
        first, 1, 100000, at(12), at(12), QStringLiteral("017"), QStringLiteral("card_to_card"),
        QStringLiteral("TRK-1"), QString(), Value<QString>(), Value<std::optional<qint64>>(),
        std::optional<qint64>(receipt)));
    db.userSettings().insert(
        UserSettingsCompanion::insert(QStringLiteral("user.hash_id"), QStringLiteral("me"), at(1)));
    db.userSettings().insert(
        UserSettingsCompanion::insert(QStringLiteral("contact.phone.buyer-a"), QStringLiteral("09121111111"), at(1)));
}

struct Counts {
    qint64 transactions, installments, payments, receipts, contacts;
    bool operator==(const Counts &) const = default;
};

Counts countsOf(AppDatabase &db) {
    return {db.localTransactions().count(), db.localInstallments().count(), db.localInstallmentPayments().count(),
            db.localBankSmsReceipts().count(), db.contacts().count()};
}

QJsonObject envelopeWith(const QJsonObject &data, const QString &hash = QStringLiteral("seller-x")) {
    return QJsonObject{
        {QStringLiteral("schema_version"), 2}, {QStringLiteral("hash_id"), hash}, {QStringLiteral("data"), data}};
}

QJsonObject txJson(qint64 id, const QString &counterparty, const QJsonValue &amount, const QString &created) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("credit")},
                       {QStringLiteral("amount"), amount},
                       {QStringLiteral("counterpartyHash"), counterparty},
                       {QStringLiteral("createdAt"), created},
                       {QStringLiteral("installments"),
                        QJsonArray{QJsonObject{{QStringLiteral("number"), 1}, {QStringLiteral("amount"), 10}}}}};
}

} // namespace

// The backup file, its envelope and its restore into a database.
class AccountBackupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Our file opens with the independent script, and the script's file (fixed salt and
    // nonce) opens and restores here.
    void fileIsReadableByTheIndependentScript() {
        if (!scriptAvailable()) QSKIP("python3 with the cryptography package is not installed");
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 30, 45)));
        AppDatabase source(AppDatabase::openConnection());
        seed(source);
        AccountExporter exporter(&source);
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        QCOMPARE(file.fileName, QStringLiteral("tessaro_2024-05-01T12-30-45.tessaro"));
        QTemporaryDir dir;
        const QString path = dir.filePath(file.fileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();
        const QByteArray plain = openWithScript(path, kPin);
        QVERIFY(plain.startsWith(
            "{\"schema_version\":2,\"app_version\":\"1.0.0\",\"exported_at\":\"2024-05-01T12:30:45.000"));
        QVERIFY(plain.contains("\"hash_id\":\"me\",\"data\":{\"transactions\":[{\"id\":2,\"type\":\"debit\""));
        QVERIFY(plain.contains("],\"installment_payments\":[{\"transactionId\":1,\"installmentNumber\":1,"));
        QVERIFY(openWithScript(path, QStringLiteral("2469")).isEmpty());

        const QByteArray scripted = readAll(fixturePath(QStringLiteral("script_backup.tessaro")));
        QVERIFY(scripted.startsWith(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")));
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(scripted, QStringLiteral("1357")));
        QCOMPARE(AccountExporter::sourceAccountHash(envelope), std::optional<QString>(QStringLiteral("script-seller")));
        const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope));
        QCOMPARE(restored.transactionIds, QList<qint64>{71});
        const auto row = target.localTransactions().selectFirst(target.localTransactions().id.equals(qint64(71)));
        QVERIFY(row);
        QCOMPARE(row->amount, 250000.0);
        QCOMPARE(row->description, std::optional<QString>(QStringLiteral("نوشته اسکریپت")));
        QCOMPARE(target.localInstallments().count(), qint64(2));
        QCOMPARE(target.contacts().selectFirst({})->displayName, QStringLiteral("خریدار اسکریپت"));
    }

    // Our own round trip keeps every row and id; a second restore adds nothing.
    void restoreKeepsIdsAndIsNotRepeated() {
        AppDatabase source(AppDatabase::openConnection());
        seed(source);
        AccountExporter exporter(&source);
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));

        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(file.bytes, kPin));
        const RestoreResult first = awaitTask(restorer.restoreFromEnvelope(envelope));
        QCOMPARE(first.transactionIds, (QList<qint64>{1, 2}));
        const Counts restored = countsOf(target);
        QCOMPARE(restored, (Counts{2, 3, 1, 1, 2}));
        const auto payment = target.localInstallmentPayments().selectFirst({});
        QCOMPARE(payment->bankSmsReceiptId, std::optional<qint64>(1));
        // The account's own settings stay behind; the others come along.
        QVERIFY(!target.userSettings().selectFirst(target.userSettings().key.equals(QStringLiteral("user.hash_id"))));
        QVERIFY(target.userSettings().selectFirst(
            target.userSettings().key.equals(QStringLiteral("contact.phone.buyer-a"))));

        const RestoreResult again = awaitTask(restorer.restoreFromEnvelope(envelope));
        QVERIFY(again.transactionIds.isEmpty());
        QCOMPARE(again.skippedTransactions, 2);
        QCOMPARE(countsOf(target), restored);
    }

    // A row of another transaction under a backup id moves the restored one to a new id;
    // its installments, payments and receipts follow it. A receipt whose transaction is not
    // in the backup loses its link.
    void takenIdsMoveWithTheirRows() {
        AppDatabase target(AppDatabase::openConnection());
        accountBackupAddTransaction(target, QStringLiteral("someone-else"), 5, at(5), 1);
        const QString created = at(2).toString(Qt::ISODate);
        const QJsonObject data{
            {QStringLiteral("transactions"), QJsonArray{txJson(1, QStringLiteral("buyer-a"), 300, created)}},
            {QStringLiteral("installment_payments"),
             QJsonArray{QJsonObject{{QStringLiteral("transactionId"), 1}, {QStringLiteral("bankSmsReceiptId"), 7}},
                        QJsonObject{{QStringLiteral("transactionId"), 99}}}},
            {QStringLiteral("bank_sms_receipts"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("transactionId"), 1}},
                        QJsonObject{{QStringLiteral("id"), 8}, {QStringLiteral("transactionId"), 1}},
                        QJsonObject{{QStringLiteral("id"), 9},
                                    {QStringLiteral("transactionId"), 99},
                                    {QStringLiteral("installmentNumber"), 2}}}}};
        AccountExporter restorer(&target);
        const RestoreResult result = awaitTask(restorer.restoreFromEnvelope(envelopeWith(data)));
        QCOMPARE(result.transactionIds.size(), 1);
        const qint64 moved = result.transactionIds.first();
        QVERIFY(moved != 1);
        auto &inst = target.localInstallments();
        QCOMPARE(inst.count(inst.transactionId.equals(moved)), qint64(1));
        auto &payments = target.localInstallmentPayments();
        QCOMPARE(payments.count(), qint64(1));
        QCOMPARE(payments.selectFirst({})->transactionId, moved);
        auto &receipts = target.localBankSmsReceipts();
        QCOMPARE(receipts.selectFirst(receipts.id.equals(qint64(7)))->transactionId, std::optional<qint64>(moved));
        QCOMPARE(receipts.selectFirst(receipts.id.equals(qint64(8)))->transactionId, std::optional<qint64>(moved));
        const auto orphan = receipts.selectFirst(receipts.id.equals(qint64(9)));
        QCOMPARE(orphan->transactionId, std::optional<qint64>());
        QCOMPARE(orphan->installmentNumber, std::optional<qint64>());
        // The other counterparty's row is untouched.
        QCOMPARE(target.localTransactions().selectFirst(target.localTransactions().id.equals(qint64(1)))->amount, 5.0);
    }

    // A value of the wrong type anywhere stops the restore before anything stays written.
    void wrongTypesWriteNothing_data() {
        QTest::addColumn<QJsonObject>("data");
        const QString created = at(2).toString(Qt::ISODate);
        const QJsonObject contact{{QStringLiteral("hashId"), QStringLiteral("buyer-a")}};
        QTest::newRow("text amount in the second transaction")
            << QJsonObject{{QStringLiteral("contacts"), QJsonArray{contact}},
                           {QStringLiteral("transactions"),
                            QJsonArray{txJson(1, QStringLiteral("buyer-a"), 10, created),
                                       txJson(2, QStringLiteral("buyer-a"), QStringLiteral("100"), created)}}};
        QTest::newRow("transactions not a list") << QJsonObject{{QStringLiteral("contacts"), QJsonArray{contact}},
                                                                {QStringLiteral("transactions"), QJsonObject{}}};
        QTest::newRow("a payment that is not an object") << QJsonObject{
            {QStringLiteral("contacts"), QJsonArray{contact}},
            {QStringLiteral("transactions"), QJsonArray{txJson(1, QStringLiteral("buyer-a"), 1, created)}},
            {QStringLiteral("installment_payments"), QJsonArray{3}}};
    }
    void wrongTypesWriteNothing() {
        QFETCH(QJsonObject, data);
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(restorer.restoreFromEnvelope(envelopeWith(data))));
        QCOMPARE(countsOf(target), (Counts{0, 0, 0, 0, 0}));
    }

    void fileChecks() {
        AppDatabase source(AppDatabase::openConnection());
        AccountExporter exporter(&source);
        QVERIFY_THROWS_EXCEPTION(FormatError, awaitTask(exporter.importAndDecrypt(QByteArray(59, 'x'), kPin)));
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(QByteArray(60, 'x'), kPin)));
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(file.bytes, QStringLiteral("1111"))));
        QByteArray changed = file.bytes;
        changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 1);
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(changed, kPin)));

        QVERIFY_THROWS_EXCEPTION(NewerBackupSchemaError, AccountExporter::envelopeFromJson("{\"schema_version\":3}"));
        try {
            AccountExporter::envelopeFromJson("{\"schema_version\":3}");
        } catch (const NewerBackupSchemaError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Export schema version 3 is newer than app version 2. Update the app first."));
        }
        QCOMPARE(AccountExporter::envelopeFromJson("{\"hash_id\":\"a\"}").value(QStringLiteral("hash_id")).toString(),
                 QStringLiteral("a"));
        QVERIFY_THROWS_EXCEPTION(TypeError, AccountExporter::envelopeFromJson("[1]"));
        QVERIFY_THROWS_EXCEPTION(FormatError, AccountExporter::envelopeFromJson("{"));
    }

    void crossAccount_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("cross");
        QTest::newRow("another account") << "seller-x"
                                         << "me" << true;
        QTest::newRow("the same account") << "me"
                                          << "me" << false;
        QTest::newRow("unknown source") << "unknown"
                                        << "me" << false;
        QTest::newRow("empty source") << ""
                                      << "me" << false;
        QTest::newRow("no current account") << "seller-x"
                                            << "" << false;
    }
    void crossAccount() {
        QFETCH(QString, source);
        QFETCH(QString, current);
        QFETCH(bool, cross);
        const QJsonObject envelope = envelopeWith({}, source);
        QCOMPARE(AccountExporter::isCrossAccountImport(envelope, current), cross);
    }

    void importedBuyersListsBuyersWithAHash() {
        const QJsonObject data{
            {QStringLiteral("contacts"),
             QJsonArray{QJsonObject{{QStringLiteral("hashId"), QStringLiteral("h1")}},
                        QJsonObject{{QStringLiteral("hashId"), QStringLiteral("h2")},
                                    {QStringLiteral("displayName"), QStringLiteral("دو")},
                                    {QStringLiteral("role"), QStringLiteral("seller")}},
                        QJsonObject{{QStringLiteral("displayName"), QStringLiteral("بی‌شناسه")}},
                        QJsonObject{{QStringLiteral("hashId"), QStringLiteral("h3")},
                                    {QStringLiteral("displayName"), QStringLiteral("سه")}}}}};
        QCOMPARE(AccountExporter::importedBuyers(envelopeWith(data)),
                 (QList<ImportedBuyer>{{QStringLiteral("h1"), QStringLiteral("h1")},
                                       {QStringLiteral("سه"), QStringLiteral("h3")}}));
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        awaitTask(restorer.restoreFromEnvelope(envelopeWith(data)));
        auto &contacts = target.contacts();
        QCOMPARE(contacts.count(), qint64(3));
        QCOMPARE(contacts.selectFirst(contacts.hashId.equals(QStringLiteral("h1")))->role, QStringLiteral("buyer"));
    }
};

TESSARO_TEST(AccountBackupTest)

#include "account_backup_test.moc"
