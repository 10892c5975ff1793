#include "core/profile/account_identity.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include <QTest>

using namespace synctest;

namespace {

QJsonObject namedRelation(const QString &hash, const QString &name, const QString &nationalIdHash = {}) {
    return QJsonObject{{QStringLiteral("hash_id"), hash},
                       {QStringLiteral("display_name"), name},
                       {QStringLiteral("national_id_hash"), nationalIdHash}};
}

QJsonObject bought(qint64 localId, const QString &seller, const QString &buyer = QStringLiteral("me")) {
    QJsonObject json = record(localId, buyer, 10000);
    json.insert(QStringLiteral("seller_hash"), seller);
    return json;
}

} // namespace

class LedgerReadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theScreensListIsNamedSortedAndCached() {
        LedgerFixture f(true);
        f.relations = {namedRelation(QStringLiteral("B1"), QStringLiteral("علی"), QStringLiteral("N")),
                       namedRelation(QStringLiteral("B2"), QStringLiteral("رضا"), QStringLiteral("N")),
                       namedRelation(QStringLiteral("B3"), QStringLiteral("کاربر")),
                       namedRelation(QStringLiteral("B4"), QStringLiteral("a1b2c3d4"))};
        f.ledger = {record(1, QStringLiteral("B1"), 10000, {}, QStringLiteral("2024-03-01T10:00:00")),
                    record(2, QStringLiteral("N"), 10000, {}, QStringLiteral("2024-03-09T10:00:00")),
                    record(3, QStringLiteral("B3"), 10000, {}, QStringLiteral("2024-03-05T10:00:00")),
                    record(0, QStringLiteral("B4"), 10000, {}, QStringLiteral("2024-03-07T10:00:00")),
                    record(5, QStringLiteral("B4"), 10000, {}, QStringLiteral("2024-03-02T10:00:00"))};
        const auto list = awaitTask(f.service->listTransactionsForUi(false));
        QCOMPARE(list.size(), 4);
        QList<qint64> ids;
        for (const auto &tx : list) ids.append(tx.id);
        QCOMPARE(ids, (QList<qint64>{2, 3, 5, 1}));
        QCOMPARE(list.at(0).counterpartyName,
                 std::optional<QString>(QStringLiteral("علی"))); // the first relation's name
        QCOMPARE(list.at(1).counterpartyName, std::nullopt);
        QCOMPARE(list.at(2).counterpartyName, std::nullopt);
        QCOMPARE(list.at(3).counterpartyName, std::optional<QString>(QStringLiteral("علی")));

