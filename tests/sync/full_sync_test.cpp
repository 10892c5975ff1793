// The full sync: contacts pull, push of waiting local rows, ledger pull and merge.

#include "full_sync_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace synctest;
using namespace std::chrono_literals;

// Runs the contacts pull alone and the complete sync, checking stored rows as well as the number
// and order of requests. Time is moved by the fixture's clock, so the waiting window is tested
// without real delays.
class FullSyncTest : public QObject {
    Q_OBJECT
private slots:
    // Only a page with fewer than 50 items ends the pull. Exactly 50 relations therefore cost a
    // second, empty page, even though the first answer already gave a total of 50.
    void relationsArePulledInPagesOfFiftyUntilAShortPage_data() {
        QTest::addColumn<int>("relations");
        QTest::addColumn<int>("pages");
        QTest::newRow("one short page") << 49 << 1;
        QTest::newRow("a full page then an empty one") << 50 << 2;
        QTest::newRow("a full page then a short one") << 73 << 2;
    }
    void relationsArePulledInPagesOfFiftyUntilAShortPage() {
        QFETCH(int, relations);
        QFETCH(int, pages);
        FullSyncFixture f;
        f.addRelations(relations);
        const ContactsPullResult result = awaitTask(f.contacts->pullAndMerge(true));
        QCOMPARE(result.processed, relations);
        QCOMPARE(f.relationPages(), pages);
        const auto asked = f.server.requestsTo(kRelationsPath, "GET");
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("50"));
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("status")), QStringLiteral("active"));
        // The contact is found under its national id hash "N0", not under the hash id "H0" sent
        // with it.
        QCOMPARE(f.contact(QStringLiteral("N0"))->role, QStringLiteral("buyer"));
    }

    void gradesAndScoresAreStoredAndNamesKept() {
        FullSyncFixture f;
        // The grade arrives padded and must be stored as "B". The score of 0 is a real value and
        // is stored too, not taken as missing.
        f.allRelations.append(
            relation(QStringLiteral("N1"), QStringLiteral("H1"), QStringLiteral("علی"), QStringLiteral(" B "), 0));
        // No national id hash, so the hash id "H2" becomes the key. The blank grade must not
        // create a setting.
        f.allRelations.append(
            relation(QString(), QStringLiteral("H2"), QStringLiteral("کاربر"), QStringLiteral("   "), 700));
        // With neither key there is nothing to store this relation under. It is skipped, which is
        // why only two of the three are counted as processed.
        f.allRelations.append(relation(QString(), QString(), QStringLiteral("بیکلید"), QStringLiteral("A"), 900));
        const QDateTime now = f.clock.now();
        // Stored before the pull, so that the name already held locally meets a different one from
        // the server and has to win.
        awaitTask(f.db.contactsDao().upsert(
            ContactsCompanion::insert(QStringLiteral("H2"), QStringLiteral("مریم"), QStringLiteral("buyer"), now)));
        const ContactsPullResult result = awaitTask(f.contacts->pullAndMerge(true));
        QCOMPARE(result, (ContactsPullResult{2, 1}));
        QCOMPARE(f.setting(QStringLiteral("contact.grade.N1")), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(f.setting(QStringLiteral("contact.score.N1")), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(f.setting(QStringLiteral("contact.grade.H2")), std::nullopt);
        QCOMPARE(f.contact(QStringLiteral("N1"))->displayName, QStringLiteral("علی"));
        QCOMPARE(f.contact(QStringLiteral("H2"))->displayName, QStringLiteral("مریم"));
    }

    // Only unforced pulls start the window. The last one runs at 50 seconds: 50 after the first
    // unforced pull but just 40 after the forced one at 10 seconds, so a forced pull does not
    // restart the wait. The unforced pull at 20 seconds is refused and sends nothing, leaving
    // three pages in all.
    void unforcedPullsWaitFortyFiveSeconds() {
        FullSyncFixture f;
        f.addRelations(3);
        QCOMPARE(awaitTask(f.contacts->pullAndMerge(false)).processed, 3);
        f.clock.advance(10s);
        QCOMPARE(awaitTask(f.contacts->pullAndMerge(true)).processed, 3);
        f.clock.advance(10s);
        QCOMPARE(awaitTask(f.contacts->pullAndMerge(false)), ContactsPullResult{});
        f.clock.advance(30s);
        QCOMPARE(awaitTask(f.contacts->pullAndMerge(false)).processed, 3);
        QCOMPARE(f.relationPages(), 3);
    }

    void fullSyncPullsContactsThenPushesThenMerges() {
        FullSyncFixture f;
        f.allRelations.append(
            relation(QStringLiteral("N1"), QStringLiteral("H1"), QStringLiteral("علی"), QStringLiteral("A"), 810));
        f.ledger.append(record(3, QStringLiteral("N1"), 20000));
        // The pushed row comes back in the server's list.
        f.server.on("POST", kLedgerPath, [&f](const RecordedRequest &r) {
            // Appending the pushed row to the ledger under its local id makes the later pull
            // return it, as a server that had accepted it would.
            QJsonObject pushed = r.json().toObject();
            f.ledger.append(record(pushed.value(QStringLiteral("local_id")).toInteger(),
                                   pushed.value(QStringLiteral("counterparty_hash")).toString(), 10000));
            return ScriptedResponse::json(QJsonObject{});
        });
        const qint64 waiting = f.addLocal(QStringLiteral("N1"), QStringLiteral("pending"), 40);
        const SyncResult result = awaitTask(f.coordinator->runFullSync());
        // One contact, one pushed row and two merged ledger rows. The 2 depends on the push coming
        // before the ledger pull; in the other order only record 3 would be in the list.
        QCOMPARE(result, (SyncResult{1, 1, 2}));
        const auto order = f.server.requests();
        QStringList steps;
        for (const RecordedRequest &r : order) steps << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        QCOMPARE(steps, (QStringList{QStringLiteral("GET ") + kRelationsPath, QStringLiteral("POST ") + kLedgerPath,
                                     QStringLiteral("GET ") + kLedgerPath}));
        // The waiting row survived the merge and is no longer waiting.
        QVERIFY(f.transaction(waiting));
        QVERIFY(f.transaction(3));
        // The pushed row must have lost its waiting state, otherwise the second sync below would
        // post it again.
        QCOMPARE(awaitTask(f.db.transactionsDao().getPendingSync()).size(), 0);
        // A second sync has nothing left to push.
        f.later();
        awaitTask(f.coordinator->runFullSync(true));
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
    }

    // Both tasks are started before either is awaited, so the second call arrives while the first
    // is running. It must join that run and receive the same result, leaving one relations page
    // and one ledger request.
    void concurrentFullSyncsShareOneRun() {
        FullSyncFixture f;
        f.addRelations(2);
        auto first = f.coordinator->runFullSync(true);
        auto second = f.coordinator->runFullSync(true);
        QCOMPARE(awaitTask(std::move(first)), (SyncResult{2, 0, 0}));
        QCOMPARE(awaitTask(std::move(second)), (SyncResult{2, 0, 0}));
        QCOMPARE(f.relationPages(), 1);
        QCOMPARE(f.ledgerRequests(), 1);
    }
};

TESSARO_TEST(FullSyncTest)
#include "full_sync_test.moc"
