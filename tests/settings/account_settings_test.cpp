/*
 * Drives the settings page and its account actions against a fixture holding a scripted server, a
 * secret store and a clock the test moves by hand, then checks what the page shows and what
 * AccountManager keeps. Page tests open /settings, wait for the cards, tap, answer the dialogs and
 * wait for a snack or a new route. Flow tests call SettingsActions on the fixture's container and
 * read the Outcome. AccountManager is one shared instance, and the account signed in last is the
 * active one, so the order of signIn calls matters.
 */
#include "settings_fixture.h"

#include "core/account/local_account.h"
#include "core/async/detached.h"
#include "features/settings/presentation/providers/settings_actions.h"
#include "features/settings/presentation/settings_texts.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/test_registry.h"
#include "support/widgets/row_readout.h"

#include <QTest>

namespace {

const QString kDelete = QStringLiteral("/api/v1/users/me");
// An account's hash id follows this prefix, as in chat_x25519_seed_v2_b-1. It must equal the key
// the app uses, or the checks after a deletion would look at an entry the app never touches.
const QString kChatSeed = QStringLiteral("chat_x25519_seed_v2_");

// A missing page, row or subtitle gives an empty string instead of a crash, so the comparison in
// the test is what fails.
QString subtitleOf(SettingsFixture &f, const QString &card) {
    ListRow *row = f.page() ? f.page()->row(card) : nullptr;
    return row && row->subtitleText() ? row->subtitleText()->text() : QString();
}

// The button is found by object name, the card's name plus Action, such as sellerCardAction.
QString actionOf(SettingsFixture &f, const QString &card) {
    auto *button = f.page() ? f.page()->findChild<TextActionButton *>(card + QStringLiteral("Action")) : nullptr;
    return button ? button->text() : QString();
}

// The buyer card stands for the whole accounts block. Tests wait for it before they use f.page()
// without a null check; false means the wait ran out.
bool cardsShown(SettingsFixture &f) {
    return processEventsUntil([&f] { return f.page() && f.page()->row(QStringLiteral("buyerCard")); });
}

// Keeps the order of the AccountManager list, so a comparison with a list of ids checks the order
// as well as the members.
QStringList hashes() {
    QStringList out;
    for (const LocalAccount &a : AccountManager::instance().accounts()) out << a.hashId;
    return out;
}

// Both accounts on the device, the buyer active, each with a chat key.
void twoAccounts(SettingsFixture &f) {
    // The seller goes first: the second sign-in makes the buyer active, and the list then reads
    // s-1, b-1, which the failed deletion test compares in that order.
    f.signIn(QStringLiteral("s-1"), QStringLiteral("seller"));
    f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
    f.store.secrets.values.insert(kChatSeed + QStringLiteral("b-1"), QStringLiteral("secret"));
    f.store.secrets.values.insert(kChatSeed + QStringLiteral("s-1"), QStringLiteral("secret"));
}

} // namespace

