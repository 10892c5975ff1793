/*
 * Drives the buyer's seller list screen against a scripted server and checks what it shows and
 * which requests it sends. The fixture keeps two arrays, the buyer's relations and the pending
 * deletion requests, and its handlers read them at the moment a request arrives, so a test fills
 * them before it opens the screen. Approving or rejecting a request changes these arrays, and the
 * screen's next read sees the change. Since the screen loads asynchronously, tests wait for a
 * state with processEventsUntil and take their request counts after the first load has settled.
 */
#include "buyer_kit.h"

#include "core/errors/error_messages.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_seller_list_state.h"
#include "features/buyer/presentation/screens/buyer_seller_list_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/styled_text.h"

#include "support/test_registry.h"
#include "support/widgets/row_readout.h"

#include <QAbstractButton>
#include <QTest>

using namespace buyertest;

namespace {

const QString kRelationsPath = QStringLiteral("/api/v1/users/me/relations");
const QString kStatsPath = QStringLiteral("/api/v1/users/me/stats");
const QString kApprovePath = QStringLiteral("/api/v1/users/me/relations/approve-deletion");
const QString kRejectPath = QStringLiteral("/api/v1/users/me/relations/reject-deletion");

// Builds on the kit's relation and then overwrites two keys. An empty userHash leaves the
// user_hash key in place with an empty value, which is how a test gets a relation known by hash_id
// alone.
QJsonObject pending(const QString &hash, const QString &userHash, const QString &name) {
    QJsonObject relation = sellerRelation(hash, name);
    relation.insert(QStringLiteral("user_hash"), userHash);
    relation.insert(QStringLiteral("status"), QStringLiteral("deletion_requested"));
    return relation;
}

// The relations served by status, the seller count, and the answers to deletion requests.
struct SellersFixture : BuyerKit {
    QJsonArray pendingRelations;
    // Read by the POST handlers on each request, so a test can set it any time before the click.
    // Any value but 200 refuses the answer and leaves both arrays as they were.
    int answerStatus = 200;
    std::unique_ptr<BuyerSellerListScreen> screen;

    SellersFixture() {
        server.on("GET", kRelationsPath, [this](const RecordedRequest &r) {
            // The seller list and the deletion requests share one path and differ in the status
            // query alone. A request without this value gets the ordinary relations.
            const bool deletions =
                r.query.queryItemValue(QStringLiteral("status")) == QLatin1String("deletion_requested");
            const QJsonArray items = deletions ? pendingRelations : relations;
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), items.size()}});
        });
        server.on("GET", kStatsPath, [this](const RecordedRequest &) {
            // The count follows the relations array and leaves the pending requests out: one
            // relation and one pending request give a seller_count of 1.
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("role"), QStringLiteral("buyer")},
                                                      {QStringLiteral("seller_count"), relations.size()},
                                                      {QStringLiteral("buyer_count"), 0}});
        });
        for (const QString &path : {kApprovePath, kRejectPath}) {
            // Worked out here and captured by value, because the handler runs long after the loop
            // and its path reference are gone.
            const bool approve = path == kApprovePath;
            server.on("POST", path, [this, approve](const RecordedRequest &r) {
                if (answerStatus != 200)
                    return ScriptedResponse::json(
                        QJsonObject{{QStringLiteral("detail"), QStringLiteral("درخواست یافت نشد")}}, answerStatus);
                const QString hash = r.json().toObject().value(QStringLiteral("counterparty_hash")).toString();
                for (qsizetype i = 0; i < pendingRelations.size(); ++i) {
                    const QJsonObject o = pendingRelations.at(i).toObject();
                    // Either key identifies the seller. With an empty user_hash and a sent "S7"
                    // the first comparison fails and hash_id "S7" matches.
                    if (o.value(QStringLiteral("user_hash")).toString() != hash &&
                        o.value(QStringLiteral("hash_id")).toString() != hash)
                        continue;
                    // The object was copied out above, so it can still be used after its entry is
                    // removed. The loop ends at the first match, so the shifted indexes do no
                    // harm.
                    pendingRelations.removeAt(i);
                    if (!approve) {
                        // A rejected request makes the seller an ordinary relation again, so the
                        // next stats answer counts one more. An approved one leaves both arrays.
                        QJsonObject active = o;
                        active.insert(QStringLiteral("status"), QStringLiteral("active"));
                        relations.append(active);
                    }
                    break;
                }
                // A hash that matches nothing also ends here with 200, so a test has to check the
                // sent hash itself and can't rely on the status.
                return ScriptedResponse::json(QJsonObject{});
            });
        }
    }
    // Destroys the screen first, while the container it was given and the arrays the handlers read
    // still exist.
    ~SellersFixture() { screen.reset(); }

    void open(int width = 420) {
        screen = std::make_unique<BuyerSellerListScreen>(&container);
        screen->resize(width, 900);
        screen->show();
    }
    // Gives an empty string when no snack bar is up, so tests can wait for any message with
    // isEmpty().
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
    // Looks the row up anew on each call, since a reload may replace the row widgets. The row must
    // exist; a name that isn't found gives null.
    QAbstractButton *button(int row, const char *name) const {
        return screen->deletionRows().at(row)->findChild<QAbstractButton *>(QLatin1String(name));
    }
};

} // namespace

