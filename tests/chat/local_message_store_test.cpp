/*
 * Checks the store that keeps deciphered message texts on the device, by user, room and message
 * id, sealed with a key held in the secure store. Most tests write through one store object, call
 * restartProcess() and read through a newly opened one, so that what is read must come from disk.
 * Besides plain texts the store keeps the text of a post whose message id is still unknown, under
 * the body posted, until it is settled or forgotten. The last tests cover the key being lost,
 * unreadable or damaged, and the removal of one user.
 */
#include "chat_fixture.h"

#include "features/chat/data/chat_secrets.h"
#include "features/chat/data/local_message_store.h"

#include <QTest>

using namespace chattest;

namespace {

// Opens the store afresh on each call. After restartProcess() tests have to call this again rather
// than go on with an earlier object.
std::shared_ptr<HiveLocalMessageStore> openFor(const QString &user) {
    return awaitTask(HiveLocalMessageStore::open(user));
}

} // namespace

class LocalMessageStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rooms 5 and 50 share their first digit on purpose: a search by key prefix that left out the
    // separator would mix them.
    void entriesBelongToOneUserAndRoom() {
        ChatEnvironment env;
        auto a = openFor(QStringLiteral("a"));
        awaitTask(a->put(5, 1, QStringLiteral("پنج")));
        awaitTask(a->put(5, 2, QStringLiteral("دو")));
        // The same message id again replaces the text, so three puts into room 5 leave two
        // entries.
        awaitTask(a->put(5, 2, QStringLiteral("دوباره")));
        awaitTask(a->put(50, 3, QStringLiteral("پنجاه")));
        // An entry whose last part is not a message id is planted past the store's own methods;
        // loadRoom() must pass over it, and the size stays 2.
        KeyValueStore::instance()
            .openBox(HiveLocalMessageStore::kBoxName)
            ->put(QStringLiteral("a:5:x"), QStringLiteral("?"));

        const QHash<qint64, QString> room5 = awaitTask(a->loadRoom(5));
        QCOMPARE(room5.size(), 2);
        QCOMPARE(room5.value(2), QStringLiteral("دوباره"));
        QCOMPARE(awaitTask(a->loadRoom(50)).keys(), QList<qint64>{3});
        QVERIFY(awaitTask(openFor(QStringLiteral("b"))->loadRoom(5)).isEmpty());
    }

    // A page's texts go in one write; a room read before sees what was written after.
    void aPageOfTextsIsOneWriteAndLaterReadsSeeIt() {
        ChatEnvironment env;
        auto a = openFor(QStringLiteral("a"));
        awaitTask(a->put(5, 1, QStringLiteral("یک")));
        // Reading the room before the larger write makes sure that a result remembered from this
        // read cannot hide the texts written later.
        QCOMPARE(awaitTask(a->loadRoom(5)).size(), 1);
        QHash<qint64, QString> page;
        // Ids 2 to 31 are 30 texts, which with message 1 make the 31 expected below.
        for (qint64 id = 2; id <= 31; ++id) page.insert(id, QString::number(id));
        awaitTask(a->putMany(5, page));
        // A second store object of the same user writes to another room, so the checks also cover
        // objects working side by side on the same data.
        awaitTask(openFor(QStringLiteral("a"))->put(6, 40, QStringLiteral("دیگری")));
        const QHash<qint64, QString> room5 = awaitTask(openFor(QStringLiteral("a"))->loadRoom(5));
        QCOMPARE(room5.size(), 31);
        QCOMPARE(room5.value(31), QStringLiteral("31"));
        // The reads so far could be answered from memory; those after this have to come from disk.
        env.restartProcess();
        QCOMPARE(awaitTask(openFor(QStringLiteral("a"))->loadRoom(5)).size(), 31);
        QCOMPARE(awaitTask(openFor(QStringLiteral("a"))->loadRoom(6)).keys(), QList<qint64>{40});
    }

    void textsSurviveARestartAndAreSealedOnDisk() {
        ChatEnvironment env;
        awaitTask(openFor(QStringLiteral("a"))->put(5, 1, QStringLiteral("محرمانه")));
        // Without the restart the text could come from memory, and the read would say nothing
        // about the file.
        env.restartProcess();
        QCOMPARE(awaitTask(openFor(QStringLiteral("a"))->loadRoom(5)).value(1), QStringLiteral("محرمانه"));
        QDir dir(env.boxes.path());
        const QStringList files = dir.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(dir.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // Neither the text nor the entry's key may stand in the file in clear, since the key alone
        // would tell user, room and message.
        QVERIFY(!raw.contains(QStringLiteral("محرمانه").toUtf8()));
        QVERIFY(!raw.contains("a:5:1"));
    }

    // The text of a post whose message is not known yet is kept by the body posted, for that
    // user and room only, across a restart, until the message is known or the server holds
    // none.
    void aPostedTextIsKeptByItsBodyUntilItsMessageIsKnown() {
        ChatEnvironment env;
        const QString body = QStringLiteral("SIG:AAEC");
        awaitTask(openFor(QStringLiteral("a"))->keepPosted(5, body, QStringLiteral("فردا")));
        awaitTask(openFor(QStringLiteral("a"))->keepPosted(5, QStringLiteral("SIG:AAED"), QStringLiteral("نه")));
        env.restartProcess();
        auto a = openFor(QStringLiteral("a"));
        QCOMPARE(awaitTask(a->postedText(5, body)), std::optional<QString>(QStringLiteral("فردا")));
        QVERIFY(!awaitTask(a->postedText(50, body)));
        QVERIFY(!awaitTask(openFor(QStringLiteral("b"))->postedText(5, body)));
        // A kept post has no message id yet, so it must not show up among the room's messages.
        QVERIFY(awaitTask(a->loadRoom(5)).isEmpty());

        // Settling does two things: it stores the text under message 9 and drops the entry kept by
        // body. Forgetting only drops the entry.
        awaitTask(a->settlePosted(5, 9, body, QStringLiteral("فردا")));
        awaitTask(a->forgetPosted(5, QStringLiteral("SIG:AAED")));
        env.restartProcess();
        a = openFor(QStringLiteral("a"));
        QVERIFY(!awaitTask(a->postedText(5, body)));
        QVERIFY(!awaitTask(a->postedText(5, QStringLiteral("SIG:AAED"))));
        // Exactly one message remains: the settled one. The forgotten post has left nothing
        // behind.
        QCOMPARE(awaitTask(a->loadRoom(5)), (QHash<qint64, QString>{{9, QStringLiteral("فردا")}}));
    }

    void aMissingKeyIsReplacedAndTheOldTextsAreGone() {
        ChatEnvironment env;
        awaitTask(openFor(QStringLiteral("a"))->put(5, 1, QStringLiteral("قبلی")));
        env.restartProcess();
        // The key is removed after the restart, so that no copy in memory can stand in for it.
        env.secrets.values.remove(HiveLocalMessageStore::kBoxKeyName);
        QVERIFY(awaitTask(openFor(QStringLiteral("a"))->loadRoom(5)).isEmpty());
        // Opening has made a new key, stored as base64 of 32 bytes. The old texts cannot be opened
        // with it, hence the empty room.
        QCOMPARE(QByteArray::fromBase64(env.secrets.values.value(HiveLocalMessageStore::kBoxKeyName).toLatin1()).size(),
                 32);
    }

    // A secure store that cannot be read must not cost the user his history.
    void theKeyIsKeptWhenTheSecureStoreFails_data() {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("store unavailable") << true << QString();
        QTest::newRow("key not base64") << false << QStringLiteral("!!!");
    }
    void theKeyIsKeptWhenTheSecureStoreFails() {
        QFETCH(bool, storeFails);
        QFETCH(QString, storedKey);
        ChatEnvironment env;
        awaitTask(openFor(QStringLiteral("a"))->put(5, 1, QStringLiteral("نگه‌دار")));
        env.restartProcess();
        // The damaged key goes in before the snapshot below, so the later comparison shows that
        // even an unreadable key is left as it was.
        if (!storedKey.isEmpty()) env.secrets.values.insert(HiveLocalMessageStore::kBoxKeyName, storedKey);
        const auto before = env.secrets.values;
        if (storeFails) env.secrets.setMode(InMemorySecretStorage::Mode::Fail);
        // Opening has to fail here. Treating a failed read like a missing key would put a new key
        // over the old one and lose every text sealed with it.
        QVERIFY(!failureOf(HiveLocalMessageStore::open(QStringLiteral("a"))).isEmpty());
        // The storage answers again before the last read, which needs the key.
        env.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        QCOMPARE(env.secrets.values, before);
        // Only the unavailable store still holds the real key. In the other row the test itself
        // overwrote it, so there is no text left to read.
        if (storeFails)
            QCOMPARE(awaitTask(openFor(QStringLiteral("a"))->loadRoom(5)).value(1), QStringLiteral("نگه‌دار"));
    }

    // One user's name is the beginning of the other's, so removal by a bare prefix would take the
    // texts and keys of "ab" along with those of "a".
    void removingAUsersSecretsTakesHisTextsOnly() {
        ChatEnvironment env;
        awaitTask(openFor(QStringLiteral("a"))->put(5, 1, QStringLiteral("الف")));
        awaitTask(openFor(QStringLiteral("ab"))->put(5, 1, QStringLiteral("الف ب")));
        // Asking for the public key creates the user's seed in the secure store, which gives the
        // removal something to delete.
        awaitTask(ChatCrypto::getPublicKeyBase64(QStringLiteral("a")));
        awaitTask(ChatCrypto::getPublicKeyBase64(QStringLiteral("ab")));
        env.restartProcess();

        // The name is given with spaces and a capital and must still reach user "a", so it is
        // normalised before the keys are built.
        awaitTask(removeUserChatSecrets(QStringLiteral(" A ")));
        QVERIFY(!env.secrets.values.contains(ChatCrypto::seedKey(QStringLiteral("a"))));
        QVERIFY(env.secrets.values.contains(ChatCrypto::seedKey(QStringLiteral("ab"))));
        QVERIFY(awaitTask(openFor(QStringLiteral("a"))->loadRoom(5)).isEmpty());
        QCOMPARE(awaitTask(openFor(QStringLiteral("ab"))->loadRoom(5)).value(1), QStringLiteral("الف ب"));
    }
};

TESSARO_TEST(LocalMessageStoreTest)
#include "local_message_store_test.moc"
