/*
 * Drives an InstallmentScheduleEditor through its fields and buttons and checks the amounts, due
 * dates, texts and validation messages that follow. Most tests start from optionsFor, put the
 * editor in an active host window, change it with typeInto or clicks, and read it back with
 * rowAmounts. Tests that only need the calculated rows build the editor on the stack without a
 * window. Each test makes its own editor, so no state passes from one to the next. The expected
 * figures are exact, because rounding must leave the rows adding up to the total.
 */
#include "payment_test_kit.h"

#include "core/utils/number_format.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

using Amounts = QList<qint64>;

// The first date is the 15th, a day that exists in each Jalali month, so the due dates are not
// shortened unless a test picks another date. A total of 0 stands for a principal that is not
// known yet.
InstallmentScheduleEditor::Options optionsFor(qint64 total, int count = 3, bool enabled = true) {
    InstallmentScheduleEditor::Options o;
    o.enabled = enabled;
    o.initialCount = count;
    o.firstDate = jd(1403, 1, 15);
    o.totalToman = total;
    return o;
}

// An empty amount field reads as 0 here, so a test that must tell an empty field from a typed zero
// also looks at the field's text.
Amounts rowAmounts(const InstallmentScheduleEditor &editor) {
    Amounts amounts;
    for (int i = 0; i < editor.rowCount(); ++i) amounts.append(editor.rowAmount(i));
    return amounts;
}

// Types into a field as the user would (the change passes the field's formatters).
void typeInto(AppTextField *field, const QString &text) {
    // Selecting everything first lets a single Backspace clear the field whatever it held. With an
    // empty text the helper therefore just empties the field, which the validation rows rely on.
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    typeText(field->lineEdit(), text);
}

} // namespace

// QTest runs the private slots one by one. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending runs once for each row of it.
class InstallmentScheduleEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evenSplit_data() {
        // The type streamed into a row must be the column's exact type, which is checked at run
        // time. That is why the totals are wrapped in qint64 while the plain int counts are not.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<Amounts>("rows");
        // The division is rounded down and the last row takes the remainder: 3 times 333,333 is
        // 999,999, so the third row gets 1 more.
        QTest::newRow("a million over three") << qint64(1'000'000) << 3 << Amounts{333'333, 333'333, 333'334};
        QTest::newRow("a hundred over three") << qint64(100) << 3 << Amounts{33, 33, 34};
        QTest::newRow("even") << qint64(900) << 3 << Amounts{300, 300, 300};
        // Without a principal the rows stand, their amounts empty.
        QTest::newRow("no principal") << qint64(0) << 3 << Amounts{0, 0, 0};
    }
    void evenSplit() {
        QFETCH(qint64, total);
        QFETCH(int, count);
        QFETCH(Amounts, rows);
        InstallmentScheduleEditor editor(optionsFor(total, count));
        // The amounts are compared as a whole list, so a wrong number of rows fails here too.
        QCOMPARE(rowAmounts(editor), rows);
        // Each row falls one Jalali month after the one before.
        for (int i = 0; i < editor.rowCount(); ++i) QCOMPARE(editor.rowDueDate(i), jd(1403, 1 + i, 15));
        QCOMPARE(editor.rowCount(), count);
        // Reading the amounts as 0 is not enough for this case: the fields must hold no text at
        // all, not a typed zero.
        if (total < 1)
            for (int i = 0; i < editor.rowCount(); ++i) QCOMPARE(editor.rowAmountField(i)->text(), QString());
        if (total >= 1) {
            // The rounded rows must add up to the total again, otherwise validate would reject a
            // schedule that the editor made by itself.
            QCOMPARE(editor.enteredTotalToman(), total);
            QCOMPARE(editor.validate(total), std::nullopt);
            // The amounts are plain ASCII digits in their fields.
            QCOMPARE(editor.rowAmountField(0)->text(), QString::number(rows.first()));
        }
    }

