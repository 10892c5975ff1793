/*
 * Drives the quick transaction form against a scripted server and checks what the user sees and
 * what JSON goes out. The cases share one path: script the folder answer, build the form under a
 * window, wait for foldersLoaded(), and then fill fields, await save() or read the widgets.
 * Outcomes are read from the requests the kit recorded, the snack text, field errors and the
 * finished signal. Amounts are typed in Toman and sent in Rials, so an expected amount_rials is
 * ten times the typed number unless the stored value is kept. Each case builds its own kit, so
 * requests do not carry over between cases.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "quick_records_kit.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a stored record of 1,250,000 Rials split into equal installments, one a month from April
// 2024. The division is integral, so the parts add up to the amount only for counts that divide
// it: 2 gives 625,000 each. More than nine would run past month 12 and give invalid dates; zero
// leaves the list empty.
QuickTransaction existingRecord(int installments) {
    QuickTransaction record =
        QuickTransaction::fromJson(QuickRecordsKit::record(1700000000999, QStringLiteral("رضا"), 1250000));
    record.phone = QStringLiteral("+989121234567");
    record.folderId = 4;
    for (int i = 0; i < installments; ++i)
        record.installments.append(
            {i + 1, 1250000 / installments, QDateTime(QDate(2024, 4 + i, 5), QTime(0, 0)), QStringLiteral("pending")});
    return record;
}

} // namespace

// Qt Test runs each private slot as a case. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class QuickTransactionFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePhoneIsSavedInItsCanonicalForm_data() {
        QTest::addColumn<QString>("typed");
        // An empty value differs from "-": the save then goes through, but its body has no phone
        // key.
        QTest::addColumn<QString>("sent"); // "-" when nothing is sent
        QTest::newRow("with leading zero") << QStringLiteral("09121234567") << QStringLiteral("+989121234567");
        QTest::newRow("ten digits") << QStringLiteral("9121234567") << QStringLiteral("+989121234567");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("five digits") << QStringLiteral("12345") << QStringLiteral("-");
    }
    void thePhoneIsSavedInItsCanonicalForm() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        // The test does not advance this clock, so the local_id of the new record can be compared
        // for equality with clock.now() at the end.
        ManualClock clock;
        QuickRecordsKit kit;
        kit.answerFolders({});
        kit.echoSaves();
        QWidget window;
        // No record means a new transaction, and 7 is the folder it starts in. The window is
        // declared after the kit, so it is destroyed before it.
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, 7, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        QSignalSpy finished(form, &QuickTransactionFormScreen::finished);
        // The spaces around the name are deliberate: the body must carry it trimmed.
        form->nameField()->setText(QStringLiteral(" مریم "));
        form->amountField()->setText(QStringLiteral("5000"));
        form->phoneField()->lineEdit()->setFocus();
        // Digits go in as key events on the inner line edit, so the field's handling of typed
        // input takes part in the result.
        QTest::keyClicks(form->phoneField()->lineEdit(), typed);
        awaitTask(form->save());
        if (sent == QStringLiteral("-")) {
            QCOMPARE(snackText(form), QuickTexts::badPhone);
            QCOMPARE(kit.saves().size(), 0);
            QCOMPARE(finished.size(), 0);
            // The checks below read the first save and the first signal, which do not exist when
            // the phone is refused.
            return;
        }
        QCOMPARE(kit.saves().size(), 1);
        const QJsonObject body = kit.saves().first().json().toObject();
        // The key's presence is checked on its own, because value().toString() gives an empty
        // string both for a missing key and for an empty phone.
        QCOMPARE(body.contains(QStringLiteral("phone")), !sent.isEmpty());
        if (!sent.isEmpty()) QCOMPARE(body.value(QStringLiteral("phone")).toString(), sent);
        QCOMPARE(body.value(QStringLiteral("manual_person_name")).toString(), QStringLiteral("مریم"));
        QCOMPARE(body.value(QStringLiteral("folder_id")).toInteger(), 7);
        // 5000 Toman times ten.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 50000);
        QCOMPARE(body.value(QStringLiteral("local_id")).toInteger(), clock.now().toMSecsSinceEpoch());
        QCOMPARE(snackText(form), QuickTexts::created);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
    }

    // Saves a loaded record without touching any field, so whatever the body holds must have come
    // through the form unchanged.
    void editingKeepsIdentityAmountAndASingleInstallment() {
        ManualClock clock;
        QuickRecordsKit kit;
        kit.answerFolders({});
        kit.echoSaves();
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), existingRecord(1), std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        // 1,250,000 Rials are shown as 125,000 Toman; the field holds plain digits, while the line
        // beside it has Persian digits, separators and the unit.
        QCOMPARE(form->amountField()->text(), QStringLiteral("125000"));
        QVERIFY(form->amountLine()->text().endsWith(QuickTexts::toman));
        QVERIFY(form->amountLine()->text().contains(QStringLiteral("۱۲۵٬۰۰۰")));
        QCOMPARE(form->phoneField()->text(), QStringLiteral("9121234567"));
        // A single installment does not count as a schedule, so the switch stays off, yet that
        // installment must still be in the body sent below.
        QVERIFY(!form->scheduleEditor()->isScheduleEnabled());
        awaitTask(form->save());
        const QJsonObject body = kit.saves().first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 1250000);
        QCOMPARE(body.value(QStringLiteral("local_id")).toInteger(), 1700000000999);
        // The server listed no folders and no starting folder was passed, so 4 can only come from
        // the record itself.
        QCOMPARE(body.value(QStringLiteral("folder_id")).toInteger(), 4);
        QCOMPARE(body.value(QStringLiteral("installments")).toArray().size(), 1);
        QCOMPARE(snackText(form), QuickTexts::edited);
    }

    // Rials that are not whole Toman survive an edit that leaves the amount alone; a typed
    // amount replaces them.
    void anEditKeepsTheStoredRialsUnlessTheAmountIsTyped_data() {
        QTest::addColumn<QString>("typed"); // empty: the amount field is not touched
        QTest::addColumn<qint64>("sent");
        QTest::newRow("name edited") << QString() << qint64(12345);
        // 12345 Rials show as 1234 Toman. Typing the same 1234 counts as no change; multiplying it
        // back would send 12340 and lose the last 5 Rials.
        QTest::newRow("amount retyped as shown") << QStringLiteral("1234") << qint64(12345);
        QTest::newRow("amount edited") << QStringLiteral("2000") << qint64(20000);
    }
    void anEditKeepsTheStoredRialsUnlessTheAmountIsTyped() {
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QuickRecordsKit kit;
        kit.answerFolders({});
        kit.echoSaves();
        QWidget window;
        const QuickTransaction existing =
            QuickTransaction::fromJson(QuickRecordsKit::record(1700000000999, QStringLiteral("رضا"), 12345));
        auto *form = new QuickTransactionFormScreen(kit.source(), existing, std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        form->nameField()->setText(QStringLiteral("رضا رضایی"));
        // In the row with an empty value the name is the only edit, so the amount has to come from
        // the stored record.
        if (!typed.isEmpty()) form->amountField()->setText(typed);
        awaitTask(form->save());
        QCOMPARE(kit.saves().size(), 1);
        QCOMPARE(kit.saves().first().json().toObject().value(QStringLiteral("amount_rials")).toInteger(), sent);
    }

    // The editor is not touched: the two rows loaded from the record must be sent back as they
    // are, 1,250,000 / 2 = 625,000 each.
    void aScheduleOfTwoOpensSwitchedOnAndIsSentAgain() {
        QuickRecordsKit kit;
        kit.answerFolders({});
        kit.echoSaves();
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), existingRecord(2), std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        QVERIFY(form->scheduleEditor()->isScheduleEnabled());
        QCOMPARE(form->scheduleEditor()->rowCount(), 2);
        awaitTask(form->save());
        const QJsonArray installments =
            kit.saves().first().json().toObject().value(QStringLiteral("installments")).toArray();
        QCOMPARE(installments.size(), 2);
        QCOMPARE(installments[0].toObject().value(QStringLiteral("amount_rials")).toInteger(), 625000);
    }

    void aPastedPersianAmountKeepsItsAsciiDigits() {
        QuickRecordsKit kit;
        kit.answerFolders({});
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        // insert() puts the whole text in at the cursor at once, as a paste does. The Persian
        // digits must become ASCII and the thousands separator must go.
        form->amountField()->lineEdit()->insert(QStringLiteral("۱۲۵٬۰۰۰"));
        QCOMPARE(form->amountField()->text(), QStringLiteral("125000"));
        QCOMPARE(form->amountToman(), 125000);
    }

    // A name of spaces counts as missing and is reported on the name field. The server is ready to
    // echo a save, so an empty list of saves means the form itself stopped it.
    void blankFieldsStopTheSave() {
        QuickRecordsKit kit;
        kit.answerFolders({});
        kit.echoSaves();
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        form->nameField()->setText(QStringLiteral("   "));
        form->amountField()->setText(QStringLiteral("0"));
        awaitTask(form->save());
        QCOMPARE(kit.saves().size(), 0);
        QCOMPARE(form->nameField()->errorText(), QuickTexts::nameRequired);
    }

    // Siblings are sorted by name, so A (id 2) comes before B (id 1), and C follows its parent B
    // one level deeper. The folder whose parent 99 is not in the list is left out, hence three
    // nodes from four folders.
    void foldersAreListedAsATree() {
        QuickRecordsKit kit;
        kit.answerFolders({QuickRecordsKit::folder(1, QStringLiteral("B")),
                           QuickRecordsKit::folder(2, QStringLiteral("A")),
                           QuickRecordsKit::folder(3, QStringLiteral("C"), 1),
                           QuickRecordsKit::folder(4, QStringLiteral("Orphan"), 99)});
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, 3, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        const QList<QuickFolderNode> nodes = form->folderNodes();
        QCOMPARE(nodes.size(), 3);
        QCOMPARE(nodes[0].folder.name, QStringLiteral("A"));
        QCOMPARE(nodes[0].depth, 0);
        QCOMPARE(nodes[1].folder.name, QStringLiteral("B"));
        QCOMPARE(nodes[1].depth, 0);
        QCOMPARE(nodes[2].folder.name, QStringLiteral("C"));
        QCOMPARE(nodes[2].depth, 1);
        // The picker offers "no folder" first, then the tree; the field shows the chosen one.
        QCOMPARE(form->folderField()->options().size(), 4);
        // One entry for no folder plus three nodes makes four options.
        QCOMPARE(form->folderField()->options().first().label, QuickTexts::noFolder);
        QCOMPARE(form->folderField()->options().last().depth, 1);
        QCOMPARE(form->folderField()->valueView()->text(), QStringLiteral("C"));
    }

    void aFolderNotYetListedIsKeptWhileTheFieldReadsNoFolder() {
        QuickRecordsKit kit;
        kit.server.on("GET", "/api/v1/sync/manual/folders", ScriptedResponse::json(QJsonObject{}, 500));
        kit.echoSaves();
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, 42, &window);
        // foldersLoaded() turns true after a failed read as well; otherwise this wait could not
        // succeed.
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        QCOMPARE(form->folderField()->valueView()->text(), QuickTexts::noFolder);
        form->nameField()->setText(QStringLiteral("x"));
        form->amountField()->setText(QStringLiteral("10"));
        awaitTask(form->save());
        // The field cannot name folder 42, but the id passed in must still reach the server, so
        // the record does not silently move out of its folder.
        QCOMPARE(kit.saves().first().json().toObject().value(QStringLiteral("folder_id")).toInteger(), 42);
    }

    void aFailedSaveKeepsTheFormOpen() {
        QuickRecordsKit kit;
        kit.answerFolders({});
        // The answer is an empty object with no record in it, which the form must treat as a
        // failed save.
        kit.server.on("POST", "/api/v1/sync/manual/transactions", ScriptedResponse::json(QJsonObject{}));
        QWidget window;
        auto *form = new QuickTransactionFormScreen(kit.source(), std::nullopt, std::nullopt, &window);
        QVERIFY(processEventsUntil([form] { return form->foldersLoaded(); }));
        QSignalSpy finished(form, &QuickTransactionFormScreen::finished);
        form->nameField()->setText(QStringLiteral("x"));
        form->amountField()->setText(QStringLiteral("10"));
        awaitTask(form->save());
        QCOMPARE(finished.size(), 0);
        QVERIFY(!snackText(form).isEmpty());
        // The button must leave its loading state, so that the user can try again with the fields
        // still filled.
        QVERIFY(!form->saveButton()->isLoading());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it.
TESSARO_TEST(QuickTransactionFormTest)
#include "quick_transaction_form_test.moc"
