/*
 * Drives TransactionDetailNotifier through its actions against a scripted server and checks what
 * it signals, sends and reads again. DetailFlowFixture counts the signals, and tests compare those
 * counts and the state's reads with values taken after open(). SwitchingDetailFixture adds a
 * second signed-in seller, so that a payment can be interrupted by a change of account at each
 * request. Time is the fixture's clock, which a test moves by hand to release a delayed answer.
 * The last tests follow the shown record on into the reminder and the printed documents.
 */
#include "features/seller/presentation/providers/transaction_detail_notifier.h"
#include "support/test_registry.h"
#include "sync/transaction_repo_fixture.h"

#include "core/account/account_work.h"
#include "core/database/contacts_dao.h"
#include "core/errors/error_texts.h"
#include "core/export/document_texts.h"
#include "core/export/professional_bill_pdf.h"
#include "documents/document_test_support.h"
#include "features/seller/presentation/transaction_detail_texts.h"
#include "support/account_switch_probe.h"

#include <QTest>

using namespace synctest;

namespace {

// Unscoped on purpose of use: the values travel through int columns and are compared with plain
// ints in the tests.
enum DetailFlowAction { flowConfirm, flowDispute, flowRequestDeletion, flowApproveDeletion, flowRejectDeletion };

// Returns the notifier's own task without awaiting it, so the caller decides when to wait, and the
// notifier must outlive that task. Rejection is the default branch, so a new action without a case
// of its own would run as a rejection.
QCoro::Task<void> runDetailFlowAction(TransactionDetailNotifier &flow, int action) {
    switch (action) {
    case flowConfirm: return flow.updateStatus(TransactionStatus::confirmed);
    case flowDispute: return flow.updateStatus(TransactionStatus::disputed);
    case flowRequestDeletion: return flow.requestDeletion();
    case flowApproveDeletion: return flow.approveDeletion();
    default: return flow.rejectDeletion();
    }
}

// Confirming and disputing post to the same path and differ only in the body's status, so a test
// that counts requests must also look at the body to tell them apart. The default branch has to
// match the one in runDetailFlowAction.
QString detailFlowPath(int action) {
    switch (action) {
    case flowConfirm:
    case flowDispute: return kMetadataPath;
    case flowRequestDeletion: return kLedgerPath + QStringLiteral("/31/request-deletion");
    case flowApproveDeletion: return kLedgerPath + QStringLiteral("/31/approve-deletion");
    default: return kLedgerPath + QStringLiteral("/31/reject-deletion");
    }
}

// The id is fixed at 31 and the buyer varies, which lets two records share an id. One installment
// carries the full amount, so the sum owed is the sale's amount until that installment is paid.
QJsonObject detailFlowRecord(const QString &buyer, qint64 rials, const QString &status,
                             const QString &createdBy = QStringLiteral("S")) {
    QJsonObject json =
        record(31, buyer, rials, QJsonArray{installment(1, rials, QStringLiteral("2024-03-01T08:00:00Z"))});
    // insert() replaces a key that is already there, so these two values hold whatever record()
    // put in.
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("created_by_hash"), createdBy);
    return json;
}

// The transaction page's flow over the ledger stand-in, without its page; it records every
// outcome the page would show.
struct DetailFlowFixture : RepoFixture {
    // The closure reads repo when the notifier asks for it. The RepoFixture base is built before
    // this member and destroyed after it, so the repository's owner is there for the notifier's
    // whole life.
    TransactionDetailNotifier flow{[this] { return std::shared_ptr<TransactionRepository>(repo); }};
    // notices and tints grow together: the tint at an index belongs to the notice at the same
    // index.
    QStringList notices;
    QList<QColor> tints;
    int leaves = 0;
    int statusSaves = 0;

