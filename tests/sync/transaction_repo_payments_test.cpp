// The transaction repository's installment payments, the wallet's schedule rows that
// follow the ledger, and the reads and totals of the dashboards.

#include "core/account/unsent_work_guard.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/network_error.h"
#include "core/sync/ledger_record_identity.h"
#include "support/test_registry.h"
#include "transaction_repo_fixture.h"

#include <QTest>

using namespace synctest;

namespace {

// The local payments of the row that holds sale 8 of "B" (none without such a row).
QList<LocalInstallmentPayment> paymentsOfSaleEight(RepoFixture &f) {
    const std::optional<qint64> row = awaitTask(LedgerRecordIdentity::of(&f.db).findRow(8, QStringLiteral("B")));
    return row ? f.paymentsOf(*row) : QList<LocalInstallmentPayment>();
}

InstallmentPaymentDraft cashPayment() {
    InstallmentPaymentDraft draft;
    draft.method = PaymentMethod::cash;
    draft.reference = QStringLiteral("R-1");
    draft.paidAt = QDateTime(QDate(2024, 3, 10), QTime(9, 0));
    draft.note = QStringLiteral("نقد");
    return draft;
}

// A server record of buyer "B" whose first installment the buyer declared as paid.
QJsonObject declaredByBuyer(qint64 localId) {
    QJsonObject json =
        record(localId, QStringLiteral("B"), 20000,
               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"), QStringLiteral("declared")),
                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
    QJsonObject paid = payment(5, 1, 10000);
    paid.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
    json.insert(QStringLiteral("payments"), QJsonArray{paid});
    return json;
}

Installment numbered(qint64 transactionId, int number) {
    Installment i;
    i.transactionId = transactionId;
    i.number = number;
    i.status = InstallmentStatus::awaitingApproval;
    return i;
}

// Awaits a payment's recording; what it failed with, or nothing.
std::exception_ptr awaitPaymentFailure(QCoro::Task<void> recording) {
    try {
        awaitTask(std::move(recording));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

class TransactionRepoPaymentsTest : public QObject {
    Q_OBJECT
private slots:
    void paymentOnATransactionTheServerLacks() {
        RepoFixture f;
        const QDateTime now = f.clock.now();
        const qint64 id = f.db.localTransactions().insert(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 333.33, QStringLiteral("B"), now, now, now));
        const qint64 installmentId =
            f.db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 1, 333.33, now.addDays(30)));
        f.addSchedule(QStringLiteral("B"), id, 1, QStringLiteral("pending"));

        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(id, QStringLiteral("B"))));
        const QStringList posts = f.posts();
        QCOMPARE(posts, (QStringList{kLedgerPath, kPaymentPath, kSchedulesPath + QStringLiteral("/1/declare")}));
        // The detail was asked before the push, the ledger pulled after the declaration.
        const QStringList trail = f.trail();
        QVERIFY(trail.indexOf(QStringLiteral("GET %1/%2").arg(kLedgerPath).arg(id)) <
                trail.indexOf(QStringLiteral("POST ") + kLedgerPath));
        QCOMPARE(trail.last(), QStringLiteral("GET ") + kLedgerPath);
        const QJsonObject sent = f.lastBodyTo(kPaymentPath);
        QCOMPARE(sent.value(QStringLiteral("amount_rials")).toInteger(), 3333);
        QCOMPARE(sent.value(QStringLiteral("payment_method")).toString(), QStringLiteral("cash"));
        QCOMPARE(sent.value(QStringLiteral("tracking_number")).toString(), QStringLiteral("R-1"));

