#include "whole_app_fixture.h"

#include "app/app_lock_gate.h"
#include "app/app_lock_screen.h"
#include "app/app_redirect.h"
#include "app/global_layers.h"
#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_providers.h"
#include "core/account/unsent_work_guard.h"
#include "core/account/unsent_work_loss.h"
#include "core/async/detached.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_providers.h"
#include "core/database/app_database.h"
#include "core/realtime/realtime_service.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "features/chat/presentation/providers/chat_outbox.h"
#include "shared/widgets/account_switcher.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_tappable.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"
#include "support/unsent_rows.h"
#include "support/widgets/window_shot.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

const QString kAppLedgerPath = QStringLiteral("/api/v1/sync/ledger/transactions");
constexpr int kAppUnsentSales = 3;

// Asks for the signed-in user's profile through the application's client; its failure is
// the point.
QCoro::Task<void> askProfileThroughTheApp(std::shared_ptr<HttpClient> client) {
    try {
        co_await client->get(QStringLiteral("/api/v1/users/profile"));
    } catch (...) {
    }
}

// The sales the server never took; a record merged from the server may be "pending" too.
qint64 appPendingSales(AppDatabase &db) { return UnsentWork::in(db).transactions; }

} // namespace

// The whole application against the demo server: before the signed-in seller's data is
// emptied by a switch to his buyer account, or lost with the application's end, his sales
// that did not reach the server are sent; those the server still refuses are named in a
// question whose cancel keeps everything as it was.
class UnsentWorkAppTest : public WholeAppFixture {
    Q_OBJECT

    // Signs `user` in with a code the demo server sends, as the code page would, and makes
    // him the active account (`active`) or stores him beside the active one.
    void signInDirectly(const DemoUser &user, bool active) {
        std::shared_ptr<AuthApi> api = container().read(authApiProvider);
        awaitTask(api->sendOtp(user.phone, QString(), false, false));
        QVERIFY(processEventsUntil([&] { return m_codes.contains(user.phone); }));
        const AuthTokenPair pair = awaitTask(api->verifyOtp(m_codes.take(user.phone), user.phone, false));
        QVERIFY(!pair.accessToken.isEmpty());
        AccountManager &accounts = AccountManager::instance();
        if (active) {
            awaitTask(accounts.saveTokens(user.hashId, pair.accessToken, pair.refreshToken));
            awaitTask(accounts.addAccount(user.displayName, user.hashId, user.phone.right(4), user.role));
        } else {
            awaitTask(accounts.storeLinkedSession(pair.accessToken, user.displayName, user.hashId, pair.refreshToken,
                                                  user.role, user.phone.right(4)));
        }
        container().invalidate(accountsListProvider);
    }

    // The seller signed in on his settings page with his buyer account beside him, and his
    // unsent sales in his database; the ledger's pushes fail while `refuse` is set.
    void sellerOnSettingsWithUnsentSales(bool refuse, bool withBuyer = true) {
        // The databases live as long as the process: what an earlier case kept is gone first.
        awaitTask(sellerDb().wipeAllLocalUserData());
        awaitTask(AccountDatabase::forAccount(DemoApi::seedBuyer().hashId).wipeAllLocalUserData());
        if (withBuyer) signInDirectly(DemoApi::seedBuyer(), false);
        signInDirectly(DemoApi::seedSeller(), true);
        router().go(QStringLiteral("/seller/settings"));
        QVERIFY(processEventsUntil([&] {
            return settled() && router().currentLocation() == QLatin1String("/seller/settings") &&
                   cardAction(QStringLiteral("buyer")) != nullptr;
        }));
        // His realtime connection pulls his ledger when it stands: his own sales come beside
        // what it merged.
        QVERIFY(processEventsUntil([&] {
            const std::shared_ptr<RealtimeService> realtime = container().read(realtimeServiceProvider);
            return realtime->connectedHash() == std::optional<QString>(DemoApi::seedSeller().hashId) &&
                   !realtime->isPullInFlight();
        }));
        if (refuse) m_server->injectFault(ServerFault::internalError, "POST", kAppLedgerPath);
        addUnsentSales(sellerDb(), kAppUnsentSales, DemoApi::seedBuyer().hashId, 5000);
    }

