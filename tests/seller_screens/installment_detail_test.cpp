/*
 * Opens the installment page from the application's route table over a scripted ledger, and checks
 * which installment it finds, what each side may do there, what its actions send and how it shows
 * texts and days. A test puts its records in the ledger first and then calls open(), which signs
 * in the side named by the path, builds the page and waits for its load. After that the test reads
 * the page's widgets, or the requests the scripted server recorded. Tests that need a local row
 * before the page opens run pullAndMerge() themselves.
 */
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "seller_screens/outside_text_probe.h"
#include "support/account_store_fixture.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"
#include "support/widgets/window_shot.h"
#include "sync/transaction_repo_fixture.h"

#include "app/app_router.h"
#include "core/account/account_providers.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/sync/page_sync.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/widgets/report_seller_dialog.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/kit_accessibility.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace synctest;

namespace {

// shown() answers in the order of these lists, and the tests compare whole lists, so an expected
// list must keep the same order: confirm before reject.
const QStringList kButtons{QStringLiteral("installment-pay"), QStringLiteral("installment-confirm"),
                           QStringLiteral("installment-reject")};
// The same order rule holds here: the declared card, then the hint, then the payments.
const QStringList kCards{QStringLiteral("installment-declared-card"), QStringLiteral("installment-declare-hint"),
                         QStringLiteral("installment-payments")};

// The installment page over the ledger stand-in, built by the application's route table.
struct InstallmentFixture : RepoFixture {
    // A member of the derived fixture, so it is destroyed, together with the page parented to it,
    // before the repository and database of the base.
    QWidget window;
    // Null until open() has built the page; the window owns it from then on.
    InstallmentDetailScreen *screen = nullptr;

    // The page gets the very repository, ledger service and database the fixture holds, so what a
    // test pulls through ledgerService is what the page finds. The shared pointers are copied to
    // locals because a lambda cannot capture a member by copy.
    InstallmentFixture() {
        window.resize(480, 1000);
        AppDatabase *database = &db;
        std::shared_ptr<TransactionRepository> shared = repo;
        std::shared_ptr<LedgerSyncService> sharedLedger = ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [sharedLedger](Ref &) { return sharedLedger; });
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        container.overrideWith(sellerLocalDsProvider, [database](Ref &) {
            return std::make_shared<SellerLocalDataSource>(database, nullptr);
        });
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
    }
    // A read still on its way would outlive the repository and its database.
    ~InstallmentFixture() {
        // The page is null when a test ended before open() had built one, and then there is no
        // read to wait for.
        if (screen) processEventsUntil([this] { return !screen->isLoading(); });
    }

    // The signed-in account: the seller "S" or the buyer "B"; its side is the page's.
    void signIn(bool seller) {
        // The two hashes match the records of the tests, whose counterparty is "B". open() calls
        // this before it builds the page, so the page meets the right account from its first read.
        const QString hash = seller ? QStringLiteral("S") : QStringLiteral("B");
        container.overrideWith(activeAccountIsSellerProvider, [seller](Ref &) { return seller; });
        container.overrideWith(activeAccountHashProvider, [hash](Ref &) { return std::optional<QString>(hash); });
    }
    // Only a path that starts with "/buyer" signs the buyer in; any other path signs in the
    // seller. A test therefore chooses its side by the location alone.
    void open(const QString &location) {
        signIn(!location.startsWith(QLatin1String("/buyer")));
        const RouteTable table = buildAppRouteTable();
        const RouteResolution resolved = table.resolve(location);
        QVERIFY(resolved.ok());
        // Only the innermost route of the chain is built, so the page stands alone in the window,
        // without the pages or shell of the outer routes.
        QWidget *page = resolved.match.chain.last()->builder(resolved.match.state, resolved.arguments);
        screen = qobject_cast<InstallmentDetailScreen *>(page);
        QVERIFY(screen);
        // The page gets its parent before the window is shown, because Qt shows the existing
        // children along with a window but not a child added later.
        screen->setParent(&window);
        window.show();
        processEventsUntil([this] { return !screen->isLoading(); });
    }
    // Looks for existence, not visibility: a widget that was built and then hidden would still be
    // listed. The tests thus require that the page does not build what it does not offer.
    QStringList shown(const QStringList &names) const {
        QStringList out;
        for (const QString &name : names)
            if (screen->findChild<QWidget *>(name)) out << name;
        return out;
    }
    // Null when the page has no such button, which tests use to check that an action is absent.
    AppButton *button(const QString &name) const { return screen->findChild<AppButton *>(name); }
    QString snack() { return awaitSnackMessage(&window); }
};