    void switchingOnWithoutPrincipalShowsEmptyRows() {
        bool reported = false;
        auto options = optionsFor(0, 3, false);
        options.onEnabledChanged = [&reported](bool on) { reported = on; };
        // The host takes the editor over and deletes it at the end of the test, so the editor
        // lives on the heap and the reference must not be used after the host is gone.
        auto &editor = *new InstallmentScheduleEditor(options); // owned by the host
        auto host = activeHost(&editor);
        // The panel's visibility means something only inside a shown window, which is why this
        // test needs the host.
        QVERIFY(!editor.panel()->isVisible());
        editor.enableSwitch()->click();
        QVERIFY(reported);
        QVERIFY(editor.isScheduleEnabled());
        QVERIFY(editor.panel()->isVisible());
        QCOMPARE(editor.rowCount(), 3);
        QCOMPARE(editor.rowAmountField(2)->text(), QString());
        // A total that arrives fills them; one that goes back to 0 empties them again.
        auto withTotal = editor.options();
        // Only the total differs from the options now in use, so the refilled rows can be put down
        // to that one change: 900 over three gives 300 each.
        withTotal.totalToman = 900;
        editor.updateOptions(withTotal);
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators between the macro's arguments.
        QCOMPARE(rowAmounts(editor), (Amounts{300, 300, 300}));
        withTotal.totalToman = 0;
        editor.updateOptions(withTotal);
        QCOMPARE(editor.rowAmountField(0)->text(), QString());
        // Switched off, nothing is built or checked, whatever the rows hold.
        InstallmentScheduleEditor off(optionsFor(1'000'000, 3, false));
        QCOMPARE(off.rowCount(), 3);
        // The three rows exist and add up to 1,000,000, yet the schedule is empty and even a total
        // of 5 passes, because a switched-off editor has nothing to check.
        QVERIFY(off.buildSchedule().isEmpty());
        QCOMPARE(off.validate(5), std::nullopt);
    }

