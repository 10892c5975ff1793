/*
 * Builds the two ledger tabs of one counterparty, transactions and installments, with the toolbar,
 * table frame, rows and status badge they use. A provider listener calls the tab's showValue,
 * which hands showLedgerState a spec naming the provider, sort function, empty text, table headers
 * and row builder, along with the area to fill. The order menu ends in the same showValue through
 * setNewestFirst. Each row exists as a card and as a table row, chosen by width, and both forms
 * share one tap action. Callbacks that may outlive their widget or container hold them through
 * QPointer and check before use.
 */
#include "features/seller/presentation/widgets/contact_ledger_tabs.h"
#include "core/account/account_work.h"
#include "features/seller/presentation/widgets/ledger_list_state.h"

#include "core/async/detached.h"
#include "core/domain/ledger_order.h"
#include "core/errors/error_messages.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/transaction_receipt_service.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "features/credit/presentation/widgets/peer_assessment_sheet.h"
#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/seller/presentation/widgets/form_helpers.h"
#include "features/seller/presentation/widgets/transaction_add_actions.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

// Opaque colours as 0xAARRGGBB. They carry meaning across the tabs: green for credit, paid and
// confirmed, red for debit, overdue and disputed, blue for synced and for other installments,
// amber for the remaining transaction states, grey for a confirmed title.
constexpr QRgb kLedgerTabsGreen = 0xFF22C55E;
constexpr QRgb kLedgerTabsRed = 0xFFE74C3C;
constexpr QRgb kLedgerTabsBlue = 0xFF0047AB;
constexpr QRgb kLedgerTabsAmber = 0xFFF59E0B;
constexpr QRgb kLedgerTabsGrey = 0xFF6B7280;

// Works on its own copy of the colour and replaces the alpha rather than multiplying it, so a
// colour that is already faded ends up at exactly `opacity`.
QColor ledgerTabsFaded(QColor c, qreal opacity) {
    c.setAlphaF(opacity);
    return c;
}

// Looks the router up from the widget at the moment of the tap; without a router the tap does
// nothing.
void ledgerTabsOpenLocation(const QWidget *from, const QString &location, const QVariant &extra = {}) {
    if (Router *router = Router::of(from)) router->push(location, extra);
}

} // namespace

