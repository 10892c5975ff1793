/*
 * Takes ledgers through the whole backup path and checks the bytes, the rows and the behaviour
 * while it runs. A seeded database goes through exportBackup, which yields a PIN-protected file;
 * importAndDecrypt turns that back into a JSON envelope, and restoreFromEnvelope writes its rows
 * into a second database. Some tests enter halfway, with a hand-made envelope or the plain text
 * from plainOf, to reach cases an export would not produce. Others compare with stored fixtures or
 * a Python script, so the format is held to something outside this code. ManualClock fixes the
 * time wherever the file name or the envelope's text is compared.
 */
#include "core/crypto/account_data_cipher.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/crypto_error.h"
#include "core/database/app_database.h"
#include "core/export_import/account_exporter.h"
#include "core/export_import/backup_run.h"
#include "support/await_task.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Protects the files exported here; the stored script fixture is opened with a PIN of its own.
const QString kPin = QStringLiteral("2468");

// Without the environment variable the path becomes "/" plus the name. The stored files are then
// most likely not found, and readAll returns empty bytes for them.
QString fixturePath(const QString &name) {
    return qEnvironmentVariable("TESSARO_BACKUP_FIXTURES") + QLatin1Char('/') + name;
}

// Gives empty bytes when the file cannot be opened, so a missing fixture shows up as a failed
// comparison in the test that wanted it.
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
    // The order counts: exit status and code mean something only once the process has finished,
    // and a crashed process has no meaningful exit code. A python3 that does not start fails at
    // the first condition.
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The script's reading of a backup file: the plain envelope text, or empty when it failed.
QByteArray openWithScript(const QString &path, const QString &pin) {
    QProcess script;
    script.start(python(), {fixturePath(QStringLiteral("tessaro_backup.py")), QStringLiteral("open"), pin, path});
    // A refused PIN, a timeout and a script that never started all give the same empty result. A
    // test that expects empty should first show that the same file opens with the right PIN.
    if (!script.waitForFinished(60000) || script.exitCode() != 0) return {};
    return script.readAllStandardOutput();
}

// Days of March 2024, so `day` has to stay within 1 to 31; beyond that QDate is invalid.
QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0)); }

// Uses `created` for all three times of the row and returns the row's id, which installments,
// payments and receipts need for their link.
qint64 accountBackupAddTransaction(AppDatabase &db, const QString &counterparty, double amount,
                                   const QDateTime &created, std::optional<qint64> id = std::nullopt) {
    auto row = LocalTransactionsCompanion::insert(QStringLiteral("debit"), amount, counterparty, created, created,
                                                  created, QStringLiteral("قسطی"), QStringLiteral("synced"));
    // A forced id lets a test occupy a number that the backup also carries; without it the
    // database picks the id.
    if (id) row.id = *id;
    return db.localTransactions().insert(row);
}

// A small ledger: two counterparties, installments, a payment with its receipt, settings.
void seed(AppDatabase &db) {
    db.contacts().insert(
        ContactsCompanion::insert(QStringLiteral("buyer-a"), QStringLiteral("آرش"), QStringLiteral("buyer"), at(1)));
    db.contacts().insert(
        ContactsCompanion::insert(QStringLiteral("buyer-b"), QStringLiteral("بهار"), QStringLiteral("buyer"), at(1)));
    // In a fresh database this row gets id 1 and the next one id 2, and several tests rely on
    // those numbers. Only this first sale has installments: three of 100000, which add up to its
    // 300000.
    const qint64 first = accountBackupAddTransaction(db, QStringLiteral("buyer-a"), 300000, at(2));
    accountBackupAddTransaction(db, QStringLiteral("buyer-b"), 120000, at(3));
    for (int n = 1; n <= 3; ++n)
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(first, n, 100000, at(10 + n)));
    // Inserted before the payment, because the payment stores this receipt's id.
    const qint64 receipt = db.localBankSmsReceipts().insert(LocalBankSmsReceiptsCompanion::insert(
        QStringLiteral("TRK-1"), QStringLiteral("واریز ۱۰۰٬۰۰۰"), at(12), at(12), std::optional<qint64>(first),
        std::optional<qint64>(1), QStringLiteral("bank")));
    db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
        first, 1, 100000, at(12), at(12), QStringLiteral("017"), QStringLiteral("card_to_card"),
        QStringLiteral("TRK-1"), QString(), Value<QString>(), Value<std::optional<qint64>>(),
        std::optional<qint64>(receipt)));
    // The two settings stand for two kinds: user.hash_id belongs to the account and is not
    // restored elsewhere, while the contact's phone travels with the backup.
    db.userSettings().insert(
        UserSettingsCompanion::insert(QStringLiteral("user.hash_id"), QStringLiteral("me"), at(1)));
    db.userSettings().insert(
        UserSettingsCompanion::insert(QStringLiteral("contact.phone.buyer-a"), QStringLiteral("09121111111"), at(1)));
}

