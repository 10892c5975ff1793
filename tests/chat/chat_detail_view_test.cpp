/*
 * Opens the chat detail screen in a window against a scripted HTTP and WebSocket server, and
 * checks both what the user sees and what gets posted. DetailFixture serves room 7 from a list of
 * messages the test fills in; FirstMessageFixture puts a buyer and a seller on a chat service that
 * also handles their keys. Answers, frames and timers arrive through the event loop, so tests wait
 * for a state before they act on it or count requests. Routes and history are set up before the
 * page opens, because opening it already fetches. Both fixtures clear the routes on destruction,
 * since the routes reach into fixture members.
 */
#include "chat_room_server.h"
#include "chat_view_fixture.h"

#include "core/errors/error_texts.h"
#include "core/network/unbound_http_client.h"
#include "core/security/app_lock_provider.h"
#include "core/utils/number_format.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "features/chat/presentation/providers/chat_conversation.h"
#include "features/chat/presentation/screens/chat_detail_screen.h"
#include "features/chat/presentation/widgets/chat_input_bar.h"
#include "features/chat/presentation/widgets/chat_message_bubble.h"
#include "features/chat/presentation/widgets/chat_sms_sheet.h"
#include "features/chat/presentation/widgets/lazy_rows_view.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWindow>

using namespace chatview;