namespace ledger_list {

// Replaces what `area` shows by `view`.
void replaceView(QWidget *area, QWidget *view) {
    // The old view is cleared before the new one is added, so the area holds one view at a time.
    // `area` must already have a layout, which areaBox gives it.
    clearRebuiltLayout(area->layout());
    area->layout()->addWidget(view);
}

// The placeholder for a list of this kind: eight rows, with a leading shape only when the real
// rows have one.
QWidget *listSkeleton(bool leading) {
    SkeletonListPage::Options options;
    options.itemCount = 8;
    options.showLeading = leading;
    options.showDividers = false;
    auto *skeleton = new SkeletonListPage(options);
    skeleton->setObjectName(QStringLiteral("ledgerListSkeleton"));
    return skeleton;
}

// A text centred in a box of `share` of the window's height, inside a list that can always
// be pulled down to read again.
QWidget *pullableMessage(const QString &text, qreal share, const QString &name, Refresh refresh, QWidget *scope) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    auto *message = new StyledText(text, kitTextStyle(16, 400, kitMainTextColor()));
    message->setObjectName(QStringLiteral("ledgerMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setMaxLines(0);
    // The height is taken once, when the message is built, and does not follow a later resize. A
    // window 800 high with a share of 0.5 gives a box of 400; without a scope the window is taken
    // as 600 high.
    const int height = scope && scope->window() ? scope->window()->height() : 600;
    message->setMinimumHeight(int(height * share));
    column->addWidget(message);
    // Takes up the spare height below, so the message keeps its place in the upper box instead of
    // being spread over the whole viewport.
    column->addStretch(1);
    scroll->setWidget(content);
    auto *pull = new PullToRefresh(scroll, scope, std::move(refresh));
    // The pull handler becomes a child of the scroll area it serves, so replacing the view
    // destroys both together.
    pull->setParent(scroll);
    return scroll;
}

// Wires pull-to-refresh to the list's inner scroll area and puts the list under a header row. The
// returned table is what goes into the view; the list and, as its child, the pull handler live and
// die with it.
QWidget *pagedTable(PaginatedListViewBase *list, const QStringList &headers, const QString &name, Refresh refresh,
                    QWidget *scope) {
    list->setObjectName(name);
    auto *pull = new PullToRefresh(list->scrollArea(), scope, std::move(refresh));
    pull->setParent(list);
    return new LedgerRecordTable(headers, list);
}

// Options for a ledger list read ten rows at a time. The separator has no height because
// glassCardTile already leaves 8 below each card; a real gap here would add to that.
PaginatedListViewBase::Options pagedListOptions() {
    PaginatedListViewBase::Options options;
    options.pageSize = 10;
    options.padding = QMargins(0, 0, 0, 8);
    options.extraBottomPadding = 16;
    options.separator = [] {
        auto *gap = new QWidget;
        gap->setFixedHeight(0);
        return gap;
    };
    return options;
}

// A task that finishes without waiting, for places that must return a task but have nothing to do.
QCoro::Task<void> done() { co_return; }

// The peer assessment of the transaction's counterparty: a filled grey icon once the
// transaction is known as assessed, an outlined one before. The sheet itself refuses an
// assessed transaction with its own notice.
QWidget *reviewButton(const Transaction &tx, ProviderContainer *container) {
    // The tap callback is built before the button exists, so it captures a shared holder that is
    // filled once the button is made. The QPointer inside turns null when the button is destroyed,
    // and a tap then opens nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QPointer<ProviderContainer> guard(container);
    const qint64 id = tx.id;
    const QString hash = tx.counterpartyHash;
    auto *button = new CompactIconButton(
        AppIcon::named(QStringLiteral("rate_review_outlined")), CreditTexts::reviewTooltip, 20, kitSecondaryTextColor(),
        [holder, guard, id, hash] {
            if (*holder && guard)
                runDetached(PeerAssessmentSheet::show(*holder, id, hash, guard), QStringLiteral("peer assessment"));
        });
    button->setObjectName(QStringLiteral("txReview"));
    *holder = button;
    // Both states are written in full, so the button can go from assessed back to open as well.
    // Tooltip and accessible name change together to keep the spoken text in step with the icon.
    if (container)
        container->listen(
            transactionAssessmentReviewedProvider(id), button,
            [button](bool reviewed) {
                button->setIcon(
                    AppIcon::named(reviewed ? QStringLiteral("rate_review") : QStringLiteral("rate_review_outlined")));
                button->setColor(reviewed ? QColor::fromRgba(CreditTexts::kReviewedGrey) : kitSecondaryTextColor());
                const QString tip = reviewed ? CreditTexts::alreadyAssessed : CreditTexts::reviewTooltip;
                button->setToolTip(tip);
                button->setAccessibleName(tip);
                button->setProperty("reviewed", reviewed);
            },
            true);
    return button;
}

} // namespace ledger_list

using namespace ledger_list;

namespace {

// An empty area that takes the free height under the toolbar. Its margin-free layout is what
// replaceView needs to swap views.
QWidget *areaBox(QWidget *parent) {
    auto *area = new QWidget(parent);
    auto *l = new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return area;
}

// The order of the transactions tab: the ledger order, or its exact reverse.
template<typename Item, typename Compare>
QList<Item> ordered(QList<Item> list, bool newestFirst, Compare compare) {
    // `compare` answers below 0 when `a` belongs before `b` in newest-first order; the other
    // direction tests for above 0. Both tests are strict, as the sort requires: an item must not
    // come before its equal. Items that compare as 0 keep their incoming order in either
    // direction.
    std::stable_sort(list.begin(), list.end(), [&](const Item &a, const Item &b) {
        const int c = compare(a, b);
        return newestFirst ? c < 0 : c > 0;
    });
    return list;
}

// The table form needs both a desktop workspace and enough width for the columns; a wide widget
// outside such a workspace still gets cards.
bool tableForm(qreal width, const QWidget *self) {
    return DesktopWorkspaceContext::hasDesktopSpace(self) && width >= LedgerRecordTable::kTableWidth;
}

// A card (radius 14, 8 below) or a table row, as the width allows.
QWidget *cardOrRow(std::function<QWidget *()> card, std::function<QWidget *()> row, const QString &name) {
    // Form 0 is the card and form 1 the table row. They are passed as builders rather than
    // widgets, so everything they capture must be held by value: they can run after the function
    // that made the tile has returned.
    auto *tile = new WidthSwitch([](qreal width, const QWidget *self) { return tableForm(width, self) ? 1 : 0; },
                                 [card, row](int form) { return form == 1 ? row() : card(); });
    tile->setObjectName(name);
    return tile;
}

// The gap of 8 lies outside the card but inside the tile, so the space between cards belongs to
// the row itself and not to the list's separator.
QWidget *glassCardTile(QWidget *content, std::function<void()> onTap) {
    auto *card = new GlassCard(content, QMargins(4, 4, 4, 4), 14, std::nullopt, std::move(onTap));
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 8);
    l->addWidget(card);
    return box;
}

// Lays widgets out in one line; a null entry stands for a stretch. For example {badge, null,
// receipt, review} keeps the badge at the start and pushes the two buttons to the end.
QWidget *hrow(const QList<QWidget *> &children, int spacing) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) {
        if (c)
            l->addWidget(c, 0, Qt::AlignVCenter);
        else
            l->addStretch(1);
    }
    return box;
}

