#include "whole_app_fixture.h"

#include "app/app_router.h"
#include "app/app_startup.h"
#include "app/tessaro_app.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_providers.h"
#include "core/auth/jwt_claims.h"
#include "core/auth/session_checker.h"
#include "core/config/remote_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/device/device_capability.h"
#include "core/device/device_id.h"
#include "core/domain/ledger_models.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/profile/display_name_providers.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/storage/key_value_store.h"
#include "core/sync/page_sync.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_dashboard_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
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
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

namespace {

const DemoUser &demoUser(const QString &role) {
    return role == QLatin1String("seller") ? DemoApi::seedSeller() : DemoApi::seedBuyer();
}

QString sortedJoined(QStringList items) {
    items.sort();
    return items.join(QLatin1Char(','));
}

QString ledgerPrint(const QList<Transaction> &ledger) {
    QStringList rows;
    for (const Transaction &tx : ledger) rows.append(QStringLiteral("%1@%2").arg(tx.id).arg(tx.counterpartyHash));
    return sortedJoined(rows);
}

// What one home tab shows, read from the entries its screen renders: a text per entry that
// holds data (an entry still loading without data, or not built yet, gives nothing).
using TabPrint = std::map<QString, QString>;

template<typename T, typename F>
void printEntry(TabPrint &print, ProviderContainer &container, const char *name, const ProviderBase &entry,
                const std::function<AsyncValue<T>()> &read, F describe) {
    if (!container.exists(entry)) return;
    const AsyncValue<T> value = read();
    if (!value.hasValue()) return;
    print[QLatin1String(name)] = describe(*value.value());
}

// The account's name as the headers show it; the placeholder shown before any name is known
// belongs to no account.
void printName(TabPrint &print, ProviderContainer &c) {
    if (!c.exists(currentDisplayNameProvider)) return;
    const AsyncValue<QString> name = c.read(currentDisplayNameProvider);
    if (name.hasValue() && !isPlaceholderDisplayName(*name.value())) print[QStringLiteral("name")] = *name.value();
}

TabPrint sellerPrint(ProviderContainer &c) {
    TabPrint p;
    printEntry<DashboardData>(
        p, c, "dashboard", sellerDashboardProvider, [&c] { return c.read(sellerDashboardProvider); },
        [](const DashboardData &d) {
            return QStringLiteral("%1/%2/%3/%4/%5")
                .arg(d.customers)
                .arg(d.totalCredit, 0, 'f', 0)
                .arg(d.totalDebit, 0, 'f', 0)
                .arg(d.dutyTotal)
                .arg(ledgerPrint(d.recent));
        });
    printEntry<ContactListState>(
        p, c, "customers", contactListProvider, [&c] { return c.read(contactListProvider); },
        [](const ContactListState &s) {
            QStringList hashes;
            for (const domain::Contact &contact : s.contacts) hashes.append(contact.hashId);
            return sortedJoined(hashes);
        });
    printEntry<QList<Transaction>>(
        p, c, "ledger", allTransactionsStreamProvider, [&c] { return c.read(allTransactionsStreamProvider); },
        ledgerPrint);
    printName(p, c);
    return p;
}

TabPrint buyerPrint(ProviderContainer &c) {
    TabPrint p;
    printEntry<BuyerDashboard>(
        p, c, "dashboard", buyerDashboardProvider, [&c] { return c.read(buyerDashboardProvider); },
        [](const BuyerDashboard &d) {
            return QStringLiteral("%1/%2/%3")
                .arg(d.sellerCount)
                .arg(d.totalCredit, 0, 'f', 0)
                .arg(d.totalDebit, 0, 'f', 0);
        });
    printEntry<QList<BuyerSellerEntry>>(
        p, c, "sellers", buyerSellerListProvider, [&c] { return c.read(buyerSellerListProvider); },
        [](const QList<BuyerSellerEntry> &sellers) {
            QStringList hashes;
            for (const BuyerSellerEntry &s : sellers) hashes.append(s.sellerHash);
            return sortedJoined(hashes);
        });
    printEntry<std::optional<UserRelationStats>>(
        p, c, "stats", myRelationStatsProvider, [&c] { return c.read(myRelationStatsProvider); },
        [](const std::optional<UserRelationStats> &s) {
            return s ? QStringLiteral("%1/%2/%3").arg(s->role).arg(s->sellerCount).arg(s->buyerCount) : QString();
        });
    printEntry<QList<Transaction>>(
        p, c, "ledger", allTransactionsStreamProvider, [&c] { return c.read(allTransactionsStreamProvider); },
        ledgerPrint);
    printName(p, c);
    return p;
}

} // namespace

