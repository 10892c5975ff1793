/*
 * Checks how the seller's customer list is built from server relations, searched, filtered,
 * refreshed and changed by a newly linked contact. Apart from the search test, which fills a
 * ContactListState by hand, the tests set up a SellerKit, give it relations, wait for the list to
 * load and then read snapshots of the state. Loading needs the event loop, so what a test does
 * before it pumps events happens while the first build is still running. Two tests depend on that
 * order to set a query, a filter or a contact early.
 */
#include "seller_kit.h"

#include "core/async/detached.h"
#include "features/seller/presentation/seller_texts.h"
#include "support/test_registry.h"

#include <QTest>

using namespace sellertest;

namespace {

// Balance and phone are left unset; a test that needs a phone puts it in the state's phones map
// under the contact's hash.
domain::Contact customer(const QString &hash, const QString &name, std::optional<QString> userHash = std::nullopt) {
    domain::Contact c;
    c.hashId = hash;
    c.name = name;
    c.userHash = std::move(userHash);
    return c;
}

// Keeps the list order, so a comparison checks the position of the customers as well as their
// presence.
QStringList hashesOf(const QList<domain::Contact> &contacts) {
    QStringList out;
    for (const domain::Contact &c : contacts) out.append(c.hashId);
    return out;
}

} // namespace