    AppDatabase &sellerDb() { return AccountDatabase::forAccount(DemoApi::seedSeller().hashId); }

    QAbstractButton *cardAction(const QString &role) {
        QWidget *screen = router().currentScreen();
        return screen ? screen->findChild<QAbstractButton *>(role + QStringLiteral("CardAction")) : nullptr;
    }

    // The question on top of the window once it is asked; none when nothing is asked before
    // `until` holds.
    GlassAlertDialog *awaitQuestion(const std::function<bool()> &until = [] { return false; }) {
        GlassAlertDialog *question = nullptr;
        processEventsUntil([&] {
            GlassModalRoute *route = OverlayHost::of(m_app.get())->topRoute();
            QWidget *content = route && route->isOpen() ? route->content() : nullptr;
            if (content && content->objectName() == QLatin1String("unsentWorkQuestion"))
                question = qobject_cast<GlassAlertDialog *>(content);
            return question != nullptr || until();
        });
        return question;
    }

    static QString questionText(GlassAlertDialog *question) {
        auto *text = qobject_cast<StyledText *>(question->contentView());
        return text ? text->text() : QString();
    }

    static bool answer(GlassAlertDialog *question, bool goOn) {
        QPointer<GlassModalRoute> route = GlassModalRoute::of(question);
        QWidget *button =
            question->findChild<QWidget *>(goOn ? QStringLiteral("confirmOk") : QStringLiteral("confirmCancel"));
        if (auto *tappable = dynamic_cast<KitTappable *>(button))
            tappable->tap();
        else if (auto *plain = qobject_cast<QAbstractButton *>(button))
            plain->click();
        else
            return false;
        return processEventsUntil([&] { return !route || !route->isOpen(); });
    }

    // Whether the dialog of the sending step stood on top of the window while the guard sent.
    bool m_sawSending = false;

private Q_SLOTS:
    void init() {
        startApp();
        m_sawSending = false;
        connect(&UnsentWorkGuard::instance(), &NotifierBase::changed, this, [this] {
            if (UnsentWorkGuard::instance().state().step != UnsentWorkGuardState::Step::sending || !m_app) return;
            GlassModalRoute *route = OverlayHost::of(m_app.get())->topRoute();
            if (route && route->content()->objectName() == QLatin1String("unsentWorkSending")) m_sawSending = true;
        });
    }
    void cleanup() {
        disconnect(&UnsentWorkGuard::instance(), nullptr, this, nullptr);
        UnsentWorkLoss::instance().dismiss();
        m_server->clearFaults();
        stopApp();
    }