// Adds one payment whose numbers fit the record the callers pass, a single installment 1 of
// 3000000, and names who recorded it. The role decides which side has to review the payment. An
// earlier "payments" list is replaced.
QJsonObject declaredBy(QJsonObject tx, const QString &role) {
    QJsonObject p = payment(70, 1, 3000000);
    p.insert(QStringLiteral("recorded_by_role"), role);
    tx.insert(QStringLiteral("payments"), QJsonArray{p});
    return tx;
}

} // namespace

// Each test builds its own fixture, so ledger rows and request counts do not carry over. A slot
// ending in _data supplies the rows for the slot of the same name, which Qt Test runs once per
// row.
class InstallmentDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The number in the path has two meanings: with a valid "tx" it is the installment's number
    // within that transaction, without one it is the id of a local row. Here the local id of
    // installment 2 goes into the path, and the page must come back with number 2 of transaction
    // 31.
    void withoutATransactionTheNumberIsALocalInstallment() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        // The local id exists only once the ledger's record is merged into the database, so the
        // pull comes before the path is built.
        awaitTask(f.ledgerService->pullAndMerge());
        qint64 localId = 0;
        for (const LocalInstallment &i : f.installmentsOf(f.transactions().at(0).id))
            if (i.installmentNumber == 2) localId = i.id;
        // Zero means the loop found no installment 2; without this check the page would be opened
        // with an id that stands for nothing.
        QVERIFY(localId > 0);
        // "tx" that is no number counts as absent.
        f.open(QStringLiteral("/seller/installment/%1?tx=abc").arg(localId));
        QVERIFY(f.screen->bundle());
        QCOMPARE(f.screen->bundle()->installment().number, 2);
        QCOMPARE(f.screen->bundle()->transaction().id, 31);
        QVERIFY(f.screen->message().isEmpty());
    }

    // The ledger is empty and nothing was pulled, so no local row has the id 9999. The page must
    // then show its message and offer no way on to a transaction.
    void noSuchLocalInstallmentIsNotFound() {
        InstallmentFixture f;
        f.open(QStringLiteral("/seller/installment/9999?tx=abc"));
        QVERIFY(!f.screen->bundle());
        QCOMPARE(f.screen->message(), InstallmentDetailTexts::notFound);
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("installment-open-transaction")));
    }

    // The rows pin down three rules. Paying is offered while an installment is pending, to the
    // seller, and to the buyer only on a credit. Confirm and reject go to the side that did not
    // record the payment. The declared card and the hint appear in the buyer's view only.
    void actionsAndCardsFollowSideAndStatus_data() {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("installmentStatus");
        QTest::addColumn<QString>("txStatus");
        QTest::addColumn<QString>("paidBy"); // who recorded the payment; none for no payment
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("cards");
        const QStringList pay{"installment-pay"};
        const QStringList review{"installment-confirm", "installment-reject"};
        QTest::newRow("seller, pending") << "seller"
                                         << "credit"
                                         << ""
                                         << "synced"
                                         << "" << pay << QStringList{};
        QTest::newRow("buyer, pending credit")
            << "buyer"
            << "credit"
            << ""
            << "synced"
            << "" << QStringList{"installment-pay"} << QStringList{"installment-declare-hint"};
        // Differs from the row above only in the type: on a debit the buyer loses both the pay
        // button and the hint.
        QTest::newRow("buyer, pending debit") << "buyer"
                                              << "debit"
                                              << ""
                                              << "synced"
                                              << "" << QStringList{} << QStringList{};
        // The buyer recorded this payment himself, so he sees that it is declared but gets no
        // review buttons.
        QTest::newRow("buyer declared, buyer's view")
            << "buyer"
            << "credit"
            << "declared"
            << "synced"
            << "buyer" << QStringList{} << QStringList{"installment-declared-card", "installment-payments"};
        QTest::newRow("buyer declared, seller's view") << "seller"
                                                       << "credit"
                                                       << "declared"
                                                       << "synced"
                                                       << "buyer" << review << QStringList{"installment-payments"};
        // The mirror of the row above: the seller recorded the payment, so the review falls to the
        // buyer.
        QTest::newRow("seller recorded, buyer's view")
            << "buyer"
            << "credit"
            << "declared"
            << "synced"
            << "seller" << review << QStringList{"installment-declared-card", "installment-payments"};
        QTest::newRow("paid") << "seller"
                              << "credit"
                              << "paid"
                              << "synced"
                              << "buyer" << QStringList{} << QStringList{"installment-payments"};
        // The same declared payment as in the "seller's view" row, where the seller may review it;
        // the transaction's status alone takes both buttons away.
        QTest::newRow("awaiting deletion") << "seller"
                                           << "credit"
                                           << "declared"
                                           << "deletion_requested"
                                           << "buyer" << QStringList{} << QStringList{"installment-payments"};
    }
    void actionsAndCardsFollowSideAndStatus() {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, installmentStatus);
        QFETCH(QString, txStatus);
        QFETCH(QString, paidBy);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, cards);
        InstallmentFixture f;
        QJsonObject tx =
            record(31, QStringLiteral("B"), 3000000,
                   QJsonArray{installment(1, 3000000, QStringLiteral("2024-04-01T08:00:00Z"), installmentStatus)});
        // Type, status and payment are set before the append: JSON objects are values, and a later
        // change to tx would not reach the ledger.
        tx.insert(QStringLiteral("type"), type);
        tx.insert(QStringLiteral("status"), txStatus);
        if (!paidBy.isEmpty()) tx = declaredBy(tx, paidBy);
        f.ledger.append(tx);
        // The side in the path also picks the account that open() signs in, so the view and the
        // account cannot disagree.
        f.open(QStringLiteral("/%1/installment/1?tx=31&cp=B").arg(side));
        QVERIFY(f.screen->bundle());
        QCOMPARE(f.shown(kButtons), buttons);
        QCOMPARE(f.shown(kCards), cards);
    }

    void aRecordedPaymentReplacesThePageByTheTransaction() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/2?tx=31&cp=B"));
        // The spy is attached before the press so that the page's request to navigate cannot be
        // missed.
        QSignalSpy navigation(f.screen, &InstallmentDetailScreen::navigationRequested);
        QVERIFY(f.button(QStringLiteral("installment-pay")));
        f.button(QStringLiteral("installment-pay"))->press();
        auto *sheet = awaitInTopRoute<InstallmentPaymentSheet>(&f.window);
        QVERIFY(sheet);
        // Only the tracking number is typed. The method and the amount checked below are the ones
        // the sheet offers by itself.
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));
        sheet->submit();
        // Waits for the navigation rather than for the request, since the page can leave only
        // after the payment was handled.
        QVERIFY(processEventsUntil([&navigation] { return navigation.size() == 1; }));
        const QJsonObject body = f.lastBodyTo(kPaymentPath);
        QCOMPARE(body.value(QStringLiteral("payment_method")).toString(), QStringLiteral("card_to_card"));
        QCOMPARE(body.value(QStringLiteral("installment_number")).toInt(), 2);
        // The amount is that of installment 2, not the sale's 5000000 or the first installment's
        // 3000000.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 2000000);
        // The closing Z marks the time as UTC, so it does not depend on the zone of the machine.
        QVERIFY(body.value(QStringLiteral("paid_at")).toString().endsWith(QLatin1Char('Z')));
        // The target is transaction 31, with the "cp" of the page's own location carried along.
        QCOMPARE(navigation.at(0).at(0).toString(), QStringLiteral("/seller/transaction/31?cp=B"));
        QCOMPARE(navigation.at(0).at(1).toBool(), true);
    }

    // While a confirm is running, neither another confirm nor a reject may reach the server. The
    // test tries the button, the method behind it and the other button in turn.
    void aSecondConfirmWhileTheFirstRunsSendsNothing() {
        InstallmentFixture f;
        f.ledger.append(declaredBy(record(31, QStringLiteral("B"), 3000000,
                                          QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"),
                                                                 QStringLiteral("declared"))}),
                                   QStringLiteral("buyer")));
        // The answer is held back for one second of the fixture's clock, which keeps the first
        // confirm running while the further attempts are made.
        f.server.enqueue("POST", kConfirmPath, ScriptedResponse::json(QJsonObject{}).after(std::chrono::seconds(1)));
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        AppButton *confirm = f.button(QStringLiteral("installment-confirm"));
        QVERIFY(confirm);
        confirm->press();
        // The first request must have arrived before the second press; otherwise the test would
        // not show that a running action blocks a new one.
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kConfirmPath, "POST") == 1; }));
        QVERIFY(f.screen->isActionBusy(QStringLiteral("confirm")));
        confirm->press();
        awaitTask(f.screen->review(true)); // a second start while the key runs does nothing
        f.button(QStringLiteral("installment-reject"))->press();
        // Two seconds pass the one-second delay, so the held answer is released and the first
        // confirm can finish.
        f.clock.advance(std::chrono::seconds(2));
        // Waiting for the message puts the counts below after the end of the action, when a
        // wrongly sent request would have been recorded too.
        QCOMPARE(f.snack(), InstallmentDetailTexts::saved);
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
        QCOMPARE(f.server.countOf(kRejectPath, "POST"), 0);
    }

    // The buyer's report from an installment that awaits approval goes to support naming the
    // transaction and the installment, and the support chat reads its room again.
    void theBuyerReportsTheSellerNamingTransactionAndInstallment() {
        // The buyer signs in first: the ledger service and the repository are his.
        AccountStoreFixture accounts;
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("خریدار"), QStringLiteral("B"),
                                                        QStringLiteral("2233"), QStringLiteral("buyer")));
        InstallmentFixture f;
        std::shared_ptr<HttpClient> http = f.client;
        // The fixture itself does not override this provider. With it, the chat's requests go
        // through the same client, and so to the same scripted server, as the ledger's.
        f.container.overrideWith(dioProvider, [http](Ref &) { return http; });
        const QString roomPath = QStringLiteral("/api/v1/chat/support/room");
        const QString messagesPath = roomPath + QStringLiteral("/messages");
        f.server.on("GET", roomPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("room_id"), 77},
                                                       {QStringLiteral("seller_hash"), QStringLiteral("support")},
                                                       {QStringLiteral("buyer_hash"), QStringLiteral("b")}}));
        f.server.on(
            "POST", messagesPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), 5},
                                               {QStringLiteral("sender_hash"), QStringLiteral("b")},
                                               {QStringLiteral("body"), QStringLiteral("x")},
                                               {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T10:00:00Z")}},
                                   201));
        f.ledger.append(declaredBy(record(31, QStringLiteral("B"), 3000000,
                                          QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"),
                                                                 QStringLiteral("declared"))}),
                                   QStringLiteral("buyer")));
        awaitTask(f.ledgerService->pullAndMerge());
        const QList<LocalInstallment> local = f.installmentsOf(31);
        QCOMPARE(local.size(), 1);
        // Replaces the dialog by a task that yields a value at once, so the report goes on without
        // anyone typing. The inner coroutine captures nothing, because its closure is gone as soon
        // as the call expression ends.
        setReportSellerDialogForTesting([](QWidget *, std::optional<QString>) {
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(QString()); }();
        });
        // Reads that carry a "category" are left out, so that a room read made for the report
        // itself is not taken for the support chat reading again.
        const auto plainRoomReads = [&f, roomPath] {
            int count = 0;
            for (const RecordedRequest &r : f.server.requestsTo(roomPath, "GET"))
                if (!r.query.hasQueryItem(QStringLiteral("category"))) ++count;
            return count;
        };
        // The chat must hold an answer before the report is sent; only then can a second read show
        // that the report made it stale.
        awaitTask(supportRoomProvider.future(f.container)); // the support chat read its room once
        QCOMPARE(plainRoomReads(), 1);

        f.open(QStringLiteral("/buyer/installment/1?tx=31&cp=B"));
        auto *report = f.screen->findChild<QAbstractButton *>(QStringLiteral("installment-report-support"));
        QVERIFY(report);
        QSignalSpy navigation(f.screen, &InstallmentDetailScreen::navigationRequested);
        report->click();
        // The click only starts the report, so the test waits for its message to reach the server
        // before it looks at the body.
        QVERIFY(processEventsUntil([&f, messagesPath] { return f.server.countOf(messagesPath, "POST") == 1; }));
        // The replacement is global, so it is removed before the checks below, any of which could
        // end the test early.
        setReportSellerDialogForTesting({});
        const QJsonObject sent = f.server.requestsTo(messagesPath, "POST").first().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("category")).toString(), QStringLiteral("report"));
        const QStringList lines = sent.value(QStringLiteral("body")).toString().split(QLatin1Char('\n'));
        // Only the last two lines are compared, since other text may come before them. The ids are
        // in Persian digits, and the installment is named by its local row id, not by its number
        // 1.
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("شناسه تراکنش: ۳۱"),
                              QStringLiteral("شناسه قسط: ") + formatPersianInt(local.first().id)}));
        QVERIFY(navigation.isEmpty()); // the page stays; no support chat opened in its place
        // The server counts the message before the page has dealt with the answer, so the page's
        // own notice is awaited before the room is asked for again.
        QVERIFY(processEventsUntil([&f] { return OverlayHost::of(&f.window)->currentSnackBar() != nullptr; }));
        // Had the report left the chat's room as it was, this would return the answer already held
        // and the count would stay at 1.
        awaitTask(supportRoomProvider.future(f.container));
        QCOMPARE(plainRoomReads(), 2);
    }

    // The page must follow a later sync without being opened again. It first shows the installment
    // as pending, then the ledger changes under it, and only the raised generation tells it to
    // read once more.
    void aNewSyncGenerationReadsTheInstallmentAgain() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 3000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-04-01T08:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        QCOMPARE(f.screen->bundle()->installment().status, InstallmentStatus::pending);
        // The buyer declared meanwhile; the next sync raises the generation.
        f.ledger.replace(0,
                         RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, QStringLiteral("declared")));
        f.later();
        // The page watches for a change of the value, so adding one is enough; the number itself
        // has no part in the test.
        syncGenerationProvider.update(f.container, [](int v) { return v + 1; });
        // The bundle is tested first because it may be absent at a moment when the events are
        // checked. The ledger's "declared" appears on the page as awaitingApproval.
        QVERIFY(processEventsUntil([&f] {
            return f.screen->bundle() &&
                   f.screen->bundle()->installment().status == InstallmentStatus::awaitingApproval;
        }));
        // Paying belongs to a pending installment, so the button must be gone after the new read
        // and not merely be left from the first build.
        QVERIFY(!f.button(QStringLiteral("installment-pay")));
    }

    // The note of a declared payment and the sale's description, written by the other side,
    // read as they are written on the page where the seller confirms the payment: no
    // heading of their own making, no picture read from the seller's disk, at both widths.
    void textsFromTheOtherSideReadAsWritten_data() {
        QTest::addColumn<QString>("field"); // "note" (the payment's) or "description" (the sale's)
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // The row holds a mark in place of the picture's path, because the data slot runs before
        // the test body has created the picture.
        const QString picture = QStringLiteral("رسید پرداخت ") + outsidetext::kPicturePlace;
        QTest::newRow("note, heading, narrow") << "note" << outsidetext::kHeading << 480;
        QTest::newRow("note, picture, narrow") << "note" << picture << 480;
        QTest::newRow("note, picture, wide") << "note" << picture << 1280;
        QTest::newRow("description, heading, wide") << "description" << outsidetext::kHeading << 1280;
        QTest::newRow("description, picture, narrow") << "description" << picture << 480;
    }
    void textsFromTheOtherSideReadAsWritten() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, width);
        // Declared before the fixture and so destroyed after it: the picture outlives the page
        // that must not load it.
        const outsidetext::PictureOnDisk picture;
        text = picture.fill(text);
        InstallmentFixture f;
        QJsonObject tx = record(
            31, QStringLiteral("B"), 3000000,
            QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"), QStringLiteral("declared"))});
        QJsonObject declared = payment(70, 1, 3000000);
        declared.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
        // One field gets the text and the other stays as the helpers made it, so a failure points
        // to the place that showed it wrongly.
        if (field == QLatin1String("note"))
            declared.insert(QStringLiteral("note"), text);
        else
            tx.insert(QStringLiteral("description"), text);
        tx.insert(QStringLiteral("payments"), QJsonArray{declared});
        f.ledger.append(tx);
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        // The confirm button proves that this is the page where the seller decides, the one where
        // a misleading text would matter.
        QVERIFY(f.button(QStringLiteral("installment-confirm")));
        // The fixture's window is 480 wide, so the page itself is resized to reach the 1280 of the
        // wide rows.
        f.screen->setGeometry(0, 0, width, 1000);
        // Delivers the waiting layout requests now, so that the labels have their place for the
        // new width before they are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QLabel *label = nullptr;
        outsidetext::checkShownAsText(f.screen, text, &label);
        // The label stays null when the check did not hand one over, and then there is nothing to
        // compare or to draw.
        if (!label) return;
        QCOMPARE(KitAccessibility::visibleText(label), text);
        // The card that shows the text, for a person to look at.
        saveWindowShot(f.screen->findChild<QWidget *>(field == QLatin1String("note")
                                                          ? QStringLiteral("installment-payments")
                                                          : QStringLiteral("installment-transaction")),
                       QStringLiteral("installment-outside-text-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // A payment recorded without a bank shows no «بانک» caption, and one without a tracking
    // number no tracking caption after its method: no caption stands without its value.
    void aPaymentShowsOnlyTheCaptionsItHasValuesFor_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("tracking");
        QTest::newRow("no bank") << ""
                                 << "TR-70";
        QTest::newRow("no tracking number") << "mellat"
                                            << "";
        QTest::newRow("both") << "mellat"
                              << "TR-70";
    }
    void aPaymentShowsOnlyTheCaptionsItHasValuesFor() {
        QFETCH(QString, bank);
        QFETCH(QString, tracking);
        InstallmentFixture f;
        QJsonObject declared = payment(70, 1, 3000000);
        declared.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
        // The two values are missing in different ways: an empty bank leaves its key out of the
        // record, while an empty tracking number is sent as an empty string. The page must drop
        // the caption in both cases.
        if (!bank.isEmpty()) declared.insert(QStringLiteral("bank_code"), bank);
        declared.insert(QStringLiteral("tracking_number"), tracking);
        QJsonObject tx = record(
            31, QStringLiteral("B"), 3000000,
            QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"), QStringLiteral("declared"))});
        tx.insert(QStringLiteral("payments"), QJsonArray{declared});
        f.ledger.append(tx);
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        auto *row = f.screen->findChild<QWidget *>(QStringLiteral("installment-payment"));
        QVERIFY(row);
        QStringList texts;
        // All labels of the payment's row are gathered, so a caption counts wherever in the row it
        // stands.
        for (const QLabel *label : row->findChildren<QLabel *>()) texts << label->text();
        const QString all = texts.join(QStringLiteral(" | "));
        // This looks for a label that is exactly the caption, because the bank's caption is a
        // label of its own.
        QCOMPARE(texts.contains(InstallmentDetailTexts::bankLabel), !bank.isEmpty());
        // A label left blank would be the value's empty place, so it fails the test just as a lone
        // caption does.
        for (const QString &text : std::as_const(texts)) QVERIFY2(!text.trimmed().isEmpty(), qPrintable(all));
        const QString trackingCaption = InstallmentDetailTexts::trackingPrefix.trimmed();
        // The tracking caption shares its label with other text, so it is searched for inside the
        // joined texts. It is trimmed first, since spaces around the prefix are no part of what is
        // tested.
        QCOMPARE(all.contains(trackingCaption), !tracking.isEmpty());
        // The code "mellat" must be shown as the bank's Persian name, not as the code itself.
        if (!bank.isEmpty()) QVERIFY2(texts.contains(QStringLiteral("بانک ملت")), qPrintable(all));
    }

    // A sale whose description is blank shows no note caption in its summary.
    void aBlankDescriptionShowsNoNoteCaption() {
        InstallmentFixture f;
        QJsonObject tx = record(31, QStringLiteral("B"), 3000000,
                                QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"))});
        // Two spaces rather than an empty string: a page that only asked whether the text is empty
        // would still show the caption.
        tx.insert(QStringLiteral("description"), QStringLiteral("  "));
        f.ledger.append(tx);
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        // Only the summary card is searched, so a caption of the same wording elsewhere on the
        // page does not matter.
        auto *summary = f.screen->findChild<QWidget *>(QStringLiteral("installment-transaction"));
        QVERIFY(summary);
        QStringList texts;
        for (const QLabel *label : summary->findChildren<QLabel *>()) texts << label->text();
        QVERIFY2(!texts.contains(InstallmentDetailTexts::noteLabel), qPrintable(texts.join(QStringLiteral(" | "))));
    }

    void theDetailShowsTheLocalDay() {
        InstallmentFixture f;
        // 22:00 UTC on 20 March is already 21 March (1 Farvardin) in Tehran.
        f.ledger.append(record(31, QStringLiteral("B"), 3000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-20T22:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/1?tx=31&cp=B"));
        auto *due = f.screen->findChild<QLabel *>(QStringLiteral("installment-due"));
        QVERIFY(due);
        // 22:00 UTC and Tehran's 3:30 make 01:30 on 21 March, so a page that took the day from the
        // UTC time would show the day before. The expected text comes from the shared formatter,
        // which leaves the day as the only thing tested.
        QCOMPARE(due->text(), formatJalali(JalaliDate::fromDate(QDate(2024, 3, 21))));
    }
};

TESSARO_TEST(InstallmentDetailTest)
#include "installment_detail_test.moc"
