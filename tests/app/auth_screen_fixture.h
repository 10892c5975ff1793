#pragma once

#include "core/account/account_manager.h"
#include "core/auth/session_checker.h"
#include "core/connectivity/connectivity_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/router.h"
#include "support/account_store_fixture.h"
#include "support/await_task.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>

#include <memory>

// The start-up and sign-in pages in a shown window, on a router of their own, against the
// stand-in server, with a manual clock and an empty account store.
class AuthScreenFixture {
public:
    AuthScreenFixture() {
        store.emptyAccountsBox();
        ConnectivityService::setInstance(&connectivity);
        listening = server.listen();
        SessionChecker::reset();
        const QString base = server.baseUrl().toString();
        container.overrideWith(apiBaseUrlProvider, [base](Ref &) { return base; });
    }
    ~AuthScreenFixture() {
        window.reset();
        router.reset();
        SessionChecker::reset();
        ConnectivityService::setInstance(nullptr);
    }

    // A route showing a placeholder of `screen`.
    static RouteDefinition placeholderRoute(const QString &path, const QString &screen) {
        RouteDefinition r;
        r.path = path;
        r.screen = screen;
        r.arguments = [](const RouterState &) { return QVariantMap(); };
        r.builder = [screen](const RouterState &, const QVariantMap &args) -> QWidget * {
            return new PlaceholderScreen(screen, args);
        };
        return r;
    }

    // Adds placeholders for the pages the sign-in pages lead to, then opens `location`.
    void open(RouteTable table, const QString &location, const QVariant &extra = {}) {
        for (const auto &[path, screen] : {std::pair{"/landing", "LandingScreen"},
                                           {"/profile-setup", "ProfileSetupScreen"},
                                           {"/seller/home", "SellerHomeTab"},
                                           {"/buyer/home", "BuyerHomeScreen"}}) {
            if (!table.match(QString::fromLatin1(path)).found)
                table.add(placeholderRoute(QString::fromLatin1(path), QString::fromLatin1(screen)));
        }
        router = std::make_unique<Router>(std::move(table));
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        router->view()->setParent(window.get());
        router->view()->resize(800, 700);
        window->show();
        awaitTask(router->navigate(Router::NavigationKind::Go, location, extra));
    }

    // A stored session of `role` under `hashId`.
    void signIn(const QString &hashId, const QString &role) {
        awaitTask(AccountManager::instance().addAccount(QStringLiteral("a"), hashId, QString(), role));
        awaitTask(AccountManager::instance().saveTokens(hashId, QStringLiteral("token-") + hashId,
                                                        QStringLiteral("refresh-") + hashId));
    }

    // The profile probe of the launch decision answers for an active account.
    void answerActiveProfile(int status = 200) {
        server.on("GET", QStringLiteral("/api/v1/users/profile"),
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("hash_id"), QStringLiteral("s-1")},
                                                     {QStringLiteral("status"), QStringLiteral("active")}},
                                         status));
    }

    QString location() const { return router->currentLocation(); }

    // Types `text` into `field` with key events that carry each character (QTest's key
    // clicks take Latin-1 only).
    static void typeText(QWidget *field, const QString &text) {
        field->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    AccountStoreFixture store;
    ManualClock clock;
    FakeConnectivity connectivity;
    StandInServer server;
    ProviderContainer container;
    std::unique_ptr<Router> router;
    std::unique_ptr<QWidget> window;
    bool listening = false;
};