// The buyer's sellers and his answers to their deletion requests.
class BuyerSellersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The animation switch is static and so shared with other tests in the process. Qt Test runs
    // init and cleanup around each test function and each of its data rows, which puts the switch
    // back even after a failure.
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    // Tab on a seller says what his row shows, as a card at a phone's width as in the
    // desktop table: his name and what the row leads to.
    void aSellerIsHeardWithWhatHisRowShows_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("card 390") << 390;
        QTest::newRow("table 1280") << 1280;
    }
    void aSellerIsHeardWithWhatHisRowShows() {
        QFETCH(int, width);
        SellersFixture f;
        f.relations.append(sellerRelation(QStringLiteral("S1"), QStringLiteral("فروشگاه مهر")));
        f.open(width);
        QWidget *row = nullptr;
        // Finding the widget isn't enough: the row must also be visible before its accessible
        // target is looked up.
        QVERIFY(processEventsUntil([&] {
            row = f.screen->findChild<QWidget *>(QStringLiteral("seller-S1"));
            return row && row->isVisible();
        }));
        QAccessibleInterface *target = readout::target(row);
        QVERIFY(target);
        const QString heard = readout::heard(target);
        QVERIFY2(heard.contains(QStringLiteral("فروشگاه مهر")), qPrintable(heard));
        QVERIFY2(heard.contains(BuyerTexts::sellerCardSubtitle), qPrintable(heard));
        // The texts of the row that the target leaves out are joined into the failure message, so
        // a failing run names them.
        QVERIFY2(readout::unheard(row, target).isEmpty(), qPrintable(readout::unheard(row, target).join(" | ")));
    }

    void elevenSellersPageByTen() {
        SellersFixture f;
        // Eleven is the smallest number that needs a second page of ten.
        for (int i = 1; i <= 11; ++i) f.relations.append(sellerRelation(QStringLiteral("S%1").arg(i)));
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->shownState() == QLatin1String("list"); }));
        // The title counts all sellers, 11, though the page below holds 10 rows. List and count
        // come from separate requests, so each is waited for on its own.
        QVERIFY(processEventsUntil([&] { return f.screen->title() == QStringLiteral("فروشندگان من (۱۱)"); }));
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<StatsBadge *>(QStringLiteral("sellerCountBadge")) != nullptr; }));
        PaginatedListViewBase *list = f.screen->list();
        QVERIFY(list);
        QCOMPARE(list->rowWidgets().size(), 10);
        QVERIFY(list->isPagerShown());
        QVERIFY(f.screen->deletionRows().isEmpty());
    }

    // The hash goes into the path percent-encoded: "a b/c" becomes "a%20b%2Fc", because a bare
    // slash would split the segment. The name key stays even when its value is empty. In the
    // second case the path takes the first hash, "S", and not "U".
    void aSellerWithoutANameOpensWithAnEmptyName() {
        QCOMPARE(
            BuyerSellerListScreen::sellerLocation(BuyerSellerEntry{QStringLiteral("a b/c"), {}, QString(), QString()}),
            QStringLiteral("/buyer/seller/a%20b%2Fc?name="));
        QCOMPARE(BuyerSellerListScreen::sellerLocation(
                     BuyerSellerEntry{QStringLiteral("S"), QStringLiteral("U"), QStringLiteral("علی"), QString()}),
                 QStringLiteral("/buyer/seller/S?name=%D8%B9%D9%84%DB%8C"));
    }

    void noSellersShowTheEmptyState() {
        SellersFixture f;
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->shownState() == QLatin1String("empty"); }));
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("sellerListEmpty")));
        // A known count of zero is still written in the title, unlike a count that isn't known
        // yet.
        QVERIFY(processEventsUntil([&] { return f.screen->title() == QStringLiteral("فروشندگان من (۰)"); }));
    }

    // A deletion request names the seller: by his name, else by his phone.
    void aDeletionRequestNamesItsSeller() {
        SellersFixture f;
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S1"))};
        QJsonObject unnamed = pending(QStringLiteral("S8"), QStringLiteral("U8"), QString());
        // Set after the helper has run, so that whatever name it gave the relation is gone and
        // only the phone is left to show.
        unnamed.insert(QStringLiteral("display_name"), QString());
        unnamed.insert(QStringLiteral("phone"), QStringLiteral("09121234567"));
        f.pendingRelations =
            QJsonArray{pending(QStringLiteral("S7"), QStringLiteral("U7"), QStringLiteral("فروشگاه هفت")), unnamed};
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->deletionRows().size() == 2; }));
        // Joins the texts of one row, so the checks don't depend on which label carries the name
        // or the phone.
        const auto rowText = [&](int row) {
            QStringList texts;
            for (StyledText *t : f.screen->deletionRows().at(row)->findChildren<StyledText *>()) texts << t->text();
            return texts.join(QLatin1Char('|'));
        };
        QVERIFY2(rowText(0).contains(QStringLiteral("فروشگاه هفت")), qPrintable(rowText(0)));
        QVERIFY2(rowText(1).contains(QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷")), qPrintable(rowText(1)));
    }

    void approvingSendsTheCounterpartyKeyAndReloads_data() {
        QTest::addColumn<QString>("userHash");
        QTest::addColumn<QString>("sent");
        QTest::newRow("the user hash") << QStringLiteral("U7") << QStringLiteral("U7");
        QTest::newRow("else the relation's hash") << QString() << QStringLiteral("S7");
    }
    void approvingSendsTheCounterpartyKeyAndReloads() {
        QFETCH(QString, userHash);
        QFETCH(QString, sent);
        SellersFixture f;
        f.relations = QJsonArray{sellerRelation(QStringLiteral("S1"))};
        f.pendingRelations = QJsonArray{pending(QStringLiteral("S7"), userHash, QStringLiteral("فروشگاه هفت"))};
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->deletionRows().size() == 1; }));
        QVERIFY(processEventsUntil([&] { return f.screen->title() == QStringLiteral("فروشندگان من (۱)"); }));
        // This path is read for both the list and the deletion requests, so the number covers the
        // two together. It is taken once the row and the title stand.
        const int listReads = f.server.countOf(kRelationsPath, "GET");
        const int statsReads = f.server.countOf(kStatsPath, "GET");
        f.button(0, "approve")->click();
        // One press, one request: both buttons wait while it runs.
        QVERIFY(!f.button(0, "approve")->isEnabled());
        QVERIFY(!f.button(0, "reject")->isEnabled());
        // The button is already disabled, and QAbstractButton::click() does nothing then. The
        // request count of 1 below proves it.
        f.button(0, "approve")->click();
        QVERIFY(processEventsUntil([&] { return f.snack() == BuyerTexts::deletionApproved; }));
        const QList<RecordedRequest> sentRequests = f.server.requestsTo(kApprovePath, "POST");
        QCOMPARE(sentRequests.size(), 1);
        QCOMPARE(sentRequests.first().json().toObject().value(QStringLiteral("counterparty_hash")).toString(), sent);
        QVERIFY(processEventsUntil([&] { return f.screen->deletionRows().isEmpty(); }));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kStatsPath, "GET") > statsReads; }));
        // The list is read again beside the stats, not after them: wait for it as well.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kRelationsPath, "GET") > listReads + 1; }));
    }

    void aRejectedAnswerReloadsOnlyTheRequests() {
        SellersFixture f;
        f.answerStatus = 404;
        f.pendingRelations = QJsonArray{pending(QStringLiteral("S7"), QStringLiteral("U7"), QStringLiteral("هفت"))};
        f.open();
        QVERIFY(processEventsUntil([&] { return f.screen->deletionRows().size() == 1; }));
        QVERIFY(processEventsUntil([&] { return f.screen->title() == QStringLiteral("فروشندگان من (۰)"); }));
        const int statsReads = f.server.countOf(kStatsPath, "GET");
        // Counts only the reads that ask for deletion requests, as the plain list is read from the
        // same path.
        const auto pendingReads = [&] {
            int n = 0;
            for (const RecordedRequest &r : f.server.requestsTo(kRelationsPath, "GET"))
                if (r.query.queryItemValue(QStringLiteral("status")) == QLatin1String("deletion_requested")) ++n;
            return n;
        };
        const int before = pendingReads();
        f.button(0, "reject")->click();
        QVERIFY(processEventsUntil([&] { return !f.snack().isEmpty(); }));
        QVERIFY(f.snack() != BuyerTexts::deletionRejected);
        // The 404 removed nothing on the server, so the reload brings the same row back. Waiting
        // for a new read as well keeps the old row from satisfying the check.
        QVERIFY(processEventsUntil([&] { return pendingReads() > before && f.screen->deletionRows().size() == 1; }));
        QCOMPARE(f.server.countOf(kStatsPath, "GET"), statsReads);
        QVERIFY(f.button(0, "reject")->isEnabled());
    }

    void theTitleCountsOnceKnown_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        // The column is an int, so -1 stands for "no count" and is turned into nullopt below. 1200
        // is written ۱٬۲۰۰, with Persian digits and separator.
        QTest::newRow("unknown") << -1 << QStringLiteral("فروشندگان من");
        QTest::newRow("none") << 0 << QStringLiteral("فروشندگان من (۰)");
        QTest::newRow("thousands") << 1200 << QStringLiteral("فروشندگان من (۱٬۲۰۰)");
    }
    void theTitleCountsOnceKnown() {
        QFETCH(int, count);
        QFETCH(QString, title);
        QCOMPARE(buyerSellerListTitle(count < 0 ? std::nullopt : std::optional<int>(count)), title);
    }
};

TESSARO_TEST(BuyerSellersTest)
#include "buyer_sellers_test.moc"
