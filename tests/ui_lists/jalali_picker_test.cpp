/*
 * Tests the Jalali date picker at three levels: the range of dates on offer, the selection that
 * maps a date to wheel rows, and the sheet with its wheels and buttons. The selection clamps its
 * date to the range on opening and again when a wheel is turned, so the rows and labels follow
 * from date and range together. The sheet turns keys, mouse wheel, drags and clicks into such
 * rows. The last test runs the whole path through the function that opens the sheet and awaits its
 * result.
 */
#include "core/utils/jalali_date_picker.h"
#include "core/utils/number_format.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>

namespace {

// Unwraps the result, so the parts must form a date that exists: 30 Esfand works in a leap year
// only.
JalaliDate jd(int y, int m, int d) { return JalaliDate::fromParts(y, m, d).value(); }

// The picker's sheet on top of `window`.
JalaliDatePickerSheet *openSheet(QWidget &window) {
    // Gives null when no route is open or the top route holds something else, so a test can also
    // ask whether the sheet is there.
    GlassModalRoute *route = OverlayHost::of(&window)->topRoute();
    return route ? qobject_cast<JalaliDatePickerSheet *>(route->content()) : nullptr;
}

// The dates are copied into the coroutine, which lives on until the sheet closes. It runs at once
// up to its first wait, so the sheet can be looked up right after the call.
QCoro::Task<std::optional<JalaliDate>> pick(QWidget *window, JalaliDate initial, std::optional<JalaliDate> first,
                                            std::optional<JalaliDate> last) {
    co_return co_await showJalaliDatePicker(window, initial, first, last);
}

} // namespace

class JalaliPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultRangeNeverRunsOut_data() {
        QTest::addColumn<JalaliDate>("today");
        QTest::addColumn<JalaliDate>("first");
        QTest::addColumn<JalaliDate>("last");
        // The rows follow two rules. The first day is ten years back but no later than 1400/01/01,
        // so 1420/07/01 gives 1400/01/01 and not 1410/07/01. The last day is the later of
        // 1410/12/29 and five years on: 1403 + 5 = 1408 keeps the fixed end, 1408 + 5 = 1413
        // passes it.
        QTest::newRow("ten years back, fixed end") << jd(1403, 6, 15) << jd(1393, 6, 15) << jd(1410, 12, 29);
        QTest::newRow("five years on") << jd(1408, 3, 10) << jd(1398, 3, 10) << jd(1413, 3, 10);
        QTest::newRow("years later") << jd(1420, 7, 1) << jd(1400, 1, 1) << jd(1425, 7, 1);
        QTest::newRow("long ago") << jd(1385, 2, 2) << jd(1375, 2, 2) << jd(1410, 12, 29);
    }
    void defaultRangeNeverRunsOut() {
        QFETCH(JalaliDate, today);
        QFETCH(JalaliDate, first);
        QFETCH(JalaliDate, last);
        const JalaliDateRange range = JalaliDateRange::defaultFor(today);
        QCOMPARE(range.first, first);
        QCOMPARE(range.last, last);
        QVERIFY(range.first <= today && today <= range.last);
    }

    void leapDayShiftsToAnExistingDay() {
        // 1403 is a leap year: its 30 Esfand has no twin five or ten years away.
        QVERIFY(JalaliDate::isLeapYear(1403));
        // Ten years back is 1393, a common year without 30 Esfand, so copying the day number would
        // give a date that does not exist.
        const JalaliDateRange range = JalaliDateRange::defaultFor(jd(1403, 12, 30));
        QVERIFY(range.first.isValid() && range.last.isValid());
        QCOMPARE(range.last.year(), 1410);
        QCOMPARE(range.last.month(), 12);
    }

    void standardRangeReadsTheClock() {
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0))); // 1403/01/01
        QCOMPARE(JalaliDateRange::standard().first, jd(1393, 1, 1));
        QCOMPARE(JalaliDateRange::standard().last, jd(1410, 12, 29));
        // The range is worked out at each call: with the clock in 1410 the end becomes 1410 + 5 =
        // 1415, past the fixed one.
        clock.setNow(QDateTime(QDate(2031, 3, 21), QTime(10, 0))); // 1410/01/01
        QCOMPARE(JalaliDateRange::standard().last, jd(1415, 1, 1));
        // Without bounds the wheels offer the range's years, the last day being its end.
        clock.setNow(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        JalaliPickerSelection selection(jd(1410, 12, 1), JalaliDateRange::of(std::nullopt, std::nullopt));
        // Both ends count: 1410 - 1393 + 1 = 18 years.
        QCOMPARE(selection.yearCount(), 18);
        QCOMPARE(selection.yearLabels().first(), QStringLiteral("۱۳۹۳"));
        QCOMPARE(selection.yearLabels().last(), QStringLiteral("۱۴۱۰"));
        QCOMPARE(selection.lastDay(), 29);
    }

    void initialDateIsClamped_data() {
        QTest::addColumn<JalaliDate>("initial");
        QTest::addColumn<JalaliDate>("opened");
        QTest::newRow("before the range") << jd(1399, 12, 30) << jd(1400, 5, 10);
        QTest::newRow("after the range") << jd(1411, 1, 1) << jd(1405, 2, 20);
        QTest::newRow("inside") << jd(1402, 7, 7) << jd(1402, 7, 7);
        QTest::newRow("first day") << jd(1400, 5, 10) << jd(1400, 5, 10);
        // A default JalaliDate is invalid and opens on the first day of the range, the same as a
        // date before it.
        QTest::newRow("no date") << JalaliDate() << jd(1400, 5, 10);
    }
    void initialDateIsClamped() {
        QFETCH(JalaliDate, initial);
        QFETCH(JalaliDate, opened);
        const JalaliDateRange range{jd(1400, 5, 10), jd(1405, 2, 20)};
        JalaliPickerSelection selection(initial, range);
        QCOMPARE(selection.date(), opened);
        // The wheels stand on the opened date.
        QCOMPARE(selection.yearLabels().at(selection.yearRow()), formatPersianInt(opened.year()));
        // Rows count from 0 within the labels on offer, not within the calendar, so label and row
        // have to come from the same selection. The list of month names starts at 0 too, hence the
        // month minus 1.
        QCOMPARE(selection.monthLabels().at(selection.monthRow()), jalaliMonthNames().at(opened.month() - 1));
        QCOMPARE(selection.dayLabels().at(selection.dayRow()), formatPersianInt(opened.day()));
    }

    void turningTheYearKeepsMonthAndDayInRange() {
        // From 1401/03/31 back to 1400 in the range 1400/05/10..1410/12/29: months 5..12, so
        // the month becomes Mordad; its days run 10..31, so day 31 stays.
        JalaliPickerSelection selection(jd(1401, 3, 31), {jd(1400, 5, 10), jd(1410, 12, 29)});
        QCOMPARE(selection.monthLabels().size(), 12);
        selection.selectYearRow(0);
        QCOMPARE(selection.date(), jd(1400, 5, 31));
        QCOMPARE(selection.firstMonth(), 5);
        QCOMPARE(selection.monthLabels().first(), QStringLiteral("مرداد"));
        QCOMPARE(selection.monthLabels().size(), 8);
        // Rows are offsets from the first value on offer: month 5 of 5..12 is row 0, and below,
        // day 31 of 10..31 is row 31 - 10 = 21.
        QCOMPARE(selection.monthRow(), 0);
        QCOMPARE(selection.firstDay(), 10);
        QCOMPARE(selection.dayLabels().first(), QStringLiteral("۱۰"));
        QCOMPARE(selection.dayLabels().last(), QStringLiteral("۳۱"));
        QCOMPARE(selection.dayRow(), 21);
        // Back to 1401 the whole year is offered again and the date stays.
        selection.selectYearRow(1);
        // The month is not put back to 3: the move to 5 has become the selection, and with months
        // 1..12 on offer month 5 is row 4.
        QCOMPARE(selection.date(), jd(1401, 5, 31));
        QCOMPARE(selection.monthRow(), 4);
    }

    void turningTheMonthClampsTheDay_data() {
        QTest::addColumn<JalaliDate>("start");
        QTest::addColumn<int>("month");
        QTest::addColumn<JalaliDate>("result");
        QTest::newRow("31 Shahrivar to Mehr") << jd(1402, 6, 31) << 7 << jd(1402, 7, 30);
        QTest::newRow("to Esfand of a common year") << jd(1402, 6, 31) << 12 << jd(1402, 12, 29);
        QTest::newRow("to Esfand of a leap year") << jd(1403, 6, 31) << 12 << jd(1403, 12, 30);
        QTest::newRow("a short day stays") << jd(1402, 6, 15) << 12 << jd(1402, 12, 15);
    }
    void turningTheMonthClampsTheDay() {
        QFETCH(JalaliDate, start);
        QFETCH(int, month);
        QFETCH(JalaliDate, result);
        JalaliPickerSelection selection(start, {jd(1400, 1, 1), jd(1410, 12, 29)});
        // A row is the month number minus the first month on offer, here 1, so Mehr is row 7 - 1 =
        // 6.
        selection.selectMonthRow(month - selection.firstMonth());
        QCOMPARE(selection.date(), result);
        // The day wheel lists the new month's days only.
        QCOMPARE(selection.dayLabels().size(), JalaliDate::monthLength(start.year(), selection.month()));
    }

    void rangeWithinOneYear() {
        JalaliPickerSelection selection(jd(1402, 1, 1), {jd(1402, 3, 5), jd(1402, 9, 20)});
        QCOMPARE(selection.date(), jd(1402, 3, 5));
        QCOMPARE(selection.yearCount(), 1);
        QCOMPARE(selection.monthLabels().first(), QStringLiteral("خرداد"));
        QCOMPARE(selection.monthLabels().last(), QStringLiteral("آذر"));
        QCOMPARE(selection.dayLabels().first(), QStringLiteral("۵"));
        selection.selectMonthRow(6); // Azar: days 1..20
        // Months 3..9 are on offer, so row 6 is month 3 + 6 = 9. Day 5 lies within 1..20 and
        // stays, though it has moved from row 0 to row 4.
        QCOMPARE(selection.date(), jd(1402, 9, 5));
        QCOMPARE(selection.dayLabels().size(), 20);
        selection.selectDayRow(40); // beyond the last row
        QCOMPARE(selection.date(), jd(1402, 9, 20));
    }

    void lastBoundBeforeTheFirstGivesOneDay() {
        // The first bound wins when the two are the wrong way round: both ends become 1405/01/01,
        // and the start date 1404/04/04 is clamped to that one day.
        const JalaliDateRange range = JalaliDateRange::of(jd(1405, 1, 1), jd(1403, 1, 1));
        QCOMPARE(range.first, jd(1405, 1, 1));
        QCOMPARE(range.last, jd(1405, 1, 1));
        JalaliPickerSelection selection(jd(1404, 4, 4), range);
        QCOMPARE(selection.yearCount(), 1);
        QCOMPARE(selection.dayLabels().size(), 1);
    }

    void sheetLaysOutRightToLeft() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(420, 700);
        auto *sheet = new JalaliDatePickerSheet(jd(1402, 6, 31), {jd(1400, 1, 1), jd(1410, 12, 29)}, &window);
        sheet->resize(420, sheet->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(sheet->titleText()->text(), QStringLiteral("انتخاب تاریخ شمسی"));
        QCOMPARE(sheet->layout()->contentsMargins(), QMargins(16, 12, 16, 32));
        // Day at the right, year at the left, three equal wheels 200 high.
        QVERIFY(sheet->dayWheel()->x() > sheet->monthWheel()->x());
        QVERIFY(sheet->monthWheel()->x() > sheet->yearWheel()->x());
        QCOMPARE(sheet->dayWheel()->width(), sheet->yearWheel()->width());
        QCOMPARE(sheet->monthWheel()->height(), 200);
        // Cancel at the right, confirm at the left, of equal width 12 apart.
        QCOMPARE(sheet->cancelButton()->text(), QStringLiteral("انصراف"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("تأیید"));
        QVERIFY(sheet->cancelButton()->x() > sheet->confirmButton()->x());
        QCOMPARE(sheet->cancelButton()->width(), sheet->confirmButton()->width());
        // QRect::right() is x + width - 1, so one more pixel is taken off to get the real gap. A
        // confirm button at x 16 and 188 wide has right() 203; with cancel at 216 the gap is 216 -
        // 203 - 1 = 12.
        QCOMPARE(sheet->cancelButton()->x() - sheet->confirmButton()->geometry().right() - 1, 12);

        // The wheels show the selection under their bands.
        QCOMPARE(sheet->dayWheel()->selectedLabel(), QStringLiteral("۳۱"));
        QCOMPARE(sheet->monthWheel()->selectedLabel(), QStringLiteral("شهریور"));
        QCOMPARE(sheet->yearWheel()->selectedLabel(), QStringLiteral("۱۴۰۲"));

        // Tab follows the reading order: day, month, year, cancel, confirm.
        window.activateWindow();
        // focusWidget() gives null unless a window of the application is active, so the walk by
        // Tab cannot start before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        sheet->dayWheel()->setFocus();
        // The list starts with the focused wheel, and four Tab presses add one widget each. The
        // key goes to whichever widget holds the focus by then.
        QList<QWidget *> order{QApplication::focusWidget()};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget());
        }
        QCOMPARE(order, (QList<QWidget *>{sheet->dayWheel(), sheet->monthWheel(), sheet->yearWheel(),
                                          sheet->cancelButton(), sheet->confirmButton()}));
        QCOMPARE(sheet->dayWheel()->accessibleName(), S::dayWheel);
    }

    void wheelsTurnByKeysMouseWheelAndDrag() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *sheet = new JalaliDatePickerSheet(jd(1402, 6, 31), {jd(1400, 1, 1), jd(1410, 12, 29)}, &window);
        window.resize(420, 420);
        sheet->resize(420, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Down moves the month wheel to the next row; the day follows the shorter month.
        QTest::keyClick(sheet->monthWheel(), Qt::Key_Down);
        QCOMPARE(sheet->selectedDate(), jd(1402, 7, 30));
        QCOMPARE(sheet->dayWheel()->labels().size(), 30);
        QCOMPARE(sheet->dayWheel()->selectedLabel(), QStringLiteral("۳۰"));
        QTest::keyClick(sheet->monthWheel(), Qt::Key_Up);
        // Day 31 became 30 in the shorter month and stays 30 on the way back: the earlier day is
        // not remembered.
        QCOMPARE(sheet->selectedDate(), jd(1402, 6, 30));

        // One notch of the mouse wheel towards the user shows the next year.
        JalaliWheel *year = sheet->yearWheel();
        const QPointF centre(year->width() / 2.0, year->height() / 2.0);
        // Qt reports wheel turns in eighths of a degree, 120 for one usual notch; a negative y
        // means turned towards the user.
        QWheelEvent down(centre, year->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(year, &down);
        QCOMPARE(sheet->selectedDate(), jd(1403, 6, 30));

        // Home goes to the first day; dragging up by two rows moves two days on; a click
        // selects the row under the pointer.
        JalaliWheel *day = sheet->dayWheel();
        QTest::keyClick(day, Qt::Key_Home);
        QCOMPARE(sheet->selectedDate(), jd(1403, 6, 1));
        const QPoint middle(day->width() / 2, day->height() / 2);
        // A row is 40 pixels high, so a drag of 80 pixels up makes two rows, and the day goes from
        // 1 to 3.
        QTest::mousePress(day, Qt::LeftButton, {}, middle);
        QTest::mouseMove(day, middle - QPoint(0, 40));
        QTest::mouseMove(day, middle - QPoint(0, 80));
        QTest::mouseRelease(day, Qt::LeftButton, {}, middle - QPoint(0, 80));
        QCOMPARE(sheet->selectedDate(), jd(1403, 6, 3));
        // The middle row is the selected one: 40 pixels below it is one row later, day 3 to 4, and
        // 80 above it is two rows earlier, day 4 to 2.
        QTest::mouseClick(day, Qt::LeftButton, {}, middle + QPoint(0, 40));
        QCOMPARE(sheet->selectedDate(), jd(1403, 6, 4));
        QTest::mouseClick(day, Qt::LeftButton, {}, middle - QPoint(0, 80));
        QCOMPARE(sheet->selectedDate(), jd(1403, 6, 2));
    }

    void showPickerResults() {
        // Open bounds are filled from the clock, so a fixed time keeps 1402/02/02 inside the range
        // on whatever day the test runs.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        QWidget window;
        window.resize(420, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Cancel yields nothing.
        auto cancelled = pick(&window, jd(1402, 2, 2), std::nullopt, std::nullopt);
        QVERIFY(openSheet(window));
        QCOMPARE(OverlayHost::of(&window)->topRoute()->kind(), GlassModalRoute::Kind::Sheet);
        openSheet(window)->cancelButton()->click();
        // An empty optional, not an invalid date, stands for no choice; the caller can tell it
        // from a confirmed day.
        QCOMPARE(awaitTask(std::move(cancelled)), std::optional<JalaliDate>());

        // Dismissing the sheet (Escape) yields nothing either.
        auto dismissed = pick(&window, jd(1402, 2, 2), std::nullopt, std::nullopt);
        QVERIFY(OverlayHost::of(&window)->dismissTop());
        QCOMPARE(awaitTask(std::move(dismissed)), std::optional<JalaliDate>());

        // Confirm yields the date turned to; an initial date after the range opens on its end.
        auto confirmed = pick(&window, jd(1409, 1, 1), jd(1401, 1, 1), jd(1405, 6, 15));
        JalaliDatePickerSheet *sheet = openSheet(window);
        QVERIFY(sheet);
        QCOMPARE(sheet->selectedDate(), jd(1405, 6, 15));
        // The years on offer are 1401..1405, so row 2 is 1403. Month 6 and day 15 exist in that
        // year and stay.
        sheet->yearWheel()->setValue(2);
        sheet->confirmButton()->click();
        QCOMPARE(awaitTask(std::move(confirmed)), std::optional<JalaliDate>(jd(1403, 6, 15)));
        QVERIFY(!OverlayHost::of(&window)->topRoute());
    }
};

TESSARO_TEST(JalaliPickerTest)
#include "jalali_picker_test.moc"
