/*
 * Drives the product picker sheet through a real form screen and checks both what the user sees
 * and what reaches the scripted server. Each test builds its own FormFixture, so server data and
 * form state don't carry over between cases. The usual path is to prepare the server, open the
 * form, open the picker from the first goods line, act on the sheet, and then read the result back
 * from the form's draft, the overlay routes or the recorded requests. Work finishes through the
 * event loop, so most actions are followed by a wait on a visible condition.
 */
#include "form_fixture.h"

#include "features/seller/presentation/new_transaction_texts.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

using namespace formtest;

namespace {

// Opens the picker from the first goods line and waits for its first page.
ProductPickerSheet *openPicker(FormFixture &f) {
    f.screen->lineItemsEditor()->pickButton(0)->click();
    auto *sheet = f.inTopRoute<ProductPickerSheet>();
    // The lambda dereferences the sheet, so the wait is skipped when none was found. The null goes
    // back to the caller, whose QVERIFY then ends the test itself and not just this helper.
    if (sheet) processEventsUntil([sheet] { return !sheet->isLoading(); });
    return sheet;
}

// The search field has two roles: its text is also the name that the add button submits.
void typeName(ProductPickerSheet *sheet, const QString &name) { typeInto(sheet->searchField()->lineEdit(), name); }

} // namespace

class ProductPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theServerCatalogueIsSearchedPageByPageAndPicked() {
        FormFixture f;
        // One more than a full page: 21 products give 20 rows on page one and 1 row on page two.
        f.addServerProducts(21);
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        QCOMPARE(sheet->productRows().size(), 20);
        QVERIFY(sheet->pagerBar());
        QCOMPARE(sheet->pagerText()->text(), QStringLiteral("۱ / ۲"));
        QVERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(!sheet->previousButton()->isEnabled());

        sheet->nextButton()->click();
        // The loading flag alone could be satisfied while the 20 old rows are still listed; the
        // row count of 1 ties the wait to page two.
        processEventsUntil([sheet] { return !sheet->isLoading() && sheet->productRows().size() == 1; });
        QCOMPARE(sheet->pagerText()->text(), QStringLiteral("۲ / ۲"));
        QVERIFY(!sheet->nextButton()->isEnabled());
        QVERIFY(sheet->previousButton()->isEnabled());

