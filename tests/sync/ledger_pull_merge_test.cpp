#include "core/sync/ledger_merge_slices.h"
#include "core/sync/ledger_record_identity.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace synctest;

namespace {

QDateTime local(int y, int m, int d, int h = 10) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

std::optional<LocalTransaction> rowOf(const QList<LocalTransaction> &rows, qint64 id) {
    for (const auto &row : rows)
        if (row.id == id) return row;
    return std::nullopt;
}

// Counts the database's change notices and its written rows.
struct WriteCounter {
    AppDatabase &db;
    int notices = 0;
    QMetaObject::Connection connection;

    explicit WriteCounter(AppDatabase &database) : db(database) {
        connection = QObject::connect(&db, &AppDatabase::tablesChanged, [this](DbTables) { ++notices; });
    }
    ~WriteCounter() { QObject::disconnect(connection); }
    // Rows inserted, updated or deleted on the connection so far.
    int rowsWritten() { return sqlite3_total_changes(db.connection().handle()); }
};

// Measures the merge's slices in steps of a tenth of a millisecond, one step each time the
// merge reads the clock (once per unit of its work), so slices have a size that does not
// depend on the machine; `gap` is the most work done between two turns of the event loop.
struct SteppedSliceClock {
    qint64 steps = 0;
    qint64 lastTurn = 0;
    qint64 gap = 0;
    QTimer turns;

    SteppedSliceClock() {
        ledger_sync::setMergeSliceClock([this] { return ++steps / 10; });
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [this] {
            gap = std::max(gap, steps - lastTurn);
            lastTurn = steps;
        });
        turns.start();
    }
    ~SteppedSliceClock() { ledger_sync::setMergeSliceClock({}); }
    qint64 largestGapMs() const { return gap / 10; }
};

// A 10,000-record merge under the sanitizers on a busy machine: a generous bound.
constexpr int kLongMergeMs = 120000;

QJsonArray bigLedger(int count) {
    QJsonArray ledger;
    for (int i = 1; i <= count; ++i)
        ledger.append(
            record(i, QStringLiteral("B%1").arg(i % 50), 1000 + i, {}, QStringLiteral("2024-03-05T06:30:00Z")));
    return ledger;
}

// Waits until a merge of bigLedger(600) into `db` is part-way through its slices. The rows
// are counted on every turn of the event loop, between two slices, and the wait ends on
// that turn: a loop left running for a few milliseconds more can finish the whole merge.
bool partWay(AppDatabase &db) {
    QEventLoop loop;
    bool seen = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        const qint64 merged = db.localTransactions().count();
        if (merged > 0 && merged < 300) {
            seen = true;
            loop.exit();
        }
    });
    QTimer::singleShot(kLongMergeMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return seen;
}

// The ledger tables as the server's list decides them: no row ids of installments or
// payments, no times the merge takes from the clock.
QString serverView(LedgerFixture &f) {
    QString out;
    for (const auto &t : f.transactions()) {
        out += QStringLiteral("%1 %2 %3 %4 %5\n").arg(t.id).arg(t.counterpartyHash, t.status, t.type).arg(t.amount);
        for (const auto &i : f.installmentsOf(t.id))
            out += QStringLiteral("  #%1 %2 %3 %4\n")
                       .arg(i.installmentNumber)
                       .arg(i.amount)
                       .arg(i.status, i.dueDate.toString(Qt::ISODate));
        for (const auto &p : f.paymentsOf(t.id))
            out += QStringLiteral("  paid #%1 %2 %3\n").arg(p.installmentNumber).arg(p.amount).arg(p.trackingNumber);
    }
    return out;
}

} // namespace

class LedgerPullMergeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountsInstallmentsAndStatusesAreMapped() {
        LedgerFixture f;
        QJsonObject goods = record(1, QStringLiteral("B"), 0);
        goods.insert(QStringLiteral("line_items"), QJsonArray{lineItem(2, 15000), lineItem(1, 7000)});
        f.ledger = {goods,
                    record(2, QStringLiteral("B"), 90000,
                           {installment(1, 0, QStringLiteral("2024-04-05T10:00:00"), QStringLiteral("confirmed")),
                            installment(2, 0, QStringLiteral("2024-05-05T10:00:00"), QStringLiteral("declared")),
                            installment(3, 0, QStringLiteral("2024-06-05T10:00:00"))}),
                    record(3, QStringLiteral("B"), 50000)};
        QCOMPARE(f.pull(), 3);

