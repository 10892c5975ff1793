/*
 * Drives the phone field, the general text field and the one-time-code row as a user would, with
 * keys, pastes, clicks and accessibility calls, and checks what they show, hold and report. The
 * thread through most tests is that an editor can show one string while its field holds another:
 * Persian digits, perhaps grouped, on screen and plain ASCII digits as the value. Callbacks append
 * to local lists or counters, so that a missing, doubled or unwanted report shows up as a wrong
 * count. Each interactive test first puts its widget in a host made by activeHost(), because
 * typing and focus checks need an active window.
 */
#include "control_test_kit.h"

#include "core/errors/error_texts.h"
#include "core/validation/text_input_formatters.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QAccessible>
#include <QTest>

class TextFieldsTest : public QObject {
    Q_OBJECT

    // An OTP row in an active window, counting what it reports.
    struct OtpFixture {
        // One entry per completed code, so a code reported twice shows as a second entry.
        QStringList completed;
        // The whole code after each edit, not just the digit that was added.
        QStringList changed;
        OtpInputRow *row = nullptr;
        // Declared last and so destroyed first, while the lists the row's callbacks append to
        // still exist.
        std::unique_ptr<QWidget> host;

        OtpFixture() {
            // Both callbacks capture the fixture's address, so a fixture must stay where it was
            // constructed. The tests keep it as a local variable.
            row = new OtpInputRow({.length = 6,
                                   .onCompleted = [this](const QString &code) { completed.append(code); },
                                   .onChanged = [this](const QString &code) { changed.append(code); }});
            host = activeHost(row);
        }
    };

private Q_SLOTS:
    void phoneTurnsTypedPersianDigitsIntoAscii() {
        QStringList changes;
        auto *field = new PhoneTextField(
            {.errorText = {}, .onChanged = [&](const QString &t) { changes.append(t); }, .onSubmitted = {}});
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("۹۱۲۳۴۵۶۷۸۹"));
        QCOMPARE(field->text(), QStringLiteral("9123456789"));
        // Rewriting the text as ASCII must not disturb the caret, which belongs after the tenth
        // digit.
        QCOMPARE(field->lineEdit()->cursorPosition(), 10);
        // Ten keys give ten reports. Turning a typed digit into ASCII must not count as a second
        // change.
        QCOMPARE(changes.size(), 10);
        QCOMPARE(changes.last(), QStringLiteral("9123456789"));
    }

    void phonePasteKeepsTheLocalDigits_data() {
        QTest::addColumn<QString>("pasted");
        // Whatever the prefix, the last ten digits of each row are the local number: the rows have
        // 12, 11, 11 and 14 digits, and the country code or leading zeros fall away at the front.
        QTest::newRow("international") << QStringLiteral("+98 912 345 6789");
        QTest::newRow("national") << QStringLiteral("09123456789");
        QTest::newRow("national in Persian digits") << QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹");
        QTest::newRow("0098") << QStringLiteral("00989123456789");
    }
    void phonePasteKeepsTheLocalDigits() {
        QFETCH(QString, pasted);
        auto *field = new PhoneTextField;
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        paste(field->lineEdit(), pasted);
        QCOMPARE(field->text(), QStringLiteral("9123456789"));
        QCOMPARE(field->lineEdit()->cursorPosition(), 10);
    }

    void phoneRefusesAnEleventhDigit() {
        int changes = 0;
        auto *field =
            new PhoneTextField({.errorText = {}, .onChanged = [&](const QString &) { ++changes; }, .onSubmitted = {}});
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("9123456789"));
        // The ten accepted keys have been counted by now. Starting again from zero leaves only
        // what the refused keys might report.
        changes = 0;
        QTest::keyClick(field->lineEdit(), Qt::Key_5);
        QCOMPARE(field->text(), QStringLiteral("9123456789"));
        // Also when typed in the middle of the number.
        field->lineEdit()->setCursorPosition(4);
        // With the caret after the fourth digit, an accepted 1 would push the last digit out. The
        // key has to be refused as a whole instead, leaving the number unchanged.
        QTest::keyClick(field->lineEdit(), Qt::Key_1);
        QCOMPARE(field->text(), QStringLiteral("9123456789"));
        // A refused key is no change, so neither attempt may reach onChanged.
        QCOMPARE(changes, 0);
        // A longer paste over the whole number keeps the last ten of its digits.
        field->lineEdit()->selectAll();
        // Twelve digits replace the selected ten, and the first two, 1 and 2, are dropped. A paste
        // is trimmed at the front where a single key in a full field is refused.
        paste(field->lineEdit(), QStringLiteral("123456789012"));
        QCOMPARE(field->text(), QStringLiteral("3456789012"));
    }

    void phoneKeepsTheCaretOfAnAcceptedEdit() {
        auto *field = new PhoneTextField;
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("912345678"));
        field->lineEdit()->setCursorPosition(3);
        // The 0 goes between 912 and 345678, so the caret belongs at 4, just after it. A field
        // that simply set its text again would leave the caret at the end, at 10.
        QTest::keyClick(field->lineEdit(), Qt::Key_0);
        QCOMPARE(field->text(), QStringLiteral("9120345678"));
        QCOMPARE(field->lineEdit()->cursorPosition(), 4);
    }

    // The phone shows what it holds in Persian digits; its value stays ASCII.
    void phoneShowsPersianDigits() {
        auto *field = new PhoneTextField;
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("9123"));
        // QLineEdit::text() is not virtual, so calling it through a QLineEdit pointer reads the
        // string really on display, while the field's text() gives the value.
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), QStringLiteral("۹۱۲۳"));
        QCOMPARE(field->text(), QStringLiteral("9123"));
        // Text set by the program has to go through the same conversion for display as typed text.
        field->setText(QStringLiteral("9123456789"));
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), QStringLiteral("۹۱۲۳۴۵۶۷۸۹"));
    }

    // An amount typed in either digit system shows in Persian digits grouped in threes and
    // holds the same ASCII value.
    void amountShowsPersianGroupsAsTyped_data() {
        QTest::addColumn<QString>("typed");
        // The three rows look alike in meaning but use different characters: Persian and
        // Arabic-Indic digits have separate Unicode code points, even where their shapes match.
        QTest::newRow("ASCII digits") << QStringLiteral("1234567");
        QTest::newRow("Persian digits") << QStringLiteral("۱۲۳۴۵۶۷");
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤٥٦٧");
    }
    void amountShowsPersianGroupsAsTyped() {
        QFETCH(QString, typed);
        QStringList changes;
        auto *field = new AppTextField({.labelText = QStringLiteral("مبلغ"),
                                        .onChanged = [&](const QString &t) { changes.append(t); },
                                        .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
                                        .digitDisplay = DigitDisplay::persianGrouped});
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), typed);
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), QStringLiteral("۱٬۲۳۴٬۵۶۷"));
        QCOMPARE(field->text(), QStringLiteral("1234567"));
        // One report per digit typed. The separators that appear along the way, after the fourth
        // digit for instance, cause no reports of their own.
        QCOMPARE(changes.size(), 7);
        QCOMPARE(changes.last(), QStringLiteral("1234567"));
        // Seven digits and two separators make nine characters, so the caret is at the end of the
        // shown text. Cursor positions count separators, unlike positions in the value.
        QCOMPARE(field->lineEdit()->cursorPosition(), 9);
        // A value the program sets shows the same way.
        field->setText(QStringLiteral("50000"));
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), QStringLiteral("۵۰٬۰۰۰"));
        // The count is still seven: setText() by the program is not reported.
        QCOMPARE(changes.size(), 7);
    }

    // Typing or deleting inside a grouped amount leaves the cursor beside the same digit; a
    // key that would only take away a separator takes the digit beyond it.
    void amountKeepsTheCaretBesideItsDigit_data() {
        // Both cursor columns are positions in the shown text, separators included. In the
        // starting text, 3 is just before the separator and 4 just after it.
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("cursorAfter");
        // From "۱۲۳٬۴۵۶" (123456).
        QTest::newRow("digit after the first") << 1 << int(Qt::Key_9) << QStringLiteral("۱٬۹۲۳٬۴۵۶") << 3;
        // Inserting 9 between 3 and 4 gives 1239456, which is grouped anew as 1, 239 and 456. The
        // caret stays behind the 9, now the fifth character, ahead of the second separator.
        QTest::newRow("digit after a separator") << 4 << int(Qt::Key_9) << QStringLiteral("۱٬۲۳۹٬۴۵۶") << 5;
        // Removing the 2 leaves 13456. The caret stays after the 1, although the separator has
        // moved.
        QTest::newRow("backspace in a group") << 2 << int(Qt::Key_Backspace) << QStringLiteral("۱۳٬۴۵۶") << 1;
        // The character before the caret is the separator, so backspace takes the 3 in front of
        // it. Removing only the separator would change nothing, since grouping would put it
        // straight back.
        QTest::newRow("backspace after a separator") << 4 << int(Qt::Key_Backspace) << QStringLiteral("۱۲٬۴۵۶") << 2;
        // The mirror case: delete skips the separator and takes the 4. The caret stays after the
        // 3, which has moved into the second group, so its position grows from 3 to 4 although the
        // text got shorter.
        QTest::newRow("delete before a separator") << 3 << int(Qt::Key_Delete) << QStringLiteral("۱۲٬۳۵۶") << 4;
    }
    void amountKeepsTheCaretBesideItsDigit() {
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(QString, shown);
        QFETCH(int, cursorAfter);
        auto *field = new AppTextField({.labelText = QStringLiteral("مبلغ"),
                                        .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
                                        .digitDisplay = DigitDisplay::persianGrouped});
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("123456"));
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), QStringLiteral("۱۲۳٬۴۵۶"));
        field->lineEdit()->setCursorPosition(cursor);
        // The key travels through the data table as an int and is turned back into a Qt::Key here.
        QTest::keyClick(field->lineEdit(), Qt::Key(key));
        QCOMPARE(static_cast<QLineEdit *>(field->lineEdit())->text(), shown);
        // The expected value is worked out from the expected display, so the table needs no column
        // for it.
        QCOMPARE(field->text(), DigitPresentation::value(shown, DigitDisplay::persianGrouped));
        QCOMPARE(field->lineEdit()->cursorPosition(), cursorAfter);
    }

    void phoneErrorShowsBordersAndLine() {
        const InputStyle &input = AppTheme::current().input;
        auto *field = new PhoneTextField;
        auto host = activeHost(field);
        // Focus is taken away first, because a focused field has a border colour of its own and
        // the resting one is wanted here.
        field->lineEdit()->clearFocus();
        QVERIFY(!field->errorLine()->isVisible());
        QCOMPARE(field->decorator()->currentBorder().color, input.enabled.color);
        field->setErrorText(QStringLiteral("شماره معتبر نیست"));
        QVERIFY(field->errorLine()->isVisible());
        QCOMPARE(field->errorLine()->text(), QStringLiteral("شماره معتبر نیست"));
        QCOMPARE(field->decorator()->currentBorder().color, input.errorBorder.color);
        // The box itself carries no error line: the field's own line below it does.
        QVERIFY(!field->decorator()->errorLine()->isVisible());
        // The error is also the editor's accessible description, so assistive tools can announce
        // it along with the field.
        QCOMPARE(field->lineEdit()->accessibleDescription(), QStringLiteral("شماره معتبر نیست"));
        // An empty string clears the error, and both the line and the border must return to their
        // earlier state.
        field->setErrorText(QString());
        QVERIFY(!field->errorLine()->isVisible());
        QCOMPARE(field->decorator()->currentBorder().color, input.enabled.color);
    }

    // A phone field whose error wraps onto several lines grows to hold it: its box stays
    // whole around the number, which stays on the line of its «+۹۸», and the error shows
    // whole below the box, in a phone's window and on the desktop.
    void aWrappingPhoneErrorKeepsTheNumberBesideItsPrefix_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("390") << 390;
        QTest::newRow("1280") << 1280;
    }
    void aWrappingPhoneErrorKeepsTheNumberBesideItsPrefix() {
        QFETCH(int, width);
        QStringList repeated;
        // The message is repeated four times so that it is long enough to wrap even in the 1280
        // window.
        for (int i = 0; i < 4; ++i) repeated << ErrorTexts::outcomeUnknown();
        auto *field = new PhoneTextField;
        auto host = activeHost(field, width);
        field->setErrorText(repeated.join(u' '));
        // A wrapped text's new height can make its parent lay out again, which posts a further
        // LayoutRequest. Several rounds let such a chain settle before anything is measured.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        StyledText *error = field->errorLine();
        QVERIFY(error->isVisible());
        // Guards the test itself: with an error on a single line, the checks below would pass
        // without testing the wrapping.
        QVERIFY2(error->layoutLines(error->width()).size() > 1, "the error does not wrap");
        // The widgets have different parents, so their rectangles are brought into the field's
        // coordinates before they are compared.
        const auto boxOf = [field](const QWidget *w) { return QRect(w->mapTo(field, QPoint(0, 0)), w->size()); };
        const QRect box = boxOf(field->decorator()->box());
        const QRect number = boxOf(field->lineEdit());
        const QRect prefix = boxOf(field->prefix());
        QVERIFY2(box.contains(number),
                 qPrintable(QStringLiteral("the number's top %1 and bottom %2 in a box from %3 to %4")
                                .arg(number.top())
                                .arg(number.bottom())
                                .arg(box.top())
                                .arg(box.bottom())));
        // Vertical centres are compared, not tops, because prefix and editor may differ in height.
        // Two pixels are allowed for rounding.
        QVERIFY2(qAbs(prefix.center().y() - number.center().y()) <= 2,
                 qPrintable(QStringLiteral("%1 px apart").arg(number.center().y() - prefix.center().y())));
        // QRect::bottom() is the last row inside the rectangle, so a greater top means that the
        // error and the box share no row.
        QVERIFY(boxOf(error).top() > box.bottom());
        // heightForWidth() gives the height that all the wrapped lines need at the current width;
        // anything less would cut the last ones off.
        QVERIFY2(error->height() >= error->heightForWidth(error->width()), "the error is cut");
    }

    void phoneReadsLeftToRightWithItsLabel() {
        int submits = 0;
        auto *field = new PhoneTextField({.errorText = {}, .onChanged = {}, .onSubmitted = [&] { ++submits; }});
        auto host = activeHost(field);
        QCOMPARE(field->lineEdit()->accessibleName(), S::phoneLabel);
        QCOMPARE(field->label()->text(), S::phoneLabel);
        QCOMPARE(field->lineEdit()->placeholderText(), S::phoneHint);
        // "+98" stands left of the number although the page reads right to left.
        QCOMPARE(field->layoutDirection(), Qt::RightToLeft);
        const QPoint prefix = field->prefix()->mapTo(field, QPoint(0, 0));
        const QPoint editor = field->lineEdit()->mapTo(field, QPoint(0, 0));
        QVERIFY(prefix.x() < editor.x());
        field->lineEdit()->setFocus();
        // Return is reported even though no digit has been typed. The field itself does not hold
        // back an empty or incomplete number.
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QCOMPARE(submits, 1);
    }

    void maxLengthIsLeftToTheFormatters_data() {
        QTest::addColumn<bool>("withFormatter");
        QTest::addColumn<QString>("expected");
        // The digit formatter cuts a paste to its first ten digits.
        QTest::newRow("formatter limits") << true << QStringLiteral("1234567890");
        // Without formatters the editor itself cuts at the maximum.
        QTest::newRow("editor limits") << false << QStringLiteral("12345678ab");
    }
    void maxLengthIsLeftToTheFormatters() {
        QFETCH(bool, withFormatter);
        QFETCH(QString, expected);
        QList<FormattedLineEdit::Formatter> formatters;
        // With a formatter present, the editor's own limit has to be off. It would cut the paste
        // to 12345678ab first, and dropping the letters would then leave eight digits instead of
        // the ten that are available.
        if (withFormatter) formatters.append(std::make_shared<PersianDigitInputFormatter>(10));
        auto *field =
            new AppTextField({.labelText = QStringLiteral("کد ملی"), .maxLength = 10, .inputFormatters = formatters});
        auto host = activeHost(field);
        field->lineEdit()->setFocus();
        paste(field->lineEdit(), QStringLiteral("12345678ab901234"));
        QCOMPARE(field->text(), expected);
        // The editor has the limit of 10 exactly when there is no formatter.
        QCOMPARE(field->lineEdit()->maxLength() == 10, !withFormatter);
    }

    void appFieldLabelFloatsAndNamesTheEditor() {
        QStringList changes;
        QStringList submits;
        int taps = 0;
        auto *field = new AppTextField({.labelText = QStringLiteral("نام"),
                                        .hintText = QStringLiteral("مثلا علی رضایی"),
                                        .onChanged = [&](const QString &t) { changes.append(t); },
                                        .onTap = [&] { ++taps; },
                                        .onSubmitted = [&](const QString &t) { submits.append(t); }});
        // A second editor in the same window gives the focus somewhere to go later in the test.
        auto *other = new QLineEdit;
        auto host = activeHost(field);
        host->layout()->addWidget(other);
        field->lineEdit()->clearFocus();
        QCOMPARE(field->lineEdit()->accessibleName(), QStringLiteral("نام"));
        QCOMPARE(field->lineEdit()->accessibleDescription(), QStringLiteral("مثلا علی رضایی"));
        // Resting on the empty field, the label hides the hint.
        QVERIFY(!field->isLabelFloating());
        // The hint is only taken off the screen; as the check above shows, it remains the
        // accessible description all the while.
        QCOMPARE(field->lineEdit()->placeholderText(), QString());
        // A real click is used because it has to do two things at once: call onTap and give the
        // editor the focus, which in turn lifts the label and brings the hint back.
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(field->lineEdit()->hasFocus());
        QVERIFY(field->isLabelFloating());
        QCOMPARE(field->lineEdit()->placeholderText(), QStringLiteral("مثلا علی رضایی"));
        QCOMPARE(field->currentBorder().color, AppTheme::current().input.focused.color);
        typeText(field->lineEdit(), QStringLiteral("ab"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        // onChanged gets the full text after each key, and onSubmitted gets it once, on Return.
        QCOMPARE(changes, QStringList({QStringLiteral("a"), QStringLiteral("ab")}));
        QCOMPARE(submits, QStringList{QStringLiteral("ab")});
        // Content keeps the label up after the focus leaves.
        other->setFocus();
        QVERIFY(field->isLabelFloating());
        field->setErrorText(QStringLiteral("نام لازم است"));
        QVERIFY(field->errorLine()->isVisible());
        // While there is an error, it takes the place of the hint as the accessible description.
        QCOMPARE(field->lineEdit()->accessibleDescription(), QStringLiteral("نام لازم است"));
        QCOMPARE(field->currentBorder().color, AppTheme::current().input.errorBorder.color);
    }

    // Text put in through the accessibility interface (a screen reader, an input tool) is
    // the user's text: the field reports it as it reports typing; the program's own
    // setText is not reported.
    void textSetThroughAccessibilityCountsAsTyped() {
        QStringList changes;
        auto *field = new AppTextField(
            {.labelText = QStringLiteral("تعداد"), .onChanged = [&](const QString &t) { changes.append(t); }});
        auto host = activeHost(field);
        QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(field->lineEdit());
        // Either pointer can be null when no accessible interface is available, so both are
        // checked before use.
        QVERIFY(edit && edit->editableTextInterface());
        edit->editableTextInterface()->insertText(0, QStringLiteral("12"));
        QCOMPARE(changes, QStringList{QStringLiteral("12")});
        // Setting the value replaces the whole text, and the deletion after it removes the 3 from
        // 345. Each call is one edit and gives one report.
        edit->setText(QAccessible::Value, QStringLiteral("345"));
        edit->editableTextInterface()->deleteText(0, 1);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in the list would otherwise split the macro's arguments.
        QCOMPARE(changes, (QStringList{QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("45")}));
        field->setText(QStringLiteral("7"));
        // Like setText() on the field, clear() called by the program on the editor itself is not
        // reported.
        field->lineEdit()->clear();
        QCOMPARE(changes.size(), 3);
        // Typing still reports once per key.
        field->lineEdit()->setFocus();
        typeText(field->lineEdit(), QStringLiteral("8"));
        QCOMPARE(changes.last(), QStringLiteral("8"));
        QCOMPARE(changes.size(), 4);

        // A grouped amount set that way reports its ASCII value.
        QStringList amounts;
        auto *amount = new AppTextField({.labelText = QStringLiteral("مبلغ"),
                                         .onChanged = [&](const QString &t) { amounts.append(t); },
                                         .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
                                         .digitDisplay = DigitDisplay::persianGrouped});
        auto amountHost = activeHost(amount);
        // The inserted digits are Persian, so this path has to run the formatter and the grouping
        // just as typing does.
        QAccessible::queryAccessibleInterface(amount->lineEdit())
            ->editableTextInterface()
            ->insertText(0, QStringLiteral("۱۲۳۴"));
        QCOMPARE(amounts, QStringList{QStringLiteral("1234")});
        QCOMPARE(static_cast<QLineEdit *>(amount->lineEdit())->text(), QStringLiteral("۱٬۲۳۴"));

        // The code boxes take a code set that way and complete it.
        OtpFixture f;
        // The six digits arrive in a single edit, and that one edit must be enough to complete the
        // code.
        QAccessible::queryAccessibleInterface(f.row->field())
            ->editableTextInterface()
            ->insertText(0, QStringLiteral("۱۲۳۴۵۶"));
        QCOMPARE(f.row->code(), QStringLiteral("123456"));
        QCOMPARE(f.completed, QStringList{QStringLiteral("123456")});
    }

    void otpFillCompletesOncePerCode() {
        OtpFixture f;
        QVERIFY(f.row->field()->hasFocus()); // the row takes the focus when it shows
        // Eight digits go into six boxes: the first six are kept and the last two dropped.
        f.row->fill(QStringLiteral("۱۲۳۴۵۶۷۸"));
        QCOMPARE(f.row->code(), QStringLiteral("123456"));
        QCOMPARE(f.completed, QStringList{QStringLiteral("123456")});
        // A completed row gives up the focus, and without focus no box is active.
        QVERIFY(!f.row->field()->hasFocus());
        QVERIFY(!f.row->activeBox());
        // The code is the one already reported, so filling it in again must not complete a second
        // time.
        f.row->fill(QStringLiteral("123456"));
        QCOMPARE(f.completed.size(), 1);
        // Deleting a digit and typing it again completes again.
        f.row->field()->setFocus();
        QTest::keyClick(f.row->field(), Qt::Key_Backspace);
        QCOMPARE(f.row->code(), QStringLiteral("12345"));
        // Boxes count from 0, so with five digits entered the active box, the next to be filled,
        // is number 5, the last.
        QCOMPARE(f.row->activeBox(), std::optional<int>(5));
        // The code was incomplete in between, so the same six digits count as a new completion.
        QTest::keyClick(f.row->field(), Qt::Key_6);
        QCOMPARE(f.completed, QStringList({QStringLiteral("123456"), QStringLiteral("123456")}));
        QCOMPARE(f.changed.last(), QStringLiteral("123456"));
    }

    void otpPastedPersianDigitsComplete() {
        OtpFixture f;
        paste(f.row->field(), QStringLiteral("۹۸۷۶۵۴۳۲"));
        // The start of a long paste is kept here, whereas the phone field keeps the end.
        QCOMPARE(f.row->code(), QStringLiteral("987654"));
        QCOMPARE(f.completed, QStringList{QStringLiteral("987654")});
        // Pasting the same code over it again does not complete twice.
        f.row->field()->setFocus();
        f.row->field()->selectAll();
        // With everything selected, the paste replaces the code instead of adding to a full row,
        // so the row really processes the same six digits again.
        paste(f.row->field(), QStringLiteral("۹۸۷۶۵۴۳۲"));
        QCOMPARE(f.completed.size(), 1);
        QCOMPARE(f.row->field()->objectName(), QStringLiteral("otp_input"));
        QCOMPARE(f.row->field()->accessibleName(), S::otpFieldName);
    }

    void otpTypingReportsEveryEditAndMovesTheActiveBox() {
        OtpFixture f;
        QCOMPARE(f.row->activeBox(), std::optional<int>(0));
        typeText(f.row->field(), QStringLiteral("1a۲"));
        QCOMPARE(f.row->code(), QStringLiteral("12"));
        // Three keys give two reports: the letter is dropped without one, and the Persian 2
        // arrives as ASCII.
        QCOMPARE(f.changed, QStringList({QStringLiteral("1"), QStringLiteral("12")}));
        QCOMPARE(f.row->activeBox(), std::optional<int>(2));
        QVERIFY(f.completed.isEmpty());
        // A seventh digit cannot be typed into a full row.
        typeText(f.row->field(), QStringLiteral("3456"));
        QCOMPARE(f.completed.size(), 1);
        // Completing the code has taken the focus away, so it is given back before trying another
        // key.
        f.row->field()->setFocus();
        // There is no box after the sixth, so in a full row the last one stays active.
        QCOMPARE(f.row->activeBox(), std::optional<int>(5));
        QTest::keyClick(f.row->field(), Qt::Key_7);
        QCOMPARE(f.row->code(), QStringLiteral("123456"));
    }

    void otpBoxesFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        // For six boxes with gaps of 12 between them, a side of 40 needs 6 * 40 + 5 * 12 = 300,
        // exactly the narrowest width tested. A side of 54 needs 384 of 400, and the largest, 56,
        // needs 396 and leaves the rest of 600 empty.
        QTest::newRow("300 wide: the minimum") << 300 << 40;
        QTest::newRow("400 wide") << 400 << 54;
        QTest::newRow("600 wide: the maximum") << 600 << 56;
    }
    void otpBoxesFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(int, side);
        OtpInputRow row({});
        QCOMPARE(OtpInputRow::boxSide(width), side);
        // The boxes are square, so the row's height for a width is the side of a box.
        QCOMPARE(row.heightForWidth(width), side);
        row.resize(width, side);
        // Left to right in a right-to-left page: box 0 is the leftmost.
        QVERIFY(row.boxRect(0).x() < row.boxRect(5).x());
        QCOMPARE(row.boxRect(0).width(), side);
        // From one box to the next is a side plus the gap of 12, whatever the width.
        QCOMPARE(row.boxRect(1).x() - row.boxRect(0).x(), side + 12);
    }
};

TESSARO_TEST(TextFieldsTest)
#include "text_fields_test.moc"
