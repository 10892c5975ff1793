#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// The frame of the seller lists' search and filter dialogs: padding 20, a header row (the
// icon, the title in 14 bold and a close button "بستن" that dismisses the dialog), 16 below
// it the body. `name` becomes the frame's object name.
QWidget *sellerDialogFrame(const QString &iconName, const QString &title, QWidget *body, const QString &name);
// "پاک کردن" (outlined, object name "dialogClear") and "اعمال" (filled, "dialogApply"),
// equal and 10 apart.
QWidget *sellerDialogButtons(std::function<void()> clear, std::function<void()> apply);
// Closes the dialog that holds `inside` with `result`.
void closeSellerDialog(QWidget *inside, const QVariant &result);