// The upright counterpart of hrow, but without its null rule: every child must be a real widget.
// With no alignment given, the children fill the column's width.
QWidget *vcolumn(const QList<QWidget *> &children, int spacing, Qt::Alignment align = {}) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c, 0, align);
    return box;
}

// ---- one transaction -----------------------------------------------------------------------

// The receipt is the account's active when it is asked for: its name, the parties and the
// server's receipt are that account's, and a switch ends it at its next wait without a word
// (the tab is the earlier account's).
QCoro::Task<void> shareReceiptFlow(QPointer<QWidget> tile, QPointer<ProviderContainer> container, Transaction tx) {
    // The account is fixed before the first wait. The parameters are taken by value because the
    // coroutine goes on after the tap callback that started it has returned.
    const AccountWork work = AccountWork::ofActive();
    try {
        if (!container) co_return;
        auto nameTask = currentDisplayNameProvider.future(*container);
        const QString seller = co_await std::move(nameTask);
        work.ensureCurrent();
        // The container can be destroyed during any wait, so it is checked again before each use
        // that follows one. An account switch is tested first and leaves through
        // AccountChangedError.
        if (!container) co_return;
        const std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider);
        InvoicePartyDetails details;
        // Without a resolver the receipt is still offered, with party details left at their
        // defaults.
        if (resolver) {
            auto resolve = resolver->resolve(tx.counterpartyHash);
            details = co_await std::move(resolve);
            work.ensureCurrent();
        }
        if (!container) co_return;
        TransactionReceiptService service(work.client(*container));
        auto share = service.offerReceipt(details, seller, tx);
        const TransactionReceiptService::Offered offered = co_await std::move(share);
        // The notice needs three things: a document was really saved, the widget is still there,
        // and the account is still the one that asked.
        if (offered.saved && tile && work.isCurrent()) showSnackBar(tile, ContactDetailTexts::documentSaved);
    } catch (const AccountChangedError &) {
    } catch (...) {
        // Every other failure ends here as a notice, because the flow runs detached and no caller
        // waits for its error. It is dropped when the widget is gone or the account has changed.
        if (tile && work.isCurrent()) showSnackBar(tile, ContactDetailTexts::receiptFailed);
    }
}

// The colour, arrow and side word of a transaction, kept together so that title, amount and icon
// cannot disagree about its direction.
struct TxLook {
    QColor color;
    AppIcon arrow;
    QString side;
};

// Credit is green with a downward arrow; any other type is treated as debit, red with an upward
// arrow.
TxLook ledgerTabsLookOf(const Transaction &tx) {
    if (tx.type == TransactionType::credit)
        return {QColor::fromRgba(kLedgerTabsGreen), AppIcon::named(QStringLiteral("arrow_downward")),
                ContactDetailTexts::sideCredit};
    return {QColor::fromRgba(kLedgerTabsRed), AppIcon::named(QStringLiteral("arrow_upward")),
            ContactDetailTexts::sideDebit};
}

QString txTitle(const Transaction &tx) {
    return tx.businessTypeLabel() + QStringLiteral(" · ") + ledgerTabsLookOf(tx).side;
}

// Only the title is greyed and struck through once a transaction is confirmed; txAmount keeps its
// credit or debit colour.
TextStyle txTitleStyle(const Transaction &tx) {
    TextStyle style = kitTextStyle(14, 400, kitMainTextColor());
    if (tx.status == TransactionStatus::confirmed)
        style = style.withColor(QColor::fromRgba(kLedgerTabsGrey)).withStrikeThrough(true);
    return style;
}

// Local time comes first because the calendar day depends on it: 21:00 UTC is already 00:30 of the
// next day at UTC+3:30, and converting the UTC value would show the day before.
QString txDate(const Transaction &tx) { return formatJalali(dateTimeToJalali(tx.transactionDate.toLocalTime())); }

