/*
 * Drives the whole new-transaction page as a seller would: numpad presses, typed text, sheets and
 * dialogs, then a save. Results are read in three places: the widgets, the snack bar, and the JSON
 * the server received. Each test builds its own fixture, so the database, ledger and request
 * counts start afresh. Saves that end by themselves go through f.submit(); those that stop at a
 * question are started detached and answered through the dialog. Amounts on the page are tomans
 * and amounts in the pushed JSON are rials, ten times as many.
 */
#include "form_fixture.h"

#include "features/seller/presentation/providers/earlier_sales_text.h"

#include "app/app_router.h"
#include "seller/seller_kit.h"
#include "shared/navigation/router.h"
#include "support/widgets/window_shot.h"

#include "core/async/detached.h"
#include "core/errors/error_texts.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/widgets/transaction_attachments_row.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace formtest;

// Needed for lists of drafts as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(GoodsLineDraft)

namespace {

// The body of the latest ledger push, so read it after the save and before another one replaces
// it.
QJsonObject pushed(FormFixture &f) { return f.lastBodyTo(kLedgerPath); }

// Enters a rent of 8,000 on the open form and saves it; the push's answer is lost (the
// connection drops after the server read it, and it files nothing), which the form says.
void saveARentOfEightThousandWhoseAnswerIsLost(FormFixture &f) {
    f.screen->setBusinessType(TransactionBusinessType::rent);
    f.keys({"8", "000"});
    ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
    lost.dropConnection = true;
    // Queued before the submit, so this push gets the lost answer in place of the usual one.
    f.server.enqueue("POST", kLedgerPath, lost);
    f.submit();
    // The form must not claim failure here: the server read the push, so whether it was filed is
    // unknown to the client.
    QCOMPARE(f.snack(), ErrorTexts::outcomeUnknown());
}

void switchPlanOn(FormFixture &f) {
    InstallmentScheduleEditor *plan = f.screen->installmentEditor();
    plan->enableSwitch()->click();
    QVERIFY(plan->isScheduleEnabled());
}

// Clicks the buttons one step at a time, as a user would. Keep `count` within 1 to 60: at either
// end the button is disabled and its click does nothing, so a target beyond would loop forever.
void setCount(FormFixture &f, int count) {
    InstallmentScheduleEditor *plan = f.screen->installmentEditor();
    while (plan->count() < count) plan->increaseButton()->click();
    while (plan->count() > count) plan->decreaseButton()->click();
}

} // namespace

class NewTransactionFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theAmountComesFromTheNumpadAndEnablesTheSubmit() {
        FormFixture f;
        f.open();
        QCOMPARE(f.screen->customerName()->text(), customer().name);
        QCOMPARE(f.screen->amountDisplay()->text(), QStringLiteral("۰"));
        QVERIFY(!f.screen->submitButton()->isPressable());
        // Checked apart from isPressable(): one says whether a press works, the other how the
        // button is drawn.
        QVERIFY(f.screen->submitButton()->glassButton()->looksDisabled());
        QVERIFY(f.screen->previewCard()->isHidden());

        f.keys({"1", "2", "3", "000"});
        QCOMPARE(f.screen->amountText(), QStringLiteral("123000"));
        // The stored text keeps plain Latin digits while the display groups them in Persian ones:
        // "123000" is shown as "۱۲۳٬۰۰۰".
        QCOMPARE(f.screen->amountDisplay()->text(), QStringLiteral("۱۲۳٬۰۰۰"));
        QCOMPARE(f.screen->amountWords()->text(), amountToWords(qint64(123000)));
        QVERIFY(f.screen->amountWords()->isVisibleTo(f.screen));
        QVERIFY(f.screen->submitButton()->isPressable());
        QVERIFY(f.screen->previewCard()->isVisibleTo(f.screen));

