/*
 * Checks the two layers above the pages: what the forced-update overlay says for a given gate and
 * version info, how the announcement banner words its end time and chooses its tone, and how both
 * react when stored values change. The overlay's content comes from a static function, so those
 * cases form a plain table that needs no widget. The last test puts real widgets on a
 * ProviderContainer, writes to the providers, flushes, and waits for visibility to follow. Its
 * steps build on one another, so their order matters.
 */
#include "app/global_layers.h"
#include "core/providers/provider_container.h"
#include "core/version/app_version_info.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

AppVersionInfo infoWith(bool forced, const QString &latest, const QString &url, AppAnnouncement announcement = {}) {
    AppVersionInfo info;
    info.forceUpdate = forced;
    info.latestVersion = latest;
    info.upgradeUrl = url;
    info.announcement = announcement;
    return info;
}

// The announcement is marked active in each case; blockApp decides whether it belongs to the
// overlay or to the banner.
AppAnnouncement announcement(const QString &message, bool blockApp, const QString &severity = QStringLiteral("info")) {
    AppAnnouncement a;
    a.active = true;
    a.message = message;
    a.blockApp = blockApp;
    a.severity = severity;
    return a;
}

} // namespace

using Gate = std::optional<ForceUpdateGate>;
using Info = std::optional<AppVersionInfo>;
// Test columns are stored as QVariant, so both optional types must be declared as metatypes, at
// namespace scope and before addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(Gate)
Q_DECLARE_METATYPE(Info)

