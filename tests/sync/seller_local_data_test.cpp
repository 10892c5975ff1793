// The seller's local data source and the local product catalogue.

#include "support/test_registry.h"
#include "sync_test_support.h"

#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/repositories/contact_repo_impl.h"
#include "features/seller/data/repositories/product_repo.h"

#include <QTest>

using namespace synctest;

namespace {

// Exercises the seller's local storage on a real AppDatabase under a stopped clock. The fixture's
// helpers write rows straight into the tables, which lets a test store states that the data source
// has to cope with, such as duplicates, unknown statuses or broken JSON. The tests then read
// through SellerLocalDataSource or ProductRepository and look into the tables again to see what
// was really kept. Both work on the fixture's one database, so a write through either is seen by
// direct queries too.
struct LocalFixture {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    // Must stay declared above the two members below, which take its address: members are built in
    // this order and destroyed in reverse, so the database outlives its users.
    AppDatabase db{AppDatabase::openConnection()};
    SellerLocalDataSource local{&db, nullptr};
    ProductRepository products{&db};

    // Status and line items are stored as raw text, unchecked, and the counterparty is always "B".
    qint64 addRow(double amount, const QString &status = QStringLiteral("synced"),
                  const QString &items = QStringLiteral("[]")) {
        const QDateTime now = clock.now();
        auto values =
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), amount, QStringLiteral("B"), now, now, now);
        values.status = status;
        values.lineItemsJson = items;
        return db.localTransactions().insert(values);
    }
    // Does not look for an existing row with the same transaction and number, so calling it twice
    // makes a duplicate.
    qint64 addInstallment(qint64 tx, int number, double amount) {
        return db.localInstallments().insert(LocalInstallmentsCompanion::insert(tx, number, amount, clock.now()));
    }
    // Dereferences the result unchecked, so the id must belong to a stored transaction.
    Transaction read(qint64 id) { return *awaitTask(local.getTransactionById(id)); }
    // Returns the first page only, at most 20 names, in the order the search gives them.
    QStringList productNames() {
        QStringList names;
        for (const SellerProduct &p : awaitTask(products.searchPage(1, {})).items) names << p.name;
        return names;
    }
};

} // namespace

class SellerLocalDataTest : public QObject {
    Q_OBJECT
private slots:
    void rowsMapToDomainValues() {
        LocalFixture f;
        f.db.contacts().insert(ContactsCompanion::insert(QStringLiteral("B"), QStringLiteral("  مریم  "),
                                                         QStringLiteral("buyer"), f.clock.now()));
        // Two lines of 150000 × 3 = 450000 stand in for an amount of 0.
        const qint64 tx = f.addRow(0, QStringLiteral("deletion_requested"),
                                   QStringLiteral("[{\"title\":\"a\",\"quantity\":3,\"unit_price_rials\":1500000}]"));
        f.addInstallment(tx, 1, 0);
        const Transaction read = f.read(tx);
        // The stored price is in rials: 1500000 is 150000 Toman, and three of them make 450000.
        // The amount is worked out on reading; the row itself still holds 0.
        QCOMPARE(read.amount, 450000.0);
        QCOMPARE(read.status, TransactionStatus::deletionRequested);
        QCOMPARE(read.counterpartyName, std::optional<QString>(QStringLiteral("مریم")));
        // addRow sets no creator; that reads as an optional holding an empty string, not as an
        // empty optional.
        QCOMPARE(read.createdByHash, std::optional<QString>(QString()));
        // The only installment takes the transaction's amount.
        QCOMPARE(read.installments.size(), 1);
        QCOMPARE(read.installments[0].amount, 450000.0);

        // One unreadable field must not make the sale unreadable: the unknown status becomes
        // pending and the broken JSON gives no line items.
        const qint64 broken = f.addRow(100, QStringLiteral("odd"), QStringLiteral("{not json"));
        f.addInstallment(broken, 1, 0);
        f.addInstallment(broken, 2, 0);
        const Transaction other = f.read(broken);
        QCOMPARE(other.status, TransactionStatus::pending);
        QVERIFY(other.lineItems.isEmpty());
        QVERIFY(!other.counterpartyName.has_value() || other.counterpartyName == QStringLiteral("مریم"));
        // With two installments nothing is shared out.
        QCOMPARE(other.installments[0].amount, 0.0);

        // The temporary repository lives until the end of this full expression, and awaitTask
        // finishes the task within it, so the coroutine never outlives the object it runs on.
        const domain::Contact contact =
            *awaitTask(ContactRepositoryImpl(std::make_shared<SellerLocalDataSource>(&f.db, nullptr))
                           .getByHash(QStringLiteral("B")));
        // B already has a stored credit of 100, yet the balance is 0: the lookup does not add up
        // transactions.
        QCOMPARE(contact.balance, 0.0);
        QVERIFY(!contact.phone && !contact.creditGrade && !contact.creditScore);
    }