// The application in one process against the demo server: what one account's home tabs show
// never stands on screen for the account that comes after it, whether the first signs out
// or the user switches accounts.
class AccountHandoverTest : public WholeAppFixture {
    Q_OBJECT



    bool showsLocation(const QString &location) {
        return processEventsUntil([&] { return settled() && router().currentLocation() == location; });
    }

    // The printed states of the tabs of `role`, sampled on every turn of the event loop.
    TabPrint printFor(const QString &role) {
        return role == QLatin1String("seller") ? sellerPrint(container()) : buyerPrint(container());
    }

    // Records what the tabs show while the role's pages stand (the entries are only seen
    // through them).
    void sample(const QString &role, QList<TabPrint> *seen) {
        if (seen && router().currentLocation().startsWith(QStringLiteral("/%1/").arg(role)))
            seen->append(printFor(role));
    }

    // Signs in through the real sign-in and code pages; true once the role's home shows.
    // The previous account's late answers may open the sign-in page once more: the phone is
    // then typed again on the page that stands.
    bool signIn(const QString &role, QList<TabPrint> *seen) {
        const DemoUser &user = demoUser(role);
        if (router().currentLocation() != QLatin1String("/login")) router().go(QStringLiteral("/login"));
        bool onCodePage = false;
        for (int attempt = 0; attempt < 4 && !onCodePage; ++attempt) {
            if (!processEventsUntil(
                    [&] { return settled() && qobject_cast<LoginScreen *>(router().currentScreen()) != nullptr; })) {
                qWarning("no sign-in page");
                return false;
            }
            QPointer<LoginScreen> login = qobject_cast<LoginScreen *>(router().currentScreen());
            login->phoneField()->lineEdit()->setText(QStringLiteral("0") + user.phone.mid(3));
            login->submit();
            processEventsUntil(
                [&] { return !login || qobject_cast<OtpScreen *>(router().currentScreen()) != nullptr; });
            onCodePage = qobject_cast<OtpScreen *>(router().currentScreen()) != nullptr;
        }
        if (!onCodePage) {
            qWarning("no code page");
            return false;
        }
        if (!processEventsUntil([&] { return m_codes.contains(user.phone); })) {
            qWarning("no code sent");
            return false;
        }
        QPointer<OtpScreen> otp = qobject_cast<OtpScreen *>(router().currentScreen());
        otp->codeRow()->fill(m_codes.take(user.phone));
        if (otp && qobject_cast<OtpScreen *>(router().currentScreen()) == otp && !otp->isBusy()) otp->verify();
        const QString home = QStringLiteral("/%1/home").arg(role);
        const bool reached = processEventsUntil([&] {
            sample(role, seen);
            return settled() && router().currentLocation() == home;
        });
        if (!reached) qWarning("not home: %s", qPrintable(router().currentLocation()));
        return reached;
    }

    // Opens each of the shell's tabs in turn, recording what the tabs show on every turn of
    // the event loop until each has its data, and then a little longer.
    void openEveryTab(const QString &role, QList<TabPrint> *seen) {
        NavigationShell *shell = router().currentShell();
        QVERIFY(shell);
        for (int i = 0; i < shell->branchCount(); ++i) {
            shell->goBranch(i);
            const QString root = router().table().branchRootLocation(shell->entryIndex(), i);
            QVERIFY2(processEventsUntil([&] {
                         if (seen) seen->append(printFor(role));
                         return settled() && router().currentLocation().startsWith(root);
                     }),
                     qPrintable(root));
            processEventsUntil(
                [&] {
                    if (seen) seen->append(printFor(role));
                    return false;
                },
                400);
        }
        QVERIFY(processEventsUntil([&] {
            const TabPrint print = printFor(role);
            if (seen) seen->append(print);
            return print.size() == (role == QLatin1String("seller") ? 4u : 5u);
        }));
    }