        const auto first = f.transaction(1);
        QVERIFY(first);
        QCOMPARE(first->amount, 3700.0);
        QCOMPARE(first->counterpartyHash, QStringLiteral("B"));
        QCOMPARE(first->status, QStringLiteral("synced"));
        QCOMPARE(first->lineItemsJson,
                 QStringLiteral("[{\"title\":\"کالا\",\"quantity\":2,\"unit_price_rials\":15000},"
                                "{\"title\":\"کالا\",\"quantity\":1,\"unit_price_rials\":7000}]"));
        const auto goodsInstallments = f.installmentsOf(1);
        QCOMPARE(goodsInstallments.size(), 1);
        QCOMPARE(goodsInstallments.first().amount, 3700.0);
        QCOMPARE(goodsInstallments.first().dueDate, local(2024, 3, 5));

        const auto shared = f.installmentsOf(2);
        QCOMPARE(shared.size(), 3);
        for (const auto &i : shared) QCOMPARE(i.amount, 3000.0);
        QCOMPARE(shared.at(0).status, QStringLiteral("paid"));
        QCOMPARE(shared.at(0).paidAt, std::optional<QDateTime>(f.clock.now()));
        QCOMPARE(shared.at(1).status, QStringLiteral("awaiting_approval"));
        QCOMPARE(shared.at(2).status, QStringLiteral("pending"));
        QCOMPARE(shared.at(2).paidAt, std::nullopt);