    void duplicatesCollapseOnRead() {
        LocalFixture f;
        const qint64 tx = f.addRow(300);
        // Number 2 is stored before number 1 so that the check on read[1] also proves the sorting
        // by number.
        const qint64 first = f.addInstallment(tx, 2, 100);
        f.addInstallment(tx, 1, 100);
        f.addInstallment(tx, 2, 999);
        const QList<Installment> read = awaitTask(f.local.getInstallmentsByTransaction(tx));
        QCOMPARE(read.size(), 2);
        // Of the two rows numbered 2 the earlier one stays; the later one, with 999, is dropped.
        QCOMPARE(read[1].id, first);
        // The read is also a write: three rows were inserted, and the duplicate has been deleted
        // from the table.
        QCOMPARE(f.db.localInstallments().count(), 2);

        // A new payment replaces the installment's payment and its receipt.
        const qint64 receipt = f.db.localBankSmsReceipts().insert(LocalBankSmsReceiptsCompanion::insert(
            QStringLiteral("T1"), QStringLiteral("sms"), f.clock.now(), f.clock.now()));
        // The last argument ties the payment to the receipt. That link is what
        // getBankSmsForInstallment follows and what has to be cleaned up on replacement.
        f.db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
            tx, 1, 100, f.clock.now(), f.clock.now(), {}, {}, {}, {}, {}, {}, std::optional<qint64>(receipt)));
        QVERIFY(awaitTask(f.local.getBankSmsForInstallment(tx, 1)));
        SellerLocalDataSource::PaymentEntry entry;
        entry.transactionId = tx;
        entry.installmentNumber = 1;
        entry.amount = 100;
        entry.paidAt = f.clock.now();
        entry.attachmentFileIds = {4, 5};
        // The entry has the same transaction and installment number as the stored payment, so it
        // takes that one's place. It names no receipt, so afterwards the installment has none.
        awaitTask(f.local.insertInstallmentPayment(entry));
        const auto payments = f.db.localInstallmentPayments().select();
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0].attachmentFileIdsJson, QStringLiteral("[4,5]"));
        QCOMPARE(f.db.localBankSmsReceipts().count(), 0);
        QVERIFY(!awaitTask(f.local.getBankSmsForInstallment(tx, 1)));
    }

    void insertAndDeleteRoundTrip() {
        LocalFixture f;
        Transaction tx;
        tx.amount = 2500;
        tx.counterpartyHash = QStringLiteral("B");
        tx.businessType = TransactionBusinessType::goods;
        // The empty optionals matter: line items are stored as JSON, and the comparison after
        // reading fails if a missing value comes back as a present one.
        tx.lineItems = {TransactionLineItem{std::nullopt, QStringLiteral("چای"), std::nullopt, 2, 1250, std::nullopt}};
        tx.transactionDate = f.clock.now();
        Installment a;
        a.number = 1;
        a.amount = 2500;
        a.dueDate = f.clock.now().addDays(30);
        a.status = InstallmentStatus::awaitingApproval;
        tx.installments = {a};
        const qint64 id = awaitTask(f.local.insertTransaction(tx));
        const Transaction read = f.read(id);
        QCOMPARE(read.lineItems, tx.lineItems);
        QCOMPARE(read.installments[0].status, InstallmentStatus::awaitingApproval);
        // The enum is stored as snake-case text, so the column is checked as well as the value
        // read back.
        QCOMPARE(f.db.localInstallments().select()[0].status, QStringLiteral("awaiting_approval"));

        QList<QList<Transaction>> seen;
        QObject context;
        // Listening starts before the deletion, so the first list must show the stored sale and
        // the last one must be empty.
        f.local.watchAllTransactions().listen(&context, [&seen](const QList<Transaction> &all) { seen.append(all); });
        awaitTask(f.local.deleteTransaction(id));
        QVERIFY(!awaitTask(f.local.getTransactionById(id)));
        // Deleting the transaction takes its installments along; no orphan may remain.
        QCOMPARE(f.db.localInstallments().count(), 0);
        QCOMPARE(seen.first().size(), 1);
        QCOMPARE(seen.first().first().amount, 2500.0);
        QVERIFY(seen.last().isEmpty());
    }

    void productNamesAreOneProductPerNormalisedName() {
        LocalFixture f;
        const SellerProduct added = awaitTask(f.products.addByExactName(QStringLiteral("  Green   Tea ")));
        // Outer spaces go and inner runs shrink to one, but the case is kept for display. Only the
        // normalised name, used for matching, is lower case.
        QCOMPARE(added.name, QStringLiteral("Green Tea"));
        QCOMPARE(f.db.localProducts().select()[0].normalizedName, QStringLiteral("green tea"));
        // Matches the stored product by normalised name, so no second one is made; the existing
        // one takes the new spelling.
        const SellerProduct renamed = awaitTask(f.products.addByExactName(QStringLiteral("green tea")));
        QCOMPARE(renamed.id, added.id);
        QCOMPARE(renamed.name, QStringLiteral("green tea"));
        const QDateTime stamped = f.db.localProducts().select()[0].updatedAt;
        // Without moving the clock a needless rewrite would carry the same time stamp and go
        // unnoticed.
        f.clock.advance(std::chrono::minutes(1));
        awaitTask(f.products.addByExactName(QStringLiteral("green tea")));
        QCOMPARE(f.db.localProducts().select()[0].updatedAt, stamped);

        QVERIFY_THROWS_EXCEPTION(ArgumentError, awaitTask(f.products.addByExactName(QStringLiteral("   "))));
        // A blank name from the server is skipped, while the same input to addByExactName throws.
        // "GREEN TEA" renames the existing product, which leaves two.
        awaitTask(f.products.mirrorFromBackend(
            {QStringLiteral("Black Tea"), QStringLiteral(" "), QStringLiteral("GREEN TEA")}));
        QCOMPARE(f.productNames(), (QStringList{QStringLiteral("Black Tea"), QStringLiteral("GREEN TEA")}));
    }

    void searchPagesTwentyAtATime() {
        LocalFixture f;
        // The number is padded to two digits so that sorting by text equals sorting by number: 00
        // to 44.
        for (int i = 0; i < 45; ++i)
            awaitTask(f.products.addByExactName(QStringLiteral("Red Apple %1").arg(i, 2, 10, QLatin1Char('0'))));
        awaitTask(f.products.addByExactName(QStringLiteral("100% juice")));
        // Page 0 is raised to 1. The total counts all matches, 45 apples and the juice, not the 20
        // items returned.
        const ProductPage first = awaitTask(f.products.searchPage(0, {}));
        QCOMPARE(first.page, 1);
        QCOMPARE(first.total, 46);
        QCOMPARE(first.items.size(), 20);
        QCOMPARE(first.items[0].name, QStringLiteral("100% juice"));
        // The query is normalised like a name. Pages 1 and 2 hold 40 of the 45 matches, so page 3
        // starts at number 40 and has 5.
        const ProductPage third = awaitTask(f.products.searchPage(3, QStringLiteral("  rED    aPPLE ")));
        QCOMPARE(third.total, 45);
        QCOMPARE(third.items.size(), 5);
        QCOMPARE(third.items[0].name, QStringLiteral("Red Apple 40"));
        // The user's wildcard is a plain character.
        QCOMPARE(awaitTask(f.products.searchPage(1, QStringLiteral("%"))).total, 1);
    }

    void salesAddToTheirProducts() {
        LocalFixture f;
        const SellerProduct tea = awaitTask(f.products.addByExactName(QStringLiteral("Green Tea")));
        const SellerProduct gone = awaitTask(f.products.addByExactName(QStringLiteral("Old")));
        // Removed behind the repository's back, so the sale below refers to an id that no longer
        // exists.
        f.db.localProducts().deleteWhere(f.db.localProducts().id.equals(gone.id));
        // A line counts only with both a quantity and a total. One without a product id is matched
        // by its normalised name, and one whose product is gone is ignored without bringing it
        // back.
        awaitTask(f.products.recordSalesFromLineItems({
            {300, tea.id, 0, {}}, // no quantity
            {0, tea.id, 2, {}},   // no total
            {500, std::nullopt, 2, QStringLiteral(" GREEN  tea ")},
            {900, gone.id, 3, {}}, // the product was removed
            {250, tea.id, 1, {}},
        }));
        const SellerProduct after = awaitTask(f.products.searchPage(1, {})).items.value(0);
        // Two lines are left: 2 + 1 = 3 pieces and 500 + 250 = 750 Toman.
        QCOMPARE(after.totalSoldQty, 3);
        QCOMPARE(after.totalRevenueToman, 750.0);
    }
};

TESSARO_TEST(SellerLocalDataTest)
#include "seller_local_data_test.moc"
