#include "whole_app_fixture.h"

#include "app/app_router.h"
#include "app/app_startup.h"
#include "app/tessaro_app.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/config/remote_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_capability.h"
#include "core/device/device_id.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/sync/page_sync.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/phone_text_field.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/in_memory_secret_storage.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

// The whole application in one process against the demo server: an account added beside the
// one signed in works from its first minute, before anything of it was synced.
class SecondAccountChatTest : public WholeAppFixture {
    Q_OBJECT


    // Types the number on the sign-in page that stands and the code on the code page that
    // follows; true once the role's home shows.
    bool signInOnTheStandingPage(const DemoUser &user, const QString &home) {
        if (!processEventsUntil(
                [&] { return settled() && qobject_cast<LoginScreen *>(router().currentScreen()) != nullptr; })) {
            qWarning("no sign-in page: %s", qPrintable(router().currentLocation()));
            return false;
        }
        QPointer<LoginScreen> login = qobject_cast<LoginScreen *>(router().currentScreen());
        login->phoneField()->lineEdit()->setText(QStringLiteral("0") + user.phone.mid(3));
        login->submit();
        if (!processEventsUntil([&] { return qobject_cast<OtpScreen *>(router().currentScreen()) != nullptr; }) ||
            !processEventsUntil([&] { return m_codes.contains(user.phone); })) {
            qWarning("no code page");
            return false;
        }
        QPointer<OtpScreen> otp = qobject_cast<OtpScreen *>(router().currentScreen());
        otp->codeRow()->fill(m_codes.take(user.phone));
        if (otp && !otp->isBusy()) otp->verify();
        const bool reached = processEventsUntil([&] { return settled() && router().currentLocation() == home; });
        if (!reached) qWarning("not home: %s", qPrintable(router().currentLocation()));
        return reached;
    }

    // The snack bar standing over the window, if any.
    QString snackBarText() {
        GlassSnackBar *bar = OverlayHost::of(m_app.get())->currentSnackBar();
        return bar ? bar->message() : QString();
    }

private Q_SLOTS:
    void init() { startApp(); }

    void cleanup() { stopApp(); }

    // The seller signs in, adds his buyer account from the settings («ساخت حساب خریدار»,
    // number and code) and, as that buyer, opens his seller's page and its chat at once: the
    // chat opens, though none of the new account's counterparties were synced yet, and again
    // after the page is opened once more.
    void theChatOfAnAccountJustAddedOpens() {
        const DemoUser &seller = DemoApi::seedSeller();
        const DemoUser &buyer = DemoApi::seedBuyer();
        router().go(QStringLiteral("/login"));
        QVERIFY(signInOnTheStandingPage(seller, QStringLiteral("/seller/home")));

        NavigationShell *shell = router().currentShell();
        QVERIFY(shell);
        shell->goBranch(shell->branchCount() - 1);
        QAbstractButton *createBuyer = nullptr;
        QVERIFY(processEventsUntil([&] {
            QWidget *screen = router().currentScreen();
            createBuyer = screen ? screen->findChild<QAbstractButton *>(QStringLiteral("buyerCardAction")) : nullptr;
            return createBuyer != nullptr;
        }));
        createBuyer->click();
        QVERIFY(signInOnTheStandingPage(buyer, QStringLiteral("/buyer/home")));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(buyer.hashId));
        QCOMPARE(AccountManager::instance().accounts().size(), 2);

        for (int visit = 0; visit < 2; ++visit) {
            router().push(QStringLiteral("/buyer/seller/") + seller.hashId);
            QWidget *chat = nullptr;
            QVERIFY(processEventsUntil([&] {
                QWidget *screen = settled() ? router().currentScreen() : nullptr;
                chat = screen ? screen->findChild<QWidget *>(QStringLiteral("sellerChat")) : nullptr;
                return chat != nullptr;
            }));
            const QString page = router().currentLocation();
            // The page's header has named the seller (what it read then stays in the database).
            processEventsFor(300);
            auto *tappable = dynamic_cast<KitTappable *>(chat);
            QVERIFY(tappable);
            tappable->tap();
            const bool opened = processEventsUntil(
                [&] { return settled() && router().currentLocation().startsWith(QStringLiteral("/chat/")); });
            QVERIFY2(
                opened,
                qPrintable(
                    QStringLiteral("%1 stayed on %2: %3").arg(visit).arg(router().currentLocation(), snackBarText())));
            QVERIFY(snackBarText().isEmpty());
            router().pop();
            QVERIFY(processEventsUntil([&] { return settled() && router().currentLocation() == page; }));
            router().pop();
            QVERIFY(processEventsUntil(
                [&] { return settled() && router().currentLocation() == QStringLiteral("/buyer/home"); }));
        }
    }
};

TESSARO_TEST(SecondAccountChatTest)
#include "second_account_chat_test.moc"