StyledText *txAmount(const Transaction &tx) {
    auto *amount = new StyledText(formatAmount(tx.amount) + QLatin1Char(' ') + ContactDetailTexts::toman,
                                  kitTextStyle(14, 700, ledgerTabsLookOf(tx).color));
    amount->setObjectName(QStringLiteral("txAmount"));
    amount->setMaxLines(1);
    amount->setScaleDownToFit(true); // a cut amount would read as another number
    // Number then unit from the right, also in a cell laid out left to right.
    amount->setTextDirection(Qt::RightToLeft);
    return amount;
}

// Uses the same holder as reviewButton, since the callback is made before the button. The button
// itself is the widget the flow shows its notices on, and the transaction is copied into the
// callback.
QWidget *receiptButton(const Transaction &tx, ProviderContainer *container) {
    auto holder = std::make_shared<QPointer<QWidget>>();
    QPointer<ProviderContainer> guard(container);
    auto *button = new CompactIconButton(
        AppIcon::named(QStringLiteral("receipt_long")), ContactDetailTexts::receiptTooltip, 20, kitSecondaryTextColor(),
        [holder, guard, tx] { runDetached(shareReceiptFlow(*holder, guard, tx), QStringLiteral("receipt")); });
    button->setObjectName(QStringLiteral("txReceipt"));
    *holder = button;
    return button;
}

// Builds the tile of one transaction. Both forms get the same `open` action, which finds the
// router through the finished tile and passes the transaction along with the location.
QWidget *transactionTile(const Transaction &tx, ProviderContainer *container) {
    auto holder = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> open = [holder, tx] {
        if (*holder)
            ledgerTabsOpenLocation(*holder, transactionDetailLocation(tx.key(), true), QVariant::fromValue(tx));
    };
    const TxLook look = ledgerTabsLookOf(tx);
    auto card = [tx, look, open, container]() -> QWidget * {
        auto *circle = FilledBox::iconBox(look.arrow, 20, look.color, ledgerTabsFaded(look.color, 0.1), 40, 20);
        auto *title = new StyledText(txTitle(tx), txTitleStyle(tx));
        title->setObjectName(QStringLiteral("txTitle"));
        title->setMaxLines(0); // wraps in a narrow card rather than lose its end
        auto *date = new StyledText(toPersianNumeral(txDate(tx)), kitTextStyle(12, 400, kitSecondaryTextColor()));
        date->setObjectName(QStringLiteral("txDate"));
        auto *texts = vcolumn({title, date}, 4);
        // Ignored lets the layout shrink the texts below their preferred width, down to the
        // minimum set next, so a long title wraps instead of pushing the amount and buttons out of
        // the card.
        texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A date is read whole or not at all.
        texts->setMinimumWidth(date->sizeHint().width());
        auto *trailing = vcolumn({txAmount(tx), new TransactionStatusBadge(tx.status)}, 4, Qt::AlignLeft);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(12);
        h->addWidget(circle);
        h->addWidget(texts, 1);
        h->addWidget(trailing);
        // Buttons are created inside the builder, so each form that is built has its own pair and
        // no widget is shared between card and row.
        h->addWidget(receiptButton(tx, container));
        h->addWidget(reviewButton(tx, container));
        return glassCardTile(row, open);
    };
    auto row = [tx, look, open, container]() -> QWidget * {
        auto *circle = FilledBox::iconBox(look.arrow, 16, look.color, ledgerTabsFaded(look.color, 0.1), 32, 16);
        auto *title = new StyledText(txTitle(tx), txTitleStyle(tx));
        title->setObjectName(QStringLiteral("txTitle"));
        // Unlike in the card, the title stays on one line and is cut with an ellipsis, which keeps
        // the table rows equally high.
        title->setMaxLines(1);
        title->setElide(true);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *first = new QWidget;
        auto *f = new QHBoxLayout(first);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(10);
        f->addWidget(circle);
        f->addWidget(title, 1);
        auto *date = DesktopRecordRow::textCell(toPersianNumeral(txDate(tx)), false);
        date->setObjectName(QStringLiteral("txDate"));
        StyledText *amount = txAmount(tx);
        auto *last = hrow(
            {new TransactionStatusBadge(tx.status), nullptr, receiptButton(tx, container), reviewButton(tx, container)},
            4);
        // Four cells in the order of the headers given in ContactTransactionsTab::showValue: type,
        // date, amount, status. Adding or moving a cell means changing that list as well.
        return new DesktopRecordRow({first, date, amount, last}, open, false);
    };
    // The name carries the transaction's id, such as "tx-42" for id 42. The holder is filled right
    // after, and until then `open` would do nothing.
    QWidget *tile = cardOrRow(card, row, QStringLiteral("tx-") + QString::number(tx.id));
    *holder = tile;
    return tile;
}

// ---- one installment -----------------------------------------------------------------------

