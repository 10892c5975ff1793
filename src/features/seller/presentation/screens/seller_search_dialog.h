#pragma once

#include <QString>

class QWidget;

// The seller lists' text-search dialog: a search field (RTL, a search icon before it) holding
// `initial`, 18 below it the clear/apply buttons, all in the seller dialog frame. Apply and
// Return close the dialog with the trimmed text, clear with an empty one; the field takes the
// focus once shown.
struct SellerSearchDialog {
    QString title;
    QString fieldLabel;
    QString fieldHint;
    QString fieldName;  // the field's object name
    QString dialogName; // the frame's object name
};

QWidget *sellerSearchDialog(const SellerSearchDialog &texts, const QString &initial);
