/*
 * Builds the form's surroundings for a test. The constructor points the container's providers at
 * the fixture's own repository, database and HTTP client and scripts the product endpoints; open()
 * then creates the screen on that container. keys() and submit() act on the screen, so they need
 * open() first, while snack(), topRoute() and ledgerPosts() read back what came of it.
 */
#pragma once

// The new-transaction form over the ledger stand-in: a signed-in seller "S" with the
// account's database, the transaction repository, and a server catalogue of products.

#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"
#include "sync/transaction_repo_fixture.h"

#include "core/account/account_providers.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "features/seller/presentation/providers/product_providers.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/new_transaction_screen.h"
#include "features/seller/presentation/widgets/product_picker_sheet.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_overlay.h"

#include <QAbstractButton>

#include <QJsonArray>
#include <QTest>

namespace formtest {

using namespace synctest;

inline const QString kProductsPath = QStringLiteral("/api/v1/sync/products");

// Types `text` key by key as a keyboard would (Persian letters and digits included).
inline void typeInto(QWidget *editor, const QString &text) {
    // '\b' becomes a real Backspace press; other characters travel as the event's text, because
    // Persian letters have no Qt key code. Typing lands at the cursor, so select the old text
    // first to replace it.
    for (const QChar c : text) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline domain::Contact customer() {
    domain::Contact c;
    c.hashId = QStringLiteral("B");
    c.name = QStringLiteral("مریم احمدی");
    return c;
}

struct FormFixture : RepoFixture {
    QWidget window;
    NewTransactionScreen *screen = nullptr;
    QJsonArray products;
    // Shared by addServerProducts() and the POST handler, so ids do not repeat within a fixture.
    qint64 nextProductId = 1;

    FormFixture() {
        window.resize(480, 900);
        window.setLayoutDirection(Qt::RightToLeft);
        std::shared_ptr<TransactionRepository> shared = repo;
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
        AppDatabase *database = &db;
        container.overrideWith(appDatabaseProvider, [database](Ref &) { return database; });
        std::shared_ptr<HttpClient> http = client;
        container.overrideWith(dioProvider, [http](Ref &) { return http; });
        container.overrideWith(activeAccountHashProvider,
                               [](Ref &) -> std::optional<QString> { return QStringLiteral("S"); });
        // The list is read when a request arrives, so products added after construction are served
        // too.
        server.on("GET", kProductsPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("products"), products}});
        });
        server.on("POST", kProductsPath, [this](const RecordedRequest &r) {
            QJsonObject product = r.json().toObject();
            product.insert(QStringLiteral("id"), double(nextProductId++));
            products.append(product);
            return ScriptedResponse::json(product, 201);
        });
    }
    ~FormFixture() {
        OverlayHost::of(&window)->clearSnackBars();
        // The screen goes while the window and container it was built on still exist; deleting
        // null is fine when open() was not called.
        delete screen;
        processEventsFor(0);
    }

    // Names restart at "کالا 01" on each call, padded to two digits, while ids carry on.
    void addServerProducts(int count) {
        for (int i = 1; i <= count; ++i)
            products.append(
                QJsonObject{{QStringLiteral("id"), double(nextProductId++)},
                            {QStringLiteral("name"), QStringLiteral("کالا %1").arg(i, 2, 10, QLatin1Char('0'))},
                            {QStringLiteral("description"), QString()}});
    }

    void open(std::optional<domain::Contact> contact = customer()) {
        screen = new NewTransactionScreen(std::move(contact), &container, &window);
        screen->resize(window.size());
        window.show();
    }
    // Presses numpad keys in order.
    void keys(const QStringList &pressed) {
        for (const QString &k : pressed) {
            auto *key = qobject_cast<QAbstractButton *>(screen->numpadKey(k));
            // A failed QVERIFY leaves this helper, not the calling test.
            QVERIFY(key);
            key->click();
        }
    }
    void submit() {
        // Waits for the whole save. A save that stops at a question must be started with
        // runDetached() instead, since nothing could answer it during this wait.
        awaitTask(screen->submit());
        processEventsFor(0);
    }
    QString snack() { return awaitSnackMessage(&window); }
    std::optional<QColor> snackBackground() {
        // Waits for the bar before its colour is read.
        snack();
        GlassSnackBar *bar = OverlayHost::of(&window)->currentSnackBar();
        return bar ? bar->data().background : std::nullopt;
    }
    GlassModalRoute *topRoute() { return awaitTopRoute(&window); }
    template<typename W>
    W *inTopRoute() {
        return awaitInTopRoute<W>(&window);
    }
    // Counts pushes that reached the server, including one whose answer was dropped.
    int ledgerPosts() const { return server.countOf(kLedgerPath, "POST"); }
};

} // namespace formtest
