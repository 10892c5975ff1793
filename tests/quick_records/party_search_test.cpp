/*
 * Drives the advanced party search from its filters to the request body, the shared state and the
 * widgets on the screen. A fixture joins a scripted server, a manual clock and a provider
 * container, and replaces the search API in that container with one that talks to the scripted
 * server. Screens opened on the same fixture share its search state, so results pass from one
 * screen to the next, while filters belong to a single screen. Server answers must be scripted
 * before the search that is to receive them.
 */
#include "core/providers/provider_container.h"
#include "core/relations/party_search_providers.h"
#include "features/party_search/presentation/screens/advanced_search_screen.h"
#include "quick_records_kit.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString kSearch = QStringLiteral("/api/v1/search/parties");

// Only the id, name and grade vary between items; the fixed numbers just fill the remaining
// fields.
QJsonObject item(const QString &hash, const QString &name, const QString &grade = QStringLiteral("A1")) {
    return {{QStringLiteral("hash_id"), hash},      {QStringLiteral("display_name"), name},
            {QStringLiteral("grade"), grade},       {QStringLiteral("score"), 700},
            {QStringLiteral("opposite_count"), 12}, {QStringLiteral("active_count"), 1200}};
}

ScriptedResponse items(const QJsonArray &list) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), list}, {QStringLiteral("total"), list.size()}});
}

// Members are destroyed in reverse order, so the window goes first and the container next, while
// the server kit and the clock still exist. Keep that order when adding members.
struct SearchFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    ProviderContainer container;
    QWidget window;

    SearchFixture() {
        std::shared_ptr<HttpClient> http = kit.http;
        // The override must be in place before anything reads the search provider. The lambda
        // holds its own shared pointer to the client, so it doesn't depend on the constructor's
        // local.
        container.overrideWith(partySearchApiProvider,
                               [http](Ref &) { return std::make_shared<PartySearchApi>(http); });
        window.resize(600, 1400);
        window.show();
    }
    AdvancedSearchScreen *open(bool sellerMode) {
        auto *screen = new AdvancedSearchScreen(sellerMode, &container, &window);
        screen->resize(600, 1400);
        screen->show();
        return screen;
    }
    PartySearchState state() { return partySearchProvider.notifier(container)->state(); }
    // Waits for a new request as well as for the end of loading. Checking the loading flag alone
    // could succeed before the search has even started, and a second search would be mistaken for
    // the first without the earlier count.
    bool search(AdvancedSearchScreen *screen) {
        const qsizetype before = kit.server.requestsTo(kSearch, "POST").size();
        screen->runSearch();
        return processEventsUntil(
            [&] { return kit.server.requestsTo(kSearch, "POST").size() > before && !state().loading; });
    }
    // A missing label and an empty one both give an empty string, so comparing with a non-empty
    // text also proves that the label exists.
    static QString textOf(QWidget *screen, const QString &key) {
        auto *t = screen->findChild<StyledText *>(key);
        return t ? t->text() : QString();
    }
};

QByteArray body(const PartySearchFilters &filters, const QString &text) { return filters.toQuery(text).body(); }

} // namespace