QColor installmentColor(InstallmentStatus status) {
    switch (status) {
    case InstallmentStatus::paid: return QColor::fromRgba(kLedgerTabsGreen);
    case InstallmentStatus::overdue: return QColor::fromRgba(kLedgerTabsRed);
    default: return QColor::fromRgba(kLedgerTabsBlue);
    }
}

// A paid amount is muted and struck through, the same sign a confirmed transaction's title gets.
TextStyle installmentAmountStyle(const Installment &installment) {
    TextStyle style = kitTextStyle(14, 700, kitMainTextColor());
    if (installment.status == InstallmentStatus::paid)
        style = style.withColor(TessaroThemeContext::qivColors().textMuted).withStrikeThrough(true);
    return style;
}

QString amountText(double amount) { return formatAmount(amount) + QLatin1Char(' ') + ContactDetailTexts::toman; }

QString dueText(const Installment &installment) {
    return formatJalali(dateTimeToJalali(installment.dueDate.toLocalTime()));
}

// One status colour at three strengths: a tenth for the fill, three tenths for the border, full
// for the text.
QWidget *installmentChip(const Installment &installment) {
    const QColor color = installmentColor(installment.status);
    auto *chip = new FilledBox(ledgerTabsFaded(color, 0.1), 8, QMargins(8, 4, 8, 4));
    chip->setBorder(ledgerTabsFaded(color, 0.3));
    chip->setObjectName(QStringLiteral("installmentChip"));
    chip->row()->addWidget(new StyledText(installment.statusLabel(), kitTextStyle(11, 600, color)));
    return chip;
}

// Builds the tile of one installment from the item alone. It needs no container, so the function
// itself can serve as the row builder in ContactInstallmentsTab::showValue.
QWidget *installmentTile(const InstallmentWithTransaction &item) {
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The location names the installment by its number and its transaction's key. Unlike a
    // transaction tile, nothing else is passed along with it.
    const QString location = installmentDetailLocation(item.installment.number, item.transaction.key(), true);
    const std::function<void()> open = [holder, location] {
        if (*holder) ledgerTabsOpenLocation(*holder, location);
    };
    const Installment inst = item.installment;
    const QColor color = installmentColor(inst.status);
    const AppIcon icon = AppIcon::named(inst.status == InstallmentStatus::paid ? QStringLiteral("check")
                                                                               : QStringLiteral("calendar_today"));
    auto card = [item, inst, color, icon, open]() -> QWidget * {
        auto *circle = FilledBox::iconBox(icon, 20, color, ledgerTabsFaded(color, 0.1), 40, 20);
        auto *title = new StyledText(amountText(inst.amount) + ContactDetailTexts::installmentWord +
                                         formatPersianInt(inst.number),
                                     installmentAmountStyle(inst));
        title->setObjectName(QStringLiteral("installmentTitle"));
        title->setMaxLines(0);
        auto *subtitle = new StyledText(item.transactionSummary() + QLatin1Char('\n') + ContactDetailTexts::dueWord +
                                            QStringLiteral(": ") + dueText(inst),
                                        kitTextStyle(12, 400, kitSecondaryTextColor()));
        subtitle->setObjectName(QStringLiteral("installmentSubtitle"));
        subtitle->setMaxLines(0);
        auto *texts = vcolumn({title, subtitle}, 4);
        // As in the transaction card, the texts may shrink and wrap so that the status chip keeps
        // its room.
        texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(12);
        h->addWidget(circle);
        h->addWidget(texts, 1);
        h->addWidget(installmentChip(inst));
        return glassCardTile(row, open);
    };
    auto row = [item, inst, color, icon, open]() -> QWidget * {
        auto *circle = FilledBox::iconBox(icon, 16, color, ledgerTabsFaded(color, 0.1), 32, 16);
        auto *label = new StyledText(item.installmentOfTotalLabel(), DesktopRecordRow::cellStyle(false));
        auto *amount = new StyledText(amountText(inst.amount), installmentAmountStyle(inst));
        amount->setObjectName(QStringLiteral("installmentTitle"));
        amount->setTextDirection(Qt::RightToLeft);
        auto *first = hrow({circle, vcolumn({label, amount}, 2)}, 10);
        auto *summary = DesktopRecordRow::textCell(item.transactionSummary(), false);
        auto *due = DesktopRecordRow::textCell(dueText(inst), false);
        auto *chip = hrow({installmentChip(inst), nullptr}, 0);
        // Four cells matching the headers in ContactInstallmentsTab::showValue: installment,
        // transaction, due date, status.
        return new DesktopRecordRow({first, summary, due, chip}, open, false);
    };
    // Numbers start again in each transaction, so the name needs both parts: installment 2 of
    // transaction 42 is "installment-42-2".
    QWidget *tile = cardOrRow(card, row, QStringLiteral("installment-%1-%2").arg(item.transaction.id).arg(inst.number));
    *holder = tile;
    return tile;
}

} // namespace

