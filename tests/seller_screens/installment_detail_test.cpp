#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"
#include "sync/transaction_repo_fixture.h"

#include "app/app_router.h"
#include "core/account/account_providers.h"
#include "core/providers/core_providers.h"
#include "core/sync/page_sync.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace synctest;

namespace {

const QStringList kButtons{QStringLiteral("installment-pay"), QStringLiteral("installment-confirm"),
                           QStringLiteral("installment-reject")};
const QStringList kCards{QStringLiteral("installment-declared-card"), QStringLiteral("installment-declare-hint"),
                         QStringLiteral("installment-payments")};

// The installment page over the ledger stand-in, built by the application's route table.
struct InstallmentFixture : RepoFixture {
    QWidget window;
    InstallmentDetailScreen *screen = nullptr;

    InstallmentFixture() {
        window.resize(480, 1000);
        AppDatabase *database = &db;
        TransactionRepositoryImpl *raw = repo.get();
        std::shared_ptr<LedgerSyncService> sharedLedger = ledgerService;
        container.overrideWith(ledgerSyncServiceProvider, [sharedLedger](Ref &) { return sharedLedger; });
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        container.overrideWith(sellerLocalDsProvider, [database](Ref &) {
            return std::make_shared<SellerLocalDataSource>(database, nullptr);
        });
        container.overrideWith(transactionRepoProvider, [raw](Ref &) {
            return std::shared_ptr<TransactionRepository>(raw, [](TransactionRepository *) {});
        });
    }
    // A read still on its way would outlive the repository and its database.
    ~InstallmentFixture() {
        if (screen) processEventsUntil([this] { return !screen->isLoading(); });
    }

    // The signed-in account: the seller "S" or the buyer "B"; its side is the page's.
    void signIn(bool seller) {
        const QString hash = seller ? QStringLiteral("S") : QStringLiteral("B");
        container.overrideWith(activeAccountIsSellerProvider, [seller](Ref &) { return seller; });
        container.overrideWith(activeAccountHashProvider, [hash](Ref &) { return std::optional<QString>(hash); });
    }
    void open(const QString &location) {
        signIn(!location.startsWith(QLatin1String("/buyer")));
        const RouteTable table = buildAppRouteTable();
        const RouteResolution resolved = table.resolve(location);
        QVERIFY(resolved.ok());
        QWidget *page = resolved.match.chain.last()->builder(resolved.match.state, resolved.arguments);
        screen = qobject_cast<InstallmentDetailScreen *>(page);
        QVERIFY(screen);
        screen->setParent(&window);
        window.show();
        processEventsUntil([this] { return !screen->isLoading(); });
    }
    QStringList shown(const QStringList &names) const {
        QStringList out;
        for (const QString &name : names)
            if (screen->findChild<QWidget *>(name)) out << name;
        return out;
    }
    AppButton *button(const QString &name) const { return screen->findChild<AppButton *>(name); }
    QString snack() { return awaitSnackMessage(&window); }
};

QJsonObject declaredBy(QJsonObject tx, const QString &role) {
    QJsonObject p = payment(70, 1, 3000000);
    p.insert(QStringLiteral("recorded_by_role"), role);
    tx.insert(QStringLiteral("payments"), QJsonArray{p});
    return tx;
}

} // namespace

class InstallmentDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutATransactionTheNumberIsALocalInstallment() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        awaitTask(f.ledgerService->pullAndMerge());
        qint64 localId = 0;
        for (const LocalInstallment &i : f.installmentsOf(f.transactions().at(0).id))
            if (i.installmentNumber == 2) localId = i.id;
        QVERIFY(localId > 0);
        // "tx" that is no number counts as absent.
        f.open(QStringLiteral("/seller/installment/%1?tx=abc").arg(localId));
        QVERIFY(f.screen->bundle());
        QCOMPARE(f.screen->bundle()->installment().number, 2);
        QCOMPARE(f.screen->bundle()->transaction().id, 31);
        QVERIFY(f.screen->message().isEmpty());
    }

    void noSuchLocalInstallmentIsNotFound() {
        InstallmentFixture f;
        f.open(QStringLiteral("/seller/installment/9999?tx=abc"));
        QVERIFY(!f.screen->bundle());
        QCOMPARE(f.screen->message(), InstallmentDetailTexts::notFound);
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("installment-open-transaction")));
    }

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
        QTest::newRow("buyer, pending debit") << "buyer"
                                              << "debit"
                                              << ""
                                              << "synced"
                                              << "" << QStringList{} << QStringList{};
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
        tx.insert(QStringLiteral("type"), type);
        tx.insert(QStringLiteral("status"), txStatus);
        if (!paidBy.isEmpty()) tx = declaredBy(tx, paidBy);
        f.ledger.append(tx);
        f.open(QStringLiteral("/%1/installment/1?tx=31").arg(side));
        QVERIFY(f.screen->bundle());
        QCOMPARE(f.shown(kButtons), buttons);
        QCOMPARE(f.shown(kCards), cards);
    }

    void aRecordedPaymentReplacesThePageByTheTransaction() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/2?tx=31"));
        QSignalSpy navigation(f.screen, &InstallmentDetailScreen::navigationRequested);
        QVERIFY(f.button(QStringLiteral("installment-pay")));
        f.button(QStringLiteral("installment-pay"))->press();
        auto *sheet = awaitInTopRoute<InstallmentPaymentSheet>(&f.window);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));
        sheet->submit();
        QVERIFY(processEventsUntil([&navigation] { return navigation.size() == 1; }));
        const QJsonObject body = f.lastBodyTo(kPaymentPath);
        QCOMPARE(body.value(QStringLiteral("payment_method")).toString(), QStringLiteral("card_to_card"));
        QCOMPARE(body.value(QStringLiteral("installment_number")).toInt(), 2);
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 2000000);
        QVERIFY(body.value(QStringLiteral("paid_at")).toString().endsWith(QLatin1Char('Z')));
        QCOMPARE(navigation.at(0).at(0).toString(), QStringLiteral("/seller/transaction/31?cp=B"));
        QCOMPARE(navigation.at(0).at(1).toBool(), true);
    }

    void aSecondConfirmWhileTheFirstRunsSendsNothing() {
        InstallmentFixture f;
        f.ledger.append(declaredBy(record(31, QStringLiteral("B"), 3000000,
                                          QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"),
                                                                 QStringLiteral("declared"))}),
                                   QStringLiteral("buyer")));
        f.server.enqueue("POST", kConfirmPath, ScriptedResponse::json(QJsonObject{}).after(std::chrono::seconds(1)));
        f.open(QStringLiteral("/seller/installment/1?tx=31"));
        AppButton *confirm = f.button(QStringLiteral("installment-confirm"));
        QVERIFY(confirm);
        confirm->press();
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kConfirmPath, "POST") == 1; }));
        QVERIFY(f.screen->isActionBusy(QStringLiteral("confirm")));
        confirm->press();
        awaitTask(f.screen->review(true)); // a second start while the key runs does nothing
        f.button(QStringLiteral("installment-reject"))->press();
        f.clock.advance(std::chrono::seconds(2));
        QCOMPARE(f.snack(), InstallmentDetailTexts::saved);
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
        QCOMPARE(f.server.countOf(kRejectPath, "POST"), 0);
    }

    void aNewSyncGenerationReadsTheInstallmentAgain() {
        InstallmentFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 3000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-04-01T08:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/1?tx=31"));
        QCOMPARE(f.screen->bundle()->installment().status, InstallmentStatus::pending);
        // The buyer declared meanwhile; the next sync raises the generation.
        f.ledger.replace(0,
                         RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, QStringLiteral("declared")));
        f.later();
        syncGenerationProvider.update(f.container, [](int v) { return v + 1; });
        QVERIFY(processEventsUntil([&f] {
            return f.screen->bundle() &&
                   f.screen->bundle()->installment().status == InstallmentStatus::awaitingApproval;
        }));
        QVERIFY(!f.button(QStringLiteral("installment-pay")));
    }

    void theDetailShowsTheLocalDay() {
        InstallmentFixture f;
        // 22:00 UTC on 20 March is already 21 March (1 Farvardin) in Tehran.
        f.ledger.append(record(31, QStringLiteral("B"), 3000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-20T22:00:00Z"))}));
        f.open(QStringLiteral("/seller/installment/1?tx=31"));
        auto *due = f.screen->findChild<QLabel *>(QStringLiteral("installment-due"));
        QVERIFY(due);
        QCOMPARE(due->text(), formatJalali(JalaliDate::fromDate(QDate(2024, 3, 21))));
    }
};

TESSARO_TEST(InstallmentDetailTest)
#include "installment_detail_test.moc"