        // Seven presses for six digits: the last one meets an empty amount and must do no harm.
        // The display then falls back to zero.
        f.keys({"del", "del", "del", "del", "del", "del", "del"});
        QCOMPARE(f.screen->amountDisplay()->text(), QStringLiteral("۰"));
        QVERIFY(!f.screen->submitButton()->isPressable());
    }

    void theRouteOpensTheFormWithTheCustomerHandedOver() {
        FormFixture f;
        auto router = createAppRouter();
        router->view()->resize(480, 900);
        router->view()->show();
        // The customer travels as the navigation's extra value in a QVariant, not in the path, so
        // the route has to unpack the same type.
        const bool went = awaitTask(router->navigate(
            Router::NavigationKind::Go, QStringLiteral("/seller/new-transaction"), QVariant::fromValue(customer())));
        QVERIFY(went);
        // The cast gives null if the route ended on another screen, which the next check catches.
        auto *form = qobject_cast<NewTransactionScreen *>(router->currentScreen());
        QVERIFY(form);
        QVERIFY(form->customer().has_value());
        QCOMPARE(form->customer()->hashId, customer().hashId);
        QCOMPARE(form->customerName()->text(), customer().name);
    }

    void theCustomerIsChosenFromTheSheet() {
        FormFixture f;
        // Set before the sheet opens, so the contacts are there when it loads them.
        f.relations = QJsonArray{sellertest::relation(QStringLiteral("h1"), QStringLiteral("علی رضایی")),
                                 sellertest::relation(QStringLiteral("h2"), QStringLiteral("سارا کریمی"))};
        f.open(std::nullopt);
        // The task ends when a contact is chosen, so it is kept here and awaited after the click.
        // Awaiting it at once would block the test.
        QCoro::Task<void> choosing = f.screen->selectContact();
        GlassModalRoute *route = f.topRoute();
        QVERIFY(route);
        QList<QAbstractButton *> rows;
        // The rows arrive after the sheet itself, so the search is repeated until both are there.
        // The result of the wait is not used because the size check below reports a timeout.
        processEventsUntil([&] {
            rows = route->content()->findChildren<QAbstractButton *>(QStringLiteral("contact-row"));
            return rows.size() == 2;
        });
        QCOMPARE(rows.size(), 2);
        rows.at(1)->click();
        awaitTask(std::move(choosing));
        QVERIFY(f.screen->customer().has_value());
        QCOMPARE(f.screen->customer()->hashId, QStringLiteral("h2"));
        QCOMPARE(f.screen->customerName()->text(), QStringLiteral("سارا کریمی"));
        // A customer chosen late counts like one handed over: adding an amount is enough to make
        // the button pressable.
        f.keys({"2", "000"});
        QVERIFY(f.screen->submitButton()->isPressable());
    }

    // The length is checked before a key is added, not after. At 11 characters "000" is still
    // accepted whole, giving 14; at 14 the next key is dropped. Leading zeros count as characters.
    void theAmountTextStopsAtTwelveCharacters() {
        FormFixture f;
        f.open();
        f.keys({"000", "000", "000", "1", "1"}); // 11 characters
        f.keys({"000"});
        QCOMPARE(f.screen->amountText().size(), 14);
        f.keys({"5"});
        QCOMPARE(f.screen->amountText().size(), 14);
    }

    void withoutACustomerNothingIsSaved() {
        FormFixture f;
        f.open(std::nullopt);
        QCOMPARE(f.screen->customerName()->text(), NewTxTexts::chooseCustomer);
        f.keys({"5", "000"});
        QVERIFY(!f.screen->submitButton()->isPressable());
        // Calls the screen's submit directly, past the disabled button, to show that the save
        // itself refuses too.
        f.submit();
        QCOMPARE(f.ledgerPosts(), 0);
    }

    void aServiceIsPushedWithOneInstallmentThenItsScheduleAndThePageCloses() {
        FormFixture f;
        f.open();
        // The spy is attached before the save, or the close request would be missed.
        QSignalSpy closed(f.screen, &NewTransactionScreen::closeRequested);
        f.screen->setBusinessType(TransactionBusinessType::service);
        f.screen->detailNoteEditor()->setPlainText(QStringLiteral("  تعمیر یخچال "));
        f.screen->descriptionEditor()->setPlainText(QStringLiteral("توضیح دیگر"));
        // The counters under the notes count code points, in Persian digits.
        QCOMPARE(f.screen->detailNoteField()->counterLine()->text(), QStringLiteral("۱۴/۵۱۲"));
        QCOMPARE(f.screen->descriptionField()->counterLine()->text(), QStringLiteral("۱۰/۵۱۲"));
        f.keys({"5", "0", "000"});
        f.submit();

        QCOMPARE(f.snack(), NewTxTexts::saved);
        QCOMPARE(f.snackBackground(), std::optional<QColor>(QColor::fromRgba(0xFF22C55E)));
        QCOMPARE(closed.size(), 1);
        const QJsonObject body = pushed(f);
        // Nothing in this test sets the type, so "debit" is what a newly opened form starts with.
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("debit"));
        QCOMPARE(body.value(QStringLiteral("business_type")).toString(), QStringLiteral("service"));
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 500000);
        QCOMPARE(body.value(QStringLiteral("counterparty_hash")).toString(), QStringLiteral("B"));
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("تعمیر یخچال"));
        QCOMPARE(body.value(QStringLiteral("installments")).toArray().size(), 1);
        // The single installment carries the full amount, in rials like the total.
        QCOMPARE(body.value(QStringLiteral("installments"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("amount_rials"))
                     .toInteger(),
                 500000);
        QVERIFY(!body.contains(QStringLiteral("attachments")));
        // The ledger first, then the wallet's schedule.
        const QStringList trail = f.trail();
        const qsizetype ledgerAt = trail.indexOf(QStringLiteral("POST ") + kLedgerPath);
        const qsizetype scheduleAt = trail.indexOf(QStringLiteral("POST ") + kSchedulesPath);
        QVERIFY(ledgerAt >= 0);
        QVERIFY(scheduleAt > ledgerAt);
    }

    // For a service the note wins and the description fills in when the note is blank; for goods
    // the note is ignored. The saved text is trimmed in both cases.
    void theDescriptionFollowsTheBusinessType_data() {
        QTest::addColumn<int>("business");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("saved");
        const int service = int(TransactionBusinessType::service);
        const int goods = int(TransactionBusinessType::goods);
        QTest::newRow("service, both") << service << "شرح"
                                       << "توضیح"
                                       << "شرح";
        // A single space counts as blank, so the description is used instead, without its outer
        // spaces.
        QTest::newRow("service, description only") << service << " "
                                                   << " توضیح "
                                                   << "توضیح";
        QTest::newRow("service, neither") << service << ""
                                          << ""
                                          << "";
        QTest::newRow("goods ignores the note") << goods << "شرح"
                                                << "توضیح"
                                                << "توضیح";
    }
    void theDescriptionFollowsTheBusinessType() {
        QFETCH(int, business);
        QFETCH(QString, note);
        QFETCH(QString, description);
        QFETCH(QString, saved);
        FormFixture f;
        f.open();
        // The note is entered while the form is a service and the row's own type is set
        // afterwards. In the goods row this leaves a filled note behind, which must not reach the
        // push.
        f.screen->setBusinessType(TransactionBusinessType::service);
        f.screen->detailNoteEditor()->setPlainText(note);
        f.screen->setBusinessType(TransactionBusinessType(business));
        f.screen->descriptionEditor()->setPlainText(description);
        f.keys({"4", "000"});
        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        QCOMPARE(pushed(f).value(QStringLiteral("description")).toString(), saved);
    }

    void goodsWithAPickedProductButNoUnitPriceAreRefused() {
        FormFixture f;
        f.open();
        SellerProduct product;
        product.id = 7;
        product.name = QStringLiteral("یخچال");
        // Puts the product into the row directly, without going through the picker sheet.
        f.screen->lineItemsEditor()->applyProduct(0, product);
        QCOMPARE(f.screen->lineItemsEditor()->rowTitle(0)->text(), product.name);
        f.keys({"1", "000"});
        f.submit();
        // The 1000 from the numpad does not stand in for the missing unit price. Messages count
        // lines from 1, while the editor's rows count from 0.
        QCOMPARE(f.snack(), NewTxTexts::lineLacksUnitPrice(1));
        QCOMPARE(f.ledgerPosts(), 0);
        // The refusal ends the save, so the button is ready for another press.
        QVERIFY(f.screen->submitButton()->isPressable());
    }

    // Which started line lacks what, line by line; untouched lines are no one's concern.
    void goodsLinesSayWhatTheyLack_data() {
        QTest::addColumn<QList<GoodsLineDraft>>("lines");
        QTest::addColumn<QString>("problem");
        // A draft with its default values is what "untouched" means; changing any one of the
        // fields set below makes a line started.
        GoodsLineDraft untouched;
        GoodsLineDraft complete;
        complete.productId = 4;
        complete.title = QStringLiteral("کتری");
        complete.unitPrice = 1000;
        GoodsLineDraft priceOnly;
        priceOnly.quantity = 2;
        priceOnly.unitPrice = 1000;
        GoodsLineDraft productOnly;
        productOnly.productId = 5;
        productOnly.title = QStringLiteral("سماور");
        // A variation alone is enough to start a line, and the line then lacks both product and
        // price.
        GoodsLineDraft variationOnly;
        variationOnly.variation = QStringLiteral("قرمز");
        // An empty text stands for "no problem"; the test turns a missing result into the same
        // empty text before comparing.
        QTest::newRow("one untouched line") << QList<GoodsLineDraft>{untouched} << QString();
        QTest::newRow("untouched before a complete line") << QList<GoodsLineDraft>{untouched, complete} << QString();
        // Problems are listed in line order and joined with the separator, so one press tells the
        // seller about both lines.
        QTest::newRow("price on 1, product on 2")
            << QList<GoodsLineDraft>{priceOnly, productOnly}
            << NewTxTexts::lineLacksProduct(1) + NewTxTexts::problemSeparator + NewTxTexts::lineLacksUnitPrice(2);
        QTest::newRow("only a variation")
            << QList<GoodsLineDraft>{complete, variationOnly} << NewTxTexts::lineLacksProductAndPrice(2);
    }
    void goodsLinesSayWhatTheyLack() {
        QFETCH(QList<GoodsLineDraft>, lines);
        QFETCH(QString, problem);
        QCOMPARE(goodsLinesProblem(lines).value_or(QString()), problem);
        // Does not depend on the data row: it checks that the number in the message is written in
        // Persian digits, 12 as "۱۲".
        QVERIFY(NewTxTexts::lineLacksProduct(12).contains(QStringLiteral("۱۲")));
    }

    // The form opens with an empty line 1. Adding line 2, picking its product there and
    // typing the quantity and price into line 1 leaves the amount at 0; the press on
    // "ثبت تراکنش" then says which line lacks what, and nothing is sent.
    void aStartedLineThatLacksSomethingIsNamedOnThePress() {
        FormFixture f;
        f.open();
        TransactionLineItemsEditor *editor = f.screen->lineItemsEditor();
        editor->addLine();
        SellerProduct kettle;
        kettle.id = 3;
        kettle.name = QStringLiteral("کتری");
        editor->applyProduct(1, kettle);
        // Selected first so that "2" replaces the quantity already in the field instead of being
        // added to it.
        editor->quantityField(0)->lineEdit()->selectAll();
        typeInto(editor->quantityField(0)->lineEdit(), QStringLiteral("2"));
        typeInto(editor->unitPriceField(0)->lineEdit(), QStringLiteral("1000"));
        QCOMPARE(f.screen->amount(), 0.0);
        // The button stays usable without an amount on purpose, since the press is what shows the
        // seller what is missing.
        QVERIFY(f.screen->submitButton()->isPressable());
        QVERIFY(!f.screen->submitButton()->glassButton()->looksDisabled());
        // Goes through the button, unlike f.submit(), so this covers the wiring from press to
        // save. Nothing awaits the save; snack() below waits for its message.
        f.screen->submitButton()->press();
        QCOMPARE(f.snack(),
                 NewTxTexts::lineLacksProduct(1) + NewTxTexts::problemSeparator + NewTxTexts::lineLacksUnitPrice(2));
        QCOMPARE(f.ledgerPosts(), 0);
    }

    // An untouched empty line 1 does not stand in the way of a complete line 2.
    void anUntouchedLineStandsInNobodysWay() {
        FormFixture f;
        f.open();
        TransactionLineItemsEditor *editor = f.screen->lineItemsEditor();
        editor->addLine();
        SellerProduct kettle;
        kettle.id = 3;
        kettle.name = QStringLiteral("کتری");
        editor->applyProduct(1, kettle);
        typeInto(editor->unitPriceField(1)->lineEdit(), QStringLiteral("1500"));
        QCOMPARE(f.screen->amountText(), QStringLiteral("1500"));
        QCOMPARE(editor->rowTitle(0)->text(), QStringLiteral("ردیف ۱"));
        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        // The untouched line is left out of the push, so one item is sent although the editor
        // shows two rows.
        QCOMPARE(pushed(f).value(QStringLiteral("line_items")).toArray().size(), 1);
    }

    // The form opens as goods with one empty line. That line neither blocks the save nor appears
    // in it, and the numpad's 7000 is saved as 70000 rials.
    void goodsWithoutTitlesAreSavedForTheNumpadAmount() {
        FormFixture f;
        f.open();
        f.keys({"7", "000"});
        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        const QJsonObject body = pushed(f);
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 70000);
        QVERIFY(body.value(QStringLiteral("line_items")).toArray().isEmpty());
    }

    void keptLinesDecideTheAmountShownAndSaved() {
        FormFixture f;
        f.open();
        TransactionLineItemsEditor *editor = f.screen->lineItemsEditor();
        SellerProduct a;
        a.id = 1;
        a.name = QStringLiteral("کالای الف");
        SellerProduct b;
        b.id = 2;
        b.name = QStringLiteral("کالای ب");
        editor->applyProduct(0, a);
        editor->quantityField(0)->lineEdit()->selectAll();
        typeInto(editor->quantityField(0)->lineEdit(), QStringLiteral("2"));
        typeInto(editor->unitPriceField(0)->lineEdit(), QStringLiteral("1000"));
        editor->addLine();
        editor->applyProduct(1, b);
        typeInto(editor->unitPriceField(1)->lineEdit(), QStringLiteral("500"));
        // A third line with a price but no product counts in the editor's total only, and
        // holds the save back until it is completed or removed.
        editor->addLine();
        typeInto(editor->unitPriceField(2)->lineEdit(), QStringLiteral("900"));

        // The third line's 900 is left out because it has no product; counting it would give 3400.
        QCOMPARE(f.screen->amountText(), QStringLiteral("2500"));
        QCOMPARE(f.screen->amountDisplay()->text(), QStringLiteral("۲٬۵۰۰"));
        // The numpad waits while kept lines decide the amount.
        f.keys({"9"});
        QCOMPARE(f.screen->amountText(), QStringLiteral("2500"));

        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::lineLacksProduct(3));
        QCOMPARE(f.ledgerPosts(), 0);
        // The first message has to go, or the next snack() could read it again instead of the
        // answer to the second save.
        OverlayHost::of(&f.window)->clearSnackBars();
        // Index 2 is the line the message called number 3.
        editor->removeLine(2);
        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        const QJsonObject body = pushed(f);
        // The amount did not change when the incomplete line was removed, because that line had
        // not been part of it.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 25000);
        QCOMPARE(body.value(QStringLiteral("line_items")).toArray().size(), 2);
        const QJsonArray installments = body.value(QStringLiteral("installments")).toArray();
        QCOMPARE(installments.size(), 1);
        QCOMPARE(installments.first().toObject().value(QStringLiteral("amount_rials")).toInteger(), 25000);
    }

    // "zero" and "emptied" both expect 1, so a line cannot be saved with a quantity of nothing.
    // Persian digits are read as numbers.
    void anEmptyOrZeroQuantityCountsAsOne_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("quantity");
        QTest::newRow("emptied") << QString() << 1;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("three") << QStringLiteral("3") << 3;
        QTest::newRow("persian digits") << QStringLiteral("۴") << 4;
    }
    void anEmptyOrZeroQuantityCountsAsOne() {
        QFETCH(QString, typed);
        QFETCH(int, quantity);
        FormFixture f;
        f.open();
        TransactionLineItemsEditor *editor = f.screen->lineItemsEditor();
        // The price comes first so that the row total at the end shows the quantity: 1000 for an
        // emptied field, 4000 for "۴".
        typeInto(editor->unitPriceField(0)->lineEdit(), QStringLiteral("1000"));
        QLineEdit *qty = editor->quantityField(0)->lineEdit();
        qty->selectAll();
        // Clears the field with a key press, so the editor sees the change as it would from a
        // user. In the "emptied" row this is the last edit.
        QTest::keyClick(qty, Qt::Key_Backspace);
        if (!typed.isEmpty()) typeInto(qty, typed);
        const GoodsLineDraft &draft = f.screen->goodsLines().at(0);
        QCOMPARE(draft.quantity, quantity);
        // The draft and the item made from it must agree, or the page would show one quantity and
        // the save send another.
        QCOMPARE(draft.toLineItem().quantity, quantity);
        QCOMPARE(editor->rowTotal(0)->text(), formatAmount(1000.0 * quantity) + QStringLiteral(" تومان"));
    }

    void aLineItemTrimsItsVariation() {
        GoodsLineDraft d;
        d.variation = QStringLiteral("  مشکی ");
        QCOMPARE(d.toLineItem().variation, std::optional<QString>(QStringLiteral("مشکی")));
        // Spaces alone become no variation at all, not an empty text.
        d.variation = QStringLiteral("   ");
        QCOMPARE(d.toLineItem().variation, std::optional<QString>());
    }

    void removingTheOnlyLineLeavesTheAddButton() {
        FormFixture f;
        f.open();
        TransactionLineItemsEditor *editor = f.screen->lineItemsEditor();
        // The add button for an empty list is hidden as long as a row is there; otherwise the page
        // would offer it beside the first line.
        QVERIFY(editor->emptyAddButton()->isHidden());
        editor->removeButton(0)->click();
        // Lets the removal settle in the event loop before the rows and the button are looked at.
        processEventsFor(0);
        QCOMPARE(editor->rowCount(), 0);
        QVERIFY(f.screen->goodsLines().isEmpty());
        QVERIFY(editor->emptyAddButton()->isVisibleTo(f.screen));
    }

    // Whole tomans cannot split evenly: 1,000,000 / 3 is 333,333 with 1 left over, and the last
    // row takes it. The rows therefore add up to the exact total, which the save requires.
    void equalRowsCarryTheRemainderOnTheLast() {
        FormFixture f;
        f.open();
        f.keys({"1", "000", "000"});
        switchPlanOn(f);
        setCount(f, 3);
        InstallmentScheduleEditor *plan = f.screen->installmentEditor();
        QCOMPARE(plan->rowAmount(0), 333333);
        QCOMPARE(plan->rowAmount(1), 333333);
        QCOMPARE(plan->rowAmount(2), 333334);

        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        QList<qint64> saved;
        for (const QJsonValue &v : pushed(f).value(QStringLiteral("installments")).toArray())
            saved.append(v.toObject().value(QStringLiteral("amount_rials")).toInteger());
        // Each row is multiplied by ten on its own, and the three still add up to 10,000,000
        // rials.
        QCOMPARE(saved, (QList<qint64>{3333330, 3333330, 3333340}));
    }

    void rowsThatDoNotAddUpAreShownNotSaved() {
        FormFixture f;
        f.open();
        f.keys({"1", "000", "000"});
        switchPlanOn(f);
        setCount(f, 2);
        QLineEdit *first = f.screen->installmentEditor()->rowAmountField(0)->lineEdit();
        // Replaces the 500,000 the first row got from the even split. The second row keeps its
        // 500,000 and is not adjusted, so the sum is 900,000 against 1,000,000.
        first->selectAll();
        typeInto(first, QStringLiteral("400000"));
        f.submit();
        // The message names both numbers, the rows' sum first and then the total.
        QCOMPARE(f.snack(), PaymentTexts::sumDiffersFromTotal(900000, 1000000));
        QCOMPARE(f.ledgerPosts(), 0);
        QVERIFY(f.screen->submitButton()->isPressable());
    }

    // Interest makes the rows add up to more than the price: the 24 is a yearly rate, 2 percent a
    // month. The level payment on 1,000,000 over 12 months is about 94,559.6, shown as 94,559, and
    // the payable total is 1,134,715.
    void interestRowsSummaryAndDates() {
        FormFixture f;
        f.open();
        f.keys({"1", "000", "000"});
        switchPlanOn(f);
        setCount(f, 12);
        InstallmentScheduleEditor *plan = f.screen->installmentEditor();
        typeInto(plan->rateField()->lineEdit(), QStringLiteral("24"));
        for (int i = 0; i < 11; ++i) QCOMPARE(plan->rowAmountField(i)->text(), QStringLiteral("94559"));
        // What the twelve pay in all is the payable total: the last row takes the remainder.
        QCOMPARE(plan->rowAmountField(11)->text(), QStringLiteral("94566"));
        QStringList summary;
        for (StyledText *value : plan->summaryValues()) summary << value->text();
        // In order: one installment, the price, the interest and the payable total. The last is
        // the sum of the two before it.
        QCOMPARE(summary, (QStringList{QStringLiteral("۹۴٬۵۵۹ تومان"), QStringLiteral("۱٬۰۰۰٬۰۰۰ تومان"),
                                       QStringLiteral("۱۳۴٬۷۱۵ تومان"), QStringLiteral("۱٬۱۳۴٬۷۱۵ تومان")}));

        // Takes the current options, changes the date alone and hands them back, so the count of
        // 12 and the rate stay as set above.
        InstallmentScheduleEditor::Options options = plan->options();
        // The 31st is chosen because later months lack it. A due date then moves to the last day
        // of its month: 31 in months 1 to 6, 30 in months 7 to 11, and 29 in month 12, as 1404 is
        // not a leap year.
        options.firstDate = *JalaliDate::fromParts(1404, 1, 31);
        plan->updateOptions(options);
        for (int i = 0; i < 12; ++i) {
            const JalaliDate due = plan->rowDueDate(i);
            QCOMPARE(due.month(), i + 1);
            QCOMPARE(due.day(), i < 6 ? 31 : (i < 11 ? 30 : 29));
        }

        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        const QJsonObject body = pushed(f);
        // The transaction's amount stays the price without interest, 1,000,000 tomans in rials, so
        // it is not the sum of its installments.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 10000000);
        qint64 sum = 0;
        for (const QJsonValue &v : body.value(QStringLiteral("installments")).toArray())
            sum += v.toObject().value(QStringLiteral("amount_rials")).toInteger();
        // The payable total in rials: 1,134,715 x 10. The check against the rows must therefore
        // use this total and not the price, or the save would have been refused.
        QCOMPARE(sum, 11347150);
    }

    void theCountStaysBetweenOneAndSixty() {
        FormFixture f;
        f.open();
        f.keys({"6", "000"});
        switchPlanOn(f);
        InstallmentScheduleEditor *plan = f.screen->installmentEditor();
        // A plan that was just switched on starts with a single row, the lowest count allowed, so
        // the decrease button is already disabled.
        QCOMPARE(plan->count(), 1);
        QVERIFY(!plan->decreaseButton()->isEnabled());
        // Reaches the upper end by clicking, which also shows that every step up to 60 is
        // accepted.
        setCount(f, 60);
        QCOMPARE(plan->count(), 60);
        QVERIFY(!plan->increaseButton()->isEnabled());
        setCount(f, 3);
        // The preview divides the amount by the count: 6000 / 3 = 2000 for each installment.
        QCOMPARE(f.screen->previewInstallmentLine()->text(), QStringLiteral("۳ تعداد اقساط — ۲٬۰۰۰ تومان هر قسط"));
    }

    void offlineShowsTheConnectionTextAndSendsNothing() {
        FormFixture f;
        f.open();
        f.keys({"5", "000"});
        // Switched off after the form is filled, as if the connection dropped just before the
        // press.
        f.connectivity.setOffline();
        const int before = int(f.server.requests().size());
        f.submit();
        QCOMPARE(f.snack(), QStringLiteral("اتصال شما با مشکل مواجه شده؛ لطفاً از سلامت اتصال خود مطمئن شوید"));
        // The total of all requests is compared, so neither a push nor a read may go out while
        // offline.
        QCOMPARE(int(f.server.requests().size()), before);
        QVERIFY(f.screen->submitButton()->isPressable());
    }

    void aRefusedPushForLackOfBalanceKeepsTheFormFilledIn() {
        FormFixture f;
        f.open();
        QSignalSpy closed(f.screen, &NewTransactionScreen::closeRequested);
        f.screen->setBusinessType(TransactionBusinessType::rent);
        f.screen->detailNoteEditor()->setPlainText(QStringLiteral("اجاره آبان"));
        f.keys({"8", "000"});
        // This queued answer takes the place of the server's usual one for the next push, so the
        // refusal comes from the server and not from a check on the page.
        f.server.enqueue("POST", kLedgerPath,
                         ScriptedResponse::json(
                             QJsonObject{{QStringLiteral("detail"), QStringLiteral("insufficient balance")}}, 402));
        f.submit();
        QCOMPARE(f.snack(), QStringLiteral("موجودی کیف‌پول کافی نیست"));
        QCOMPARE(closed.size(), 0);
        // After a refusal the seller should be able to press again without typing anything twice,
        // so amount, note and button are all checked.
        QCOMPARE(f.screen->amountText(), QStringLiteral("8000"));
        QCOMPARE(f.screen->detailNoteEditor()->toPlainText(), QStringLiteral("اجاره آبان"));
        QVERIFY(f.screen->submitButton()->isPressable());
        // The schedule follows an accepted ledger entry; after a refused one it must not be sent.
        QCOMPARE(f.server.countOf(kSchedulesPath, "POST"), 0);
    }

    // The two rows differ only in what the server holds at the second press: the sale itself, or
    // still nothing.
    void aSaleWhoseAnswerWasLostIsSentAgainOnlyOnAYes_data() {
        QTest::addColumn<bool>("filedMeanwhile"); // the server files the lost push before the next press
        QTest::newRow("not filed yet") << false;
        QTest::newRow("filed meanwhile") << true;
    }
    // The save's answer is lost and the server has not filed the sale yet: the form says it
    // may have been saved and stays filled in. Pressed again, the server is read first: once
    // it holds the sale, that one is finished and the page closes, nothing sent again; while
    // it still lacks it, the seller is asked, «not now» sends nothing, and sending all the
    // same sends the same sale once.
    void aSaleWhoseAnswerWasLostIsSentAgainOnlyOnAYes() {
        QFETCH(bool, filedMeanwhile);
        FormFixture f;
        f.open();
        QSignalSpy closed(f.screen, &NewTransactionScreen::closeRequested);
        saveARentOfEightThousandWhoseAnswerIsLost(f);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(f.screen->amountText(), QStringLiteral("8000"));
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
        // Kept because a later push replaces what pushed() returns; it is needed both to file the
        // sale by hand and to compare the second push with the first.
        const QJsonObject firstPush = pushed(f);
        f.clock.advance(std::chrono::seconds(20));

        if (filedMeanwhile) {
            // Turns the push into an entry as the ledger holds it: the seller is added, and the
            // counterparty moves to the buyer's field, take() removing the old key as it reads the
            // value.
            QJsonObject filed = firstPush;
            filed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            filed.insert(QStringLiteral("buyer_hash"), filed.take(QStringLiteral("counterparty_hash")));
            f.ledger.append(filed);
            // Can be awaited here, because finding the sale on the server ends the save without a
            // question.
            f.submit();
            QCOMPARE(closed.size(), 1);
            // Still the lost push alone: the form finished with the entry it found instead of
            // sending another.
            QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
            QCOMPARE(f.ledger.size(), 1);
            return;
        }

        // Looks the button up afresh on each call and gives null when no dialog is open, so it can
        // serve as the condition of a wait.
        const auto question = [&f](const QString &name) -> QWidget * {
            GlassModalRoute *route = OverlayHost::of(f.screen)->topRoute();
            return route ? route->content()->findChild<QWidget *>(name) : nullptr;
        };
        // This save stops until the dialog is answered. It runs detached so that the test can go
        // on and press the button itself.
        runDetached(f.screen->submit(), QStringLiteral("new transaction"));
        QVERIFY(processEventsUntil([&] { return question(QStringLiteral("saleSendAgainCancel")); }));
        static_cast<TextActionButton *>(question(QStringLiteral("saleSendAgainCancel")))->click();
        // The dialog must be gone before the next submit, or the search for its buttons could find
        // the old one.
        QVERIFY(processEventsUntil([&] { return !OverlayHost::of(f.screen)->topRoute(); }));
        processEventsFor(0);
        // The count is still the lost push, so "not now" sent nothing, and the page stays open
        // with its button usable.
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
        QCOMPARE(closed.size(), 0);
        QVERIFY(f.screen->submitButton()->isPressable());

        // The earlier "not now" is not remembered as an answer: a new press asks again.
        runDetached(f.screen->submit(), QStringLiteral("new transaction"));
        QVERIFY(processEventsUntil([&] { return question(QStringLiteral("saleSendAgain")); }));
        static_cast<GlassFilledButton *>(question(QStringLiteral("saleSendAgain")))->tap();
        QVERIFY(processEventsUntil([&] { return closed.size() == 1; }));
        // Two pushes reached the server but one sale is filed, because the first push filed
        // nothing.
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 2);
        QCOMPARE(f.ledger.size(), 1);
        // The same sale, under a new local id.
        QJsonObject again = pushed(f);
        // take() also removes the id from the copy, so that the rest of the two pushes can be
        // compared as a whole.
        QVERIFY(again.take(QStringLiteral("local_id")) != firstPush.value(QStringLiteral("local_id")));
        QJsonObject first = firstPush;
        first.remove(QStringLiteral("local_id"));
        // Everything but the id must match, including the transaction date, although the clock
        // moved on between the presses.
        QCOMPARE(again, first);
    }

    void aSaleCorrectedOrEnteredAgainAfterALostAnswerAsksNamingTheEarlierOne_data() {
        QTest::addColumn<bool>("newPage"); // left and entered again on a new page, else corrected
        QTest::newRow("the amount corrected") << false;
        QTest::newRow("entered again on a new page") << true;
    }
    // The save's answer is lost and the server has not filed the sale yet. The seller corrects
    // the amount, or does as he was told (checks, does not find it, and enters the sale again
    // on a new page): the server is read first and he is asked, the earlier sale named with
    // its amount and what the server shows of it; «not now» sends nothing.
    void aSaleCorrectedOrEnteredAgainAfterALostAnswerAsksNamingTheEarlierOne() {
        QFETCH(bool, newPage);
        FormFixture f;
        f.open();
        saveARentOfEightThousandWhoseAnswerIsLost(f);
        // Read from the lost push itself, since the question names the earlier sale by the time it
        // was sold and not by the time of the second press.
        const QDateTime soldOn =
            QDateTime::fromString(pushed(f).value(QStringLiteral("transaction_date")).toString(), Qt::ISODateWithMs);
        f.clock.advance(std::chrono::seconds(20));

        if (newPage) {
            // The old page has to be deleted here because open() overwrites the pointer. What is
            // known of the lost sale must therefore live outside the page for the new one to ask
            // about it.
            delete f.screen;
            f.open();
            f.screen->setBusinessType(TransactionBusinessType::rent);
            f.keys({"8", "000"});
        } else {
            // Four deletes clear "8000" completely before 9000 is entered.
            f.keys({"del", "del", "del", "del", "9", "000"});
            QCOMPARE(f.screen->amountText(), QStringLiteral("9000"));
        }
        // Counted just before the press, so the later comparison shows that this save read the
        // ledger before asking.
        const int reads = f.server.countOf(kLedgerPath + QStringLiteral("/*"), "GET");
        // Detached for the same reason as above: the save waits for an answer the test gives
        // further down.
        runDetached(f.screen->submit(), QStringLiteral("new transaction"));
        GlassModalRoute *question = f.topRoute();
        QVERIFY(question);
        QVERIFY(f.server.countOf(kLedgerPath + QStringLiteral("/*"), "GET") > reads);
        // The dialog's content is a general widget; the cast also checks that it is the styled
        // text whose words are compared next.
        auto *message = qobject_cast<StyledText *>(question->findChild<GlassAlertDialog *>()->contentView());
        QVERIFY(message);
        // The amount is 8000 in both rows. In the corrected one the form already says 9000, so the
        // question must describe the earlier sale and not the current entry.
        const EarlierSale earlier{8000, soldOn, std::nullopt, false};
        QCOMPARE(message->text(), earlierSalesQuestion({earlier}));
        // The whole text was compared with earlierSalesQuestion(); these two checks make sure that
        // function really includes the sale's label and the note that the server does not show it.
        QVERIFY(message->text().contains(earlierSaleLabel(earlier)));
        QVERIFY(message->text().contains(NewTxTexts::earlierSaleNotShown));
        // Taken while the question is still open, under a separate name for each row so that one
        // picture does not replace the other.
        saveWindowShot(&f.window, newPage ? QStringLiteral("sale-entered-again") : QStringLiteral("sale-corrected"));
        static_cast<TextActionButton *>(question->findChild<QWidget *>(QStringLiteral("saleSendAgainCancel")))->click();
        QVERIFY(processEventsUntil([&] { return !OverlayHost::of(f.screen)->topRoute(); }));
        processEventsFor(0);
        // The one post is the lost push from the start; neither the correction nor the second
        // entry was sent.
        QCOMPARE(f.server.countOf(kLedgerPath, "POST"), 1);
        QVERIFY(f.screen->submitButton()->isPressable());
    }

    void attachmentsStayOnTheScreen() {
        FormFixture f;
        f.open();
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("receipt.png"));
        QImage pixels(20, 20, QImage::Format_RGB32);
        pixels.fill(Qt::blue);
        // Only this picture is written to disk. The PDF and "gone.jpg" are names without files, so
        // the thumbnails have to cope with both.
        QVERIFY(pixels.save(image));
        TransactionAttachmentsRow *row = f.screen->attachmentsRow();
        QVERIFY(row->thumbnails().isEmpty());
        f.screen->addAttachment(image);
        f.screen->addAttachment(dir.filePath(QStringLiteral("contract.PDF")));
        f.screen->addAttachment(dir.filePath(QStringLiteral("gone.jpg")));
        QCOMPARE(row->thumbnails().size(), 3);
        // A picture is shown for an image that can be loaded; the PDF and the missing image get a
        // thumbnail without one, yet stay in the list. The PDF's extension is in capitals to cover
        // that spelling too.
        QVERIFY(TransactionAttachmentsRow::showsPicture(row->thumbnails().at(0)));
        QVERIFY(!TransactionAttachmentsRow::showsPicture(row->thumbnails().at(1)));
        QVERIFY(!TransactionAttachmentsRow::showsPicture(row->thumbnails().at(2)));

        // Removes the middle one, so the check below shows that the right entry went and the other
        // two kept their order.
        TransactionAttachmentsRow::pressRemove(row->thumbnails().at(1));
        QCOMPARE(f.screen->attachments(), (QStringList{image, dir.filePath(QStringLiteral("gone.jpg"))}));

        f.keys({"3", "000"});
        f.submit();
        QCOMPARE(f.snack(), NewTxTexts::saved);
        // Searches the whole JSON text for the file names, so an attachment would be noticed under
        // whatever key it was sent.
        const QByteArray sent = QJsonDocument(pushed(f)).toJson();
        QVERIFY(!sent.contains("receipt"));
        QVERIFY(!sent.contains("gone.jpg"));
    }

    void thePdfChoiceAddsTheChosenFile() {
        FormFixture f;
        f.open();
        // Replaces the file dialog, which a test could not answer, with a coroutine that returns a
        // path at once. The chooser is static and outlives this fixture, which is why it is put
        // back at the end.
        TransactionAttachmentsRow::setPdfChooser(
            [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/tmp/invoice.pdf"); });
        // The task ends once a file is chosen, so it is held while the test finds the sheet and
        // clicks its PDF entry.
        QCoro::Task<void> picking = f.screen->pickAttachment();
        GlassModalRoute *route = f.topRoute();
        QVERIFY(route);
        auto *pdf = route->content()->findChild<QAbstractButton *>(QStringLiteral("attachment-pdf"));
        QVERIFY(pdf);
        pdf->click();
        awaitTask(std::move(picking));
        // An empty function takes the test's chooser away again, so later tests in the same
        // process do not receive its path.
        TransactionAttachmentsRow::setPdfChooser({});
        // The path is listed as the chooser gave it; this test creates no file there.
        QCOMPARE(f.screen->attachments(), QStringList{QStringLiteral("/tmp/invoice.pdf")});
    }
};

TESSARO_TEST(NewTransactionFormTest)
#include "new_transaction_form_test.moc"
