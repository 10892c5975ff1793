#include "features/seller/presentation/widgets/transaction_import_dialogs.h"

#include "app/placeholder_screen.h"
#include "shared/widgets/glass_overlay.h"

#include <QVariantMap>

// Stand-ins until the bulk import lands: each opens a dialog naming what will stand there.

namespace {

void openPlaceholder(QWidget *context, const QString &name, const QVariantMap &arguments) {
    if (!context) return;
    auto *content = new PlaceholderScreen(name, arguments);
    content->setMinimumHeight(200);
    OverlayHost::of(context)->openDialog(content, GlassDialogOptions{true, 480});
}

} // namespace

void showAddTransactionDialog(QWidget *context, const domain::Contact &customer) {
    openPlaceholder(context, QStringLiteral("TransactionImportDialog"),
                    QVariantMap{{QStringLiteral("customerHash"), customer.hashId}});
}

void showTransactionImportSchemaDialog(QWidget *context) {
    openPlaceholder(context, QStringLiteral("TransactionImportSchemaDialog"), {});
}
