/*
 * Checks AES-256-GCM sealing, its wire layout and the derivation of a key from a PIN. A known
 * vector fixes the layout and the result, and damaged bytes, a wrong key or wrong lengths must
 * then be refused. Two kinds of error are kept apart: ArgumentError for input of an unusable
 * length, CryptoError for well-formed input that fails to decrypt. The awaitable calls are run
 * through awaitTask, and those ending in Now return directly; both are held to the same results.
 */
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/crypto_error.h"
#include "core/exceptions/app_exceptions.h"
#include "platform_test_helpers.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

QByteArray zeroKey() { return QByteArray(32, '\0'); }

// The standard AES-256-GCM vector with an all-zero key and nonce and 16 zero bytes of
// plain text, in the wire layout nonce | tag | cipher text.
QByteArray standardVectorWire() {
    // 12 + 16 + 16 = 44 bytes, so the tag starts at offset 12 and the cipher text at offset 28.
    // The offsets of the flipped bytes below rely on this.
    return QByteArray(12, '\0') + QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919") +
           QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18");
}

} // namespace

class AesGcmCipherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardVectorDecryptsFromWireLayout() {
        // The same 44 bytes as base64 text, so the two spellings of the vector check each other.
        const auto wire = QByteArray::fromBase64("AAAAAAAAAAAAAAAA0NHIp5mZa/AmW5i11Iq5Gc6nQD1NYGtuB07F07rznRg=");
        QCOMPARE(wire, standardVectorWire());
        const auto sealed = AesGcmResult::fromWireFormat(wire);
        QCOMPARE(sealed.nonce, QByteArray(12, '\0'));
        QCOMPARE(sealed.mac, QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919"));
        QCOMPARE(awaitTask(AesGcmCipher::decrypt(sealed, zeroKey())), QByteArray(16, '\0'));
        QCOMPARE(sealed.toWireFormat(), wire);
    }

    void flippedByteFailsToDecrypt_data() {
        QTest::addColumn<int>("offset");
        // Offset 3 lies in the nonce (0 to 11), 12 is the first byte of the tag, and 30 is the
        // third byte of the cipher text.
        QTest::newRow("nonce") << 3;
        QTest::newRow("tag") << 12;
        QTest::newRow("cipher text") << 30;
    }
    void flippedByteFailsToDecrypt() {
        QFETCH(int, offset);
        QByteArray wire = standardVectorWire();
        wire[offset] = char(wire[offset] ^ 0x01);
        // Flipping a bit leaves the length at 44, so the wire still splits into its parts and the
        // error comes from decryption.
        QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(wire), zeroKey()));
    }

    void wrongKeyFailsToDecrypt() {
        QByteArray key = zeroKey();
        // A single changed bit in the last byte of the key is enough to fail the tag check.
        key[31] = 1;
        QVERIFY_THROWS_EXCEPTION(CryptoError,
                                 AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(standardVectorWire()), key));
    }

    void wireFormatLengths() {
        try {
            // One byte short of the 28 that nonce and tag take together.
            AesGcmResult::fromWireFormat(QByteArray(27, 'x'));
            QFAIL("27 bytes were accepted");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.toString(), QStringLiteral("Data too short for AES-GCM wire format"));
        }
        // Exactly 28 bytes is the lower limit and is accepted: it is a message with no cipher
        // text.
        const auto exact = AesGcmResult::fromWireFormat(QByteArray(28, 'x'));
        QVERIFY(exact.cipherText.isEmpty());
        QCOMPARE(exact.nonce.size(), 12);
        QCOMPARE(exact.mac.size(), 16);
    }

    void keyLengthOtherThan32IsRefused_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("31") << 31;
        QTest::newRow("33") << 33;
        QTest::newRow("empty") << 0;
    }
    void keyLengthOtherThan32IsRefused() {
        QFETCH(int, length);
        const QByteArray key(length, 'k');
        // The first pass encrypts and the second decrypts; both must refuse the key with the same
        // text. The wire given to decryptNow is well formed, so only the key can be the cause.
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0)
                    AesGcmCipher::encryptNow("plain", key);
                else
                    AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(standardVectorWire()), key);
                QFAIL("a short key was accepted");
            } catch (const ArgumentError &e) {
                QCOMPARE(e.toString(), QStringLiteral("AES-256 requires 32-byte key"));
            }
        }
        // The awaitable form fails the same way.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, awaitTask(AesGcmCipher::encrypt("plain", key)));
    }

    void sealingRoundTripsWithFreshNonces() {
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        // Persian letters and digits take more than one byte each in UTF-8, so the sizes compared
        // below are bytes, not characters.
        const QByteArray plain = QStringLiteral("کد ملی ۰۰۱۲۳۴۵۶۷۸").toUtf8();
        const auto a = awaitTask(AesGcmCipher::encrypt(plain, key));
        const auto b = awaitTask(AesGcmCipher::encrypt(plain, key));
        // GCM adds no padding, so the cipher text is as long as the plain text.
        QCOMPARE(a.cipherText.size(), plain.size());
        QCOMPARE(a.nonce.size(), 12);
        QCOMPARE(a.mac.size(), 16);
        // A nonce must not repeat under one key, since GCM then loses both its secrecy and its
        // protection against changes.
        QVERIFY(a.nonce != b.nonce);
        QVERIFY(a.toWireFormat() != b.toWireFormat());
        QCOMPARE(AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(a.toWireFormat()), key), plain);
        QCOMPARE(AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(b.toWireFormat()), key), plain);
    }

    void emptyPlainTextSeals() {
        const auto sealed = AesGcmCipher::encryptNow(QByteArray(), zeroKey());
        // 12 + 16 + 0 bytes: just the nonce and tag, the shortest wire that fromWireFormat takes.
        QCOMPARE(sealed.toWireFormat().size(), 28);
        QCOMPARE(AesGcmCipher::decryptNow(sealed, zeroKey()), QByteArray());
    }

    void pinKeyMatchesIndependentPbkdf2() {
        QByteArray salt;
        for (int i = 0; i < 16; ++i) salt.append(char(i));
        // PBKDF2-HMAC-SHA256("1234", 00..0f, 100000 rounds, 32 bytes), computed with Python's hashlib.
        const QByteArray expected =
            QByteArray::fromHex("869e6c8350c5beb0acc399fbaac3b60d220433896b26a647734d0d8f1586e1fa");
        const QByteArray key = awaitTask(AesGcmCipher::deriveKeyFromPin(QStringLiteral("1234"), salt));
        // Compared as hex so that a mismatch prints readable text.
        QCOMPARE(key.toHex(), expected.toHex());
        QCOMPARE(AesGcmCipher::deriveKeyFromPinNow(QStringLiteral("1234"), salt), expected);

        // Bytes 01 to 10 in hex: the same PIN with another salt must give another key.
        QByteArray otherSalt;
        for (int i = 1; i <= 16; ++i) otherSalt.append(char(i));
        QCOMPARE(AesGcmCipher::deriveKeyFromPinNow(QStringLiteral("1234"), otherSalt).toHex(),
                 QByteArray("cd711ef2c79a370b4b98dbc062f7e902688c3a4e805ede899f8b250a490a5c71"));
    }
};

TESSARO_TEST(AesGcmCipherTest)
#include "aes_gcm_cipher_test.moc"
