// The buyer's flows that wait between requests, with another account made active at each
// of their waits: what still goes out goes with the buyer's own token, nothing reaches the
// other account, and the flow is not told it succeeded.

#include "buyer_kit.h"

#include "core/account/account_work.h"
#include "features/buyer/presentation/providers/payment_declaration_state.h"
#include "features/buyer/presentation/providers/report_seller_support.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/wallet/data/installments_api.h"
#include "support/account_switch_probe.h"
#include "support/test_registry.h"

#include <QTest>

using namespace buyertest;
using Kind = PaymentDeclarationOutcome::Kind;

namespace {

const QString kBuyer = QStringLiteral("B");
const QString kOther = QStringLiteral("B2");
const QString kSupportRoomPath = QStringLiteral("/api/v1/chat/support/room");
const QString kSupportMessagesPath = QStringLiteral("/api/v1/chat/support/room/messages");
const QString kInvoicePartyPath = QStringLiteral("/api/v1/users/invoice-party");
const QString kDeclarePath = QStringLiteral("/api/v1/credit/payment-declaration");
const QString kDashboardRelationsPath = QStringLiteral("/api/v1/users/me/relations");
// Each account's sellers on the relations list: a full page of the walk and half of one.
constexpr int kDashboardSellersEach = 150;

// The buyer "B" and a second account "B2", both signed in, "B" active; made before the kit,
// so that the kit's ledger service is the buyer's.
struct BuyerAndOtherAccount {
    TwoSignedInAccounts accounts{kBuyer, kOther, QStringLiteral("buyer"),
                                 std::make_shared<HttpClient>(HttpClient::Options{})};
};

// The buyer's registry as the application builds it: every request passes the token stage,
// and the repository belongs to the buyer's account.
struct SwitchingBuyer : BuyerAndOtherAccount, BuyerKit {
    SwitchingBuyer() {
        accounts.attach(*client);
        const std::shared_ptr<HttpClient> own = AccountWork(kBuyer).client(client);
        repo = std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(own),
            std::make_shared<InstallmentsApi>(own), ledgerService, std::make_shared<ProductRepository>(&db),
            std::make_shared<UserRelationsApi>(own));
        std::shared_ptr<TransactionRepository> shared = repo;
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });

        server.on("GET", kSupportRoomPath,
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("room_id"), 77},
                                                     {QStringLiteral("seller_hash"), QStringLiteral("support")},
                                                     {QStringLiteral("buyer_hash"), QStringLiteral("b")}}));
        server.on(
            "POST", kSupportMessagesPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("id"), 5},
                                               {QStringLiteral("sender_hash"), QStringLiteral("b")},
                                               {QStringLiteral("body"), QStringLiteral("…")},
                                               {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T10:00:00Z")}},
                                   201));
        const QJsonObject seller{{QStringLiteral("display_name"), QStringLiteral("فروشگاه")},
                                 {QStringLiteral("phone"), QStringLiteral("09121234567")}};
        server.on("GET", kInvoicePartyPath,
                  ScriptedResponse::json(
                      QJsonObject{{QStringLiteral("seller"), seller}, {QStringLiteral("buyer"), QJsonObject{}}}));
        server.on("POST", kDeclarePath,
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
        relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه آلفا"))};
    }

    // The relations list served in the pages asked for, each account its own sellers
    // ("<account>/<n>"), told apart by the token a request carries.
    void serveRelationsByToken() {
        server.on("GET", kDashboardRelationsPath, [](const RecordedRequest &r) {
            QString account;
            for (const QString &hash : {kBuyer, kOther})
                if (r.header("Authorization") == TwoSignedInAccounts::bearerOf(hash)) account = hash;
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            QJsonArray items;
            for (int i = (page - 1) * size; !account.isEmpty() && i < std::min(page * size, kDashboardSellersEach); ++i)
                items.append(sellerRelation(account + QLatin1Char('/') + QString::number(i)));
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kDashboardSellersEach}});
        });
    }

    // Why the run broke the rule, or nothing: a request with the other account's token, or
    // any request after the switch.
    QString leak(const SwitchAtRequest &at, qsizetype before) const {
        const QList<RecordedRequest> all = server.requests();
        for (const RecordedRequest &r : TwoSignedInAccounts::sentAs(server, kOther))
            return QStringLiteral("%1 %2 went out as the other account").arg(QString::fromLatin1(r.method), r.path);
        if (!at.switched()) return QStringLiteral("no switch");
        if (all.size() - before != at.seen())
            return QStringLiteral("%1 request(s) after the switch, the first %2")
                .arg(all.size() - before - at.seen())
                .arg(all.at(before + at.seen()).path);
        return {};
    }
};

