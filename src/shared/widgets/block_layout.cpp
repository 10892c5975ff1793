/*
 * Makes box layouts with explicit margins and spacing, so the style's defaults don't show through.
 * Both directions share one template, and the block functions lay out a new widget through the
 * same calls.
 */
#include "shared/widgets/block_layout.h"

namespace {

template<typename L>
L *laidOn(QWidget *owner, int spacing, QMargins margins) {
    auto *layout = new L(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QVBoxLayout *columnLayout(QWidget *owner, int spacing, QMargins margins) {
    return laidOn<QVBoxLayout>(owner, spacing, margins);
}

QHBoxLayout *rowLayout(QWidget *owner, int spacing, QMargins margins) {
    return laidOn<QHBoxLayout>(owner, spacing, margins);
}

QWidget *columnBlock(QVBoxLayout *&layout, int spacing, QMargins margins) {
    // The block starts without a parent, so the caller has to place it in a layout or own it.
    auto *block = new QWidget;
    layout = columnLayout(block, spacing, margins);
    return block;
}

QWidget *rowBlock(QHBoxLayout *&layout, int spacing, QMargins margins) {
    auto *block = new QWidget;
    layout = rowLayout(block, spacing, margins);
    return block;
}

QWidget *paddedBlock(QWidget *child, QMargins margins) {
    auto *block = new QWidget;
    columnLayout(block, 0, margins)->addWidget(child);
    return block;
}
