/*
 * Drives the support-topic screen and the chat room list through a signed-in chat fixture, with
 * the server's replies scripted in the test. A test sets its replies first, opens a route, then
 * polls the event loop until the screen, the router or the request log reaches the expected state,
 * because requests and rebuilds finish later than the call that starts them. The list tests share
 * one routing scheme: the handlers read the fixture's page and relation members when a request
 * arrives, so changing those members changes the next reply. Widgets are looked up by object name,
 * and room ids and user hashes tie the scripted JSON to the tiles and locations checked.
 */
#include "chat_view_fixture.h"

#include "core/utils/number_format.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "features/chat/presentation/providers/chat_list_paging.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/chat/presentation/providers/support_chat_flow.h"
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/screens/support_chat_screen.h"
#include "features/chat/presentation/widgets/chat_room_tile.h"
#include "features/chat/presentation/widgets/lazy_rows_view.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/test_registry.h"

#include <QScrollBar>
#include <QTest>

using namespace chatview;

namespace {

QJsonObject relation(const QString &hash, const QString &name) {
    // Both id fields carry the same hash, and it has to equal the one given to room() as the
    // buyer: relation("b2", "Sara") is what puts "Sara" on the tile of a room made with "b2".
    return {{QStringLiteral("hash_id"), hash},
            {QStringLiteral("user_hash"), hash},
            {QStringLiteral("display_name"), name},
            {QStringLiteral("is_verified"), true},
            {QStringLiteral("status"), QStringLiteral("active")}};
}

// The room list of "me" (a seller) with buyers named by the relations list.
struct ListFixture : ChatViewFixture {
    // Index 0 holds page 1. The route reads this list at each request, so a test may replace it
    // while the screen is open and the next fetch sees the new rooms.
    QList<QJsonArray> pages;      // the rooms of page 1, 2, ...
    // May be shorter than the page list: a page without an entry here is sent as having no more
    // after it.
    QList<bool> more;             // each page's has_more
    QJsonArray relations;
    ListFixture() {
        signIn();
        server.on("GET", kRooms, [this](const RecordedRequest &r) {
            // A missing or unreadable page number becomes 0. That and a number past the last page
            // both get an empty page with no more to come, so a request too many cannot index
            // outside the list.
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            if (page < 1 || page > pages.size()) return ScriptedResponse::json(roomsPage({}, false));
            return ScriptedResponse::json(roomsPage(pages.at(page - 1), more.value(page - 1)));
        });
        server.on("GET", QStringLiteral("/api/v1/users/me/relations"), [this](const RecordedRequest &) {
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), relations}, {QStringLiteral("total"), relations.size()}});
        });
    }
    // The routes read this fixture's members, which go before the server does.
    ~ListFixture() { server.clearRoutes(); }
    // `count` rooms of "me" with buyers b<first>..
    static QJsonArray rooms(int first, int count) {
        QJsonArray out;
        // The room id, the buyer's hash and the last message all come from the same number, so
        // rooms(21, 20) gives ids 21 to 40, the first with buyer "b21" and message "m21".
        for (int i = first; i < first + count; ++i)
            out.append(room(i, QStringLiteral("me"), QStringLiteral("b%1").arg(i), QStringLiteral("m%1").arg(i)));
        return out;
    }
    ChatListScreen *list() const { return screen<ChatListScreen>(); }
    // The screen may not exist yet right after the route opens, so a null screen counts as not
    // there yet instead of being dereferenced. Wait on this before calling tile() or tileText(),
    // which use the screen without that check.
    bool shows(const QString &state) {
        return processEventsUntil([&] { return list() && list()->shownState() == state; });
    }
    // The room's tile in view (rows rebuilt a moment ago may linger hidden until deleted).
    ChatRoomTile *tile(qint64 roomId) const {
        for (ChatRoomTile *t : list()->findChildren<ChatRoomTile *>(QStringLiteral("chatRoom_") + QString::number(roomId)))
            if (!t->isHidden()) return t;
        return nullptr;
    }
    QString tileText(qint64 roomId, const QString &name) const {
        ChatRoomTile *t = tile(roomId);
        auto *text = t ? t->findChild<StyledText *>(name) : nullptr;
        return text ? text->text() : QStringLiteral("<none>");
    }
};