    void switchingWithUnsentSales_data() {
        QTest::addColumn<bool>("refuse"); // the server refuses every push
        QTest::addColumn<bool>("goOn");   // the user's answer, when asked
        QTest::newRow("the server takes them: nothing asked") << false << true;
        QTest::newRow("refused, kept") << true << false;
        QTest::newRow("refused, given up") << true << true;
    }
    // The switch through the settings' own accounts.
    void switchingWithUnsentSales() {
        QFETCH(bool, refuse);
        QFETCH(bool, goOn);
        sellerOnSettingsWithUnsentSales(refuse);
        if (QTest::currentTestFailed()) return;
        const QString buyerHome = QStringLiteral("/buyer/home");
        cardAction(QStringLiteral("buyer"))->click();
        GlassAlertDialog *question =
            awaitQuestion([&] { return settled() && router().currentLocation() == buyerHome; });
        QVERIFY(m_sawSending || !refuse);
        if (!refuse) {
            QVERIFY(!question);
            QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(DemoApi::seedBuyer().hashId));
            QVERIFY(m_server->countOf(kAppLedgerPath, "POST") >= kAppUnsentSales);
            QCOMPARE(sellerDb().localTransactions().count(), qint64(0));
            return;
        }
        QVERIFY(question);
        saveWindowShot(m_app.get(), QStringLiteral("unsent_switch_question"));
        QCOMPARE(questionText(question), S::unsentQuestion(kAppUnsentSales, 0));
        auto *goOnButton = question->findChild<GlassFilledButton *>(QStringLiteral("confirmOk"));
        QVERIFY(goOnButton);
        QCOMPARE(goOnButton->label(), S::unsentSwitch);
        QVERIFY(answer(question, goOn));
        if (goOn) {
            QVERIFY(processEventsUntil([&] { return settled() && router().currentLocation() == buyerHome; }));
            QCOMPARE(sellerDb().localTransactions().count(), qint64(0));
            return;
        }
        // Kept: the seller's page and every sale as they were.
        processEventsFor(50);
        QCOMPARE(router().currentLocation(), QStringLiteral("/seller/settings"));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(DemoApi::seedSeller().hashId));
        QCOMPARE(appPendingSales(sellerDb()), qint64(kAppUnsentSales));
    }

    void quittingWithUnsentSales_data() {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("the server takes them: closes at once") << false << true;
        QTest::newRow("refused, kept: the window stays") << true << false;
        QTest::newRow("refused, given up: the window closes") << true << true;
    }
    // Closing the window (as the application's quit does first) waits for the check.
    void quittingWithUnsentSales() {
        QFETCH(bool, refuse);
        QFETCH(bool, goOn);
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        sellerOnSettingsWithUnsentSales(refuse);
        if (!QTest::currentTestFailed()) {
            m_app->close();
            GlassAlertDialog *question = awaitQuestion([&] { return !m_app->isVisible(); });
            if (!refuse) {
                QVERIFY(!question);
                QVERIFY(!m_app->isVisible());
                QVERIFY(m_server->countOf(kAppLedgerPath, "POST") >= kAppUnsentSales);
            } else {
                QVERIFY(question);
                saveWindowShot(m_app.get(), QStringLiteral("unsent_quit_question"));
                QVERIFY(m_sawSending);
                QVERIFY(m_app->isVisible());
                QCOMPARE(questionText(question), S::unsentQuestion(kAppUnsentSales, 0));
                QVERIFY(answer(question, goOn));
                QVERIFY(processEventsUntil([&] { return m_app->isVisible() != goOn; }));
                if (!goOn) {
                    processEventsFor(50);
                    QVERIFY(m_app->isVisible());
                    QCOMPARE(appPendingSales(sellerDb()), qint64(kAppUnsentSales));
                }
            }
        }
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    }

    // A chat text on its way, with nothing else unsent: the window asks before it closes,
    // and names the text.
    void quittingWithAChatTextOnItsWay() {
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([quitOnLast] {
            QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
            ChatOutbox::forgetAll();
        });
        awaitTask(sellerDb().wipeAllLocalUserData());
        signInDirectly(DemoApi::seedSeller(), true);
        QVERIFY(processEventsUntil([&] { return settled(); }));
        QCOMPARE(UnsentWork::in(sellerDb()), UnsentWork{});
        // Taken from the composer of room 7, not posted yet (no conversation prepares it).
        const AccountWork seller(DemoApi::seedSeller().hashId);
        ChatOutbox::of(seller, DemoApi::seedSeller().hashId, 7)->add(QStringLiteral("فردا"), std::nullopt, 0);

        m_app->close();
        GlassAlertDialog *question = awaitQuestion([&] { return !m_app->isVisible(); });
        QVERIFY(question);
        QCOMPARE(questionText(question), S::unsentQuestion(0, 0, {ChatOutbox::unsentPhrase(1)}));
        QVERIFY(answer(question, false));
        processEventsFor(50);
        QVERIFY(m_app->isVisible());
    }

    void aLockForAnUnreadableKeyringHoldsTheQuitsQuestion_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("narrow") << 390;
    }
    // The keyring cannot be read on a return to the foreground: the application locks, says
    // why, and the question of a close with unsent sales waits beneath the lock; once the
    // keyring answers and the PIN is typed, the question asks and «انصراف» keeps the window.
    void aLockForAnUnreadableKeyringHoldsTheQuitsQuestion() {
        QFETCH(int, width);
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([quitOnLast] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLast); });
        sellerOnSettingsWithUnsentSales(true);
        if (QTest::currentTestFailed()) return;
        m_app->resize(width, 800);
        awaitTask(container().read(appLockServiceProvider)->setPin(QStringLiteral("1234")));
        m_secrets->setMode(InMemorySecretStorage::Mode::Fail);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        const auto lockScreen = [&] {
            auto *gate = m_app->findChild<AppLockGate *>();
            return gate ? gate->lockScreen() : nullptr;
        };
        QVERIFY(processEventsUntil([&] { return lockScreen() && lockScreen()->isVisible(); }));
        QVERIFY(lockScreen()->isStorageUnavailable());

        // Closed while locked: nothing is asked over the lock, the window stays.
        m_app->close();
        processEventsFor(200);
        QVERIFY(m_app->isVisible());
        QVERIFY(lockScreen() && lockScreen()->isStorageUnavailable());
        QCOMPARE(appPendingSales(sellerDb()), qint64(kAppUnsentSales));
        saveWindowShot(m_app.get(), QStringLiteral("unsent_quit_locked_keyring_%1").arg(width));

        // The keyring answers: tried again, the PIN, then the question.
        m_secrets->setMode(InMemorySecretStorage::Mode::Normal);
        auto *retry = lockScreen()->findChild<QAbstractButton *>(QStringLiteral("lockRetry"));
        QVERIFY(retry);
        retry->click();
        QVERIFY(processEventsUntil([&] {
            auto *dots = lockScreen() ? lockScreen()->findChild<QWidget *>(QStringLiteral("pinDots")) : nullptr;
            return dots && !lockScreen()->isStorageUnavailable() && dots->property("length").toInt() == 4;
        }));
        for (const QChar digit : QStringLiteral("1234"))
            lockScreen()->findChild<QAbstractButton *>(QStringLiteral("pinKey_") + digit)->click();
        QVERIFY(processEventsUntil([&] { return !lockScreen(); }));
        GlassAlertDialog *question = awaitQuestion([&] { return !m_app->isVisible(); });
        QVERIFY(question);
        QVERIFY(m_app->isVisible());
        QCOMPARE(questionText(question), S::unsentQuestion(kAppUnsentSales, 0));
        saveWindowShot(m_app.get(), QStringLiteral("unsent_quit_after_unlock_%1").arg(width));
        QVERIFY(answer(question, false));
        processEventsFor(50);
        QVERIFY(m_app->isVisible());
        QCOMPARE(appPendingSales(sellerDb()), qint64(kAppUnsentSales));
    }

    // The application hears the end of the desktop session: the toolkit's session-management
    // signal reaches the root view's check (the signal takes the toolkit's own session
    // manager, which a test cannot make, so only its connection is looked at here; the check
    // itself is driven below as the slot drives it).
    void theSessionsEndReachesTheCheck() {
        // QObject answers whether a signal is connected only to its subclasses.
        struct Peek : QObject {
            using QObject::isSignalConnected;
        };
        bool (QObject::*connected)(const QMetaMethod &) const = &Peek::isSignalConnected;
        const QMetaMethod commitData = QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest);
        QVERIFY((qApp->*connected)(commitData));
        m_app.reset();
        QVERIFY(!(qApp->*connected)(commitData));
    }

    void endingTheDesktopSession_data() {
        QTest::addColumn<bool>("interaction"); // the session manager lets the application ask
        QTest::addColumn<bool>("goOn");        // the user's answer, when asked
        QTest::addColumn<QString>("then");     // what closes the window afterwards
        const QString ends = QStringLiteral("the session ends");
        const QString userCloses = QStringLiteral("the user closes the window");
        const QString userTypes = QStringLiteral("the user types, then quits");
        QTest::newRow("asked, kept: the session's end is cancelled") << true << false << ends;
        QTest::newRow("asked, given up") << true << true << ends;
        QTest::newRow("no interaction: it ends without a question") << false << false << ends;
        QTest::newRow("given up, another application cancels, the user closes") << true << true << userCloses;
        QTest::newRow("no interaction, cancelled elsewhere, the user closes") << false << false << userCloses;
        QTest::newRow("given up, another application cancels, the user types and quits") << true << true << userTypes;
    }
    // The sales the server refuses are put to the user as before a quit, through the window's
    // own question; once the session may end, the window's close that follows from it (the
    // toolkit closes the windows as the application quits) closes at once instead of asking
    // again. Kept, the session manager is told to cancel, and a later close still asks. Given
    // up, the sales left the database at the answer: when another application cancels the
    // session's end, the user goes on working without them, and his own close of the window
    // (the window system's), or a quit after he used the application again, has nothing to
    // ask about. Without interaction nothing was asked: his own close asks then.
    void endingTheDesktopSession() {
        QFETCH(bool, interaction);
        QFETCH(bool, goOn);
        QFETCH(QString, then);
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        sellerOnSettingsWithUnsentSales(true);
        if (!QTest::currentTestFailed()) {
            // The question is answered from inside the check's own loop, as the user would.
            int questions = 0;
            const QMetaObject::Connection answering =
                connect(&UnsentWorkGuard::instance(), &NotifierBase::changed, this, [&] {
                    if (UnsentWorkGuard::instance().state().step != UnsentWorkGuardState::Step::asking) return;
                    ++questions;
                    QTimer::singleShot(0, this, [this, goOn] {
                        if (GlassAlertDialog *question = awaitQuestion()) answer(question, goOn);
                    });
                });
            int cancels = 0;
            const bool mayEnd = m_app->checkSessionEnd([interaction] { return interaction; }, [&] { ++cancels; });
            disconnect(answering);
            const bool kept = interaction && !goOn;
            // Given up, the sales left the database at the answer: nothing of them is asked
            // about again, whatever happens to the session's end.
            const bool letGo = interaction && goOn;
            QCOMPARE(questions, interaction ? 1 : 0);
            QCOMPARE(mayEnd, !kept);
            QCOMPARE(cancels, kept ? 1 : 0);
            QVERIFY(m_sawSending);
            QCOMPARE(appPendingSales(sellerDb()), qint64(letGo ? 0 : kAppUnsentSales));
            const bool userCloses = then == QLatin1String("the user closes the window");
            bool closeLetThrough = false;
            if (userCloses) {
                // The window system's close, as the title bar's button sends it.
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                qApp->notify(m_app.get(), &close); // sendEvent would take the mark away
                closeLetThrough = close.isAccepted();
            } else {
                if (then == QLatin1String("the user types, then quits")) {
                    QTest::keyClick(m_app.get(), Qt::Key_Shift);
                    processEventsFor(20);
                }
                m_app->close();
            }
            const bool asksAgain = !letGo && (kept || then != QLatin1String("the session ends"));
            if (userCloses && !asksAgain) {
                // Nothing left to ask about: the window system's close is let through (the
                // window system then hides the window itself).
                QVERIFY(closeLetThrough);
                processEventsFor(50);
                QVERIFY(!awaitQuestion([] { return true; }));
                QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
                return;
            }
            GlassAlertDialog *question = awaitQuestion([&] { return !m_app->isVisible(); });
            QCOMPARE(question != nullptr, asksAgain);
            QCOMPARE(m_app->isVisible(), asksAgain);
            if (question) QVERIFY(answer(question, false));
            if (asksAgain) {
                processEventsFor(50);
                QVERIFY(m_app->isVisible());
                QCOMPARE(appPendingSales(sellerDb()), qint64(kAppUnsentSales));
            }
        }
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    }

    void theSignInPageAsksFirst_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("goOn"); // the user's answer
        QTest::newRow("settings' buyer account, then sign in: kept") << QStringLiteral("settings") << false;
        QTest::newRow("settings' buyer account, then sign in: given up") << QStringLiteral("settings") << true;
        QTest::newRow("the account sheet's new account, then sign in: kept") << QStringLiteral("sheet") << false;
        QTest::newRow("the sign-in page opened by another road: kept") << QStringLiteral("direct") << false;
    }
    // A signed-in seller reaches the sign-in page, which signs every account out, by an
    // ordinary road: he creates his buyer account (from the settings, or the account sheet's
    // "new account") and chooses "have an account? sign in" there. His unsent sales are pushed
    // and what the server refuses is put to him first. Kept, he is back where he was with
    // everything; given up, the sign-in page names what went.
    void theSignInPageAsksFirst() {
        QFETCH(QString, road);
        QFETCH(bool, goOn);
        sellerOnSettingsWithUnsentSales(true, false);
        if (QTest::currentTestFailed()) return;
        const auto onPage = [&](const QString &location) {
            return settled() && router().currentLocation() == location;
        };
        const QString secondAccountPage = QStringLiteral("/login?signup=1&secondAccount=1");
        if (road == QLatin1String("direct")) {
            router().go(QStringLiteral("/login"));
        } else {
            if (road == QLatin1String("settings")) {
                QAbstractButton *create = cardAction(QStringLiteral("buyer"));
                QVERIFY(create);
                create->click();
            } else {
                router().go(QStringLiteral("/seller/home"));
                QVERIFY(processEventsUntil([&] { return onPage(QStringLiteral("/seller/home")); }));
                runDetached(showAccountSwitcherBottomSheet(router().currentScreen(), &container()),
                            QStringLiteral("account sheet"));
                AccountSwitcherSheet *sheet = nullptr;
                QVERIFY(processEventsUntil([&] {
                    sheet = m_app->findChild<AccountSwitcherSheet *>();
                    return sheet && sheet->addButton() && sheet->addButton()->isVisible();
                }));
                QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
            }
            QVERIFY(processEventsUntil([&] { return onPage(secondAccountPage); }));
            auto *toggle = router().currentScreen()->findChild<AppButton *>(QStringLiteral("toggleFlowButton"));
            QVERIFY(toggle && toggle->isPressable() && toggle->textButton());
            QTest::mouseClick(toggle->textButton(), Qt::LeftButton);
        }
        GlassAlertDialog *question = awaitQuestion();
        QVERIFY(question);
        QVERIFY(m_sawSending);
        saveWindowShot(m_app.get(), QStringLiteral("unsent_sign_in_page_question_") + road);
        QCOMPARE(questionText(question), S::unsentQuestion(kAppUnsentSales, 0));
        auto *goOnButton = question->findChild<GlassFilledButton *>(QStringLiteral("confirmOk"));
        QVERIFY(goOnButton);
        QCOMPARE(goOnButton->label(), S::unsentSignOutAll);
        QVERIFY(answer(question, goOn));
        const DemoUser &seller = DemoApi::seedSeller();
        if (goOn) {
            QVERIFY(processEventsUntil([&] { return onPage(QStringLiteral("/login")); }));
            QVERIFY(processEventsUntil([&] { return sellerDb().localTransactions().count() == 0; }));
            QVERIFY(!AccountManager::instance().activeAccountId());
            auto *notice = m_app->findChild<UnsentWorkLossNotice *>();
            QVERIFY(notice);
            QVERIFY(processEventsUntil([&] {
                return notice->shownText() ==
                       S::unsentLostOnSessionEnd(kAppUnsentSales, 0,
                                                 S::accountTitle(seller.displayName, S::sellerRole));
            }));
            saveWindowShot(m_app.get(), QStringLiteral("unsent_sign_in_page_given_up"));
            return;
        }
        // Kept: where he was, signed in, every sale as it was.
        const QString back = road == QLatin1String("direct") ? QStringLiteral("/seller/home") : secondAccountPage;
        QVERIFY(processEventsUntil([&] { return onPage(back); }));
        processEventsFor(50);
        QCOMPARE(router().currentLocation(), back);
        // The page he opened the sign-up from is still beneath it.
        if (road != QLatin1String("direct")) QVERIFY(router().canPop());
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(seller.hashId));
        // (The home pulls the seller's ledger from the server beside them.)
        QCOMPARE(UnsentWork::in(sellerDb()), (UnsentWork{kAppUnsentSales, 0}));
        QVERIFY(awaitTask(AccountManager::instance().accessToken(seller.hashId)).has_value());
    }

    void aForcedSignOutNamesWhatItTook_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("unsent");       // the seller holds unsent sales
        QTest::addColumn<bool>("named");        // the seller's account has a name of its own
        QTest::addColumn<bool>("giveUpBeside"); // the answer to the sign-in page's question
        QTest::newRow("refresh refused") << QStringLiteral("refresh") << true << true << true;
        QTest::newRow("refresh refused, nothing unsent") << QStringLiteral("refresh") << false << true << true;
        QTest::newRow("refresh refused, an account without a name")
            << QStringLiteral("refresh") << true << false << true;
        QTest::newRow("blocked, the buyer's request kept") << QStringLiteral("blocked") << true << true << false;
        QTest::newRow("the session check proves it over") << QStringLiteral("check") << true << true << true;
        QTest::newRow("the session check, nothing unsent") << QStringLiteral("check") << false << true << true;
    }
    // The server ends the seller's session: nothing can be sent or asked, and his database is
    // emptied. Once the sign-in page stands, it names what he lost, counted before the data
    // went. His sign-out leaves the buyer beside him alone, but the sign-in page it leads to
    // signs every account out: it asks about the buyer's request first, and names it only
    // once the user gave it up (kept, he is taken to the landing page with it). The session
    // check signs every account out itself, so it names the buyer's too.
    void aForcedSignOutNamesWhatItTook() {
        QFETCH(QString, road);
        QFETCH(bool, unsent);
        QFETCH(bool, named);
        QFETCH(bool, giveUpBeside);
        sellerOnSettingsWithUnsentSales(true);
        if (QTest::currentTestFailed()) return;
        if (!unsent) awaitTask(sellerDb().wipeAllLocalUserData());
        const DemoUser &seller = DemoApi::seedSeller();
        const DemoUser &buyer = DemoApi::seedBuyer();
        addQueuedRequest(AccountDatabase::forAccount(buyer.hashId));
        if (!named) awaitTask(AccountManager::instance().updateDisplayName(seller.hashId, S::placeholderUserName));

        const QString profile = QStringLiteral("/api/v1/users/profile");
        if (road == QLatin1String("check")) {
            // The server refuses the check's token and then its refresh: the session is over.
            // The application's own requests (they carry the device's headers) still read the
            // profile, so it is the check that ends the session.
            const QJsonObject sellerProfile{{QStringLiteral("hash_id"), seller.hashId},
                                            {QStringLiteral("status"), QStringLiteral("active")},
                                            {QStringLiteral("role"), QStringLiteral("seller")},
                                            {QStringLiteral("display_name"), seller.displayName}};
            m_server->on("GET", profile, [sellerProfile](const RecordedRequest &r) {
                if (r.hasHeader("X-Device-ID")) return ScriptedResponse::json(sellerProfile);
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}}, 401);
            });
            m_server->injectFault(ServerFault::unauthorized, "GET", QStringLiteral("/api/v1/auth/linked-accounts"));
            m_server->injectFault(ServerFault::unauthorized, "POST", QStringLiteral("/api/v1/auth/refresh"));
            AppRedirect::resetCache();
            SessionChecker::reset();
            router().go(QStringLiteral("/seller/home"));
        } else {
            if (road == QLatin1String("refresh")) {
                m_server->injectFault(ServerFault::unauthorized, "GET", profile);
                m_server->injectFault(ServerFault::unauthorized, "POST", QStringLiteral("/api/v1/auth/refresh"));
            } else {
                m_server->on("GET", profile,
                             ScriptedResponse::json(QJsonObject{{QStringLiteral("blocked"), true}}, 403));
            }
            runDetached(askProfileThroughTheApp(container().read(dioProvider)), QStringLiteral("profile"));
        }
        const bool check = road == QLatin1String("check");
        if (!check) {
            GlassAlertDialog *question = awaitQuestion();
            QVERIFY(question);
            QCOMPARE(router().currentLocation(), QStringLiteral("/login"));
            QCOMPARE(questionText(question), S::unsentQuestion(0, 1));
            QVERIFY(answer(question, giveUpBeside));
        }
        const bool toLanding = check || !giveUpBeside;
        AppDatabase &buyerDb = AccountDatabase::forAccount(buyer.hashId);
        const auto signInPage = [&] {
            return settled() && !AccountManager::instance().activeAccountId() &&
                   QUrl(router().currentLocation()).path() ==
                       (toLanding ? QStringLiteral("/landing") : QStringLiteral("/login")) &&
                   buyerDb.offlineActionsQueue().count() == (giveUpBeside ? 0 : 1);
        };
        QVERIFY(processEventsUntil(signInPage));
        QCOMPARE(sellerDb().localTransactions().count(), qint64(0));

        auto *notice = m_app->findChild<UnsentWorkLossNotice *>();
        QVERIFY(notice);
        const QString sellerName = named ? seller.displayName : S::accountByPhoneEnding(seller.phone.right(4));
        QStringList expected;
        if (unsent)
            expected << S::unsentLostOnSessionEnd(kAppUnsentSales, 0, S::accountTitle(sellerName, S::sellerRole));
        if (giveUpBeside) expected << S::unsentLostOnSessionEnd(0, 1, S::accountTitle(buyer.displayName, S::buyerRole));
        QCOMPARE(notice->shownText(), expected.join(QLatin1Char('\n')));
        if (expected.isEmpty()) {
            QCOMPARE(notice->height(), 0);
            return;
        }
        saveWindowShot(m_app.get(),
                       QStringLiteral("forced_sign_out_notice_") +
                           QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        // One line an account, each whole inside the notice.
        const QList<StyledText *> messages = notice->findChildren<StyledText *>(QStringLiteral("unsentLossMessage"));
        const auto whole = [&] {
            for (StyledText *message : messages) {
                const QRect at(message->mapTo(notice, QPoint(0, 0)), message->size());
                if (!message->isVisible() || message->height() < message->heightForWidth(message->width()) ||
                    !notice->rect().contains(at))
                    return false;
            }
            return true;
        };
        QVERIFY(processEventsUntil(whole));
        QStringList lines;
        for (StyledText *message : messages) lines << message->text();
        QCOMPARE(lines, expected);
        // (The buyer's request still waits: the next sign-in page asks about it again.)
        if (!giveUpBeside) return;
        // It stays while the user moves between the sign-in pages, and goes when he closes it.
        router().go(QStringLiteral("/login"));
        QVERIFY(processEventsUntil([&] { return settled() && router().currentLocation() == QLatin1String("/login"); }));
        QCOMPARE(notice->shownText(), expected.join(QLatin1Char('\n')));
        auto *dismiss = notice->findChild<QAbstractButton *>(QStringLiteral("unsentLossDismiss"));
        QVERIFY(dismiss);
        dismiss->click();
        QVERIFY(processEventsUntil([&] { return notice->shownText().isEmpty() && notice->height() == 0; }));
    }

    // While a restore holds the account (what it wrote is not on the server yet, and not yet
    // counted as unsent), the window stays open and says why; once it ends, it closes.
    void quittingWhileARestoreHoldsTheAccount() {
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        sellerOnSettingsWithUnsentSales(false);
        if (!QTest::currentTestFailed()) {
            const QString reason = QStringLiteral("در حال کار روی این حساب");
            std::shared_ptr<AccountHold::Lease> hold = AccountHold::take(reason);
            OverlayHost::of(m_app.get())->clearSnackBars();
            m_app->close();
            processEventsFor(50);
            QVERIFY(m_app->isVisible());
            QVERIFY(OverlayHost::of(m_app.get())->currentSnackBar());
            QCOMPARE(OverlayHost::of(m_app.get())->currentSnackBar()->message(), reason);
            hold.reset();
            m_app->close();
            QVERIFY(processEventsUntil([&] { return !m_app->isVisible(); }));
        }
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    }
};

TESSARO_TEST(UnsentWorkAppTest)
#include "unsent_work_app_test.moc"