        const auto single = f.installmentsOf(3);
        QCOMPARE(single.size(), 1);
        QCOMPARE(single.first().installmentNumber, 1);
        QCOMPARE(single.first().amount, 5000.0);
        QCOMPARE(single.first().status, QStringLiteral("pending"));
    }

    void aLocalAmountStaysWhereTheServerSendsNone() {
        LedgerFixture f;
        f.ledger = {record(2, QStringLiteral("B"), 90000,
                           {installment(1, 0, QStringLiteral("2024-04-05T10:00:00"), QStringLiteral("paid")),
                            installment(2, 0, QStringLiteral("2024-05-05T10:00:00"))})};
        f.pull();
        const auto before = f.installmentsOf(2);
        const QDateTime firstPaidAt = *before.at(0).paidAt;
        auto &t = f.db.localInstallments();
        LocalInstallmentsCompanion own;
        own.amount = 6000.0;
        t.update(own, t.id.equals(before.at(1).id));

        f.later();
        f.pull();
        const auto after = f.installmentsOf(2);
        QCOMPARE(after.at(0).amount, 4500.0);
        QCOMPARE(after.at(0).paidAt, std::optional<QDateTime>(firstPaidAt)); // a paid installment keeps its time
        QCOMPARE(after.at(1).amount, 6000.0);
    }

    void aRepeatedInstallmentNumberKeepsItsFirstEntryOnEveryPull() {
        LedgerFixture f;
        f.ledger = {record(3, QStringLiteral("B"), 1300000,
                           {installment(1, 0, QStringLiteral("2024-04-05T10:00:00")),
                            installment(1, 1300000, QStringLiteral("2024-05-05T10:00:00"))})};
        f.pull();
        const auto first = f.installmentsOf(3);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).dueDate, QDateTime(QDate(2024, 4, 5), QTime(10, 0)));
        // The same list again leaves it (the later entry used to overwrite the first).
        f.later();
        f.pull();
        QCOMPARE(f.installmentsOf(3).at(0).toString(), first.at(0).toString());
    }

    void aRowTheServerDropsGoesButAnUnpushedOneStays() {
        LedgerFixture f;
        f.ledger = {record(10, QStringLiteral("B"), 10000), record(11, QStringLiteral("B"), 20000)};
        f.pull();
        const qint64 syncedAbsent = f.addLocal(QStringLiteral("B"), QStringLiteral("synced"), 50);
        const qint64 unpushed = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 51);
        const qint64 queued = f.addLocal(QStringLiteral("B"), QStringLiteral("queued"), 52);
        const qint64 otherCounterparty = f.addLocal(QStringLiteral("Z"), QStringLiteral("confirmed"), 53);

        // Record 11 was on the server with the status "pending"; once dropped it goes too.
        QJsonObject pendingOnServer = f.ledger.at(1).toObject();
        pendingOnServer.insert(QStringLiteral("status"), QStringLiteral("pending"));
        f.ledger = {f.ledger.at(0), pendingOnServer};
        f.later();
        f.pull();
        QVERIFY(f.transaction(11));
        f.ledger = {f.ledger.at(0)};
        f.later();
        f.pull();

        QVERIFY(f.transaction(10));
        QVERIFY(!f.transaction(11));
        QVERIFY(!f.transaction(syncedAbsent));
        QCOMPARE(f.installmentsOf(syncedAbsent).size(), 0);
        QCOMPARE(f.paymentsOf(syncedAbsent).size(), 0);
        for (qint64 kept : {unpushed, queued, otherCounterparty}) {
            QVERIFY2(f.transaction(kept), qPrintable(QString::number(kept)));
            QCOMPARE(f.installmentsOf(kept).size(), 1);
            QCOMPARE(f.paymentsOf(kept).size(), 1);
        }
    }

    void recordsOfTwoCounterpartiesWithOneLocalIdBothStay() {
        LedgerFixture f;
        const qint64 localOfA = f.addLocal(QStringLiteral("A"), QStringLiteral("synced"), 7);
        f.ledger = {record(7, QStringLiteral("A"), 10000), record(7, QStringLiteral("B"), 20000)};
        QCOMPARE(f.pull(), 2); // A's row changes, B's is new

        auto rows = f.transactions();
        QCOMPARE(rows.size(), 2);
        auto &identity = LedgerRecordIdentity::of(&f.db);
        const auto rowOfB = awaitTask(identity.findRow(7, QStringLiteral("B")));
        QVERIFY(rowOfB);
        QVERIFY(*rowOfB != localOfA);
        QCOMPARE(awaitTask(identity.findRow(7, QStringLiteral("A"))), std::optional<qint64>(localOfA));
        QCOMPARE(identity.serverLocalIdOf(*rowOfB), 7);
        QCOMPARE(rowOf(rows, localOfA)->amount, 1000.0);
        QCOMPARE(rowOf(rows, *rowOfB)->amount, 2000.0);
        QCOMPARE(rowOf(rows, *rowOfB)->counterpartyHash, QStringLiteral("B"));

        // Another pull finds both again instead of adding a third row.
        f.later();
        QCOMPARE(f.pull(), 0);
        QCOMPARE(f.transactions().size(), 2);
        QCOMPARE(f.installmentsOf(*rowOfB).size(), 1);

        // The server drops B's record 7 but still lists another of B's: only B's row 7 goes.
        f.ledger = {f.ledger.at(0), record(8, QStringLiteral("B"), 30000)};
        f.later();
        f.pull();
        rows = f.transactions();
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rowOf(rows, *rowOfB));
        QCOMPARE(rowOf(rows, localOfA)->counterpartyHash, QStringLiteral("A"));
        const auto eight = awaitTask(identity.findRow(8, QStringLiteral("B")));
        QVERIFY(eight && rowOf(rows, *eight));
        QCOMPARE(rowOf(rows, *eight)->amount, 3000.0);
        QCOMPARE(awaitTask(identity.findRow(7, QStringLiteral("B"))), std::nullopt);
    }

    void aSaleFiledUnderAnotherHashOfItsCustomerIsOneRow_data() {
        QTest::addColumn<QString>("status"); // the local row's status before the pull
        QTest::addColumn<bool>("alsoListedUnderTheNationalHash");
        QTest::newRow("synced") << QStringLiteral("synced") << false;
        QTest::newRow("pending") << QStringLiteral("pending") << false;
        // Control: the server holds a record of its own under the row's hash too.
        QTest::newRow("two records, one under each hash") << QStringLiteral("synced") << true;
    }
    // The seller keeps a customer under his national-id hash, with his user hash beside it;
    // the sale is pushed under the national-id hash and the server files it under the user
    // hash. The row that holds it is the record: one sale, one row, under the hash the server
    // files it by, on every pull; the server dropping it takes the row. A record of its own
    // under the national-id hash is another sale.
    void aSaleFiledUnderAnotherHashOfItsCustomerIsOneRow() {
        QFETCH(QString, status);
        QFETCH(bool, alsoListedUnderTheNationalHash);
        LedgerFixture f;
        const QString nationalHash = QStringLiteral("national-7");
        const QString userHash = QStringLiteral("user-7");
        awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(
            nationalHash, QStringLiteral("x"), QStringLiteral("buyer"), f.clock.now(), userHash)));
        const qint64 sale = f.addLocal(nationalHash, status, 1);
        f.ledger = {record(1, userHash, 1000)};
        if (alsoListedUnderTheNationalHash) f.ledger.append(record(1, nationalHash, 5000));
        f.pull();
        QList<LocalTransaction> rows = f.transactions();
        QCOMPARE(rows.size(), alsoListedUnderTheNationalHash ? 2 : 1);
        const auto held = awaitTask(LedgerRecordIdentity::of(&f.db).findRow(1, userHash));
        QVERIFY(held);
        if (!alsoListedUnderTheNationalHash) {
            QCOMPARE(*held, sale);
            QCOMPARE(rowOf(rows, sale)->counterpartyHash, userHash);
            QCOMPARE(f.installmentsOf(sale).size(), 1);
        } else {
            QCOMPARE(rowOf(rows, sale)->counterpartyHash, nationalHash);
            QCOMPARE(rowOf(rows, sale)->amount, 500.0);
        }

        f.later();
        f.pull();
        QCOMPARE(f.transactions().size(), rows.size());

        // Dropped by the server while it lists another sale of the customer's, the record's row
        // goes with it.
        f.ledger.replace(0, record(2, userHash, 3000));
        f.later();
        f.pull();
        QCOMPARE(f.transactions().size(), rows.size());
        QCOMPARE(awaitTask(LedgerRecordIdentity::of(&f.db).findRow(1, userHash)), std::nullopt);
        QVERIFY(!rowOf(f.transactions(), sale) || alsoListedUnderTheNationalHash);
        QVERIFY(awaitTask(LedgerRecordIdentity::of(&f.db).findRow(2, userHash)));
    }

    // A pull that came before the customer's user hash was known kept the sale filed under it
    // as a row of its own beside the save's: once the hash is known, the next pull leaves one
    // row for the one sale. A sale of his not pushed yet stays.
    void aRowLeftBesideItsRecordBeforeTheUserHashWasKnownGoes() {
        LedgerFixture f;
        const QString nationalHash = QStringLiteral("national-7");
        const QString userHash = QStringLiteral("user-7");
        const qint64 sale = f.addLocal(nationalHash, QStringLiteral("synced"), 1);
        const qint64 unpushed = f.addLocal(nationalHash, QStringLiteral("pending"), 2);
        f.ledger = {record(1, userHash, 1000)};
        f.pull();
        QCOMPARE(f.transactions().size(), 3);

        awaitTask(f.db.contactsDao().upsert(ContactsCompanion::insert(
            nationalHash, QStringLiteral("x"), QStringLiteral("buyer"), f.clock.now(), userHash)));
        f.later();
        f.pull();
        const QList<LocalTransaction> rows = f.transactions();
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rowOf(rows, sale));
        QVERIFY(rowOf(rows, unpushed));
        const auto held = awaitTask(LedgerRecordIdentity::of(&f.db).findRow(1, userHash));
        QVERIFY(held && rowOf(rows, *held));
        QCOMPARE(rowOf(rows, *held)->counterpartyHash, userHash);
    }

    // A pull of a list that changed nothing writes no row and tells no watcher; one that
    // changes a record writes that record's rows only.
    void anUnchangedPullWritesNothing() {
        LedgerFixture f;
        QJsonObject withEverything =
            record(1, QStringLiteral("B"), 20000,
                   {installment(1, 10000, QStringLiteral("2024-04-05T06:30:00Z"), QStringLiteral("declared")),
                    installment(2, 0, QStringLiteral("2024-05-05T10:00:00"), QStringLiteral("paid"))},
                   QStringLiteral("2024-03-05T06:30:00Z"));
        withEverything.insert(QStringLiteral("payments"), QJsonArray{payment(900, 1, 10000)});
        withEverything.insert(QStringLiteral("line_items"), QJsonArray{lineItem(2, 10000)});
        withEverything.insert(QStringLiteral("description"), QStringLiteral("اجاره"));
        withEverything.insert(QStringLiteral("created_by_hash"), QStringLiteral("S"));
        f.ledger = {withEverything, record(2, QStringLiteral("C"), 5000)};
        for (int i = 3; i <= 40; ++i) f.ledger.append(record(i, QStringLiteral("D"), 100 * i));
        QCOMPARE(f.pull(), 40);
        const QString before = f.dump();

        WriteCounter counter(f.db);
        const int rowsBefore = counter.rowsWritten();
        f.later();
        f.clock.advance(std::chrono::hours(30)); // a later day: "now" differs from the first pull
        QCOMPARE(f.pull(), 0);
        QCOMPARE(f.ledgerRequests(), 2);
        QCOMPARE(counter.rowsWritten(), rowsBefore);
        QCOMPARE(counter.notices, 0);
        QCOMPARE(f.dump(), before);

        // One record's status: its row alone.
        QJsonObject changed = f.ledger.at(20).toObject();
        changed.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        f.ledger.replace(20, changed);
        f.later();
        QCOMPARE(f.pull(), 1);
        QCOMPARE(counter.rowsWritten(), rowsBefore + 1);
        QCOMPARE(counter.notices, 1);

        // One payment more: that record's payments, nothing else.
        withEverything.insert(QStringLiteral("payments"), QJsonArray{payment(900, 1, 10000), payment(901, 2, 500)});
        f.ledger.replace(0, withEverything);
        f.later();
        QCOMPARE(f.pull(), 0);
        QCOMPARE(counter.rowsWritten(), rowsBefore + 1 + 3); // one deleted, two inserted
        QCOMPARE(counter.notices, 2);
        QCOMPARE(f.paymentsOf(1).size(), 2);
    }

    // A pull that finds the server's records as they were still undoes every local write to
    // them made since the last pull, whichever table it touched and however it was made.
    void aLocalWriteIsUndoneByTheNextUnchangedPull_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a transaction's status")
            << QStringLiteral("UPDATE local_transactions SET status = 'rejected' WHERE id = 1");
        QTest::newRow("a transaction's amount and description")
            << QStringLiteral("UPDATE local_transactions SET amount = 1, description = 'x' WHERE id = 7");
        QTest::newRow("a transaction deleted") << QStringLiteral("DELETE FROM local_transactions WHERE id = 3");
        QTest::newRow("an installment's status")
            << QStringLiteral("UPDATE local_installments SET status = 'pending' WHERE transaction_id = 1");
        QTest::newRow("an installment deleted")
            << QStringLiteral("DELETE FROM local_installments WHERE transaction_id = 1 AND installment_number = 2");
        QTest::newRow("an installment added")
            << QStringLiteral("INSERT INTO local_installments (transaction_id, installment_number, amount, due_date, "
                              "status) VALUES (2, 9, 1, 0, 'pending')");
        QTest::newRow("a payment changed")
            << QStringLiteral("UPDATE local_installment_payments SET amount = 1 WHERE transaction_id = 1");
        QTest::newRow("payments deleted")
            << QStringLiteral("DELETE FROM local_installment_payments WHERE transaction_id = 1");
        QTest::newRow("a table emptied at once") << QStringLiteral("DELETE FROM local_installments");
        QTest::newRow("everything wiped") << QString();
    }
    void aLocalWriteIsUndoneByTheNextUnchangedPull() {
        QFETCH(QString, sql);
        LedgerFixture f;
        QJsonObject withEverything =
            record(1, QStringLiteral("B"), 20000,
                   {installment(1, 10000, QStringLiteral("2024-04-05T06:30:00Z"), QStringLiteral("paid")),
                    installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"), QStringLiteral("pending"))});
        withEverything.insert(QStringLiteral("payments"), QJsonArray{payment(900, 1, 10000)});
        f.ledger = {withEverything};
        for (int i = 2; i <= 30; ++i)
            f.ledger.append(record(i, QStringLiteral("D"), 100 * i,
                                   {installment(1, 50 * i, QStringLiteral("2024-04-05T06:30:00Z"))}));
        QCOMPARE(f.pull(), 30);
        f.later();
        QCOMPARE(f.pull(), 0); // the same list: nothing to do
        const QString asTheServerHasIt = serverView(f);

        if (sql.isEmpty())
            awaitTask(f.db.wipeAllLocalUserData());
        else
            QVERIFY(f.db.customWrite(sql, {}, DbTable::LocalTransactions) > 0);
        QVERIFY(serverView(f) != asTheServerHasIt);
        f.later();
        f.pull();
        QCOMPARE(serverView(f), asTheServerHasIt);
        f.later();
        QCOMPARE(f.pull(), 0);
        QCOMPARE(serverView(f), asTheServerHasIt);
    }

    // The merge of a long list lets the event loop run every few milliseconds of its work,
    // and what it merged is told of once.
    void aLongMergeLetsTheEventLoopRun() {
        LedgerFixture f;
        f.ledger = bigLedger(10000);
        SteppedSliceClock slices;
        WriteCounter counter(f.db);
        QCOMPARE(awaitTask(f.service->pullAndMerge(), kLongMergeMs), 10000);
        QCOMPARE(counter.notices, 1);
        QVERIFY2(slices.largestGapMs() <= 50, QByteArray::number(slices.largestGapMs()));
        QCOMPARE(f.transactions().size(), 10000);
        QCOMPARE(f.installmentsOf(7777).size(), 1);

        // The same list again: read in slices too, nothing written.
        slices.gap = 0;
        f.later();
        QCOMPARE(awaitTask(f.service->pullAndMerge(), kLongMergeMs), 0);
        QCOMPARE(counter.notices, 1);
        QVERIFY2(slices.largestGapMs() <= 50, QByteArray::number(slices.largestGapMs()));
    }

    // A sale the user saves while a merge is between its slices is kept and readable, also
    // when its row takes a local id a later record of the list holds. Another account's
    // database merging at the same time (after a switch) gets its own rows only.
    void aSaleSavedBetweenSlicesStays() {
        LedgerFixture f;
        AppDatabase otherDb(AppDatabase::openConnection());
        auto otherUser = std::make_shared<std::optional<QString>>(QStringLiteral("S"));
        auto otherRole = std::make_shared<std::optional<QString>>(QStringLiteral("seller"));
        LedgerSyncService other(
            AccountWork(QString()), nullptr, &otherDb, f.client, nullptr, [otherUser] { return valueOf(otherUser); },
            [otherRole] { return valueOf(otherRole); });
        f.ledger = bigLedger(600);
        SteppedSliceClock slices;
        auto pulling = f.service->pullAndMerge();
        QVERIFY(partWay(f.db));
        const qint64 sale = f.addLocal(QStringLiteral("B1"), QStringLiteral("pending"), 590);
        // Readable at once, while the merge still has slices to go.
        QVERIFY(f.transaction(sale));
        QVERIFY(f.db.localTransactions().count() < 601);
        auto otherPull = other.pullAndMerge();
        QCOMPARE(awaitTask(std::move(pulling)), 600);
        QCOMPARE(awaitTask(std::move(otherPull)), 600);
        QVERIFY(f.transaction(sale));
        QCOMPARE(f.transaction(sale)->status, QStringLiteral("pending"));
        QCOMPARE(f.transaction(sale)->counterpartyHash, QStringLiteral("B1"));
        QCOMPARE(f.transactions().size(), 601);
        const auto record590 = awaitTask(LedgerRecordIdentity::of(&f.db).findRow(590, QStringLiteral("B40")));
        QVERIFY(record590 && *record590 != sale);
        QCOMPARE(otherDb.localTransactions().count(), qint64(600));
        QCOMPARE(awaitTask(otherDb.transactionsDao().getById(590))->counterpartyHash, QStringLiteral("B40"));
    }

    // A merge in its slices whose account is switched away (its database is then emptied) or
    // whose database closes stops at its next step: the emptied database stays empty, the
    // next account's database holds its own list only, and a pull waiting for the same
    // database's turn ends as well.
    void aMergeStopsWhenItsAccountOrDatabaseGoes_data() {
        QTest::addColumn<bool>("closes");
        QTest::newRow("account switched") << false;
        QTest::newRow("database closed") << true;
    }
    void aMergeStopsWhenItsAccountOrDatabaseGoes() {
        QFETCH(bool, closes);
        LedgerFixture f;
        auto mine = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        auto active = std::make_shared<std::optional<QString>>(QStringLiteral("S"));
        auto role = std::make_shared<std::optional<QString>>(QStringLiteral("seller"));
        LedgerSyncService first(
            AccountWork(QString()), nullptr, mine.get(), f.client, nullptr, [active] { return valueOf(active); },
            [role] { return valueOf(role); });
        LedgerSyncService next(
            AccountWork(QString()), nullptr, &f.db, f.client, nullptr, [active] { return valueOf(active); },
            [role] { return valueOf(role); });
        f.ledger = bigLedger(600);
        SteppedSliceClock slices;
        auto pulling = first.pullAndMerge();
        QVERIFY(partWay(*mine));
        first.invalidateLedgerCache();
        auto queued = first.pullAndMerge();

        f.ledger = {record(1, QStringLiteral("X"), 5000), record(2, QStringLiteral("Y"), 7000)};
        if (closes) {
            mine.reset();
        } else {
            *active = QStringLiteral("S2"); // as the switch does: the new account, then the old one emptied
            awaitTask(mine->wipeAllLocalUserData());
        }
        QCOMPARE(awaitTask(next.pullAndMerge()), 2);
        awaitTask(std::move(pulling));
        awaitTask(std::move(queued));
        if (!closes) {
            QCOMPARE(mine->localTransactions().count(), qint64(0));
            QCOMPARE(mine->localInstallments().count(), qint64(0));
        }
        QStringList counterparties;
        for (const auto &row : f.transactions()) counterparties.append(row.counterpartyHash);
        QCOMPARE(counterparties, (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
        QCOMPARE(f.db.localInstallments().count(), qint64(2));
    }

    // A pull that starts while another merges into the same database waits for it and then
    // merges its own, newer list: what changed meanwhile is not lost.
    void aPullDuringAMergeRunsAfterIt() {
        LedgerFixture f;
        f.ledger = bigLedger(600);
        SteppedSliceClock slices;
        auto running = f.service->pullAndMerge();
        QVERIFY(partWay(f.db));
        QJsonObject changed = f.ledger.at(599).toObject();
        changed.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        f.ledger.replace(599, changed);
        f.later();
        auto later = f.service->pullAndMerge();
        QCOMPARE(awaitTask(std::move(running)), 600);
        QCOMPARE(awaitTask(std::move(later)), 1);
        QCOMPARE(f.transaction(600)->status, QStringLiteral("confirmed"));
        QCOMPARE(f.ledgerRequests(), 2);
    }

    void changesAreCounted_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing") << QString() << QJsonValue() << 0;
        QTest::newRow("status") << QStringLiteral("status") << QJsonValue(QStringLiteral("confirmed")) << 1;
        QTest::newRow("amount") << QStringLiteral("amount_rials") << QJsonValue(12340.0) << 1;
        QTest::newRow("line items") << QStringLiteral("line_items") << QJsonValue(QJsonArray{lineItem(1, 10000)}) << 1;
        QTest::newRow("description") << QStringLiteral("description") << QJsonValue(QStringLiteral("اجاره")) << 1;
        // 06:30 UTC is 10:00 in Tehran: the same instant, only written differently.
        QTest::newRow("only the UTC flag")
            << QStringLiteral("transaction_date") << QJsonValue(QStringLiteral("2024-03-05T06:30:00Z")) << 0;
        QTest::newRow("the instant") << QStringLiteral("transaction_date")
                                     << QJsonValue(QStringLiteral("2024-03-05T10:00:00Z")) << 1;
        QTest::newRow("creator") << QStringLiteral("created_by_hash") << QJsonValue(QStringLiteral("S2")) << 0;
    }
    void changesAreCounted() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        LedgerFixture f;
        QJsonObject base = record(1, QStringLiteral("B"), 10000);
        base.insert(QStringLiteral("description"), QString());
        f.ledger = {base, record(2, QStringLiteral("B"), 5000)};
        QCOMPARE(f.pull(), 2);
        if (!key.isEmpty()) base.insert(key, value);
        f.ledger = {base, record(2, QStringLiteral("B"), 5000)};
        f.later();
        QCOMPARE(f.pull(), expected);
    }

    void paymentsFollowTheServer() {
        LedgerFixture f;
        QJsonObject withPayment =
            record(4, QStringLiteral("B"), 20000,
                   {installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"), QStringLiteral("declared")),
                    installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
        withPayment.insert(QStringLiteral("payments"), QJsonArray{payment(900, 1, 10000), payment(901, 1, 9000)});
        f.ledger = {withPayment};
        f.pull();
        auto payments = f.paymentsOf(4);
        QCOMPARE(payments.size(), 1); // one per installment number: the larger id
        QCOMPARE(payments.first().serverPaymentId, std::optional<qint64>(901));
        QCOMPARE(payments.first().paymentMethod, QStringLiteral("cash"));
        QCOMPARE(payments.first().attachmentFileIdsJson, QStringLiteral("[]"));
        QCOMPARE(f.installmentsOf(4).at(0).status, QStringLiteral("awaiting_approval"));

        withPayment.remove(QStringLiteral("payments"));
        f.ledger = {withPayment};
        f.later();
        f.pull();
        QCOMPARE(f.paymentsOf(4).size(), 0);
        QCOMPARE(f.installmentsOf(4).at(0).status, QStringLiteral("awaiting_approval")); // the server's own status
    }

    void aLargeLedgerIsMergedInOrder() {
        LedgerFixture f;
        for (int i = 1; i <= 1500; ++i)
            f.ledger.append(record(i, QStringLiteral("B%1").arg(i % 7), 10 * i,
                                   {installment(1, 4 * i, QStringLiteral("2024-04-05T10:00:00")),
                                    installment(2, 0, QStringLiteral("2024-05-05T10:00:00"))}));
        QCOMPARE(f.pull(), 1500);
        const auto rows = f.transactions();
        QCOMPARE(rows.size(), 1500);
        QCOMPARE(rows.at(1122).id, 1123);
        QCOMPARE(rows.at(1122).amount, 1123.0);
        QCOMPARE(rows.at(1122).counterpartyHash, QStringLiteral("B3"));
        const auto installments = f.installmentsOf(1123);
        QCOMPARE(installments.size(), 2);
        QCOMPARE(installments.at(0).amount, 449.2);
        QCOMPARE(installments.at(1).amount, 561.5);

        // One bad element anywhere fails the whole list.
        const QString before = f.dump();
        QJsonObject bad = f.ledger.at(1400).toObject();
        bad.insert(QStringLiteral("line_items"), QJsonArray{QStringLiteral("x")});
        f.ledger.replace(1400, bad);
        f.ledger.replace(3, record(4, QStringLiteral("B4"), 1));
        f.later();
        QCOMPARE(f.pull(), 0);
        QCOMPARE(f.dump(), before);
    }

    void pullsShareOneFetch() {
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B"), 10000)};
        f.pull();
        f.clock.advance(std::chrono::seconds(5));
        f.pull();
        QCOMPARE(f.ledgerRequests(), 1);
        f.clock.advance(std::chrono::seconds(10));
        f.pull();
        QCOMPARE(f.ledgerRequests(), 2);

        // A pull that starts while a fetch runs joins it.
        f.clock.advance(std::chrono::seconds(10));
        f.server.enqueue("GET", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), f.ledger}})
                             .after(std::chrono::seconds(2)));
        auto first = f.service->pullAndMerge();
        QVERIFY(processEventsUntil([&f] { return f.ledgerRequests() == 3; }));
        auto second = f.service->pullAndMerge();
        f.clock.advance(std::chrono::seconds(3));
        QCOMPARE(awaitTask(std::move(first)), 0);
        QCOMPARE(awaitTask(std::move(second)), 0);
        QCOMPARE(f.ledgerRequests(), 3);
    }

    // A pull whose list was asked for before a sale was pushed does not take the sale for a
    // record the server dropped, and the save's own forced pull asks the server afresh.
    void aSalePushedWhileAPullWaitsStays() {
        LedgerFixture f;
        f.server.on("POST", kLedgerPath, [&f](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            f.ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        f.ledger = {record(10, QStringLiteral("B"), 10000)};
        f.pull();
        f.later();

        // The list as it stands before the sale, answered only after it was pushed.
        f.server.enqueue("GET", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), f.ledger}})
                             .after(std::chrono::seconds(2)));
        auto stale = f.service->pullAndMerge();
        QVERIFY(processEventsUntil([&f] { return f.ledgerRequests() == 2; }));

        const qint64 sale = f.addLocal(QStringLiteral("B"), QStringLiteral("pending"), 11);
        Transaction tx;
        tx.type = TransactionType::credit;
        tx.amount = 1000;
        tx.counterpartyHash = QStringLiteral("B");
        tx.transactionDate = f.clock.now();
        QCOMPARE(awaitTask(f.service->pushTransaction(tx, sale)), LedgerSyncService::PushOutcome::pushed);
        auto forced = f.service->pullAndMerge();
        QVERIFY(processEventsUntil([&f] { return f.ledgerRequests() == 3; }));
        awaitTask(std::move(forced));
        QVERIFY(f.transaction(sale));

        f.clock.advance(std::chrono::seconds(3));
        awaitTask(std::move(stale));
        QVERIFY(f.transaction(sale));
        QCOMPARE(f.installmentsOf(sale).size(), 1);
        QVERIFY(f.transaction(10));
    }

    void aMalformedRecordLeavesTheTablesAsTheyWere() {
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B"), 10000)};
        f.pull();
        f.addLocal(QStringLiteral("B"), QStringLiteral("synced"), 40);
        const QString before = f.dump();

        QJsonObject bad = installment(1, 100, QStringLiteral("2024-04-05T10:00:00"));
        bad.insert(QStringLiteral("id"), QStringLiteral("x"));
        f.ledger = {record(1, QStringLiteral("B"), 99990), record(2, QStringLiteral("B"), 100, {bad})};
        f.later();
        QCOMPARE(f.pull(), 0);
        QCOMPARE(f.dump(), before);
    }

    void nothingHappensWithoutAUserOrAServer() {
        LedgerFixture f;
        f.ledger = {record(1, QStringLiteral("B"), 10000)};
        *f.userHash = std::nullopt;
        QCOMPARE(f.pull(), 0);
        QCOMPARE(f.ledgerRequests(), 0);

        *f.userHash = QStringLiteral("S");
        f.server.close();
        QCOMPARE(f.pull(), 0);
        QVERIFY(f.transactions().isEmpty());
    }

    void aBuyerSeesTheSellerAsCounterparty() {
        LedgerFixture f;
        *f.role = QStringLiteral("buyer");
        *f.userHash = QStringLiteral("B");
        QJsonObject noSeller = record(2, QStringLiteral("B"), 5000);
        noSeller.insert(QStringLiteral("seller_hash"), QString());
        f.ledger = {record(1, QStringLiteral("B"), 5000), noSeller, record(0, QStringLiteral("B"), 5000)};
        QCOMPARE(f.pull(), 1);
        const auto rows = f.transactions();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().counterpartyHash, QStringLiteral("S"));
    }
};

TESSARO_TEST(LedgerPullMergeTest)

#include "ledger_pull_merge_test.moc"
