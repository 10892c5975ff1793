#pragma once

#include "features/seller/presentation/providers/goods_line_check.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppTextField;
class CompactIconButton;
class ProviderContainer;
class QVBoxLayout;
class StyledText;
struct SellerProduct;

class GoodsLineRow;

// The editor of the form's goods lines: a header with "افزودن ردیف", then one card per
// line with its title (the picked product), the product picker, a delete button, the
// variation, the quantity and the unit price, and the line's total. The form owns the
// list; the editor changes it and its drafts in place and reports after every change.
class TransactionLineItemsEditor : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The form's drafts; must outlive the editor.
        QList<GoodsLineDraft> *lines = nullptr;
        std::function<void(const QList<GoodsLineDraft> &)> onChanged;
        // The sum of unit price × quantity over every draft (Toman).
        std::function<void(double)> onTotalChanged;
        // Where the product picker reads the seller's products.
        QPointer<ProviderContainer> container;
    };

    explicit TransactionLineItemsEditor(Options options, QWidget *parent = nullptr);
    ~TransactionLineItemsEditor() override;

    static double totalOf(const QList<GoodsLineDraft> &lines);

    void addLine();
    void removeLine(int index);
    // Puts a picked product into line `index` (as the picker's answer does).
    void applyProduct(int index, const SellerProduct &product);

    int rowCount() const { return int(m_rows.size()); }
    StyledText *rowTitle(int index) const;
    AppTextField *variationField(int index) const;
    AppTextField *quantityField(int index) const;
    AppTextField *unitPriceField(int index) const;
    StyledText *rowTotal(int index) const;
    CompactIconButton *pickButton(int index) const;
    CompactIconButton *removeButton(int index) const;
    // The extra "افزودن ردیف" button shown while there is no line.
    QWidget *emptyAddButton() const { return m_emptyAdd; }

private:
    friend class GoodsLineRow;
    void rebuildRows();
    void notify();
    void pickProduct(int index);

    Options m_options;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_emptyAdd = nullptr;
    QList<GoodsLineRow *> m_rows;
};