// The advanced party search: its request, its state and its screen.
class PartySearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestBody() {
        PartySearchFilters f;
        // The body is compared byte for byte, so the order of the keys is fixed as well as their
        // defaults. Without a search text there is no query key at all.
        QCOMPARE(body(f, QString()),
                 QByteArray("{\"min_opposite_count\":0,\"max_opposite_count\":0,\"credit_grade\":[],\"status\":"
                            "\"active\",\"sort_by\":\"relation_count\",\"sort_dir\":\"desc\",\"page\":1,"
                            "\"page_size\":20}"));
        // Text of blanks counts as no text, and "  0912 " is trimmed to "0912" and added as the
        // last key.
        QVERIFY(!body(f, QStringLiteral("   ")).contains("query"));
        QVERIFY(body(f, QStringLiteral("  0912 ")).endsWith(",\"query\":\"0912\"}"));
        f.rangeStart = 100;
        f.rangeEnd = 950;
        QVERIFY(body(f, {}).startsWith("{\"min_opposite_count\":100,\"max_opposite_count\":950,"));
        // The top of the range means no upper limit and is sent as 0, whereas 950 above is sent as
        // it is.
        f.rangeEnd = PartySearchFilters::kRangeMax;
        QVERIFY(body(f, {}).startsWith("{\"min_opposite_count\":100,\"max_opposite_count\":0,"));
        // C1 goes on, A1 on, C1 off and C1 on again. The list then holds each grade once, with A1
        // ahead of C1.
        f.setGrade(QStringLiteral("C1"), true);
        f.setGrade(QStringLiteral("A1"), true);
        f.setGrade(QStringLiteral("C1"), false);
        f.setGrade(QStringLiteral("C1"), true);
        QVERIFY(body(f, {}).contains("\"credit_grade\":[\"A1\",\"C1\"]"));
    }

    void modesDifferInTitleEmptyTextAndProfile() {
        SearchFixture f;
        // The slash and the space in the id are there for the profile path checked at the end.
        f.kit.server.on("POST", kSearch, items({item(QStringLiteral("h/1 x"), QStringLiteral("رضا"))}));
        AdvancedSearchScreen *buyer = f.open(false);
        QVERIFY(buyer->findChild<GlassAppBar *>());
        bool titled = false;
        for (StyledText *t : buyer->findChildren<StyledText *>()) titled |= t->text() == PartySearchTexts::buyerTitle;
        QVERIFY(titled);
        QCOMPARE(SearchFixture::textOf(buyer, QStringLiteral("party-search-empty")), PartySearchTexts::buyerEmpty);
        QVERIFY(f.search(buyer));
        QVERIFY(buyer->findChild<QWidget *>(QStringLiteral("party-search-item-h/1 x")));
        QVERIFY(!buyer->findChild<TextActionButton *>(QStringLiteral("party-search-profile")));
        delete buyer;

        AdvancedSearchScreen *seller = f.open(true);
        // No search runs on the seller screen: it opens on the response that the buyer's search
        // left in the container.
        QVERIFY(seller->findChild<TextActionButton *>(QStringLiteral("party-search-profile")));
        // The id has to stay a single path segment, so "/" becomes %2F and the space %20.
        QCOMPARE(AdvancedSearchScreen::profileLocation(QStringLiteral("h/1 x")),
                 QStringLiteral("/seller/contacts/h%2F1%20x"));
    }

    void resultsOutliveTheScreenWhileFiltersStartAfresh() {
        SearchFixture f;
        f.kit.server.on("POST", kSearch, items({item(QStringLiteral("h1"), QStringLiteral("رضا"))}));
        AdvancedSearchScreen *first = f.open(true);
        auto *chip = first->findChild<AppFilterChip *>(QStringLiteral("party-search-grade-B2"));
        QVERIFY(chip);
        chip->click();
        QCOMPARE(first->filters().grades, QStringList{QStringLiteral("B2")});
        QVERIFY(f.search(first));
        QVERIFY(f.kit.server.requestsTo(kSearch, "POST").last().body.contains("\"credit_grade\":[\"B2\"]"));
        delete first;

        AdvancedSearchScreen *again = f.open(true);
        // The B2 choice went away with the first screen, but the item it found is still shown from
        // the container.
        QCOMPARE(again->filters(), PartySearchFilters{});
        QVERIFY(again->findChild<QWidget *>(QStringLiteral("party-search-item-h1")));
        QCOMPARE(f.kit.server.requestsTo(kSearch, "POST").size(), 1); // opening searches nothing
    }

    void failuresEndTheLoading_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The server's own error text is shown trimmed. A blank text, a body that can't be parsed
        // and a 200 answer of the wrong shape all fall back to the network text.
        QTest::newRow("server text") << 400 << QByteArray("{\"error\":\"  محدودیت جستجو \"}")
                                     << QStringLiteral("محدودیت جستجو");
        QTest::newRow("blank server text") << 500 << QByteArray("{\"error\":\"  \"}") << PartySearchTexts::networkError;
        QTest::newRow("no object") << 502 << QByteArray("oops") << PartySearchTexts::networkError;
        QTest::newRow("body not an object") << 200 << QByteArray("[]") << PartySearchTexts::networkError;
        QTest::newRow("field of the wrong type")
            << 200 << QByteArray("{\"items\":[{\"active_count\":\"x\"}]}") << PartySearchTexts::networkError;
    }
    void failuresEndTheLoading() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        SearchFixture f;
        // A good search comes first, so that the failure has results on screen to replace.
        f.kit.server.on("POST", kSearch, items({item(QStringLiteral("h1"), QStringLiteral("رضا"))}));
        AdvancedSearchScreen *screen = f.open(true);
        QVERIFY(f.search(screen));
        f.kit.server.on("POST", kSearch,
                        ScriptedResponse::bytes(answer, QByteArrayLiteral("application/json"), status));
        QVERIFY(f.search(screen));
        QVERIFY(!f.state().loading);
        QTEST(SearchFixture::textOf(screen, QStringLiteral("party-search-error")), "shown");
        // The error takes the place of the list on screen only.
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("party-search-item-h1")));
        QVERIFY(f.state().response); // the earlier results stay in the state

        f.kit.server.on("POST", kSearch, items({item(QStringLiteral("h2"), QStringLiteral("سارا"))}));
        QVERIFY(f.search(screen));
        // The next success has to clear the error, or the new results would stay hidden behind it.
        QVERIFY(!f.state().error);
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("party-search-item-h2")));
    }

    void anUnreachableServerReadsAsNetwork() {
        SearchFixture f;
        f.kit.server.close();
        AdvancedSearchScreen *screen = f.open(false);
        // The fixture's search() waits for a recorded request, which a closed server can't
        // provide, so the screen is started directly.
        screen->runSearch();
        // Any retry waits run on the manual clock.
        for (int i = 0; i < 40 && f.state().loading; ++i) {
            processEventsFor(25);
            f.clock.advance(std::chrono::seconds(5));
        }
        QVERIFY(!f.state().loading);
        // The state holds a code for the failure, and the screen turns it into the text the user
        // reads.
        QCOMPARE(f.state().error.value_or(QString()), kPartySearchNetwork);
        QCOMPARE(SearchFixture::textOf(screen, QStringLiteral("party-search-error")), PartySearchTexts::networkError);
    }
};

TESSARO_TEST(PartySearchTest)
#include "party_search_test.moc"
