/*
 * Edits a list of goods lines that lives outside the widget and is reached through a pointer in
 * the options. Each GoodsLineRow writes what is typed straight into its draft, refreshes its own
 * total and has the editor notify the owner, with no rebuild. Adding, removing or applying a
 * product changes the list first, then rebuilds the rows, then notifies. Rows find their draft by
 * a fixed index, so a change in the list's length or order has to be followed by rebuildRows().
 */
#include "features/seller/presentation/widgets/transaction_line_items_editor.h"

#include "core/async/detached.h"
#include "core/utils/number_format.h"
#include "core/validation/text_input_formatters.h"
#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/widgets/form_helpers.h"
#include "features/seller/presentation/widgets/product_picker_sheet.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

// Options are written with designated initialisers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Zero gives an empty field rather than a "0" the seller would have to delete. Fractions are
// rounded: 1499.6 is shown as 1500.
QString priceText(double price) { return price > 0 ? QString::number(std::llround(price)) : QString(); }

// The price is a double, so the product is computed as one: 50000 × 3 gives 150000, which is then
// formatted with the currency word.
QString lineTotalText(const GoodsLineDraft &draft) {
    return formatAmount(draft.unitPrice * draft.quantity) + QLatin1Char(' ') + NewTxTexts::toman;
}

} // namespace

// One line's card. It edits the draft at its index; the editor rebuilds every row when a
// line is added, removed or given a product, so a row's fields are read from its draft.
class GoodsLineRow : public QWidget {
public:
    GoodsLineRow(TransactionLineItemsEditor *editor, int index) : m_editor(editor), m_index(index) {
        // This reference serves the constructor alone. The handlers below call draft() afresh,
        // because the list may move its elements when it grows.
        const GoodsLineDraft &d = draft();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);

        auto *head = new QHBoxLayout;
        title = new StyledText(d.title.isEmpty() ? NewTxTexts::lineTitle(index + 1) : d.title,
                               kitTextStyle(16, 400, kitMainTextColor()));
        title->setObjectName(QStringLiteral("line-title"));
        head->addWidget(title, 1);
        // Both buttons go through the editor with the row's index, as their effects reach beyond
        // this row.
        pick =
            new CompactIconButton(AppIcon::named(QStringLiteral("inventory_2")), NewTxTexts::pickFromProducts, 22,
                                  fromArgb(AppPalette::primary), [editor, index] { editor->pickProduct(index); });
        pick->setObjectName(QStringLiteral("line-pick"));
        remove = new CompactIconButton(AppIcon::named(QStringLiteral("delete")), NewTxTexts::removeLine, 22,
                                       fromArgb(AppPalette::error), [editor, index] { editor->removeLine(index); });
        remove->setObjectName(QStringLiteral("line-remove"));
        head->addWidget(pick);
        head->addWidget(remove);
        column->addLayout(head);

        variation = new AppTextField({.labelText = NewTxTexts::variation,
                                      .text = d.variation,
                                      .onChanged =
                                          [this](const QString &text) {
                                              draft().variation = text;
                                              changed();
                                          },
                                      .inputFormatters = {std::make_shared<RuneLengthFormatter>(128)},
                                      .textDirection = Qt::RightToLeft});
        variation->setObjectName(QStringLiteral("line-variation"));
        // The counter's limit has to match the formatter's 128 above, or it would announce a
        // length the field does not accept.
        showLengthCounter(variation, 128);
        variation->lineEdit()->setAccessibleName(NewTxTexts::variation);
        column->addWidget(variation);
        column->addSpacing(8);