    // Presses "خروج" in the settings tab and confirms it.
    void signOutThroughSettings() {
        NavigationShell *shell = router().currentShell();
        QVERIFY(shell);
        shell->goBranch(shell->branchCount() - 1);
        QWidget *button = nullptr;
        QVERIFY(processEventsUntil([&] {
            QWidget *screen = router().currentScreen();
            button = screen ? screen->findChild<QWidget *>(QStringLiteral("signOutButton")) : nullptr;
            return button != nullptr;
        }));
        qobject_cast<AppButton *>(button)->press();
        KitTappable *confirm = nullptr;
        QVERIFY(processEventsUntil([&] {
            GlassModalRoute *route = OverlayHost::of(m_app.get())->topRoute();
            confirm =
                route ? dynamic_cast<KitTappable *>(route->findChild<QWidget *>(QStringLiteral("confirmOk"))) : nullptr;
            return confirm != nullptr;
        }));
        confirm->tap();
        QVERIFY(processEventsUntil([&] { return qobject_cast<LoginScreen *>(router().currentScreen()) != nullptr; }));
    }

    // Stores a session of `role` beside the signed-in account, as a linked account's would
    // be: the account is then one press away in the settings' own accounts.
    void storeSecondSession(const QString &role) {
        const DemoUser &user = demoUser(role);
        std::shared_ptr<AuthApi> api = container().read(authApiProvider);
        awaitTask(api->sendOtp(user.phone, QString(), false, false));
        QVERIFY(processEventsUntil([&] { return m_codes.contains(user.phone); }));
        const AuthTokenPair pair = awaitTask(api->verifyOtp(m_codes.take(user.phone), user.phone, false));
        QVERIFY(!pair.accessToken.isEmpty());
        awaitTask(AccountManager::instance().storeLinkedSession(pair.accessToken, user.displayName, user.hashId,
                                                                pair.refreshToken, role, user.phone.right(4)));
        container().invalidate(accountsListProvider);
    }

    // Presses the card of `role` in the settings' own accounts («حساب‌های من»).
    void switchThroughSettings(const QString &role, QList<TabPrint> *seen) {
        NavigationShell *shell = router().currentShell();
        QVERIFY(shell);
        shell->goBranch(shell->branchCount() - 1);
        QAbstractButton *card = nullptr;
        QVERIFY(processEventsUntil([&] {
            QWidget *screen = router().currentScreen();
            card = screen ? screen->findChild<QAbstractButton *>(role + QStringLiteral("CardAction")) : nullptr;
            return card != nullptr;
        }));
        card->click();
        const QString home = QStringLiteral("/%1/home").arg(role);
        QVERIFY(processEventsUntil([&] {
            sample(role, seen);
            return settled() && router().currentLocation() == home;
        }));
    }

    // What both accounts' tests open with: the next account's fresh start (what his tabs show
    // on their own, recorded in `fresh`) and his sign-out, then the first account's sign-in.
    void freshStartThenSignIn(const QString &next, const QString &first, QList<TabPrint> *fresh) {
        QVERIFY(signIn(next, fresh));
        openEveryTab(next, fresh);
        if (QTest::currentTestFailed()) return;
        signOutThroughSettings();
        if (QTest::currentTestFailed()) return;
        QVERIFY(signIn(first, nullptr));
    }

