// The contacts pull of the registry stays with the account whose contacts table it fills:
// another account made active during one of its pages stops it there.

#include "full_sync_fixture.h"
#include "support/account_switch_probe.h"
#include "support/fake_connectivity.h"
#include "support/test_registry.h"

#include "core/account/account_database.h"
#include "core/account/account_providers.h"
#include "core/account/account_work.h"
#include "core/account/local_data_wipe.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_id.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"

#include <QTest>

using namespace synctest;

namespace {

const QString kContactsOwner = QStringLiteral("contacts-owner");
const QString kContactsOther = QStringLiteral("contacts-other");
// Each seller's relations: two full pages of the pull and a short one.
constexpr int kRelationsEach = 2 * ContactsSyncService::kPageSize + 20;
constexpr int kRelationPagesEach = 3;

// The buyer keys of a seller's relations ("<seller>/<n>"): the server tells the sellers
// apart by the token a request carries.
QString buyerOf(const QString &seller, int n) { return seller + QLatin1Char('/') + QString::number(n); }

// Two signed-in sellers, the owner active, and the registry over the stand-in server with the
// application's HTTP client (its token stage and all); the contacts pull is the one the
// registry builds for the owner's database.
struct TwoSellersContacts {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    FakeConnectivity connectivity;
    TwoSignedInAccounts accounts{kContactsOwner, kContactsOther, QStringLiteral("seller"),
                                 std::make_shared<HttpClient>(HttpClient::Options{})};
    StandInServer server;
    ProviderContainer container;
    std::shared_ptr<HttpClient> dio;
    std::shared_ptr<ContactsSyncService> pull;

    TwoSellersContacts() {
        ConnectivityService::setInstance(&connectivity);
        DeviceId::resetForTesting();
        UserRelationsApi::invalidateAllCache();
        for (const QString &seller : {kContactsOwner, kContactsOther}) awaitTask(LocalDataWipe::wipeAccount(seller));
        if (!server.listen()) qFatal("the stand-in server did not start");
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        server.on("GET", kRelationsPath, [](const RecordedRequest &r) {
            QString seller;
            for (const QString &hash : {kContactsOwner, kContactsOther})
                if (r.header("Authorization") == TwoSignedInAccounts::bearerOf(hash)) seller = hash;
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            QJsonArray items;
            for (int i = (page - 1) * size; !seller.isEmpty() && i < std::min(page * size, kRelationsEach); ++i)
                items.append(relation(QString(), buyerOf(seller, i), QStringLiteral("خریدار ") + QString::number(i)));
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kRelationsEach}});
        });
        awaitTask(activeAccountProvider.future(container));
        dio = container.read(dioProvider);
        pull = container.read(contactsSyncServiceProvider);
    }
    ~TwoSellersContacts() {
        server.close();
        processEventsUntil([this] { return dio->callsInFlight() == 0; });
        pull.reset();
        for (const QString &seller : {kContactsOwner, kContactsOther}) awaitTask(LocalDataWipe::wipeAccount(seller));
        UserRelationsApi::invalidateAllCache();
        ConnectivityService::setInstance(nullptr);
        DeviceId::resetForTesting();
    }

    // The keys of a seller's contacts table, sorted.
    static QStringList contactsOf(const QString &seller) {
        QStringList keys;
        for (const db::Contact &row : AccountDatabase::forAccount(seller).contacts().select()) keys.append(row.hashId);
        keys.sort();
        return keys;
    }
    QList<RecordedRequest> pages() const { return server.requestsTo(kRelationsPath, "GET"); }
};

} // namespace

class AccountBoundContactsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a switch the pull takes the owner's three pages, with the owner's token, into
    // the owner's table.
    void thePullIsTheOwnersPageByPage() {
        TwoSellersContacts f;
        const ContactsPullResult result = awaitTask(f.pull->pullAndMerge(true));
        QCOMPARE(result.processed, kRelationsEach);
        QCOMPARE(f.pages().size(), kRelationPagesEach);
        for (const RecordedRequest &page : f.pages())
            QCOMPARE(page.header("Authorization"), TwoSignedInAccounts::bearerOf(kContactsOwner));
        const QStringList owners = TwoSellersContacts::contactsOf(kContactsOwner);
        QCOMPARE(owners.size(), kRelationsEach);
        QVERIFY(owners.contains(buyerOf(kContactsOwner, 0)));
        QVERIFY(TwoSellersContacts::contactsOf(kContactsOther).isEmpty());
    }

    // The other seller becomes active before the pull starts, or while one of its pages waits
    // for the answer. The pull stops there: no page goes out after the switch (none with the
    // other seller's token), the answer to the page in flight is not merged, and neither table
    // gets a contact of the other seller: the owner's keeps the pages merged before.
    void aSwitchStopsThePullAtItsNextWait_data() {
        QTest::addColumn<int>("switchDuring"); // the page whose request the switch comes with; 0: before
        QTest::newRow("before the pull") << 0;
        for (int page = 1; page <= kRelationPagesEach; ++page) QTest::addRow("during page %d", page) << page;
    }
    void aSwitchStopsThePullAtItsNextWait() {
        QFETCH(int, switchDuring);
        TwoSellersContacts f;
        std::unique_ptr<SwitchAtRequest> at;
        if (switchDuring == 0)
            awaitTask(AccountManager::instance().switchTo(kContactsOther));
        else
            at = std::make_unique<SwitchAtRequest>(f.server, kContactsOther, switchDuring);

        bool stopped = false;
        try {
            awaitTask(f.pull->pullAndMerge(true));
        } catch (const AccountChangedError &error) {
            stopped = error.account() == kContactsOwner;
        }
        if (at) QVERIFY(at->switched());
        QVERIFY2(TwoSignedInAccounts::sentAs(f.server, kContactsOther).isEmpty(),
                 "a page went out with the other seller's token");
        QCOMPARE(f.pages().size(), switchDuring);
        QVERIFY2(stopped, "the pull went on after the switch");

        QStringList merged;
        for (int i = 0; i < std::max(switchDuring - 1, 0) * ContactsSyncService::kPageSize; ++i)
            merged.append(buyerOf(kContactsOwner, i));
        merged.sort();
        QCOMPARE(TwoSellersContacts::contactsOf(kContactsOwner), merged);
        QCOMPARE(TwoSellersContacts::contactsOf(kContactsOther), QStringList());
    }
};

TESSARO_TEST(AccountBoundContactsTest)
#include "account_bound_contacts_test.moc"
