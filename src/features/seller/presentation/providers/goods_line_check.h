#pragma once

#include "core/domain/transaction_catalogue.h"

#include <QList>
#include <QString>

#include <optional>

// One goods line while the new-transaction form is filled in.
struct GoodsLineDraft {
    // The picked product's row in the account's local product table; absent until picked.
    std::optional<qint64> productId;
    // Set only by picking a product (its name).
    QString title;
    // As typed, not trimmed.
    QString variation;
    int quantity = 1;
    double unitPrice = 0; // Toman

    // The line as the transaction carries it: the variation trimmed (absent when blank) and
    // a quantity below 1 counted as 1.
    TransactionLineItem toLineItem() const;
    // True while nothing has been put into the line: no product, no variation, the first
    // quantity and no price. Such a line is left out of the sale and never stands in its way.
    bool isUntouched() const;
    // True when the line is complete: a product (its title) and a unit price above 0.
    bool isComplete() const;

    bool operator==(const GoodsLineDraft &) const = default;
};

// What keeps the goods lines from being saved, line by line as numbered on screen (from 1):
// each line that was started but lacks its product, its unit price or both. Nothing when
// every line is complete or untouched.
std::optional<QString> goodsLinesProblem(const QList<GoodsLineDraft> &lines);

// The complete lines, in order, as the transaction carries them.
QList<TransactionLineItem> completeLineItems(const QList<GoodsLineDraft> &lines);
