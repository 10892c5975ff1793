/*
 * Tests the SMS log feature from JSON parsing up to the paging controller and the text shown to
 * the user. Parsing, identity and display rules are called directly, while the API classes and the
 * controller talk over HTTP to a local scripted server that records what it was asked. The paging
 * tests share one fixture, which must be listening and have its provider override in place before
 * a controller is created, because creating one starts the first load. Asynchronous calls are
 * awaited one at a time, so the order of recorded requests is fixed and can be compared exactly.
 */
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include "core/account/account_providers.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/chat/data/chat_api.h"
#include "features/notifications/domain/sms_log_display.h"
#include "features/notifications/presentation/providers/sms_log_identity.h"
#include "features/notifications/presentation/providers/sms_logs_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kSmsNotificationsLogs = QStringLiteral("/api/v1/notifications/sms/logs");

QJsonObject smsNotificationsEntry(int id) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sender_hash"), QStringLiteral("me")},
                       {QStringLiteral("created_at"), QStringLiteral("2024-03-10T05:35:00Z")}};
}

// A stand-in log of `total` entries, served 20 a page; `failPage` answers 500 once.
struct LogServer {
    // The request handler captures this, so a LogServer must stay where it was built and not be
    // copied or moved. Members are destroyed in reverse order, so the container goes before the
    // server it sends requests to.
    StandInServer server;
    ProviderContainer container;
    int total = 45;
    // Pages count from 1, so 0 means that no page fails.
    int failPage = 0;

    LogServer() {
        // qFatal aborts the whole run, since no test using this fixture means anything without a
        // server.
        if (!server.listen()) qFatal("the stand-in server did not start");
        auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        container.overrideWith(smsLogsApiProvider, [client](Ref &) { return std::make_shared<SmsLogsApi>(client); });
        server.on("GET", kSmsNotificationsLogs, [this](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            if (page == failPage) {
                // Cleared before answering, so a repeat request for the same page succeeds. The
                // retry checks rely on this.
                failPage = 0;
                return ScriptedResponse::json(QJsonObject{}, 500);
            }
            QJsonArray items;
            // With total 45, page 3 runs i from 40 to 44 and yields ids 41 to 45. Page 4 would
            // start at 60 and yield an empty list.
            for (int i = (page - 1) * 20; i < total && i < page * 20; ++i) items.append(smsNotificationsEntry(i + 1));
            return ScriptedResponse::json(QJsonObject{
                {QStringLiteral("items"), items}, {QStringLiteral("total"), total}, {QStringLiteral("page"), page}});
        });
        server.on("POST", kSmsNotificationsLogs + QStringLiteral("/*"), ScriptedResponse::json(QJsonObject{}));
    }
    // Returns the controller once its first load has settled, either as a value or as an error.
    // Set failPage beforehand to make that first load fail.
    std::shared_ptr<SmsLogsController> controller(SmsLogScope scope) {
        auto c = smsLogsControllerProvider(scope).notifier(container);
        processEventsUntil([&] { return !c->state().isLoading(); });
        return c;
    }
    // On timeout the QTest macro records a failure and does a bare return, so it has to sit in a
    // function returning void; controller() returns a pointer and could not hold it.
    static void processEventsUntil(const std::function<bool()> &done) { QTRY_VERIFY_WITH_TIMEOUT(done(), 5000); }
};

// Resolves the identity set from scratch in its own container, so nothing is cached between data
// rows. nullopt means the hash is unknown, which is distinct from a known but empty string.
QSet<QString> hashesFor(std::optional<QString> account, std::optional<QString> nationalId) {
    ProviderContainer container;
    container.overrideWith(activeAccountHashProvider, [account](Ref &) { return account; });
    // A coroutine lambda keeps its captures in the closure and not in the coroutine frame, so the
    // closure must outlive the task. Here the container stays in scope until awaitTask has
    // returned.
    container.overrideWith(accountNationalIdHashProvider,
                           [nationalId](Ref &) -> QCoro::Task<std::optional<QString>> { co_return nationalId; });
    return awaitTask(userIdentityHashesProvider.future(container));
}

} // namespace