// The announcement banner and the forced-update overlay above every page.
class VersionLayersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overlayContent_data() {
        QTest::addColumn<Gate>("gate");
        QTest::addColumn<Info>("info");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("url");
        const ForceUpdateGate gate{QStringLiteral("old client"), QStringLiteral("https://get/x"),
                                   QStringLiteral("2.0.0")};
        // A latest version alone shows nothing: there is no gate, no forced update and no blocking
        // announcement.
        QTest::newRow("nothing") << Gate() << Info(infoWith(false, QStringLiteral("1.3.0"), QString())) << false
                                 << false << QString() << QString();
        // The info is also forced and carries a URL, yet the blocking announcement wins: the
        // content is maintenance, with its message and no URL.
        QTest::newRow("blocking announcement, no gate")
            << Gate()
            << Info(infoWith(true, QStringLiteral("1.3.0"), QStringLiteral("https://u"),
                             announcement(QStringLiteral("down"), true)))
            << true << true << QStringLiteral("down") << QString();
        // The gate ranks above the announcement, so its own message and URL are used and
        // maintenance is false. Its version follows after a blank line in Persian digits: 2.0.0
        // becomes ۲.۰.۰.
        QTest::newRow("gate over blocking announcement")
            << Gate(gate) << Info(infoWith(true, QString(), QString(), announcement(QStringLiteral("down"), true)))
            << true << false << QStringLiteral("old client\n\nنسخهٔ جدید: ۲.۰.۰") << QStringLiteral("https://get/x");
        // With neither gate nor announcement the built-in text is used, and the version and URL
        // come from the info.
        QTest::newRow("forced by version")
            << Gate() << Info(infoWith(true, QStringLiteral("1.3.0"), QStringLiteral("https://u"))) << true << false
            << QStringLiteral("نسخه جدید Tessaro منتشر شده است.\nبرای ادامه لطفاً برنامه را به‌روزرسانی کنید.\n\nنسخهٔ "
                              "جدید: ۱.۳.۰")
            << QStringLiteral("https://u");
        // Without a message of its own, a blocking announcement gets the built-in maintenance
        // text.
        QTest::newRow("blocking without message")
            << Gate() << Info(infoWith(true, QString(), QString(), announcement(QString(), true))) << true << true
            << QStringLiteral("سیستم موقتاً در دسترس نیست. لطفاً بعداً تلاش کنید.") << QString();
    }
    void overlayContent() {
        QFETCH(Gate, gate);
        QFETCH(Info, info);
        QFETCH(bool, shown);
        QFETCH(bool, maintenance);
        QFETCH(QString, message);
        QFETCH(QString, url);
        const auto content = ForceUpdateOverlay::contentFor(gate, info);
        QCOMPARE(content.has_value(), shown);
        // Rows that expect no content end here, before the empty optional would be dereferenced.
        if (!content) return;
        QCOMPARE(content->maintenance, maintenance);
        QCOMPARE(content->title, maintenance ? QStringLiteral("تعمیرات سیستم")
                                             : QStringLiteral("به‌روزرسانی الزامی"));
        QCOMPARE(content->message, message);
        QCOMPARE(content->upgradeUrl, url);
    }

    // In the first case 06:30 UTC plus 3:30 gives 10:00, which the hint writes in Persian digits.
    void endsHintAndTone() {
        // Tests run at Asia/Tehran (UTC+03:30).
        QCOMPARE(GlobalAnnouncementBanner::endsHint(QStringLiteral("2026-01-10T06:30:00Z")),
                 QStringLiteral("تا ۱۰:۰۰"));
        // Text that is not a date, and text of spaces alone, give an empty hint.
        QCOMPARE(GlobalAnnouncementBanner::endsHint(QStringLiteral("soon")), QString());
        QCOMPARE(GlobalAnnouncementBanner::endsHint(QStringLiteral("  ")), QString());
        // Case and outer spaces do not count, so "WARNING " is a warning. A word without a tone of
        // its own, such as "critical", becomes a notice.
        QCOMPARE(GlobalAnnouncementBanner::toneOf(QStringLiteral("WARNING ")), GlobalAnnouncementBanner::Tone::warning);
        QCOMPARE(GlobalAnnouncementBanner::toneOf(QStringLiteral("Maintenance")),
                 GlobalAnnouncementBanner::Tone::maintenance);
        QCOMPARE(GlobalAnnouncementBanner::toneOf(QStringLiteral("critical")), GlobalAnnouncementBanner::Tone::notice);
    }

    // The layers follow the stored version info: maintenance covers and disables the page,
    // a later check without a block frees it, and a plain announcement shows in the banner.
    void layersFollowTheStoredInfo() {
        ProviderContainer container;
        QWidget window;
        window.resize(800, 600);
        // The page and both layers are children of one window. The overlay is never handed the
        // page, yet has to disable it.
        auto *page = new QWidget(&window);
        auto *banner = new GlobalAnnouncementBanner(&container, &window);
        auto *overlay = new ForceUpdateOverlay(&container, &window);
        window.show();
        QVERIFY(!overlay->isVisible());
        QCOMPARE(banner->height(), 0);

        appVersionInfoProvider.set(container,
                                   infoWith(true, QString(), QString(), announcement(QStringLiteral("down"), true)));
        container.flush();
        QVERIFY(QTest::qWaitFor([&] { return overlay->isVisible(); }, 1000));
        QVERIFY(!page->isEnabled());
        // Maintenance offers nothing to install, so the button is absent here, while the gate
        // further down must bring it.
        QVERIFY(!overlay->findChild<QWidget *>(QStringLiteral("forceUpdateButton")));
        QVERIFY(!banner->shown()); // a blocking announcement belongs to the overlay

        // Replaces the blocking info: with force and block both false the overlay has no reason
        // left, and the announcement moves to the banner.
        appVersionInfoProvider.set(container,
                                   infoWith(false, QString(), QString(),
                                            announcement(QStringLiteral("news"), false, QStringLiteral("warning"))));
        container.flush();
        QVERIFY(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 1000));
        QVERIFY(page->isEnabled());
        QVERIFY(banner->shown());
        auto *message = banner->findChild<StyledText *>(QStringLiteral("announcementMessage"));
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("news"));

        // A 426 gate lasts: a later clean check does not lift it.
        forceUpdateGateProvider.set(container,
                                    ForceUpdateGate{QStringLiteral("old"), QStringLiteral("https://x"), QString()});
        // Nothing in this info asks for the overlay, so its return is the gate's doing. It also
        // removes the earlier announcement, which is why the banner ends up hidden.
        appVersionInfoProvider.set(container, infoWith(false, QString(), QString()));
        container.flush();
        QVERIFY(QTest::qWaitFor([&] { return overlay->isVisible(); }, 1000));
        QVERIFY(overlay->findChild<QWidget *>(QStringLiteral("forceUpdateButton")));
        QVERIFY(!banner->shown());
    }
};

TESSARO_TEST(VersionLayersTest)

#include "version_layers_test.moc"
