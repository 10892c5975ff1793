/*
 * Checks that the buyer's page of one seller fits its window, by running the layout checks on the
 * real screen. The fixture puts two purchases and one debit in the ledger, pulls them and builds
 * the screen. Each data row then opens it at one width, waits for its content, may switch the tab
 * or narrow the window, and hands it to the check.
 */
#include "buyer_kit.h"

#include "features/buyer/presentation/screens/buyer_seller_detail_screen.h"
#include "shared/navigation/route_pages.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"

#include <QTest>

using namespace buyertest;

namespace {

// The buyer's page of the seller "S", who sold him two purchases in installments and owes
// him one sum back.
struct BuyerLayoutSellerPage : BuyerKit {
    std::unique_ptr<BuyerSellerDetailScreen> screen;

    BuyerLayoutSellerPage() {
        const QString name = QStringLiteral("فروشگاه نمونه تسارو");
        relations = QJsonArray{sellerRelation(QStringLiteral("S"), name)};
        const QJsonArray two{installment(1, 4000000, QStringLiteral("2026-10-01T08:00:00Z")),
                             installment(2, 4000000, QStringLiteral("2026-11-01T08:00:00Z"))};
        ledger.append(sale(1, QStringLiteral("S"), two, QStringLiteral("2026-09-20T10:00:00")));
        ledger.append(sale(2, QStringLiteral("S"), two, QStringLiteral("2026-09-21T10:00:00")));
        // Starts as a sale without installments and becomes a debit of 14500000 rials: insert()
        // overwrites a key that is already there.
        QJsonObject back = sale(3, QStringLiteral("S"), {}, QStringLiteral("2026-09-22T10:00:00"));
        back.insert(QStringLiteral("type"), QStringLiteral("debit"));
        back.insert(QStringLiteral("amount_rials"), 14500000.0);
        ledger.append(back);
        // Pulled before the screen exists, so the three records are already in the database when
        // it first reads.
        pullLedger();
        screen = std::make_unique<BuyerSellerDetailScreen>(QStringLiteral("S"), name, &container);
    }
    // The screen holds a pointer to the container, so it is destroyed while the kit is still
    // whole.
    ~BuyerLayoutSellerPage() { screen.reset(); }
};

// The picture is saved before the check, so a failing layout leaves one to look at. QVERIFY2
// returns from this helper only, not from the test that calls it.
void expectBuyerPageWhole(QWidget *root, const QString &shot) {
    layoutcheck::settleLayout();
    saveWindowShot(root, shot);
    const QStringList found = layoutcheck::faults(root);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

} // namespace

// The buyer's pages at a phone's width and on the desktop, also after the window is narrowed:
// every child inside its parent, nothing drawn over anything else, no text cut where it could
// wrap.
class BuyerLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The animation switch is static and outlives this class, so cleanupTestCase turns it on
    // again. With it on, a page could be measured in the middle of a transition.
    void initTestCase() {
        layoutcheck::useApplicationLook();
        PageStackView::setAnimationsEnabled(false);
    }
    void cleanupTestCase() { PageStackView::setAnimationsEnabled(true); }

    void pagesFitTheirWindow_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("openedAt");
        for (const char *screen : {"seller", "seller-installments"})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", screen, width) << QString::fromLatin1(screen) << width << width;
        QTest::newRow("seller narrowed to 390") << QStringLiteral("seller") << 390 << 1280;
    }
    void pagesFitTheirWindow() {
        QFETCH(QString, screen);
        QFETCH(int, width);
        QFETCH(int, openedAt);
        BuyerLayoutSellerPage f;
        f.screen->resize(openedAt, 844);
        f.screen->show();
        // The debt widget and the three transactions arrive after show(); measuring earlier would
        // check a page without its content.
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<QWidget *>(QStringLiteral("sellerMyDebt")) != nullptr; }));
        QVERIFY(processEventsUntil([&] { return f.screen->shownTransactions().size() == 3; }));
        if (screen == QLatin1String("seller-installments")) {
            f.screen->selectTab(1);
            QVERIFY(processEventsUntil([&] { return !f.screen->shownInstallments().isEmpty(); }));
        }
        // The wide layout is settled first, so the resize narrows a finished page, which is not
        // the same as opening a narrow one.
        if (openedAt != width) {
            layoutcheck::settleLayout();
            f.screen->resize(width, 844);
        }
        // The suffix keeps the pictures apart: buyer-seller-390-narrowed beside buyer-seller-390.
        expectBuyerPageWhole(f.screen.get(), QStringLiteral("buyer-%1-%2%3")
                                                 .arg(screen)
                                                 .arg(width)
                                                 .arg(openedAt != width ? QStringLiteral("-narrowed") : QString()));
    }
};

TESSARO_TEST(BuyerLayoutTest)
#include "buyer_layout_test.moc"