struct SupportFixture : ChatViewFixture {
    SupportFixture() { signIn(); }
    SupportChatScreen *support() const { return screen<SupportChatScreen>(); }
    // The topic id is the end of the chip's object name, so it must match the id the screen uses.
    // The support screen has to be open, and an id without a chip gives null.
    AppChoiceChip *chip(const QString &id) const {
        return support()->findChild<AppChoiceChip *>(QStringLiteral("supportTopic_") + id);
    }
};

} // namespace

// Every test builds its own fixture, so scripted replies and request counts start afresh and the
// order of the tests does not matter.
class SupportChatScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTopicOpensTheSupportRoomInPlaceOfThisScreen() {
        SupportFixture f;
        // The id in this reply decides the location expected later: room 77 leads to "/chat/77",
        // whose messages are answered by the route below.
        f.server.on("GET", kSupportRoom, ScriptedResponse::json(room(77, QStringLiteral("support"), QStringLiteral("me"))));
        f.server.on("GET", kRooms + QStringLiteral("/77/messages"), ScriptedResponse::json(QJsonObject{}));
        QVERIFY(f.open(QStringLiteral("/support")));
        QVERIFY(f.support());
        QCOMPARE(f.support()->chips().size(), 6);
        // Nothing to start before a topic is chosen.
        QVERIFY(f.support()->startButton()->looksDisabled());
        // Pressing must be refused, not just look refused: press() gives false and the request
        // count stays at 0, so the single request counted further down comes from the press made
        // after choosing a topic.
        QVERIFY(!ChatViewFixture::press(f.support()->startButton()));
        QCOMPARE(f.server.countOf(kSupportRoom), 0);

        QVERIFY(ChatViewFixture::press(f.chip(QStringLiteral("technical"))));
        QVERIFY(f.chip(QStringLiteral("technical"))->isSelected());
        QVERIFY(!f.support()->startButton()->looksDisabled());
        QVERIFY(ChatViewFixture::press(f.support()->startButton()));
        QVERIFY(processEventsUntil([&] { return f.location() == QLatin1String("/chat/77"); }));
        const QList<RecordedRequest> asked = f.server.requestsTo(kSupportRoom, "GET");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("category")), QStringLiteral("technical"));
        // The conversation knows it is the support room from the route alone.
        const QVariantMap extra = f.router->currentState().extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("peerName")).toString(), ChatViewTexts::supportPeerName);
        QCOMPARE(extra.value(QStringLiteral("support")), QVariant(true));
        // The support screen was replaced: going back leaves the chat for the page before it.
        QVERIFY(f.router->pop());
        QCOMPARE(f.location(), QStringLiteral("/settings"));
    }

    // After a report to support, its snack bar leads here with the report's topic: the report's
    // room opens without asking for a topic; an unknown topic leaves the choice to the user.
    void aNamedTopicOpensItsRoomWithoutAsking() {
        SupportFixture f;
        f.server.on("GET", kSupportRoom,
                    ScriptedResponse::json(room(78, QStringLiteral("support"), QStringLiteral("me"))));
        f.server.on("GET", kRooms + QStringLiteral("/78/messages"), ScriptedResponse::json(QJsonObject{}));
        QVERIFY(f.open(QStringLiteral("/support?topic=report")));
        QVERIFY(processEventsUntil([&] { return f.location() == QLatin1String("/chat/78"); }));
        const QList<RecordedRequest> asked = f.server.requestsTo(kSupportRoom, "GET");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("category")), QStringLiteral("report"));
        QCOMPARE(f.router->currentState().extra.toMap().value(QStringLiteral("support")), QVariant(true));

        // Leaves the conversation opened above, so the second visit to the support route starts
        // from the page below it.
        QVERIFY(f.router->pop());
        QVERIFY(f.open(QStringLiteral("/support?topic=nonsense")));
        QVERIFY(f.support());
        // Nothing should happen here, so there is no state to poll for. The wait gives an unwanted
        // automatic start time to show itself as a changed screen or a second request. The count
        // below covers the whole test, and its 1 is the request for "report".
        QTest::qWait(50);
        QVERIFY(f.support());
        QCOMPARE(f.server.countOf(kSupportRoom), 1);
        QVERIFY(f.support()->startButton()->looksDisabled());
    }

    void aFailureShowsItsTextAndLetsTheUserTryAgain() {
        SupportFixture f;
        // This reply stands for every request to the route, so the attempt ends in the failed
        // state, where the choice and the buttons are then checked.
        f.server.on("GET", kSupportRoom, ScriptedResponse::json(QJsonObject{{"detail", "down"}}, 500));
        QVERIFY(f.open(QStringLiteral("/support")));
        QVERIFY(ChatViewFixture::press(f.chip(QStringLiteral("question"))));
        QVERIFY(ChatViewFixture::press(f.support()->startButton()));
        QVERIFY(processEventsUntil([&] { return !f.support()->errorText()->isHidden(); }));
        QCOMPARE(f.support()->errorText()->text(), ChatViewTexts::supportFailed);
        // The chosen topic survives the failure and busy is cleared, so the start button is usable
        // again without choosing anew.
        QCOMPARE(f.support()->flow()->state().selectedTopic, std::optional<QString>(QStringLiteral("question")));
        QVERIFY(!f.support()->flow()->state().busy);
        QVERIFY(!f.support()->startButton()->looksDisabled());
        QVERIFY(f.support()->backButton()->isEnabled());
        for (AppChoiceChip *chip : f.support()->chips()) QVERIFY(chip->isEnabled());
        // Another topic keeps the text until the next attempt; the back button leaves.
        QVERIFY(ChatViewFixture::press(f.chip(QStringLiteral("other"))));
        QCOMPARE(f.support()->errorText()->text(), ChatViewTexts::supportFailed);
        f.shot(QStringLiteral("support-failed"));
        QVERIFY(ChatViewFixture::press(f.support()->backButton()));
        QVERIFY(processEventsUntil([&] { return f.location() == QLatin1String("/settings"); }));
    }
};

class ChatListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEmptyListSaysSoAndStillRefreshes() {
        ListFixture f;
        f.pages = {QJsonArray()};
        QVERIFY(f.open(QStringLiteral("/chat")));
        QVERIFY(f.shows(QStringLiteral("empty")));
        auto *text = f.list()->findChild<StyledText *>(QStringLiteral("chatRoomsEmptyText"));
        QVERIFY(text);
        QCOMPARE(text->text(), ChatViewTexts::noRooms);
        QVERIFY(!f.list()->searchField());
        f.shot(QStringLiteral("chat-list-empty"));
        // The new rooms must be in place before the invalidation, which makes the list fetch
        // again. The search field, absent while the list was empty, comes with the first room.
        f.pages = {ListFixture::rooms(1, 1)};
        f.container.invalidate(chatRoomsProvider);
        QVERIFY(f.shows(QStringLiteral("list")));
        QVERIFY(f.list()->searchField());
    }

    void tilesShowWhatTheServerSent() {
        ListFixture f;
        const QDateTime at(QDate(2024, 3, 20), QTime(5, 35), Qt::UTC);
        // Room 1 is built without the optional arguments and room 2 with a last message, an unread
        // count of 3 and a time, so one list shows both forms of a tile.
        f.pages = {QJsonArray{room(1, QStringLiteral("me"), QStringLiteral("b1")),
                              room(2, QStringLiteral("me"), QStringLiteral("b2"), QStringLiteral("SIG:AAEC"), 3,
                                   at.toString(Qt::ISODate))}};
        f.relations = {relation(QStringLiteral("b1"), QStringLiteral("Ali")),
                       relation(QStringLiteral("b2"), QStringLiteral("Sara"))};
        QVERIFY(f.open(QStringLiteral("/chat")));
        QVERIFY(f.shows(QStringLiteral("list")));
        // Names come from the relations request, not from the room list, so they are awaited
        // separately after the list state is reached.
        QVERIFY(processEventsUntil([&] { return f.tileText(2, QStringLiteral("chatRoomName")) == QLatin1String("Sara"); }));
        // No last message: a dash, no time, no badge.
        QCOMPARE(f.tileText(1, QStringLiteral("chatRoomPreview")), ChatViewTexts::noLastMessage);
        QCOMPARE(f.tileText(1, QStringLiteral("chatRoomTime")), QStringLiteral("<none>"));
        QCOMPARE(f.tile(1)->badgeText(), QString());
        // An enciphered last message is shown as the server holds it.
        QCOMPARE(f.tileText(2, QStringLiteral("chatRoomPreview")), QStringLiteral("SIG:AAEC"));
        // The server's time is in UTC and the tile shows local time, so the expected text is
        // converted the same way and holds in any time zone. At UTC+3:30, 05:35 would read 09:05,
        // in Persian digits.
        QCOMPARE(f.tileText(2, QStringLiteral("chatRoomTime")), toPersianNumeral(at.toLocalTime().toString(QStringLiteral("HH:mm"))));
        QCOMPARE(f.tile(2)->badgeText(), QStringLiteral("۳"));
        f.shot(QStringLiteral("chat-list"));
    }

    void searchMatchesNamesAndLastMessages_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("shown");
        // The rooms are Ali with "hello there" and Sara with "ok". Trimmed and compared without
        // case, " sA " finds Sara alone, "HELLO" finds the first room by its message, and "a" is
        // in both names.
        QTest::newRow("name in any case") << " sA " << QList<qint64>{2};
        QTest::newRow("last message") << "HELLO" << QList<qint64>{1};
        QTest::newRow("both") << "a" << QList<qint64>{1, 2};
        QTest::newRow("none") << "zz" << QList<qint64>{};
    }
    void searchMatchesNamesAndLastMessages() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, shown);
        ListFixture f;
        f.pages = {QJsonArray{room(1, QStringLiteral("me"), QStringLiteral("b1"), QStringLiteral("hello there")),
                              room(2, QStringLiteral("me"), QStringLiteral("b2"), QStringLiteral("ok"))}};
        f.more = {true};
        f.relations = {relation(QStringLiteral("b1"), QStringLiteral("Ali")),
                       relation(QStringLiteral("b2"), QStringLiteral("Sara"))};
        QVERIFY(f.open(QStringLiteral("/chat")));
        QVERIFY(f.shows(QStringLiteral("list")));
        QVERIFY(processEventsUntil([&] { return f.tileText(2, QStringLiteral("chatRoomName")) == QLatin1String("Sara"); }));
        ChatViewFixture::typeText(f.list()->searchField()->lineEdit(), query);
        QCOMPARE(f.list()->paging()->state().query, query.trimmed());
        // The result is left unchecked on purpose of the loop below: if the tiles do not settle,
        // the comparison for the room concerned fails there. Both rooms are awaited together, as
        // one may vanish while the other stays.
        processEventsUntil([&] { return (f.tile(1) != nullptr) == shown.contains(1) && (f.tile(2) != nullptr) == shown.contains(2); });
        for (qint64 id : {1, 2}) QCOMPARE(f.tile(id) != nullptr, shown.contains(id));
        // Rooms that do not match take no place; the spinner of further pages stays.
        QVERIFY(f.list()->findChild<QWidget *>(QStringLiteral("chatRoomsMore")));
        auto *clear = f.list()->findChild<QWidget *>(QStringLiteral("chatSearchClear"));
        QVERIFY(clear && !clear->isHidden());
        QVERIFY(ChatViewFixture::press(clear));
        QVERIFY(processEventsUntil([&] { return f.tile(1) && f.tile(2); }));
        QCOMPARE(f.list()->paging()->state().query, QString());
    }

    void pagesOnScrollBuildOnlyTheRowsInViewAndARefreshStartsAgain() {
        ListFixture f;
        // The first page says there is no more: the first scroll to the end asks all the same.
        f.pages = {ListFixture::rooms(1, 20), ListFixture::rooms(21, 20), ListFixture::rooms(41, 20)};
        // Page 2 must say there is more for page 3 to be asked for, and page 3 ends the paging.
        f.more = {false, true, false};
        QVERIFY(f.open(QStringLiteral("/chat"), {}, QSize(900, 520)));
        QVERIFY(f.shows(QStringLiteral("list")));
        LazyRowsView *rows = f.list()->list();
        for (int page = 2; page <= 3; ++page) {
            // Until the rows are laid out the scroll bar has no range, and setting it to its
            // maximum would move nothing and ask for no page. Each pass then adds 20 rooms: 40
            // after page 2, 60 after page 3.
            processEventsUntil([&] { return rows->verticalScrollBar()->maximum() > 0; });
            rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
            QVERIFY(processEventsUntil([&] { return f.list()->rooms().size() == page * 20; }));
        }
        QCOMPARE(f.list()->rooms().last().roomId, qint64(60));
        QVERIFY(!f.list()->paging()->state().hasMore);
        // Lets the view take in the last 20 rows, so that the maximum read next is the end of all
        // sixty and not of forty.
        processEventsFor(20);
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
        // Row indexes start at 0, so 59 is room 60. With the end in view, row 0 must have been
        // given up again, and this last scroll must not add a fourth request to the three pages.
        QVERIFY(processEventsUntil([&] { return rows->builtRow(59) != nullptr; }));
        // Sixty rooms, a handful of widgets.
        QVERIFY2(rows->builtRows().size() < 20, qPrintable(QString::number(rows->builtRows().size())));
        QVERIFY(!rows->builtRow(0));
        QCOMPARE(f.server.countOf(kRooms), 3);

        f.container.invalidate(chatRoomsProvider);
        QVERIFY(processEventsUntil([&] { return f.list()->rooms().size() == 20; }));
        QCOMPARE(f.list()->paging()->state().page, 1);
        // True although page 1 is scripted with no more: after a refresh, as after the first load,
        // the first page's word does not end the paging.
        QVERIFY(f.list()->paging()->state().hasMore);
    }

    void aTapOpensTheRoomWithItsPeer() {
        ListFixture f;
        f.pages = {QJsonArray{room(5, QStringLiteral("me"), QStringLiteral("b5"))}};
        f.relations = {relation(QStringLiteral("b5"), QStringLiteral("Reza"))};
        f.server.on("GET", kRooms + QStringLiteral("/5/messages"), ScriptedResponse::json(QJsonObject{}));
        QVERIFY(f.open(QStringLiteral("/chat")));
        QVERIFY(f.shows(QStringLiteral("list")));
        QVERIFY(processEventsUntil([&] { return f.tileText(5, QStringLiteral("chatRoomName")) == QLatin1String("Reza"); }));
        QVERIFY(ChatViewFixture::press(f.tile(5)));
        QVERIFY(processEventsUntil([&] { return f.location() == QLatin1String("/chat/5"); }));
        const QVariantMap extra = f.router->currentState().extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("name")).toString(), QStringLiteral("Reza"));
        // "me" is the seller in this room, so the peer handed to the conversation is the buyer,
        // with the name taken from the relations.
        QCOMPARE(extra.value(QStringLiteral("hash")).toString(), QStringLiteral("b5"));
    }

    void aFailedFirstPageOffersARetry() {
        ListFixture f;
        // The queued failure answers one request, the first load. The retry then reaches the
        // fixture's own route and gets the two rooms.
        f.server.enqueue("GET", kRooms, ScriptedResponse::json(QJsonObject{{"detail", "down"}}, 500));
        f.pages = {ListFixture::rooms(1, 2)};
        QVERIFY(f.open(QStringLiteral("/chat")));
        QVERIFY(f.shows(QStringLiteral("error")));
        auto *retry = f.list()->findChild<GlassFilledButton *>(QStringLiteral("chatRoomsRetry"));
        QVERIFY(ChatViewFixture::press(retry));
        QVERIFY(f.shows(QStringLiteral("list")));
    }
};

// The test classes with Q_OBJECT are defined in a .cpp, so the moc output has to be included here,
// after their definitions, or their meta-object code would be missing at link time.
TESSARO_TEST(SupportChatScreenTest)
TESSARO_TEST(ChatListScreenTest)
#include "chat_list_and_support_test.moc"