// Compared as a whole and filled by position, so the order of the fields is also the order in
// expectations such as {2, 3, 1, 1, 2}. Settings are not counted; tests that care about them look
// them up.
struct Counts {
    qint64 transactions, installments, payments, receipts, contacts;
    bool operator==(const Counts &) const = default;
};

Counts countsOf(AppDatabase &db) {
    return {db.localTransactions().count(), db.localInstallments().count(), db.localInstallmentPayments().count(),
            db.localBankSmsReceipts().count(), db.contacts().count()};
}

// The smallest envelope a restore accepts here: app version and export time are left out. The
// default hash differs from the "me" used for exports.
QJsonObject envelopeWith(const QJsonObject &data, const QString &hash = QStringLiteral("seller-x")) {
    return QJsonObject{
        {QStringLiteral("schema_version"), 2}, {QStringLiteral("hash_id"), hash}, {QStringLiteral("data"), data}};
}

// `amount` is a QJsonValue so that a test can pass text where a number belongs. Every transaction
// made here brings exactly one installment, which lets a test see whether children follow a moved
// parent.
QJsonObject txJson(qint64 id, const QString &counterparty, const QJsonValue &amount, const QString &created) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("credit")},
                       {QStringLiteral("amount"), amount},
                       {QStringLiteral("counterpartyHash"), counterparty},
                       {QStringLiteral("createdAt"), created},
                       {QStringLiteral("installments"),
                        QJsonArray{QJsonObject{{QStringLiteral("number"), 1}, {QStringLiteral("amount"), 10}}}}};
}