// The customer list state over the server's relations.
class ContactListStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A name that can't be shown to the seller is replaced by the fallback text; a usable one only
    // loses its outer blanks.
    void relationsBecomeCustomers_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("listed");
        QTest::newRow("usable, trimmed") << QStringLiteral("  مریم احمدی ") << QStringLiteral("مریم احمدی");
        QTest::newRow("empty") << QString() << SellerTexts::customerFallbackName;
        QTest::newRow("placeholder") << QStringLiteral("کاربر") << SellerTexts::customerFallbackName;
        QTest::newRow("hash prefix") << QStringLiteral("a1b2c3d4") << SellerTexts::customerFallbackName;
        QTest::newRow("deleted account") << QStringLiteral("__ACCOUNT_DELETED__") << SellerTexts::customerFallbackName;
    }
    void relationsBecomeCustomers() {
        QFETCH(QString, displayName);
        QFETCH(QString, listed);
        SellerKit kit;
        // The two relations differ in what the key and phone rules look at: the first has a
        // national-id hash and a mobile number, the second has neither.
        kit.relations = {
            relation(QStringLiteral("h1"), displayName, QStringLiteral("09121234567"), QStringLiteral("nid1")),
            relation(QStringLiteral("h2"), QStringLiteral("رضا"), QStringLiteral(" 021-555 "))};
        QVERIFY(kit.loaded());
        const ContactListState state = *kit.list().value();
        QCOMPARE(state.contacts.size(), 2);
        const domain::Contact &first = state.contacts[0];
        QCOMPARE(first.name, listed);
        QCOMPARE(first.hashId, QStringLiteral("nid1")); // the national-id hash keys a customer
        QCOMPARE(first.userHash, std::optional<QString>(QStringLiteral("u-h1")));
        QCOMPARE(first.phone, std::optional<QString>(QStringLiteral("+989121234567")));
        QCOMPARE(first.balance, 0.0);
        QCOMPARE(first.creditScore, std::optional<int>(610));
        // Without one, the relation's hash id keys it; a phone that is not a mobile number stays trimmed.
        QCOMPARE(state.contacts[1].hashId, QStringLiteral("h2"));
        QCOMPARE(state.contacts[1].id, 1);
        QCOMPARE(state.phones.value(QStringLiteral("h2")), QStringLiteral("021-555"));
        QCOMPARE(state.phones.value(QStringLiteral("nid1")), QStringLiteral("+989121234567"));
    }

    void searchAndFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        const QStringList both{QStringLiteral("h1"), QStringLiteral("h2")};
        // The stored phone is +989121234567, so the typed local form 0912 has to be turned into
        // Latin digits and matched against the +98 form.
        QTest::newRow("Persian digits with blanks") << QStringLiteral(" ۰۹۱۲ ") << "all" << QStringList{"h1"};
        QTest::newRow("full number from 98") << QStringLiteral("989121234567") << "all" << QStringList{"h1"};
        // Only a query long enough to be a full number gets its leading 98 read as the country
        // code. The five digits 98912 are searched as typed and find nothing.
        QTest::newRow("short 98 prefix is not rewritten") << QStringLiteral("98912") << "all" << QStringList();
        QTest::newRow("0098 form") << QStringLiteral("00989121234567") << "all" << QStringList{"h1"};
        QTest::newRow("separators ignored") << QStringLiteral("(0912) 123-4567") << "all" << QStringList{"h1"};
        QTest::newRow("Latin case") << QStringLiteral("ALI") << "all" << QStringList{"h2"};
        // Once blanks, brackets, plus and minus are dropped nothing is left to search for, so the
        // query acts like an empty one and both customers stay.
        QTest::newRow("only ignored characters") << QStringLiteral(" (+-) ") << "all" << both;
        QTest::newRow("debtor") << QString() << "debtor" << QStringList();
        QTest::newRow("creditor") << QString() << "creditor" << QStringList();
    }
    void searchAndFilter() {
        QFETCH(QString, query);
        QFETCH(QString, filter);
        QFETCH(QStringList, found);
        // The state is built directly, without a server or registry, because filtered() works from
        // contacts, phones, query and filter alone.
        ContactListState state;
        state.contacts = {customer(QStringLiteral("h1"), QStringLiteral("مریم")),
                          customer(QStringLiteral("h2"), QStringLiteral("Ali Rezaei"))};
        state.phones.insert(QStringLiteral("h1"), QStringLiteral("+989121234567"));
        state.query = query;
        state.filter = filter;
        QCOMPARE(hashesOf(state.filtered()), found);
    }

    // A server error on the first load ends as an empty list and not as an error state, so the
    // seller can still use the page and refresh it.
    void failedFirstPageGivesAnEmptyListAndRefreshAsksAgain() {
        SellerKit kit;
        kit.relations = numberedRelations(3);
        kit.relationsStatus = 500;
        QVERIFY(kit.loaded());
        QVERIFY(!kit.list().hasError());
        QVERIFY(kit.list().value()->contacts.isEmpty());
        // The count is taken after the failed load, so the check below measures the refresh alone:
        // three relations arrive with exactly one more request.
        const int asked = kit.relationRequests();
        kit.relationsStatus = 200;
        awaitTask(kit.notifier()->refresh());
        QCOMPARE(kit.relationRequests(), asked + 1);
        QCOMPARE(kit.list().value()->contacts.size(), 3);
    }

    // A contact linked during the first load shows at once, and the fetched list is later merged
    // in behind it without losing it.
    void upsertWhileLoadingKeepsTheFetchedListBehindIt() {
        SellerKit kit;
        kit.relations = numberedRelations(3);
        auto notifier = kit.notifier();
        QVERIFY(kit.list().isLoading());
        notifier->setQuery(QStringLiteral("x")); // stays loading, carried by the loaded list
        QVERIFY(kit.list().isLoading() && !kit.list().hasValue());
        // h2 is linked again under its user hash while the first build still reads.
        notifier->upsertLinkedContact(customer(QStringLiteral("new"), QStringLiteral("تازه"), QStringLiteral("u-h2")),
                                      QStringLiteral("+989120000000"));
        // Nothing has been fetched yet, so the linked contact stands alone until events are
        // processed.
        QCOMPARE(hashesOf(kit.list().value()->contacts), QStringList{"new"});
        // One linked contact plus three fetched ones gives four, less h2, whose user hash u-h2
        // matches the linked contact: three remain.
        QVERIFY(processEventsUntil([&] { return kit.list().value()->contacts.size() == 3; }));
        const ContactListState state = *kit.list().value();
        QCOMPARE(hashesOf(state.contacts), QStringList({"new", "h1", "h3"}));
        QCOMPARE(state.query, QStringLiteral("x"));
        QCOMPARE(state.phones.value(QStringLiteral("new")), QStringLiteral("+989120000000"));
    }

    // The third customer is given back with the same hash and a new name. It replaces its old
    // entry, so h1, h2, h3 becomes h3, h1, h2 and the size stays three.
    void upsertOfAListedCustomerMovesItToTheHead() {
        SellerKit kit;
        kit.relations = numberedRelations(3);
        QVERIFY(kit.loaded());
        domain::Contact again = kit.list().value()->contacts[2];
        again.name = QStringLiteral("نام تازه");
        kit.notifier()->upsertLinkedContact(again);
        const ContactListState state = *kit.list().value();
        QCOMPARE(hashesOf(state.contacts), QStringList({"h3", "h1", "h2"}));
        QCOMPARE(state.contacts[0].name, QStringLiteral("نام تازه"));
    }

    void noRelationsKeepsTheStoredQueryAndFilter() {
        SellerKit kit;
        auto notifier = kit.notifier();
        // The filter is set before loaded() pumps events, so it has to survive the step from
        // loading to an empty result.
        notifier->setFilter(ContactListState::kDebtor);
        QVERIFY(kit.loaded());
        const ContactListState state = *kit.list().value();
        QVERIFY(state.contacts.isEmpty());
        QVERIFY(state.phones.isEmpty());
        QCOMPARE(state.filter, ContactListState::kDebtor);
    }

    void refreshKeepsTheOldListUntilTheNewArrives() {
        SellerKit kit;
        kit.relations = numberedRelations(2);
        QVERIFY(kit.loaded());
        kit.relations = numberedRelations(4);
        auto notifier = kit.notifier();
        // The refresh is started but not awaited, so the next checks run before its answer can be
        // processed and must still see the two old customers.
        runDetached(notifier->refresh());
        QVERIFY(!kit.list().isLoading());
        QCOMPARE(kit.list().value()->contacts.size(), 2);
        QVERIFY(processEventsUntil([&] { return kit.list().value()->contacts.size() == 4; }));
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included at
// the end.
TESSARO_TEST(ContactListStateTest)
#include "contact_list_state_test.moc"
