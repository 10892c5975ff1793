/*
 * Drives the reminder sheet of the record list from opening to the request it sends.
 * ReminderFixture scripts a server with one record, stops the clock at 22:00 on 20 March 2024 and
 * waits for the list to load. A test then calls open(), which starts the edit flow and returns the
 * sheet, works the sheet, and calls finish(), which waits for that flow to end. What was posted or
 * deleted is read from the server's log after finish(), and the outcome shown to the user from the
 * snack bar.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_reminder_sheet.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "quick_records_kit.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"

#include <QTest>

namespace {

const QString kReminder = QStringLiteral("/api/v1/sync/manual/transactions/1/reminder");

// A list holding record 1 whose reminder (if any) the server reports as given.
struct ReminderFixture {
    // Declared first, so the time is set before the server, window and screen are made and
    // outlasts them. The dates in the tests are counted from this moment.
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(22, 0))};
    QuickRecordsKit kit;
    QWidget window;
    QuickTransactionListScreen *screen = nullptr;
    // Keeps the suspended edit flow between open() and finish(), because the sheet is used while
    // the flow is still waiting for it.
    QCoro::Task<void> flow;

    explicit ReminderFixture(std::optional<QJsonObject> reminder = std::nullopt) {
        // The catch-all goes in first and the exact routes after it: the tests rely on a later
        // route winning over an earlier one. It also answers the DELETE of a reminder, which has
        // no route of its own.
        kit.server.on("*", "/api/v1/sync/manual/*", ScriptedResponse::json(QJsonObject{}));
        kit.answerFolders({});
        kit.server.on("GET", "/api/v1/sync/manual/transactions",
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("transactions"), QJsonArray{QuickRecordsKit::record(1)}}}));
        kit.server.on("GET", "/api/v1/sync/manual/reminders",
                      ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("reminders"), reminder ? QJsonArray{*reminder} : QJsonArray{}}}));
        kit.server.on(
            "POST", kReminder,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("reminder"), QJsonObject{{QStringLiteral("id"), 7}}}}));
        window.resize(500, 900);
        screen = new QuickTransactionListScreen(kit.source(), true, &window);
        window.show();
        // Without a reminder the second condition holds before anything was fetched, so the
        // request count is needed to show that the reminders were asked for. With one, the wait
        // lasts until the screen holds it.
        processEventsUntil([this, reminder] {
            return !screen->isLoading() && screen->reminderFor(1).has_value() == reminder.has_value() &&
                   kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders")) > 0;
        });
    }
    // The reminder's id, 7, differs from its record's id, 1, so a request that mixes them up is
    // noticed. The time travels as UTC text in whole seconds, so `at` must have no milliseconds to
    // come back equal.
    static QJsonObject reminder(const QString &status, const QDateTime &at, int attempts = 0) {
        return {{QStringLiteral("id"), 7},
                {QStringLiteral("local_id"), 1},
                {QStringLiteral("status"), status},
                {QStringLiteral("attempts"), attempts},
                {QStringLiteral("message"), QStringLiteral("زنگ بزن")},
                {QStringLiteral("remind_at"), at.toUTC().toString(Qt::ISODate)}};
    }
    QuickReminderSheet *open() {
        flow = screen->editReminder(screen->items().first());
        return awaitInTopRoute<QuickReminderSheet>(&window);
    }
    // The task is moved out, so call this once for each open(), and after the sheet was saved,
    // deleted from or dismissed; otherwise the flow has nothing to end it.
    void finish() { awaitTask(std::move(flow)); }
};

} // namespace

class QuickReminderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // At 22:00 a record without a reminder is offered 09:00 tomorrow, a failed reminder five
    // minutes from now and a pending one its own time; the save button names the case and
    // only an active reminder can be deleted.
    void theSheetStartsFromTheReminder_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDateTime>("offered");
        QTest::addColumn<QString>("save");
        QTest::addColumn<bool>("deletable");
        const QDateTime now(QDate(2024, 3, 20), QTime(22, 0));
        QTest::newRow("none") << QString() << QDateTime(QDate(2024, 3, 21), QTime(9, 0)) << QuickTexts::reminderCreate
                              << false;
        // The reminder's own time is three days ahead here too, yet the sheet offers 22:05 today:
        // a failed one is retried soon.
        QTest::newRow("failed") << QStringLiteral("failed") << now.addSecs(300) << QuickTexts::reminderRetry << false;
        // A sent reminder is finished, so the sheet offers the same time as for a record without
        // one and makes a new reminder.
        QTest::newRow("sent") << QStringLiteral("sent") << QDateTime(QDate(2024, 3, 21), QTime(9, 0))
                              << QuickTexts::reminderNew << false;
        QTest::newRow("pending") << QStringLiteral("pending") << now.addDays(3) << QuickTexts::reminderSave << true;
        QTest::newRow("processing") << QStringLiteral("processing") << now.addDays(3) << QuickTexts::reminderSave
                                    << true;
    }
    void theSheetStartsFromTheReminder() {
        QFETCH(QString, status);
        QFETCH(QDateTime, offered);
        QFETCH(QString, save);
        QFETCH(bool, deletable);
        // The same time goes into each reminder, so the different offers come from the status
        // alone. It has to match now.addDays(3) in the data rows.
        const QDateTime own = QDateTime(QDate(2024, 3, 20), QTime(22, 0)).addDays(3);
        ReminderFixture f(status.isEmpty() ? std::nullopt : std::optional(ReminderFixture::reminder(status, own)));
        QuickReminderSheet *sheet = f.open();
        QVERIFY(sheet);
        QCOMPARE(sheet->selected(), offered);
        QCOMPARE(sheet->saveButton()->label(), save);
        QCOMPARE(sheet->deleteButton() != nullptr, deletable);
        if (!status.isEmpty()) QCOMPARE(sheet->messageField()->text(), QStringLiteral("زنگ بزن"));
        // Dismissing ends the flow without saving, and the check after finish() shows that nothing
        // was posted.
        OverlayHost::of(&f.window)->topRoute()->dismiss();
        f.finish();
        QCOMPARE(f.kit.server.requestsTo(kReminder).size(), 0);
    }

    // Only a time more than 30 s ahead is saved; an empty message is left out.
    void aTimeMustBeMoreThanThirtySecondsAhead_data() {
        QTest::addColumn<int>("ahead");
        QTest::addColumn<bool>("saved");
        // The clock stands at 22:00:00, so 22:00:20 is refused and 22:00:40 accepted.
        QTest::newRow("20 s") << 20 << false;
        QTest::newRow("40 s") << 40 << true;
    }
    void aTimeMustBeMoreThanThirtySecondsAhead() {
        QFETCH(int, ahead);
        QFETCH(bool, saved);
        const QDateTime at = QDateTime(QDate(2024, 3, 20), QTime(22, 0)).addSecs(ahead);
        ReminderFixture f(ReminderFixture::reminder(QStringLiteral("pending"), at));
        QuickReminderSheet *sheet = f.open();
        QVERIFY(sheet);
        // Two spaces count as an empty message once trimmed, so the body below has no "message"
        // key.
        sheet->messageField()->setText(QStringLiteral("  "));
        sheet->save();
        if (!saved) {
            QCOMPARE(snackText(&f.window), QuickTexts::reminderInPast);
            // A refused save leaves the sheet open, so the test must dismiss it before the flow
            // can end.
            QVERIFY(OverlayHost::of(&f.window)->topRoute() != nullptr);
            OverlayHost::of(&f.window)->topRoute()->dismiss();
            f.finish();
            QCOMPARE(f.kit.server.requestsTo(kReminder).size(), 0);
            return;
        }
        f.finish();
        const QJsonObject body = f.kit.server.requestsTo(kReminder).first().json().toObject();
        // QDateTime compares moments, so the UTC time in the body equals the local `at`.
        QCOMPARE(QDateTime::fromString(body.value(QStringLiteral("remind_at")).toString(), Qt::ISODate), at);
        QVERIFY(!body.contains(QStringLiteral("message")));
        QCOMPARE(snackText(&f.window), QuickTexts::reminderMoved);
    }

    // "فردا همین ساعت" and then another date keeps the preset's hour and minute on the new
    // day and unmarks the chip; a new reminder is announced as made.
    void aPickedDateKeepsThePresetsTime() {
        // The sheet starts at 09:00 tomorrow here, so the 22:00 seen below can come only from the
        // preset.
        ReminderFixture f;
        QuickReminderSheet *sheet = f.open();
        QVERIFY(sheet);
        auto *chip = sheet->findChild<AppChip *>(QStringLiteral("quick-reminder-preset-24"));
        QVERIFY(chip);
        chip->click();
        QCOMPARE(sheet->presetHours(), std::optional<int>(24));
        QVERIFY(chip->isSelected());
        QCOMPARE(sheet->selected(), QDateTime(QDate(2024, 3, 21), QTime(22, 0)));
        sheet->setPickedDate(QDate(2024, 3, 25));
        QCOMPARE(sheet->selected(), QDateTime(QDate(2024, 3, 25), QTime(22, 0)));
        QVERIFY(!chip->isSelected());
        sheet->messageField()->setText(QStringLiteral(" پیگیری "));
        sheet->save();
        f.finish();
        const QJsonObject body = f.kit.server.requestsTo(kReminder).first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("message")).toString(), QStringLiteral("پیگیری"));
        QCOMPARE(snackText(&f.window), QuickTexts::reminderCreated);
        // The first request came from loading the list; the second shows that the reminders were
        // read again after the save.
        QVERIFY(f.kit.server.countOf(QStringLiteral("/api/v1/sync/manual/reminders")) >= 2);
    }

    // The delete button deletes the reminder by its own id.
    void deletingSendsTheRemindersId() {
        ReminderFixture f(
            ReminderFixture::reminder(QStringLiteral("pending"), QDateTime(QDate(2024, 3, 22), QTime(8, 0)), 2));
        QuickReminderSheet *sheet = f.open();
        QVERIFY(sheet && sheet->deleteButton());
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("quick-reminder-status")));
        // A pending reminder that was already tried twice reads as waiting for another try, with
        // the count in Persian digits.
        QCOMPARE(QuickReminderSheet::statusTitle(*f.screen->reminderFor(1)),
                 QStringLiteral("در انتظار تلاش مجدد • ۲ تلاش"));
        sheet->deleteButton()->tap();
        f.finish();
        // The path ends in the reminder's id 7, not in the record's id 1.
        const QList<RecordedRequest> deletes =
            f.kit.server.requestsTo(QStringLiteral("/api/v1/sync/manual/reminders/7"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        QCOMPARE(snackText(&f.window), QuickTexts::reminderDeleted);
    }
};

TESSARO_TEST(QuickReminderTest)
#include "quick_reminder_test.moc"
