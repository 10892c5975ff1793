/*
 * Drives the installment payment sheet the way a user does, from its first appearance through
 * typing, picking and submitting to closing or failing. openPaymentSheet shows the sheet over a
 * window and routes its onSubmit to recordPayment, which stores the draft and then succeeds, waits
 * or throws as the Recorder says. Tests read the outcome from the stored drafts, the sheet's state
 * and the window's snack bar. The manual clock is created before the sheet, so the initial payment
 * time is known.
 */
#include "payment_test_kit.h"

#include "core/async/completion_signal.h"
#include "core/async/detached.h"
#include "core/domain/iranian_banks.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/time_picker_sheet.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The caller's side of a submission: records every draft and answers when the test opens
// the gate, with success or the failure set.
struct Recorder {
    // Filled before any waiting or failing, so its size is the number of submissions attempted,
    // not of those that succeeded.
    QList<InstallmentPaymentDraft> drafts;
    // Used only while holds is set.
    CompletionSignal gate;
    bool holds = false; // wait for the gate before answering
    // Read after the gate, when the answer is given, so a test can change it between two
    // submissions.
    bool fails = false;
};

// The draft is taken by value and lives in the coroutine's frame across the wait. The recorder is
// only pointed to, so tests declare it before the window that can still be submitting to it.
QCoro::Task<void> recordPayment(Recorder *recorder, InstallmentPaymentDraft draft) {
    recorder->drafts.append(draft);
    // Nothing suspends between the append and this wait. Once a test sees the draft, the coroutine
    // is already listening, and firing the gate cannot be missed.
    if (recorder->holds) co_await qCoro(&recorder->gate, &CompletionSignal::fired);
    if (recorder->fails) throw OnlineRequiredException();
}

// A window with the payment sheet open over it.
struct OpenSheet {
    // Owns everything shown over it, including the sheet.
    std::unique_ptr<QWidget> window;
    // Borrowed from the window, and not to be used once the sheet has closed.
    InstallmentPaymentSheet *sheet = nullptr;
};

// The defaults are the seller's sheet in a phone's width. The recorder must outlive the returned
// window.
OpenSheet openPaymentSheet(Recorder *recorder, bool bySeller = true, double amount = 1'250'000, int width = 390) {
    OpenSheet open;
    open.window = activeHost(new QWidget, width);
    // Tall enough for the whole sheet, which the test for the error line relies on when it expects
    // no scrolling.
    open.window->resize(width, 1100);
    InstallmentPaymentSheet::Options options;
    options.installmentAmount = amount;
    options.recordedBySeller = bySeller;
    // A plain lambda that passes the draft on. The coroutine is recordPayment, whose parameters do
    // not depend on this closure staying alive.
    options.onSubmit = [recorder](InstallmentPaymentDraft draft) { return recordPayment(recorder, std::move(draft)); };
    // The task stays pending while the sheet is open, so it is detached and the sheet is then
    // awaited separately.
    runDetached(InstallmentPaymentSheet::show(open.window.get(), options));
    open.sheet = awaitSheet<InstallmentPaymentSheet>(*open.window);
    return open;
}

// Sends keystrokes to the inner line edit, so whatever happens during typing, such as the change
// of digits, really runs. Text already in the field is not cleared first.
void typeTracking(InstallmentPaymentSheet *sheet, const QString &text) {
    sheet->trackingField()->lineEdit()->setFocus();
    typeText(sheet->trackingField()->lineEdit(), text);
}

bool sheetOpen(QWidget &window) { return openSheet<InstallmentPaymentSheet>(window) != nullptr; }

} // namespace