// ---- the order menu ----------------------------------------------------------------------------

LedgerSortButton::LedgerSortButton(bool newestFirst, std::function<void(bool)> onChanged, QWidget *parent)
    : TapButton(parent), m_newestFirst(newestFirst), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("ledgerSortButton"));
    setToolTip(ContactDetailTexts::sortTooltip);
    const QString label = newestFirst ? ContactDetailTexts::newestFirst : ContactDetailTexts::oldestFirst;
    // The button's own text is not painted here; a child label shows it. It is still set because
    // Qt's accessibility reads a button's text as its name, so it must stay equal to the label.
    setText(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    const QColor color = kitMainTextColor();
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("swap_vert")), 18, color));
    row->addSpacing(8);
    m_label = new StyledText(label, kitTextStyle(13, 500, color));
    m_label->setObjectName(QStringLiteral("ledgerSortLabel"));
    row->addWidget(m_label);
    row->addSpacing(4);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("arrow_drop_down")), 20, color));
    // Must come after the last child is added: it makes the icons and the label let the mouse
    // through, so a press anywhere on them reaches the button.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// Updates the display only and does not call the change callback, so the tab can call it from its
// own handler without starting a loop.
void LedgerSortButton::setNewestFirst(bool newestFirst) {
    m_newestFirst = newestFirst;
    const QString label = newestFirst ? ContactDetailTexts::newestFirst : ContactDetailTexts::oldestFirst;
    setText(label);
    m_label->setText(label);
}

// Shows the two orders and returns at once, as popup does not wait for a choice. An earlier menu
// is closed first, and a menu deletes itself on closing, so each opening builds a new one with the
// tick on the current order.
QMenu *LedgerSortButton::openMenu() {
    if (m_menu) m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ledgerSortMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(layoutDirection());
    for (const bool order : {true, false}) {
        QAction *action = menu->addAction(order ? ContactDetailTexts::newestFirst : ContactDetailTexts::oldestFirst);
        action->setCheckable(true);
        action->setChecked(order == m_newestFirst);
        // The callback is copied into the action's handler. Choosing the ticked entry triggers it
        // too; ContactLedgerTab::setNewestFirst ignores an order that is already set.
        auto onChanged = m_onChanged;
        connect(action, &QAction::triggered, this, [onChanged, order] {
            if (onChanged) onChanged(order);
        });
    }
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:white;border:1px solid #E2E8F0;border-radius:10px;padding:4px;}"
                       "QMenu::item{min-height:40px;padding:0 18px;color:#0F1B33;border-radius:6px;}"
                       "QMenu::item:selected{background:#EEF2F8;}"));
    m_menu = menu;
    menu->popup(mapToGlobal(rect().bottomLeft()));
    return menu;
}

// Paints only the background and the focus ring; the children draw the rest. Pressed wins over
// hovered, with opacities 0.1, 0.06 and 0.03 at rest. The half-pixel inset keeps the smoothed edge
// inside the widget.
void LedgerSortButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, ledgerTabsFaded(kitMainTextColor(), isDown() ? 0.1 : isHovered() ? 0.06 : 0.03));
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
}