// The buyer's declaration form on seller "S": with transaction 12's installment chosen when
// `withInstallment`, else for the seller alone.
std::unique_ptr<PaymentDeclarationNotifier> filledDeclaration(SwitchingBuyer &f, bool withInstallment) {
    auto form = std::make_unique<PaymentDeclarationNotifier>(&f.container);
    form->chooseSeller(
        BuyerSellerEntry{QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("فروشگاه"), QString()});
    form->setBank(QStringLiteral("mellat"));
    form->setAmountText(QStringLiteral("1500"));
    f.ledger = QJsonArray{};
    if (withInstallment)
        f.ledger.append(
            sale(12, QStringLiteral("S"), QJsonArray{installment(1, 15000, QStringLiteral("2024-03-25T08:00:00Z"))}));
    f.pullLedger();
    // The seller's installments are read before the form is sent, as on the screen.
    const bool read = processEventsUntil([&] {
        const auto value = f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S")));
        return value.hasValue() && !value.isLoading();
    });
    if (!read) return nullptr;
    const auto rows = f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value();
    if (rows->isEmpty() == withInstallment) return nullptr;
    if (withInstallment) form->chooseInstallment(rows->first());
    return form;
}

SellerReport reportOfInstallment() {
    return SellerReport{QStringLiteral("S"), QStringLiteral("فروشگاه آلفا"), qint64(12), qint64(3),
                        QStringLiteral("منتظرم")};
}

} // namespace

class BuyerAccountSwitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The report to support asks for the seller's phone, the support room, then sends the
    // message: all as the buyer. Another account made active at any of these waits stops
    // it there; nothing of it reaches the other account's support room.
    void theReportStopsAtASwitch() {
        int waits = 0;
        {
            SwitchingBuyer f;
            awaitTask(sendSellerReport(&f.container, reportOfInstallment()));
            waits = int(f.server.requests().size());
            QCOMPARE(TwoSignedInAccounts::sentAs(f.server, kBuyer).size(), waits);
            QCOMPARE(f.server.countOf(kSupportMessagesPath, "POST"), 1);
        }
        QCOMPARE(waits, 3);
        for (int n = 1; n <= waits; ++n) {
            SwitchingBuyer f;
            const qsizetype before = f.server.requests().size();
            SwitchAtRequest at(f.server, kOther, n);
            bool stopped = false;
            try {
                awaitTask(sendSellerReport(&f.container, reportOfInstallment()));
            } catch (const AccountChangedError &error) {
                stopped = error.account() == kBuyer;
            }
            const QString leak = f.leak(at, before);
            QVERIFY2(leak.isEmpty(), qPrintable(QStringLiteral("switch during %1: %2").arg(n).arg(leak)));
            QVERIFY2(stopped, qPrintable(QStringLiteral("switch during %1: the report went on").arg(n)));
            QCOMPARE(f.server.countOf(kSupportMessagesPath, "POST"), n == waits ? 1 : 0);
        }
    }

    // The declaration records the payment through the buyer's repository, then declares it;
    // the other account made active at any wait stops it there: the declaration is never
    // sent under the other account's session and the form is never told it was declared.
    void theDeclarationStopsAtASwitch_data() {
        QTest::addColumn<bool>("withInstallment");
        QTest::newRow("recorded against an installment, then declared") << true;
        QTest::newRow("declared for the seller alone") << false;
    }
    void theDeclarationStopsAtASwitch() {
        QFETCH(bool, withInstallment);
        int waits = 0;
        {
            SwitchingBuyer f;
            auto form = filledDeclaration(f, withInstallment);
            QVERIFY(form);
            const qsizetype before = f.server.requests().size();
            const PaymentDeclarationOutcome outcome = awaitTask(form->submit());
            QCOMPARE(outcome.kind, withInstallment ? Kind::openTransaction : Kind::closed);
            waits = int(f.server.requests().size() - before);
            QCOMPARE(f.server.countOf(kDeclarePath, "POST"), 1);
            QCOMPARE(f.server.requestsTo(kDeclarePath, "POST").first().header("Authorization"),
                     TwoSignedInAccounts::bearerOf(kBuyer));
        }
        QVERIFY(waits >= (withInstallment ? 3 : 1));
        for (int n = 0; n <= waits; ++n) {
            SwitchingBuyer f;
            auto form = filledDeclaration(f, withInstallment);
            QVERIFY(form);
            const qsizetype before = f.server.requests().size();
            // n = 0: the switch comes before the form is sent.
            std::unique_ptr<SwitchAtRequest> at;
            if (n == 0)
                awaitTask(AccountManager::instance().switchTo(kOther));
            else
                at = std::make_unique<SwitchAtRequest>(f.server, kOther, n);
            const PaymentDeclarationOutcome outcome = awaitTask(form->submit());
            const QString where = QStringLiteral("switch during %1").arg(n);
            if (at) {
                const QString leak = f.leak(*at, before);
                QVERIFY2(leak.isEmpty(), qPrintable(where + QStringLiteral(": ") + leak));
            } else {
                QVERIFY2(f.server.requests().size() == before,
                         qPrintable(where + QStringLiteral(": a request went out")));
            }
            QVERIFY2(outcome.kind == Kind::failed,
                     qPrintable(where + QStringLiteral(": the form was told it went through")));
            QVERIFY(outcome.location.isEmpty());
            QVERIFY(!form->state().submitting);
        }
    }

    // The home's load reads the buyer's relations (pages of 100) as the buyer, whose database
    // it reads. Another account made active before the load, or while one of the pages waits
    // for its answer: no page goes out after the switch (none with the other account's
    // token), and the home gets only the buyer's sellers of the pages answered before.
    void theDashboardReadsTheBuyersOwnRelations_data() {
        QTest::addColumn<int>("switchDuring"); // the relations page the switch comes with; 0: before the load
        QTest::addColumn<int>("sellersRead");
        QTest::newRow("before the load") << 0 << 0;
        QTest::newRow("during the first page") << 1 << 100;
        QTest::newRow("during the last page") << 2 << kDashboardSellersEach;
    }
    void theDashboardReadsTheBuyersOwnRelations() {
        QFETCH(int, switchDuring);
        QFETCH(int, sellersRead);
        SwitchingBuyer f;
        f.serveRelationsByToken();
        std::unique_ptr<SwitchAtRequest> at;
        if (switchDuring == 0)
            awaitTask(AccountManager::instance().switchTo(kOther));
        else
            at = std::make_unique<SwitchAtRequest>(f.server, kOther, switchDuring, [](const RecordedRequest &r) {
                return r.path == kDashboardRelationsPath;
            });

        // The services a load takes when it starts, and their relations read.
        const BuyerDashboardServices services = BuyerDashboardServices::from(f.container);
        QCOMPARE(services.activeHash, std::optional<QString>(kBuyer));
        const QList<UserRelationItem> read = awaitTask(services.relations->fetchAllMyRelations());
        if (at) QVERIFY(at->switched());
        for (const RecordedRequest &r : TwoSignedInAccounts::sentAs(f.server, kOther))
            QFAIL(qPrintable(QStringLiteral("%1 went out as the other account").arg(r.path)));
        QCOMPARE(f.server.countOf(kDashboardRelationsPath, "GET"), switchDuring);
        QCOMPARE(read.size(), sellersRead);
        for (const UserRelationItem &relation : read)
            QVERIFY2(relation.hashId.startsWith(kBuyer + QLatin1Char('/')), qPrintable(relation.hashId));
    }
};

TESSARO_TEST(BuyerAccountSwitchTest)

#include "buyer_account_switch_test.moc"
