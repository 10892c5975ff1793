/*
 * Runs the version check, the download list and the update and share actions against a scripted
 * HTTP server and a clock that moves only when told. The network tests queue the server's answers
 * first, in the order the requests will use them up, then start an action and either await it or
 * turn the event loop until a widget or a request count shows how far it has come. Opened links
 * and shared texts end in a recorder that takes the place of the platform handlers. What the user
 * would see is read from the overlay routes and snack bar of a real window.
 */
#include "core/async/detached.h"
#include "core/device/share_sheet.h"
#include "core/device/system_url_launcher.h"
#include "core/version/app_downloads_api.h"
#include "core/version/app_version_service.h"
#include "core/version/upgrade_url.h"
#include "network/network_fixture.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_update_actions.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/update_texts.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

// Text that does not parse as a JSON object comes out as an empty object, so a slip in a literal
// would quietly test the empty payload.
QJsonObject objectOf(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Wraps a list in the object shape of the download answer. The text must be a JSON array: anything
// else becomes an empty list and looks like an answer without entries.
ScriptedResponse platforms(const char *json) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("platforms"), QJsonDocument::fromJson(json).array()}});
}

// Answers are queued and requests counted under these exact paths, so they have to match what the
// services ask for.
const QString kDownloads = QStringLiteral("/api/v1/auth/downloads");
const QString kVersion = QStringLiteral("/api/v1/auth/version");

// A null pointer means no value, which lets a row expect "no link" as something other than an
// empty link.
std::optional<QString> textOf(const char *value) {
    if (!value) return std::nullopt;
    return QString::fromUtf8(value);
}

// Records what the URL launcher and the share facility receive.
struct PlatformRecorder {
    // Both handlers are static and capture this object, so only one recorder can be in use at a
    // time and it has to outlive the action under test.
    PlatformRecorder() {
        SystemUrlLauncher::setHandler([this](const QUrl &url) {
            // Nothing is really opened: the link is noted and true returned, so no browser starts
            // during a test.
            opened.append(url.toString());
            return true;
        });
        ShareSheet::setHandler([this](ShareRequest request) { return record(this, std::move(request)); });
    }
    // The handlers point at this recorder, so they are replaced by empty ones before it goes; a
    // later launch would otherwise write into a dead object.
    ~PlatformRecorder() {
        SystemUrlLauncher::setHandler({});
        ShareSheet::setHandler({});
    }
    // A static coroutine with the recorder as a parameter: parameters are copied into the
    // coroutine's frame, while a lambda's captures live only as long as the lambda itself.
    static QCoro::Task<void> record(PlatformRecorder *self, ShareRequest request) {
        // Thrown inside the coroutine, the error reaches whoever awaits the share, as a failing
        // platform would deliver it. A failed request is not recorded.
        if (self->shareFails) throw std::runtime_error("share failed");
        self->shared.append(request);
        co_return;
    }

    QStringList opened;
    QList<ShareRequest> shared;
    // Read when a share arrives, not when the recorder is made, so a test may set it after
    // construction.
    bool shareFails = false;
};

// A shown window whose overlays the actions use.
struct Window {
    // The size is also a test value: the sharing test expects the share's origin to be as large as
    // this widget.
    Window() {
        widget = new QWidget;
        widget->resize(800, 600);
        widget->show();
    }
    // The tests declare the window after the network fixture, so it is destroyed first, while the
    // container its dialogs were given still exists.
    ~Window() { delete widget; }
    OverlayHost *host() const { return OverlayHost::of(widget); }
    // No snack bar and an empty message both read as empty, so comparing with QString() checks
    // that nothing was said.
    QString snack() const {
        auto *bar = host()->currentSnackBar();
        return bar ? bar->message() : QString();
    }
    // Looks only inside the open routes, not in the window's own content, and gives the first
    // match or null. That makes it usable as a wait condition while a dialog is still loading.
    template<typename T>
    T *find(const QString &name) const {
        for (GlassModalRoute *route : host()->routes())
            if (auto *w = route->findChild<T *>(name)) return w;
        return nullptr;
    }
    QWidget *widget;
};

