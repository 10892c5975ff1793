/*
 * Checks one seller's page as the buyer sees it: the net balance and its colour, what a screen
 * reader hears, how text fits at phone and desktop widths, why a chat is refused, and the order of
 * the transactions. Most tests follow one path: build a fixture, fill the fake server's relations,
 * the ledger or the local contacts, open the page, then run the event loop until the wanted widget
 * or row count appears. The data has to be in place before the page opens. Only the arithmetic of
 * the balance is tested without a screen.
 */
#include "buyer_kit.h"

#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_seller_detail_state.h"
#include "features/buyer/presentation/screens/buyer_seller_detail_screen.h"
#include "features/seller/domain/contact_repository.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "shared/navigation/route_pages.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"

#include "support/test_registry.h"
#include "support/widgets/layout_check.h"

#include <QAccessible>
#include <QTest>

using namespace buyertest;

namespace {

// The local contacts the chat looks the seller up in.
class FixedContacts final : public ContactRepository {
public:
    QList<domain::Contact> contacts;
    // The list is copied when the watch is made, so a contact appended later does not show in that
    // watch, and the lambda does not depend on this object's lifetime.
    QueryWatch<QList<domain::Contact>> watchAll() override {
        const QList<domain::Contact> all = contacts;
        return QueryWatch<QList<domain::Contact>>(nullptr, {}, [all] { return all; });
    }
    // Reads the list at the time of the call, so contacts appended after the fixture is built are
    // found. The first match on hashId wins, and an unknown hash gives nullopt.
    QCoro::Task<std::optional<domain::Contact>> getByHash(QString hash) override {
        for (const domain::Contact &c : std::as_const(contacts))
            if (c.hashId == hash) co_return std::optional<domain::Contact>(c);
        co_return std::nullopt;
    }
};

// A page for seller "S" on top of the buyer kit, with the contact repository replaced by an
// in-memory one. The constructor does not open the page, so a test can still change relations,
// ledger or contacts before calling open().
struct DetailFixture : BuyerKit {
    std::shared_ptr<FixedContacts> contacts = std::make_shared<FixedContacts>();
    std::unique_ptr<BuyerSellerDetailScreen> screen;

    DetailFixture() {
        // The provider gets a shared pointer to the same object the tests reach through
        // f.contacts, so what they append there is what the chat finds.
        std::shared_ptr<FixedContacts> shared = contacts;
        container.overrideWith(contactRepoProvider,
                               [shared](Ref &) -> std::shared_ptr<ContactRepository> { return shared; });
        relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه آلفا"))};
    }
    // The screen was given a pointer to the container, so it must be gone before the base class is
    // torn down.
    ~DetailFixture() { screen.reset(); }
    // The seller's hash is fixed to "S", so relations and contacts must use it too in order to
    // match. The screen is really shown because some tests wait for a label to be visible.
    void open(const std::optional<QString> &name = QStringLiteral("فروشگاه آلفا")) {
        screen = std::make_unique<BuyerSellerDetailScreen>(QStringLiteral("S"), name, &container);
        screen->resize(420, 900);
        screen->show();
    }
    // With no snack bar up this gives a null string, so a missing message fails the comparison
    // instead of crashing on a null pointer.
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
};

} // namespace

