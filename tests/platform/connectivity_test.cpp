#include "core/connectivity/connectivity_service.h"
#include "core/connectivity/online_check.h"
#include "core/exceptions/app_exceptions.h"
#include "platform_test_helpers.h"
#include "support/fake_connectivity.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

class ConnectivityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { ConnectivityService::setInstance(nullptr); }

    void onlineCheckFollowsReportedKinds_data() {
        QTest::addColumn<QList<ConnectivityKind>>("kinds");
        QTest::addColumn<bool>("online");
        QTest::newRow("wifi") << QList<ConnectivityKind>{ConnectivityKind::Wifi} << true;
        QTest::newRow("only vpn") << QList<ConnectivityKind>{ConnectivityKind::Vpn} << true;
        QTest::newRow("only mobile") << QList<ConnectivityKind>{ConnectivityKind::Mobile} << true;
        QTest::newRow("none beside ethernet")
            << QList<ConnectivityKind>{ConnectivityKind::None, ConnectivityKind::Ethernet} << true;
        QTest::newRow("unknown state") << QList<ConnectivityKind>{ConnectivityKind::Other} << true;
        QTest::newRow("only none") << QList<ConnectivityKind>{ConnectivityKind::None} << false;
        QTest::newRow("empty list") << QList<ConnectivityKind>{} << false;
    }
    void onlineCheckFollowsReportedKinds() {
        QFETCH(QList<ConnectivityKind>, kinds);
        QFETCH(bool, online);
        FakeConnectivity fake(kinds);
        ConnectivityService::setInstance(&fake);
        QCOMPARE(ConnectivityService::isConnected(), online);
        if (online) {
            awaitTask(ensureOnlineForMutation());
        } else {
            try {
                awaitTask(ensureOnlineForMutation());
                QFAIL("no exception");
            } catch (const OnlineRequiredException &e) {
                QCOMPARE(e.toString(), QStringLiteral("online_required"));
            }
        }
    }

    void changesReachListenersOfTheService() {
        FakeConnectivity fake;
        ConnectivityService::setInstance(&fake);
        QList<QList<ConnectivityKind>> seen;
        connect(&ConnectivityService::instance(), &ConnectivitySource::changed, this,
                [&](const QList<ConnectivityKind> &kinds) { seen.append(kinds); });
        fake.setOffline();
        QVERIFY_THROWS_EXCEPTION(OnlineRequiredException, awaitTask(ensureOnlineForMutation()));
        fake.setOnline();
        awaitTask(ensureOnlineForMutation());
        QCOMPARE(seen, (QList<QList<ConnectivityKind>>{{ConnectivityKind::None}, {ConnectivityKind::Wifi}}));
    }

    void platformSourceAlwaysAnswers() {
        // Whatever backend this machine has (or none), the platform source gives a list,
        // and an unknown state counts as connected.
        PlatformConnectivitySource platform;
        const auto kinds = platform.current();
        QVERIFY(!kinds.isEmpty());
        if (!platform.hasBackend()) {
            QCOMPARE(kinds, QList<ConnectivityKind>{ConnectivityKind::Other});
            QVERIFY(ConnectivitySource::isConnected(kinds));
        }
        ConnectivityService::setInstance(nullptr);
        QVERIFY(!ConnectivityService::instance().current().isEmpty());
    }
};

TESSARO_TEST(ConnectivityTest)
#include "connectivity_test.moc"