LedgerToolbar::LedgerToolbar(QWidget *leading, bool newestFirst, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_leading(leading) {
    setObjectName(QStringLiteral("ledgerToolbar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // `leading` may be null. The stretch after it keeps the order button at the far end either
    // way.
    if (leading) row->addWidget(leading);
    row->addStretch(1);
    m_sort = new LedgerSortButton(newestFirst, std::move(onChanged));
    row->addWidget(m_sort);
    column->addLayout(row);
    column->addSpacing(12);
}

// ---- the table frame ----------------------------------------------------------------------------

LedgerRecordTable::LedgerRecordTable(const QStringList &headers, QWidget *child, QWidget *parent)
    : QWidget(parent), m_headers(headers) {
    setObjectName(QStringLiteral("ledgerRecordTable"));
    QList<QWidget *> cells;
    for (const QString &h : headers) cells.append(DesktopRecordRow::textCell(h, true));
    m_header = new DesktopRecordRow(cells, {}, true);
    m_header->setObjectName(QStringLiteral("ledgerTableHeader"));
    // Hidden explicitly, so it does not appear along with the table before resizeEvent has
    // measured the width.
    m_header->setVisible(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(child, 1);
}

// Asks whether the header itself was hidden, not whether it is on screen, so the answer also holds
// while the tab is not the one shown.
bool LedgerRecordTable::showsHeader() const { return !m_header->isHidden(); }

void LedgerRecordTable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A list whose rows have no table form has no header to show.
    const bool wide = event->size().width() >= kTableWidth && !m_headers.isEmpty();
    // Acts only when the state must change: wide and hidden means show, narrow and shown means
    // hide. In the other two cases the values differ and the layout is left alone.
    if (wide == m_header->isHidden()) m_header->setVisible(wide);
}

// ---- the status badge ----------------------------------------------------------------------------

QString TransactionStatusBadge::text(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending:
    case TransactionStatus::deletionRequested: return ContactDetailTexts::statusPending;
    case TransactionStatus::queued: return ContactDetailTexts::statusQueued;
    case TransactionStatus::synced: return ContactDetailTexts::statusSynced;
    case TransactionStatus::confirmed: return ContactDetailTexts::statusConfirmed;
    case TransactionStatus::disputed: return ContactDetailTexts::statusDisputed;
    }
    return ContactDetailTexts::statusPending;
}

// Pending, queued and deletion-requested share amber through the default, which a new status would
// get as well.
QColor TransactionStatusBadge::color(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::synced: return QColor::fromRgba(kLedgerTabsBlue);
    case TransactionStatus::confirmed: return QColor::fromRgba(kLedgerTabsGreen);
    case TransactionStatus::disputed: return QColor::fromRgba(kLedgerTabsRed);
    default: return QColor::fromRgba(kLedgerTabsAmber);
    }
}

TransactionStatusBadge::TransactionStatusBadge(TransactionStatus status, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("txStatusBadge"));
    const QColor c = color(status);
    auto *box = new FilledBox(ledgerTabsFaded(c, 0.12), 6, QMargins(6, 2, 6, 2));
    auto *label = new StyledText(text(status), kitTextStyle(10, 600, c));
    label->setObjectName(QStringLiteral("txStatusText"));
    box->row()->addWidget(label);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box, 0, Qt::AlignVCenter);
    // The stretch keeps the coloured box at its own width when the cell is wider than the text.
    l->addStretch(1);
}

// ---- the transactions tab ------------------------------------------------------------------------

QList<Transaction> ContactTransactionsTab::sorted(QList<Transaction> list, bool newestFirst) {
    return ordered(std::move(list), newestFirst, compareTransactionsNewestFirst);
}

namespace {

// An empty holder for the toolbar's start. The base constructor wants its leading widget before
// the contact is known, so the tab passes this one and placeLeading fills it later.
QWidget *leadingSlot() {
    auto *slot = new QWidget;
    auto *l = new QHBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    return slot;
}

} // namespace

// Sets up only the toolbar and the empty area. Listening is left to the subclass constructors,
// since showValue belongs to them and cannot be reached while the base is still being built.
ContactLedgerTab::ContactLedgerTab(ProviderContainer *container, const QString &counterpartyHash, QWidget *leading,
                                   QWidget *parent)
    : QWidget(parent), m_container(container), m_hash(counterpartyHash) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 8);
    column->setSpacing(0);
    m_toolbar = new LedgerToolbar(leading, m_newestFirst, [this](bool order) { setNewestFirst(order); });
    column->addWidget(m_toolbar);
    m_area = areaBox(this);
    column->addWidget(m_area, 1);
}

void ContactLedgerTab::setNewestFirst(bool newestFirst) {
    // An unchanged order stops here, which saves rebuilding the list when the ticked menu entry is
    // chosen again.
    if (newestFirst == m_newestFirst) return;
    m_newestFirst = newestFirst;
    m_toolbar->sortButton()->setNewestFirst(newestFirst);
    showValue();
}

ContactTransactionsTab::ContactTransactionsTab(ProviderContainer *container, const QString &counterpartyHash,
                                               QWidget *parent)
    : ContactLedgerTab(container, counterpartyHash, leadingSlot(), parent) {
    setObjectName(QStringLiteral("contactTransactionsTab"));
    // Taken before the listeners are added, because the contact listener's placeLeading works on
    // this slot.
    m_leadingSlot = m_toolbar->leading();
    if (!m_container) return;
    m_container->listen(
        contactDetailProvider(m_hash), this,
        [this](const AsyncValue<std::optional<domain::Contact>> &value) {
            // While the contact has no value, the add actions stay as they are. A value that holds
            // no contact does go through, and placeLeading then clears the slot.
            if (value.hasValue()) placeLeading(*value.value());
        },
        true);
    // The delivered value is not used: showValue passes the provider itself to showLedgerState, so
    // a new reading and a new order take the same path.
    m_container->listen(
        transactionListProvider(m_hash), this, [this](const AsyncValue<QList<Transaction>> &) { showValue(); }, true);
}