// Each private slot is a test. Where a slot with the same name plus _data exists, QTest runs it
// first and then runs the test once per row.
class SmsLogsNotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsAreReadLeniently() {
        ManualClock clock;
        const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
        // The clock is never passed to SmsLogsApi below, yet the API picks up this time, so
        // setting it reaches beyond this object.
        clock.setNow(now);
        // No "created_at": the time it was read; no "total": the items received.
        const notifications::SmsLogsPage page = notifications::SmsLogsPage::fromBody(
            QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("status"), "SENT"}},
                                                             QJsonObject{{QStringLiteral("created_at"), "junk"}}}}},
            3, now);
        QCOMPARE(page.items.size(), 2);
        QCOMPARE(page.total, 2);
        // The body carries no page number, so the one passed by the caller is used.
        QCOMPARE(page.page, 3);
        QCOMPARE(page.items.at(0).createdAt, now);
        QCOMPARE(page.items.at(1).createdAt, now);
        QCOMPARE(page.items.at(0).id, 0);
        QCOMPARE(page.items.at(0).eventType, std::nullopt);
        QCOMPARE(page.items.at(0).errorSummary, std::nullopt);
        // No body is an empty page; a value of the wrong type fails the page.
        QCOMPARE(notifications::SmsLogsPage::fromBody(QJsonValue(), 1, now).items.size(), 0);
        // An id sent as the string "7" throws, while the unparsable date above only falls back to
        // the read time.
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            notifications::SmsLogsPage::fromBody(
                QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("id"), "7"}}}}}, 1, now));
        // A record read through the API without "created_at" carries the manual clock's time.
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", kSmsNotificationsLogs,
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{"id", 4}}}}}));
        SmsLogsApi api(std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        const notifications::SmsLogsPage read = awaitTask(api.listMyLogs(2, SmsLogScope::received));
        QCOMPARE(read.items.at(0).createdAt, now.toLocalTime());
        // Compares the whole query string, so parameter order, the page size of 20 and the scope's
        // spelling are all fixed here.
        QCOMPARE(server.requests().at(0).query.toString(), QStringLiteral("page=2&page_size=20&scope=received"));
    }

    void resendPostsWithoutABody() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("POST", kSmsNotificationsLogs + QStringLiteral("/*"), ScriptedResponse::json(QJsonObject{}));
        auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        ChatApi chat(client);
        awaitTask(chat.resendSms(17));
        SmsLogsApi notifications(client);
        awaitTask(notifications.resend(18));
        // Both API classes post to the same path pattern; the first request comes from ChatApi and
        // the second from SmsLogsApi.
        const QList<RecordedRequest> asked = server.requests();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).path, kSmsNotificationsLogs + QStringLiteral("/17/resend"));
        QCOMPARE(asked.at(1).path, kSmsNotificationsLogs + QStringLiteral("/18/resend"));
        QVERIFY(asked.at(0).body.isEmpty());
        QVERIFY(asked.at(1).body.isEmpty());
    }

    // "-" stands for a hash that is not known.
    void identityDecidesWhatIsMineAndResendable_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("nationalId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("mine");
        QTest::newRow("national-id hash") << "acct"
                                          << "nid"
                                          << "nid" << true;
        QTest::newRow("account hash") << "acct"
                                      << "-"
                                      << "acct" << true;
        // Hashes are compared case-sensitively.
        QTest::newRow("other case") << "acct"
                                    << "-"
                                    << "ACCT" << false;
        QTest::newRow("nobody signed in") << "-"
                                          << "-"
                                          << "" << false;
        QTest::newRow("empty hashes ignored") << ""
                                              << ""
                                              << "" << false;
    }
    void identityDecidesWhatIsMineAndResendable() {
        QFETCH(QString, account);
        QFETCH(QString, nationalId);
        QFETCH(QString, sender);
        QFETCH(bool, mine);
        const auto known = [](const QString &v) { return v == QLatin1String("-") ? std::nullopt : std::optional(v); };
        const QSet<QString> hashes = hashesFor(known(account), known(nationalId));
        // An empty hash in the set would make every record with an empty sender count as the
        // user's own.
        QVERIFY(!hashes.contains(QString()));
        QCOMPARE(smsLogIsSentByMe(sender, hashes), mine);
        // Two separate item types share the name SmsLogItem, one in the notifications namespace
        // and one global. Both must give the same resend answer.
        notifications::SmsLogItem n;
        n.senderHash = sender;
        n.canResend = true;
        SmsLogItem c;
        c.senderHash = sender;
        c.canResend = true;
        for (SmsLogScope scope : sms_log_scope::kAll) {
            // Resending needs the user to be the sender and the scope to be other than received,
            // even when the record itself allows it.
            const bool expected = mine && scope != SmsLogScope::received;
            QCOMPARE(notificationSmsCanResend(n, hashes, scope), expected);
            QCOMPARE(chatSmsCanResend(c, hashes, scope), expected);
        }
        // The record's own flag can veto a resend, which matters in the rows where the sender is
        // the user.
        n.canResend = false;
        c.canResend = false;
        QVERIFY(!notificationSmsCanResend(n, hashes, SmsLogScope::sent));
        QVERIFY(!chatSmsCanResend(c, hashes, SmsLogScope::all));
    }

    void controllerPagesUntilTheTotal() {
        LogServer s;
        auto c = s.controller(SmsLogScope::sent);
        QCOMPARE(c->state().value()->items.size(), 20);
        QVERIFY(c->hasMore());
        // A failed further page changes nothing; the next call asks for the same page.
        s.failPage = 2;
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(c->loadMore()));
        QCOMPARE(c->state().value()->items.size(), 20);
        QCOMPARE(c->state().value()->page, 1);
        // The first call retries page 2 and brings the list to 40; the second adds the last 5 from
        // page 3.
        awaitTask(c->loadMore());
        awaitTask(c->loadMore());
        QCOMPARE(c->state().value()->items.size(), 45);
        QCOMPARE(c->state().value()->page, 3);
        QVERIFY(!c->hasMore());
        // With all 45 items loaded this must finish without a request; the page list below would
        // otherwise have a fifth entry.
        awaitTask(c->loadMore());
        QStringList pages;
        for (const RecordedRequest &r : s.server.requestsTo(kSmsNotificationsLogs, "GET"))
            pages << r.query.queryItemValue(QStringLiteral("page"));
        QCOMPARE(pages, QStringList({"1", "2", "2", "3"}));
        // A resend posts once and reads page 1 again.
        QVERIFY(awaitTask(c->resendAndReload(5)));
        QCOMPARE(s.server.countOf(kSmsNotificationsLogs + QStringLiteral("/5/resend"), "POST"), 1);
        QCOMPARE(c->state().value()->page, 1);
        // The reload replaces the list, so it drops from 45 items back to 20.
        QCOMPARE(c->state().value()->items.size(), 20);
    }

    void firstPageFailureIsTheErrorState() {
        LogServer s;
        s.failPage = 1;
        auto c = s.controller(SmsLogScope::all);
        QVERIFY(c->state().hasError());
        // With no page loaded there is nothing to continue from, so recovery goes through
        // loadFirst, which succeeds because the scripted failure is already used up.
        QVERIFY(!c->hasMore());
        awaitTask(c->loadFirst());
        QVERIFY(c->state().hasValue());
    }

    void displayRules_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("timeout any case") << "Upstream TimeOut"
                                          << "زمان درخواست به پایان رسید";
        QTest::newRow("attempt prefix") << "ATTEMPT 3 failed"
                                        << "ارسال پس از چند تلاش ناموفق بود";
        // This summary fits both the attempt rule and the wallet rule, and the wallet text must
        // win, so the order of the rules matters.
        QTest::newRow("earlier rule wins") << "attempt 2: wallet empty"
                                           << "خطا در کسر هزینه از کیف پول";
        QTest::newRow("gateway") << "kavenegar: 418"
                                 << "خطای ارسال — کاوه‌نگار";
        QTest::newRow("other") << "boom"
                               << "خطای ارسال پیامک";
    }
    void displayRules() {
        QFETCH(QString, summary);
        QFETCH(QString, text);
        // value_or folds "no text" into an empty string, which is what the blank row expects.
        QCOMPARE(sms_log_display::errorText(summary).value_or(QString()), text);
        QCOMPARE(sms_log_display::errorText(std::nullopt), std::nullopt);
        QCOMPARE(sms_log_display::partyName(QString(), std::nullopt), QStringLiteral("سیستم"));
        // The system sender keeps its label even when a name is given.
        QCOMPARE(sms_log_display::partyName(QStringLiteral("system"), QStringLiteral("x")), QStringLiteral("سیستم"));
        QCOMPARE(sms_log_display::partyName(QStringLiteral("0123456789"), std::nullopt), QStringLiteral("0123456789"));
        // Ten characters are shown whole; the eleventh is cut and replaced by an ellipsis. A given
        // name is shown instead of the hash.
        QCOMPARE(sms_log_display::partyName(QStringLiteral("0123456789a"), std::nullopt),
                 QStringLiteral("0123456789…"));
        QCOMPARE(sms_log_display::partyName(QStringLiteral("0123456789a"), QStringLiteral("علی")),
                 QStringLiteral("علی"));
    }

    // A cost comes in rials and reads in Toman, as every amount does.
    void costReadsInToman_data() {
        QTest::addColumn<qint64>("rials");
        QTest::addColumn<QString>("text");
        // The qint64 casts are required, because QTest demands that a value's type match its
        // column exactly and a plain literal is an int.
        QTest::newRow("5,000 rials") << qint64(5000) << QStringLiteral("۵۰۰ تومان");
        // Ten rials make one Toman, so 12,500,000 becomes 1,250,000, with Persian digits and
        // separators.
        QTest::newRow("grouped") << qint64(12500000) << QStringLiteral("۱٬۲۵۰٬۰۰۰ تومان");
        QTest::newRow("odd rials keep their tenth") << qint64(2505) << QStringLiteral("۲۵۰٫۵ تومان");
        QTest::newRow("under a Toman") << qint64(5) << QStringLiteral("۰٫۵ تومان");
    }
    void costReadsInToman() {
        QFETCH(qint64, rials);
        QFETCH(QString, text);
        QCOMPARE(sms_log_display::costText(rials), text);
    }
};

// Because the Q_OBJECT class is defined in a .cpp, its generated moc code has to be included after
// the class.
TESSARO_TEST(SmsLogsNotificationsTest)
#include "sms_logs_notifications_test.moc"
