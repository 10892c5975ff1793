/*
 * Shows one button that opens a dialog of three rows, each leading to a different way of adding
 * transactions. addTypeRow() gives the rows their common tap order: close the dialog first, then
 * run the row's own action. Since the actions run after that, they hold guarded pointers to the
 * window and the router and a copy of the customer, not the bar itself.
 */
#include "features/seller/presentation/widgets/transaction_add_actions.h"

#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/widgets/transaction_import_dialogs.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// A list row with a white icon on a coloured circle; a tap closes the dialog, then acts.
QWidget *addTypeRow(const QString &iconName, const QColor &circle, const QString &title, const QString &subtitle,
                    const QString &name, std::function<void()> action) {
    // The tap handler goes into the options before the row is built, so it can't capture the row
    // directly. It shares this holder instead, which is filled once the row exists.
    auto holder = std::make_shared<QPointer<QWidget>>();
    ListRow::Options o;
    o.title = title;
    o.subtitle = subtitle;
    o.onTap = [holder, action] {
        // With the row already gone, neither the close nor the action runs.
        if (!*holder) return;
        // Closing comes first, so that a dialog or page opened by the action does not land on top
        // of this one.
        if (GlassModalRoute *route = GlassModalRoute::of(*holder)) route->close();
        if (action) action();
    };
    o.padding = QMargins(8, 4, 8, 4);
    auto *row = new ListRow(o);
    row->setObjectName(name);
    *holder = row;
    auto *box = new QWidget;
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The circle sits beside the row, not in it; the tap handler belongs to the row.
    h->addWidget(FilledBox::iconBox(AppIcon::named(iconName), 20, Qt::white, circle, 40, 20));
    h->addWidget(row, 1);
    return box;
}

} // namespace

TransactionAddActionsBar::TransactionAddActionsBar(const domain::Contact &customer, QWidget *parent)
    : QWidget(parent), m_customer(customer) {
    setObjectName(QStringLiteral("transactionAddActions"));
    GlassFilledButton::Options o;
    o.label = ContactDetailTexts::addTransaction;
    o.icon = AppIcon::named(QStringLiteral("add"));
    o.expand = false;
    o.height = 44;
    // Capturing `this` works because the layout below makes the button a child of the bar, so it
    // does not outlive it.
    o.onTap = [this] { showAddTypeSheet(); };
    auto *button = new GlassFilledButton(o);
    button->setObjectName(QStringLiteral("addTransactionButton"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(button);
}

void TransactionAddActionsBar::showAddTypeSheet() {
    // What the rows act on once the dialog has closed: the window's router and overlay stay.
    QPointer<QWidget> context(window());
    // Looked up now from the bar, not at tap time, when the bar may no longer exist. If none is
    // found, the manual row just closes the dialog.
    Router *router = Router::of(this);
    QPointer<Router> routerGuard(router);
    // A copy of its own for the closures, which would otherwise depend on the bar's member.
    const domain::Contact customer = m_customer;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addTransactionTypeDialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(8);
    auto *title = new StyledText(ContactDetailTexts::addTransaction, kitTextStyle(16, 700, kitMainTextColor()));
    title->setMaxLines(0);
    column->addWidget(title);
    // Added to the layout's spacing of 8, this puts 12 between the title and the first row.
    column->addSpacing(4);
    column->addWidget(addTypeRow(QStringLiteral("edit_note"), QColor::fromRgba(0xFF0047AB),
                                 ContactDetailTexts::manualEntry, ContactDetailTexts::manualEntryHint,
                                 QStringLiteral("addTypeManual"), [routerGuard, customer] {
                                     // The customer travels as a QVariant holding a
                                     // domain::Contact; the receiving page has to read it back as
                                     // exactly that type.
                                     if (routerGuard)
                                         routerGuard->push(QStringLiteral("/seller/new-transaction"),
                                                           QVariant::fromValue(customer));
                                 }));
    column->addWidget(addTypeRow(QStringLiteral("upload_file"), QColor::fromRgba(0xFFF59E0B),
                                 ContactDetailTexts::bulkImport, ContactDetailTexts::bulkImportHint,
                                 QStringLiteral("addTypeImport"), [context, customer] {
                                     if (context) showAddTransactionDialog(context, customer);
                                 }));
    // The guide explains the format and is tied to no customer, so this row captures the window
    // alone.
    column->addWidget(addTypeRow(QStringLiteral("description"), QColor::fromRgba(0xFF9CA3AF),
                                 ContactDetailTexts::importGuide, QString(), QStringLiteral("addTypeGuide"), [context] {
                                     if (context) showTransactionImportSchemaDialog(context);
                                 }));
    // At most 400 wide; a narrow window gives it its own width less the dialog's insets.
    OverlayHost::of(this)->openDialog(content, GlassDialogOptions{true, 400});
}
