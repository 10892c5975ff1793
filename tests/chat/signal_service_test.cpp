#include "chat_fixture.h"

#include "features/chat/data/chat_secrets.h"

#include <QTest>

using namespace chattest;

namespace {

const QString kSignalServiceA = QStringLiteral("alice01");
const QString kSignalServiceB = QStringLiteral("bob02");

// A failed result becomes a visible marker, so a comparison fails with a readable message and
// cannot be mistaken for an empty text.
QString text(const SignalDecryptResult &result) {
    return result.isDeciphered() ? result.text : QStringLiteral("<not deciphered>");
}

// Takes the key ids in the order of the upload, so comparing with range() checks sequence as well
// as content. A missing field gives an empty list.
QList<qint64> oneTimeIds(const QJsonObject &upload) {
    QList<qint64> ids;
    for (const QJsonValue &key : upload.value(QStringLiteral("one_time_prekeys")).toArray())
        ids.append(key.toObject().value(QStringLiteral("key_id")).toInteger());
    return ids;
}

// Both ends are included: range(1, 100) has 100 entries, and a start above the end gives an empty
// list.
QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> out;
    for (qint64 i = from; i <= to; ++i) out.append(i);
    return out;
}

// Two users on one stand-in server, each with his own Signal service.
struct Pair {
    ChatEnvironment env;
    StandInServer server;
    std::unique_ptr<ChatKeyServer> keys;

    Pair() {
        server.listen();
        keys = std::make_unique<ChatKeyServer>(server);
    }
    // Asks forUser() each time instead of keeping the service, so calls after restartProcess() do
    // not go on with an object from before it.
    std::shared_ptr<SignalService> service(const QString &user) { return SignalService::forUser(user); }
    std::shared_ptr<ChatApi> api(const QString &user) { return keys->apiFor(user); }

    void publish(const QString &user) { awaitTask(service(user)->publishIfNeeded(api(user))); }

    // B opens the session with A's bundle and writes first; A answers.
    void converse() {
        publish(kSignalServiceA);
        publish(kSignalServiceB);
        // Building the session takes the other side's published keys, which is why A publishes
        // first.
        QVERIFY(awaitTask(service(kSignalServiceB)->ensureSession(api(kSignalServiceB), kSignalServiceA)));
        const QString first = awaitTask(service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("hello")));
        QCOMPARE(text(awaitTask(service(kSignalServiceA)->tryDecrypt(kSignalServiceB, first))),
                 QStringLiteral("hello"));
        // A calls no ensureSession(): reading B's first message has already given him the session
        // he answers with.
        const QString answer = awaitTask(service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("hi")));
        QCOMPARE(text(awaitTask(service(kSignalServiceB)->tryDecrypt(kSignalServiceA, answer))), QStringLiteral("hi"));
    }

    // B can write to A: with a session only B built (A reads prekey messages), or after
    // converse() (ordinary messages).
    void letBWrite(bool prekeyMessages) {
        // The two cases differ in whether A has answered yet. Until B has read an answer his
        // messages stay prekey messages; converse() ends with B reading one.
        if (!prekeyMessages) {
            converse();
            return;
        }
        publish(kSignalServiceA);
        publish(kSignalServiceB);
        QVERIFY(awaitTask(service(kSignalServiceB)->ensureSession(api(kSignalServiceB), kSignalServiceA)));
    }
};

// Cuts off the four characters of "SIG:", decodes the rest and returns its first byte: 3 for a
// prekey message, 2 for an ordinary one. The body must hold at least one byte after the prefix.
int typeByte(const QString &body) { return quint8(QByteArray::fromBase64(body.mid(4).toLatin1()).at(0)); }

} // namespace

class SignalServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows the batches by their numbers: ids 1 to 100 first, then 101 to 200 once the server's
    // count has fallen below ten.
    void firstPublishUploadsABatchAndRefillsWhenFewAreLeft() {
        Pair p;
        p.publish(kSignalServiceA);
        QCOMPARE(p.keys->uploads.size(), 1);
        const QJsonObject first = p.keys->uploads.first();
        QCOMPARE(first.keys().size(), 7);
        QCOMPARE(first.value(QStringLiteral("device_id")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("signed_prekey_id")).toInt(), 1);
        QCOMPARE(QByteArray::fromBase64(first.value(QStringLiteral("identity_key")).toString().toLatin1()).size(), 33);
        QCOMPARE(oneTimeIds(first), range(1, 100));
        // The order of fields can only be checked in the raw text, since QJsonObject sorts its
        // keys and the parsed upload no longer shows it.
        const QByteArray raw = p.server.requestsTo(QStringLiteral("/api/v1/chat/prekeys"), "PUT").first().body;
        QVERIFY(raw.startsWith("{\"registration_id\":"));
        QVERIFY(raw.indexOf("\"signed_prekey_signature\"") < raw.indexOf("\"one_time_prekeys\""));
        // The counters hold the next free id, not the last used one: after ids 1 to 100 it is 101,
        // and after signed prekey 1 it is 2.
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_next_otp")), QStringLiteral("101"));
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_next_spk")), QStringLiteral("2"));
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_published")), QStringLiteral("1"));

        // Ten left: no upload; within ten minutes the count is not even asked.
        p.server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/count"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 10}}));
        // The restart drops what the service remembers of its last look. The first publish then
        // asks for the count and the second does not, so one request is expected for two calls.
        p.env.restartProcess();
        p.publish(kSignalServiceA);
        p.publish(kSignalServiceA);
        QCOMPARE(p.server.countOf(QStringLiteral("/api/v1/chat/prekeys/count")), 1);
        QCOMPARE(p.keys->uploads.size(), 1);

        // Nine left, ten minutes later: the next batch.
        p.server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/count"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("count"), 9}}));
        // Exactly ten minutes must already be enough to end the pause, so the count is asked
        // again.
        p.env.clock.advance(std::chrono::minutes(10));
        p.publish(kSignalServiceA);
        QCOMPARE(p.keys->uploads.size(), 2);
        // Ids go on where the last batch ended even though nine old keys are left, so no id is
        // ever used for two keys. The signed prekey is renewed with the batch.
        QCOMPARE(oneTimeIds(p.keys->uploads.last()), range(101, 200));
        QCOMPARE(p.keys->uploads.last().value(QStringLiteral("signed_prekey_id")).toInt(), 2);
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_next_otp")), QStringLiteral("201"));
    }

    void aFailedCountChangesNothingAndIsAskedAgain() {
        Pair p;
        p.publish(kSignalServiceA);
        p.env.restartProcess();
        const auto before = p.env.secrets.values;
        p.server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/count"), ScriptedResponse::text("down", 500));
        // The failed count does not make publishing fail. Nothing is uploaded either, because an
        // unknown count must not be taken for a low one.
        p.publish(kSignalServiceA);
        QCOMPARE(p.env.secrets.values, before);
        QCOMPARE(p.keys->uploads.size(), 1);
        // No time has passed, yet the count is asked again: only a successful look starts the
        // ten-minute pause.
        p.publish(kSignalServiceA);
        QCOMPARE(p.server.countOf(QStringLiteral("/api/v1/chat/prekeys/count")), 2);
    }

    void overlappingPublishesUploadOnce() {
        Pair p;
        // Both calls are started before either has finished. Run apart, each would find nothing
        // published and upload a batch of its own.
        auto one = start(p.service(kSignalServiceA)->publishIfNeeded(p.api(kSignalServiceA)));
        auto two = start(p.service(kSignalServiceA)->publishIfNeeded(p.api(kSignalServiceA)));
        QVERIFY(processEventsUntil([&] { return one->done && two->done; }));
        one->take();
        two->take();
        QCOMPARE(p.keys->uploads.size(), 1);
    }

    // The server has kept the keys but the client never learns of it. Later bundles may be built
    // on the first batch, so its private halves must outlive the failure.
    void aLostUploadAnswerNeverReplacesStoredKeys() {
        Pair p;
        p.keys->dropUploadAnswers = true;
        QVERIFY(!failureOf(p.service(kSignalServiceA)->publishIfNeeded(p.api(kSignalServiceA))).isEmpty());
        p.keys->dropUploadAnswers = false;
        // The count is stored rather than assumed to be one, because the request may have been
        // repeated before the failure came out.
        const qsizetype lost = p.keys->uploads.size();
        QVERIFY(lost >= 1);
        QCOMPARE(oneTimeIds(p.keys->uploads.last()), range(1, 100));
        // Without an answer the upload does not count as done, and the next publish has to upload
        // again.
        QVERIFY(!p.env.secrets.values.contains(QStringLiteral("sig_alice01_published")));
        // These are A's private halves of the first batch, remembered to show that the second
        // upload leaves them alone.
        const QString preKey1 = p.env.secrets.values.value(QStringLiteral("sig_alice01_prekey_1"));
        const QString signed1 = p.env.secrets.values.value(QStringLiteral("sig_alice01_spk_1"));
        QVERIFY(!preKey1.isEmpty());

        // B builds his session from the bundle the server kept.
        p.publish(kSignalServiceB);
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));

        p.publish(kSignalServiceA);
        // Two more uploads have come since: B's first one and A's repeated one.
        QCOMPARE(p.keys->uploads.size(), lost + 2);
        // The repeat uses new ids, since the server may already have given out keys 1 to 100 under
        // their numbers.
        QCOMPARE(oneTimeIds(p.keys->uploads.last()), range(101, 200));
        QCOMPARE(p.keys->uploads.last().value(QStringLiteral("signed_prekey_id")).toInt(), 2);
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_prekey_1")), preKey1);
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_spk_1")), signed1);

        // B's session rests on the batch whose answer was lost, so A can read this only with the
        // private keys he kept.
        const QString body =
            awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("still there?")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, body))),
                 QStringLiteral("still there?"));
    }

    void persianTextTravelsBothWaysAndSurvivesARestart() {
        Pair p;
        p.publish(kSignalServiceA);
        p.publish(kSignalServiceB);
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        const QString persian = QStringLiteral("سلام! قسط این ماه را واریز کردم.");
        const QString first = awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, persian));
        QVERIFY(first.startsWith(QLatin1String("SIG:")));
        // B has had no answer from A yet, so his message still carries what A needs to set up the
        // session.
        QCOMPARE(typeByte(first), 3);
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, first))), persian);
        // Prekey 1 was spent by this first message and must be gone from the store as well as from
        // the storage below it, so that it serves only once.
        QCOMPARE(failureOf(p.service(kSignalServiceA)->store().loadPreKey(1)), QStringLiteral("no prekey 1"));
        QVERIFY(!p.env.secrets.values.contains(QStringLiteral("sig_alice01_prekey_1")));

        QVERIFY(awaitTask(p.service(kSignalServiceA)->ensureSession(p.api(kSignalServiceA), kSignalServiceB)));
        const QString answer =
            awaitTask(p.service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("رسید، ممنون")));
        // A's session came from reading B's message, so his answer is already an ordinary one.
        QCOMPARE(typeByte(answer), 2);
        QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, answer))),
                 QStringLiteral("رسید، ممنون"));

        // Both services lose their memory here; the two messages after it depend wholly on the
        // stored sessions.
        p.env.restartProcess();
        const QString again = awaitTask(
            p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("بعد از راه‌اندازی")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, again))),
                 QStringLiteral("بعد از راه‌اندازی"));
        const QString back = awaitTask(p.service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("باشه")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, back))),
                 QStringLiteral("باشه"));
    }

    // Reading and writing both change the same session record. If one worked on a copy from before
    // the other, a step would be lost and later messages would not open.
    void interleavedSendsAndArrivalsLoseNothing() {
        Pair p;
        p.converse();
        constexpr int kCount = 100;
        // A hundred of each gives the two kinds of work many chances to overlap.
        QStringList incoming;
        for (int i = 0; i < kCount; ++i)
            incoming.append(
                awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("از ب %1").arg(i))));

        std::shared_ptr<SignalService> a = p.service(kSignalServiceA);
        QList<std::shared_ptr<async_detail::Outcome<SignalDecryptResult>>> reads;
        QList<std::shared_ptr<async_detail::Outcome<QString>>> sends;
        for (int i = 0; i < kCount; ++i) {
            // Neither call is awaited, so up to 200 operations are outstanding on A's one session
            // with B.
            reads.append(start(a->tryDecrypt(kSignalServiceB, incoming.at(i))));
            sends.append(start(a->encrypt(kSignalServiceB, QStringLiteral("از الف %1").arg(i))));
        }
        QVERIFY(processEventsUntil([&] {
            for (int i = 0; i < kCount; ++i)
                if (!reads.at(i)->done || !sends.at(i)->done) return false;
            return true;
        }));
        for (int i = 0; i < kCount; ++i) {
            QCOMPARE(text(reads.at(i)->take()), QStringLiteral("از ب %1").arg(i));
            QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, sends.at(i)->take()))),
                     QStringLiteral("از الف %1").arg(i));
        }

        // What was stored is what was in memory.
        p.env.restartProcess();
        // The concurrent work ended with a stored session; after the restart it must be the latest
        // one, or B could not read this.
        const QString last = awaitTask(p.service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("آخر")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, last))), QStringLiteral("آخر"));
    }

    // Each row must end in the outcome "failed" and not in an exception, because history can hold
    // bodies of any kind.
    void bodiesThatCannotBeDecipheredGiveNothing_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ownBody");
        QTest::newRow("plain text") << QStringLiteral("سلام") << false;
        QTest::newRow("invalid base64") << QStringLiteral("SIG:@@not base64@@") << false;
        QTest::newRow("nothing after the prefix") << QStringLiteral("SIG:") << false;
        // "Aw==" decodes to the single byte 3: a valid type for a prekey message, with no message
        // after it.
        QTest::newRow("type byte only") << QStringLiteral("SIG:Aw==") << false;
        // The body is left empty here and made in the test, since it takes a session to encipher
        // one.
        QTest::newRow("one's own body") << QString() << true;
    }
    void bodiesThatCannotBeDecipheredGiveNothing() {
        QFETCH(QString, body);
        QFETCH(bool, ownBody);
        Pair p;
        p.publish(kSignalServiceA);
        p.publish(kSignalServiceB);
        // B has a working session with A, so a failure below comes from the body and not from a
        // missing session.
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        // B tries to read what he enciphered for A himself; only A can open it.
        if (ownBody) body = awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("mine")));
        const SignalDecryptResult result = awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, body));
        QCOMPARE(result.outcome, SignalDecryptResult::Outcome::failed);
        QVERIFY(!result.textOrNone());
    }

    void aTamperedBodyLeavesEveryStoredValueAsItWas_data() {
        QTest::addColumn<bool>("prekeyMessage");
        QTest::newRow("prekey message") << true;
        QTest::newRow("ordinary message") << false;
    }
    void aTamperedBodyLeavesEveryStoredValueAsItWas() {
        QFETCH(bool, prekeyMessage);
        Pair p;
        p.letBWrite(prekeyMessage);
        const QString body =
            awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("دست نخورده")));
        // Makes sure that the row tests the kind of message it names before the body is changed.
        QCOMPARE(typeByte(body), prekeyMessage ? 3 : 2);
        // A byte of the message's authentication code (the inner message's last 8 bytes; a
        // prekey message ends with the registration and signed prekey ids after it).
        QByteArray bytes = QByteArray::fromBase64(body.mid(4).toLatin1());
        // Flips one bit in the eighth byte from the end and leaves the length as it was, so the
        // body still parses and only the authentication fails.
        bytes[bytes.size() - 8] = char(bytes.at(bytes.size() - 8) ^ 0x20);
        const QString tampered = QStringLiteral("SIG:") + QString::fromLatin1(bytes.toBase64());

        // Taken after B has enciphered, so only A's failed attempt lies between this and the
        // comparison.
        const auto before = p.env.secrets.values;
        QCOMPARE(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, tampered)).outcome,
                 SignalDecryptResult::Outcome::failed);
        QCOMPARE(p.env.secrets.values, before);
        // The restart leaves A with the stored state only. The untouched body must still open from
        // it, so the failed attempt can have used up neither the one-time prekey nor a message
        // key.
        p.env.restartProcess();
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, body))),
                 QStringLiteral("دست نخورده"));
    }

    // A run read with held writes stores nothing until writeHeld(): a crash before it leaves
    // every message readable again; after it, the stored state goes on from the last one.
    void heldDeciphersAreStoredOnlyByWriteHeld_data() {
        QTest::addColumn<bool>("prekeyMessages");
        QTest::newRow("prekey messages") << true;
        QTest::newRow("ordinary messages") << false;
    }
    void heldDeciphersAreStoredOnlyByWriteHeld() {
        QFETCH(bool, prekeyMessages);
        Pair p;
        p.letBWrite(prekeyMessages);
        QStringList bodies;
        // All three are enciphered before A reads any, so in the prekey case each of them is a
        // prekey message.
        for (int i = 0; i < 3; ++i)
            bodies.append(
                awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("پیام %1").arg(i))));
        QCOMPARE(typeByte(bodies.first()), prekeyMessages ? 3 : 2);
        // (The list of peers may be written at once: it only helps removal find every key.)
        const auto stored = [&p] {
            QHash<QString, QString> values = p.env.secrets.values;
            values.remove(QStringLiteral("sig_alice01_peers"));
            return values;
        };
        // Two snapshots for two uses: the full one puts the storage back later, the one without
        // the peer list serves for comparing. Both are taken after B's three messages, so putting
        // them back does not rewind B's sending state.
        const auto before = p.env.secrets.values;
        const auto storedBefore = stored();

        for (int i = 0; i < 3; ++i) {
            // The second and third message open only if each read builds on the held result of the
            // one before, though none of it is in the storage.
            const SignalDecryptResult r = awaitTask(
                p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, bodies.at(i), SignalService::Writes::held));
            QCOMPARE(text(r), QStringLiteral("پیام %1").arg(i));
        }
        // The texts were handed out, yet apart from the peer list nothing was written.
        QCOMPARE(stored(), storedBefore);
        if (prekeyMessages) {
            // Held as removed: spent for every later read, though still in the storage.
            QVERIFY(!awaitTask(p.service(kSignalServiceA)->store().findPreKey(1)));
            QVERIFY(p.env.secrets.values.contains(QStringLiteral("sig_alice01_prekey_1")));
        }

        p.env.restartProcess(); // a crash: what was held is gone, and nothing is lost
        // Read again from the stored state, now with ordinary writes, the same three bodies open a
        // second time.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, bodies.at(i)))),
                     QStringLiteral("پیام %1").arg(i));

        // Puts the storage back to where A had read none of the three, so that the second half can
        // end with writeHeld() instead of a crash. The restart after it is needed as well, because
        // the service still has the advanced session in memory.
        p.env.secrets.values = before;
        p.env.restartProcess();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(text(awaitTask(p.service(kSignalServiceA)
                                        ->tryDecrypt(kSignalServiceB, bodies.at(i), SignalService::Writes::held))),
                     QStringLiteral("پیام %1").arg(i));
        // This is the session with the held changes; after the write and a restart the storage
        // must return exactly this.
        const QByteArray session = awaitTask(p.service(kSignalServiceA)->store().loadSession(kSignalServiceB));
        awaitTask(p.service(kSignalServiceA)->writeHeld());
        QVERIFY(!p.service(kSignalServiceA)->store().hasHeld());
        // The removal of the prekey was held like the other changes and reaches the storage only
        // with writeHeld(). For ordinary messages converse() had already spent it.
        QVERIFY(!p.env.secrets.values.contains(QStringLiteral("sig_alice01_prekey_1")));
        p.env.restartProcess();
        QCOMPARE(awaitTask(p.service(kSignalServiceA)->store().loadSession(kSignalServiceB)), session);
        // A body already read does not open twice once its reading is stored, which shows that the
        // advance itself was saved and not only the text given out.
        QCOMPARE(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, bodies.last())).outcome,
                 SignalDecryptResult::Outcome::failed);
        // The session still works forward: a new message after the last held one opens.
        const QString next = awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("بعدی")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, next))),
                 QStringLiteral("بعدی"));
    }

    void aChangedSignatureFailsTheSessionBuild() {
        Pair p;
        p.publish(kSignalServiceA);
        p.publish(kSignalServiceB);
        // From now on bundles come with a signature that does not match, though the keys
        // themselves were published properly.
        p.keys->tamperSignatures = true;
        const auto before = p.env.valuesWithPrefix(QStringLiteral("sig_bob02_"));
        QVERIFY(
            !failureOf(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)).isEmpty());
        // The failed build leaves B's values as they were, and no half-built session that a later
        // encrypt() might use.
        QCOMPARE(p.env.valuesWithPrefix(QStringLiteral("sig_bob02_")), before);
        QVERIFY(!awaitTask(p.service(kSignalServiceB)->store().containsSession(kSignalServiceA)));
    }

    void sessionBuildWithoutBundles() {
        Pair p;
        p.publish(kSignalServiceB);
        // No keys published: no session, and no failure.
        QVERIFY(!awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        // A bundle without identity key gives none either.
        p.server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("registration_id"), 7}}));
        // The enqueued answer is used for this one request in place of the key server's own.
        QVERIFY(!awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        // A server error is a failure.
        p.server.enqueue("GET", QStringLiteral("/api/v1/chat/prekeys/bundle/*"), ScriptedResponse::text("x", 500));
        QVERIFY(
            !failureOf(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)).isEmpty());

        // Without a one-time prekey the session is still built, and a stored one needs no request.
        p.publish(kSignalServiceA);
        // Empties the list of one-time prekeys on the server, as after many sessions; the signed
        // prekey alone has to do.
        p.keys->published[kSignalServiceA].oneTime = QJsonArray();
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        const int bundles = p.server.countOf(QStringLiteral("/api/v1/chat/prekeys/bundle/alice01"));
        // With a session stored, the second call returns true without a request, so the bundle
        // count stays the same.
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        QCOMPARE(p.server.countOf(QStringLiteral("/api/v1/chat/prekeys/bundle/alice01")), bundles);
        const QString body =
            awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("no one-time key")));
        // A must read a first message that names no one-time prekey as well.
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, body))),
                 QStringLiteral("no one-time key"));
    }

    void aNewPeerIdentityIsReportedAndTrustedOnlyOnceAccepted() {
        Pair p;
        p.converse();
        // The entry where A keeps his trust in B's identity key, under B's name and device 1.
        const QString trustKey = QStringLiteral("sig_alice01_trust_bob02.1");
        const QString oldTrust = p.env.secrets.values.value(trustKey);
        QVERIFY(!oldTrust.isEmpty());

        // B starts over with a new identity and writes.
        awaitTask(removeUserChatSecrets(kSignalServiceB));
        // Everything of B must be gone, or the next publish would keep the old identity and A
        // would see no change.
        QVERIFY(p.env.valuesWithPrefix(QStringLiteral("sig_bob02_")).isEmpty());
        p.publish(kSignalServiceB);
        // B has also forgotten A, so he builds this session as if with a new peer.
        QVERIFY(awaitTask(p.service(kSignalServiceB)->ensureSession(p.api(kSignalServiceB), kSignalServiceA)));
        const QString body =
            awaitTask(p.service(kSignalServiceB)->encrypt(kSignalServiceA, QStringLiteral("new phone")));

        const auto before = p.env.valuesWithPrefix(QStringLiteral("sig_alice01_"));
        // The outcome is "identityChanged" and not "failed", so a caller can ask the user instead
        // of giving the message up.
        QCOMPARE(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, body)).outcome,
                 SignalDecryptResult::Outcome::identityChanged);
        // The refused message alters nothing on A's side, neither the session nor the trust, so he
        // can decide later.
        QCOMPARE(p.env.valuesWithPrefix(QStringLiteral("sig_alice01_")), before);
        QCOMPARE(p.env.secrets.values.value(trustKey), oldTrust);

        QVERIFY(awaitTask(p.service(kSignalServiceA)->acceptPeerIdentity(kSignalServiceB)));
        QVERIFY(p.env.secrets.values.value(trustKey) != oldTrust);
        // The same body that was refused is read after the change is accepted: the first attempt
        // did not spend it.
        QCOMPARE(text(awaitTask(p.service(kSignalServiceA)->tryDecrypt(kSignalServiceB, body))),
                 QStringLiteral("new phone"));
        const QString answer =
            awaitTask(p.service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("welcome back")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, answer))),
                 QStringLiteral("welcome back"));
        // With no change waiting there is nothing to accept, and the result is false.
        QVERIFY(!awaitTask(p.service(kSignalServiceA)->acceptPeerIdentity(kSignalServiceB)));
    }

    // Looks at a peer's published keys while one is on its way share it; a look "after a
    // pause" right after another asks nothing, one "now" always asks.
    void looksAtThePeersKeysAreSharedAndPaused() {
        Pair p;
        p.converse();
        const QString path = QStringLiteral("/api/v1/chat/prekeys/bundle/bob02");
        // Counted from here, since the steps before may already have asked for B's bundle.
        const int before = p.server.countOf(path);
        // The delay runs on the test's clock, so the first request stays on its way until the
        // clock is advanced.
        p.keys->bundleDelay = std::chrono::milliseconds(2000);
        const std::shared_ptr<SignalService> a = p.service(kSignalServiceA);
        // Three looks are started while no answer can arrive yet, of both kinds, so that the later
        // two have to join the first.
        auto one =
            start(a->publishedIdentityChanged(p.api(kSignalServiceA), kSignalServiceB, SignalService::Look::now));
        auto two = start(
            a->publishedIdentityChanged(p.api(kSignalServiceA), kSignalServiceB, SignalService::Look::afterPause));
        auto three =
            start(a->publishedIdentityChanged(p.api(kSignalServiceA), kSignalServiceB, SignalService::Look::now));
        // The request must have reached the server before the clock moves; otherwise the two
        // seconds would pass before the delay began and the answer would not come.
        QVERIFY(processEventsUntil([&] { return p.server.countOf(path) == before + 1; }));
        p.env.clock.advance(std::chrono::milliseconds(2000));
        QVERIFY(processEventsUntil([&] { return one->done && two->done && three->done; }));
        QCOMPARE(p.server.countOf(path), before + 1);
        // All three get the one answer: false, as B's published key is still the one A trusts.
        QCOMPARE(one->value, std::optional<bool>(false));
        QCOMPARE(two->value, std::optional<bool>(false));
        QCOMPARE(three->value, std::optional<bool>(false));
        p.keys->bundleDelay = std::chrono::milliseconds(0);

        // B starts over: a look after a pause a minute later asks nothing yet, one now sees it.
        awaitTask(removeUserChatSecrets(kSignalServiceB));
        p.publish(kSignalServiceB);
        p.env.clock.advance(std::chrono::minutes(1));
        // This false means "not asked" rather than "unchanged": B has a new key by now, but the
        // pause after the last look is not over after one minute, and the request count shows it.
        QVERIFY(!awaitTask(
            a->publishedIdentityChanged(p.api(kSignalServiceA), kSignalServiceB, SignalService::Look::afterPause)));
        QCOMPARE(p.server.countOf(path), before + 1);
        QVERIFY(
            awaitTask(a->publishedIdentityChanged(p.api(kSignalServiceA), kSignalServiceB, SignalService::Look::now)));
        // The change found by the look is remembered, so it can be queried later without another
        // request.
        QVERIFY(a->hasChangedIdentity(kSignalServiceB));
    }

    void aChangedIdentityInABundleFailsTheBuildUntilAccepted() {
        Pair p;
        p.converse();
        awaitTask(removeUserChatSecrets(kSignalServiceB));
        p.publish(kSignalServiceB);
        // A lost his session with B but still trusts B's old key.
        p.env.secrets.values.remove(QStringLiteral("sig_alice01_session_bob02.1"));
        // The session was deleted from the storage only; the restart drops it from memory too.
        // Otherwise ensureSession() would find it and never fetch the bundle.
        p.env.restartProcess();
        const QString oldTrust = p.env.secrets.values.value(QStringLiteral("sig_alice01_trust_bob02.1"));
        bool changed = false;
        // The error type carries the peer's name, so the test catches it itself instead of only
        // checking that something failed.
        try {
            awaitTask(p.service(kSignalServiceA)->ensureSession(p.api(kSignalServiceA), kSignalServiceB));
        } catch (const SignalIdentityChangedError &error) {
            changed = error.peer() == kSignalServiceB;
        }
        QVERIFY(changed);
        // The refused build must not put the new key in place of the trusted one; only accepting
        // does that.
        QCOMPARE(p.env.secrets.values.value(QStringLiteral("sig_alice01_trust_bob02.1")), oldTrust);
        QVERIFY(awaitTask(p.service(kSignalServiceA)->acceptPeerIdentity(kSignalServiceB)));
        // After acceptance the same call succeeds, and B, who has no session of his own with A,
        // can read what is sent on it.
        QVERIFY(awaitTask(p.service(kSignalServiceA)->ensureSession(p.api(kSignalServiceA), kSignalServiceB)));
        const QString body = awaitTask(p.service(kSignalServiceA)->encrypt(kSignalServiceB, QStringLiteral("again")));
        QCOMPARE(text(awaitTask(p.service(kSignalServiceB)->tryDecrypt(kSignalServiceA, body))),
                 QStringLiteral("again"));
    }
};

// The closing moc include has to follow the full class definition here as well.
TESSARO_TEST(SignalServiceTest)
#include "signal_service_test.moc"