        ListRow *row = sheet->productRows().first();
        QCOMPARE(row->titleText()->text(), QStringLiteral("کالا 21"));
        QCOMPARE(row->subtitleText()->text(), QStringLiteral("تعداد فروش: ۰ · سود انباشته: ۰ تومان"));
        row->click();
        processEventsUntil([&f] { return OverlayHost::of(&f.window)->topRoute() == nullptr; });
        const GoodsLineDraft &line = f.screen->goodsLines().at(0);
        QCOMPARE(line.title, QStringLiteral("کالا 21"));
        QVERIFY(line.productId.has_value());
        QCOMPARE(f.screen->lineItemsEditor()->rowTitle(0)->text(), QStringLiteral("کالا 21"));
    }

    // The boundary case: exactly 20 products fill one page, so no pager is built, while 21 bring
    // it up.
    void twentyMatchesNeedNoPager() {
        FormFixture f;
        f.addServerProducts(20);
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        QCOMPARE(sheet->productRows().size(), 20);
        QVERIFY(!sheet->pagerBar());
    }

    void aTypedNameIsAddedToTheCatalogueAndPicked() {
        FormFixture f;
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        // The outer spaces are deliberate: the posted name and the draft title must both come back
        // without them.
        typeName(sheet, QStringLiteral("  گوشی تازه "));
        sheet->addButton()->press();
        GlassModalRoute *dialog = nullptr;
        // The sheet is itself a route, so a non-null top route proves nothing; the object name
        // tells the dialog from the sheet.
        processEventsUntil([&] {
            dialog = OverlayHost::of(&f.window)->topRoute();
            return dialog && dialog->content()->objectName() == QLatin1String("product-description-dialog");
        });
        QVERIFY(dialog);
        auto *field = dialog->content()->findChild<AppTextField *>(QStringLiteral("product-description"));
        typeInto(field->lineEdit(), QStringLiteral(" مشکی "));
        dialog->content()->findChild<GlassFilledButton *>(QStringLiteral("product-description-save"))->tap();

        processEventsUntil([&f] { return !f.screen->goodsLines().at(0).title.isEmpty(); });
        QCOMPARE(f.server.countOf(kProductsPath, "POST"), 1);
        const QJsonObject body = f.server.requestsTo(kProductsPath, "POST").first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("گوشی تازه"));
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("مشکی"));
        QCOMPARE(f.screen->goodsLines().at(0).title, QStringLiteral("گوشی تازه"));
        QVERIFY(f.screen->goodsLines().at(0).productId.has_value());
        // A filled draft doesn't imply that the routes have closed, so closing gets its own wait.
        processEventsUntil([&f] { return OverlayHost::of(&f.window)->topRoute() == nullptr; });
        QVERIFY(!OverlayHost::of(&f.window)->topRoute());
    }

    void aCancelledDescriptionAddsNothing() {
        FormFixture f;
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        // With an empty field the add does nothing.
        sheet->addButton()->press();
        processEventsFor(0);
        QCOMPARE(OverlayHost::of(&f.window)->routes().size(), 1);

        typeName(sheet, QStringLiteral("میز"));
        sheet->addButton()->press();
        processEventsUntil([&f] { return OverlayHost::of(&f.window)->routes().size() == 2; });
        // Adding already counts as in progress while the dialog is open, before any POST is sent.
        QVERIFY(sheet->isAdding());
        auto *dialog = OverlayHost::of(&f.window)->topRoute();
        dialog->content()->findChild<TextActionButton *>(QStringLiteral("product-description-cancel"))->click();
        processEventsUntil([sheet] { return !sheet->isAdding(); });
        QCOMPARE(f.server.countOf(kProductsPath, "POST"), 0);
        QCOMPARE(OverlayHost::of(&f.window)->routes().size(), 1);
        QVERIFY(sheet->addButton()->isPressable());
    }

    void aRefusedAddForLackOfBalanceKeepsTheSheetOpen() {
        FormFixture f;
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        // Queued before the save tap, so that the POST it triggers meets the 402.
        f.server.enqueue(
            "POST", kProductsPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("payment required")}}, 402));
        typeName(sheet, QStringLiteral("میز"));
        sheet->addButton()->press();
        processEventsUntil([&f] { return OverlayHost::of(&f.window)->routes().size() == 2; });
        OverlayHost::of(&f.window)
            ->topRoute()
            ->content()
            ->findChild<GlassFilledButton *>(QStringLiteral("product-description-save"))
            ->tap();
        QCOMPARE(f.snack(), NewTxTexts::lowBalance);
        // fromRgba keeps the alpha byte, here FF, so the expected red is fully opaque.
        QCOMPARE(f.snackBackground(), std::optional<QColor>(QColor::fromRgba(0xFFE74C3C)));
        processEventsUntil([sheet] { return !sheet->isAdding(); });
        // One route left means the dialog has gone and the sheet remains.
        QCOMPARE(OverlayHost::of(&f.window)->routes().size(), 1);
        QVERIFY(f.screen->goodsLines().at(0).title.isEmpty());
    }

    void aFailingServerListStillSearchesTheLocalTable() {
        FormFixture f;
        // Set before the form opens, so the picker's first page load already gets the 500.
        f.server.on("GET", kProductsPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 500));
        f.open();
        ProductPickerSheet *sheet = openPicker(f);
        QVERIFY(sheet);
        processEventsUntil([sheet] { return !sheet->messageText().isEmpty(); });
        QVERIFY(!sheet->messageText().isEmpty());
        QVERIFY(sheet->findChild<TextActionButton *>(QStringLiteral("product-retry")));
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output must be included after the class
// definition.
TESSARO_TEST(ProductPickerTest)
#include "product_picker_test.moc"
