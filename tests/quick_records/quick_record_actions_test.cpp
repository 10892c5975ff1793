/*
 * Runs the actions of the quick record list, from the dialog they open to the request they send
 * and the state they leave behind. Each action is a coroutine that stops at its dialog, so a test
 * starts it, waits for the dialog, answers it and only then awaits the task. Awaiting earlier
 * would leave nobody to answer the dialog. The fixture supplies a loaded list over a scripted
 * server, whose recorded requests show what was sent or that nothing was. The last two tests open
 * a sheet and a dialog on a bare window, without the list.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/widgets/create_transaction_sheet.h"
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "quick_records_kit.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/text_action_button.h"

#include <QLineEdit>
#include <QTest>

namespace {

// A list over a stand-in server that answers every quick record call.
struct ActionsFixture {
    ManualClock clock;
    QuickRecordsKit kit;
    QWidget window;
    QuickTransactionListScreen *screen = nullptr;

    explicit ActionsFixture(QJsonArray folders = {}) {
        const QJsonObject folder = QuickRecordsKit::folder(50, QStringLiteral("Bills"), 5);
        // The catch-all gives every call under the manual path a folder in reply, so an action
        // gets an answer without its own script. The folder and transaction lists have answers of
        // their own.
        kit.server.on("*", "/api/v1/sync/manual/*",
                      ScriptedResponse::json(QJsonObject{{QStringLiteral("folder"), folder}}));
        kit.answerFolders(folders);
        kit.server.on("GET", "/api/v1/sync/manual/transactions",
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("transactions"), QJsonArray{QuickRecordsKit::record(9)}}}));
        window.resize(500, 700);
        screen = new QuickTransactionListScreen(kit.source(), true, &window);
        window.show();
        const qsizetype count = folders.size();
        // Folders and records are separate answers, so the wait covers both the loading flag and
        // the folder count. The outcome isn't checked here; a list that failed to load shows up in
        // the test that uses it.
        processEventsUntil([this, count] { return !screen->isLoading() && screen->folders().size() == count; });
    }
    // The dialog may appear only after some events have run, hence the wait. The result is null
    // when no route opened or when its content is some other widget, so callers check it first.
    QuickTextPromptDialog *prompt() {
        processEventsUntil([this] { return OverlayHost::of(&window)->topRoute() != nullptr; });
        GlassModalRoute *route = OverlayHost::of(&window)->topRoute();
        return route ? qobject_cast<QuickTextPromptDialog *>(route->content()) : nullptr;
    }
    bool promptOpen() const { return OverlayHost::of(const_cast<QWidget *>(&window))->topRoute() != nullptr; }
    // No method is given, so requests of every kind to the path are returned. Tests that care
    // about the method check it themselves.
    QList<RecordedRequest> to(const QString &path) const { return kit.server.requestsTo(path); }
};

// The phone number is set on a copy, so the record in the list stays as the server sent it.
QuickTransaction recordWithPhone() {
    QuickTransaction record = QuickTransaction::fromJson(QuickRecordsKit::record(9));
    record.phone = QStringLiteral("+989121234567");
    return record;
}

} // namespace

class QuickRecordActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSmsPromptSendsBlanksAsNoMessage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        // Blank input leaves the message key out instead of sending an empty text. The 70
        // characters are cut to the 64 that the field accepts.
        QTest::newRow("empty") << QString() << QByteArray("{}");
        QTest::newRow("spaces") << QStringLiteral("   ") << QByteArray("{}");
        QTest::newRow("70 characters") << QStringLiteral("x").repeated(70)
                                       << QByteArray("{\"message\":\"" + QByteArray("x").repeated(64) + "\"}");
    }
    void theSmsPromptSendsBlanksAsNoMessage() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        ActionsFixture f;
        // The task has to be kept in a variable while the dialog is open, as it is awaited only
        // after the confirmation.
        QCoro::Task<void> sending = f.screen->sendSms(recordWithPhone());
        QuickTextPromptDialog *dialog = f.prompt();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), typed);
        // The limit already holds in the field, so the user sees the same text that is sent.
        QVERIFY(dialog->field()->text().size() <= 64);
        dialog->confirm();
        awaitTask(std::move(sending));
        const QList<RecordedRequest> sms = f.to(QStringLiteral("/api/v1/sync/manual/transactions/9/sms"));
        QCOMPARE(sms.size(), 1);
        QCOMPARE(sms.first().body, body);
        QCOMPARE(snackText(f.screen), QuickTexts::smsSent);
    }

    void aBlankFolderNameKeepsThePromptOpenAndANameIsTrimmed() {
        ActionsFixture f({QuickRecordsKit::folder(5, QStringLiteral("Home"))});
        // With folder 5 open, the new folder is created inside it, which gives the parent_id of 5
        // below.
        f.screen->goToBreadcrumb(5);
        QCoro::Task<void> creating = f.screen->createFolder();
        QuickTextPromptDialog *dialog = f.prompt();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), QStringLiteral("   "));
        dialog->confirm();
        // Gives a wrongly accepted confirmation the chance to close the prompt before the check.
        QCoreApplication::processEvents();
        QVERIFY(f.promptOpen());
        // Replaces the three blanks typed before. The outer spaces are trimmed, so " Bills " is
        // sent as "Bills".
        dialog->field()->setText(QStringLiteral(" Bills "));
        dialog->confirm();
        awaitTask(std::move(creating));
        const QList<RecordedRequest> posts =
            f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/folders"), "POST");
        // A single POST also proves that the blank confirmation sent nothing.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().body, QByteArray("{\"name\":\"Bills\",\"parent_id\":5}"));
        QCOMPARE(snackText(f.screen), QuickTexts::folderCreated);
    }

    void aCancelledPromptSendsNothing() {
        ActionsFixture f;
        QCoro::Task<void> creating = f.screen->createFolder();
        QVERIFY(f.prompt());
        OverlayHost::of(&f.window)->dismissTop();
        // A dismissed prompt must still end the coroutine, or this would never finish.
        awaitTask(std::move(creating));
        QCOMPARE(f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/folders"), "POST").size(), 0);
    }

    void renamingWithoutAChangeStillSendsTheUpdate() {
        ActionsFixture f({QuickRecordsKit::folder(5, QStringLiteral("Home"))});
        QCoro::Task<void> renaming = f.screen->renameFolder(f.screen->folders().first());
        QuickTextPromptDialog *dialog = f.prompt();
        QVERIFY(dialog);
        // The prompt starts with the current name, so confirming at once sends "Home" again. A
        // folder at the top level sends its parent as an explicit null.
        QCOMPARE(dialog->field()->text(), QStringLiteral("Home"));
        dialog->confirm();
        awaitTask(std::move(renaming));
        const QList<RecordedRequest> patches = f.to(QStringLiteral("/api/v1/sync/manual/folders/5"));
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().method, QByteArray("PATCH"));
        QCOMPARE(patches.first().body, QByteArray("{\"name\":\"Home\",\"parent_id\":null}"));
    }

    void deletingTheOpenFolderGoesToItsParent() {
        ActionsFixture f(
            {QuickRecordsKit::folder(5, QStringLiteral("Home")), QuickRecordsKit::folder(6, QStringLiteral("In"), 5)});
        f.screen->goToBreadcrumb(6);
        // Folder 6 is the last in the list and lies inside folder 5, so 5 is where the screen
        // should go.
        QCoro::Task<void> deleting = f.screen->deleteFolder(f.screen->folders().last());
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&f.window)->topRoute() != nullptr; }));
        // Closing the route with true stands for the user's confirmation.
        OverlayHost::of(&f.window)->topRoute()->close(true);
        awaitTask(std::move(deleting));
        QCOMPARE(f.to(QStringLiteral("/api/v1/sync/manual/folders/6")).first().method, QByteArray("DELETE"));
        QCOMPARE(f.screen->currentFolderId(), std::optional<qint64>(5));
        // The last list request asks for folder 5, so the records were loaded again for the parent
        // and not merely the breadcrumb changed.
        QCOMPARE(f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/transactions"), "GET")
                     .last()
                     .query.queryItemValue(QStringLiteral("folder_id")),
                 QStringLiteral("5"));
    }

    void aDeleteAnsweredCancelSendsNothing() {
        ActionsFixture f;
        QCoro::Task<void> deleting = f.screen->deleteRecord(recordWithPhone());
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&f.window)->topRoute() != nullptr; }));
        OverlayHost::of(&f.window)->topRoute()->close(false);
        awaitTask(std::move(deleting));
        QCOMPARE(f.to(QStringLiteral("/api/v1/sync/manual/transactions/9")).size(), 0);
        // The only record is still listed, so the row isn't removed ahead of the answer.
        QCOMPARE(f.screen->items().size(), 1);
    }

    void theCreateSheetOffersBothKindsAndClosesOnAChoice() {
        QWidget window;
        window.resize(500, 700);
        window.show();
        QCoro::Task<void> sheet = showCreateTransactionSheet(&window);
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&window)->topRoute() != nullptr; }));
        GlassModalRoute *route = OverlayHost::of(&window)->topRoute();
        QVERIFY(route->content()->findChild<GlassCard *>(QStringLiteral("create-normal-transaction")));
        route->content()->findChild<GlassCard *>(QStringLiteral("create-quick-transaction"))->tap();
        // The sheet's task ends by itself once a card is tapped; nothing else closes it here.
        awaitTask(std::move(sheet));
        QVERIFY(OverlayHost::of(&window)->topRoute() == nullptr);
    }

    // The AI introduction answers true only from "شروع تحلیل"; its close icon, "بستن" and a
    // tap outside lead nowhere.
    void theAIIntroductionStartsOnlyFromItsStartButton_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("close icon") << QStringLiteral("quick-ai-close-icon") << std::optional<bool>(false);
        QTest::newRow("close") << QStringLiteral("quick-ai-close") << std::optional<bool>(false);
        QTest::newRow("start") << QStringLiteral("quick-ai-start") << std::optional<bool>(true);
        // An empty control name means a tap outside. It gives no answer at all, which is kept
        // apart from the false of the two close controls.
        QTest::newRow("outside") << QString() << std::optional<bool>();
    }
    void theAIIntroductionStartsOnlyFromItsStartButton() {
        QFETCH(QString, control);
        QFETCH(std::optional<bool>, answer);
        QWidget window;
        window.resize(500, 700);
        window.show();
        auto *dialog = new QuickAIIntroDialog;
        QCOMPARE(dialog->objectName(), QStringLiteral("quick-ai-intro-dialog"));
        QCoro::Task<std::optional<bool>> shown =
            showGlassDialog<bool>(&window, dialog, {.barrierDismissible = true, .maxWidth = 440});
        QVERIFY(processEventsUntil([&] { return OverlayHost::of(&window)->topRoute() != nullptr; }));
        if (control.isEmpty()) {
            // Dismisses the route directly in place of a real tap on the barrier.
            OverlayHost::of(&window)->topRoute()->dismiss();
        } else {
            QWidget *w = dialog->findChild<QWidget *>(control);
            QVERIFY(w);
            // The start and close controls aren't all of one class: a GlassFilledButton is driven
            // by tap(), and anything else here has to be a QAbstractButton.
            if (auto *glass = qobject_cast<GlassFilledButton *>(w))
                glass->tap();
            else
                qobject_cast<QAbstractButton *>(w)->click();
        }
        // An empty optional isn't equal to one holding false, so this comparison tells a dismissal
        // from a refusal.
        QCOMPARE(awaitTask(std::move(shown)), answer);
    }
};

TESSARO_TEST(QuickRecordActionsTest)
#include "quick_record_actions_test.moc"