// Collects the texts of all open routes, so a test can ask whether a text is shown without knowing
// which label holds it.
QStringList routeTexts(OverlayHost *host) {
    QStringList texts;
    for (GlassModalRoute *route : host->routes())
        for (auto *t : route->findChildren<StyledText *>()) texts << t->text();
    return texts;
}

} // namespace

// The version check's decisions, the download list, and the three actions around updates.
class UpdateActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows are judged against an installed version of 1.2.0, which the test passes in.
    void versionDecisions_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("latest");
        // Above 1.2.0, so the update is forced. With no latest_version in the payload, the minimum
        // serves as the latest version too.
        QTest::newRow("min 1.2.1") << QByteArray("{\"min_version\":\"1.2.1\"}") << true << false << "1.2.1";
        // A minimum equal to the installed version is met and forces nothing.
        QTest::newRow("min 1.2.0") << QByteArray("{\"min_version\":\"1.2.0\"}") << false << false << "1.2.0";
        // Parts compare as numbers: 10 is more than 2, so 1.10 is above 1.2.0, although as text it
        // would sort below it.
        QTest::newRow("min 1.10") << QByteArray("{\"min_version\":\"1.10\"}") << true << false << "1.10";
        // The suffix does not stop 1.3.0 from counting as newer than 1.2.0, and the version text
        // is kept whole for display.
        QTest::newRow("latest beta") << QByteArray("{\"latest_version\":\"1.3.0-beta+7\"}") << false << true
                                     << "1.3.0-beta+7";
        // What follows the plus sign does not count: 1.2.0+99 equals 1.2.0, so there is nothing to
        // offer.
        QTest::newRow("latest build of ours")
            << QByteArray("{\"latest_version\":\"1.2.0+99\"}") << false << false << "1.2.0+99";
        QTest::newRow("empty payload") << QByteArray("{}") << false << false << "1.0.0";
        // An explicit false withholds the offer even when the latest version is far ahead.
        QTest::newRow("soft_update false wins")
            << QByteArray("{\"soft_update\":false,\"latest_version\":\"9.0.0\"}") << false << false << "9.0.0";
        // Only a real boolean forces an update; the text "true" does not.
        QTest::newRow("force_update as text") << QByteArray("{\"force_update\":\"true\"}") << false << false << "1.0.0";
        QTest::newRow("empty minimum") << QByteArray("{\"min_version\":\"\",\"latest_version\":\"1.2.0\"}") << false
                                       << false << "1.2.0";
        // An active announcement that blocks the app forces the update, and a forced update is not
        // offered as well, although soft_update is true.
        QTest::newRow("blocking announcement")
            << QByteArray("{\"soft_update\":true,\"announcement\":{\"active\":true,\"block_app\":true}}") << true
            << false << "1.0.0";
    }
    void versionDecisions() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, forced);
        QFETCH(bool, offered);
        QFETCH(QString, latest);
        const AppVersionInfo info =
            AppVersionService::parseVersionPayload(QJsonDocument::fromJson(payload).object(), QStringLiteral("1.2.0"));
        QCOMPARE(info.forceUpdate, forced);
        QCOMPARE(info.softUpdate, offered);
        QCOMPARE(info.latestVersion, latest);
    }

    void checkGivesNoneOnEveryFailure() {
        NetworkFixture f;
        QVERIFY(f.serverListening);
        // The blanks around the link are there on purpose: the check must hand it out trimmed.
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"upgrade_url\":\" https://x.test/u \"}")));
        // Three different failures follow: an error status, a body that is a list instead of an
        // object, and a minimum version that is a number. Each of the three later awaits uses up
        // one of them.
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"detail\":\"x\"}"), 500));
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(QJsonArray{1, 2}));
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"min_version\":5}")));
        AppVersionService service(f.dio());
        const auto ok = awaitTask(service.check());
        QVERIFY(ok);
        QCOMPARE(ok->upgradeUrl, QStringLiteral("https://x.test/u"));
        QCOMPARE(awaitTask(service.check()), std::nullopt);
        QCOMPARE(awaitTask(service.check()), std::nullopt);
        QCOMPARE(awaitTask(service.check()), std::nullopt);

        // The answer has 5 s to arrive.
        f.server.enqueue("GET", kVersion, ScriptedResponse::silence());
        // Driven into an outcome instead of awaited: no answer will come, so awaiting here would
        // block before the test could move the clock.
        auto outcome = std::make_shared<async_detail::Outcome<std::optional<AppVersionInfo>>>();
        async_detail::driveInto<std::optional<AppVersionInfo>>(service.check(), outcome);
        // The 5 s run from the moment the request went out, not from when it was opened.
        QVERIFY(processEventsUntil(
            [&] { return f.server.countOf(kVersion) == 5 && f.clock.nextDeadline() == f.clock.now().addSecs(5); }));
        // 4.9 s is still inside the limit; the 200 ms added next make 5.1 s and pass it.
        f.clock.advance(4900ms);
        QVERIFY(!outcome->done);
        f.clock.advance(200ms);
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->take(), std::nullopt);
    }

    // Five entries go in and two come out. The one with an empty platform, the bare 7 and the ios
    // entry whose links are blank and null are dropped.
    void downloadLinksKeepEntriesWithAPlatformAndALink() {
        NetworkFixture f;
        f.server.enqueue(
            "GET", kDownloads,
            platforms("[{\"platform\":\" Android \",\"store_url\":\" https://store.test/a \",\"mode\":\"store\"},"
                      "{\"platform\":\"\",\"download_url\":\"https://x.test\"},"
                      "7,"
                      "{\"platform\":\"ios\",\"store_url\":\" \",\"download_url\":null},"
                      "{\"platform\":\"ios\",\"store_url\":\"\",\"download_url\":\"https://dl.test/i\"}]"));
        // An object where the list should be reads as no entries, while a label of the wrong type
        // in the answer after it raises a TypeError.
        f.server.enqueue("GET", kDownloads, ScriptedResponse::json(objectOf("{\"platforms\":{}}")));
        f.server.enqueue("GET", kDownloads, platforms("[{\"platform\":\"ios\",\"store_label\":3}]"));
        AppDownloadsApi api(f.dio());
        const QList<AppDownloadLink> links = awaitTask(api.fetch());
        QCOMPARE(links.size(), 2);
        // " Android " arrives trimmed and in lower case, so later code can compare platform names
        // directly.
        QCOMPARE(links.at(0).platform, QStringLiteral("android"));
        QCOMPARE(links.at(0).preferredUrl(), textOf("https://store.test/a"));
        // The store link of this entry is empty, so the download link takes its place.
        QCOMPARE(links.at(1).preferredUrl(), textOf("https://dl.test/i"));
        QCOMPARE(links.at(1).shareUrl(), textOf("https://dl.test/i"));
        QVERIFY(awaitTask(api.fetch()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(api.fetch()));
    }

    void shareLinkPrefersTheWindowsEntry_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<std::optional<QString>>("url");
        // The Android entry stands first in the list, yet the Windows one wins: platform counts
        // before position.
        QTest::newRow("windows download before android store")
            << QByteArray("[{\"platform\":\"android\",\"store_url\":\"https://s/a\"},"
                          "{\"platform\":\"windows\",\"download_url\":\"https://d/w\"}]")
            << textOf("https://d/w");
        QTest::newRow("windows store before its download")
            << QByteArray("[{\"platform\":\"windows\",\"store_url\":\"https://s/w\",\"download_url\":\"https://d/w\"}]")
            << textOf("https://s/w");
        // Without a Windows entry the order of the list decides, so the ios download link beats
        // the android store link behind it.
        QTest::newRow("no windows: first of any")
            << QByteArray("[{\"platform\":\"ios\",\"download_url\":\"https://d/i\"},"
                          "{\"platform\":\"android\",\"store_url\":\"https://s/a\"}]")
            << textOf("https://d/i");
        QTest::newRow("empty") << QByteArray("[]") << textOf(nullptr);
    }
    void shareLinkPrefersTheWindowsEntry() {
        QFETCH(QByteArray, list);
        QFETCH(std::optional<QString>, url);
        // The entries are parsed one by one here, without the API's fetch, so the rows test the
        // choice of link alone.
        QList<AppDownloadLink> links;
        for (const QJsonValue &v : QJsonDocument::fromJson(list).array())
            links << AppDownloadLink::fromJson(v.toObject());
        QCOMPARE(resolveShareUrl(links), url);
    }

    // An empty expectation means the launcher was not called at all.
    void onlyHttpsLinksAreOpened_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << QStringLiteral(" https://tessaro.test/app ")
                               << QStringLiteral("https://tessaro.test/app");
        QTest::newRow("http") << QStringLiteral("http://tessaro.test/app") << QString();
        // Only https gets through: a file path or a scheme that starts a program is not passed on
        // to the system.
        QTest::newRow("local file") << QStringLiteral("file:///C:/Windows/System32/calc.exe") << QString();
        QTest::newRow("program scheme") << QStringLiteral("ms-msdt:/id PCWDiagnostic") << QString();
        QTest::newRow("not a link") << QStringLiteral("::not a url::") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void onlyHttpsLinksAreOpened() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        // Has to be in place before the call, or the https row would reach the real launcher.
        PlatformRecorder platform;
        awaitTask(openUpgradeUrl(url));
        // Joined with commas, so a link opened twice would show up as a mismatch too.
        QCOMPARE(platform.opened.join(u','), opened);
    }

    void downloadDialogShowsTheMobileEntries() {
        NetworkFixture f;
        PlatformRecorder platform;
        Window window;
        f.server.enqueue("GET", kDownloads,
                         platforms("[{\"platform\":\"windows\",\"download_url\":\"https://d/w\"},"
                                   "{\"platform\":\"android\",\"store_url\":\"https://s/a\"},"
                                   "{\"platform\":\"ios\",\"download_url\":\"https://d/i\"}]"));
        // The returned client is not needed here, because the sheet is given the container.
        f.dio();
        // Started without awaiting, so the test can go on to look into the open dialog and press
        // its buttons.
        runDetached(showMobileAppDownloadSheet(window.widget, &f.container));
        // Checked before the test turns the event loop, so the server's answer has not been
        // handled yet and the dialog must still be waiting.
        QVERIFY(window.find<GlassSpinner>(QStringLiteral("downloadProgress")));
        QVERIFY(processEventsUntil([&] { return window.find<AppButton>(QStringLiteral("iosDownload")); }));
        const QStringList texts = routeTexts(window.host());
        QVERIFY(texts.contains(UpdateTexts::mobileAppTitle));
        QVERIFY(texts.contains(UpdateTexts::mobileAppIntro));
        QVERIFY(texts.contains(UpdateTexts::downloadAndroid));
        QVERIFY(texts.contains(UpdateTexts::downloadIos));
        QCOMPARE(window.host()->routes().first()->findChildren<AppButton *>().size(), 3); // two links and "بستن"
        // Choosing a platform both opens its link and closes the dialog.
        window.find<AppButton>(QStringLiteral("androidDownload"))->press();
        QVERIFY(processEventsUntil([&] { return window.host()->routes().isEmpty(); }));
        QCOMPARE(platform.opened, QStringList{QStringLiteral("https://s/a")});
    }

    // Both answers succeed but hold nothing for a phone. The dialog then says so with its own
    // text, not with the one for a failed request.
    void downloadDialogWithoutMobileLinks_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("only windows") << QByteArray("[{\"platform\":\"windows\",\"store_url\":\"https://s/w\"}]");
        QTest::newRow("no entries") << QByteArray("[]");
    }
    void downloadDialogWithoutMobileLinks() {
        QFETCH(QByteArray, list);
        NetworkFixture f;
        Window window;
        f.server.enqueue("GET", kDownloads, platforms(list.constData()));
        f.dio();
        runDetached(showMobileAppDownloadSheet(window.widget, &f.container));
        QVERIFY(processEventsUntil([&] { return window.find<StyledText>(QStringLiteral("downloadError")); }));
        QCOMPARE(window.find<StyledText>(QStringLiteral("downloadError"))->text(), UpdateTexts::noMobileLink);
        QCOMPARE(window.find<StyledText>(QStringLiteral("downloadError"))->effectiveColor().rgba(), QRgb(0xFFE74C3C));
    }

    void downloadDialogRetriesAfterAFailure() {
        NetworkFixture f;
        Window window;
        // Two failures and then a list: the loop below presses retry once per failure, and the
        // second press brings the third answer.
        f.server.enqueue("GET", kDownloads, ScriptedResponse::json(objectOf("{}"), 500));
        f.server.enqueue("GET", kDownloads, ScriptedResponse::json(objectOf("{}"), 503));
        f.server.enqueue("GET", kDownloads, platforms("[{\"platform\":\"ios\",\"download_url\":\"https://d/i\"}]"));
        f.dio();
        runDetached(showMobileAppDownloadSheet(window.widget, &f.container));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(processEventsUntil([&] { return window.find<AppButton>(QStringLiteral("retryButton")); }));
            // Status 500 and 503 lead to the same message.
            QCOMPARE(window.find<StyledText>(QStringLiteral("downloadError"))->text(),
                     UpdateTexts::downloadLinksFailed);
            window.find<AppButton>(QStringLiteral("retryButton"))->press();
        }
        QVERIFY(processEventsUntil([&] { return window.find<AppButton>(QStringLiteral("iosDownload")); }));
        // A successful retry must also take the old error away.
        QVERIFY(!window.find<StyledText>(QStringLiteral("downloadError")));
        window.find<AppButton>(QStringLiteral("closeButton"))->press();
        QVERIFY(processEventsUntil([&] { return window.host()->routes().isEmpty(); }));
    }

    void sharingSendsTheInvitation() {
        NetworkFixture f;
        PlatformRecorder platform;
        Window window;
        f.server.enqueue("GET", kDownloads,
                         platforms("[{\"platform\":\"android\",\"store_url\":\"https://s/a\"},"
                                   "{\"platform\":\"windows\",\"download_url\":\"https://d/w\"}]"));
        f.dio();
        // Sharing waits for no button, so it can simply be awaited.
        awaitTask(shareAppInstallLink(window.widget, &f.container));
        QCOMPARE(platform.shared.size(), 1);
        // The Windows link is shared although Android comes first in the answer.
        QCOMPARE(platform.shared.first().text, QStringLiteral("تسارو را از این لینک نصب کنید:\nhttps://d/w"));
        QCOMPARE(platform.shared.first().subject, QStringLiteral("دانلود تسارو"));
        QCOMPARE(platform.shared.first().origin.size(), window.widget->size());
        QCOMPARE(window.snack(), QString());
    }

    void sharingReportsWhatWentWrong_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shareFails");
        QTest::addColumn<QString>("snack");
        QTest::newRow("no link") << 200 << false << UpdateTexts::storeLinkMissing;
        QTest::newRow("request failed") << 500 << false << UpdateTexts::shareFailed;
        QTest::newRow("share facility failed") << 200 << true << UpdateTexts::shareFailed;
    }
    void sharingReportsWhatWentWrong() {
        QFETCH(int, status);
        QFETCH(bool, shareFails);
        QFETCH(QString, snack);
        NetworkFixture f;
        PlatformRecorder platform;
        platform.shareFails = shareFails;
        Window window;
        // Only the row with the failing share facility gets a link: with an empty list the action
        // would stop at the missing link and never reach the facility.
        const QByteArray list = shareFails ? "[{\"platform\":\"ios\",\"store_url\":\"https://s/i\"}]" : "[]";
        f.server.enqueue("GET", kDownloads,
                         status == 200 ? platforms(list.constData()) : ScriptedResponse::json(objectOf("{}"), status));
        f.dio();
        awaitTask(shareAppInstallLink(window.widget, &f.container));
        QCOMPARE(window.snack(), snack);
        // The comparison above comes first for a reason: a missing bar reads as an empty text and
        // fails there, before this line uses the bar.
        QCOMPARE(window.host()->currentSnackBar()->data().duration, 4000ms);
    }

    void manualCheckReportsByItsSnackBars() {
        NetworkFixture f;
        Window window;
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{}"), 500));
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"latest_version\":\"1.2.0\"}")));
        f.dio();
        awaitTask(checkForAppUpdate(window.widget, &f.container));
        QCOMPARE(window.snack(), UpdateTexts::checkFailed);
        // A failed check leaves the provider without a value; the successful one below fills it.
        QCOMPARE(f.container.read(appVersionInfoProvider), std::nullopt);
        // Clears the failure message, so the text read next can only come from the second check.
        window.host()->clearSnackBars();
        awaitTask(checkForAppUpdate(window.widget, &f.container));
        // The latest version equals the installed one, so no dialog opens and the version is
        // reported in Persian digits.
        QCOMPARE(window.snack(), QStringLiteral("برنامه شما به‌روز است (نسخه ۱.۲.۰)."));
        QVERIFY(f.container.read(appVersionInfoProvider).has_value());
    }

    void anOfferedUpdateOpensTheLinkOrSaysItIsMissing_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("snack");
        QTest::newRow("update with a link") << "https://dl.test/t.exe"
                                            << "updateButton"
                                            << "https://dl.test/t.exe" << QString();
        QTest::newRow("update without a link") << ""
                                               << "updateButton" << QString() << UpdateTexts::noUpgradeLink;
        // Putting the update off opens nothing and says nothing, even though a link is there.
        QTest::newRow("later") << "https://dl.test/t.exe"
                               << "laterButton" << QString() << QString();
    }
    void anOfferedUpdateOpensTheLinkOrSaysItIsMissing() {
        QFETCH(QString, url);
        QFETCH(QString, button);
        QFETCH(QString, opened);
        QFETCH(QString, snack);
        NetworkFixture f;
        PlatformRecorder platform;
        Window window;
        f.server.enqueue("GET", kVersion,
                         ScriptedResponse::json(QJsonObject{{"latest_version", "1.3.0"}, {"upgrade_url", url}}));
        f.dio();
        // The check ends only after a button of its dialog is pressed, so it runs beside the test.
        auto outcome = std::make_shared<async_detail::Outcome<void>>();
        async_detail::driveInto<void>(checkForAppUpdate(window.widget, &f.container), outcome);
        // Waits for the update button in the "later" row as well, as the sign that the dialog is
        // up.
        QVERIFY(processEventsUntil([&] { return window.find<AppButton>(QStringLiteral("updateButton")); }));
        const QStringList texts = routeTexts(window.host());
        QVERIFY(texts.contains(UpdateTexts::offeredTitle));
        QVERIFY(texts.contains(S::softUpdateBody(QStringLiteral("1.3.0"))));
        window.find<AppButton>(button)->press();
        // The link and the snack bar are checked only once the whole action has ended.
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        QCOMPARE(platform.opened.join(u','), opened);
        QCOMPARE(window.snack(), snack);
    }

    void aForcedUpdateHasNoLater() {
        NetworkFixture f;
        Window window;
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"min_version\":\"2.0.0\"}")));
        f.dio();
        runDetached(checkForAppUpdate(window.widget, &f.container));
        QVERIFY(processEventsUntil([&] { return window.find<AppButton>(QStringLiteral("updateButton")); }));
        // Means something only after the wait above: before the dialog is built, no button would
        // be found either.
        QVERIFY(!window.find<AppButton>(QStringLiteral("laterButton")));
        QVERIFY(routeTexts(window.host()).contains(UpdateTexts::forcedTitle));
        // Nothing has been pressed yet, so this shows that the result is stored while the dialog
        // is still open.
        QVERIFY(f.container.read(appVersionInfoProvider)->forceUpdate);
        // Takes the open dialog down by hand before the window and the fixture go.
        window.host()->dismissTop();
    }

    void aCheckEndingAfterTheViewWentShowsAndStoresNothing() {
        NetworkFixture f;
        // On the heap, so that it can be destroyed in the middle of the test.
        auto *window = new Window;
        f.server.enqueue("GET", kVersion, ScriptedResponse::json(objectOf("{\"latest_version\":\"1.3.0\"}")).after(1s));
        f.dio();
        auto outcome = std::make_shared<async_detail::Outcome<void>>();
        async_detail::driveInto<void>(checkForAppUpdate(window->widget, &f.container), outcome);
        // The request must have reached the server before the window goes; otherwise the test
        // would not cover an answer that comes too late.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(kVersion) == 1; }));
        delete window;
        // Releases the delayed answer. Its version 1.3.0 would have opened the offer had the
        // window still been there.
        f.clock.advance(1s);
        QVERIFY(processEventsUntil([&] { return outcome->done; }));
        outcome->take();
        QCOMPARE(f.container.read(appVersionInfoProvider), std::nullopt);
    }
};

// The moc include below belongs at the end: the class is declared in a .cpp, and its generated
// code needs the full definition.
TESSARO_TEST(UpdateActionsTest)
#include "update_actions_test.moc"