// The tests reach banks and payment methods by their position in bankTiles() and methodChips(), so
// a change of order there changes what these tests pick.
class InstallmentPaymentSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shows() {
        // This day is 1 Farvardin 1403, the Persian new year, so a conversion that is off by one
        // day would also show the wrong year.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 37, 45)));
        Recorder recorder;
        OpenSheet open = openPaymentSheet(&recorder, true);
        InstallmentPaymentSheet *sheet = open.sheet;
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<StyledText *>() != nullptr);
        QStringList texts;
        for (StyledText *t : sheet->findChildren<StyledText *>()) texts.append(t->text());
        QVERIFY(texts.contains(PaymentTexts::paymentSheetTitle));
        QVERIFY(texts.contains(PaymentTexts::sellerRecordsNotice));
        // The amount 1250000 appears in Persian digits, grouped in threes.
        QVERIFY(texts.contains(QStringLiteral("مبلغ قسط: ۱٬۲۵۰٬۰۰۰ تومان")));
        // Seven methods in their order, card to card chosen; seventeen banks, none chosen.
        QCOMPARE(sheet->methodChips().size(), 7);
        QCOMPARE(sheet->methodChips().first()->text(), QStringLiteral("کارت به کارت"));
        QVERIFY(sheet->methodChips().first()->isSelected());
        QCOMPARE(sheet->bankTiles().size(), 17);
        // The tiles follow the order of IranianBanks::all(), which gives meaning to the tile
        // indexes used further down.
        QCOMPARE(sheet->bankTiles().first()->accessibleName(), IranianBanks::all().first().name);
        QVERIFY(std::none_of(sheet->bankTiles().begin(), sheet->bankTiles().end(),
                             [](QAbstractButton *tile) { return tile->isChecked(); }));
        // No choice is reported as nullopt, not as an empty code.
        QCOMPARE(sheet->bankCode(), std::nullopt);
        // Today at the current minute; the time in ASCII digits.
        QCOMPARE(sheet->paidAtRow()->subtitleText()->text(), QStringLiteral("۱۴۰۳/۰۱/۰۱ — ۱۰:۳۷"));

        // The buyer's sheet has no notice.
        OpenSheet buyer = openPaymentSheet(&recorder, false);
        QStringList buyerTexts;
        for (StyledText *t : buyer.sheet->findChildren<StyledText *>()) buyerTexts.append(t->text());
        QVERIFY(!buyerTexts.contains(PaymentTexts::sellerRecordsNotice));
    }

    void blankTrackingSendsNothing() {
        ManualClock clock;
        Recorder recorder;
        OpenSheet open = openPaymentSheet(&recorder);
        InstallmentPaymentSheet *sheet = open.sheet;
        // Spaces alone count as blank, because the number is trimmed before it is checked.
        typeTracking(sheet, QStringLiteral("   "));
        sheet->submitButton()->press();
        // Nothing is expected to happen, so there is no state to wait for. The short pause gives
        // an unwanted submission time to show up in drafts.
        processEventsFor(10);
        QVERIFY(sheet->hasTrackingError());
        QCOMPARE(sheet->trackingField()->errorText(), PaymentTexts::trackingRequired);
        // The sheet grows with the error line: in a tall window nothing needs scrolling.
        auto *area = sheet->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        // Polled, because the sheet's new height may need more than one pass of the event loop to
        // settle.
        QVERIFY(processEventsUntil([&] { return area->verticalScrollBar()->maximum() == 0; }, 1000));
        QVERIFY(recorder.drafts.isEmpty());
        QVERIFY(sheetOpen(*open.window));
        QVERIFY(!sheet->isSubmitting());
        // Typing something that is not blank clears the error.
        typeTracking(sheet, QStringLiteral("7"));
        QVERIFY(!sheet->hasTrackingError());
        // The field now holds the three spaces and the 7, which is enough to clear the error
        // without another press of the button.
        QCOMPARE(sheet->trackingField()->errorText(), QString());
    }

    void submitGivesTheDraft_data() {
        QTest::addColumn<int>("bank");   // index of the tile tapped, -1 for none
        QTest::addColumn<int>("method"); // index of the chip tapped
        QTest::addColumn<QString>("note");
        QTest::addColumn<std::optional<QString>>("bankCode");
        QTest::addColumn<PaymentMethod>("expectedMethod");
        QTest::addColumn<QString>("expectedNote");
        // Without a bank the code is absent, while the method still has its preselected value.
        QTest::newRow("no bank picked") << -1 << 0 << QString() << std::optional<QString>() << PaymentMethod::cardToCard
                                        << QString();
        // Tile 1 is Mellat and chip 3 is cheque. The spaces around the note must be gone in the
        // draft.
        QTest::newRow("cheque from Mellat")
            << 1 << 3 << QStringLiteral("  قسط سوم  ") << std::optional<QString>(QStringLiteral("mellat"))
            << PaymentMethod::cheque << QStringLiteral("قسط سوم");
        // Tile 16 is the last of the seventeen and has a code of its own, "other", unlike a sheet
        // where no bank was picked.
        QTest::newRow("cash, another bank") << 16 << 4 << QString() << std::optional<QString>(QStringLiteral("other"))
                                            << PaymentMethod::cash << QString();
    }
    void submitGivesTheDraft() {
        QFETCH(int, bank);
        QFETCH(int, method);
        QFETCH(QString, note);
        QFETCH(std::optional<QString>, bankCode);
        QFETCH(PaymentMethod, expectedMethod);
        QFETCH(QString, expectedNote);
        // The extra 45.5 seconds are there to be dropped: the draft must say 10:37:00.000.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 37, 45, 500)));
        Recorder recorder;
        // Keeps the submission open until the gate fires, so that the busy state can be checked.
        recorder.holds = true;
        OpenSheet open = openPaymentSheet(&recorder);
        InstallmentPaymentSheet *sheet = open.sheet;
        if (bank >= 0) sheet->bankTiles().at(bank)->click();
        sheet->methodChips().at(method)->click();
        sheet->methodChips().at(method)->click(); // tapping the chosen chip keeps it chosen
        QVERIFY(sheet->methodChips().at(method)->isSelected());
        if (!note.isEmpty()) sheet->noteEditor()->setPlainText(note);
        typeTracking(sheet, QStringLiteral("  TR-4411  "));
        sheet->submitButton()->press();

        QVERIFY(processEventsUntil([&] { return recorder.drafts.size() == 1; }));
        const InstallmentPaymentDraft &draft = recorder.drafts.first();
        QCOMPARE(draft.reference, QStringLiteral("TR-4411"));
        QCOMPARE(draft.method, expectedMethod);
        QCOMPARE(draft.bankCode, bankCode);
        // The note is always set in these rows: an untouched editor gives an empty string, not
        // nullopt.
        QCOMPARE(draft.note, std::optional<QString>(expectedNote));
        QCOMPARE(draft.paidAt, QDateTime(QDate(2024, 3, 20), QTime(10, 37)));
        // The time is the one on the user's clock, not converted to UTC.
        QCOMPARE(draft.paidAt.timeSpec(), Qt::LocalTime);
        QVERIFY(draft.attachmentIds.isEmpty());

        // While it runs the button is busy and the sheet cannot be dismissed.
        QVERIFY(sheet->isSubmitting());
        QVERIFY(sheet->submitButton()->isLoading());
        // Three ways out are tried while the submission runs: the overlay's own call, Escape, and
        // a click near the route's top left corner. None may close the sheet.
        QVERIFY(!OverlayHost::of(open.window.get())->dismissTop());
        QTest::keyClick(OverlayHost::of(open.window.get())->topRoute(), Qt::Key_Escape);
        QTest::mouseClick(OverlayHost::of(open.window.get())->topRoute(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(sheetOpen(*open.window));

        // Done: the sheet closes and the message stays on the window beneath.
        recorder.gate.fire();
        QVERIFY(processEventsUntil([&] { return !sheetOpen(*open.window); }));
        QCOMPARE(shownSnackBar(*open.window), PaymentTexts::paymentRecorded);
        // Neither the blocked attempts nor the closing led to a second submission.
        QCOMPARE(recorder.drafts.size(), 1);
    }

    // The tracking number shows its digits in Persian while typed, as the phone and national
    // id fields do, whichever digits the keyboard gives; the draft carries ASCII digits, as
    // the server expects them. The seller's and the buyer's sheet, in a phone's window and on
    // the desktop.
    void trackingShowsPersianDigitsWhileTyped_data() {
        QTest::addColumn<bool>("bySeller");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("typed");
        // Two roles, two widths and two kinds of digits give 2 × 2 × 2 = 8 rows.
        for (const bool bySeller : {true, false})
            for (const int width : {390, 1280}) {
                const char *who = bySeller ? "seller" : "buyer";
                QTest::addRow("%s at %d, ASCII digits", who, width) << bySeller << width << QStringLiteral("TR-784512");
                QTest::addRow("%s at %d, Persian digits", who, width)
                    << bySeller << width << QStringLiteral("TR-۷۸۴۵۱۲");
            }
    }
    void trackingShowsPersianDigitsWhileTyped() {
        QFETCH(bool, bySeller);
        QFETCH(int, width);
        QFETCH(QString, typed);
        ManualClock clock;
        Recorder recorder;
        OpenSheet open = openPaymentSheet(&recorder, bySeller, 1'250'000, width);
        InstallmentPaymentSheet *sheet = open.sheet;
        typeTracking(sheet, typed);
        // The qualified call reads the text held by QLineEdit itself, which is what the user sees,
        // whichever digits were typed.
        QCOMPARE(sheet->trackingField()->lineEdit()->QLineEdit::text(), QStringLiteral("TR-۷۸۴۵۱۲"));
        // TR-784512 has 9 characters out of the 128 allowed, and the counter uses Persian digits
        // too.
        QCOMPARE(sheet->trackingField()->counterLine()->text(), QStringLiteral("۹/۱۲۸"));
        sheet->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return recorder.drafts.size() == 1; }));
        QCOMPARE(recorder.drafts.first().reference, QStringLiteral("TR-784512"));
    }

    // After a failure the sheet must stay open with everything the user entered, ready to be
    // submitted again without typing it anew.
    void failingSubmitKeepsTheEntries() {
        ManualClock clock;
        Recorder recorder;
        recorder.fails = true;
        OpenSheet open = openPaymentSheet(&recorder);
        InstallmentPaymentSheet *sheet = open.sheet;
        sheet->bankTiles().at(2)->click();
        sheet->methodChips().at(5)->click();
        typeTracking(sheet, QStringLiteral("88"));
        sheet->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return !shownSnackBar(*open.window).isEmpty(); }));
        QCOMPARE(shownSnackBar(*open.window), mutationErrorMessage(OnlineRequiredException()));
        QVERIFY(sheetOpen(*open.window));
        QVERIFY(!sheet->isSubmitting());
        QCOMPARE(sheet->trackingField()->text(), QStringLiteral("88"));
        // Chip 5 is pos and tile 2 is Tejarat, the choices made before the failure.
        QCOMPARE(sheet->method(), PaymentMethod::pos);
        QCOMPARE(sheet->bankCode(), std::optional<QString>(QStringLiteral("tejarat")));
        // The message stands above the sheet, and the sheet can be dismissed again.
        GlassSnackBar *bar = OverlayHost::of(open.window.get())->currentSnackBar();
        GlassModalRoute *route = OverlayHost::of(open.window.get())->topRoute();
        // Qt keeps child widgets in stacking order, the topmost last. A higher index therefore
        // means that the message is drawn above the modal route and not hidden behind it.
        QVERIFY(open.window->children().indexOf(bar) > open.window->children().indexOf(route));
        QVERIFY(route->isDismissible());
        // The user may submit again.
        recorder.fails = false;
        sheet->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return !sheetOpen(*open.window); }));
        // The failed attempt and the repeated one: each reached onSubmit once.
        QCOMPARE(recorder.drafts.size(), 2);
    }

    // One tap on the row opens the date picker and then the time picker, so each run has to answer
    // both in that order.
    void paymentTimeIsPickedDateThenTime() {
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 37)));
        Recorder recorder;
        OpenSheet open = openPaymentSheet(&recorder);
        InstallmentPaymentSheet *sheet = open.sheet;
        const QString before = sheet->paidAtRow()->subtitleText()->text();

        // Cancelling the date still opens the time; cancelling both changes nothing.
        sheet->paidAtRow()->click();
        auto *date = awaitSheet<JalaliDatePickerSheet>(*open.window);
        QVERIFY(date);
        // No later than today.
        QCOMPARE(date->selection().range().last, jd(1403, 1, 1));
        date->cancelButton()->click();
        auto *time = awaitSheet<TimePickerSheet>(*open.window);
        QVERIFY(time);
        // The time picker starts from the time currently set on the sheet.
        QCOMPARE(time->selectedTime(), QTime(10, 37));
        time->cancelButton()->click();
        // The first picker must be gone before the row is tapped again, or the next lookup could
        // find the old one.
        QVERIFY(processEventsUntil([&] { return openSheet<TimePickerSheet>(*open.window) == nullptr; }));
        QCOMPARE(sheet->paidAtRow()->subtitleText()->text(), before);

        // A date and a time.
        sheet->paidAtRow()->click();
        date = awaitSheet<JalaliDatePickerSheet>(*open.window);
        date->yearWheel()->setValue(date->yearWheel()->value() - 1); // 1402/01/01
        // The day wheel counts from 0, so 4 stands for day 5.
        date->dayWheel()->setValue(4);
        date->confirmButton()->click();
        time = awaitSheet<TimePickerSheet>(*open.window);
        QVERIFY(time);
        // Hours and minutes start at 0, so here the wheel values are the time itself: 8 and 5 give
        // 08:05.
        time->hourWheel()->setValue(8);
        time->minuteWheel()->setValue(5);
        time->confirmButton()->click();
        // The time is answered last, so once it has arrived the date can be checked without
        // waiting.
        QVERIFY(processEventsUntil([&] { return sheet->paidTime() == QTime(8, 5); }));
        QCOMPARE(sheet->paidDate(), jd(1402, 1, 5));
        QCOMPARE(sheet->paidAtRow()->subtitleText()->text(), QStringLiteral("۱۴۰۲/۰۱/۰۵ — ۰۸:۰۵"));
    }

    void textsAreCapped() {
        ManualClock clock;
        Recorder recorder;
        OpenSheet open = openPaymentSheet(&recorder);
        InstallmentPaymentSheet *sheet = open.sheet;
        sheet->trackingField()->lineEdit()->setFocus();
        // A paste that is too long is cut and not refused: of 130 digits the first field keeps
        // 128.
        paste(sheet->trackingField()->lineEdit(), QString(130, QLatin1Char('7')));
        QCOMPARE(sheet->trackingField()->text().size(), 128);
        QCOMPARE(sheet->trackingField()->counterLine()->text(), QStringLiteral("۱۲۸/۱۲۸"));
        // The limit counts characters, not bytes: this letter takes two bytes in UTF-8, yet 512 of
        // the 600 remain. Text set by code is cut as well.
        sheet->noteEditor()->setPlainText(QString(600, QChar(0x0628)));
        QCOMPARE(sheet->noteEditor()->toPlainText().size(), 512);
    }
};

// The class has Q_OBJECT and is defined in this source file, so the .moc include after this line
// must stay.
TESSARO_TEST(InstallmentPaymentSheetTest)
#include "payment_sheet_test.moc"