// The accounts block, the account deletion and the sign-out.
class AccountSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLoneBuyerSeesBothCards() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        QCOMPARE(subtitleOf(f, QStringLiteral("sellerCard")), SettingsTexts::notRegistered);
        QCOMPARE(actionOf(f, QStringLiteral("sellerCard")), SettingsTexts::createSeller);
        const QString buyer = subtitleOf(f, QStringLiteral("buyerCard"));
        // The subtitle is state, separator, last login. The two ends are checked apart, and the
        // whole text is printed when the start is wrong.
        QVERIFY2(buyer.startsWith(SettingsTexts::active + QStringLiteral(" · ")), qPrintable(buyer));
        QVERIFY(
            buyer.endsWith(LocalAccount::lastLoginLabel(AccountManager::instance().accounts().first().lastLoginAt)));
        QCOMPARE(actionOf(f, QStringLiteral("buyerCard")), SettingsTexts::manage);
    }

    // Both roles signed in: only the account in use reads as active.
    void onlyTheAccountInUseReadsActive() {
        SettingsFixture f;
        twoAccounts(f);
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        const QString buyer = subtitleOf(f, QStringLiteral("buyerCard"));
        const QString seller = subtitleOf(f, QStringLiteral("sellerCard"));
        QVERIFY2(buyer.startsWith(SettingsTexts::active + QStringLiteral(" · ")), qPrintable(buyer));
        QVERIFY2(seller.startsWith(SettingsTexts::signedIn + QStringLiteral(" · ")), qPrintable(seller));
    }

    // An account card is read as a text with its state: it takes no presses of its own, and
    // its one button, pressed through assistive technology, does what it says. Nothing on the
    // page offers a press the keyboard cannot make.
    void anAccountCardOffersOnlyWhatItsButtonDoes_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("390") << QSize(390, 844);
        QTest::newRow("1280") << QSize(1280, 820);
    }
    void anAccountCardOffersOnlyWhatItsButtonDoes() {
        QFETCH(QSize, window);
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings"), window));
        QVERIFY(cardsShown(f));
        for (const auto &[card, action] : {std::pair(QStringLiteral("sellerCard"), SettingsTexts::createSeller),
                                           std::pair(QStringLiteral("buyerCard"), SettingsTexts::manage)}) {
            ListRow *row = f.page()->row(card);
            QAccessibleInterface *node = readout::accessibleOf(row);
            QVERIFY2(!readout::offersPress(node), qPrintable(card));
            QCOMPARE(node->role(), QAccessible::StaticText);
            // The size is compared before first() is called, since an empty list has no first
            // element and a failed QCOMPARE leaves the test.
            const QList<QAccessibleInterface *> presses = readout::pressTargets(row);
            QCOMPARE(presses.size(), 1);
            QCOMPARE(presses.first()->text(QAccessible::Name), action);
        }
        const QList<QWidget *> stops = KitAccessibility::focusOrder(f.window());
        for (QAccessibleInterface *node : readout::pressTargets(f.page())) {
            auto *w = qobject_cast<QWidget *>(node->object());
            QVERIFY2(stops.contains(w), qPrintable(node->text(QAccessible::Name)));
        }
        // "ساخت حساب فروشنده" starts the second account's sign-up.
        QAccessibleInterface *create = readout::pressTargets(f.page()->row(QStringLiteral("sellerCard"))).first();
        create->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(processEventsUntil([&f] { return f.location().contains(QStringLiteral("secondAccount=1")); }),
                 qPrintable(f.location()));
    }

    // Two confirmations; a refusal in either sends nothing.
    void deletionAsksTwice_data() {
        QTest::addColumn<bool>("firstAnswer");
        QTest::newRow("first cancelled") << false;
        QTest::newRow("second cancelled") << true;
    }
    void deletionAsksTwice() {
        QFETCH(bool, firstAnswer);
        SettingsFixture f;
        twoAccounts(f);
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        QVERIFY(f.tapRow(QStringLiteral("rowDeleteAll")));
        QVERIFY(f.answerConfirm(firstAnswer));
        // The second dialog comes up only after a yes to the first, so only then is there one to
        // answer.
        if (firstAnswer) QVERIFY(f.answerConfirm(false));
        // Lets a request that was wrongly queued go out before the count is read; without it zero
        // could mean merely not sent yet.
        QCoreApplication::processEvents();
        QCOMPARE(f.server.countOf(kDelete, "DELETE"), 0);
        QCOMPARE(hashes().size(), 2);
    }

    // The local wipe has to wait for the server's success. After a 500 the list, the active
    // account, the token, the chat key and the route are all as before.
    void aFailedDeletionChangesNothing() {
        SettingsFixture f;
        twoAccounts(f);
        f.server.on("DELETE", kDelete,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 500));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        QVERIFY(f.tapRow(QStringLiteral("rowDeleteAll")));
        QVERIFY(f.answerConfirm(true));
        QVERIFY(f.answerConfirm(true));
        // Waiting for the snack puts the checks below after the server's answer. Made earlier,
        // they would pass simply because nothing had happened yet.
        QCOMPARE(f.awaitSnack(), SettingsTexts::deleteFailed);
        QCOMPARE(hashes(), (QStringList{QStringLiteral("s-1"), QStringLiteral("b-1")}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(QStringLiteral("b-1")));
        QVERIFY(awaitTask(AccountManager::instance().accessToken(QStringLiteral("b-1"))).has_value());
        QVERIFY(f.store.secrets.values.contains(kChatSeed + QStringLiteral("b-1")));
        QCOMPARE(f.location(), QStringLiteral("/settings"));
    }

    // The flow itself: the login page that follows starts a sign-in of its own.
    void aDeletionRemovesOnlyThatAccount() {
        SettingsFixture f;
        twoAccounts(f);
        f.server.on("DELETE", kDelete,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}}));
        // Called without the page, so no dialog is asked and no navigation follows; the Outcome
        // only says where to go.
        const SettingsActions::Outcome outcome = awaitTask(SettingsActions::deleteAccount(&f.container));
        // The login page is the target even though the seller is still signed in.
        QCOMPARE(outcome.goTo, QStringLiteral("/login"));
        QCOMPARE(f.server.countOf(kDelete, "DELETE"), 1);
        QCOMPARE(hashes(), QStringList{QStringLiteral("s-1")});
        // Each check on the buyer has its opposite on the seller, so a wipe of everything would
        // fail here too.
        QVERIFY(!awaitTask(AccountManager::instance().accessToken(QStringLiteral("b-1"))).has_value());
        QVERIFY(awaitTask(AccountManager::instance().accessToken(QStringLiteral("s-1"))).has_value());
        QVERIFY(!f.store.secrets.values.contains(kChatSeed + QStringLiteral("b-1")));
        QVERIFY(f.store.secrets.values.contains(kChatSeed + QStringLiteral("s-1")));
    }

    // The buyer asks for the deletion; the seller becomes active before the server answers.
    // The answer wipes the buyer (the account that asked) and leaves the seller, active and
    // signed in, where he is.
    void aDeletionAnsweredAfterASwitchWipesTheAccountThatAsked() {
        SettingsFixture f;
        twoAccounts(f);
        // The reply is held back until the fixture's clock has moved on one second, which leaves
        // the test in charge of when it arrives.
        f.server.on("DELETE", kDelete,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}})
                        .after(std::chrono::seconds(1)));
        // The test and the running task share this holder. awaitTask would not return before the
        // reply, and the switch has to happen in between, so the task is started and left to fill
        // the holder.
        const auto deletion = std::make_shared<async_detail::Outcome<SettingsActions::Outcome>>();
        async_detail::driveInto<SettingsActions::Outcome>(SettingsActions::deleteAccount(&f.container), deletion);
        // The request must have reached the server before the switch, or it could go out with the
        // seller's token.
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kDelete, "DELETE") == 1; }));
        awaitTask(AccountManager::instance().switchTo(QStringLiteral("s-1")));
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return deletion->done; }));

        QCOMPARE(f.server.requestsTo(kDelete).first().header("Authorization"), QByteArray("Bearer token-b-1"));
        // An empty route means the page stays put. take() comes after the wait on done, since
        // before that there is no result to take.
        QCOMPARE(deletion->take().goTo, QString());
        QCOMPARE(hashes(), QStringList{QStringLiteral("s-1")});
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(QStringLiteral("s-1")));
        QVERIFY(awaitTask(AccountManager::instance().accessToken(QStringLiteral("s-1"))).has_value());
        QVERIFY(!awaitTask(AccountManager::instance().accessToken(QStringLiteral("b-1"))).has_value());
        QVERIFY(f.store.secrets.values.contains(kChatSeed + QStringLiteral("s-1")));
        QVERIFY(!f.store.secrets.values.contains(kChatSeed + QStringLiteral("b-1")));
    }

    // A new display name answered after a switch is the name of the account that asked; the
    // account now active hears nothing of it.
    void aNameAnsweredAfterASwitchIsTheAskingAccounts() {
        SettingsFixture f;
        twoAccounts(f);
        f.server.on("PUT", "/api/v1/users/profile",
                    ScriptedResponse::json(QJsonObject{}).after(std::chrono::seconds(1)));
        const auto saving = std::make_shared<async_detail::Outcome<SettingsActions::Outcome>>();
        async_detail::driveInto<SettingsActions::Outcome>(
            SettingsActions::saveDisplayName(&f.container, QStringLiteral("نام تازه")), saving);
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(QStringLiteral("/api/v1/users/profile")) == 1; }));
        awaitTask(AccountManager::instance().switchTo(QStringLiteral("s-1")));
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return saving->done; }));

        // A default Outcome asks for nothing, so the seller's page has nothing to act on.
        QCOMPARE(saving->take(), SettingsActions::Outcome{});
        QHash<QString, QString> names;
        for (const LocalAccount &a : AccountManager::instance().accounts()) names.insert(a.hashId, a.displayName);
        QCOMPARE(names.value(QStringLiteral("b-1")), QStringLiteral("نام تازه"));
        QCOMPARE(names.value(QStringLiteral("s-1")), QStringLiteral("نام seller"));
    }

    void aConfirmedDeletionOpensLogin() {
        SettingsFixture f;
        twoAccounts(f);
        f.server.on("DELETE", kDelete,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}}));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        QVERIFY(f.tapRow(QStringLiteral("rowDeleteAll")));
        QVERIFY(f.answerConfirm(true));
        QVERIFY(f.answerConfirm(true));
        QVERIFY(processEventsUntil([&f] { return f.location() == QStringLiteral("/login"); }));
        QCOMPARE(f.server.countOf(kDelete, "DELETE"), 1);
    }

    // Signing out differs from deleting: the account stays in the list with isLoggedIn false and
    // nobody is active, and the page opened afterwards still shows its card.
    void signOutKeepsTheAccountListed() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        const SettingsActions::Outcome outcome = awaitTask(SettingsActions::signOut(&f.container));
        QCOMPARE(outcome.goTo, QStringLiteral("/login"));
        QCOMPARE(hashes(), QStringList{QStringLiteral("b-1")});
        QVERIFY(!AccountManager::instance().accounts().first().isLoggedIn);
        QVERIFY(!AccountManager::instance().activeAccountId());
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        QVERIFY(subtitleOf(f, QStringLiteral("buyerCard")).startsWith(SettingsTexts::signedOut));
    }

    void signOutAsksFirst() {
        SettingsFixture f;
        f.signIn(QStringLiteral("b-1"), QStringLiteral("buyer"));
        QVERIFY(f.open(QStringLiteral("/settings")));
        QVERIFY(cardsShown(f));
        // confirmLogout waits for its dialog. Awaiting it here would never get to answerConfirm,
        // so it runs detached while the test gives the answer.
        runDetached(f.page()->confirmLogout(), QStringLiteral("test"));
        QVERIFY(f.answerConfirm(false));
        QVERIFY(AccountManager::instance().accounts().first().isLoggedIn);
        runDetached(f.page()->confirmLogout(), QStringLiteral("test"));
        QVERIFY(f.answerConfirm(true));
        QVERIFY(processEventsUntil([&f] { return f.location() == QStringLiteral("/login"); }));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would not be linked.
TESSARO_TEST(AccountSettingsTest)
#include "account_settings_test.moc"