        const QList<LocalInstallmentPayment> stored = f.paymentsOf(id);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].serverPaymentId, std::optional<qint64>(70));
        QCOMPARE(stored[0].trackingNumber, QStringLiteral("SRV-R-1"));
        QCOMPARE(stored[0].recordedByRole, QStringLiteral("seller"));
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), QStringLiteral("declared"));
        Q_UNUSED(installmentId)
    }

    // The wallet's schedule follows the ledger's state after a recorded payment: awaiting
    // approval there, declared on the wallet; already paid there, declared and confirmed.
    void aRecordedPaymentIsMirroredOnTheWallet_data() {
        QTest::addColumn<QString>("ledgerStatus");
        QTest::addColumn<QString>("walletStatus");
        QTest::newRow("awaiting approval") << QStringLiteral("declared") << QStringLiteral("declared");
        QTest::newRow("paid at once") << QStringLiteral("confirmed") << QStringLiteral("confirmed");
    }
    void aRecordedPaymentIsMirroredOnTheWallet() {
        QFETCH(QString, ledgerStatus);
        QFETCH(QString, walletStatus);
        RepoFixture f;
        f.recordedPaymentStatus = ledgerStatus;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))}));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("pending"));
        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), walletStatus);
    }

    // A payment request whose answer was lost (the server took it, then the connection closed,
    // the answer came cut or a gateway gave its own 504 page in its place) is never sent a
    // second time: the server's copy of the transaction tells whether it holds the payment,
    // at once or, when that copy could not be read, before the next recording of the
    // installment sends anything.
    void aPaymentWhoseAnswerWasLostIsSentOnce_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("copyUnreadable");
        QTest::newRow("closed before the answer") << int(ServerFault::closeBeforeAnswer) << false;
        QTest::newRow("answer cut halfway") << int(ServerFault::closeMidBody) << false;
        QTest::newRow("a gateway's 504 page") << int(ServerFault::gatewayTimeout) << false;
        QTest::newRow("closed, the copy unreadable, then a retry") << int(ServerFault::closeBeforeAnswer) << true;
    }
    void aPaymentWhoseAnswerWasLostIsSentOnce() {
        QFETCH(int, fault);
        QFETCH(bool, copyUnreadable);
        RepoFixture f;
        const auto stored = [&f] {
            const std::optional<qint64> row =
                awaitTask(LedgerRecordIdentity::of(&f.db).findRow(8, QStringLiteral("B")));
            return row ? f.paymentsOf(*row) : QList<LocalInstallmentPayment>();
        };
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))}));
        f.server.injectFault(ServerFault(fault), "POST", kPaymentPath, 1);
        if (copyUnreadable) {
            // The copies read before the payment go through; the one read after the loss fails.
            QObject::connect(&f.server, &StandInServer::requestReceived, &f.server, [&f](const RecordedRequest &r) {
                if (r.path == kPaymentPath)
                    f.server.injectFault(ServerFault::internalError, "GET", kLedgerPath + QStringLiteral("/*"), 1);
            });
            const std::exception_ptr failure = awaitPaymentFailure(
                f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
            QCOMPARE(mutationErrorMessage(failure), ErrorTexts::paymentMayBeRecorded());
            QCOMPARE(stored().size(), 0);
        }
        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        // The payment the server holds is the one kept.
        const QList<LocalInstallmentPayment> kept = stored();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].serverPaymentId, std::optional<qint64>(70));
    }

    // The buyer acknowledged the sale, and its second installment is paid. A payment is
    // recorded on the first one, and the read that makes sure the server holds the sale fails
    // once: the user gets the server's error, and nothing is sent, neither the sale again
    // (which this server, like the demo server, would take as a replacement without its
    // status and payments) nor the payment. Recorded again, the payment goes once, and the
    // sale keeps its status and the other installment's payment, on the server and here.
    void aPaymentOnASaleWhoseCopyCannotBeReadSendsNothing() {
        RepoFixture f;
        f.server.on("POST", kLedgerPath, [&f](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            const qsizetype at = f.recordAt(pushed.value(QStringLiteral("local_id")).toInteger(),
                                            pushed.value(QStringLiteral("buyer_hash")).toString());
            if (at >= 0)
                f.ledger.replace(at, pushed);
            else
                f.ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        QJsonObject sale = record(
            8, QStringLiteral("B"), 20000,
            QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                       installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"), QStringLiteral("confirmed"))});
        sale.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        QJsonObject paid = payment(5, 2, 10000);
        paid.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        sale.insert(QStringLiteral("payments"), QJsonArray{paid});
        f.ledger.append(sale);
        awaitTask(f.ledgerService->pullAndMerge());
        const auto row = [&f] { return awaitTask(LedgerRecordIdentity::of(&f.db).findRow(8, QStringLiteral("B"))); };
        QVERIFY(row());
        const auto heldIntact = [&f] {
            const QJsonObject held = f.ledger.at(0).toObject();
            const QJsonArray payments = held.value(QStringLiteral("payments")).toArray();
            return held.value(QStringLiteral("status")).toString() == QLatin1String("confirmed") &&
                   !payments.isEmpty() && payments.at(0).toObject().value(QStringLiteral("id")).toInteger() == 5;
        };
        const auto secondInstallmentPaid = [&f, &row] {
            for (const LocalInstallmentPayment &p : f.paymentsOf(*row()))
                if (p.installmentNumber == 2 && p.serverPaymentId == std::optional<qint64>(5)) return true;
            return false;
        };
        QVERIFY(secondInstallmentPaid());

        // The read of the sale fails once.
        const QString copyPath = kLedgerPath + QStringLiteral("/8");
        f.server.injectFault(ServerFault::internalError, "GET", copyPath, 1);
        std::optional<int> status;
        try {
            awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        } catch (const NetworkError &error) {
            status = error.statusCode();
        }
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 0);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QCOMPARE(status, std::optional<int>(500));
        QVERIFY(heldIntact());
        QCOMPARE(f.transaction(*row())->status, QStringLiteral("confirmed"));
        QVERIFY(secondInstallmentPaid());

        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 0);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QVERIFY(heldIntact());
        QCOMPARE(f.transaction(*row())->status, QStringLiteral("confirmed"));
        QVERIFY(secondInstallmentPaid());
    }

    // Every seller's first sale has local id 1: the buyer's payment on the installment he
    // opened goes to that seller's sale and is kept on that sale's row, never the other's.
    void aBuyerWithTwoSellersRecordsOnTheSaleHeOpened() {
        RepoFixture f;
        *f.userHash = QStringLiteral("B");
        *f.role = QStringLiteral("buyer");
        for (const auto &[seller, rials] : {std::pair{QStringLiteral("S1"), 10000}, {QStringLiteral("S2"), 20000}}) {
            QJsonObject sale = record(1, QStringLiteral("B"), rials,
                                      QJsonArray{installment(1, rials, QStringLiteral("2024-04-05T10:00:00"))});
            sale.insert(QStringLiteral("seller_hash"), seller);
            f.ledger.append(sale);
        }
        awaitTask(f.ledgerService->pullAndMerge());
        LedgerRecordIdentity &identity = LedgerRecordIdentity::of(&f.db);
        const std::optional<qint64> first = awaitTask(identity.findRow(1, QStringLiteral("S1")));
        const std::optional<qint64> second = awaitTask(identity.findRow(1, QStringLiteral("S2")));
        QVERIFY(first && second && *first != *second);

        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(1, QStringLiteral("S2"))));

        const QJsonObject sent = f.lastBodyTo(kPaymentPath);
        QCOMPARE(sent.value(QStringLiteral("counterparty_hash")).toString(), QStringLiteral("S2"));
        QCOMPARE(sent.value(QStringLiteral("local_id")).toInteger(), 1);
        QCOMPARE(sent.value(QStringLiteral("amount_rials")).toInteger(), 20000);
        QVERIFY(f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().isEmpty());
        QCOMPARE(f.ledger.at(1).toObject().value(QStringLiteral("payments")).toArray().size(), 1);
        QVERIFY(f.paymentsOf(*first).isEmpty());
        QCOMPARE(f.paymentsOf(*second).size(), 1);
        QCOMPARE(f.paymentsOf(*second).at(0).amount, 2000.0);
    }

    void unknownAmountSendsNothing() {
        RepoFixture f;
        const QDateTime now = f.clock.now();
        const qint64 id = f.db.localTransactions().insert(
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), 0, QStringLiteral("B"), now, now, now));
        f.db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 1, 0, now));
        f.db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 2, 0, now));
        QCOMPARE(stateErrorOf(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(id, QStringLiteral("B")))),
                 QStringLiteral("installment_amount_unknown"));
        QVERIFY(f.posts().isEmpty());
        QVERIFY(f.paymentsOf(id).isEmpty());
        QCOMPARE(stateErrorOf(f.repo->recordInstallmentPayment(cashPayment(), 9, LedgerKey(id, QStringLiteral("B")))),
                 QStringLiteral("installment_not_found"));
        QCOMPARE(stateErrorOf(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(999, QStringLiteral("B")))),
                 QStringLiteral("transaction_not_found"));
    }

    // The installment had two payments by the seller before, both refused; a new one's answer
    // is lost and the server took nothing. The seller is told it may have been recorded (a
    // read right after the loss is not the server's word that it will not be); the next
    // recording reads the server's copy first and, the payment still not there, stops to ask
    // before sending, nothing sent. Told of the risk of paying twice and sending all the same,
    // it goes once more; neither earlier payment is taken for it (they are compared one by
    // one, not one per installment).
    void aLostPaymentIsSentAgainOnlyWhenTheUserAsks_data() {
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("closed before the answer") << false;
        QTest::newRow("no answer in time") << true;
    }
    void aLostPaymentIsSentAgainOnlyWhenTheUserAsks() {
        QFETCH(bool, timedOut);
        RepoFixture f;
        QJsonObject sale = record(8, QStringLiteral("B"), 20000,
                                  QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                             installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
        QJsonArray refused;
        for (const qint64 id : {5, 6}) {
            QJsonObject earlier = payment(id, 1, 10000);
            earlier.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
            refused.append(earlier);
        }
        sale.insert(QStringLiteral("payments"), refused);
        f.ledger.append(sale);
        // The server keeps nothing of this payment, and its answer never arrives.
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        if (timedOut)
            lost = ScriptedResponse::silence();
        else
            lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        const auto heldOnServer = [&f] {
            return f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size();
        };

        auto recording = f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B")));
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kPaymentPath, "POST") == 1; }));
        if (timedOut) {
            QVERIFY(processEventsUntil([&f] { return f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
            f.clock.advance(std::chrono::seconds(30));
        }
        const std::exception_ptr failure = awaitPaymentFailure(std::move(recording));
        QCOMPARE(mutationErrorMessage(failure), ErrorTexts::paymentMayBeRecorded());
        QCOMPARE(heldOnServer(), 2);

        const std::exception_ptr asked =
            awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QVERIFY(asksToSendPaymentAgain(asked));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        InstallmentPaymentDraft again = cashPayment();
        again.sendAgainConfirmed = true;
        awaitTask(f.repo->recordInstallmentPayment(again, 1, LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
        QCOMPARE(heldOnServer(), 3);
    }

    // A sending again that the server refuses says nothing of the earlier one whose answer was
    // lost: that one is still looked for first, and when it lands late it is the payment, with
    // nothing sent again.
    void aRefusedSendingAgainKeepsTheEarlierOneUnknown() {
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))}));
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        f.server.enqueue("POST", kPaymentPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}, 500));
        const LedgerKey key(8, QStringLiteral("B"));
        const std::exception_ptr first = awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key));
        QCOMPARE(mutationErrorMessage(first), ErrorTexts::paymentMayBeRecorded());
        InstallmentPaymentDraft again = cashPayment();
        again.sendAgainConfirmed = true;
        const std::exception_ptr refused = awaitPaymentFailure(f.repo->recordInstallmentPayment(again, 1, key));
        QVERIFY(refused);
        QVERIFY(!asksToSendPaymentAgain(refused));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);

        // The first sending lands now, awaiting the buyer's approval.
        QJsonObject sale = f.ledger.at(0).toObject();
        QJsonObject landed = payment(7, 1, 10000);
        landed.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        sale.insert(QStringLiteral("payments"), QJsonArray{landed});
        f.ledger.replace(0, RepoFixture::withInstallmentStatus(sale, 1, QStringLiteral("declared")));
        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, key));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
    }

    // The registry builds the repository anew whenever what it watches changes (an account
    // switched away from and back to): a payment whose answer was lost stays unknown for the
    // account's next repository too, which reads the copy again and asks before sending.
    void aLostPaymentStaysUnknownForTheAccountsNextRepository() {
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        const LedgerKey key(8, QStringLiteral("B"));
        const std::exception_ptr first = awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key));
        QCOMPARE(mutationErrorMessage(first), ErrorTexts::paymentMayBeRecorded());

        f.repo = std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&f.db, nullptr), std::make_shared<SellerRemoteDataSource>(f.client),
            std::make_shared<InstallmentsApi>(f.client), f.ledgerService, std::make_shared<ProductRepository>(&f.db),
            nullptr);
        const std::exception_ptr asked = awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key));
        QVERIFY(asksToSendPaymentAgain(asked));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
    }

    // A payment's answer is lost and the server files it later; the buyer refuses it; the
    // seller records the installment again with a new tracking number. The refused payment
    // is not open, and it is not the new one: one new request goes, without a question, and
    // the recording ends only with its answer. The same when the server drops the refused
    // payment from its list, once a read (the page's, a pull) showed it before; with no read
    // that showed it, it may still be on its way, and the recording asks first. An older
    // refused payment of the seller's on the installment is never taken for the lost one.
    void aRefusedPaymentIsPaidAgainWithOneRequest_data() {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("shownBy"); // "page", "pull", or none
        QTest::newRow("the refused payment kept on the copy") << false << QString();
        QTest::newRow("dropped, a page read showed it before") << true << QStringLiteral("page");
        QTest::newRow("dropped, a pull showed it before") << true << QStringLiteral("pull");
        QTest::newRow("dropped, no read ever showed it") << true << QString();
    }
    void aRefusedPaymentIsPaidAgainWithOneRequest() {
        QFETCH(bool, dropped);
        QFETCH(QString, shownBy);
        const bool shownBefore = !shownBy.isEmpty();
        RepoFixture f;
        QJsonObject sale = record(8, QStringLiteral("B"), 20000,
                                  QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                             installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
        QJsonObject older = payment(5, 1, 10000);
        older.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        sale.insert(QStringLiteral("payments"), QJsonArray{older});
        f.ledger.append(sale);
        const LedgerKey key(8, QStringLiteral("B"));
        // The first sending's connection closes unanswered, the server not done with it yet.
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        QCOMPARE(mutationErrorMessage(awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key))),
                 ErrorTexts::paymentMayBeRecorded());

        // Filed seconds later, awaiting the buyer.
        QJsonObject filed = f.ledger.at(0).toObject();
        QJsonArray payments = filed.value(QStringLiteral("payments")).toArray();
        QJsonObject late = payment(f.nextPaymentId++, 1, 10000);
        late.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        payments.append(late);
        filed.insert(QStringLiteral("payments"), payments);
        f.ledger.replace(0, RepoFixture::withInstallmentStatus(filed, 1, QStringLiteral("declared")));
        if (shownBy == QLatin1String("page")) QVERIFY(awaitTask(f.repo->fetchDetailFromServer(key)));
        if (shownBy == QLatin1String("pull")) {
            f.later(); // past the list read before the payment
            awaitTask(f.ledgerService->pullAndMerge());
        }
        // Refused by the buyer.
        QJsonObject refused =
            RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, QStringLiteral("pending"));
        if (dropped) refused.insert(QStringLiteral("payments"), QJsonArray{older});
        f.ledger.replace(0, refused);

        InstallmentPaymentDraft again = cashPayment();
        again.reference = QStringLiteral("R-2");
        const std::exception_ptr failure = awaitPaymentFailure(f.repo->recordInstallmentPayment(again, 1, key));
        if (dropped && !shownBefore) {
            QVERIFY(asksToSendPaymentAgain(failure));
            QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
            return;
        }
        QVERIFY2(!failure, qPrintable(mutationErrorMessage(failure)));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
        QCOMPARE(f.lastBodyTo(kPaymentPath).value(QStringLiteral("tracking_number")).toString(), QStringLiteral("R-2"));
        const QList<LocalInstallmentPayment> kept = paymentsOfSaleEight(f);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].trackingNumber, QStringLiteral("SRV-R-2"));
        // Open now: pressed once more, nothing goes.
        QVERIFY(!awaitPaymentFailure(f.repo->recordInstallmentPayment(again, 1, key)));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
    }

    // A payment's answer is lost and the server has not filed it. A pull brings a sale the
    // customer made to this seller under the same local id, with a payment its seller (the
    // customer) recorded on its first installment: that record is the customer's own, and says
    // nothing of the seller's payment, which stays unknown: the next press still asks first.
    void aPaymentOnASaleTheCustomerMadeDoesNotSettleALostOne() {
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        const LedgerKey key(8, QStringLiteral("B"));
        QCOMPARE(mutationErrorMessage(awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key))),
                 ErrorTexts::paymentMayBeRecorded());

        QJsonObject hisSale = record(8, QStringLiteral("S"), 30000,
                                     QJsonArray{installment(1, 30000, QStringLiteral("2024-04-05T10:00:00"))});
        hisSale.insert(QStringLiteral("seller_hash"), QStringLiteral("B"));
        QJsonObject hisPayment = payment(90, 1, 30000);
        hisPayment.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        hisSale.insert(QStringLiteral("payments"), QJsonArray{hisPayment});
        f.ledger.append(RepoFixture::withInstallmentStatus(hisSale, 1, QStringLiteral("declared")));
        f.later();
        awaitTask(f.ledgerService->pullAndMerge());

        QVERIFY(asksToSendPaymentAgain(awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
    }

    // A payment's answer is lost and the server has not filed it; the application ends (the
    // quit question names the payment) and starts again, with nothing of that in memory. The
    // server files the payment after the start and before the next press: the press reads
    // the server's copy, finds the seller's payment awaiting approval there, and sends
    // nothing.
    void aLostPaymentFiledAfterARestartIsNotSentAgain() {
        QJsonArray serverLedger;
        {
            RepoFixture f;
            f.ledger.append(record(8, QStringLiteral("B"), 20000,
                                   QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
            ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
            lost.dropConnection = true;
            f.server.enqueue("POST", kPaymentPath, lost);
            const LedgerKey key(8, QStringLiteral("B"));
            QCOMPARE(mutationErrorMessage(awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key))),
                     ErrorTexts::paymentMayBeRecorded());
            QCOMPARE(UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit),
                     QStringList{ErrorTexts::unknownPayments(1)});
            // A switch keeps it with the account's database: nothing to name there.
            QVERIFY(UnsentWorkGuard::unknownOutcomes(AccountLeaving::switchAccount).isEmpty());
            serverLedger = f.ledger;
        }
        // Started again: the memory went with the process.
        QVERIFY(UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit).isEmpty());
        RepoFixture f;
        f.ledger = serverLedger;
        QCOMPARE(awaitTask(f.ledgerService->pullAndMerge()), 1);
        QJsonObject filed = f.ledger.at(0).toObject();
        QJsonObject late = payment(f.nextPaymentId++, 1, 10000);
        late.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        filed.insert(QStringLiteral("payments"), QJsonArray{late});
        f.ledger.replace(0, RepoFixture::withInstallmentStatus(filed, 1, QStringLiteral("declared")));

        const std::exception_ptr failure =
            awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QVERIFY2(!failure, qPrintable(mutationErrorMessage(failure)));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size(), 1);
        const QList<LocalInstallmentPayment> kept = paymentsOfSaleEight(f);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].serverPaymentId, std::optional<qint64>(70));
    }

    // The server takes the payment and answers 2xx with a body the client cannot read (a
    // payment of unexpected types, no JSON at all): that is the server's "taken". The
    // recording succeeds with the payment read from the server's copy, and a second press
    // sends nothing.
    void anAcceptedAnswerThatCannotBeReadIsTaken_data() {
        QTest::addColumn<bool>("noJson");
        QTest::newRow("a payment of unexpected types") << false;
        QTest::newRow("a body that is no JSON") << true;
    }
    void anAcceptedAnswerThatCannotBeReadIsTaken() {
        QFETCH(bool, noJson);
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("pending"));
        if (noJson) {
            f.server.injectFault(ServerFault::malformedJson, "POST", kPaymentPath, 1);
        } else {
            // The route files the payment, then its answer reads the id as text.
            QObject::connect(&f.server, &StandInServer::requestReceived, &f.server, [&f](const RecordedRequest &r) {
                if (r.path != kPaymentPath || f.server.countOf(kPaymentPath, "POST") != 1) return;
                QJsonObject odd = payment(70, 1, 10000);
                odd.insert(QStringLiteral("id"), QStringLiteral("seventy"));
                f.server.enqueue("POST", kPaymentPath,
                                 ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), odd}}));
                QJsonObject held = f.ledger.at(0).toObject();
                QJsonObject taken = payment(f.nextPaymentId++, 1, 10000);
                taken.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
                held.insert(QStringLiteral("payments"), QJsonArray{taken});
                f.ledger.replace(0, RepoFixture::withInstallmentStatus(held, 1, QStringLiteral("declared")));
            });
        }
        const LedgerKey key(8, QStringLiteral("B"));
        const std::exception_ptr failure = awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key));
        QVERIFY2(!failure, qPrintable(mutationErrorMessage(failure)));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        const QList<LocalInstallmentPayment> kept = paymentsOfSaleEight(f);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].serverPaymentId, std::optional<qint64>(70));
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), QStringLiteral("declared"));

        QVERIFY(!awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, key)));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size(), 1);
    }

    // Not there yet is not never. A payment's answer is lost and the server records it some
    // seconds later (after a time-out, after a gateway's 504 page, after a connection closed
    // before the answer): the seller never reads that it was not recorded; pressed again
    // before the server has it, nothing is sent (the recording stops to ask); pressed again
    // once it has it, the server's payment is kept, and the server never holds two.
    void aPaymentTheServerTakesLateIsNeverSentTwice_data() {
        QTest::addColumn<int>("fault"); // -1: no answer within the request's time limit
        QTest::addColumn<int>("takenAfter");
        QTest::newRow("kept 45 s after a time-out") << -1 << 45;
        QTest::newRow("kept 28 s after a gateway's 504 page") << int(ServerFault::gatewayTimeout) << 28;
        QTest::newRow("kept 3 s after a closed connection") << int(ServerFault::closeBeforeAnswer) << 3;
    }
    void aPaymentTheServerTakesLateIsNeverSentTwice() {
        QFETCH(int, fault);
        QFETCH(int, takenAfter);
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))}));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("pending"));
        // The server is still working on the payment when its answer is lost: the copy shows
        // it only `takenAfter` seconds after the request came.
        std::optional<QJsonObject> body;
        f.server.on("POST", kPaymentPath, [&body](const RecordedRequest &r) {
            body = r.json().toObject();
            return ScriptedResponse::json(QJsonObject{});
        });
        if (fault < 0)
            f.server.enqueue("POST", kPaymentPath, ScriptedResponse::silence());
        else
            f.server.injectFault(ServerFault(fault), "POST", kPaymentPath, 1);
        const auto takeIt = [&f, &body] {
            QJsonObject held = f.ledger.at(0).toObject();
            QJsonObject taken =
                payment(f.nextPaymentId++, 1, body ? body->value(QStringLiteral("amount_rials")).toInteger() : 0);
            taken.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
            taken.insert(QStringLiteral("tracking_number"), QStringLiteral("SRV-R-1"));
            held.insert(QStringLiteral("payments"), QJsonArray{taken});
            f.ledger.replace(0, RepoFixture::withInstallmentStatus(held, 1, QStringLiteral("declared")));
        };
        const auto heldOnServer = [&f] {
            return f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size();
        };

        auto recording = f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B")));
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kPaymentPath, "POST") == 1; }));
        const QDateTime sent = f.clock.now();
        if (fault < 0) {
            QVERIFY(processEventsUntil([&f] { return f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
            f.clock.advance(std::chrono::seconds(30));
        }
        const std::exception_ptr failure = awaitPaymentFailure(std::move(recording));
        QCOMPARE(mutationErrorMessage(failure), ErrorTexts::paymentMayBeRecorded());
        QCOMPARE(heldOnServer(), 0);

        // Pressed again before the server has it: the copy is read again, and nothing is sent.
        const std::exception_ptr asked =
            awaitPaymentFailure(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QVERIFY(asksToSendPaymentAgain(asked));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        f.clock.setNow(sent.addSecs(takenAfter));
        takeIt();
        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(heldOnServer(), 1);
        const QList<LocalInstallmentPayment> kept = paymentsOfSaleEight(f);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].serverPaymentId, std::optional<qint64>(70));
    }

    // Every read before a payment waits only its own request's time limit: a server that
    // answers each read in 8, 11 or 15 s, well inside it, gets the payment through (one
    // request, one payment), whatever the reads take together; the ledger list is read once
    // before it.
    void aSlowServerThatAnswersEachReadInTimeTakesThePayment_data() {
        QTest::addColumn<int>("seconds");
        QTest::newRow("8 s a read") << 8;
        QTest::newRow("11 s a read") << 11;
        QTest::newRow("15 s a read") << 15;
    }
    void aSlowServerThatAnswersEachReadInTimeTakesThePayment() {
        QFETCH(int, seconds);
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("pending"));
        // Every read of the ledger, its list and a sale alike, answers `seconds` late.
        QList<QDateTime> answers;
        const std::chrono::seconds late(seconds);
        f.server.on("GET", kLedgerPath, [&f, &answers, late](const RecordedRequest &) {
            answers.append(f.clock.now().addSecs(late.count()));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), f.ledger}}).after(late);
        });
        f.server.on("GET", kLedgerPath + QStringLiteral("/*"), [&f, &answers, late](const RecordedRequest &r) {
            answers.append(f.clock.now().addSecs(late.count()));
            const qint64 id = r.path.section(QLatin1Char('/'), -1).toLongLong();
            QJsonValue found = QJsonValue::Null;
            if (const qsizetype at = f.recordAt(id, QStringLiteral("B")); at >= 0) found = f.ledger.at(at);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), found}}).after(late);
        });

        auto recording = f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B")));
        // Time moves on to each held answer as the server holds it.
        const auto pending = [&f, &answers] {
            std::optional<QDateTime> first;
            for (const QDateTime &at : std::as_const(answers))
                if (at > f.clock.now() && (!first || at < *first)) first = at;
            return first;
        };
        while (!recording.isReady()) {
            QVERIFY(processEventsUntil([&] { return recording.isReady() || pending().has_value(); }));
            if (const std::optional<QDateTime> next = pending())
                f.clock.advance(std::chrono::milliseconds(f.clock.now().msecsTo(*next)));
        }
        const std::exception_ptr failure = awaitPaymentFailure(std::move(recording));
        QVERIFY2(!failure, qPrintable(failure ? mutationErrorMessage(failure) : QString()));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size(), 1);
        const QStringList trail = f.trail();
        const qsizetype payment = trail.indexOf(QStringLiteral("POST ") + kPaymentPath);
        QCOMPARE(trail.mid(0, payment).count(QStringLiteral("GET ") + kLedgerPath), 1);
    }

    // A server that stalls: each read ends at its own request's time limit, and the recording
    // ends with it, nothing sent.
    void aStalledServerSendsNothing() {
        RepoFixture f;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"))}));
        f.server.injectFault(ServerFault::hang);
        auto recording = f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B")));
        // The press ends within one time-out of the read that stalls: the list, read first.
        for (int stalled = 1; !recording.isReady(); ++stalled) {
            QVERIFY(stalled <= 1);
            // The read is out and waits for its answer (its receive limit runs).
            QVERIFY(processEventsUntil([&] {
                return recording.isReady() ||
                       (f.server.requests().size() == stalled && f.clock.nextDeadline() == f.clock.now().addSecs(30));
            }));
            if (!recording.isReady()) f.clock.advance(std::chrono::seconds(30));
            QVERIFY(processEventsUntil([&] { return recording.isReady() || f.server.requests().size() > stalled; }));
        }
        const std::exception_ptr failure = awaitPaymentFailure(std::move(recording));
        QVERIFY(failure);
        QVERIFY(!isUnknownOutcome(failure));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
    }

    void confirmationGoesToTheLedgerThenTheWallet() {
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("declared"), QStringLiteral("B"));
        awaitTask(
            f.repo->confirmInstallmentPayment(LedgerKey(8, QStringLiteral("B")), numbered(8, 1), QStringLiteral("B")));
        QCOMPARE(f.posts(), (QStringList{kConfirmPath, kSchedulesPath + QStringLiteral("/1/confirm")}));
        QCOMPARE(f.lastBodyTo(kConfirmPath).value(QStringLiteral("installment_number")).toInt(), 1);
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    }

    // The wallet mirrors a confirmation whatever state its schedule was in: one created on
    // the way, or one still pending because the declaration never reached it, is declared
    // and then confirmed.
    void aConfirmationLeavesTheWalletScheduleConfirmed_data() {
        QTest::addColumn<QString>("schedule"); // empty: the wallet has none yet
        QTest::newRow("created on the way") << QString();
        QTest::newRow("still pending") << QStringLiteral("pending");
        QTest::newRow("declared") << QStringLiteral("declared");
    }
    void aConfirmationLeavesTheWalletScheduleConfirmed() {
        QFETCH(QString, schedule);
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        if (!schedule.isEmpty()) f.addSchedule(QStringLiteral("B"), 8, 1, schedule, QStringLiteral("B"));
        awaitTask(
            f.repo->confirmInstallmentPayment(LedgerKey(8, QStringLiteral("B")), numbered(8, 1), QStringLiteral("B")));
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
        QString walletStatus;
        for (const QJsonObject &row : std::as_const(f.wallet))
            if (row.value(QStringLiteral("local_transaction_id")).toInteger() == 8 &&
                row.value(QStringLiteral("installment_number")).toInt() == 1)
                walletStatus = row.value(QStringLiteral("status")).toString();
        QCOMPARE(walletStatus, QStringLiteral("confirmed"));
    }

    // The ledger confirmed the payment and the wallet refused its confirmation: it is tried
    // again later, again after a failed try, until the wallet takes it; then no more.
    void aWalletConfirmationThatFailedIsTriedAgain() {
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("declared"), QStringLiteral("B"));
        const QString confirmPath = kSchedulesPath + QStringLiteral("/1/confirm");
        f.server.injectFault(ServerFault::serviceUnavailable, "POST", confirmPath, 2);
        awaitTask(
            f.repo->confirmInstallmentPayment(LedgerKey(8, QStringLiteral("B")), numbered(8, 1), QStringLiteral("B")));
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
        QCOMPARE(f.server.countOf(confirmPath, "POST"), 1);
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), QStringLiteral("declared"));

        // The next try waits 30 s, and twice as long after a failed one.
        int tries = 1;
        for (const int wait : {30, 60}) {
            QVERIFY(processEventsUntil([&f, wait] {
                return f.client->callsInFlight() == 0 && f.clock.nextDeadline() == f.clock.now().addSecs(wait);
            }));
            f.clock.advance(std::chrono::seconds(wait));
            ++tries;
            QVERIFY(processEventsUntil(
                [&f, &confirmPath, tries] { return f.server.countOf(confirmPath, "POST") == tries; }));
        }
        QVERIFY(processEventsUntil([&f] {
            return f.client->callsInFlight() == 0 &&
                   f.wallet[0].value(QStringLiteral("status")).toString() == QLatin1String("confirmed");
        }));
        f.clock.advance(std::chrono::hours(1));
        QCOMPARE(f.server.countOf(confirmPath, "POST"), 3);
    }

    // The wallet's list of the sale's schedules fails (a proxy's page, a refusal, an error, a
    // connection closed halfway): that says nothing of the schedules the wallet holds, so
    // none is created on it. Only the wallet's own answer that it holds none leads to creating
    // them: for a confirmation, at its later try, which then confirms the new schedule. A
    // rejection leaves the wallet as it is.
    void aWalletListThatFailedCreatesNoSchedule_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("fault"); // -1: the list answers, without a schedule of the sale
        QTest::newRow("confirmation, 503 page") << true << int(ServerFault::serviceUnavailable);
        QTest::newRow("confirmation, 502 page") << true << int(ServerFault::badGateway);
        QTest::newRow("confirmation, 401") << true << int(ServerFault::unauthorized);
        QTest::newRow("confirmation, 500") << true << int(ServerFault::internalError);
        QTest::newRow("confirmation, closed halfway") << true << int(ServerFault::closeMidBody);
        QTest::newRow("confirmation, none listed") << true << -1;
        QTest::newRow("rejection, 503 page") << false << int(ServerFault::serviceUnavailable);
        QTest::newRow("rejection, none listed") << false << -1;
    }
    void aWalletListThatFailedCreatesNoSchedule() {
        QFETCH(bool, confirm);
        QFETCH(int, fault);
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        if (fault >= 0) f.server.injectFault(ServerFault(fault), "GET", kSchedulesPath, 1);
        const LedgerKey key(8, QStringLiteral("B"));
        if (confirm)
            awaitTask(f.repo->confirmInstallmentPayment(key, numbered(8, 1), QStringLiteral("B")));
        else
            awaitTask(f.repo->rejectInstallmentPayment(key, numbered(8, 1), QStringLiteral("B")));
        QCOMPARE(f.server.countOf(confirm ? kConfirmPath : kRejectPath, "POST"), 1);
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), fault >= 0 ? 0 : 1);
        if (!confirm || fault < 0) return;

        QVERIFY(processEventsUntil(
            [&f] { return f.client->callsInFlight() == 0 && f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
        f.clock.advance(std::chrono::seconds(30));
        QVERIFY(processEventsUntil([&f] {
            return f.client->callsInFlight() == 0 && f.wallet.size() == 2 &&
                   f.wallet[0].value(QStringLiteral("status")).toString() == QLatin1String("confirmed");
        }));
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), 1);
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
    }

    // A payment is recorded, and the read of the ledger's copy that tells which state the
    // wallet takes fails: the wallet is told nothing on a guess. Its later try reads the ledger
    // again and sends the state the ledger holds then: declared while the payment awaits
    // approval, confirmed once the ledger took it as paid, nothing once it was refused.
    void aRecordedPaymentWhoseLedgerStateIsUnreadWaitsForIt_data() {
        QTest::addColumn<QString>("ledgerStatus"); // after the payment
        QTest::addColumn<QString>("laterStatus");  // by the later try; empty: unchanged
        QTest::addColumn<QString>("walletStatus");
        QTest::newRow("awaiting approval") << QStringLiteral("declared") << QString() << QStringLiteral("declared");
        QTest::newRow("paid at once") << QStringLiteral("confirmed") << QString() << QStringLiteral("confirmed");
        QTest::newRow("refused before the try")
            << QStringLiteral("declared") << QStringLiteral("pending") << QStringLiteral("pending");
    }
    void aRecordedPaymentWhoseLedgerStateIsUnreadWaitsForIt() {
        QFETCH(QString, ledgerStatus);
        QFETCH(QString, laterStatus);
        QFETCH(QString, walletStatus);
        RepoFixture f;
        f.recordedPaymentStatus = ledgerStatus;
        f.ledger.append(record(8, QStringLiteral("B"), 20000,
                               QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00")),
                                          installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))}));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("pending"));
        // The copy read after the wallet's list (the one that tells the state) fails, once.
        bool failed = false;
        QObject::connect(
            &f.server, &StandInServer::requestReceived, &f.server, [&f, &failed](const RecordedRequest &r) {
                if (failed || r.method != "GET" || r.path != kSchedulesPath) return;
                failed = true;
                f.server.injectFault(ServerFault::internalError, "GET", kLedgerPath + QStringLiteral("/8"), 1);
            });
        awaitTask(f.repo->recordInstallmentPayment(cashPayment(), 1, LedgerKey(8, QStringLiteral("B"))));
        QVERIFY(failed);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
        QCOMPARE(f.server.countOf(kSchedulesPath + QStringLiteral("/1/declare"), "POST"), 0);

        if (!laterStatus.isEmpty())
            f.ledger.replace(0, RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, laterStatus));
        QVERIFY(processEventsUntil(
            [&f] { return f.client->callsInFlight() == 0 && f.clock.nextDeadline() == f.clock.now().addSecs(30); }));
        const int copyReads = f.server.countOf(kLedgerPath + QStringLiteral("/8"), "GET");
        f.clock.advance(std::chrono::seconds(30));
        QVERIFY(processEventsUntil(
            [&f, copyReads] { return f.server.countOf(kLedgerPath + QStringLiteral("/8"), "GET") > copyReads; }));
        const auto idle = [&f] { return f.client->callsInFlight() == 0 && ledger_sync::pullsInFlight() == 0; };
        for (int quietTurns = 0; quietTurns < 3;) {
            QVERIFY(processEventsUntil(idle));
            processEventsFor(5);
            quietTurns = idle() ? quietTurns + 1 : 0;
        }
        QCOMPARE(f.wallet[0].value(QStringLiteral("status")).toString(), walletStatus);
        // Done with: no later try.
        const int listed = f.server.countOf(kSchedulesPath, "GET");
        f.clock.advance(std::chrono::hours(1));
        processEventsFor(20);
        QCOMPARE(f.server.countOf(kSchedulesPath, "GET"), listed);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
    }

    // The seller answers the buyer's declared payment while a screen's read of the ledger,
    // asked before the answer, is 2 s late: the pull after the answer asks the server again,
    // and neither the local tables nor any screen's list takes the late answer.
    void anAnswerShowsAtOnceDespiteALateRead_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("shown"); // InstallmentStatus
        QTest::newRow("confirmed") << true << QStringLiteral("paid") << int(InstallmentStatus::paid);
        QTest::newRow("rejected") << false << QStringLiteral("pending") << int(InstallmentStatus::pending);
    }
    void anAnswerShowsAtOnceDespiteALateRead() {
        QFETCH(bool, confirm);
        QFETCH(QString, local);
        QFETCH(int, shown);
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("declared"), QStringLiteral("B"));
        QCOMPARE(awaitTask(f.ledgerService->pullAndMerge()), 1);
        QCOMPARE(f.installmentsOf(8).at(0).status, QStringLiteral("awaiting_approval"));

        // The answer's check reads the pulled list (1 s before forced reads stop taking it) and
        // the transaction, held 1 s; then the screen asks for the list, answered 2 s late with
        // the ledger as it stands before the answer.
        f.clock.advance(std::chrono::seconds(7));
        f.server.enqueue("GET", kLedgerPath + QStringLiteral("/8"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), f.ledger.at(0)}})
                             .after(std::chrono::seconds(1)));
        f.server.enqueue("GET", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), f.ledger}})
                             .after(std::chrono::seconds(2)));
        const LedgerKey key(8, QStringLiteral("B"));
        auto answering = confirm ? f.repo->confirmInstallmentPayment(key, numbered(8, 1), QStringLiteral("B"))
                                 : f.repo->rejectInstallmentPayment(key, numbered(8, 1), QStringLiteral("B"));
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kLedgerPath + QStringLiteral("/8")) == 1; }));
        // The server counts a request before it arms the answer's delay: the clock moves once
        // the delay runs, or the answer would wait for the next move.
        QVERIFY(processEventsUntil([&f] { return f.clock.nextDeadline() == f.clock.now().addSecs(1); }));
        f.clock.advance(std::chrono::seconds(1));
        auto screen = f.ledgerService->listTransactionsForUi(true);
        // The screen's read has gone out (the pull after the answer may have followed it already).
        QVERIFY2(processEventsUntil([&f] { return f.ledgerRequests() >= 2; }),
                 qPrintable(QStringLiteral("ledger reads %1, transaction reads %2, confirms %3, rejects %4, pulls %5, "
                                           "now %6, next deadline %7")
                                .arg(f.ledgerRequests())
                                .arg(f.server.countOf(kLedgerPath + QStringLiteral("/8")))
                                .arg(f.server.countOf(kConfirmPath))
                                .arg(f.server.countOf(kRejectPath))
                                .arg(ledger_sync::pullsInFlight())
                                .arg(f.clock.now().toString(Qt::ISODateWithMs))
                                .arg(f.clock.nextDeadline() ? f.clock.nextDeadline()->toString(Qt::ISODateWithMs)
                                                            : QString())));
        // The pull after the answer has begun (it asked the server, or it waits).
        QVERIFY(processEventsUntil([&f] { return ledger_sync::pullsInFlight() > 0 || f.ledgerRequests() == 3; }));
        QVERIFY(processEventsUntil([&f] { return f.clock.nextDeadline() == f.clock.now().addSecs(2); }));
        f.clock.advance(std::chrono::seconds(2));
        awaitTask(std::move(answering));
        const QList<Transaction> listed = awaitTask(std::move(screen));

        QCOMPARE(f.server.countOf(confirm ? kConfirmPath : kRejectPath, "POST"), 1);
        QCOMPARE(f.installmentsOf(8).at(0).status, local);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(int(listed.at(0).installments.at(0).status), shown);
        const QList<Transaction> again = awaitTask(f.ledgerService->listTransactionsForUi());
        QCOMPARE(int(again.at(0).installments.at(0).status), shown);
    }

    void answersNeedAPaymentThatAwaitsTheOtherParty() {
        RepoFixture f;
        QJsonObject own = declaredByBuyer(8);
        QJsonObject mine = payment(5, 1, 10000);
        mine.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        own.insert(QStringLiteral("payments"), QJsonArray{mine});
        f.ledger.append(own);
        f.ledger.append(declaredByBuyer(9));
        QCOMPARE(stateErrorOf(f.repo->confirmInstallmentPayment(LedgerKey(8, QStringLiteral("B")), numbered(8, 1),
                                                                QStringLiteral("B"))),
                 QStringLiteral("payment_answer_not_allowed"));
        // Installment 2 awaits nothing.
        QCOMPARE(stateErrorOf(f.repo->rejectInstallmentPayment(LedgerKey(9, QStringLiteral("B")), numbered(9, 2),
                                                               QStringLiteral("B"))),
                 QStringLiteral("installment_not_awaiting_approval"));
        QVERIFY(f.posts().isEmpty());
    }

    void walletRejectionsThatAgreeCountAsDone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("fails");
        QTest::newRow("409") << 409 << QStringLiteral("conflict") << false;
        QTest::newRow("422 not awaiting") << 422 << QStringLiteral("installment is not awaiting approval") << false;
        QTest::newRow("422 other") << 422 << QStringLiteral("amount mismatch") << true;
        QTest::newRow("500") << 500 << QStringLiteral("boom") << true;
    }
    void walletRejectionsThatAgreeCountAsDone() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, fails);
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("declared"), QStringLiteral("B"));
        f.server.enqueue("POST", kSchedulesPath + QStringLiteral("/1/reject"),
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), error}}, status));
        bool failed = false;
        try {
            awaitTask(f.repo->rejectInstallmentPayment(LedgerKey(8, QStringLiteral("B")), numbered(8, 1),
                                                       QStringLiteral("B")));
        } catch (const NetworkError &e) {
            failed = e.statusCode() == status;
        }
        QCOMPARE(failed, fails);
        // The ledger's rejection stands either way.
        QCOMPARE(f.server.countOf(kRejectPath, "POST"), 1);
        const QJsonArray installments = f.ledger.at(0).toObject().value(QStringLiteral("installments")).toArray();
        QCOMPARE(installments.at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    }

    void serverInstallmentsNeverFail_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("503 is absorbed") << 503;
        QTest::newRow("500 is caught") << 500;
    }
    void serverInstallmentsNeverFail() {
        QFETCH(int, status);
        RepoFixture f;
        f.server.on("GET", kSchedulesPath, ScriptedResponse::json(QJsonObject{}, status));
        QVERIFY(
            awaitTask(f.repo->getServerInstallments(QStringLiteral("B"), LedgerKey(8, QStringLiteral("B")))).isEmpty());
    }

    void ledgerInstallmentsStandInForAnEmptyWallet() {
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        const QList<ServerInstallment> rows =
            awaitTask(f.repo->getServerInstallments(QStringLiteral("B"), LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].id, 0);
        QCOMPARE(rows[0].status, QStringLiteral("declared"));
        QCOMPARE(rows[1].amountRials, 10000);
    }

    void sellerSeesItsOwnWalletRows() {
        RepoFixture f;
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 1, QStringLiteral("declared"), QStringLiteral("B"));
        QJsonObject foreign = f.wallet[0];
        foreign.insert(QStringLiteral("id"), 99);
        foreign.insert(QStringLiteral("installment_number"), 2);
        foreign.insert(QStringLiteral("seller_hash"), QStringLiteral("OTHER"));
        f.wallet.append(foreign);
        const QList<ServerInstallment> rows =
            awaitTask(f.repo->getServerInstallments(QStringLiteral("B"), LedgerKey(8, QStringLiteral("B"))));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id, 1);
    }

    void dedupeKeepsTheSmallestIdPerNumber() {
        const auto make = [](int number, qint64 id) {
            Installment i;
            i.number = number;
            i.id = id;
            return i;
        };
        const QList<Installment> kept =
            TransactionRepository::dedupeByInstallmentNumber({make(2, 9), make(1, 0), make(2, 4), make(1, 6)});
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].number, 1);
        QCOMPARE(kept[0].id, 6);
        QCOMPARE(kept[1].number, 2);
        QCOMPARE(kept[1].id, 4);
    }

    // A confirmation says the sale's information is right, never that it is paid: every
    // figure that reads the ledger counts its unpaid installments as owed and due, and only
    // those (the dashboard's receivable, the customer's balance and the due rows behind the
    // due tiles and today's count).
    void anAcknowledgedSaleIsOwedAndDueUntilPaid_data() {
        QTest::addColumn<QJsonArray>("installments");
        QTest::addColumn<QList<int>>("schedules");
        QTest::addColumn<double>("owed");
        QTest::addColumn<QList<int>>("due");
        const QString due1 = QStringLiteral("2024-04-05T10:00:00");
        const QString due2 = QStringLiteral("2024-05-05T10:00:00");
        QTest::newRow("one unpaid installment")
            << QJsonArray{installment(1, 1000000, due1)} << QList<int>{1} << 100000.0 << QList<int>{1};
        QTest::newRow("two installments, the first paid")
            << QJsonArray{installment(1, 500000, due1, QStringLiteral("paid")), installment(2, 500000, due2)}
            << QList<int>{1, 2} << 50000.0 << QList<int>{2};
        // The server's record of a sale without installments is owed as its one installment.
        QTest::newRow("a record without installments") << QJsonArray{} << QList<int>{1} << 100000.0 << QList<int>{1};
        QTest::newRow("every installment paid") << QJsonArray{installment(1, 500000, due1, QStringLiteral("confirmed")),
                                                              installment(2, 500000, due2, QStringLiteral("paid"))}
                                                << QList<int>{1, 2} << 0.0 << QList<int>{};
    }
    void anAcknowledgedSaleIsOwedAndDueUntilPaid() {
        QFETCH(QJsonArray, installments);
        QFETCH(QList<int>, schedules);
        QFETCH(double, owed);
        QFETCH(QList<int>, due);
        RepoFixture f(true);
        f.relations.append(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("B")}});
        QJsonObject sale = record(8, QStringLiteral("B"), 1000000, installments);
        sale.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        f.ledger.append(sale);
        for (int number : std::as_const(schedules))
            f.addSchedule(QStringLiteral("B"), 8, number, QStringLiteral("pending"));
        QJsonArray rows;
        for (const QJsonObject &row : std::as_const(f.wallet)) rows.append(row);
        f.server.on("GET", kSchedulesPath + QStringLiteral("/duty"),
                    ScriptedResponse::json(
                        QJsonObject{{QStringLiteral("items"), rows}, {QStringLiteral("total"), int(rows.size())}}));

        QCOMPARE(awaitTask(f.repo->getSummary()).totalCredit, owed);
        QCOMPARE(awaitTask(f.repo->getOutstandingTotals()).totalCredit, owed);
        QCOMPARE(awaitTask(f.repo->getContactOutstandingTotals(QStringLiteral("B"))).totalCredit, owed);
        const DutyInstallmentsOverview overview = awaitTask(f.repo->getDutyInstallmentsOverview(50));
        QList<int> shown;
        for (const InstallmentWithTransaction &row : overview.items) shown.append(row.installment.number);
        QCOMPARE(shown, due);
        QCOMPARE(overview.total, int(due.size()));
    }

    void withoutActiveRelationsEverythingIsEmpty() {
        RepoFixture f(true);
        f.ledger.append(declaredByBuyer(8));
        f.addSchedule(QStringLiteral("B"), 8, 2, QStringLiteral("pending"));
        QVERIFY(awaitTask(f.repo->getRecent(5)).isEmpty());
        const TransactionSummary summary = awaitTask(f.repo->getSummary());
        QCOMPARE(summary.totalCredit, 0.0);
        QCOMPARE(summary.totalDebit, 0.0);
        QCOMPARE(summary.customers, std::optional<int>(0));
        QCOMPARE(awaitTask(f.repo->getOutstandingTotals()).totalCredit, 0.0);
        f.server.on(
            "GET", kSchedulesPath + QStringLiteral("/duty"),
            ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonValue(f.wallet[0])}}}));
        QVERIFY(awaitTask(f.repo->getDutyInstallmentsOverview(50)).items.isEmpty());
        // The counterparty's own totals read the whole ledger.
        QVERIFY(awaitTask(f.repo->getContactOutstandingTotals(QStringLiteral("B"))).totalCredit > 0);
    }

    void dashboardReadsShareOneLedgerFetchAndOneRelationsWalk() {
        RepoFixture f(true);
        f.relations.append(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("B")}});
        f.ledger.append(declaredByBuyer(8));
        // Transaction 9's first installment is paid (its confirmation alone would settle nothing).
        QJsonObject settled = declaredByBuyer(9);
        settled.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        settled.insert(QStringLiteral("installments"),
                       QJsonArray{installment(1, 10000, QStringLiteral("2024-04-05T10:00:00"), QStringLiteral("paid")),
                                  installment(2, 10000, QStringLiteral("2024-05-05T10:00:00"))});
        f.ledger.append(settled);
        f.addSchedule(QStringLiteral("B"), 8, 2, QStringLiteral("pending"));
        f.addSchedule(QStringLiteral("B"), 8, 2, QStringLiteral("pending"));
        f.addSchedule(QStringLiteral("B"), 9, 1, QStringLiteral("pending"));
        f.addSchedule(QStringLiteral("B"), 77, 1, QStringLiteral("pending"));
        QJsonArray due;
        for (const QJsonObject &row : std::as_const(f.wallet)) due.append(row);
        f.server.on("GET", kSchedulesPath + QStringLiteral("/duty"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), due}, {QStringLiteral("total"), 40}}));

        auto summary = f.repo->getSummary();
        auto overview = f.repo->getDutyInstallmentsOverview(50);
        auto recent = f.repo->getRecent(5);
        const TransactionSummary totals = awaitTask(std::move(summary));
        const DutyInstallmentsOverview rows = awaitTask(std::move(overview));
        const QList<Transaction> latest = awaitTask(std::move(recent));
        QCOMPARE(f.ledgerRequests(), 1);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/users/me/relations"), "GET"), 1);
        QCOMPARE(totals.customers, std::optional<int>(1));
        QCOMPARE(latest.size(), 2);
        // One row for transaction 8's second installment; the settled and unknown ones are left out.
        QCOMPARE(rows.total, 1);
        QCOMPARE(rows.items[0].installment.number, 2);
        QCOMPARE(rows.items[0].installment.serverInstallmentId, std::optional<qint64>(1));
        QCOMPARE(rows.items[0].installment.amount, 1000.0);
    }
};

TESSARO_TEST(TransactionRepoPaymentsTest)
#include "transaction_repo_payments_test.moc"