        auto *numbers = new QHBoxLayout;
        numbers->setSpacing(8);
        // The field itself is not rewritten while typing. Cleared, it stays empty on screen, yet
        // the draft holds 1, so at a unit price of 50000 the total reads 50000.
        quantity = new AppTextField({.labelText = NewTxTexts::quantity,
                                     .text = QString::number(d.quantity),
                                     .keyboardType = Qt::ImhDigitsOnly,
                                     .onChanged =
                                         [this](const QString &text) {
                                             // An empty field or 0 counts as one unit, on screen and
                                             // in the saved line alike.
                                             const std::optional<qint64> n = parsePersianInt(text);
                                             draft().quantity = n && *n >= 1 ? int(*n) : 1;
                                             changed();
                                         },
                                     .inputFormatters = {std::make_shared<PersianDigitInputFormatter>(6)},
                                     .digitDisplay = DigitDisplay::persian});
        quantity->setObjectName(QStringLiteral("line-quantity"));
        quantity->lineEdit()->setAccessibleName(NewTxTexts::quantity);
        price = new AppTextField({.labelText = NewTxTexts::unitPrice,
                                  .text = priceText(d.unitPrice),
                                  .keyboardType = Qt::ImhDigitsOnly,
                                  .onChanged =
                                      [this](const QString &text) {
                                          const std::optional<double> n = parsePersianDouble(text);
                                          // An empty or unreadable price counts as 0 and makes the
                                          // line's total 0; the previous price is not kept.
                                          draft().unitPrice = n ? *n : 0;
                                          changed();
                                      },
                                  .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
                                  .digitDisplay = DigitDisplay::persianGrouped});
        price->setObjectName(QStringLiteral("line-unit-price"));
        price->lineEdit()->setAccessibleName(NewTxTexts::unitPrice);
        numbers->addWidget(quantity, 1);
        numbers->addWidget(price, 1);
        column->addLayout(numbers);

        total = new StyledText(lineTotalText(d), kitTextStyle(12, 400, kitSecondaryTextColor()));
        total->setObjectName(QStringLiteral("line-total"));
        column->addWidget(total, 0, Qt::AlignLeft);

        auto *outer = new QVBoxLayout(this);
        // The gap of 8 below each card comes from here, as the editor's own row layout has a
        // spacing of 0.
        outer->setContentsMargins(0, 0, 0, 8);
        auto *card = new FilledBox(AppTheme::current().colorScheme.surface, 26);
        card->setBorder(fromArgb(AppPalette::border));
        card->row()->addWidget(content, 1);
        outer->addWidget(card);
    }

    // Looks the draft up on each call instead of storing a reference, which could dangle after the
    // list grows or shrinks. The index is not checked, so the row must belong to the current list.
    GoodsLineDraft &draft() const { return (*m_editor->m_options.lines)[m_index]; }
    // Updates only the label and leaves the fields alone; a rebuild here would replace the field
    // being typed in and lose its focus and cursor.
    void changed() {
        total->setText(lineTotalText(draft()));
        m_editor->notify();
    }

    // Left public for the editor's accessors at the end, which hand these parts out by row.
    StyledText *title = nullptr;
    CompactIconButton *pick = nullptr;
    CompactIconButton *remove = nullptr;
    AppTextField *variation = nullptr;
    AppTextField *quantity = nullptr;
    AppTextField *price = nullptr;
    StyledText *total = nullptr;

private:
    TransactionLineItemsEditor *m_editor;
    // Fixed for the row's life; a line that moves gets a new row with a new index.
    int m_index;
};