// A ledger with what tells one writer from another: creation times shared by several
// transactions, installments of one number twice, payments at one time, a receipt of
// another transaction, absent descriptions and payment times, and the account's own
// settings beside the others.
void seedVaried(AppDatabase &db) {
    // Names are numbered against the hashes (cp-0 is called 3, cp-3 is called 0), so sorting by
    // name and sorting by hash give opposite orders.
    for (int c = 0; c < 4; ++c)
        db.contacts().insert(ContactsCompanion::insert(
            QStringLiteral("cp-%1").arg(c), QStringLiteral("مشتری %1").arg(3 - c), QStringLiteral("buyer"), at(1)));
    for (int i = 1; i <= 24; ++i) {
        // The remainder runs from 0 to 4 but contacts exist only up to cp-3, so the sales of cp-4
        // have a counterparty without a contact row.
        const QString counterparty = QStringLiteral("cp-%1").arg(i % 5);
        // Integer division gives neighbours the same time: i = 3, 4 and 5 all land on day 2. A
        // writer that orders by time alone would leave their order open.
        const QDateTime created = at(1 + i / 3, 9);
        auto row = LocalTransactionsCompanion::insert(i % 2 ? QStringLiteral("debit") : QStringLiteral("credit"),
                                                      1000.5 * i, counterparty, created.addDays(-1), created, created,
                                                      i % 3 ? std::optional<QString>(QStringLiteral("شرح %1").arg(i))
                                                            : std::optional<QString>(),
                                                      QStringLiteral("synced"));
        const qint64 tx = db.localTransactions().insert(row);
        // Gives none to three installments. With i = 7 there are three, numbered 1, 2 and 2, since
        // the third takes the number of the second; only the first is paid and has a payment time.
        for (int n = 1; n <= i % 4; ++n) {
            db.localInstallments().insert(LocalInstallmentsCompanion::insert(
                tx, n == 3 ? 2 : n, 250.25 * n, at(10 + n), n == 1 ? QStringLiteral("paid") : QStringLiteral("pending"),
                n == 1 ? std::optional<QDateTime>(at(12, 8)) : std::optional<QDateTime>()));
        }
        // Both payments have the same time and installment and differ in amount (100 and 101) and
        // tracking code, so a swapped order shows in the output.
        if (i % 4 == 1) {
            for (int p = 0; p < 2; ++p)
                db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
                    tx, 1, 100 + p, at(12, 8), at(12, 8), QStringLiteral("017"), QStringLiteral("card_to_card"),
                    QStringLiteral("TRK-%1-%2").arg(i).arg(p)));
        }
        // Receipts come at i = 6, 12, 18 and 24. Those of 12 and 24 point to transaction 999,
        // which does not exist, and the other two to their own sale.
        if (i % 6 == 0)
            db.localBankSmsReceipts().insert(LocalBankSmsReceiptsCompanion::insert(
                QStringLiteral("R-%1").arg(i), QStringLiteral("پیامک %1").arg(i), at(13), at(13 + i % 2),
                std::optional<qint64>(i % 12 == 0 ? 999 : tx), std::optional<qint64>(1), QStringLiteral("bank")));
    }
    // Each value is built from its own key, such as "v-theme.mode", so a value stored under the
    // wrong key is visible in a dump.
    for (const QString &name : {QStringLiteral("user.hash_id"), QStringLiteral("credit.score.local"),
                                QStringLiteral("theme.mode"), QStringLiteral("contact.phone.cp-1")})
        db.userSettings().insert(UserSettingsCompanion::insert(name, QStringLiteral("v-") + name, at(1)));
}

// Every row of the account's tables as text, in row order.
QString accountBackupDump(AppDatabase &db) {
    QString out;
    for (const char *table : {"contacts", "local_transactions", "local_installments", "local_installment_payments",
                              "local_bank_sms_receipts", "user_settings"}) {
        out += QLatin1String(table) + QLatin1Char('\n');
        // The table name is put into the text because SQL cannot bind an identifier; the names
        // come from the fixed list above.
        db.customSelect(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)), {},
                        [&out](const Statement &row) {
                            QStringList cells;
                            // Nulls are spelled out, so a column that turned from null into an
                            // empty string changes the dump.
                            for (int c = 0; c < row.columnCount(); ++c)
                                cells << (row.isNull(c) ? QStringLiteral("NULL") : row.textAt(c));
                            out += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
                        });
    }
    return out;
}

// Many sales of a few buyers, with installments and a payment on some.
void seedSales(AppDatabase &db, int count) {
    // One transaction holds all the inserts; outside it each of the thousands of rows would be
    // committed by itself.
    db.transaction([&db, count] {
        for (int c = 0; c < 20; ++c)
            db.contacts().insert(ContactsCompanion::insert(
                QStringLiteral("b-%1").arg(c), QStringLiteral("خریدار %1").arg(c), QStringLiteral("buyer"), at(1)));
        for (int i = 0; i < count; ++i) {
            // Sales lie one minute apart, so no two share a creation time and their order is
            // settled.
            const QDateTime created = at(1).addSecs(i * 60);
            const qint64 tx = accountBackupAddTransaction(db, QStringLiteral("b-%1").arg(i % 20), 1000 + i, created);
            for (int n = 1; n <= 3; ++n)
                db.localInstallments().insert(
                    LocalInstallmentsCompanion::insert(tx, n, 300 + i, created.addDays(30 * n)));
            // Every fourth sale is paid once: 2000 sales give 500 payments beside 6000
            // installments.
            if (i % 4 == 0)
                db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
                    tx, 1, 300 + i, created.addDays(29), created.addDays(29), QStringLiteral("017"),
                    QStringLiteral("card_to_card"), QStringLiteral("TRK-%1").arg(i)));
        }
    });
}

