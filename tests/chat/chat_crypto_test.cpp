/*
 * Checks that two chat members can derive one shared key, that bodies sealed with it open only
 * intact and under that key, and that a member's key pair survives a restart. Each side derives
 * its key from its own id and the other's public key; the key then feeds encryption and
 * decryption. A body is "ENC:" followed by base64, which the tests unpack to damage or measure the
 * bytes. Tests that need stored secrets build their own ChatEnvironment.
 */
#include "chat_fixture.h"

#include "core/crypto/crypto_error.h"

#include <QTest>

using namespace chattest;

namespace {

const QString kA = QStringLiteral("alice01");
const QString kB = QStringLiteral("bob02");

QByteArray keyBetween(const QString &self, const QString &peer) {
    const QString peerKey = awaitTask(ChatCrypto::getPublicKeyBase64(peer));
    return awaitTask(ChatCrypto::deriveSharedSecret(self, peerKey));
}

// Skips the four characters of "ENC:", flips the bits of mask in one byte and packs the body
// again. The index must lie inside the decoded bytes, and a mask of 0 would change nothing.
QString withByte(const QString &body, int index, char mask) {
    QByteArray wire = QByteArray::fromBase64(body.mid(4).toLatin1());
    wire[index] = char(wire.at(index) ^ mask);
    return QStringLiteral("ENC:") + QString::fromLatin1(wire.toBase64());
}

} // namespace

class ChatCryptoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothMembersDeriveTheSameKey() {
        ChatEnvironment env;
        const QByteArray aliceKey = keyBetween(kA, kB);
        const QByteArray bobKey = keyBetween(kB, kA);
        QCOMPARE(aliceKey.size(), 32);
        QCOMPARE(aliceKey, bobKey);
        const QString body = ChatCrypto::encrypt(QStringLiteral("چک را فردا می‌دهم"), aliceKey);
        QVERIFY(ChatCrypto::isEncrypted(body));
        QCOMPARE(ChatCrypto::tryDecrypt(body, bobKey),
                 std::optional<QString>(QStringLiteral("چک را فردا می‌دهم")));
        // The same text and key must give different bodies, so equal messages cannot be recognised
        // by comparing them.
        QVERIFY(ChatCrypto::encrypt(QStringLiteral("x"), aliceKey) !=
                ChatCrypto::encrypt(QStringLiteral("x"), aliceKey));
    }

    void anAlteredByteGivesNothing_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("nonce") << 3;
        QTest::newRow("cipher text") << 13;
        // A negative index counts from the end: with 36 bytes, -1 becomes 35, the last one.
        QTest::newRow("tag") << -1;
    }
    void anAlteredByteGivesNothing() {
        QFETCH(int, index);
        const QByteArray key(32, '\x07');
        const QString body = ChatCrypto::encrypt(QStringLiteral("سلام"), key);
        const int size = int(QByteArray::fromBase64(body.mid(4).toLatin1()).size());
        QVERIFY(!ChatCrypto::tryDecrypt(withByte(body, index < 0 ? size + index : index, 0x01), key));
        // The untouched body still opens, so the refusal above comes from the altered byte and not
        // from the key.
        QVERIFY(ChatCrypto::tryDecrypt(body, key));
    }

    void shortAndMalformedBodies() {
        const QByteArray key(32, '\x07');
        // Nonce and tag around nothing: the empty text.
        const QString empty = ChatCrypto::encrypt(QString(), key);
        QCOMPARE(QByteArray::fromBase64(empty.mid(4).toLatin1()).size(), 28);
        QCOMPARE(ChatCrypto::tryDecrypt(empty, key), std::optional<QString>(QString()));
        // One byte less than the 28 that even an empty text takes.
        QVERIFY(
            !ChatCrypto::tryDecrypt(QStringLiteral("ENC:") + QString::fromLatin1(QByteArray(27, 'x').toBase64()), key));
        QVERIFY(!ChatCrypto::tryDecrypt(QStringLiteral("ENC:***"), key));
        QVERIFY(!ChatCrypto::tryDecrypt(QStringLiteral("plain"), key));
        QVERIFY(!ChatCrypto::tryDecrypt(empty, QByteArray(32, '\x08')));
    }

    void theKeyPairIsMadeOnceAndKept() {
        ChatEnvironment env;
        // Both requests start before either is awaited; the single write below shows that they did
        // not each store a seed.
        auto first = start(ChatCrypto::getPublicKeyBase64(kA));
        auto second = start(ChatCrypto::getPublicKeyBase64(kA));
        QVERIFY(processEventsUntil([&] { return first->done && second->done; }));
        QCOMPARE(first->take(), second->take());
        QCOMPARE(env.secrets.writes, 1);
        const QString seed = env.secrets.values.value(ChatCrypto::seedKey(kA));
        QCOMPARE(QByteArray::fromBase64(seed.toLatin1()).size(), 32);
        env.restartProcess();
        QCOMPARE(awaitTask(ChatCrypto::getPublicKeyBase64(kA)), first->take());
    }

    void unusablePeerKeysAreRefused_data() {
        QTest::addColumn<QString>("peerKey");
        QTest::newRow("all zeros") << QString::fromLatin1(QByteArray(32, '\0').toBase64());
        QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, '\x09').toBase64());
        QTest::newRow("not base64") << QStringLiteral("%%%");
    }
    void unusablePeerKeysAreRefused() {
        QFETCH(QString, peerKey);
        ChatEnvironment env;
        QVERIFY(!failureOf(ChatCrypto::deriveSharedSecret(kA, peerKey)).isEmpty());
    }

    void aDamagedSeedFailsAndIsKept() {
        ChatEnvironment env;
        // Eight base64 characters with one pad hold 5 bytes, not the 32 of a seed. The failure
        // must leave the stored value as it was.
        env.secrets.values.insert(ChatCrypto::seedKey(kA), QStringLiteral("c2hvcnQ="));
        QVERIFY(!failureOf(ChatCrypto::getOrCreateKeyPair(kA)).isEmpty());
        QCOMPARE(env.secrets.values.value(ChatCrypto::seedKey(kA)), QStringLiteral("c2hvcnQ="));
    }
};

TESSARO_TEST(ChatCryptoTest)
#include "chat_crypto_test.moc"
