/*
 * Opens one customer's page the way the application does and waits until its reads are answered.
 * The constructor fills the relations and points the container's providers at the ledger fixture's
 * client, service and database. open() then makes a router, navigates, and pumps events until
 * settled() agrees. The lookups for page, message, dialog and widgets go through that router, so
 * they need an earlier open(). The destructor repeats the wait before it takes the router and the
 * container away.
 */
#pragma once

// A customer's page under the application's router, over a stand-in ledger and relations:
// "h1" (مریم, graded A2 with 785) and "h2" (رضا, no credit).

#include "sync/sync_test_support.h"

#include "app/app_router.h"
#include "core/account/account_providers.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/contact_detail_screen.h"
#include "features/seller/presentation/widgets/contact_detail_header.h"
#include "shared/navigation/router.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"

#include <QAbstractButton>

namespace contactpage {

using namespace synctest;

// userHash is a QJsonValue so that a test can also pass JSON null for it.
inline QJsonObject customer(const QString &hash, const QString &name, const QJsonValue &userHash, const QString &grade,
                            int score) {
    return QJsonObject{{QStringLiteral("hash_id"), hash},
                       {QStringLiteral("user_hash"), userHash},
                       {QStringLiteral("is_verified"), true},
                       {QStringLiteral("display_name"), name},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("credit_grade"), grade},
                       {QStringLiteral("credit_score"), score},
                       {QStringLiteral("started_at"), QStringLiteral("2024-03-01T10:00:00Z")}};
}

// The record is taken by value, so the caller's stays as it was; insert() replaces a "type"
// already there.
inline QJsonObject typed(QJsonObject record, const QString &type) {
    record.insert(QStringLiteral("type"), type);
    return record;
}

struct PageFixture : LedgerFixture {
    ProviderContainer container;
    std::unique_ptr<Router> router;

    PageFixture() : LedgerFixture(true) {
        relations = {
            customer(QStringLiteral("h1"), QStringLiteral("مریم"), QStringLiteral("u-h1"), QStringLiteral("A2"), 785),
            customer(QStringLiteral("h2"), QStringLiteral("رضا"), QStringLiteral("u-h2"), QString(), 0)};
        std::shared_ptr<HttpClient> http = client;
        // Members cannot be captured by copy, so the lambdas below take these locals; http adds a
        // share of the client, while raw and database stay owned by the fixture.
        LedgerSyncService *raw = service.get();
        AppDatabase *database = &db;
        container.overrideWith(userRelationsApiProvider,
                               [http](Ref &) { return std::make_shared<UserRelationsApi>(http); });
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        // The fixture keeps ownership of the service: the deleter does nothing, so dropping the
        // container's shared_ptr does not delete it a second time.
        container.overrideWith(ledgerSyncServiceProvider, [raw](Ref &) {
            return std::shared_ptr<LedgerSyncService>(raw, [](LedgerSyncService *) {});
        });
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        container.overrideWith(accountDataCipherProvider, [](Ref &) { return std::shared_ptr<AccountDataCipher>(); });
        container.overrideWith(transactionRepoProvider, [](Ref &) { return std::shared_ptr<TransactionRepository>(); });
        // One pointer serves the whole process, so only one PageFixture can be alive at a time;
        // the destructor clears it.
        AppContainer::instance().container = &container;
    }
    ~PageFixture() {
        // Reads still on their way would outlive the ledger service and its database.
        processEventsUntil([this] { return settled(); });
        // The screens go while the container they read from can still be reached.
        router.reset();
        AppContainer::instance().container = nullptr;
        // This cache belongs to the class, not to the fixture, and could otherwise hand these
        // relations to the next test.
        UserRelationsApi::invalidateAllCache();
    }

    // Returns null when the navigation fails, the reads do not settle, or another screen is
    // current. A second call destroys the earlier router, and pointers into its page with it.
    ContactDetailScreen *open(const QString &hash, QSize size = QSize(1280, 820)) {
        router = createAppRouter();
        router->view()->resize(size);
        router->view()->show();
        if (!QCoro::waitFor(router->navigate(Router::NavigationKind::Go, QStringLiteral("/seller/contacts/") + hash)))
            return nullptr;
        if (!processEventsUntil([this] { return settled(); })) return nullptr;
        return page();
    }
    // Whether every read the page started has its answer.
    template<typename P>
    bool answered(const P &provider) {
        // A provider the container does not hold counts as answered, and read() is not called for
        // it.
        return !container.exists(provider) || !container.read(provider).isLoading();
    }
    // The order matters: a page marked not found ends the wait before the contact is asked for,
    // since a missing contact otherwise means the page is still loading.
    bool settled() {
        if (!answered(contactListProvider)) return false;
        ContactDetailScreen *p = page();
        if (!p) return true;
        if (p->isNotFound()) return true;
        if (!p->contact()) return false;
        const QString hash = p->contact()->hashId;
        return p->header() && p->header()->summary() && answered(transactionListProvider(hash)) &&
               answered(counterpartyInstallmentsProvider(hash)) && answered(contactOutstandingProvider(hash)) &&
               answered(contactCreditEnsureProvider(hash));
    }
    // Null while another screen, such as a pushed one, is current.
    ContactDetailScreen *page() const { return qobject_cast<ContactDetailScreen *>(router->currentScreen()); }
    QWidget *window() const { return router->view()->window(); }
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(window())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
    GlassModalRoute *dialog() const { return OverlayHost::of(window())->topRoute(); }
    // Returns false when no dialog is open, the name is not in it, or the widget is neither kind;
    // a null widget fails both casts.
    bool tapInDialog(const QString &name) {
        GlassModalRoute *route = dialog();
        QWidget *w = route ? route->findChild<QWidget *>(name) : nullptr;
        if (auto *tappable = dynamic_cast<KitTappable *>(w))
            tappable->tap();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->click();
        else
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Visibility is judged relative to the page, so a hidden widget with the same name is skipped
    // and the first visible one is returned.
    template<typename W = QWidget>
    W *shown(const QString &name) const {
        if (!page()) return nullptr;
        for (W *w : page()->findChildren<W *>(name))
            if (w->isVisibleTo(page())) return w;
        return nullptr;
    }
};

} // namespace contactpage