// The longest time between two turns of the event loop, and the number of turns, while a
// task runs to its end.
struct LoopTurns {
    QElapsedTimer sinceTurn;
    qint64 longestMs = 0;
    int turns = 0;
    QTimer ticker;
    // A timer with interval 0 fires each time the event loop comes round, so the gap between two
    // timeouts is how long something held the loop. The lambda keeps `this`, so the object must
    // stay where it was built; its QTimer member already rules out copying.
    LoopTurns() {
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, sinceTurn.restart());
            ++turns;
        });
        // Started before the ticker because the first timeout calls restart(), which needs a
        // running timer.
        sinceTurn.start();
        ticker.start();
    }
    // The longest wait so far, the one still going on included.
    qint64 longest() const { return std::max(longestMs, sinceTurn.elapsed()); }
};

// A cipher of the account "me" over the database, its key kept in `device`.
std::shared_ptr<AccountDataCipher> cipherOn(InMemorySecretStorage &device, AppDatabase &db) {
    // The key goes with `device`, not with the database: two ciphers over different databases but
    // one `device` can read each other's sealed values. The tests on national ids use this to play
    // the same or another device.
    return std::make_shared<AccountDataCipher>(device.storage(), db.userSettingsDao(), QStringLiteral("me"));
}

// The envelope's text inside a backup file.
QByteArray plainOf(const QByteArray &file, const QString &pin) {
    // The file is the salt followed by the cipher's wire format. Taking it apart here, without
    // importAndDecrypt, gives the text before it is parsed as JSON, so key order and number format
    // can be compared byte by byte.
    const QByteArray salt = file.left(AccountExporter::kSaltLength);
    const QByteArray key = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    return AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(file.mid(AccountExporter::kSaltLength)), key);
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
        // Fixes the export time, which appears twice: in the envelope as 12:30:45 and in the file
        // name as 12-30-45, with hyphens in place of the colons.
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
        // Closed before the script runs, so that the buffered bytes are on disk when the other
        // process reads them.
        out.close();
        const QByteArray plain = openWithScript(path, kPin);
        // The expected prefix ends at the milliseconds; what follows them in exported_at is left
        // open. The order of the keys is part of the check.
        QVERIFY(plain.startsWith(
            "{\"schema_version\":2,\"app_version\":\"1.0.0\",\"exported_at\":\"2024-05-01T12:30:45.000"));
        // Transaction 2 comes first although it was inserted last: it was created on day 3 and
        // transaction 1 on day 2.
        QVERIFY(plain.contains("\"hash_id\":\"me\",\"data\":{\"transactions\":[{\"id\":2,\"type\":\"debit\""));
        QVERIFY(plain.contains("],\"installment_payments\":[{\"transactionId\":1,\"installmentNumber\":1,"));
        // One digit off must fail. The same path opened with the right PIN just before, so the
        // empty answer comes from the PIN and not from a script that cannot run.
        QVERIFY(openWithScript(path, QStringLiteral("2469")).isEmpty());

        const QByteArray scripted = readAll(fixturePath(QStringLiteral("script_backup.tessaro")));
        // Also catches a missing fixture: readAll would have given empty bytes, and the test stops
        // here instead of in the import.
        QVERIFY(scripted.startsWith(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")));
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(scripted, QStringLiteral("1357")));
        QCOMPARE(AccountExporter::sourceAccountHash(envelope), std::optional<QString>(QStringLiteral("script-seller")));
        const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope));
        // The target was empty, so the script's id 71 was free and is kept as it is.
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
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE(first.transactionIds, (QList<qint64>{1, 2}));
        const Counts restored = countsOf(target);
        // Exactly what seed() writes: two transactions, three installments, one payment, one
        // receipt and two contacts.
        QCOMPARE(restored, (Counts{2, 3, 1, 1, 2}));
        const auto payment = target.localInstallmentPayments().selectFirst({});
        QCOMPARE(payment->bankSmsReceiptId, std::optional<qint64>(1));
        // The account's own settings stay behind; the others come along.
        QVERIFY(!target.userSettings().selectFirst(target.userSettings().key.equals(QStringLiteral("user.hash_id"))));
        QVERIFY(target.userSettings().selectFirst(
            target.userSettings().key.equals(QStringLiteral("contact.phone.buyer-a"))));

        // The same envelope a second time: both transactions are recognised and reported as
        // skipped. The unchanged counts show that their installments, payments and receipts are
        // not added again either.
        const RestoreResult again = awaitTask(restorer.restoreFromEnvelope(envelope));
        QVERIFY(again.transactionIds.isEmpty());
        QCOMPARE(again.skippedTransactions, 2);
        QCOMPARE(countsOf(target), restored);
    }

    // A row of another transaction under a backup id moves the restored one to a new id;
    // its installments, payments and receipts follow it. A receipt whose transaction is not
    // in the backup loses its link.
    void takenIdsMoveWithTheirRows() {
        // The target starts with a foreign row at id 1, the id the backup wants. The payments and
        // receipts in the data carry little more than ids, so the restore also has to cope with
        // absent fields.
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
        // The exact new id is left to the database; what matters is that it is not the occupied
        // one.
        QVERIFY(moved != 1);
        auto &inst = target.localInstallments();
        QCOMPARE(inst.count(inst.transactionId.equals(moved)), qint64(1));
        auto &payments = target.localInstallmentPayments();
        // Two payments were in the data. The one for transaction 99, which the backup does not
        // contain, is not written at all, unlike the receipt for 99 below.
        QCOMPARE(payments.count(), qint64(1));
        QCOMPARE(payments.selectFirst({})->transactionId, moved);
        auto &receipts = target.localBankSmsReceipts();
        // The receipts keep their own ids, 7 and 8, which were free; only their link changes.
        // Receipt 7 is also named by the payment and receipt 8 is not, so both ways are covered.
        QCOMPARE(receipts.selectFirst(receipts.id.equals(qint64(7)))->transactionId, std::optional<qint64>(moved));
        QCOMPARE(receipts.selectFirst(receipts.id.equals(qint64(8)))->transactionId, std::optional<qint64>(moved));
        const auto orphan = receipts.selectFirst(receipts.id.equals(qint64(9)));
        // The installment number goes along with the link, since a 2 without its transaction would
        // point to nothing.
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
        // The contact and the first transaction are valid, and only the second amount is text.
        // Nothing may stay even though good rows come before the bad one.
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
        // Zero contacts matters as much as zero transactions: each row's data holds one valid
        // contact that could have been written before the error came up.
        QCOMPARE(countsOf(target), (Counts{0, 0, 0, 0, 0}));
    }

    void fileChecks() {
        AppDatabase source(AppDatabase::openConnection());
        AccountExporter exporter(&source);
        // The length check sits between these two lines: 59 bytes are refused as a format error
        // before any decryption, while 60 are long enough to be tried and then fail as a crypto
        // error.
        QVERIFY_THROWS_EXCEPTION(FormatError, awaitTask(exporter.importAndDecrypt(QByteArray(59, 'x'), kPin)));
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(QByteArray(60, 'x'), kPin)));
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(file.bytes, QStringLiteral("1111"))));
        QByteArray changed = file.bytes;
        // Flips the lowest bit of the last byte. AES-GCM authenticates its data, so a single
        // changed bit makes the whole file fail, with the same error type as a wrong PIN. The xor
        // yields an int, hence the cast.
        changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 1);
        QVERIFY_THROWS_EXCEPTION(CryptoError, awaitTask(exporter.importAndDecrypt(changed, kPin)));

        QVERIFY_THROWS_EXCEPTION(NewerBackupSchemaError, AccountExporter::envelopeFromJson("{\"schema_version\":3}"));
        // The macro above does not hand over the exception, so the call is made again to read its
        // message. That it throws is already settled, so the comparison in the catch block is
        // reached.
        try {
            AccountExporter::envelopeFromJson("{\"schema_version\":3}");
        } catch (const NewerBackupSchemaError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Export schema version 3 is newer than app version 2. Update the app first."));
        }
        // An envelope without schema_version is accepted; only a version above 2 is refused.
        QCOMPARE(AccountExporter::envelopeFromJson("{\"hash_id\":\"a\"}").value(QStringLiteral("hash_id")).toString(),
                 QStringLiteral("a"));
        // Valid JSON that is not an object is a type error, while text that is not JSON at all is
        // a format error.
        QVERIFY_THROWS_EXCEPTION(TypeError, AccountExporter::envelopeFromJson("[1]"));
        QVERIFY_THROWS_EXCEPTION(FormatError, AccountExporter::envelopeFromJson("{"));
    }

    // An import counts as crossing accounts only when both sides are known and differ; "unknown",
    // an empty source or no current account all give false. The bare literals fit the QString
    // columns because Qt Test stores a streamed const char * as a QString.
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

    // The file's envelope, and the rows a restore writes (over rows that hold some of the
    // backup's ids), are those the writer that read and wrote everything at once made.
    void sameFileAndRowsAsBefore() {
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 30, 45)));
        AppDatabase source(AppDatabase::openConnection());
        // Both fixtures were made from exactly this ledger, so a change to seedVaried() needs new
        // ones as well.
        seedVaried(source);
        AccountExporter exporter(&source);
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        // The text is compared and not the file, whose bytes also depend on the salt.
        const QByteArray plain = plainOf(file.bytes, kPin);
        QCOMPARE(plain, readAll(fixturePath(QStringLiteral("varied_envelope.json"))));

        AppDatabase target(AppDatabase::openConnection());
        // Ids 3 and 7 are taken before the restore. The row at 7 even has the counterparty of the
        // backup's own transaction 7 (7 % 5 = 2, so cp-2), but another time and amount, so it must
        // count as a different transaction.
        accountBackupAddTransaction(target, QStringLiteral("someone-else"), 5, at(5), 3);
        accountBackupAddTransaction(target, QStringLiteral("cp-2"), 5, at(6), 7);
        AccountExporter restorer(&target);
        const RestoreResult restored =
            awaitTask(restorer.restoreFromEnvelope(AccountExporter::envelopeFromJson(plain)));
        // All 24 are restored and none skipped, the two whose ids were taken included; the dump
        // below then fixes which ids those two received.
        QCOMPARE(restored.transactionIds.size(), 24);
        QCOMPARE(accountBackupDump(target),
                 QString::fromUtf8(readAll(fixturePath(QStringLiteral("varied_restore.txt")))));
    }

    // The national ids travel inside the enciphered file and are sealed again under the new
    // device's key: they read the same there, and none is lost.
    void nationalIdsTravelToANewDevice() {
        InMemorySecretStorage oldDevice;
        AppDatabase source(AppDatabase::openConnection());
        seed(source);
        const auto sourceCipher = cipherOn(oldDevice, source);
        awaitTask(sourceCipher->sealContactNid(QStringLiteral("buyer-a"), QStringLiteral("0012345678")));
        awaitTask(sourceCipher->sealContactNid(QStringLiteral("buyer-b"), QStringLiteral("0098765432")));
        // Given a cipher, the exporter can unseal the ids and put them into the envelope in the
        // clear, protected only by the file's own encryption.
        AccountExporter exporter(&source, sourceCipher);
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        // Readable by today's version: the envelope only gained a key at the end of "data".
        const QByteArray plain = plainOf(file.bytes, kPin);
        // The three closing braces end national_ids, data and the envelope, which proves that the
        // new key comes last in "data".
        QVERIFY(plain.contains(",\"national_ids\":{\"buyer-a\":\"0012345678\",\"buyer-b\":\"0098765432\"}}}"));

        InMemorySecretStorage newDevice;
        AppDatabase target(AppDatabase::openConnection());
        const auto targetCipher = cipherOn(newDevice, target);
        AccountExporter restorer(&target, targetCipher);
        const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(file.bytes, kPin));
        const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope));
        QCOMPARE(restored.unreadableNationalIds, 0);
        QCOMPARE(awaitTask(targetCipher->revealContactNid(QStringLiteral("buyer-a"))),
                 std::optional<QString>(QStringLiteral("0012345678")));
        QCOMPARE(awaitTask(targetCipher->revealContactNid(QStringLiteral("buyer-b"))),
                 std::optional<QString>(QStringLiteral("0098765432")));
        // Sealed afresh: the old device's sealed text is not what the new device keeps.
        auto &settings = target.userSettings();
        const auto kept =
            settings.selectFirst(settings.key.equals(AccountDataCipher::contactNidKey(QStringLiteral("buyer-a"))));
        const auto old = source.userSettings().selectFirst(
            source.userSettings().key.equals(AccountDataCipher::contactNidKey(QStringLiteral("buyer-a"))));
        // Both lookups are checked before their values are read, and && stops at the first missing
        // one.
        QVERIFY(kept && old && kept->value != old->value);
    }

    // A backup without the ids in the clear (as today's version writes it) restores what it
    // can: on the device that wrote it every id reads; elsewhere the ids are counted as
    // unreadable and do not replace an id the account already holds.
    void olderBackupCountsUnreadableIds_data() {
        QTest::addColumn<bool>("sameDevice");
        QTest::addColumn<int>("unreadable");
        QTest::newRow("the device that wrote it") << true << 0;
        QTest::newRow("another device") << false << 2;
    }
    void olderBackupCountsUnreadableIds() {
        QFETCH(bool, sameDevice);
        QFETCH(int, unreadable);
        InMemorySecretStorage oldDevice;
        AppDatabase source(AppDatabase::openConnection());
        seed(source);
        const auto sourceCipher = cipherOn(oldDevice, source);
        awaitTask(sourceCipher->sealContactNid(QStringLiteral("buyer-a"), QStringLiteral("0012345678")));
        awaitTask(sourceCipher->sealContactNid(QStringLiteral("buyer-b"), QStringLiteral("0098765432")));
        // Without a cipher the file carries the sealed settings only, as an older version's does.
        AccountExporter older(&source);
        const ExportResult file = awaitTask(older.exportBackup(kPin, QStringLiteral("me")));
        QVERIFY(!plainOf(file.bytes, kPin).contains("national_ids"));

        InMemorySecretStorage newDevice;
        AppDatabase target(AppDatabase::openConnection());
        // For the same-device row the target gets the old device's secrets but its own database,
        // so values sealed in the source can be opened there.
        const auto targetCipher = cipherOn(sameDevice ? oldDevice : newDevice, target);
        // Only buyer-b already has an id in the target, different from the backup's. This gives
        // one case with something to replace and one with nothing.
        awaitTask(targetCipher->sealContactNid(QStringLiteral("buyer-b"), QStringLiteral("0011111111")));
        AccountExporter restorer(&target, targetCipher);
        const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(file.bytes, kPin));
        const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope));
        // Elsewhere both ids count as unreadable, buyer-b's included, although the account still
        // holds one for that buyer.
        QCOMPARE(restored.unreadableNationalIds, unreadable);
        QCOMPARE(awaitTask(targetCipher->revealContactNid(QStringLiteral("buyer-a"))),
                 sameDevice ? std::optional<QString>(QStringLiteral("0012345678")) : std::optional<QString>());
        // A readable id from the backup replaces the one held, while an unreadable one leaves it:
        // the same device ends with 0098765432, another device with 0011111111.
        QCOMPARE(awaitTask(targetCipher->revealContactNid(QStringLiteral("buyer-b"))),
                 std::optional<QString>(sameDevice ? QStringLiteral("0098765432") : QStringLiteral("0011111111")));
        // Unreadable ids do not hold up the rest; both transactions still arrive.
        QCOMPARE(restored.transactionIds.size(), 2);
    }

    // The export and the restore of a ledger of thousands of sales keep the event loop
    // turning: no wait between two turns takes more than a small part of the work.
    void loopKeepsTurning() {
        constexpr int kSalesCount = 2000;
        AppDatabase source(AppDatabase::openConnection());
        seedSales(source, kSalesCount);
        AccountExporter exporter(&source);
        QElapsedTimer took;
        took.start();
        // Lives outside the block because the restore needs the file, while the block ends the
        // first LoopTurns so that its timer does not run on into the second measurement.
        ExportResult file;
        {
            LoopTurns turns;
            file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")), 120000);
            // restart() returns the time spent so far and begins the next measurement, so one
            // timer serves both the export and the restore.
            const qint64 total = took.restart();
            const qint64 longest = turns.longest();
            qInfo("export of %d sales: %lld ms, longest gap %lld ms, %d turns", kSalesCount, total, longest,
                  turns.turns);
            // The limit is relative, so it holds on slow and fast machines alike: with a total of
            // 2000 ms the longest gap must stay below 500 ms. The minimum number of turns makes
            // sure that the loop really came round several times.
            QVERIFY2(longest * 4 < total, "the export held the event loop");
            QVERIFY(turns.turns >= 10);
        }
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        {
            LoopTurns turns;
            const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(file.bytes, kPin), 120000);
            const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope), 120000);
            const qint64 total = took.restart();
            const qint64 longest = turns.longest();
            qInfo("restore of %d sales: %lld ms, longest gap %lld ms, %d turns", kSalesCount, total, longest,
                  turns.turns);
            QCOMPARE(restored.transactionIds.size(), kSalesCount);
            QVERIFY2(longest * 4 < total, "the restore held the event loop");
            QVERIFY(turns.turns >= 10);
        }
        QCOMPARE(countsOf(target), countsOf(source));
    }

    // A cancel stops an export and a restore that has not begun writing; a restore that has
    // begun writing finishes.
    void cancelStopsTheRun_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<qint64>("written");
        // The -1 is only a filler: the export branch returns before `written` is compared.
        QTest::newRow("export, while reading") << "export" << qint64(-1);
        QTest::newRow("restore, while opening the file") << "opening" << qint64(0);
        QTest::newRow("restore, once writing") << "writing" << qint64(300);
    }
    void cancelStopsTheRun() {
        QFETCH(QString, when);
        QFETCH(qint64, written);
        AppDatabase source(AppDatabase::openConnection());
        seedSales(source, 300);
        AccountExporter exporter(&source);
        auto run = std::make_shared<BackupRun>();
        if (when == QLatin1String("export")) {
            // Cancels at the first report of progress, so the export is stopped from within its
            // own run. The lambda takes a raw pointer because a shared_ptr to the run, stored
            // inside that run, would keep it alive for good.
            run->progress = [raw = run.get()](double) { raw->cancel(); };
            QVERIFY_THROWS_EXCEPTION(BackupCancelled,
                                     awaitTask(exporter.exportBackup(kPin, QStringLiteral("me"), run)));
            return;
        }
        const ExportResult file = awaitTask(exporter.exportBackup(kPin, QStringLiteral("me")));
        AppDatabase target(AppDatabase::openConnection());
        AccountExporter restorer(&target);
        if (when == QLatin1String("opening")) {
            // Cancelled after the call and before the wait, so the task meets the cancel on its
            // way and no timing is involved.
            auto opening = restorer.importAndDecrypt(file.bytes, kPin, run);
            run->cancel();
            QVERIFY_THROWS_EXCEPTION(BackupCancelled, awaitTask(std::move(opening)));
        } else {
            // Called when the restore begins to write, which makes this the earliest cancel that
            // comes too late: all 300 sales must still be restored.
            run->writing = [raw = run.get()] { raw->cancel(); };
            const QJsonObject envelope = awaitTask(restorer.importAndDecrypt(file.bytes, kPin));
            const RestoreResult restored = awaitTask(restorer.restoreFromEnvelope(envelope, run));
            QCOMPARE(restored.transactionIds.size(), qsizetype(written));
        }
        QCOMPARE(target.localTransactions().count(), written);
    }

    // A contact without a role counts as a buyer, and one without a name is listed under its hash.
    // So h1 appears as h1, h2 is left out as a seller, and the contact without a hash cannot be
    // listed at all.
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
        // The restore is wider than the list of buyers: the seller h2 is written too, which makes
        // three, and only the contact without a hash is dropped. The missing role of h1 is stored
        // as "buyer", in line with the list.
        QCOMPARE(contacts.count(), qint64(3));
        QCOMPARE(contacts.selectFirst(contacts.hashId.equals(QStringLiteral("h1")))->role, QStringLiteral("buyer"));
    }
};

TESSARO_TEST(AccountBackupTest)

#include "account_backup_test.moc"