namespace {

// The app lock, locked and unlocked by the test.
class TestAppLock final : public AppLockNotifier {
public:
    TestAppLock() : AppLockNotifier(nullptr) {}
    // Goes through setState with a copy of the current state, so the change is published like a
    // real lock or unlock.
    void set(bool locked) { setState(state().copyWith(locked, true)); }
};

const QString kSupportMessages = QStringLiteral("/api/v1/chat/support/room/messages");

// Builds a message as the server would send it. The minute of sent_at is the id modulo 60, padded
// to two digits: id 5 gives 06:05, while id 61 wraps to 06:01, so times follow the ids only below
// 60.
QJsonObject chatDetailViewMessage(qint64 id, const QString &sender, const QString &body, bool read = false) {
    QJsonObject m{
        {QStringLiteral("id"), id},
        {QStringLiteral("sender_hash"), sender},
        {QStringLiteral("body"), body},
        {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T06:%1:00Z").arg(id % 60, 2, 10, QLatin1Char('0'))}};
    // The field is left out for an unread message, and that absence is what the single tick in the
    // rows test relies on.
    if (read) m.insert(QStringLiteral("read_at"), QStringLiteral("2024-03-20T07:00:00Z"));
    return m;
}

// An image picker that always picks one small picture.
class PickingImages final : public ImagePicker {
public:
    // The picture is written in the constructor body, when the temporary directory declared below
    // already exists. The object then registers itself as the picker in use, and the destructor
    // takes it out again so that no later test is left with a dangling pointer.
    PickingImages() {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(path());
        ImagePicker::setInstance(this);
    }
    ~PickingImages() override { ImagePicker::setInstance(nullptr); }
    // Opens no dialog: it notes the limits it was asked for, so a test can check them, and answers
    // at once with the stored picture.
    QCoro::Task<std::optional<QString>> pickImage(QWidget *, int maxSide, int quality) override {
        asked.append({maxSide, quality});
        co_return path();
    }
    QString path() const { return dir.filePath(QStringLiteral("photo.png")); }
    QTemporaryDir dir;
    QList<QPair<int, int>> asked;
};

// "me" in room 7: the support room unless a test opens it otherwise.
struct DetailFixture : ChatViewFixture {
    // Read when the request arrives, not when the route is registered, so a test may fill it after
    // building the fixture as long as it does so before opening the page.
    QJsonArray history;
    DetailFixture() {
        signIn();
        // Only a request with "bootstrap" in its query gets the history. Later reads of the same
        // path get an empty object, so they add no messages.
        server.on("GET", kRooms + QStringLiteral("/7/messages"), [this](const RecordedRequest &r) {
            if (r.query.hasQueryItem(QStringLiteral("bootstrap")))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("messages"), history}});
            return ScriptedResponse::json(QJsonObject{});
        });
    }
    // The routes read this fixture's members, which go before the server does.
    ~DetailFixture() { server.clearRoutes(); }
    bool openSupport() {
        return open(QStringLiteral("/chat/7"), QVariantMap{{QStringLiteral("peerName"), ChatViewTexts::supportPeerName},
                                                           {QStringLiteral("support"), true}});
    }
    ChatDetailScreen *detail() const { return screen<ChatDetailScreen>(); }
    ChatInputBar *input() const { return detail()->inputBar(); }
    // The screen is looked up again on each turn and may still be missing while the page is being
    // built. A false result means the state did not appear in time.
    bool shows(const QString &state) {
        return processEventsUntil([&] { return detail() && detail()->shownState() == state; });
    }
    bool connected() {
        return processEventsUntil(
            [&] { return detail() && detail()->conversation()->state().wsStatus == ChatWsStatus::connected; });
    }
    // The support room open, live, its first pages read and no request under way; a post of
    // "hello" answers message 4.
    bool openSupportAtRest() {
        server.on("POST", kSupportMessages,
                  ScriptedResponse::json(chatDetailViewMessage(4, QStringLiteral("me"), QStringLiteral("hello")), 201));
        // The steps run in this order and stop at the first failure. The check for requests under
        // way has to come last: between the first and the second read of the messages the number
        // can be zero for a moment, and a test would start too early.
        return openSupport() && shows(QStringLiteral("conversation")) && connected() &&
               processEventsUntil([this] { return server.countOf(kRooms + QStringLiteral("/7/messages")) >= 2; }) &&
               processEventsUntil([this] { return container.read(dioProvider)->callsInFlight() == 0; });
    }
    // The built rows come in a hash, which has no order, so the keys are sorted to get the bubbles
    // from top to bottom. Rows that are not message bubbles are skipped, and rows out of view may
    // not be built, so a position in this list is not always the row number in the conversation.
    QList<ChatMessageBubble *> bubbles() const {
        QList<ChatMessageBubble *> out;
        const QHash<int, QWidget *> built = detail()->messageList()->builtRows();
        QList<int> keys = built.keys();
        std::sort(keys.begin(), keys.end());
        for (int k : keys)
            if (auto *b = qobject_cast<ChatMessageBubble *>(built.value(k))) out.append(b);
        return out;
    }
    // Null while no bubble is built, which is why waiting conditions test it before they read the
    // row. Tests call it afresh after each change rather than keep the pointer.
    ChatMessageBubble *lastBubble() const {
        const QList<ChatMessageBubble *> all = bubbles();
        return all.isEmpty() ? nullptr : all.last();
    }
    // Sends a frame on every open socket of the room.
    void sendFrame(const QJsonObject &frame) {
        // The pointers are guarded because a socket may have closed and been deleted since the
        // server listed it.
        for (const QPointer<QWebSocket> &socket : server.webSockets())
            if (socket) socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    // Makes the window the active one (the offscreen platform drops an activation made before
    // the page stands).
    bool activate(QWidget *w) {
        // Returns whether the window really became active; the receipt tests depend on it, since
        // the active window decides whether a conversation counts as seen.
        processEventsFor(50);
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
};

// The buyer "b1" and the seller "s1" in room 7 on the stand-in chat service, where the seller
// has never opened a chat: he has published no prekeys and no key of the older scheme.
struct FirstMessageFixture : ChatViewFixture {
    static inline const QString kBuyer = QStringLiteral("b1");
    static inline const QString kSeller = QStringLiteral("s1");
    static constexpr qint64 kRoom = 7;
    // Bound to the base class's server, which is constructed before this member and destroyed
    // after it.
    chattest::ChatRoomServer rooms{server};

    FirstMessageFixture() {
        signIn(kBuyer, QStringLiteral("buyer"));
        // The stand-in names each user by the bearer token.
        awaitTask(AccountManager::instance().saveTokens(kBuyer, kBuyer, QStringLiteral("refresh-b1")));
        // This is the one row the conversation holds before the buyer writes. The test counts on
        // it: one row while nothing has been sent, two once the buyer's message is through.
        rooms.store(kRoom, kSeller, QStringLiteral("سلام، یخچال فردا ارسال می‌شود."));
    }
    // The conversation and its socket go before the routes that read `rooms`.
    ~FirstMessageFixture() {
        // The notices are cleared first because they are reached through the window, which needs
        // the router. Resetting the router closes the conversation, the wait lets its last
        // requests finish, and only then may the routes go.
        if (router) OverlayHost::of(window())->clearSnackBars();
        router.reset();
        processEventsUntil([this] { return container.read(dioProvider)->callsInFlight() == 0; });
        server.clearRoutes();
    }

    // Opens the conversation from a page that holds the keyboard focus (as the seller's page
    // does after a click or a Tab there) and waits until that page has faded out.
    bool openFromAFocusedPage(QSize size) {
        // Builds the router itself because it needs to stand on another page first, and to choose
        // the window size before anything is shown.
        router = createAppRouter();
        router->view()->resize(size);
        router->view()->show();
        if (!awaitTask(router->navigate(Router::NavigationKind::Go, QStringLiteral("/settings")))) return false;
        // Activated once the page stands: the offscreen platform drops an activation made
        // before it.
        processEventsFor(50);
        window()->activateWindow();
        if (!QTest::qWaitForWindowActive(window())) return false;
        // Tab puts the focus on some control of the settings page. Without a focused control the
        // test would not start from the situation it is about, so that counts as a failure to
        // open.
        key(Qt::Key_Tab);
        const QPointer<QWidget> focused = QApplication::focusWidget();
        if (!focused) return false;
        const QVariantMap extra{{QStringLiteral("name"), QStringLiteral("فروشگاه نمونه")},
                                {QStringLiteral("hash"), kSeller}};
        if (!awaitTask(router->navigate(Router::NavigationKind::Push, QStringLiteral("/chat/7"), extra))) return false;
        // The old page may be deleted or merely hidden once the new one covers it. The guarded
        // pointer handles both: null if it is gone, otherwise a check that it is no longer
        // visible.
        return processEventsUntil([&] { return !focused || !focused->isVisible(); });
    }

    ChatDetailScreen *detail() const { return screen<ChatDetailScreen>(); }
    QWindow *handle() const { return window()->windowHandle(); }
    QRect inWindow(const QWidget *w) const { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); }
    // A click where the user sees `w`: it reaches whatever lies on top at that point.
    void clickOn(const QWidget *w) {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, w->mapTo(window(), w->rect().center()));
    }
    // Keys go to whatever holds the keyboard focus.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(handle(), k, modifiers); }
    // Sends each character as the event's text, with its upper-case code point as the key: "a"
    // goes out as Key_A with the text "a". Persian letters have no case, so the key is the
    // letter's own code point and the editor takes the letter from the text.
    void typeKeys(const QString &text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, handle(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
    QString notice() const {
        GlassSnackBar *bar = OverlayHost::of(window())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
    // Compares in window coordinates, since the geometry of a nested widget is relative to its own
    // parent. With no notice on show nothing is covered.
    bool noticeCovers(const QWidget *w) const {
        GlassSnackBar *bar = OverlayHost::of(window())->currentSnackBar();
        return bar && bar->geometry().intersects(inWindow(w));
    }
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each run builds its own fixture, so no server,
// clock or window state passes from one test to the next.
class ChatDetailViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTitleNamesThePeer_data() {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("title");
        QTest::newRow("name") << QVariant(QVariantMap{{"name", "Ali"}, {"hash", "b1"}}) << "گفتگو با Ali";
        QTest::newRow("plain text") << QVariant(QStringLiteral("Sara")) << "گفتگو با Sara";
        // An empty name must give the bare title, the same as no extra at all, rather than a title
        // with a blank after it.
        QTest::newRow("empty name") << QVariant(QVariantMap{{"peerName", ""}, {"support", true}}) << "گفتگو";
        QTest::newRow("none") << QVariant() << "گفتگو";
    }
    void theTitleNamesThePeer() {
        QFETCH(QVariant, extra);
        QFETCH(QString, title);
        DetailFixture f;
        // The chat service answers with 404 here, so the name in the title has to come from what
        // the route was opened with.
        f.server.on("GET", QStringLiteral("/api/v1/chat/*"), ScriptedResponse::json(QJsonObject{}, 404));
        QVERIFY(f.open(QStringLiteral("/chat/7"), extra));
        QVERIFY(f.detail());
        QCOMPARE(f.detail()->titleText(), title);
    }

    void aRoomIdThatIsNoNumberFetchesNothing_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("letters") << "/chat/abc";
        // Zero does parse as a number but is no valid room id, so it has to end in the same error
        // as letters.
        QTest::newRow("zero") << "/chat/0";
    }
    void aRoomIdThatIsNoNumberFetchesNothing() {
        QFETCH(QString, location);
        DetailFixture f;
        QVERIFY(f.open(location, QVariantMap{{"name", "Ali"}, {"hash", "b1"}}));
        QVERIFY(f.shows(QStringLiteral("error")));
        QCOMPARE(f.detail()->errorText()->text(), ChatConversation::kRoomNotFound);
        // A request would leave through the event loop, so the loop runs for a while before zero
        // is counted. Without the wait the count would hold even if a fetch were about to start.
        processEventsFor(50);
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/chat/*")), 0);
        QVERIFY(f.server.webSocketHandshakes().isEmpty());
    }

    void offlineLocksTheComposerWhileReconnectingDoesNot() {
        DetailFixture f;
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(f.connected());
        QCOMPARE(f.detail()->statusText(), QString());
        // The starting point for the comparison below: connected means no status text and an open
        // composer.
        QVERIFY(f.input()->isComposerEnabled());

        // The connection drops: a new attempt is scheduled and the composer stays open.
        f.server.dropWebSockets(true);
        QVERIFY(processEventsUntil([&] { return f.detail()->statusText() == ChatConversation::kReconnecting; }));
        QVERIFY(f.input()->isComposerEnabled());
        QVERIFY(f.input()->editor()->isEnabled());

        // The attempt finds no network.
        f.connectivity.setOffline();
        // The retry timer runs on the fixture's clock, so the test moves it 1.5 seconds on instead
        // of waiting. The network is taken away first, so that the attempt this sets off finds it
        // missing.
        f.clock.advance(std::chrono::milliseconds(1500));
        QVERIFY(processEventsUntil([&] { return f.detail()->statusText() == ChatConversation::kOffline; }));
        QVERIFY(!f.input()->isComposerEnabled());
        QVERIFY(!f.input()->editor()->isEnabled());
        QCOMPARE(f.input()->editor()->placeholderText(), ChatViewTexts::wsReconnecting);
        QVERIFY(!f.input()->attachButton()->isEnabled());
        f.shot(QStringLiteral("chat-offline"));
        // Neither the send button nor Enter posts anything.
        ChatViewFixture::press(f.input()->sendButton());
        // The key goes straight to the disabled editor, because Enter is a second way to send and
        // must be locked as well as the button.
        QTest::keyClick(f.input()->editor(), Qt::Key_Return);
        processEventsFor(50);
        QCOMPARE(f.server.countOf(kSupportMessages), 0);

        f.server.dropWebSockets(false);
        f.connectivity.setOnline();
        // The clock is not advanced this time: the return of the network alone has to bring the
        // connection back.
        QVERIFY(f.connected());
        QVERIFY(f.input()->isComposerEnabled());
        QCOMPARE(f.input()->editor()->placeholderText(), ChatViewTexts::composerHint);
    }

    void rowsShowTheirTimeAndReadMark() {
        DetailFixture f;
        f.history = {chatDetailViewMessage(1, QStringLiteral("me"), QStringLiteral("first"), true),
                     chatDetailViewMessage(2, QStringLiteral("support"), QStringLiteral("answer")),
                     chatDetailViewMessage(3, QStringLiteral("me"), QStringLiteral("[[qv-file:17]]"))};
        // The queued answer is used up by the first post; the standing route registered next
        // serves the ones after it. So the first send fails with 500 and the second attempt gets
        // message 4.
        f.server.enqueue("POST", kSupportMessages, ScriptedResponse::json(QJsonObject{{"detail", "down"}}, 500));
        f.server.on(
            "POST", kSupportMessages,
            ScriptedResponse::json(chatDetailViewMessage(4, QStringLiteral("me"), QStringLiteral("hello")), 201));
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(processEventsUntil([&] { return f.bubbles().size() == 3; }));
        const QList<ChatMessageBubble *> rows = f.bubbles();
        QVERIFY(rows[0]->showsDoubleTick());
        QCOMPARE(rows[0]->readMark()->color(), QColor::fromRgba(ChatMessageBubble::kReadTickColor));
        // The expected time is converted in the same way as the shown one, so the test holds in
        // any time zone. Message 1 was sent at 06:01 UTC, which at three and a half hours ahead
        // reads 09:31, written in Persian digits.
        QCOMPARE(
            rows[0]->timeText()->text(),
            toPersianNumeral(
                QDateTime(QDate(2024, 3, 20), QTime(6, 1), Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm"))));
        // A message from the other side carries no mark at all, as read and sent marks describe
        // one's own messages.
        QVERIFY(!rows[1]->readMark());
        // The body is only a file marker, and the row must show a picture in place of that text.
        QVERIFY(rows[2]->findChild<QWidget *>(QStringLiteral("chatImage")));
        QVERIFY(!rows[2]->showsDoubleTick());
        // Own rows sit at the right edge, the peer's at the left.
        QVERIFY(rows[0]->bubble()->geometry().right() > rows[1]->bubble()->geometry().right());

        QCOMPARE(rows[0]->readMark()->accessibleName(), ChatViewTexts::messageRead);
        QCOMPARE(rows[2]->readMark()->accessibleName(), ChatViewTexts::messageSent);

        // A send the server refuses says it failed, never wears the sent tick, and offers to
        // send it again.
        QVERIFY(f.connected());
        ChatViewFixture::typeText(f.input()->editor(), QStringLiteral("hello"));
        ChatViewFixture::press(f.input()->sendButton());
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kSupportMessages) == 1; }));
        // The text is checked as well, because until the new row is built the last bubble is still
        // the image message from the history.
        QVERIFY(processEventsUntil([&] {
            return f.lastBubble() && f.lastBubble()->row().text == QStringLiteral("hello") &&
                   f.lastBubble()->row().sendFailed;
        }));
        QCOMPARE(f.lastBubble()->timeText()->text(), ChatViewTexts::messageNotSent);
        QVERIFY(f.lastBubble()->readMark() && !f.lastBubble()->showsDoubleTick());
        QCOMPARE(f.lastBubble()->readMark()->icon().name(), QStringLiteral("error"));
        QCOMPARE(f.lastBubble()->readMark()->accessibleName(), ChatViewTexts::messageNotSent);
        // The failed row now holds the text and offers the resend, so the composer can be empty
        // without anything being lost.
        QCOMPARE(f.input()->text(), QString());
        f.shot(QStringLiteral("chat-rows"));
        QVERIFY(f.lastBubble()->resendButton());
        QVERIFY(ChatViewFixture::press(f.lastBubble()->resendButton()));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kSupportMessages) == 2; }));
        // The id comes from the answer to the second post and shows that the row was matched with
        // the stored message.
        QVERIFY(processEventsUntil([&] { return f.lastBubble() && f.lastBubble()->row().serverId == 4; }));
        QCOMPARE(
            f.server.requestsTo(kSupportMessages).last().json().toObject().value(QStringLiteral("body")).toString(),
            QStringLiteral("hello"));
        // Three rows of history and one sent: the second attempt reuses the failed row instead of
        // adding a fifth.
        QCOMPARE(f.bubbles().size(), 4);
        QVERIFY(!f.lastBubble()->resendButton());
        QCOMPARE(f.lastBubble()->readMark()->accessibleName(), ChatViewTexts::messageSent);
    }

    // A message that arrives while the window is minimised or the app lock covers it is not
    // receipted until the user can see it.
    void receiptsWaitUntilTheConversationCanBeSeen_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("minimised") << false;
        QTest::newRow("locked") << true;
    }
    void receiptsWaitUntilTheConversationCanBeSeen() {
        QFETCH(bool, locked);
        DetailFixture f;
        // Put in place before the page opens, so that the screen watches this lock. It is done for
        // both table rows, since the cast of the notifier further down is valid only with this
        // type.
        f.container.overrideWith(appLockProvider, [](Ref &) { return std::make_shared<TestAppLock>(); });
        const QString read = kRooms + QStringLiteral("/7/read");
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(f.connected());
        QVERIFY(f.activate(f.window()));
        // The conversation has to count as seen first; otherwise the later check that it is no
        // longer seen would prove nothing about the lock or the minimising.
        QVERIFY(processEventsUntil([&] { return f.detail()->conversation()->isSeen(); }));
        // The first connection's catch-up is answered.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kRooms + QStringLiteral("/7/messages")) >= 2; }));
        auto lock = std::static_pointer_cast<TestAppLock>(appLockProvider.notifier(f.container));
        if (locked)
            lock->set(true);
        else
            f.window()->showMinimized();
        QVERIFY(processEventsUntil([&] { return !f.detail()->conversation()->isSeen(); }));

        // The sender is the support side, not "me", so this is a message for which a receipt is
        // due.
        const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("message")},
                                {QStringLiteral("id"), 5},
                                {QStringLiteral("body"), QStringLiteral("سلام")},
                                {QStringLiteral("sender_hash"), QStringLiteral("support")},
                                {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T06:05:00Z")}};
        for (const QPointer<QWebSocket> &socket : f.server.webSockets())
            if (socket) socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        // The history is empty, so one row means that the frame has arrived and been taken in.
        QVERIFY(processEventsUntil([&] { return f.detail()->conversation()->state().rows.size() == 1; }));
        // Waits for requests under way to end, so that a receipt sent too early would already be
        // in the count checked next.
        QVERIFY(processEventsUntil([&] { return f.container.read(dioProvider)->callsInFlight() == 0; }));
        QCOMPARE(f.server.countOf(read), 0);

        // Unlocking is enough by itself because the window stayed active behind the lock. A
        // minimised window has to be restored and made active again.
        if (locked) {
            lock->set(false);
        } else {
            f.window()->showNormal();
            QVERIFY(f.activate(f.window()));
        }
        QVERIFY(processEventsUntil([&] { return f.server.countOf(read) == 1; }));
        // The receipt names the newest message it covers, here the id 5 from the frame.
        QCOMPARE(f.server.requestsTo(read).first().json().toObject().value(QStringLiteral("up_to_message_id")).toInt(),
                 5);
    }

    // A message that arrives while another window is in front is not receipted until the
    // application's window is the active one again.
    void receiptsWaitWhileAnotherWindowIsInFront() {
        DetailFixture f;
        const QString read = kRooms + QStringLiteral("/7/read");
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(f.connected());
        QVERIFY(f.activate(f.window()));
        QVERIFY(processEventsUntil([&] { return f.detail()->conversation()->isSeen(); }));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kRooms + QStringLiteral("/7/messages")) >= 2; }));

        // A second top-level window of the same application. The conversation stays fully open and
        // unlocked, so losing the active state is the only thing that can hold the receipt back.
        QWidget other;
        other.resize(320, 240);
        other.show();
        QVERIFY(f.activate(&other));
        f.sendFrame(QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                {QStringLiteral("id"), 5},
                                {QStringLiteral("body"), QStringLiteral("سلام")},
                                {QStringLiteral("sender_hash"), QStringLiteral("support")},
                                {QStringLiteral("sent_at"), QStringLiteral("2024-03-20T06:05:00Z")}});
        QVERIFY(processEventsUntil([&] { return f.detail()->conversation()->state().rows.size() == 1; }));
        // As in the test above, an early receipt would have reached the server by the time nothing
        // is under way, so the zero below is not just a matter of timing.
        QVERIFY(processEventsUntil([&] { return f.container.read(dioProvider)->callsInFlight() == 0; }));
        QCOMPARE(f.server.countOf(read), 0);

        // Nothing new arrives between this step and the receipt: activating the window must
        // release the one held back.
        QVERIFY(f.activate(f.window()));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(read) == 1; }));
        QCOMPARE(f.server.requestsTo(read).first().json().toObject().value(QStringLiteral("up_to_message_id")).toInt(),
                 5);
    }

    // A post whose answer was lost, when the server cannot be asked about it either, reads as
    // what it is: its outcome is unknown, not a server's refusal.
    void aPostWhoseAnswerIsLostReadsAsUnknown() {
        DetailFixture f;
        // The page must be at rest first. Each fault below is good for one request, and a start-up
        // read still to come would use up the one meant for the look-up after the lost post.
        QVERIFY(f.openSupportAtRest());
        // The connection closes before the answer, so the client cannot tell whether the post was
        // taken. The second fault makes the read of the messages that should settle it fail too.
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kSupportMessages, 1);
        f.server.injectFault(ServerFault::serviceUnavailable, "GET", kRooms + QStringLiteral("/7/messages"), 1);
        ChatViewFixture::typeText(f.input()->editor(), QStringLiteral("hello"));
        QVERIFY(ChatViewFixture::press(f.input()->sendButton()));
        QCOMPARE(f.awaitSnack(), ErrorTexts::outcomeUnknown());
        QVERIFY(processEventsUntil([&] {
            // The row counts as failed here as well; the difference from a refusal lies in its
            // text and its mark, checked next.
            return f.lastBubble() && f.lastBubble()->row().text == QStringLiteral("hello") &&
                   f.lastBubble()->row().sendFailed;
        }));
        QCOMPARE(f.lastBubble()->timeText()->text(), ChatViewTexts::messageOutcomeUnknown);
        QCOMPARE(f.lastBubble()->readMark()->accessibleName(), ChatViewTexts::messageOutcomeUnknown);
        QVERIFY(f.lastBubble()->resendButton());
        f.shot(QStringLiteral("chat-outcome-unknown"));

        // Giving it up says first that it may still arrive: a cancel keeps it, «حذف» removes it.
        const auto ask = [&]() -> GlassModalRoute * {
            // Gives null if the button cannot be pressed, so the caller's check fails there
            // instead of waiting for a dialog that will not open.
            if (!ChatViewFixture::press(f.lastBubble()->discardButton())) return nullptr;
            return awaitTopRoute(f.window());
        };
        GlassModalRoute *question = ask();
        QVERIFY(question);
        auto *message = qobject_cast<StyledText *>(question->findChild<GlassAlertDialog *>()->contentView());
        QVERIFY(message);
        QCOMPARE(message->text(), ChatViewTexts::discardAskMessage);
        QVERIFY(ChatViewFixture::press(question->findChild<QWidget *>(QStringLiteral("chatDiscardCancel"))));
        QVERIFY(processEventsUntil([&] { return !f.dialog(); }));
        // Leaves time for a wrongly started removal to show before the row is counted.
        processEventsFor(50);
        QCOMPARE(f.detail()->conversation()->state().rows.size(), 1);
        // Cancelling must keep the doubt too: the row stays one of unknown outcome and can be
        // asked about again, as the next step does.
        QVERIFY(f.lastBubble()->row().outcomeUnknown);
        question = ask();
        QVERIFY(question);
        QVERIFY(ChatViewFixture::press(question->findChild<QWidget *>(QStringLiteral("chatDiscardConfirm"))));
        QVERIFY(processEventsUntil([&] { return f.detail()->conversation()->state().rows.isEmpty(); }));
        // The lost attempt is the only post counted. Neither the question nor the removal may send
        // the message again.
        QCOMPARE(f.server.countOf(kSupportMessages), 1);
    }

    // A post whose answer was lost and which the server does not show reads as of unknown
    // outcome, not as failed. Sending it again asks first, naming the risk of it arriving
    // twice: a cancel posts nothing, the user's yes posts it once.
    void aLostPostIsSentAgainOnlyAfterTheUserSaysSo() {
        DetailFixture f;
        QVERIFY(f.openSupportAtRest());
        ScriptedResponse cut;
        // Only this one answer is cut. The route from openSupportAtRest serves the next post with
        // message 4, and the reads of the room keep working, so this time the server can be asked
        // and simply does not show the message.
        cut.dropConnection = true;
        f.server.enqueue("POST", kSupportMessages, cut);
        ChatViewFixture::typeText(f.input()->editor(), QStringLiteral("hello"));
        QVERIFY(ChatViewFixture::press(f.input()->sendButton()));
        QVERIFY(processEventsUntil([&] {
            return f.lastBubble() && f.lastBubble()->row().text == QStringLiteral("hello") &&
                   f.lastBubble()->row().sendFailed;
        }));
        QCOMPARE(f.lastBubble()->timeText()->text(), ChatViewTexts::messageOutcomeUnknown);
        QVERIFY(f.lastBubble()->discardButton());
        QCOMPARE(f.server.countOf(kSupportMessages), 1);

        const auto ask = [&]() -> GlassModalRoute * {
            // Taken before the press, so that only a read caused by this press satisfies the wait.
            // The reads made while the page opened are already in the number.
            const int looks = f.server.countOf(kRooms + QStringLiteral("/7/messages"));
            if (!ChatViewFixture::press(f.lastBubble()->resendButton())) return nullptr;
            // The server is read again before anything is asked.
            if (!processEventsUntil([&] { return f.server.countOf(kRooms + QStringLiteral("/7/messages")) > looks; }))
                return nullptr;
            return awaitTopRoute(f.window());
        };
        GlassModalRoute *question = ask();
        QVERIFY(question);
        auto *message = qobject_cast<StyledText *>(question->findChild<GlassAlertDialog *>()->contentView());
        QVERIFY(message);
        QCOMPARE(message->text(), ChatViewTexts::resendAskMessage);
        QVERIFY(ChatViewFixture::press(question->findChild<QWidget *>(QStringLiteral("chatResendCancel"))));
        QVERIFY(processEventsUntil([&] { return !f.dialog(); }));
        processEventsFor(50);
        QCOMPARE(f.server.countOf(kSupportMessages), 1);
        // After a cancel both flags must stand, or the next attempt would go out without asking
        // again.
        QVERIFY(f.lastBubble()->row().sendFailed && f.lastBubble()->row().outcomeUnknown);

        question = ask();
        QVERIFY(question);
        QVERIFY(ChatViewFixture::press(question->findChild<QWidget *>(QStringLiteral("chatResendAnyway"))));
        QVERIFY(processEventsUntil([&] { return f.lastBubble() && f.lastBubble()->row().serverId == 4; }));
        // One lost post and one confirmed by the user. The single bubble checked next shows that
        // the second attempt took over the same row.
        QCOMPARE(f.server.countOf(kSupportMessages), 2);
        QCOMPARE(f.bubbles().size(), 1);
        QCOMPARE(f.lastBubble()->readMark()->accessibleName(), ChatViewTexts::messageSent);
    }

    void onlyTheRowsInViewAreBuilt() {
        DetailFixture f;
        // Odd ids are the user's own and even ones the peer's, so both kinds of row are in the
        // list.
        for (int i = 1; i <= 30; ++i)
            f.history.append(chatDetailViewMessage(i, i % 2 ? QStringLiteral("me") : QStringLiteral("support"),
                                                   QStringLiteral("message %1").arg(i)));
        // The window is kept small so that 30 messages cannot fit in it; in a tall enough window
        // there would be no reason to leave any row out.
        QVERIFY(f.open(QStringLiteral("/chat/7"), QVariantMap{{"peerName", "S"}, {"support", true}}, QSize(700, 520)));
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(processEventsUntil([&] { return f.detail()->messageList()->count() == 30; }));
        // It follows the newest row.
        QVERIFY(processEventsUntil([&] { return f.detail()->messageList()->builtRow(29) != nullptr; }));
        // On failure the number of built rows is printed, which tells a list that built everything
        // from one that is off in another way.
        QVERIFY2(f.detail()->messageList()->builtRows().size() < 30,
                 qPrintable(QString::number(f.detail()->messageList()->builtRows().size())));
        // Rows count from 0, the oldest, to 29, the newest. With the view at the bottom the oldest
        // must not exist as a widget.
        QVERIFY(!f.detail()->messageList()->builtRow(0));
    }

    void anImageIsPickedUploadedAndSentAsItsMarker() {
        DetailFixture f;
        // Declared after the fixture, so it is unregistered before the window and the server go,
        // and it is in place before the attach button is pressed.
        PickingImages picker;
        // The file id in this answer is the link to the rest of the test: 17 must turn up in the
        // posted marker and in the finished row.
        f.server.on("POST", QStringLiteral("/api/v1/files/upload"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 17}}, 201));
        f.server.on("POST", kSupportMessages,
                    ScriptedResponse::json(
                        chatDetailViewMessage(9, QStringLiteral("me"), QStringLiteral("[[qv-file:17]]")), 201));
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(f.connected());
        QVERIFY(ChatViewFixture::press(f.input()->attachButton()));
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kSupportMessages) == 1; }));
        // The picker must be asked to limit the longer work to these two values. If it was never
        // asked, value(0) gives a default pair, so the comparison fails instead of reading past
        // the end of the list.
        QCOMPARE(picker.asked.value(0), qMakePair(2048, 85));
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/files/upload")), 1);
        QCOMPARE(
            f.server.requestsTo(kSupportMessages).first().json().toObject().value(QStringLiteral("body")).toString(),
            QStringLiteral("[[qv-file:17]]"));
        QVERIFY(processEventsUntil([&] { return f.lastBubble() && f.lastBubble()->row().imageFileId == 17; }));
        // The post can arrive before the upload state is cleared, so the test waits for that
        // before it expects the attach button to be free again.
        QVERIFY(processEventsUntil([&] { return !f.detail()->conversation()->state().uploading; }));
        QVERIFY(f.input()->attachButton()->isEnabled());
    }

    void theSmsSheetCapsItsTextAndStaysOpenOnAFailure() {
        DetailFixture f;
        const QString sms = kRooms + QStringLiteral("/7/sms");
        // The answers are used in the order they are queued: the first press of the send button
        // that posts gets the 402, the next one the success.
        f.server.enqueue("POST", sms, ScriptedResponse::json(QJsonObject{{"detail", "no credit"}}, 402));
        f.server.enqueue("POST", sms, ScriptedResponse::json(QJsonObject{{"status", "sent"}}));
        QVERIFY(f.openSupport());
        QVERIFY(f.shows(QStringLiteral("conversation")));
        QVERIFY(ChatViewFixture::press(f.detail()->findChild<QWidget *>(QStringLiteral("chatSmsOpen"))));
        QVERIFY(processEventsUntil([&] { return f.dialog() && f.dialog()->findChild<ChatSmsSheet *>(); }));
        ChatSmsSheet *sheet = f.dialog()->findChild<ChatSmsSheet *>();
        // Blanks alone send nothing.
        ChatViewFixture::typeText(sheet->editor(), QStringLiteral("   "));
        ChatViewFixture::press(sheet->sendButton());
        // The press has no effect because the text is blank. If it did post, it would use up the
        // queued failure and upset the steps below.
        QVERIFY(!sheet->isSending());
        sheet->editor()->clear();
        // A 65th code point is refused.
        const QString text = QString(64, QChar(0x0633));
        ChatViewFixture::typeText(sheet->editor(), text + QStringLiteral("x"));
        QCOMPARE(sheet->editor()->toPlainText(), text);
        QCOMPARE(sheet->editor()->toPlainText().toUcs4().size(), 64);
        f.shot(QStringLiteral("chat-sms-sheet"));

        QVERIFY(ChatViewFixture::press(sheet->sendButton()));
        // The press may already have run the event loop long enough for the request to arrive, so
        // either a send under way or one counted request is accepted.
        QVERIFY(sheet->isSending() || f.server.countOf(sms) == 1);
        // A second press during the send must be refused or at least cause no second request; a
        // text message must not go out twice because of a double click.
        QVERIFY(!ChatViewFixture::press(sheet->sendButton()) || f.server.countOf(sms) <= 1);
        QVERIFY(processEventsUntil([&] { return f.server.countOf(sms) == 1 && !sheet->isSending(); }));
        // It has to be the very same sheet, still open, so the user can try again without typing
        // the text anew.
        QVERIFY(f.dialog() && f.dialog()->findChild<ChatSmsSheet *>() == sheet);
        QCOMPARE(sheet->editor()->toPlainText(), text);
        QCOMPARE(f.server.requestsTo(sms).first().json().toObject().value(QStringLiteral("text")).toString(), text);
        QVERIFY(!f.awaitSnack().isEmpty());
        // Removes the failure notice; otherwise the wait at the end could pick up the old message
        // instead of the confirmation.
        OverlayHost::of(f.window())->clearSnackBars();

        // A successful send closes the sheet and may delete it. The guarded pointer turns null
        // then, and the raw one must not be used from here on.
        QPointer<ChatSmsSheet> open(sheet);
        QVERIFY(ChatViewFixture::press(sheet->sendButton()));
        QVERIFY(processEventsUntil([&] { return !open || !f.dialog(); }));
        QCOMPARE(f.server.countOf(sms), 2);
        QVERIFY(processEventsUntil([&] { return f.awaitSnack() == ChatConversation::kSmsSent; }));
    }

    void aFirstMessageToASellerWithoutKeysIsKeptUntilItCanGo_data() {
        QTest::addColumn<QSize>("size");
        // The notice and the composer are laid out in the window's size, so the checks for overlap
        // run once narrow and once wide.
        QTest::newRow("phone") << QSize(390, 844);
        QTest::newRow("desktop") << QSize(1280, 800);
    }
    void aFirstMessageToASellerWithoutKeysIsKeptUntilItCanGo() {
        QFETCH(QSize, size);
        FirstMessageFixture f;
        QVERIFY(f.openFromAFocusedPage(size));
        QVERIFY(processEventsUntil(
            [&] { return f.detail() && f.detail()->shownState() == QStringLiteral("conversation"); }));
        // Kept for comparison after each step: a changed location would mean that a key or a click
        // had left the conversation.
        const QString location = f.location();
        // Guarded, because the fault this test watches for is the page going away. The later
        // checks then fail on a null pointer instead of touching a deleted widget.
        QPointer<ChatDetailScreen> screen(f.detail());
        QPointer<FormattedLineEdit> composer(screen->inputBar()->editor());
        QWidget *smsStrip = screen->findChild<QWidget *>(QStringLiteral("chatSmsStrip"));
        QVERIFY(smsStrip);

        // The conversation opens with the notice, which leaves the composer and the SMS strip
        // free, and the keyboard is the composer's, not left on the page before or on the back
        // button (where a typed space pressed a button and the conversation was gone).
        QCOMPARE(f.awaitSnack(), ChatConversation::kSecureChannelNotReady);
        QVERIFY(!f.noticeCovers(screen->inputBar()));
        QVERIFY(!f.noticeCovers(smsStrip));
        QVERIFY(processEventsUntil([&] { return QApplication::focusWidget() == composer; }));
        f.shot(QStringLiteral("chat-first-open-%1").arg(size.width()));

        // While the notice shows, the buyer clicks into the composer, clears it and types.
        const QString text = QStringLiteral("سلام، فردا برای قسط دوم می‌آیم");
        // The click and the keys go to the window, not to the composer itself. The text arrives
        // only if nothing lies over the composer and the focus is really there.
        f.clickOn(composer);
        f.key(Qt::Key_A, Qt::ControlModifier);
        f.key(Qt::Key_Backspace);
        f.typeKeys(text);
        QVERIFY(composer);
        QCOMPARE(composer->text(), text);
        QCOMPARE(f.location(), location);

        // Past the notice and the socket's timers, the conversation and the text stay.
        f.clock.advance(std::chrono::seconds(35));
        processEventsFor(50);
        // The notice has run out by now, so the next one seen can only come from the attempt to
        // send.
        QVERIFY(f.notice().isEmpty());
        QCOMPARE(f.location(), location);
        QVERIFY(screen && composer);
        QCOMPARE(composer->text(), text);

        // A send without a channel says why and keeps the text; nothing is posted.
        f.clickOn(screen->inputBar()->sendButton());
        QVERIFY(processEventsUntil([&] { return f.notice() == ChatConversation::kSecureChannelNotReady; }));
        QVERIFY(!f.noticeCovers(screen->inputBar()));
        QCOMPARE(f.rooms.posts(FirstMessageFixture::kRoom).size(), 0);
        // Still only the seller's message: with no channel the attempt leaves no failed row
        // behind, unlike a post the server refuses, and the text stays in the composer.
        QCOMPARE(screen->conversation()->state().rows.size(), 1);
        QCOMPARE(f.location(), location);
        QVERIFY(composer);
        QCOMPARE(composer->text(), text);
        // The click on the send button must not keep the focus. The Return pressed further down,
        // with no new click, reaches the composer because of this.
        QCOMPARE(QApplication::focusWidget(), composer.data());

        // The seller opens a chat (his keys are published): the kept text goes as it is.
        const QString seller = FirstMessageFixture::kSeller;
        // The seller's keys have to exist before they can be published, so init comes first. Both
        // calls are awaited, so the keys are available when the buyer tries again.
        awaitTask(SignalService::forUser(seller)->init());
        awaitTask(SignalService::forUser(seller)->publishIfNeeded(f.rooms.keys.apiFor(seller)));
        f.key(Qt::Key_Return);
        QVERIFY(processEventsUntil([&] { return f.rooms.posts(FirstMessageFixture::kRoom).size() == 1; }));
        const QString body = f.rooms.rooms.value(FirstMessageFixture::kRoom).last().body;
        // The prefix shows that the text went out through the new channel and not as plain text or
        // in the older "ENC:" form.
        QVERIFY(body.startsWith(QLatin1String("SIG:")));
        // Read as the seller, with the buyer named as the sender. That proves the posted body can
        // be opened by the person it is meant for, not just that something was posted.
        const SignalDecryptResult read =
            awaitTask(SignalService::forUser(seller)->tryDecrypt(FirstMessageFixture::kBuyer, body));
        QCOMPARE(read.textOrNone(), std::optional<QString>(text));
        // The seller's message and the buyer's own. Waiting for the server id as well makes sure
        // that the post was confirmed and not merely shown ahead of its answer.
        QVERIFY(processEventsUntil([&] {
            const QList<ChatConversationRow> rows = screen->conversation()->state().rows;
            return rows.size() == 2 && rows.last().text == text && rows.last().serverId.has_value();
        }));
        // Only now, with the message through, may the composer be empty.
        QCOMPARE(composer->text(), QString());
        QCOMPARE(f.location(), location);
    }
};

TESSARO_TEST(ChatDetailViewTest)
#include "chat_detail_view_test.moc"
