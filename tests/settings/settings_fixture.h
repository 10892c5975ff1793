#pragma once

#include "app/app_router.h"
#include "app/auth_screen_fixture.h"
#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/database/app_database.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"
#include "shared/widgets/list_row.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/widgets/overlay_waits.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <memory>

// The application's router in a shown window over the stand-in server, with a manual clock,
// an empty account store and the application's registry.
class SettingsFixture {
public:
    SettingsFixture() {
        store.emptyAccountsBox();
        ConnectivityService::setInstance(&connectivity);
        listening = server.listen();
        SessionChecker::reset();
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        AppContainer::instance().container = &container;
    }
    ~SettingsFixture() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        router.reset();
        AppContainer::instance().container = nullptr;
        SessionChecker::reset();
        ConnectivityService::setInstance(nullptr);
    }

    // A stored, signed-in account of `role` under `hashId` (the last one added is active).
    void signIn(const QString &hashId, const QString &role) {
        // The account databases live for the whole process: start each test with an empty one.
        awaitTask(database(hashId).wipeAllLocalUserData());
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("نام ") + role, hashId, QString(), role));
        awaitTask(AccountManager::instance().saveTokens(hashId, QStringLiteral("token-") + hashId,
                                                        QStringLiteral("refresh-") + hashId));
    }
    AppDatabase &database(const QString &hashId) { return AccountDatabase::forAccount(hashId); }

    bool open(const QString &location, QSize size = QSize(1280, 820)) {
        router = createAppRouter();
        router->view()->resize(size);
        router->view()->show();
        if (!awaitTask(router->navigate(Router::NavigationKind::Go, location))) return false;
        QCoreApplication::processEvents();
        return true;
    }
    template<typename W>
    W *screen() const {
        QWidget *s = router ? router->currentScreen() : nullptr;
        if (auto *w = qobject_cast<W *>(s)) return w;
        return s ? s->findChild<W *>() : nullptr;
    }
    SettingsScreen *page() const { return screen<SettingsScreen>(); }
    QWidget *window() const { return router->view()->window(); }
    QString location() const { return router->currentLocation(); }
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(window())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
    // Waits for a snack bar and gives its message.
    QString awaitSnack() { return awaitSnackMessage(window()); }
    void clearSnack() { OverlayHost::of(window())->clearSnackBars(); }
    GlassModalRoute *dialog() const { return OverlayHost::of(window())->topRoute(); }
    GlassModalRoute *awaitDialog() { return awaitTopRoute(window()); }
    template<typename W>
    W *inDialog(const QString &name) {
        GlassModalRoute *route = awaitDialog();
        return route ? route->findChild<W *>(name) : nullptr;
    }
    // Presses the dialog's widget of that name; false when there is none.
    bool pressInDialog(const QString &name) {
        QWidget *w = inDialog<QWidget>(name);
        if (auto *tappable = dynamic_cast<KitTappable *>(w))
            tappable->tap();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->click();
        else
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Answers the open confirmation with its confirm (true) or cancel (false) action.
    bool answerConfirm(bool confirm) {
        GlassModalRoute *before = awaitDialog();
        if (!before || !pressInDialog(confirm ? QStringLiteral("confirmOk") : QStringLiteral("confirmCancel")))
            return false;
        QPointer<GlassModalRoute> gone(before);
        processEventsUntil([gone] { return !gone || !gone->isOpen(); });
        return true;
    }
    bool tapRow(const QString &name) {
        ListRow *row = page() ? page()->row(name) : nullptr;
        if (!row) return false;
        row->click();
        QCoreApplication::processEvents();
        return true;
    }
    static void typeText(QWidget *field, const QString &text) { AuthScreenFixture::typeText(field, text); }
    // Saves the window as <name>.png in the folder named by TESSARO_SHOTS_DIR, when it is set.
    void shot(const QString &name) const {
        if (router) saveWindowShot(window(), name);
    }

    AccountStoreFixture store;
    ManualClock clock;
    FakeConnectivity connectivity;
    StandInServer server;
    ProviderContainer container;
    std::unique_ptr<Router> router;
    bool listening = false;
};