void ContactTransactionsTab::placeLeading(const std::optional<domain::Contact> &contact) {
    clearRebuiltLayout(m_leadingSlot->layout());
    if (contact) m_leadingSlot->layout()->addWidget(new TransactionAddActionsBar(*contact));
}

// Draws the tab for the current reading and order, then asks the server about assessments. The raw
// container pointer in the row builder is what each tile's buttons are given.
void ContactTransactionsTab::showValue() {
    if (!m_container) return;
    ProviderContainer *container = m_container;
    const LedgerListSpec<Transaction, decltype(transactionListProvider)> spec{
        transactionListProvider,
        sorted,
        ContactDetailTexts::noTransactions,
        {ContactDetailTexts::headerType, ContactDetailTexts::headerDate, ContactDetailTexts::headerAmount,
         ContactDetailTexts::headerStatus},
        QStringLiteral("contactTransactionList"),
        [container](const Transaction &tx) { return transactionTile(tx, container); },
        true};
    showLedgerState(spec, container, m_hash, m_newestFirst, m_area, m_shown, this);
    // Checked after showLedgerState, which is handed m_shown; with no transactions there is
    // nothing to ask the server.
    if (m_shown.isEmpty()) return;
    // Once the list is drawn, the server says which of its transactions are already assessed.
    QList<qint64> ids;
    for (const Transaction &tx : std::as_const(m_shown)) ids.append(tx.id);
    QPointer<ProviderContainer> guard(container);
    // Runs on a later turn of the event loop, outside the listener that may have called showValue.
    // The timer is dropped if the tab is destroyed first, and the guard covers the container. It
    // follows every showValue that ends with a non-empty list, a change of order included.
    QTimer::singleShot(0, this, [guard, ids] {
        if (guard)
            runDetached(reviewedTransactionIdsProvider.notifier(*guard)->syncFromServer(ids),
                        QStringLiteral("reviewed transactions"));
    });
}

// ---- the installments tab -----------------------------------------------------------------------

QList<InstallmentWithTransaction> ContactInstallmentsTab::sorted(QList<InstallmentWithTransaction> list,
                                                                 bool newestFirst) {
    return installmentRowsInLedgerOrder(std::move(list), newestFirst);
}

namespace {

// A free function because its result is needed as an argument of the base constructor, before the
// tab's own members exist.
QWidget *newTransactionButton(std::function<void()> onNewTransaction) {
    GlassFilledButton::Options o;
    o.onTap = std::move(onNewTransaction);
    o.label = ContactDetailTexts::newTransaction;
    o.icon = AppIcon::named(QStringLiteral("playlist_add"));
    o.expand = false;
    o.height = 44;
    auto *button = new GlassFilledButton(o);
    button->setObjectName(QStringLiteral("installmentsNewTransaction"));
    return button;
}

} // namespace

ContactInstallmentsTab::ContactInstallmentsTab(ProviderContainer *container, const QString &counterpartyHash,
                                               std::function<void()> onNewTransaction, QWidget *parent)
    : ContactLedgerTab(container, counterpartyHash, newTransactionButton(std::move(onNewTransaction)), parent) {
    setObjectName(QStringLiteral("contactInstallmentsTab"));
    // Without a container the tab keeps its toolbar over an empty area, and showValue returns
    // early as well.
    if (m_container)
        m_container->listen(
            counterpartyInstallmentsProvider(m_hash), this,
            [this](const AsyncValue<QList<InstallmentWithTransaction>> &) { showValue(); }, true);
}

// The installments' counterpart of the transactions' showValue, with the same state handling but
// no question about assessments. The header order must match the cells built by installmentTile.
void ContactInstallmentsTab::showValue() {
    if (!m_container) return;
    const LedgerListSpec<InstallmentWithTransaction, decltype(counterpartyInstallmentsProvider)> spec{
        counterpartyInstallmentsProvider,
        sorted,
        ContactDetailTexts::noInstallments,
        {ContactDetailTexts::headerInstallment, ContactDetailTexts::headerTransaction, ContactDetailTexts::headerDue,
         ContactDetailTexts::headerStatus},
        QStringLiteral("contactInstallmentList"),
        installmentTile,
        true};
    showLedgerState(spec, m_container, m_hash, m_newestFirst, m_area, m_shown, this);
}
