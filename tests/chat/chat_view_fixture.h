/*
 * Runs the application's router for chat screen tests, with its surroundings replaced by members
 * of one fixture. The constructor clears caches and singletons that outlive a test and points them
 * at those members; the destructor closes the screens first and then detaches them again. A test
 * adds its routes to the server, signs in, calls open() and then finds and presses widgets.
 * Because the replaced state is shared by the whole process, only one fixture may exist at a time.
 */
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
#include "features/chat/data/chat_crypto.h"
#include "features/chat/data/signal_service.h"
#include "features/chat/presentation/providers/chat_outbox.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/widgets/overlay_waits.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace chatview {

inline const QString kRooms = QStringLiteral("/api/v1/chat/rooms");
inline const QString kSupportRoom = QStringLiteral("/api/v1/chat/support/room");

// The defaults are JSON nulls, so a room without messages still carries the last_message and
// last_message_at keys, with null as their value.
inline QJsonObject room(qint64 id, const QString &seller, const QString &buyer,
                        const QJsonValue &lastMessage = QJsonValue(), int unread = 0,
                        const QJsonValue &lastAt = QJsonValue()) {
    return {{QStringLiteral("room_id"), id},          {QStringLiteral("seller_hash"), seller},
            {QStringLiteral("buyer_hash"), buyer},    {QStringLiteral("last_message"), lastMessage},
            {QStringLiteral("unread_count"), unread}, {QStringLiteral("last_message_at"), lastAt}};
}

// The flag is passed in rather than derived from the array, so a test can announce a further page
// after a short one.
inline QJsonObject roomsPage(const QJsonArray &rooms, bool hasMore) {
    return {{QStringLiteral("rooms"), rooms}, {QStringLiteral("has_more"), hasMore}};
}

// The application's router in a shown window over the stand-in server, with a manual clock,
// fake connectivity, an empty account store and the application's registry; "me" is signed
// in as a seller unless a test signs in otherwise.
class ChatViewFixture {
public:
    // Clears what an earlier test may have left in the static caches before anything new is set
    // up. The server has to listen before its address is read for the base URL override.
    ChatViewFixture() {
        store.emptyAccountsBox();
        ChatOutbox::forgetAll();
        SignalService::forgetAllInstances();
        ChatCrypto::forgetCachedKeyPair();
        ConnectivityService::setInstance(&connectivity);
        server.listen();
        SessionChecker::reset();
        const QString base = server.baseUrl().toString();
        // The address is captured by value because the provider may be evaluated long after this
        // constructor has returned.
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
        AppContainer::instance().container = &container;
        // What every conversation asks besides its test's routes.
        server.on("PUT", QStringLiteral("/api/v1/chat/keys"), ScriptedResponse::json(QJsonObject{}));
        // Only marking a room as read succeeds: a path such as /api/v1/chat/rooms/12/read gets an
        // empty object, while any other POST that lands here gets a 404.
        server.on("POST", kRooms + QStringLiteral("/*"), [](const RecordedRequest &r) {
            if (r.path.endsWith(QLatin1String("/read"))) return ScriptedResponse::json(QJsonObject{});
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no route")}}, 404);
        });
    }
    // The order matters. Queued work runs while the screens still exist, then the router goes
    // while the container and the server are still there, and a second round of events handles
    // what its teardown queued. Only then are the globals detached.
    ~ChatViewFixture() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // window() needs a router, and there is none when the test never called open().
        if (router) OverlayHost::of(window())->clearSnackBars();
        router.reset();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // The global holds a plain pointer to a member of this fixture, so it has to be cleared
        // before the members are destroyed.
        AppContainer::instance().container = nullptr;
        SessionChecker::reset();
        ConnectivityService::setInstance(nullptr);
        ChatOutbox::forgetAll();
        SignalService::forgetAllInstances();
        ChatCrypto::forgetCachedKeyPair();
        KeyValueStore::instance().closeAll();
    }

    // Wipes the account's local database first, so data kept under the same hash by an earlier
    // test does not show up. The tokens follow from the hash: "me" gets token-me and refresh-me.
    void signIn(const QString &hashId = QStringLiteral("me"), const QString &role = QStringLiteral("seller")) {
        awaitTask(AccountDatabase::forAccount(hashId).wipeAllLocalUserData());
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("نام ") + role, hashId, QString(), role));
        awaitTask(AccountManager::instance().saveTokens(hashId, QStringLiteral("token-") + hashId,
                                                        QStringLiteral("refresh-") + hashId));
    }

    // Shows the router at `location` (a push over the seller's home keeps a page to go back to).
    bool open(const QString &location, const QVariant &extra = {}, QSize size = QSize(1000, 760)) {
        // Go puts /settings at the bottom and Push lays the tested page over it. When a navigation
        // fails, the method returns false but the router and its shown window stay. The size is
        // set before show() so that the first layout already uses it.
        router = createAppRouter();
        router->view()->resize(size);
        router->view()->show();
        if (!awaitTask(router->navigate(Router::NavigationKind::Go, QStringLiteral("/settings")))) return false;
        if (!awaitTask(router->navigate(Router::NavigationKind::Push, location, extra))) return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Accepts the current screen itself or the first descendant of type W. The result is null
    // before open() and when nothing matches, so callers have to check it.
    template<typename W>
    W *screen() const {
        QWidget *s = router ? router->currentScreen() : nullptr;
        if (auto *w = qobject_cast<W *>(s)) return w;
        return s ? s->findChild<W *>() : nullptr;
    }
    // Valid only after open(), as are location(), awaitSnack() and dialog(): they use the router
    // without checking it.
    QWidget *window() const { return router->view()->window(); }
    QString location() const { return router->currentLocation(); }
    QString awaitSnack() { return awaitSnackMessage(window()); }
    GlassModalRoute *dialog() const { return OverlayHost::of(window())->topRoute(); }
    // Presses a widget as a click would; false when it is missing, disabled or not tappable.
    static bool press(QWidget *w) {
        // The widget's action is called directly and no mouse event is sent, so this method does
        // not check whether the widget is visible or covered.
        if (!w || !w->isEnabled()) return false;
        // Tried before the button branch, so a widget that is both follows its own isTappable()
        // rule.
        if (auto *tappable = dynamic_cast<KitTappable *>(w)) {
            if (!tappable->isTappable()) return false;
            tappable->tap();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (!button->isEnabled()) return false;
            button->click();
        } else {
            return false;
        }
        // Lets work queued by the press run before the test looks at the result.
        QCoreApplication::processEvents();
        return true;
    }
    static void typeText(QWidget *field, const QString &text) { AuthScreenFixture::typeText(field, text); }
    // Saves the window as <name>.png in the folder named by TESSARO_SHOTS_DIR, when it is set.
    void shot(const QString &name) const {
        if (router) saveWindowShot(window(), name);
    }

    // Members are destroyed in reverse order: the router would go first, then the container, the
    // server and the connectivity, and the store last. Keep anything the screens use above the
    // router.
    AccountStoreFixture store;
    ManualClock clock;
    FakeConnectivity connectivity;
    StandInServer server;
    ProviderContainer container;
    std::unique_ptr<Router> router;
};

} // namespace chatview