// The buyer's page of one seller.
class BuyerSellerDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The switch is static and outlives the test object, so it is turned off before each test or
    // data row and back on after it.
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    void theNetIsDebtLessClaim_data() {
        QTest::addColumn<double>("debt");
        QTest::addColumn<double>("claim");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("rows");
        // The even colour is white at 70% opacity, set through setAlphaF because QColor compares
        // its components exactly and an alpha rounded to eight bits could differ.
        QColor faint(Qt::white);
        faint.setAlphaF(0.7);
        // Debt 1,000 less claim 3,000 is -2,000; the text drops the sign and shows 2,000, leaving
        // the colour to tell the side.
        QTest::newRow("he is owed") << 1000.0 << 3000.0 << QStringLiteral("۲٬۰۰۰ تومان") << QColor::fromRgba(0xFF22C55E)
                                    << true;
        QTest::newRow("he owes") << 5000.0 << 0.0 << QStringLiteral("۵٬۰۰۰ تومان") << QColor::fromRgba(0xFFE74C3C)
                                 << true;
        QTest::newRow("even") << 0.0 << 0.0 << QStringLiteral("۰ تومان") << faint << false;
    }
    void theNetIsDebtLessClaim() {
        QFETCH(double, debt);
        QFETCH(double, claim);
        QFETCH(QString, net);
        QFETCH(QColor, color);
        QFETCH(bool, rows);
        const SellerBalanceSummary summary = SellerBalanceSummary::of(LedgerTotals{debt, claim});
        QCOMPARE(summary.netText(), net);
        QCOMPARE(summary.netColor(), color);
        QCOMPARE(summary.showsBreakdown(), rows);
    }

    void anEvenSellerShowsNoBreakdown() {
        DetailFixture f;
        f.open();
        // The net label may not exist right after open(), so the event loop runs until it does;
        // only then does the missing breakdown below mean anything.
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<StyledText *>(QStringLiteral("sellerNet")) != nullptr; }));
        QCOMPARE(f.screen->findChild<StyledText *>(QStringLiteral("sellerNet"))->text(), QStringLiteral("۰ تومان"));
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("sellerMyDebt")));
        QCOMPARE(f.screen->findChild<StyledText *>(QStringLiteral("sellerDetailName"))->text(),
                 QStringLiteral("فروشگاه آلفا"));
    }

    // The net's colour says who owes whom; a screen reader hears it in words after the figure,
    // at a phone's width as on the desktop, and the figure drawn stays as it was.
    void theNetIsHeardWithTheSideItsColourShows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("heard");
        const QString figure = QStringLiteral("۴٬۵۵۰٬۰۰۰ تومان");
        // Three balances at two widths give six rows; the width in the row's name keeps the names
        // distinct.
        for (const int width : {390, 1280}) {
            const QByteArray at = QByteArray::number(width);
            // His credit sale is the buyer's debt; a debit record his claim.
            QTest::newRow(at + ", he owes") << width << QStringList{QStringLiteral("credit"), QStringLiteral("debit")}
                                            << figure + QLatin1Char(' ') + BuyerTexts::netDebtor;
            QTest::newRow(at + ", he is owed")
                << width << QStringList{QStringLiteral("debit"), QStringLiteral("credit")}
                << figure + QLatin1Char(' ') + BuyerTexts::netCreditor;
            // An even balance has no side, so nothing follows the figure.
            QTest::newRow(at + ", even") << width << QStringList() << QStringLiteral("۰ تومان");
        }
    }
    void theNetIsHeardWithTheSideItsColourShows() {
        QFETCH(int, width);
        QFETCH(QStringList, types);
        QFETCH(QString, heard);
        DetailFixture f;
        // 5,000,000 on the first side and 450,000 on the other, in rials.
        const QList<qint64> rials{50000000, 4500000};
        // Amounts pair with types by position, so swapping the types turns the balance round and
        // keeps its size: 50,000,000 less 4,500,000 is 45,500,000 rials, which is 4,550,000 toman.
        // A row can have at most two types, as there are two amounts.
        for (int i = 0; i < types.size(); ++i) {
            QJsonObject json = record(i + 1, QStringLiteral("B"), rials.at(i));
            json.insert(QStringLiteral("type"), types.at(i));
            f.ledger.append(json);
        }
        f.open();
        f.screen->resize(width, 844);
        StyledText *net = nullptr;
        // Waiting for the label alone could catch it before the records are counted. The breakdown
        // must also be present exactly when the row has records.
        QVERIFY(processEventsUntil([&] {
            net = f.screen->findChild<StyledText *>(QStringLiteral("sellerNet"));
            return net && net->isVisible() &&
                   types.isEmpty() == (f.screen->findChild<QWidget *>(QStringLiteral("sellerMyDebt")) == nullptr);
        }));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(net);
        QCOMPARE(node->role(), QAccessible::StaticText);
        QCOMPARE(node->text(QAccessible::Name), heard);
        // Cutting the heard text just after the currency word leaves the bare figure, so this
        // shows that the side's words are not drawn on screen.
        QCOMPARE(net->text(), heard.left(heard.indexOf(BuyerTexts::toman) + BuyerTexts::toman.size()));
    }

    // At a phone's width the balance beside a long seller name reads whole: the caption
    // wraps rather than lose its end, the breakdown's labels keep their words and the
    // amounts stay readable.
    void theBalanceReadsWholeAtAPhonesWidth() {
        DetailFixture f;
        const QString name = QStringLiteral("فروشگاه نمونه تسارو");
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S"), name)};
        // One record of 45,500,000 rials gives a seven-digit toman amount, 4,550,000, to put
        // beside the long name.
        QJsonObject owed = record(1, QStringLiteral("B"), 45500000, QJsonArray{});
        owed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
        f.ledger.append(owed);
        f.open(name);
        f.screen->resize(390, 844);
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<QWidget *>(QStringLiteral("sellerMyDebt")) != nullptr; }));
        // Layout runs from posted events, and one pass can post more, so the widths are read only
        // after two.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        auto *balance = f.screen->findChild<QWidget *>(QStringLiteral("sellerBalance"));
        QVERIFY(balance);
        const QList<StyledText *> texts = balance->findChildren<StyledText *>();
        QVERIFY(!texts.isEmpty());
        for (StyledText *text : texts) {
            // A label that may shrink passes at 65% of its size or more; any other must not be
            // elided. The width check below keeps a label with no room from passing.
            const bool whole = text->scalesDownToFit() ? text->fitScale() >= 0.65 : !text->isElided();
            QVERIFY2(text->width() > 0 && whole, qPrintable(text->text()));
        }
    }

    // The seller's name stands on one line in the page's header, in a phone's window as on
    // the desktop, in the application's fonts («فروشگاه آلفا» is laid out a pixel wider than
    // the font's advance says).
    void theSellersNameStaysOnOneLine_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("name");
        for (const QSize window : {QSize(390, 844), QSize(1280, 800)})
            for (const QString &name : {QStringLiteral("فروشگاه آلفا"), QStringLiteral("علی رضایی")})
                QTest::addRow("%s at %d", qPrintable(name), window.width()) << window << name;
    }
    void theSellersNameStaysOnOneLine() {
        QFETCH(QSize, window);
        QFETCH(QString, name);
        // Applied before the fixture, so the page is built and measured with the application's
        // fonts.
        layoutcheck::useApplicationLook();
        DetailFixture f;
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S"), name)};
        f.open(name);
        f.screen->resize(window);
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<StyledText *>(QStringLiteral("sellerNet")) != nullptr; }));
        layoutcheck::settleLayout();
        auto *shown = f.screen->findChild<StyledText *>(QStringLiteral("sellerDetailName"));
        QVERIFY(shown);
        // A wrapped name would give two entries and a shortened one different text, so both fail
        // against the single full name.
        QCOMPARE(shown->layoutLines(shown->width()), QStringList{name});
    }

    // The chat that cannot open says why.
    void aSellerWhoCannotBeMessagedOpensNothing_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("why");
        // The reason depends on two sources, the local contacts and the server's relations: a
        // seller in neither is unknown, one found in either but not verified is unverified.
        QTest::newRow("neither stored nor listed") << false << false << false << BuyerTexts::chatSellerUnknown;
        QTest::newRow("listed by the server, not verified")
            << false << false << true << BuyerTexts::chatSellerUnverified;
        QTest::newRow("stored, not verified") << true << false << true << BuyerTexts::chatSellerUnverified;
    }
    void aSellerWhoCannotBeMessagedOpensNothing() {
        QFETCH(bool, known);
        QFETCH(bool, verified);
        QFETCH(bool, listed);
        QFETCH(QString, why);
        // The cache is shared across tests, so relations left by an earlier one could make the
        // unlisted seller look listed.
        UserRelationsApi::invalidateAllCache();
        DetailFixture f;
        if (!listed) f.relations = QJsonArray();
        // The verified column counts only here; a seller who is not stored has no contact to carry
        // the flag.
        if (known) {
            domain::Contact c;
            c.hashId = QStringLiteral("S");
            c.userHash = QStringLiteral("S");
            c.isVerified = verified;
            f.contacts->contacts.append(c);
        }
        f.open();
        // The task is run to its end first, so the message is up and any request for a room would
        // already be counted.
        awaitTask(f.screen->openChat());
        QCOMPARE(f.snack(), BuyerTexts::cannotChat + QStringLiteral(" — ") + why);
        // The refusal must come before the server is asked for a room, not after.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/chat/rooms")), 0);
    }

    void oldestFirstReversesTheWholeOrder() {
        DetailFixture f;
        const QString day = QStringLiteral("2024-03-05T10:00:00");
        // Records 1, 2 and 4 share one timestamp and record 3 is four days older, so both the date
        // order and the order among equals are put to the test.
        f.ledger = QJsonArray{sale(1, QStringLiteral("S"), {}, day), sale(2, QStringLiteral("S"), {}, day),
                              sale(3, QStringLiteral("S"), {}, QStringLiteral("2024-03-01T10:00:00")),
                              sale(4, QStringLiteral("S"), {}, day)};
        QCOMPARE(f.pullLedger(), 4);
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->shownTransactions().size() == 4; }));
        QList<qint64> newest;
        for (const Transaction &tx : f.screen->shownTransactions()) newest.append(tx.id);
        // Equal dates fall back to the higher id first, giving 4, 2, 1, and the older record 3
        // comes last.
        QCOMPARE(newest, (QList<qint64>{4, 2, 1, 3}));
        f.screen->notifier()->setTransactionsNewestFirst(false);
        QVERIFY(processEventsUntil([&] { return f.screen->shownTransactions().size() == 4; }));
        QList<qint64> oldest;
        for (const Transaction &tx : f.screen->shownTransactions()) oldest.append(tx.id);
        // The exact reverse, ties included. Sorting by date alone and leaving equals as they were
        // would give 3, 4, 2, 1.
        QCOMPARE(oldest, (QList<qint64>{3, 1, 2, 4}));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file;
// without it the class's meta-object code would be missing at link time.
TESSARO_TEST(BuyerSellerDetailTest)
#include "buyer_seller_detail_test.moc"