    void interestExample() {
        // 1,200,000 at 24 % a year (2 % a month) over 12 installments.
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'200'000, 12)); // owned by the host
        auto host = activeHost(&editor);
        typeInto(editor.rateField(), QStringLiteral("24"));
        // The yearly rate is divided by twelve, not compounded: 24 / 100 / 12 = 0.02.
        QCOMPARE(editor.monthlyRate(), 0.02);
        // The installment is P * r * (1 + r)^n / ((1 + r)^n - 1), with P = 1,200,000, r = 0.02 and
        // n = 12. It stays unrounded here, and the tolerance holds it to two decimals.
        QVERIFY(qAbs(editor.calcEmi(12, 1'200'000) - 113'471.52) < 0.005);
        // The total comes from the unrounded installment: 12 * 113,471.52 is about 1,361,658.2.
        // Multiplying the rounded-down 113,471 would give 1,361,652 and lose 6.
        QCOMPARE(editor.expectedScheduleTotal(), qint64(1'361'658));
        QCOMPARE(editor.interestTotalToman(), qint64(161'658));
        // With parentheses this makes eleven equal entries; braces would make a list of two
        // numbers. The last row closes the gap: 1,361,658 - 11 * 113,471 = 113,477.
        Amounts expected(11, 113'471);
        expected.append(113'477);
        QCOMPARE(rowAmounts(editor), expected);
        // validate is given the principal, although the rows add up to the larger payable total.
        // The editor adds the interest itself before it compares.
        QCOMPARE(editor.validate(1'200'000), std::nullopt);

        QVERIFY(editor.interestSummary()->isVisible());
        const QList<StyledText *> values = editor.summaryValues();
        // The summary values come in a fixed order: one installment, the principal, the interest
        // and the total payable, which is set in bold.
        QCOMPARE(values.at(0)->text(), PaymentTexts::amountInToman(113'471));
        QCOMPARE(values.at(1)->text(), PaymentTexts::amountInToman(1'200'000));
        QCOMPARE(values.at(2)->text(), PaymentTexts::amountInToman(161'658));
        QCOMPARE(values.at(3)->text(), PaymentTexts::amountInToman(1'361'658));
        QCOMPARE(values.at(3)->textStyle().weight, 700);
        QCOMPARE(editor.sumLine()->text(), PaymentTexts::scheduleSum(1'361'658, 1'361'658));
        QCOMPARE(editor.sumLine()->textStyle().color.rgba(), InstallmentScheduleEditor::kSumMatches);

        // 2 % a month is the same rate.
        editor.monthlyChip()->click();
        QVERIFY(editor.isMonthly());
        // Changing the period does not convert the typed number. The 24 in the field now counts as
        // 24 % a month until another rate is typed.
        QCOMPARE(editor.monthlyRate(), 0.24);
        typeInto(editor.rateField(), QStringLiteral("۲"));
        // The Persian digit is turned into its ASCII form on the way in, so the stored text can be
        // read as a number directly.
        QCOMPARE(editor.rateField()->text(), QStringLiteral("2"));
        QCOMPARE(editor.expectedScheduleTotal(), qint64(1'361'658));

        // "توزیع مساوی" drops the interest: the principal is split and the summary goes.
        editor.distributeButton()->click();
        // Clearing the rate is what brings the expected total back to the principal; 1,200,000
        // over 12 rows is 100,000 each.
        QCOMPARE(editor.rateField()->text(), QString());
        QCOMPARE(editor.expectedScheduleTotal(), qint64(1'200'000));
        QCOMPARE(rowAmounts(editor), Amounts(12, 100'000));
        QVERIFY(!editor.interestSummary()->isVisible());
    }

    // A rate with a fraction reads with the Persian decimal sign, typed either way.
    void aDecimalRateShowsThePersianDecimalSign_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("Latin point") << QStringLiteral("2.5");
        QTest::newRow("Persian sign") << QStringLiteral("۲٫۵");
    }
    void aDecimalRateShowsThePersianDecimalSign() {
        QFETCH(QString, typed);
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'000'000, 3)); // owned by the host
        auto host = activeHost(&editor);
        typeInto(editor.rateField(), typed);
        // The field keeps two forms: text() holds ASCII digits and a point for calculation, while
        // displayText() holds the Persian form that the user sees.
        QCOMPARE(editor.rateField()->text(), QStringLiteral("2.5"));
        QCOMPARE(editor.rateField()->lineEdit()->displayText(), QStringLiteral("۲٫۵"));
        QCOMPARE(editor.interestRatePercent(), 2.5);
        QCOMPARE(editor.rateField()->lineEdit()->placeholderText(), QStringLiteral("۰"));
    }

    void unreadableRateCountsAsNoInterest() {
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'000'000, 3)); // owned by the host
        auto host = activeHost(&editor);
        // Digits and points pass the field one at a time, so a text with two points can be typed
        // although it is no number. It must then count as a rate of 0 and leave the principal as
        // the total.
        typeInto(editor.rateField(), QStringLiteral("1.2.3"));
        QCOMPARE(editor.interestRatePercent(), 0.0);
        QCOMPARE(editor.expectedScheduleTotal(), qint64(1'000'000));
        QVERIFY(!editor.interestSummary()->isVisible());
        // Letters never reach the field.
        typeInto(editor.rateField(), QStringLiteral("a5b"));
        QCOMPARE(editor.rateField()->text(), QStringLiteral("5"));
    }

    void validateTexts_data() {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("firstAmount");
        QTest::addColumn<QString>("message");
        // 333,332 + 333,333 + 333,334 = 999,999, one short of the total, so the sum message
        // applies.
        QTest::newRow("one short, no interest")
            << QString() << QStringLiteral("333332")
            << QStringLiteral("جمع اقساط (۹۹۹٬۹۹۹) با مبلغ کل (۱٬۰۰۰٬۰۰۰) برابر نیست");
        QTest::newRow("emptied amount") << QString() << QString() << QStringLiteral("مبلغ هر قسط را وارد کنید");
        // Twenty digits exceed the largest qint64, 9,223,372,036,854,775,807. Such an amount is
        // treated like a missing one, with the same message as the emptied field.
        QTest::newRow("more digits than 64 bits")
            << QString() << QStringLiteral("99999999999999999999") << QStringLiteral("مبلغ هر قسط را وارد کنید");
        // With interest the rows are compared with the total payable.
        QTest::newRow("principal with interest") << QStringLiteral("12") << QStringLiteral("333333")
                                                 << PaymentTexts::sumDiffersFromPayable(1'000'000, 1'020'066);
    }
    void validateTexts() {
        QFETCH(QString, rate);
        QFETCH(QString, firstAmount);
        QFETCH(QString, message);
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'000'000, 3)); // owned by the host
        auto host = activeHost(&editor);
        if (!rate.isEmpty()) {
            // The rate must be typed before the amounts, because a new rate spreads the payable
            // total over the rows again and would overwrite them.
            typeInto(editor.rateField(), rate);
            // Put the principal back in the rows by hand.
            typeInto(editor.rowAmountField(1), QStringLiteral("333333"));
            typeInto(editor.rowAmountField(2), QStringLiteral("333334"));
        }
        typeInto(editor.rowAmountField(0), firstAmount);
        QCOMPARE(editor.validate(1'000'000), std::optional<QString>(message));
    }

    void sumLineFollowsTyping() {
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'000'000, 3)); // owned by the host
        auto host = activeHost(&editor);
        typeInto(editor.rowAmountField(2), QStringLiteral("۳۳۳۳۳۳"));
        QCOMPARE(editor.rowAmountField(2)->text(), QStringLiteral("333333"));
        // Only the typed row changes, the other two keep their share: 333,333 * 3 = 999,999. The
        // line turns to the differing colour at once, without a call to validate.
        QCOMPARE(editor.enteredTotalToman(), qint64(999'999));
        QCOMPARE(editor.sumLine()->text(), QStringLiteral("جمع اقساط: ۹۹۹٬۹۹۹ / ۱٬۰۰۰٬۰۰۰ تومان"));
        QCOMPARE(editor.sumLine()->textStyle().color.rgba(), InstallmentScheduleEditor::kSumDiffers);
        // Building does not depend on a matching sum: the schedule carries the rows as they stand,
        // so the caller has to validate first.
        const QList<InstallmentScheduleSeed> schedule = editor.buildSchedule();
        QCOMPARE(schedule.size(), 3);
        QCOMPARE(schedule.at(2), (InstallmentScheduleSeed{333'333, jd(1403, 3, 15)}));
    }

    void countStaysInRange() {
        auto &editor = *new InstallmentScheduleEditor(optionsFor(3600, 2)); // owned by the host
        auto host = activeHost(&editor);
        // Two installments are the lower limit, so the editor starts with the decrease button
        // disabled.
        QVERIFY(!editor.decreaseButton()->isEnabled());
        QCOMPARE(editor.decreaseButton()->toolTip(), PaymentTexts::decreaseCount);
        QCOMPARE(editor.countText()->text(), QStringLiteral("۲"));
        // Changing the count spreads the total again and drops hand edits.
        typeInto(editor.rowAmountField(0), QStringLiteral("1"));
        editor.increaseButton()->click();
        QCOMPARE(editor.count(), 3);
        QCOMPARE(rowAmounts(editor), (Amounts{1200, 1200, 1200}));
        // From 3 it takes 33 clicks to reach the limit of 36; the remaining 7 land on a disabled
        // button and change nothing. Each row then holds 3600 / 36 = 100.
        for (int i = 0; i < 40; ++i) editor.increaseButton()->click();
        QCOMPARE(editor.count(), 36);
        QVERIFY(!editor.increaseButton()->isEnabled());
        QCOMPARE(editor.rowCount(), 36);
        QCOMPARE(editor.rowAmount(35), qint64(100));

        // Initial counts outside the range are brought to the nearest limit instead of being
        // refused: 40 becomes 36 and 0 becomes 2.
        InstallmentScheduleEditor clamped(optionsFor(3600, 40));
        QCOMPARE(clamped.count(), 36);
        InstallmentScheduleEditor low(optionsFor(3600, 0));
        QCOMPARE(low.count(), 2);
    }

    void initialRowsAreKept() {
        auto options = optionsFor(4000, 3);
        QList<InstallmentScheduleSeed> seeds;
        // The first date is the 31st of a 31-day month and the next month has 30 days, so the
        // second seed falls on 1402/7/30.
        for (int i = 0; i < 40; ++i) seeds.append({100, installmentDueDate(jd(1402, 6, 31), i)});
        options.initialRows = seeds;
        InstallmentScheduleEditor editor(options);
        // More than 36 rows: the count shows 36 while every row stays.
        QCOMPARE(editor.count(), 36);
        QCOMPARE(editor.rowCount(), 40);
        QCOMPARE(editor.firstDate(), jd(1402, 6, 31));
        QCOMPARE(editor.rowDueDate(0), jd(1402, 6, 31));
        QCOMPARE(editor.rowDueDate(1), jd(1402, 7, 30));
        // The given rows win over the initial count of 3 and come back unchanged, including the
        // four beyond the limit.
        QCOMPARE(editor.buildSchedule(), seeds);
    }

    void newFirstDateKeepsAmounts() {
        auto &editor = *new InstallmentScheduleEditor(optionsFor(1'000'000, 3)); // owned by the host
        auto host = activeHost(&editor);
        typeInto(editor.rowAmountField(0), QStringLiteral("5"));
        editor.firstDateRow()->click();
        // The sheet is looked up without waiting, so the click has to open it before it returns.
        JalaliDatePickerSheet *picker = openSheet<JalaliDatePickerSheet>(*host);
        QVERIFY(picker);
        QCOMPARE(picker->selectedDate(), jd(1403, 1, 15));
        // Wheel values count from 0: 5 is the sixth month and 30 is the 31st day.
        picker->monthWheel()->setValue(5); // Shahrivar
        picker->dayWheel()->setValue(30);  // the 31st
        picker->confirmButton()->click();
        // The chosen date reaches the editor only after the sheet has answered, so events are
        // processed until it arrives.
        QVERIFY(processEventsUntil([&] { return editor.firstDate() == jd(1403, 6, 31); }));
        // Later dates are clamped to each month's length; the amounts stay.
        QCOMPARE(editor.rowDueDate(1), jd(1403, 7, 30));
        QCOMPARE(editor.rowDueDate(2), jd(1403, 8, 30));
        QCOMPARE(editor.firstDateRow()->subtitleText()->text(), formatJalali(jd(1403, 6, 31)));
        QCOMPARE(rowAmounts(editor), (Amounts{5, 333'333, 333'334}));

        // A row's own date changes that row alone.
        editor.rowDateButton(1)->click();
        picker = openSheet<JalaliDatePickerSheet>(*host);
        QVERIFY(picker);
        // The picker opened on the row's own month, so day index 0 gives 1403/7/1. Row 2 must not
        // move with it.
        picker->dayWheel()->setValue(0);
        picker->confirmButton()->click();
        QVERIFY(processEventsUntil([&] { return editor.rowDueDate(1) == jd(1403, 7, 1); }));
        QCOMPARE(editor.rowDueDate(2), jd(1403, 8, 30));
    }

    void holdingFormPassesNewValues() {
        InstallmentScheduleEditor editor(optionsFor(900, 3));
        // A new principal spreads again.
        editor.updateOptions(optionsFor(1200, 3));
        QCOMPARE(rowAmounts(editor), (Amounts{400, 400, 400}));
        // A principal that drops below 1 keeps the rows with empty amounts.
        editor.updateOptions(optionsFor(0, 3));
        QCOMPARE(rowAmounts(editor), (Amounts{0, 0, 0}));
        // A new first date moves the dates.
        auto moved = optionsFor(0, 3);
        // The total stays 0 in this step, so the first date is the only change. Two months after
        // 1404/2/1 the last row falls on 1404/4/1.
        moved.firstDate = jd(1404, 2, 1);
        editor.updateOptions(moved);
        QCOMPARE(editor.rowDueDate(2), jd(1404, 4, 1));
    }
};

// The test class is declared in a .cpp file, so the code that moc generates for Q_OBJECT has to be
// included at the end, after the class is complete.
TESSARO_TEST(InstallmentScheduleEditorTest)
#include "schedule_editor_test.moc"