TransactionLineItemsEditor::TransactionLineItemsEditor(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("line-items-editor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->addWidget(new StyledText(NewTxTexts::lineItemsTitle, kitTextStyle(14, 700, kitMainTextColor())), 1);
    auto *add = new TextActionButton(NewTxTexts::addLine, AppIcon::named(QStringLiteral("add")), 36);
    add->setObjectName(QStringLiteral("line-add"));
    connect(add, &QAbstractButton::clicked, this, [this] { addLine(); });
    header->addWidget(add);
    column->addLayout(header);
    column->addSpacing(8);
    // Shown only while there are no lines, as rebuildRows() decides; the button in the header is
    // there in both cases.
    m_emptyAdd = new AppButton({.label = NewTxTexts::addLine,
                                .onPressed = [this] { addLine(); },
                                .variant = AppButtonVariant::outline,
                                .icon = AppIcon::named(QStringLiteral("playlist_add"))});
    m_emptyAdd->setObjectName(QStringLiteral("line-add-empty"));
    column->addWidget(m_emptyAdd);
    auto *rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(rows);
    // Comes last because it uses both m_rowsLayout and m_emptyAdd. The owner is not notified of
    // the starting lines or their total.
    rebuildRows();
}

TransactionLineItemsEditor::~TransactionLineItemsEditor() = default;

// Sums price times quantity in double: 2 × 50000 and 1 × 30000 give 130000, and an empty list
// gives 0.
double TransactionLineItemsEditor::totalOf(const QList<GoodsLineDraft> &lines) {
    double total = 0.0;
    for (const GoodsLineDraft &d : lines) total += d.unitPrice * d.quantity;
    return total;
}

void TransactionLineItemsEditor::rebuildRows() {
    // The call often comes from a button inside one of these rows, so deletion waits until its
    // handler has returned. Hiding them at once keeps old and new rows from showing together.
    for (GoodsLineRow *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // Without a list the editor behaves as if it were empty: no rows, and the large add button
    // visible.
    const int count = m_options.lines ? int(m_options.lines->size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto *row = new GoodsLineRow(this, i);
        m_rows.append(row);
        m_rowsLayout->addWidget(row);
    }
    m_emptyAdd->setVisible(count == 0);
}

void TransactionLineItemsEditor::notify() {
    if (!m_options.lines) return;
    // The lines are reported before the total, and the total is computed afterwards from the same
    // list, so it includes whatever the first callback changed there.
    if (m_options.onChanged) m_options.onChanged(*m_options.lines);
    if (m_options.onTotalChanged) m_options.onTotalChanged(totalOf(*m_options.lines));
}

void TransactionLineItemsEditor::addLine() {
    if (!m_options.lines) return;
    m_options.lines->append(GoodsLineDraft());
    // Rebuilding before notifying means the callbacks find rows that already match the list.
    rebuildRows();
    notify();
}

void TransactionLineItemsEditor::removeLine(int index) {
    // An index outside the list changes nothing and notifies nobody.
    if (!m_options.lines || index < 0 || index >= m_options.lines->size()) return;
    m_options.lines->removeAt(index);
    rebuildRows();
    notify();
}

void TransactionLineItemsEditor::applyProduct(int index, const SellerProduct &product) {
    // The range is tested at this point, not when the picker opens, because lines may have been
    // removed in between.
    if (!m_options.lines || index < 0 || index >= m_options.lines->size()) return;
    GoodsLineDraft &d = (*m_options.lines)[index];
    d.productId = product.id;
    d.title = product.name;
    // A product without a price keeps the one already entered: 45000 stays 45000 if the product
    // has 0. Quantity and variation are left as they are in either case.
    if (product.unitPriceToman > 0) d.unitPrice = product.unitPriceToman;
    // `d` must not be used from here on, since the callbacks that follow may change the list it
    // points into.
    rebuildRows();
    notify();
}

void TransactionLineItemsEditor::pickProduct(int index) {
    // The picker runs as a detached task, and its callback may come after the editor is gone; the
    // choice is then dropped.
    QPointer<TransactionLineItemsEditor> self(this);
    ProductPickerSheet::OnPicked onPicked = [self, index](SellerProduct product) {
        if (self) self->applyProduct(index, product);
    };
    runDetached(ProductPickerSheet::show(this, m_options.container, std::move(onPicked)),
                QStringLiteral("product picker"));
}

namespace {
// Returns the requested part of a row, or nullptr when the index is out of range. The return type
// is deduced from the lambda; rows.first() stands only inside decltype, where it is never
// executed, so an empty list does no harm.
template<typename F>
auto rowPart(const QList<GoodsLineRow *> &rows, int index, F part) -> decltype(part(rows.first())) {
    return index >= 0 && index < rows.size() ? part(rows.at(index)) : nullptr;
}
} // namespace

// This and the following accessors return parts of the current rows. The pointers go stale with
// the next rebuild, so ask again after a line was added, removed or given a product.
StyledText *TransactionLineItemsEditor::rowTitle(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->title; });
}
AppTextField *TransactionLineItemsEditor::variationField(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->variation; });
}
AppTextField *TransactionLineItemsEditor::quantityField(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->quantity; });
}
AppTextField *TransactionLineItemsEditor::unitPriceField(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->price; });
}
StyledText *TransactionLineItemsEditor::rowTotal(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->total; });
}
// A click on this button leaves the rows standing; they are replaced only when a chosen product is
// applied.
CompactIconButton *TransactionLineItemsEditor::pickButton(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->pick; });
}
// A click on this button rebuilds the rows, so the returned pointer then belongs to a hidden row
// waiting to be deleted.
CompactIconButton *TransactionLineItemsEditor::removeButton(int i) const {
    return rowPart(m_rows, i, [](GoodsLineRow *r) { return r->remove; });
}
