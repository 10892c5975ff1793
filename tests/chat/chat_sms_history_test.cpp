#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_sms_history.h"
#include "features/notifications/data/sms_logs_api.h"
#include "features/notifications/domain/sms_log_display.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kLogs = QStringLiteral("/api/v1/notifications/sms/logs");

// The barest record the tests use: it has no text field, so whatever a view shows comes from the
// fields a row adds or from a fallback.
QJsonObject entry(int id) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}};
}

} // namespace

class ChatSmsHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The SMS reads as a person reads it: the server's ASCII figures show in Persian, by one
    // rule in the settings' SMS logs (their copy of the record), the chat's SMS history and
    // the customer's SMS tab, whichever of its texts a place shows.
    void anSmsShowsPersianFigures_data() {
        // The tab body has its own column because it can differ from the message: in the last row
        // the message is kNoText while the tab shows the event type.
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tabBody");
        // With both texts present, the title comes from the description and the message from the
        // preview.
        QTest::newRow("preview") << QJsonObject{{QStringLiteral("payload_preview"),
                                                 QStringLiteral("قسط 26 شما سررسید شده است؛ مبلغ 400000 تومان.")},
                                                {QStringLiteral("description"), QStringLiteral("یادآوری قسط 26")}}
                                 << QStringLiteral("یادآوری قسط ۲۶")
                                 << QStringLiteral("قسط ۲۶ شما سررسید شده است؛ مبلغ ۴۰۰۰۰۰ تومان.")
                                 << QStringLiteral("قسط ۲۶ شما سررسید شده است؛ مبلغ ۴۰۰۰۰۰ تومان.");
        // The description also stands in for the missing preview, and for the title it wins over
        // the event type.
        QTest::newRow("description only")
            << QJsonObject{{QStringLiteral("description"), QStringLiteral("یادآوری قسط 3")},
                           {QStringLiteral("event_type"), QStringLiteral("reminder_1")}}
            << QStringLiteral("یادآوری قسط ۳") << QStringLiteral("یادآوری قسط ۳") << QStringLiteral("یادآوری قسط ۳");
        // The event type is the server's code word: as it comes.
        QTest::newRow("event type only") << QJsonObject{{QStringLiteral("event_type"), QStringLiteral("reminder_2")}}
                                         << QStringLiteral("reminder_2") << sms_log_display::kNoText
                                         << QStringLiteral("reminder_2");
    }
    void anSmsShowsPersianFigures() {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, tabBody);
        QJsonObject json = entry(1);
        // insert() replaces a key that is already there, so a row can also override the id or the
        // time set by entry().
        for (auto field = fields.begin(); field != fields.end(); ++field) json.insert(field.key(), field.value());
        const SmsLogItem chat = SmsLogItem::fromJson(json);
        const auto settings = notifications::SmsLogItem::fromJson(json, QDateTime::currentDateTimeUtc());
        // Both calls have to return the same type, or the braced list would not compile.
        for (const auto &view : {sms_log_display::SmsLogView::of(chat), sms_log_display::SmsLogView::of(settings)}) {
            QCOMPARE(view.title, title);
            QCOMPARE(view.messageText, message);
        }
        QCOMPARE(sms_log_display::historyBody(chat), tabBody);
    }

    // A total of 30 at 20 a page means a second page and no third. The handler fills both pages,
    // so the second one brings the list to 40 and hasMore has to turn false.
    void tabsListEveryPartysSms() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", kLogs, [](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            QJsonArray items;
            // Page 1 gives the ids 100 to 119 and page 2 gives 200 to 219, so no id comes twice.
            for (int i = 0; i < 20; ++i) items.append(entry(page * 100 + i));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                      {QStringLiteral("total"), 30},
                                                      {QStringLiteral("page"), page},
                                                      {QStringLiteral("page_size"), 20}});
        });
        auto api = std::make_shared<ChatApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        ChatSmsHistory history(api);
        history.start(true);
        // Read without waiting for the reply: start() itself has to set the scope.
        QCOMPARE(history.state().scope(), SmsLogScope::sent);
        QTRY_VERIFY(!history.state().loading);
        QCOMPARE(history.state().items.size(), 20);
        QVERIFY(history.state().hasMore);
        // A tab switch empties the list at once and shows the spinner.
        history.selectTab(0);
        QVERIFY(history.state().loading);
        QVERIFY(history.state().items.isEmpty());
        QTRY_VERIFY(!history.state().loading);
        history.loadMore();
        QVERIFY(history.state().loadingMore);
        QTRY_COMPARE(history.state().items.size(), 40);
        QVERIFY(!history.state().hasMore);
        const QList<RecordedRequest> asked = server.requestsTo(kLogs, "GET");
        QStringList scopes;
        // A peer_hash would narrow the list to one party, so none of the requests may carry it.
        for (const RecordedRequest &r : asked) {
            QVERIFY(!r.query.hasQueryItem(QStringLiteral("peer_hash")));
            scopes << r.query.queryItemValue(QStringLiteral("scope"));
        }
        // One request each for the start, the tab switch and loadMore(), which has to keep the
        // scope of the open tab.
        QCOMPARE(scopes, QStringList({"sent", "all", "all"}));
        // A record without description and event type has an empty title in the chat.
        QCOMPARE(sms_log_display::SmsLogView::of(history.state().items.first()).title, QString());
        // Unlike the title, the message falls back to a placeholder text.
        QCOMPARE(sms_log_display::SmsLogView::of(history.state().items.first()).messageText,
                 QStringLiteral("متن پیامک موجود نیست"));
    }

    // The handler answers scope "all" with id 1 and other scopes with id 2, so the id left in the
    // list shows whose reply was kept.
    void aTabSwitchSupersedesAPageOnItsWay() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", kLogs, [](const RecordedRequest &r) {
            return ScriptedResponse::json(QJsonObject{
                {QStringLiteral("items"),
                 QJsonArray{entry(r.query.queryItemValue(QStringLiteral("scope")) == QLatin1String("all") ? 1 : 2)}},
                {QStringLiteral("total"), 1}});
        });
        auto api = std::make_shared<ChatApi>(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        ChatSmsHistory history(api);
        history.start(false);
        history.selectTab(0); // before the received page came back
        QTRY_VERIFY(!history.state().loading);
        // Both requests have to reach the server; otherwise there might be no older reply to
        // discard and the test would prove nothing.
        QTRY_COMPARE(server.requestsTo(kLogs, "GET").size(), 2);
        // Gives a reply that is still queued the chance to arrive before the list is checked.
        QCoreApplication::processEvents();
        QCOMPARE(history.state().items.size(), 1);
        QCOMPARE(history.state().items.first().id, 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code has to be included after
// the class, as below.
TESSARO_TEST(ChatSmsHistoryTest)
#include "chat_sms_history_test.moc"