    // Connected at construction and so before open(), which means that a notice from the very
    // first read is recorded too and would upset the exact comparisons in the tests.
    DetailFlowFixture() {
        QObject::connect(&flow, &TransactionDetailNotifier::notice, [this](const QString &text, const QColor &tint) {
            notices << text;
            tints << tint;
        });
        QObject::connect(&flow, &TransactionDetailNotifier::leave, [this] { ++leaves; });
        QObject::connect(&flow, &TransactionDetailNotifier::statusSaved, [this] { ++statusSaves; });
    }
    // Opens the page on (31, counterparty) and waits for its first read.
    void open(const QString &counterparty, bool sellerView) {
        // start() names the record and the viewer, and reload() then reads it, so the order
        // matters. The counterparty is passed unchanged for both views; only the viewer's own hash
        // changes, "S" for the seller and "B" for the buyer.
        flow.start(31, counterparty, std::nullopt, sellerView, sellerView ? QStringLiteral("S") : QStringLiteral("B"));
        awaitTask(flow.reload());
    }
    // Looks at the server's side of the data, not at the page's. Gives the first record of that
    // buyer, or an empty object, whose fields read as empty strings and so fail a comparison with
    // a real status.
    QJsonObject ledgerRecord(const QString &buyer) const {
        for (const QJsonValue &v : ledger)
            if (v.toObject().value(QStringLiteral("buyer_hash")).toString() == buyer) return v.toObject();
        return {};
    }
};

// The sellers "S" and "S2" signed in, "S" active; made before the ledger fixture, so that its
// ledger service is S's.
struct TwoSellersSignedIn {
    // Starts with a client of its own because the ledger fixture's client does not exist yet; that
    // one is attached later, in SwitchingDetailFixture's constructor.
    TwoSignedInAccounts accounts{QStringLiteral("S"), QStringLiteral("S2"), QStringLiteral("seller"),
                                 std::make_shared<HttpClient>(HttpClient::Options{})};
};

// The page's flow with each seller's repository as the registry gives it while that seller
// is active: bound to its account, every request passing the token stage.
struct SwitchingDetailFixture : TwoSellersSignedIn, RepoFixture {
    std::shared_ptr<LedgerSyncService> otherLedger;
    std::shared_ptr<TransactionRepositoryImpl> otherRepo;
    // Chosen afresh at each call: S's repository while S is current, S2's after a switch. A flow
    // that asked for the repository again halfway through a payment would thus get the other
    // seller's, which is what the payment test looks for.
    TransactionDetailNotifier flow{[this]() -> std::shared_ptr<TransactionRepository> {
        if (AccountWork(QStringLiteral("S")).isCurrent()) return repo;
        return otherRepo;
    }};

    SwitchingDetailFixture() {
        // Has to come before the first read below, since the payment test counts each request of
        // the fixture as sent by S.
        accounts.attach(*client);
        // Replaces the base fixture's repository with one bound to S. The ledger service is kept,
        // as it was made while S was active.
        repo = repositoryOf(AccountWork(QStringLiteral("S")), ledgerService);
        // S2's service shares the database and the client with S's, and its two closures answer
        // with S2's hash and role. Work done under the wrong account would therefore reach the
        // same server and be seen there.
        otherLedger = std::make_shared<LedgerSyncService>(
            AccountWork(QStringLiteral("S2")), nullptr, &db, client, nullptr,
            [] { return valueOf(std::make_shared<std::optional<QString>>(QStringLiteral("S2"))); },
            [] { return valueOf(std::make_shared<std::optional<QString>>(QStringLiteral("seller"))); });
        otherRepo = repositoryOf(AccountWork(QStringLiteral("S2")), otherLedger);
        ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, QStringLiteral("synced")));
        flow.start(31, QStringLiteral("B"), std::nullopt, true, QStringLiteral("S"));
        awaitTask(flow.reload());
    }
    // Runs while the members and both bases still exist, so calls that are finishing can still use
    // the repositories, the client and the accounts.
    ~SwitchingDetailFixture() { settleCalls(); }

    std::shared_ptr<TransactionRepositoryImpl> repositoryOf(const AccountWork &owner,
                                                            std::shared_ptr<LedgerSyncService> ledgerOfOwner) {
        // Both remote sources get the client bound to the owner, so the requests they send belong
        // to that account; the local sources share the one database.
        const std::shared_ptr<HttpClient> own = owner.client(client);
        return std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(own),
            std::make_shared<InstallmentsApi>(own), std::move(ledgerOfOwner), std::make_shared<ProductRepository>(&db),
            nullptr);
    }
    // Takes the time from the fixture's clock, so the draft does not depend on the machine's.
    InstallmentPaymentDraft draft() const {
        InstallmentPaymentDraft d;
        d.reference = QStringLiteral("77");
        d.paidAt = clock.now();
        return d;
    }
};

} // namespace

