/*
 * Builds the search dialog's widgets from the caller's texts and returns them unshown. Whether a
 * button or Return closes it, the result is a single string handed to closeSellerDialog, and no
 * state outlives the dialog.
 */
#include "features/seller/presentation/screens/seller_search_dialog.h"

#include "features/seller/presentation/widgets/seller_dialog_frame.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_text.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

QWidget *sellerSearchDialog(const SellerSearchDialog &texts, const QString &initial) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto *edit = new FormattedLineEdit;
    edit->setObjectName(texts.fieldName);
    edit->setText(initial);
    edit->setLayoutDirection(Qt::RightToLeft);
    InputDecorator::Options decoration;
    decoration.label = texts.fieldLabel;
    decoration.hint = texts.fieldHint;
    decoration.prefix = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
    column->addWidget(new InputDecorator(edit, decoration));
    QPointer<FormattedLineEdit> field(edit);
    const auto apply = [body, field] { closeSellerDialog(body, field ? field->text().trimmed() : QString()); };
    column->addWidget(sellerDialogButtons([body] { closeSellerDialog(body, QString()); }, apply));
    QObject::connect(edit, &QLineEdit::returnPressed, body, apply);
    // Setting the focus is put off until control is back in the event loop, because the field is
    // not yet part of a shown window here. With `edit` as context the call lapses if the field is
    // destroyed first.
    QTimer::singleShot(0, edit, [field] {
        if (field) field->setFocus();
    });
    return sellerDialogFrame(QStringLiteral("search"), texts.title, body, texts.dialogName);
}
