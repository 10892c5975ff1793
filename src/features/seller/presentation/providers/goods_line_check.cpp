/*
 * Sorts the goods lines of a sale into untouched, complete and started but unfinished. The
 * unfinished ones produce the message that stops a save, the complete ones become the
 * transaction's items, and the untouched ones appear in neither.
 */
#include "features/seller/presentation/providers/goods_line_check.h"

#include "features/seller/presentation/new_transaction_texts.h"

#include <QStringList>

TransactionLineItem GoodsLineDraft::toLineItem() const {
    TransactionLineItem item;
    item.productId = productId;
    item.title = title;
    const QString trimmed = variation.trimmed();
    if (!trimmed.isEmpty()) item.variation = trimmed;
    item.quantity = quantity < 1 ? 1 : quantity;
    item.unitPrice = unitPrice;
    return item;
}

bool GoodsLineDraft::isUntouched() const {
    // A raised quantity alone counts as a start: quantity 3 with no product and no price is
    // reported as lacking both.
    return !productId && title.trimmed().isEmpty() && variation.trimmed().isEmpty() && quantity <= 1 && unitPrice <= 0;
}

bool GoodsLineDraft::isComplete() const { return !title.trimmed().isEmpty() && unitPrice > 0; }

std::optional<QString> goodsLinesProblem(const QList<GoodsLineDraft> &lines) {
    QStringList problems;
    for (int i = 0; i < lines.size(); ++i) {
        const GoodsLineDraft &line = lines.at(i);
        if (line.isUntouched() || line.isComplete()) continue;
        const bool noProduct = line.title.trimmed().isEmpty();
        const bool noPrice = line.unitPrice <= 0;
        problems.append(noProduct && noPrice ? NewTxTexts::lineLacksProductAndPrice(i + 1)
                        : noProduct          ? NewTxTexts::lineLacksProduct(i + 1)
                                             : NewTxTexts::lineLacksUnitPrice(i + 1));
    }
    if (problems.isEmpty()) return std::nullopt;
    return problems.join(NewTxTexts::problemSeparator);
}

// Unfinished lines are dropped without a word here, so goodsLinesProblem has to be asked before a
// save.
QList<TransactionLineItem> completeLineItems(const QList<GoodsLineDraft> &lines) {
    QList<TransactionLineItem> kept;
    for (const GoodsLineDraft &d : lines)
        if (d.isComplete()) kept.append(d.toLineItem());
    return kept;
}