// The transaction page's flow against the stand-in server, without widgets.
class TransactionDetailFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { doctest::useAssets(); }

    // A value must have exactly its column's type, hence int(...) around the enum and 0u for a
    // tint. The statuses after the action are those of the second read, not those sent.
    void eachActionEndsAsThePageExpects_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<uint>("tint"); // 0: the usual look
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<int>("statusAfter"); // the status read again; -1 when the page left
        QTest::newRow("the seller confirms and leaves")
            << int(flowConfirm) << true << "synced" << TxDetailTexts::saved << 0u << true << -1;
        // Sends "disputed" but expects synced afterwards: the page shows what the ledger answers
        // and does not put its own request in place of it.
        QTest::newRow("the buyer disputes and reads again")
            << int(flowDispute) << false << "synced" << TxDetailTexts::saved << 0u << false
            << int(TransactionStatus::synced);
        QTest::newRow("the seller asks for a deletion")
            << int(flowRequestDeletion) << true << "confirmed" << TxDetailTexts::deletionRequested << 0xFFF59E0Bu
            << false << int(TransactionStatus::deletionRequested);
        // The record is gone for the page once this succeeds, so the page leaves and there is no
        // status to read again.
        QTest::newRow("the buyer approves the deletion") << int(flowApproveDeletion) << false << "deletion_requested"
                                                         << TxDetailTexts::deleted << 0xFFE74C3Cu << true << -1;
        QTest::newRow("the buyer rejects the deletion")
            << int(flowRejectDeletion) << false << "deletion_requested" << TxDetailTexts::deletionRejected
            << 0xFF22C55Eu << false << int(TransactionStatus::synced);
    }
    void eachActionEndsAsThePageExpects() {
        QFETCH(int, action);
        QFETCH(bool, seller);
        QFETCH(QString, status);
        QFETCH(QString, notice);
        QFETCH(uint, tint);
        QFETCH(bool, leaves);
        QFETCH(int, statusAfter);
        DetailFlowFixture f;
        // The record is created by the side that does not act: by "B" when the seller acts and by
        // "S" when the buyer does.
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, status, seller ? "B" : "S"));
        f.open(QStringLiteral("B"), seller);
        QVERIFY(f.flow.state().shown());
        // Taken after open(), so the first read is not counted as one caused by the action.
        const int readsBefore = f.flow.state().reads;

        awaitTask(runDetailFlowAction(f.flow, action));
        QCOMPARE(f.server.countOf(detailFlowPath(action), "POST"), 1);
        QCOMPARE(f.notices, QStringList{notice});
        // first() relies on the check above, which has already ended the test if there was no
        // notice. A tint of 0 stands for an invalid QColor, while 0xFF22C55E is compared as an
        // opaque colour.
        QCOMPARE(f.tints.first(), tint ? QColor::fromRgba(tint) : QColor());
        QCOMPARE(f.leaves, leaves ? 1 : 0);
        QVERIFY(f.flow.state().busy.isEmpty());
        // Both use the same path, so the status in the body shows which one was sent. The deletion
        // steps make no claim about statusSaves.
        if (action == flowConfirm || action == flowDispute) {
            QCOMPARE(f.statusSaves, 1);
            QCOMPARE(f.lastBodyTo(kMetadataPath).value(QStringLiteral("status")).toString(),
                     action == flowConfirm ? QStringLiteral("confirmed") : QStringLiteral("disputed"));
        }
        // A page that leaves must not read again, and one that stays reads exactly once more, so a
        // doubled reload fails here too.
        if (statusAfter < 0) {
            QCOMPARE(f.flow.state().reads, readsBefore);
        } else {
            QCOMPARE(f.flow.state().reads, readsBefore + 1);
            QCOMPARE(int(f.flow.state().shown()->status), statusAfter);
        }
    }

    void aRefusedActionIsANoticeAndKeepsThePage_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("notice");
        const QString refusal = QStringLiteral("این تراکنش دیگر قابل تغییر نیست");
        // The status 0 means that no answer is scripted, since nothing should reach the server in
        // this row.
        QTest::newRow("a confirmation while offline")
            << int(flowConfirm) << true << 0 << QString() << ErrorTexts::connection();
        QTest::newRow("a deletion request while the service is down")
            << int(flowRequestDeletion) << false << 503 << QString() << ErrorTexts::serviceUnavailable();
        // The server's own sentence is sent in the body, yet the generic text is expected: a
        // refusal's detail is not shown to the user.
        QTest::newRow("a rejection the server refuses")
            << int(flowRejectDeletion) << false << 409 << refusal << ErrorTexts::generic();
        QTest::newRow("a dispute the server fails")
            << int(flowDispute) << false << 502 << QString() << ErrorTexts::serviceUnavailable();
    }
    void aRefusedActionIsANoticeAndKeepsThePage() {
        QFETCH(int, action);
        QFETCH(bool, offline);
        QFETCH(int, httpStatus);
        QFETCH(QString, detail);
        QFETCH(QString, notice);
        DetailFlowFixture f;
        // Only the rejection is run as the buyer, on a record already waiting for deletion. The
        // other rows, the dispute included, run in the seller's view on a synced record.
        const bool buyerStep = action == flowRejectDeletion;
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, buyerStep ? "deletion_requested" : "synced", "B"));
        f.open(QStringLiteral("B"), !buyerStep);
        const int readsBefore = f.flow.state().reads;
        // Set after open(), because the page needs its first read to succeed; from here on only
        // the action meets the failure.
        if (offline) f.connectivity.setOffline();
        if (httpStatus) {
            QJsonObject body;
            if (!detail.isEmpty()) body.insert(QStringLiteral("detail"), detail);
            f.server.enqueue("POST", detailFlowPath(action), ScriptedResponse::json(body, httpStatus));
        }

        awaitTask(runDetailFlowAction(f.flow, action));
        QCOMPARE(f.notices, QStringList{notice});
        QCOMPARE(f.leaves, 0);
        QCOMPARE(f.statusSaves, 0);
        // No new read follows a failure, and the page keeps the record it had. An empty busy
        // afterwards means that its actions are not left blocked.
        QCOMPARE(f.flow.state().reads, readsBefore);
        QVERIFY(f.flow.state().busy.isEmpty());
        // Offline, the request is not sent at all. A failing answer is met once, so the action is
        // not repeated by itself.
        QCOMPARE(f.server.countOf(detailFlowPath(action), "POST"), offline ? 0 : 1);
    }

    // Leaving the page while an answer is on its way: the answer changes nothing.
    void aLateAnswerAfterLeavingChangesNothing_data() {
        QTest::addColumn<bool>("read");
        QTest::newRow("a deletion request") << false;
        QTest::newRow("a read") << true;
    }
    void aLateAnswerAfterLeavingChangesNothing() {
        QFETCH(bool, read);
        DetailFlowFixture f;
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, QStringLiteral("confirmed")));
        f.open(QStringLiteral("B"), true);
        // A copy and not a reference, so it still holds the old record and count if the notifier
        // changes its state later.
        const TransactionDetailState before = f.flow.state();
        const QString path = read ? kLedgerPath + QStringLiteral("/31") : detailFlowPath(flowRequestDeletion);
        const QByteArray method = read ? "GET" : "POST";
        const int sent = f.server.countOf(path, method);
        // Counted apart from sent, because both rows check the reads at the end: the read row adds
        // its own request, the deletion row none.
        const int readsSent = f.server.countOf(kLedgerPath + QStringLiteral("/31"), "GET");
        // The amount differs from the 50000 on the page, so an answer taken in by mistake would
        // show in the comparison of the records.
        QJsonObject later = detailFlowRecord(QStringLiteral("B"), 70000, QStringLiteral("confirmed"));
        f.server.enqueue(
            method, path,
            ScriptedResponse::json(read ? QJsonObject{{QStringLiteral("transaction"), later}} : QJsonObject{})
                .after(std::chrono::seconds(1)));

        // Started but not awaited. The wait for the server's count puts dispose() in the gap
        // between the request's arrival and its answer, which is the case under test.
        QCoro::Task<void> running = read ? f.flow.reload() : f.flow.requestDeletion();
        QVERIFY(processEventsUntil([&] { return f.server.countOf(path, method) == sent + 1; }));
        f.flow.dispose();
        // Two seconds pass the answer's delay of one, so it is delivered now. Awaiting the task
        // then lets everything after the answer run before the checks; without it they could pass
        // too early.
        f.clock.advance(std::chrono::seconds(2));
        awaitTask(std::move(running));
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.leaves, 0);
        QCOMPARE(f.flow.state().reads, before.reads);
        QCOMPARE(f.flow.state().shown(), before.shown());
        // Nothing is read again for a page that is gone.
        QCOMPARE(f.server.countOf(kLedgerPath + QStringLiteral("/31"), "GET"), read ? readsSent + 1 : readsSent);
    }

    // Two counterparties share the local id 31: the page of B's record reads, changes and
    // pays B's record only.
    void theRecordKeyIsRespected() {
        DetailFlowFixture f;
        // A's record stands first, so a lookup by id alone would find it and show 1100 in place of
        // B's 5000. The page's amount is a tenth of the ledger's.
        f.ledger.append(detailFlowRecord(QStringLiteral("A"), 11000, QStringLiteral("confirmed")));
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, QStringLiteral("confirmed")));
        f.open(QStringLiteral("B"), true);
        QCOMPARE(f.flow.state().shown()->amount, 50000.0 / 10);
        QCOMPARE(f.flow.state().shownKey(), LedgerKey(31, QStringLiteral("B")));

        awaitTask(f.flow.requestDeletion());
        QCOMPARE(f.notices, QStringList{TxDetailTexts::deletionRequested});
        // Both records are checked on the server: B's has changed and A's, with the same id, has
        // not.
        QCOMPARE(f.ledgerRecord(QStringLiteral("B")).value(QStringLiteral("status")).toString(),
                 QStringLiteral("deletion_requested"));
        QCOMPARE(f.ledgerRecord(QStringLiteral("A")).value(QStringLiteral("status")).toString(),
                 QStringLiteral("confirmed"));

        InstallmentPaymentDraft draft;
        draft.reference = QStringLiteral("77");
        draft.paidAt = f.clock.now();
        awaitTask(f.flow.recordPayment(draft, 1));
        // The payment must name both halves of the key, because the id 31 alone fits either
        // record.
        const QJsonObject body = f.lastBodyTo(kPaymentPath);
        QCOMPARE(body.value(QStringLiteral("counterparty_hash")).toString(), QStringLiteral("B"));
        QCOMPARE(body.value(QStringLiteral("local_id")).toInteger(), 31);
        QVERIFY(f.ledgerRecord(QStringLiteral("A")).value(QStringLiteral("payments")).toArray().isEmpty());
        QCOMPARE(f.ledgerRecord(QStringLiteral("B")).value(QStringLiteral("payments")).toArray().size(), 1);
    }

    // The payment sheet of S's page is confirmed after S2 became active (n = 0), or S2
    // becomes active while the recording waits for its n-th answer: nothing is recorded
    // under S2 (its repository is never used), nothing more leaves, and the sheet is told
    // the payment failed. The recording waits for the answers up to the payment's own (what
    // follows the payment goes on after it): a switch asked while the payment itself is on
    // its way takes effect before its answer is read, and the sheet is told of the switch,
    // or after, and the payment the server took for S is recorded for S; either way it goes
    // once, and nothing as S2.
    void aPaymentStaysWithThePagesAccount() {
        // The number of requests up to and including the payment, found by a run without a switch.
        // If the payment were the third request, waits would be 3 and the loop would try 0, 1, 2
        // and 3. It is measured so that the test follows the flow if a request is added before the
        // payment.
        int waits = 0;
        {
            // The block ends this fixture before the loop signs the same two accounts in again, as
            // AccountManager is a single shared instance.
            SwitchingDetailFixture f;
            const qsizetype before = f.server.requests().size();
            awaitTask(f.flow.recordPayment(f.draft(), 1));
            const QList<RecordedRequest> sent = f.server.requests().mid(before);
            for (qsizetype i = 0; i < sent.size() && waits == 0; ++i)
                if (sent.at(i).path == kPaymentPath) waits = int(i + 1);
            QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
            // Without a switch, all requests are S's; this also shows that sentAs recognises them,
            // which the empty list for S2 below depends on.
            QCOMPARE(TwoSignedInAccounts::sentAs(f.server, QStringLiteral("S")).size(), f.server.requests().size());
        }
        // At least one request has to come before the payment, or the loop would have no case of a
        // switch between two requests.
        QVERIFY(waits >= 2);
        for (int n = 0; n <= waits; ++n) {
            SwitchingDetailFixture f;
            const qsizetype before = f.server.requests().size();
            // Declared outside the branches so that it stays until the end of the round, and after
            // f so that it goes before the server it refers to.
            std::unique_ptr<SwitchAtRequest> at;
            // Here the switch is complete before the payment starts; in the other rounds it
            // happens during the n-th request.
            if (n == 0)
                awaitTask(AccountManager::instance().switchTo(QStringLiteral("S2")));
            else
                at = std::make_unique<SwitchAtRequest>(f.server, QStringLiteral("S2"), n);
            bool failed = false;
            try {
                awaitTask(f.flow.recordPayment(f.draft(), 1));
            } catch (const AccountChangedError &error) {
                // Being thrown is not enough: the error must name S, the page's account. An error
                // of another type is not caught here and fails the test.
                failed = error.account() == QStringLiteral("S");
            }
            const QString where = QStringLiteral("switch during %1: ").arg(n);
            const QList<RecordedRequest> asOther = TwoSignedInAccounts::sentAs(f.server, QStringLiteral("S2"));
            // value(0) gives a default request for an empty list, so the message can be built when
            // nothing went out as S2.
            QVERIFY2(asOther.isEmpty(), qPrintable(where + asOther.value(0).path + QStringLiteral(" went out as S2")));
            // With the switch during the payment itself, both endings are right, so failed is left
            // unchecked and only the single sending counts.
            if (n == waits) {
                QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
                continue;
            }
            // Exactly n requests may have left: with n = 2 the second is the last one, and with n
            // = 0 there is none.
            QVERIFY2(f.server.requests().size() - before == n, qPrintable(where + QStringLiteral("requests after it")));
            QVERIFY2(failed, qPrintable(where + QStringLiteral("the sheet was told the payment was saved")));
        }
    }

    // The reminder asks the server afresh: something owed opens the sheet on it, nothing
    // owed reads the page again instead.
    void theReminderFollowsAFreshRead_data() {
        QTest::addColumn<QString>("installmentStatus");
        QTest::addColumn<bool>("ready");
        QTest::newRow("still owed") << "" << true;
        QTest::newRow("paid meanwhile") << "paid" << false;
    }
    void theReminderFollowsAFreshRead() {
        QFETCH(QString, installmentStatus);
        QFETCH(bool, ready);
        DetailFlowFixture f;
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, QStringLiteral("confirmed")));
        f.open(QStringLiteral("B"), true);
        // Checked before the ledger changes, so in both rows the page starts out believing that
        // something is owed.
        QVERIFY(offersSmsReminder(*f.flow.state().shown()));
        // Changes the server's record only. The page still holds the old one, so the two rows can
        // differ only if the reminder reads afresh.
        f.ledger.replace(0, RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, installmentStatus));
        QList<double> amounts;
        QObject::connect(&f.flow, &TransactionDetailNotifier::smsReminderReady,
                         [&amounts](const Transaction &, double amount, const QDateTime &) { amounts << amount; });
        const int readsBefore = f.flow.state().reads;
        awaitTask(f.flow.prepareSmsReminder());
        // The one installment of 50000 is the whole debt and arrives as 5000. When it has been
        // paid the signal must not come at all.
        QCOMPARE(amounts, ready ? QList<double>{5000} : QList<double>{});
        // The reminder's own fresh read does not count in reads; the count rises only when the
        // page is read again because nothing is owed.
        QCOMPARE(f.flow.state().reads, ready ? readsBefore : readsBefore + 1);
    }

    // The page's record, whichever list opened it (the transactions hub, the customer page),
    // names the buyer by his contact as the lists do: the invoice and the receipt made of it
    // print his name, and "customer" only for a contact without a usable one.
    void theDocumentsNameTheBuyer_data() {
        QTest::addColumn<QString>("contactHash");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<QString>("printed");
        const QString ali = QStringLiteral("علی رضایی");
        // The three rows cover a contact kept under another key than the buyer's hash, a name with
        // spaces around it that are not printed, and a name that counts as none.
        QTest::newRow("kept under his national-id hash") << "nid-B" << ali << ali;
        QTest::newRow("kept under his hash") << "B" << QStringLiteral("  علی رضایی ") << ali;
        QTest::newRow("a placeholder name") << "nid-B" << QStringLiteral("کاربر") << DocumentTexts::defaultBuyer();
    }
    void theDocumentsNameTheBuyer() {
        QFETCH(QString, contactHash);
        QFETCH(QString, contactName);
        QFETCH(QString, printed);
        DetailFlowFixture f;
        auto contact =
            ContactsCompanion::insert(contactHash, contactName, QStringLiteral("buyer"), QDateTime::currentDateTime());
        // This links the contact to the buyer of the record; in the "nid-B" rows the contact's own
        // key does not match the record's "B". The contact is stored before open(), so the page's
        // first read can find the name.
        contact.userHash = std::optional<QString>(QStringLiteral("B"));
        awaitTask(f.db.contactsDao().upsert(contact));
        f.ledger.append(detailFlowRecord(QStringLiteral("B"), 50000, QStringLiteral("confirmed")));
        f.open(QStringLiteral("B"), true);
        const std::optional<Transaction> tx = f.flow.state().shown();
        QVERIFY(tx);
        // A record without a name counts as the default word, which is how the placeholder row
        // passes whether the name is missing or already replaced.
        QCOMPARE(tx->counterpartyName.value_or(DocumentTexts::defaultBuyer()), printed);
        for (const QString &title : {DocumentTexts::invoiceTitle(), DocumentTexts::receiptTitle()}) {
            const QByteArray pdf =
                awaitTask(ProfessionalBillPdf::buildBytes(QStringLiteral("0499370899"), QStringLiteral("09351112233"),
                                                          title, QStringLiteral("فروشگاه"), std::nullopt, *tx));
            // Written before the checks, so a failing document can still be opened. The row's tag
            // and the title keep the names apart.
            doctest::dump(QStringLiteral("named_%1_%2.pdf").arg(QTest::currentDataTag()).arg(title), pdf);
            // The document's text and the expected name both go through squeezed(), so they are
            // compared in the same form.
            const QString text = doctest::squeezed(doctest::extractedText(pdf));
            QVERIFY2(text.contains(doctest::squeezed(printed)), qPrintable(text));
            // A document that prints the name must not carry the default word as well. The
            // placeholder row is left out because that word is what it expects.
            if (printed != DocumentTexts::defaultBuyer())
                QVERIFY2(!text.contains(DocumentTexts::defaultBuyer()), qPrintable(text));
        }
    }
};

TESSARO_TEST(TransactionDetailFlowTest)
#include "transaction_detail_flow_test.moc"
