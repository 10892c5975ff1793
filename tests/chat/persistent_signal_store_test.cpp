#include "chat_fixture.h"

#include "core/crypto/secure_random.h"
#include "core/storage/chunked_secret_store.h"

#include <QTest>

using namespace chattest;

namespace {

const QString kPeer = QStringLiteral("peer9");

} // namespace

class PersistentSignalStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identityIsMadeOnce() {
        ChatEnvironment env;
        PersistentSignalStore store(QStringLiteral("u1"));
        // Reading the key pair never creates it: before ensureIdentity() it fails, while the
        // registration id reads as 0, meaning none yet.
        QCOMPARE(failureOf(store.getIdentityKeyPair()),
                 QStringLiteral("signal identity not initialised — call ensureIdentity()"));
        QCOMPARE(awaitTask(store.getLocalRegistrationId()), 0u);
        awaitTask(store.ensureIdentity());
        const QByteArray pair = awaitTask(store.getIdentityKeyPair());
        const quint32 registrationId = awaitTask(store.getLocalRegistrationId());
        QVERIFY(registrationId > 0);
        // A second call must keep the existing pair; a new one would make this user a stranger to
        // every peer who trusts the old key.
        awaitTask(store.ensureIdentity());
        PersistentSignalStore again(QStringLiteral("u1"));
        QCOMPARE(awaitTask(again.getIdentityKeyPair()), pair);
        QCOMPARE(awaitTask(again.getLocalRegistrationId()), registrationId);
    }

    void peerIdentitiesAreTrustedOnFirstUse() {
        ChatEnvironment env;
        PersistentSignalStore store(QStringLiteral("u1"));
        // An identity key has 33 bytes here: one leading byte and 32 random ones.
        QByteArray key = QByteArray(1, '\x05') + secureRandomBytes(32);
        // With nothing stored for the peer, any key given is accepted; once one is saved, only
        // that key passes.
        QVERIFY(awaitTask(store.isTrustedIdentity(kPeer, key)));
        // The result tells whether the stored key changed: true for the first save, false for the
        // same key again, true for another key.
        QVERIFY(awaitTask(store.saveIdentity(kPeer, key)));
        QVERIFY(!awaitTask(store.saveIdentity(kPeer, key)));
        QByteArray other = key;
        // One flipped bit is enough to make it another key.
        other[10] = char(other.at(10) ^ 0x01);
        QVERIFY(!awaitTask(store.isTrustedIdentity(kPeer, other)));
        QVERIFY(!awaitTask(store.isTrustedIdentity(kPeer, QByteArray())));
        // Saving does not ask isTrustedIdentity(): it stores a key that was refused just above, so
        // the caller has to decide on trust before calling it.
        QVERIFY(awaitTask(store.saveIdentity(kPeer, other)));
        PersistentSignalStore again(QStringLiteral("u1"));
        QCOMPARE(awaitTask(again.getIdentity(kPeer)), std::optional<QByteArray>(other));
    }

    void prekeysAreNeverReplacedAndGoWhenRemoved() {
        ChatEnvironment env;
        PersistentSignalStore store(QStringLiteral("u1"));
        awaitTask(store.storePreKey(7, QByteArray("first")));
        // Replacing a prekey would make messages built on its published half unreadable, so a
        // second store under the same id fails and the first value stays.
        QVERIFY(!failureOf(store.storePreKey(7, QByteArray("second"))).isEmpty());
        QCOMPARE(awaitTask(store.loadPreKey(7)), QByteArray("first"));
        awaitTask(store.removePreKey(7));
        QCOMPARE(failureOf(store.loadPreKey(7)), QStringLiteral("no prekey 7"));
        QCOMPARE(failureOf(store.loadSignedPreKey(3)), QStringLiteral("no signed prekey 3"));
    }

    // Session records pass 27 KB; the Windows credential store takes 2,560 bytes an entry.
    void largeValuesAreSplitAndPutTogether() {
        ChatEnvironment env;
        // 27 * 1024 is 27,648 bytes; at 2,560 bytes an entry that takes at least 11 entries, hence
        // the check for more than 10 below.
        const QByteArray record = secureRandomBytes(27 * 1024);
        {
            PersistentSignalStore store(QStringLiteral("u1"));
            awaitTask(store.storeSession(kPeer, record));
        }
        // The limit counts UTF-8 bytes, not characters, and holds for every entry, including any
        // that describes the parts.
        for (const QString &value : env.secrets.values) QVERIFY(value.toUtf8().size() <= kWindowsEntryLimit);
        QVERIFY(env.secrets.values.size() > 10);
        PersistentSignalStore reopened(QStringLiteral("u1"));
        QCOMPARE(awaitTask(reopened.loadSession(kPeer)), record);

        // A short value in its place leaves no part behind.
        awaitTask(reopened.storeSession(kPeer, QByteArray("short")));
        // The earlier parts share this prefix, so a count of 1 shows that they were removed and
        // not just left unused.
        QCOMPARE(env.valuesWithPrefix(QStringLiteral("sig_u1_session_")).size(), 1);
        PersistentSignalStore third(QStringLiteral("u1"));
        QCOMPARE(awaitTask(third.loadSession(kPeer)), QByteArray("short"));
    }

    void splitValuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        // U+0645 takes two bytes in UTF-8, so 3000 characters are 6000 bytes. A cut that counts
        // characters would pass the limit, and one inside a character would damage the text.
        QTest::newRow("persian, cut between characters") << QString(3000, QChar(0x0645));
        // This is an ordinary value that looks like the store's own mark for a split one. Reading
        // must return it as it is and not go looking for two parts.
        QTest::newRow("begins like a split value") << QStringLiteral("\u0001chunks/abc/2");
        // An empty value must read back as an empty string, not as an absent entry.
        QTest::newRow("empty") << QString();
    }
    void splitValuesRoundTrip() {
        QFETCH(QString, value);
        ChatEnvironment env;
        ChunkedSecretStore writer;
        awaitTask(writer.write(QStringLiteral("k"), value));
        for (const QString &stored : env.secrets.values)
            QVERIFY(stored.toUtf8().size() <= ChunkedSecretStore::kMaxEntryBytes);
        ChunkedSecretStore reader;
        QCOMPARE(awaitTask(reader.read(QStringLiteral("k"))), std::optional<QString>(value));
        awaitTask(reader.remove(QStringLiteral("k")));
        // Removing takes every part along, not only the entry under the key itself.
        QVERIFY(env.secrets.values.isEmpty());
    }

    void aFailedWriteKeepsTheOldValue() {
        ChatEnvironment env;
        ChunkedSecretStore store;
        awaitTask(store.write(QStringLiteral("k"), QString(5000, QLatin1Char('a'))));
        env.secrets.maxValueBytes = 100; // every part is refused now
        // The new value is as long as the old one and needs as many parts. If they were written
        // over the old parts, a failure halfway would leave neither value whole.
        QVERIFY(!failureOf(store.write(QStringLiteral("k"), QString(5000, QLatin1Char('b')))).isEmpty());
        env.secrets.maxValueBytes = kWindowsEntryLimit;
        // A new reader has no memory of either write, so the old value must still be complete in
        // the storage.
        ChunkedSecretStore reader;
        QCOMPARE(awaitTask(reader.read(QStringLiteral("k"))), std::optional<QString>(QString(5000, QLatin1Char('a'))));
    }

    void writesReachTheStorageInOrder() {
        ChatEnvironment env;
        PersistentSignalStore store(QStringLiteral("u1"));
        awaitTask(store.storeSession(kPeer, QByteArray("0")));
        // From here the storage holds back its answers until release(), so all five writes below
        // are under way at once.
        env.secrets.setMode(InMemorySecretStorage::Mode::NeverAnswer);
        QList<std::shared_ptr<async_detail::Outcome<void>>> writes;
        for (int i = 1; i <= 5; ++i) writes.append(start(store.storeSession(kPeer, QByteArray::number(i))));
        // A read during this time must give the newest value, 5, from memory, neither waiting for
        // the storage nor returning the stored 0.
        QCOMPARE(awaitTask(store.loadSession(kPeer)), QByteArray("5"));
        env.secrets.release();
        QVERIFY(processEventsUntil([&] {
            for (const auto &w : writes)
                if (!w->done) return false;
            return true;
        }));
        PersistentSignalStore reopened(QStringLiteral("u1"));
        // The last write has to be the last to arrive. Had the five overtaken one another, a
        // smaller number would stand here, and a session would have fallen back to an older state.
        QCOMPARE(awaitTask(reopened.loadSession(kPeer)), QByteArray("5"));
    }
};

TESSARO_TEST(PersistentSignalStoreTest)
#include "persistent_signal_store_test.moc"