    // Every state recorded in `seen` for each entry must be one the account's own fresh
    // start also showed; the last state of each is the one the fresh start settled on.
    static void compareWithFreshStart(const QList<TabPrint> &seen, const QList<TabPrint> &fresh) {
        std::map<QString, QSet<QString>> allowed;
        for (const TabPrint &print : fresh)
            for (const auto &[entry, text] : print) allowed[entry].insert(text);
        for (const TabPrint &print : seen)
            for (const auto &[entry, text] : print)
                QVERIFY2(allowed[entry].contains(text),
                         qPrintable(QStringLiteral("%1 showed %2").arg(entry, text.left(300))));
        QVERIFY(!seen.isEmpty() && !fresh.isEmpty());
        for (const auto &[entry, text] : fresh.last())
            QVERIFY2(seen.last().count(entry) && seen.last().at(entry) == text,
                     qPrintable(QStringLiteral("%1 settled elsewhere").arg(entry)));
    }

private Q_SLOTS:
    void init() {
        startApp();
        if (qEnvironmentVariableIsSet("HANDOVER_TRACE")) {
            connect(&router(), &Router::locationChanged, this,
                    [](const QString &location) { qWarning("location %s", qPrintable(location)); });
            connect(m_server.get(), &StandInServer::requestReceived, this, [](const RecordedRequest &r) {
                const QByteArray bearer = r.header("Authorization").mid(7);
                qWarning(
                    "request %s %s as %s", r.method.constData(), qPrintable(r.path),
                    qPrintable(
                        JwtClaims::subjectFromAccessToken(QString::fromLatin1(bearer)).value_or(QStringLiteral("-"))));
            });
        }
    }

    void cleanup() { stopApp(); }

    void theNextUserSeesOnlyHisOwnTabs_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::newRow("buyer, then seller") << QStringLiteral("buyer") << QStringLiteral("seller");
        QTest::newRow("seller, then buyer") << QStringLiteral("seller") << QStringLiteral("buyer");
    }
    // The next user's fresh start first (what his tabs show on their own), then the first
    // user's visit, then the next user again: every state his tabs show was his.
    void theNextUserSeesOnlyHisOwnTabs() {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QList<TabPrint> fresh;
        freshStartThenSignIn(next, first, &fresh);
        if (QTest::currentTestFailed()) return;
        openEveryTab(first, nullptr);
        signOutThroughSettings();

        QList<TabPrint> seen;
        QVERIFY(signIn(next, &seen));
        openEveryTab(next, &seen);
        compareWithFreshStart(seen, fresh);
    }

    void switchingShowsOnlyTheNewAccount_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::newRow("seller to buyer") << QStringLiteral("seller") << QStringLiteral("buyer");
        QTest::newRow("buyer to seller") << QStringLiteral("buyer") << QStringLiteral("seller");
    }
    // The next account's fresh start first, then the first account with the next one's
    // session beside it, its tabs opened, and the switch through the settings.
    void switchingShowsOnlyTheNewAccount() {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QList<TabPrint> fresh;
        freshStartThenSignIn(next, first, &fresh);
        if (QTest::currentTestFailed()) return;
        storeSecondSession(next);
        openEveryTab(first, nullptr);

        QList<TabPrint> seen;
        switchThroughSettings(next, &seen);
        openEveryTab(next, &seen);
        compareWithFreshStart(seen, fresh);
    }

    // A snack bar with an action shown to one user ends with his sign-out: it never stands
    // over the next user's home.
    void aSnackBarEndsWithTheSignOut() {
        QVERIFY(signIn(QStringLiteral("buyer"), nullptr));
        OverlayHost *host = OverlayHost::of(m_app.get());
        NavigationShell *shell = router().currentShell();
        shell->goBranch(shell->branchCount() - 1);
        QVERIFY(showsLocation(QStringLiteral("/buyer/settings")));
        SnackBarData data;
        data.message = QStringLiteral("گزارش شما برای پشتیبانی ارسال شد");
        data.actionLabel = QStringLiteral("مشاهده گفتگو با پشتیبانی");
        host->showSnackBar(data);
        processEventsFor(0);
        QVERIFY(host->currentSnackBar());
        signOutThroughSettings();
        QVERIFY(!host->currentSnackBar());
        host->showSnackBar(data); // on the sign-in page, left by the next user's sign-in
        QVERIFY(signIn(QStringLiteral("seller"), nullptr));
        QVERIFY(!host->currentSnackBar());
        QCOMPARE(host->queuedSnackBars(), 0);
    }
};

TESSARO_TEST(AccountHandoverTest)
#include "account_handover_test.moc"