        // Another caller forces a new list: the mapped one stays until it is invalidated.
        f.ledger = {record(9, QStringLiteral("B1"), 10000)};
        f.later();
        awaitTask(f.service->resolveCounterpartyHashForLedger(9, QString()));
        QCOMPARE(f.ledgerRequests(), 2);
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 4);
        f.service->invalidateLedgerCache();
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 1);
    }

    // A list dropped while it is being mapped (a sale was just pushed, say) is neither kept
    // nor handed to the reader that asked: both it and the next reader get the list with the
    // sale in it.
    void aMappingOvertakenByADropIsNotKept() {
        LedgerFixture f(true);
        f.ledger = {record(1, QStringLiteral("B1"), 10000)};
        // The first answer of the counterparties' names waits a second on the test's clock, so
        // the drop surely comes while the list is mapped.
        const QString names = QStringLiteral("/api/v1/users/me/relations");
        f.server.enqueue(
            "GET", names,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("total"), 0}})
                .after(std::chrono::seconds(1)));
        auto reading = f.service->listTransactionsForUi(false);
        // The list is fetched and the mapping waits for the counterparties' names.
        processEventsUntil([&f, &names] { return f.server.countOf(names) > 0; });
        f.ledger.append(record(2, QStringLiteral("B1"), 20000));
        f.service->invalidateLedgerCache();
        f.clock.advance(std::chrono::seconds(1));
        QCOMPARE(awaitTask(std::move(reading)).size(), 2);
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QCOMPARE(f.ledgerRequests(), 2);
    }

    // A screen's read is still on its way when a change drops the cache (a mutation, an
    // event, a refresh): a read after the change does not join it but asks the server again,
    // and the late answer is neither kept nor handed on, to the screen that asked either.
    void aFetchBegunBeforeADropIsNeitherJoinedNorKept_data() {
        QTest::addColumn<bool>("forced");
        QTest::newRow("a forced read after the change") << true;
        QTest::newRow("an unforced read after the change") << false;
    }
    void aFetchBegunBeforeADropIsNeitherJoinedNorKept() {
        QFETCH(bool, forced);
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B1"), 10000)};
        // The list as it stands before the change, answered 2 s late.
        f.server.enqueue("GET", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), f.ledger}})
                             .after(std::chrono::seconds(2)));
        auto screen = f.service->listTransactionsForUi(true);
        QVERIFY(processEventsUntil([&f] { return f.ledgerRequests() == 1; }));

        f.ledger.append(record(2, QStringLiteral("B2"), 20000));
        f.service->invalidateLedgerCache();
        auto afterChange = f.service->listTransactionsForUi(forced);
        f.clock.advance(std::chrono::seconds(2));
        QCOMPARE(awaitTask(std::move(afterChange)).size(), 2);
        QCOMPARE(awaitTask(std::move(screen)).size(), 2);
        QCOMPARE(f.ledgerRequests(), 2);
        // What is cached is the answer asked for after the change.
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(2, QStringLiteral("B2"))), QStringLiteral("B2"));
        QCOMPARE(f.ledgerRequests(), 2);
    }

    void aLongListIsMappedWhole() {
        LedgerFixture f;
        for (int i = 0; i < 130; ++i)
            f.ledger.append(record(i, QStringLiteral("B"), 10000, {},
                                   QDateTime(QDate(2024, 1, 1), QTime(10, 0)).addDays(i).toString(Qt::ISODate)));
        const auto list = awaitTask(f.service->listTransactionsForUi(true));
        QCOMPARE(list.size(), 129); // local id 0 is left out
        QCOMPARE(list.first().id, 129);
        QCOMPARE(list.last().id, 1);
    }

    // Screens opening together map the list once and hold the same copy, whether they force
    // a fresh list or not; a forced read after them maps it again.
    void readersOpeningTogetherShareOneMapping_data() {
        QTest::addColumn<bool>("firstForced");
        QTest::addColumn<bool>("secondForced");
        QTest::newRow("neither forced") << false << false;
        QTest::newRow("both forced") << true << true;
        QTest::newRow("the second forced") << false << true;
    }
    void readersOpeningTogetherShareOneMapping() {
        QFETCH(bool, firstForced);
        QFETCH(bool, secondForced);
        LedgerFixture f;
        for (int i = 1; i <= 130; ++i) f.ledger.append(record(i, QStringLiteral("B"), 10000));
        auto first = f.service->listTransactionsForUi(firstForced);
        auto second = f.service->listTransactionsForUi(secondForced);
        const QList<Transaction> a = awaitTask(std::move(first));
        const QList<Transaction> b = awaitTask(std::move(second));
        QCOMPARE(a.size(), 130);
        QVERIFY(a.isSharedWith(b));
        QCOMPARE(f.ledgerRequests(), 1);
        const QList<Transaction> forced = awaitTask(f.service->listTransactionsForUi(true));
        QCOMPARE(forced.size(), 130);
        QVERIFY(!forced.isSharedWith(a));
    }

    // The decoded server list is let go once forced reads no longer take it (8 s) and the
    // screens' list is mapped, whichever comes last; the screens keep their list without a
    // second fetch for as long as the server list would have served them.
    void theServerListIsLetGoOnceMergedAndMapped_data() {
        QTest::addColumn<bool>("mapFirst");
        QTest::addColumn<bool>("map");
        QTest::newRow("merged, then mapped") << false << true;
        QTest::newRow("mapped, then merged") << true << true;
        QTest::newRow("merged, mapped only later") << false << false;
    }
    void theServerListIsLetGoOnceMergedAndMapped() {
        QFETCH(bool, mapFirst);
        QFETCH(bool, map);
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B1"), 10000), record(2, QStringLiteral("B2"), 10000)};
        if (mapFirst) QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QCOMPARE(f.pull(), 2);
        if (!mapFirst && map) QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QCOMPARE(f.ledgerRequests(), 1);

        // Within 8 s a forced read still takes the list.
        f.clock.advance(std::chrono::seconds(5));
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(2, QStringLiteral("B2"))), QStringLiteral("B2"));
        QCOMPARE(f.ledgerRequests(), 1);
        QVERIFY(f.service->holdsServerList());

        f.clock.advance(std::chrono::seconds(4));
        QCoreApplication::processEvents();
        // Not mapped yet: an unforced read may still want it within 90 s.
        QCOMPARE(f.service->holdsServerList(), !map);
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QVERIFY(!f.service->holdsServerList());
        QCOMPARE(f.ledgerRequests(), 1);

        // The screens' list answers until the server list would have expired.
        f.ledger.append(record(3, QStringLiteral("B3"), 10000));
        f.clock.advance(std::chrono::seconds(80));
        QCOMPARE(awaitTask(f.service->listTransactionsForUi(false)).size(), 2);
        QCOMPARE(f.ledgerRequests(), 1);
        f.clock.advance(std::chrono::seconds(2));
        awaitTask(f.service->listTransactionsForUi(false));
        QCOMPARE(f.ledgerRequests(), 2);
    }

    void aBuyersHashResolvesToItsOnlySeller() {
        LedgerFixture f;
        *f.role = QStringLiteral("buyer");
        *f.userHash = QStringLiteral("me");
        f.ledger = {bought(1, QStringLiteral("S1")), bought(2, QStringLiteral("S1"))};
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForUi(QStringLiteral(" unknown "))), QStringLiteral("S1"));

        awaitTask(f.db.userSettingsDao().set(kUserNationalIdHashKey, QStringLiteral("nid")));
        f.ledger.append(bought(3, QStringLiteral("S2"), QStringLiteral("nid")));
        f.later();
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForUi(QStringLiteral("unknown"))),
                 QStringLiteral("unknown"));
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForUi(QStringLiteral("S2"))), QStringLiteral("S2"));
        QCOMPARE(awaitTask(f.service->buyerIdentityKeys()),
                 (QSet<QString>{QStringLiteral("me"), QStringLiteral("nid")}));
    }

    void aContactResolvesThroughItsUserHash() {
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("user-7"), 10000)};
        awaitTask(f.db.contactsDao().upsert(
            ContactsCompanion::insert(QStringLiteral("contact-7"), QStringLiteral("x"), QStringLiteral("buyer"),
                                      f.clock.now(), std::optional<QString>(QStringLiteral("user-7")))));
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForUi(QStringLiteral("contact-7"))),
                 QStringLiteral("user-7"));
        f.server.close();
        f.service->invalidateLedgerCache();
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForUi(QStringLiteral("contact-7"))),
                 QStringLiteral("contact-7"));
    }

    void aLocalIdSharedByTwoCounterpartiesIsResolvedByBoth() {
        LedgerFixture f;
        f.ledger = {record(7, QStringLiteral("A"), 10000), record(7, QStringLiteral("B"), 20000),
                    record(8, QStringLiteral("C"), 30000)};
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(7, QStringLiteral("B"))), QStringLiteral("B"));
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(7, QStringLiteral("contact"))),
                 QStringLiteral("contact")); // two records carry the id: no guess
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(8, QStringLiteral("contact"))),
                 QStringLiteral("contact")); // the only record with the id is still another counterparty's
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(7, QStringLiteral("B"))), QStringLiteral("B"));

        const auto remote = awaitTask(f.service->fetchRemoteTransaction(QStringLiteral("B"), 7));
        QVERIFY(remote);
        QCOMPARE(remote->amountRials, 20000);
        QCOMPARE(awaitTask(f.service->fetchRemoteTransaction(QStringLiteral("nobody"), 99)), std::nullopt);
    }

    // A record is found by its local id together with its counterparty, given as the server
    // files it or as the contact whose user hash it is; never by the id alone.
    void aLocalIdResolvesWithItsCounterparty_data() {
        QTest::addColumn<qint64>("localId");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("A's record") << qint64(7) << QStringLiteral("A") << QStringLiteral("A");
        QTest::newRow("B's record") << qint64(7) << QStringLiteral("B") << QStringLiteral("B");
        QTest::newRow("through A's contact") << qint64(7) << QStringLiteral("contact-a") << QStringLiteral("A");
        QTest::newRow("through B's contact") << qint64(7) << QStringLiteral("contact-b") << QStringLiteral("B");
        QTest::newRow("C's record, asked for A")
            << qint64(8) << QStringLiteral("contact-a") << QStringLiteral("contact-a");
        QTest::newRow("through C's contact") << qint64(8) << QStringLiteral(" contact-c ") << QStringLiteral("C");
        QTest::newRow("an id nobody has") << qint64(9) << QStringLiteral("contact-a") << QStringLiteral("contact-a");
    }
    void aLocalIdResolvesWithItsCounterparty() {
        QFETCH(qint64, localId);
        QFETCH(QString, given);
        QFETCH(QString, resolved);
        LedgerFixture f;
        f.ledger = {record(7, QStringLiteral("A"), 10000), record(7, QStringLiteral("B"), 20000),
                    record(8, QStringLiteral("C"), 30000)};
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(QStringLiteral("contact-") + name, name,
                                                                          QStringLiteral("buyer"), f.clock.now(),
                                                                          std::optional<QString>(name.toUpper()))));
        QCOMPARE(awaitTask(f.service->resolveCounterpartyHashForLedger(localId, given)), resolved);
    }

    void paymentsReachTheRowOfTheirCounterparty() {
        LedgerFixture f;
        f.ledger = {record(7, QStringLiteral("A"), 10000), record(7, QStringLiteral("B"), 20000)};
        f.pull();
        QJsonObject paid = f.ledger.at(1).toObject();
        paid.insert(QStringLiteral("payments"), QJsonArray{payment(31, 1, 20000)});
        f.ledger = {f.ledger.at(0), paid};

        QVERIFY(awaitTask(f.service->syncTransactionPaymentsFromServer(QStringLiteral("B"), 7)));
        const auto rows = f.transactions();
        QCOMPARE(rows.size(), 2);
        for (const auto &row : rows) {
            const auto payments = f.paymentsOf(row.id);
            QCOMPARE(payments.size(), row.counterpartyHash == QLatin1String("B") ? 1 : 0);
            if (row.counterpartyHash == QLatin1String("B")) {
                QCOMPARE(f.installmentsOf(row.id).first().status, QStringLiteral("awaiting_approval"));
                QCOMPARE(row.updatedAt, f.clock.now());
            }
        }
        QVERIFY(
            !awaitTask(f.service->syncTransactionPaymentsFromServer(QStringLiteral("A"), 7))); // nothing on either side

        // The server's payments are gone: the local ones go and the installment waits again.
        f.ledger = {f.ledger.at(0), record(7, QStringLiteral("B"), 20000)};
        QVERIFY(awaitTask(f.service->syncTransactionPaymentsFromServer(QStringLiteral("B"), 7)));
        for (const auto &row : f.transactions()) {
            QCOMPARE(f.paymentsOf(row.id).size(), 0);
            QCOMPARE(f.installmentsOf(row.id).first().status, QStringLiteral("pending"));
        }
    }

    void anInstallmentWithoutAmountTakesAnEvenShare() {
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B"), 90000,
                           {installment(1, 0, QStringLiteral("2024-04-05T10:00:00")),
                            installment(2, 40000, QStringLiteral("2024-05-05T10:00:00")),
                            installment(3, 0, QStringLiteral("2024-06-05T10:00:00"))}),
                    record(2, QStringLiteral("B"), 50000)};
        QCOMPARE(awaitTask(f.service->installmentAmountTomanFromServer(QStringLiteral("B"), 1, 1)), 3000.0);
        QCOMPARE(awaitTask(f.service->installmentAmountTomanFromServer(QStringLiteral("B"), 2, 1)), 4000.0);
        QCOMPARE(awaitTask(f.service->installmentAmountTomanFromServer(QStringLiteral("B"), 1, 2)), 5000.0);
        QCOMPARE(awaitTask(f.service->installmentAmountTomanFromServer(QStringLiteral("B"), 1, 42)), 0.0);
        const QString encoded =
            QString::fromLatin1(f.server.requestsTo(kLedgerPath + QStringLiteral("/1")).first().rawPath);
        QVERIFY2(encoded.endsWith(QStringLiteral("?counterparty_hash=B")), qPrintable(encoded));
    }

    // The wallet's buyer of a transaction comes from the server record of its key: a record
    // that only shares the local id is another counterparty's and is never taken for it.
    void theWalletBuyerHashIsReadByKey() {
        LedgerFixture f;
        f.ledger = {record(8, QStringLiteral("C"), 30000)};
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(8, QStringLiteral("C"))), QStringLiteral("C"));
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(8, QStringLiteral("A"))), QStringLiteral("A"));

        *f.role = QStringLiteral("buyer");
        *f.userHash = QStringLiteral("me");
        f.ledger = {bought(1, QStringLiteral("S1"), QStringLiteral("nid-me"))};
        f.service->invalidateLedgerCache();
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(1, QStringLiteral("S1"))), QStringLiteral("nid-me"));
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(1, QStringLiteral("S2"))), QStringLiteral("me"));
    }

    void theWalletBuyerHashFallsBackByRole() {
        LedgerFixture f;
        *f.role = QStringLiteral("buyer");
        *f.userHash = QStringLiteral("me");
        f.ledger = {bought(1, QStringLiteral("S1"))};
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(1, QStringLiteral("x"))), QStringLiteral("me"));
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(5, QStringLiteral("x"))), QStringLiteral("me"));
        awaitTask(f.db.userSettingsDao().set(kUserNationalIdHashKey, QStringLiteral("nid")));
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(5, QStringLiteral("x"))), QStringLiteral("nid"));
        QVERIFY(!awaitTask(f.service->isSellerOrAdminJwt()));

        *f.role = QStringLiteral(" Admin ");
        QVERIFY(awaitTask(f.service->isSellerOrAdminJwt()));
        QCOMPARE(awaitTask(f.service->resolveWalletBuyerHash(5, QStringLiteral("x"))), QStringLiteral("x"));
        QCOMPARE(awaitTask(f.service->currentUserHash()), std::optional<QString>(QStringLiteral("me")));
    }
};

TESSARO_TEST(LedgerReadsTest)

#include "ledger_reads_test.moc"
