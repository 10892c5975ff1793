/*
 * Runs AccountDataCipher against an in-memory secret storage, which holds the account's key, and a
 * database, whose settings hold the values. Sealing a contact id trims it, encrypts it under the
 * account key, making that key first if there is none, and writes the result as base64 under a
 * name built from the party. Revealing needs both the key and the setting, and gives nullopt or
 * the caller's fallback when there is nothing to read. The tests use the setting and put helpers
 * to see or damage the stored text without going through the cipher.
 */
#include "core/crypto/account_data_cipher.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "platform_test_helpers.h"
#include "support/in_memory_secret_storage.h"
#include "support/test_registry.h"

#include <QTest>
#include <QtEndian>

#include <bit>

namespace {

// Both values are spelled out again inside the expected names below, such as
// enc.v1.contact.nid.cp_91ab, so a change here has to be repeated there.
const QString kAccount = QStringLiteral("acc_7f3e");
const QString kParty = QStringLiteral("cp_91ab");

} // namespace

class AccountDataCipherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_storage = std::make_unique<InMemorySecretStorage>();
        m_db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        // Built last because it works on the storage and the settings of the database made just
        // above.
        m_cipher = std::make_unique<AccountDataCipher>(m_storage->storage(), m_db->userSettingsDao(), kAccount);
    }
    void cleanup() {
        // Reverse order of init: the cipher goes before the storage and database it was built on.
        m_cipher.reset();
        m_db.reset();
        m_storage.reset();
    }

    void keyNames() {
        // The names are written as literals because stored values are found by them: with a
        // changed prefix, existing settings and keys would no longer be found.
        QCOMPARE(AccountDataCipher::txKey(42), QStringLiteral("enc.v1.tx.42"));
        QCOMPARE(AccountDataCipher::instKey(7), QStringLiteral("enc.v1.inst.7"));
        QCOMPARE(AccountDataCipher::contactNidKey(kParty), QStringLiteral("enc.v1.contact.nid.cp_91ab"));
        QCOMPARE(AccountDataCipher::contactPhoneKey(kParty), QStringLiteral("contact.phone.cp_91ab"));
        QCOMPARE(AccountDataCipher::accountKeyName(kAccount), QStringLiteral("qiv_cipher_v1_acc_7f3e"));
    }

    void sealedIdIsTrimmedAndRevealed() {
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("  0012345678 ")));
        const QString key = m_storage->values.value(QStringLiteral("qiv_cipher_v1_acc_7f3e"));
        // The key is kept as base64 text, so its 32 bytes are counted after decoding.
        QCOMPARE(QByteArray::fromBase64(key.toLatin1()).size(), 32);
        const auto stored = setting(AccountDataCipher::contactNidKey(kParty));
        QVERIFY(stored);
        QVERIFY(!stored->contains(QStringLiteral("0012345678")));
        // 12 bytes of nonce and 16 of tag make 28, and the trimmed id adds 10. Sealed with its
        // three spaces it would come to 41.
        QCOMPARE(QByteArray::fromBase64(stored->toLatin1()).size(), 28 + 10);
        QCOMPARE(awaitTask(m_cipher->revealContactNid(kParty)), std::optional<QString>(QStringLiteral("0012345678")));

        // Another cipher object of the same account reads it with the stored key.
        AccountDataCipher again(m_storage->storage(), m_db->userSettingsDao(), kAccount);
        QCOMPARE(awaitTask(again.revealContactNid(kParty)), std::optional<QString>(QStringLiteral("0012345678")));
    }

    void blankIdStoresNothing() {
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678")));
        const auto before = setting(AccountDataCipher::contactNidKey(kParty));
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("   ")));
        // A blank id does not clear the entry: the id sealed before stays exactly as it was.
        QCOMPARE(setting(AccountDataCipher::contactNidKey(kParty)), before);
        awaitTask(m_cipher->sealContactNid(QStringLiteral("other"), QString()));
        QCOMPARE(setting(AccountDataCipher::contactNidKey(QStringLiteral("other"))), std::nullopt);
    }

    void twoSealsDifferAndRevealTheSame() {
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678")));
        const auto first = setting(AccountDataCipher::contactNidKey(kParty));
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678")));
        const auto second = setting(AccountDataCipher::contactNidKey(kParty));
        // Each seal draws a new nonce, so equal ids give different stored text. The second seal
        // replaces the first, and the reveal below reads that one.
        QVERIFY(first != second);
        QCOMPARE(awaitTask(m_cipher->revealContactNid(kParty)), std::optional<QString>(QStringLiteral("0012345678")));
    }

    void revealGivesNoneOnBadData_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key deleted") << QStringLiteral("delete key");
        QTest::newRow("one byte changed") << QStringLiteral("flip byte");
        QTest::newRow("not base64") << QStringLiteral("not base64");
        QTest::newRow("too short") << QStringLiteral("short");
        QTest::newRow("empty setting") << QStringLiteral("empty");
        QTest::newRow("never sealed") << QStringLiteral("none");
    }
    void revealGivesNoneOnBadData() {
        QFETCH(QString, damage);
        const QString settingKey = AccountDataCipher::contactNidKey(kParty);
        // The "none" row skips the seal, so neither a key nor a setting exists and wire below is
        // empty.
        if (damage != QLatin1String("none")) awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678")));
        QByteArray wire = QByteArray::fromBase64(setting(settingKey).value_or(QString()).toLatin1());
        if (damage == QLatin1String("delete key")) {
            m_storage->values.remove(AccountDataCipher::accountKeyName(kAccount));
        } else if (damage == QLatin1String("flip byte")) {
            // Nonce and tag fill bytes 0 to 27, so byte 30 is the third byte of cipher text. The
            // length stays right and only the tag check can notice the change.
            wire[30] = char(wire[30] ^ 0x20);
            put(settingKey, QString::fromLatin1(wire.toBase64()));
        } else if (damage == QLatin1String("not base64")) {
            put(settingKey, QStringLiteral("@@not*base64@@"));
        } else if (damage == QLatin1String("short")) {
            // One byte less than the 28 that nonce and tag need.
            put(settingKey, QString::fromLatin1(wire.left(27).toBase64()));
        } else if (damage == QLatin1String("empty")) {
            put(settingKey, QString());
        }
        // Each kind of damage ends in nullopt, not in an exception, so a caller can't tell a lost
        // key from a missing setting.
        QCOMPARE(awaitTask(m_cipher->revealContactNid(kParty)), std::nullopt);
        QCOMPARE(m_storage->writes, damage == QLatin1String("none") ? 0 : 1); // reveal never creates a key
    }

    void concurrentFirstSealsShareOneKey() {
        // The store holds every call until released, so both seals wait for the key at once.
        m_storage->setMode(InMemorySecretStorage::Mode::NeverAnswer);
        // A second object for the same account: sharing the key request must work across cipher
        // objects, not just within one.
        AccountDataCipher other(m_storage->storage(), m_db->userSettingsDao(), kAccount);
        int done = 0;
        // Everything comes in as parameters, which are copied into the coroutine frame, whereas
        // captures would live in the lambda object. The pointers must still outlive the call, so
        // both ciphers and the counter are kept until done reaches 2.
        auto seal = [](AccountDataCipher *c, QString party, QString id, int *count) -> QCoro::Task<void> {
            co_await c->sealContactNid(std::move(party), std::move(id));
            ++*count;
        };
        // QCoro tasks start at once, so both seals have run up to their wait for the key before
        // the read count is checked.
        auto a = seal(m_cipher.get(), QStringLiteral("p1"), QStringLiteral("1111111111"), &done);
        auto b = seal(&other, QStringLiteral("p2"), QStringLiteral("2222222222"), &done);
        QCOMPARE(m_storage->reads, 1);
        m_storage->release();
        QVERIFY(processEventsUntil([&] { return done == 2; }));
        // With two writes the later key would replace the earlier one, and the id sealed under the
        // earlier key could not be revealed. The two reveals below check that both ids use the key
        // that was kept.
        QCOMPARE(m_storage->writes, 1);
        QCOMPARE(awaitTask(m_cipher->revealContactNid(QStringLiteral("p1"))),
                 std::optional<QString>(QStringLiteral("1111111111")));
        QCOMPARE(awaitTask(m_cipher->revealContactNid(QStringLiteral("p2"))),
                 std::optional<QString>(QStringLiteral("2222222222")));
    }

    void storedKeyOfWrongLengthIsReplacedOnSeal() {
        // Valid base64, but only 16 bytes once decoded, so it can't serve as the 32-byte key. The
        // seal stores a new key in its place.
        m_storage->values.insert(AccountDataCipher::accountKeyName(kAccount),
                                 QString::fromLatin1(QByteArray(16, 'k').toBase64()));
        awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678")));
        const QString key = m_storage->values.value(AccountDataCipher::accountKeyName(kAccount));
        QCOMPARE(QByteArray::fromBase64(key.toLatin1()).size(), 32);
        QCOMPARE(awaitTask(m_cipher->revealContactNid(kParty)), std::optional<QString>(QStringLiteral("0012345678")));
    }

    void secureStorageFailureReachesTheSealer() {
        m_storage->setMode(InMemorySecretStorage::Mode::Fail);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(m_cipher->sealContactNid(kParty, QStringLiteral("0012345678"))));
        // The key is needed before anything can be encrypted, so a failed key request leaves no
        // setting behind.
        QCOMPARE(setting(AccountDataCipher::contactNidKey(kParty)), std::nullopt);
    }

    void phonesAreKeptTrimmedInTheClear() {
        awaitTask(m_cipher->sealContactPhone(kParty, QStringLiteral(" 09121234567 ")));
        QCOMPARE(setting(QStringLiteral("contact.phone.cp_91ab")),
                 std::optional<QString>(QStringLiteral("09121234567")));
        QCOMPARE(awaitTask(m_cipher->revealContactPhone(kParty)),
                 std::optional<QString>(QStringLiteral("09121234567")));
        // A party without a setting gives nullopt, not empty text.
        QCOMPARE(awaitTask(m_cipher->revealContactPhone(QStringLiteral("nobody"))), std::nullopt);
    }

    void amountsRevealOrFallBack_data() {
        QTest::addColumn<int>("plainBytes"); // -1: no setting
        QTest::addColumn<double>("expected");
        QTest::newRow("no setting") << -1 << 99.5;
        QTest::newRow("8-byte double") << 8 << 1250000.75;
        QTest::newRow("4 bytes") << 4 << 0.0;
    }
    void amountsRevealOrFallBack() {
        QFETCH(int, plainBytes);
        QFETCH(double, expected);
        // With -1 neither key nor setting is planted, so the reveals must return the 99.5 passed
        // in.
        if (plainBytes >= 0) {
            QByteArray key = QByteArray(32, '\x5a');
            m_storage->values.insert(AccountDataCipher::accountKeyName(kAccount), QString::fromLatin1(key.toBase64()));
            QByteArray plain(8, '\0');
            // An amount is sealed as the 8 bytes of its double, low byte first. The explicit
            // conversion gives the same bytes on any host.
            qToLittleEndian<quint64>(std::bit_cast<quint64>(1250000.75), plain.data());
            // Cutting before sealing keeps the tag valid: the 4-byte row decrypts well but holds
            // no full double. It is expected to read 0.0, not the fallback, which is for a missing
            // setting.
            plain.truncate(plainBytes);
            const auto sealed = AesGcmCipher::encryptNow(plain, key);
            put(AccountDataCipher::txKey(5), QString::fromLatin1(sealed.toWireFormat().toBase64()));
            put(AccountDataCipher::instKey(5), QString::fromLatin1(sealed.toWireFormat().toBase64()));
        }
        QCOMPARE(awaitTask(m_cipher->revealTxAmount(5, 99.5)), expected);
        QCOMPARE(awaitTask(m_cipher->revealInstAmount(5, 99.5)), expected);
        // Id 6 is never written, so its fallback comes back even in the rows where a key exists.
        QCOMPARE(awaitTask(m_cipher->revealInstAmount(6, 12.0)), 12.0);
    }

private:
    // Gives the stored text as it is, still sealed for contact ids; nullopt means there is no such
    // entry.
    std::optional<QString> setting(const QString &key) { return awaitTask(m_db->userSettingsDao().get(key)); }
    void put(const QString &key, const QString &value) { awaitTask(m_db->userSettingsDao().set(key, value)); }

    std::unique_ptr<InMemorySecretStorage> m_storage;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<AccountDataCipher> m_cipher;
};

TESSARO_TEST(AccountDataCipherTest)
#include "account_data_cipher_test.moc"
