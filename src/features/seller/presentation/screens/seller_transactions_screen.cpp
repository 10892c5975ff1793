/*
 * Shows the ledger's transactions as a searchable, sortable, paged list, and a hub that switches
 * between it and the quick transactions. The ledger and phone listeners fill the search index
 * m_search, and showList turns it into row numbers for the list or into a skeleton, empty or error
 * view. Query, order and export state live in the notifier m_flow: the dialogs write to it, and
 * its change signal comes back through render, which redraws just what differs. The hub keeps one
 * list at a time and makes a new one at each change of tab.
 */
#include "features/seller/presentation/screens/seller_transactions_screen.h"

#include "core/async/detached.h"
#include "core/domain/ledger_order.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/quick_transaction/presentation/providers/quick_transaction_providers.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/widgets/create_transaction_sheet.h"
#include "features/seller/presentation/providers/ledger_search.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/screens/seller_search_dialog.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "features/seller/presentation/widgets/seller_dialog_frame.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/ledger_transaction_list_tile.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {

using LedgerValue = AsyncValue<QList<Transaction>>;

// ---- dialogs ---------------------------------------------------------------------------------

QWidget *transactionsSearchDialog(const QString &initial) {
    return sellerSearchDialog({.title = LedgerViewTexts::searchTitle,
                               .fieldLabel = LedgerViewTexts::searchLabel,
                               .fieldHint = LedgerViewTexts::searchHint,
                               .fieldName = QStringLiteral("txSearchField"),
                               .dialogName = QStringLiteral("txSearchDialog")},
                              initial);
}

// The choice is held in `pending` and leaves the dialog only through the apply button; the other
// button closes at once with true, the newest-first order.
QWidget *orderDialog(bool newestFirst) {
    auto pending = std::make_shared<bool>(newestFirst);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new StyledText(LedgerViewTexts::orderCaption, kitTextStyle(14, 700, kitMainTextColor())));
    // Shared so that the handler of the first chip also reaches the second, which is added later.
    // The guarded pointers own nothing, so chips and handlers do not keep each other alive.
    auto chips = std::make_shared<QList<QPointer<AppChoiceChip>>>();
    auto *row = new QWidget;
    auto *r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(8);
    // The handler relies on this order, as it takes index 0 for newest. Tapping oldest sets newest
    // to false: for i = 0, true == false deselects the first chip, and for i = 1, false == false
    // selects the second. The handler ignores its argument, so tapping the chosen chip leaves it
    // chosen.
    for (const bool newest : {true, false}) {
        auto *chip = new AppChoiceChip(
            AppChip::Options{.label = newest ? LedgerViewTexts::newestFirst : LedgerViewTexts::oldestFirst,
                             .selected = newest == *pending,
                             .onSelected = [pending, chips, newest](bool) {
                                 *pending = newest;
                                 for (qsizetype i = 0; i < chips->size(); ++i)
                                     if (chips->at(i)) chips->at(i)->setSelected((i == 0) == newest);
                             }});
        chip->setObjectName(newest ? QStringLiteral("orderNewest") : QStringLiteral("orderOldest"));
        chips->append(chip);
        r->addWidget(chip);
    }
    r->addStretch(1);
    column->addWidget(row);
    column->addSpacing(12);
    column->addWidget(sellerDialogButtons([body] { closeSellerDialog(body, true); },
                                          [body, pending] { closeSellerDialog(body, *pending); }));
    return sellerDialogFrame(QStringLiteral("filter_list"), LedgerViewTexts::filterTitle, body,
                             QStringLiteral("txFilterDialog"));
}

QWidget *transactionsCentredText(const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    // Stretches of 2 and 3 put the text above the middle: of 500 free pixels, 200 go above it and
    // 300 below.
    l->addStretch(2);
    auto *label = new StyledText(text, kitTextStyle(14, 500, kitSecondaryTextColor()));
    l->addWidget(label, 0, Qt::AlignHCenter);
    l->addStretch(3);
    return box;
}

QCoro::Task<void> refreshLedgerList(std::weak_ptr<SellerTransactionsListNotifier> flow) {
    // The lock keeps the notifier alive until the refresh ends, even if the screen closes
    // meanwhile. If it is already gone, the pull ends without doing anything.
    const std::shared_ptr<SellerTransactionsListNotifier> list = flow.lock();
    if (!list) co_return;
    QCoro::Task<void> refreshing = list->refresh();
    co_await std::move(refreshing);
}

} // namespace

QList<Transaction> filterAndSortTransactions(const QList<Transaction> &transactions,
                                             const QHash<QString, QString> &phones, const QString &query,
                                             bool newestFirst) {
    // The one-off form of what the screen does with its lasting index. matches gives positions in
    // this index's own transactions, so they have to go back to the same index.
    const LedgerSearchIndex index(transactions, phones);
    return index.rowsAt(index.matches(query, newestFirst));
}

// ---- the list ----------------------------------------------------------------------------------

SellerTransactionsScreen::SellerTransactionsScreen(Options options, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_options(options), m_container(container ? container : AppContainer::instance().container),
      m_flow(std::make_shared<SellerTransactionsListNotifier>(m_container)) {
    setObjectName(QStringLiteral("SellerTransactionsScreen"));
    connect(m_flow.get(), &NotifierBase::changed, this, &SellerTransactionsScreen::render);
    connect(m_flow.get(), &SellerTransactionsListNotifier::notice, this,
            [this](const QString &message) { showSnackBar(this, message); });
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *toolbar = new QWidget;
    m_toolbarSlot = new QVBoxLayout(toolbar);
    m_toolbarSlot->setContentsMargins(4, 0, 4, 0);
    stack->addWidget(toolbar);
    auto *header = new DesktopRecordRow({DesktopRecordRow::textCell(LedgerViewTexts::partyHeader, true),
                                         DesktopRecordRow::textCell(LedgerViewTexts::dateHeader, true),
                                         DesktopRecordRow::textCell(LedgerViewTexts::amountHeader, true),
                                         DesktopRecordRow::textCell(LedgerViewTexts::statusHeader, true)},
                                        {}, true);
    header->setObjectName(QStringLiteral("txListHeader"));
    m_header = header;
    stack->addWidget(header);
    auto *body = new QWidget;
    m_bodySlot = new QVBoxLayout(body);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(body, 1);
    rebuildToolbar();
    if (m_options.showFab) {
        QPointer<SellerTransactionsScreen> self(this);
        GlassFilledButton::Options o;
        o.label = LedgerViewTexts::newTransaction;
        o.tooltip = LedgerViewTexts::newTransactionTooltip;
        o.icon = AppIcon::named(QStringLiteral("add_rounded"));
        o.expand = false;
        o.height = 48;
        o.onTap = [self] {
            if (self) runDetached(showCreateTransactionSheet(self), QStringLiteral("new transaction"));
        };
        // Left out of the layout and parented to the screen, so that it floats over the list;
        // resizeEvent gives it its place.
        auto *fab = new GlassFilledButton(o, this);
        fab->setObjectName(QStringLiteral("normal-tx-create"));
        fab->raise();
        m_fab = fab;
    }
    if (m_container) {
        m_container->listen(
            allTransactionsStreamProvider, this, [this](const LedgerValue &value) { followLedger(value); }, true);
        m_container->listen(
            transactionSearchPhonesProvider, this,
            [this](const AsyncValue<QHash<QString, QString>> &value) {
                // The numbers are also kept in m_phones, since followLedger builds a new index for
                // every ledger value and needs them again. With a blank query the rows are left as
                // they are.
                m_phones = value.hasValue() ? *value.value() : QHash<QString, QString>();
                m_search.setPhones(m_phones);
                if (!query().trimmed().isEmpty()) showList();
            },
            true);
    } else {
        // Without a registry no ledger ever arrives, so the list stays at its skeleton.
        followLedger(LedgerValue::loading());
    }
}

SellerTransactionsScreen::~SellerTransactionsScreen() {
    // Answers still to come belong to a list that is gone.
    disconnect(m_flow.get(), nullptr, this, nullptr);
    // A refresh in progress can hold the notifier beyond this point, so letting go of m_flow might
    // not end it; hence the explicit call.
    m_flow->dispose();
}

void SellerTransactionsScreen::render() {
    const SellerTransactionsListState s = m_flow->state();
    // A changed query or order needs both a new toolbar and new rows; an export starting or ending
    // changes the toolbar alone, so the reader's place in the list is kept.
    const bool rows = s.query != m_rendered.query || s.newestFirst != m_rendered.newestFirst;
    const bool toolbar = rows || s.exporting != m_rendered.exporting;
    m_rendered = s;
    if (toolbar) rebuildToolbar();
    // The page reached under the old query or order means nothing in the new rows, so the list
    // starts from page 1.
    if (rows) showList(true);
}

void SellerTransactionsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = DesktopWorkspaceContext::hasDesktopSpace(this);
    if (m_header) m_header->setVisible(wide);
    if (m_fab) {
        // Bottom left, 16 from the side and 12 from the bottom.
        const QSize size = m_fab->sizeHint();
        m_fab->setGeometry(16, height() - 12 - size.height(), size.width(), size.height());
        m_fab->raise();
    }
    if (wide != m_wide) {
        m_wide = wide;
        // The list's side padding is fixed when it is built and depends on whether there is
        // desktop space. Clearing the kind makes showList pass over the standing list and build
        // another; the other views do not use the width.
        if (m_bodyKind == QLatin1String("list")) {
            m_bodyKind.clear();
            showList();
        }
    }
}

// The index is replaced as a whole before showList runs, because the row numbers in m_shownRows
// are positions in it. A value without data leaves an empty index.
void SellerTransactionsScreen::followLedger(const LedgerValue &value) {
    m_ledger = value;
    m_search = value.hasValue() ? LedgerSearchIndex(*value.value(), m_phones) : LedgerSearchIndex();
    showList();
}

// Swaps the view under the header. `kind` is what showList later compares to decide whether the
// standing view can be reused. The old view exists until control returns to the event loop, so it
// is hidden to take it off the screen now.
void SellerTransactionsScreen::setBody(QWidget *body, const QString &kind) {
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_bodyKind = kind;
    m_bodySlot->addWidget(body, 1);
    if (m_fab) m_fab->raise();
}

void SellerTransactionsScreen::showList(bool fromFirstPage) {
    // The reload closure sits in widgets, so it holds the notifier weakly and does not prolong its
    // life.
    const std::weak_ptr<SellerTransactionsListNotifier> flow = m_flow;
    const auto reload = [flow] { return refreshLedgerList(flow); };
    switch (cachedViewKind(m_ledger)) {
    case AsyncViewKind::loading:
        m_shownRows.clear();
        m_emptyMessage.clear();
        if (m_bodyKind != QLatin1String("skeleton")) setBody(new SkeletonListPage(), QStringLiteral("skeleton"));
        return;
    case AsyncViewKind::error: {
        m_shownRows.clear();
        m_emptyMessage = userFacingErrorMessage(m_ledger.error());
        // Even a bare message is put in a scroll area, so the user can pull to try again. The pull
        // handler is made a child of the area and is deleted together with it.
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(transactionsCentredText(m_emptyMessage, QStringLiteral("txListError")));
        (new PullToRefresh(area, this, reload))->setParent(area);
        setBody(area, QStringLiteral("error"));
        return;
    }
    case AsyncViewKind::data: break;
    }
    m_shownRows = m_search.matches(query(), newestFirst());
    if (m_shownRows.isEmpty()) {
        // An index without transactions means an empty ledger; otherwise there are records and the
        // query excludes them.
        m_emptyMessage = m_search.transactions().isEmpty() ? LedgerViewTexts::noTransactions : LedgerViewTexts::noMatch;
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(transactionsCentredText(m_emptyMessage, QStringLiteral("txListEmpty")));
        (new PullToRefresh(area, this, reload))->setParent(area);
        setBody(area, QStringLiteral("empty"));
        return;
    }
    m_emptyMessage.clear();
    // Both tests are needed: a replaced list lives until its deferred deletion, so m_list can
    // still point to one that is no longer shown. The cast holds because m_list is set only below,
    // to a list of this type.
    if (m_bodyKind == QLatin1String("list") && m_list) {
        auto *list = static_cast<PaginatedListView<qsizetype> *>(m_list.data());
        list->setItems(m_shownRows);
        // A ledger update comes without fromFirstPage, so only a new query or order asks for the
        // jump.
        if (fromFirstPage) list->goToPage(1);
        return;
    }
    PaginatedListViewBase::Options options;
    options.pageSize = kPageSize;
    const int side =
        DesktopWorkspaceContext::hasDesktopSpace(this) ? 0 : int(BuildContextBreakpoints::pagePadding(this));
    // The 96 at the bottom lets the last row scroll clear of the floating button, whose 48 of
    // height and 12 of margin take up 60.
    options.padding = QMargins(side, 8, side, m_options.showFab ? 96 : 8);
    options.extraBottomPadding = 0;
    const BalancePerspective perspective = m_options.perspective;
    const bool receipt = m_options.showReceipt;
    ProviderContainer *registry = m_container;
    QPointer<SellerTransactionsScreen> self(this);
    // The list holds row numbers rather than transactions; the builder looks each up in m_search
    // at the time it makes a tile.
    auto *list = new PaginatedListView<qsizetype>(
        m_shownRows,
        [perspective, receipt, registry, self](qsizetype row) -> QWidget * {
            // The index may have been replaced by a shorter one since the row number was handed
            // out; an empty widget stands in, so the list gets a widget in any case.
            if (!self || row >= self->m_search.transactions().size()) return new QWidget;
            const Transaction &tx = self->m_search.transactions().at(row);
            LedgerTransactionListTile::TrailingBuilder trailing;
            if (receipt) {
                // `tx` is a reference into the index, yet the capture copies the whole
                // transaction, so the button still has its record after the next ledger value
                // replaces m_search.
                trailing = [self, tx]() -> QList<QWidget *> {
                    auto *button =
                        new CompactIconButton(AppIcon::named(QStringLiteral("receipt_long_outlined")),
                                              LedgerViewTexts::receiptTooltip, 22, kitSecondaryTextColor(), [self, tx] {
                                                  if (self)
                                                      runDetached(self->shareReceipt(tx), QStringLiteral("receipt"));
                                              });
                    button->setObjectName(QStringLiteral("txReceipt"));
                    return {button};
                };
            }
            auto *tile = new LedgerTransactionListTile(tx, perspective, trailing, registry);
            tile->setObjectName(QStringLiteral("tx-") + QString::number(tx.id));
            return tile;
        },
        options);
    list->setObjectName(QStringLiteral("txList"));
    (new PullToRefresh(list->scrollArea(), this, reload))->setParent(list);
    m_list = list;
    setBody(list, QStringLiteral("list"));
}

void SellerTransactionsScreen::rebuildToolbar() {
    // The toolbar is made anew rather than updated, so whatever it shows has to be read from the
    // notifier here.
    clearRebuiltLayout(m_toolbarSlot);
    QPointer<SellerTransactionsScreen> self(this);
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    // The two flags mark a search in force and an order other than newest first. A query of spaces
    // counts as none.
    auto *buttons = new TessaroSearchFilterButtons(
        [self] {
            if (self) runDetached(self->showSearchDialog(), QStringLiteral("transaction search"));
        },
        [self] {
            if (self) runDetached(self->showFilterDialog(), QStringLiteral("transaction order"));
        },
        !query().trimmed().isEmpty(), !newestFirst(), LedgerViewTexts::search, LedgerViewTexts::filter);
    buttons->setObjectName(QStringLiteral("txSearchFilterButtons"));
    l->addWidget(buttons);
    l->addStretch(1);
    if (m_options.showExport) {
        // The ring takes the menu's place during an export, so the toolbar offers no way to start
        // a second one.
        if (isExporting()) {
            auto *ring = new ProgressRing(kitMainTextColor(), 22);
            ring->setObjectName(QStringLiteral("txExporting"));
            auto *box = new QWidget;
            auto *b = new QHBoxLayout(box);
            b->setContentsMargins(12, 12, 12, 12);
            b->addWidget(ring);
            l->addWidget(box);
        } else {
            auto *menuButton =
                new CompactIconButton(AppIcon::named(QStringLiteral("download")), QString(), 24, kitMainTextColor());
            menuButton->setObjectName(QStringLiteral("txExportMenu"));
            menuButton->setAccessibleName(LedgerViewTexts::localCsv + QStringLiteral(" / ") +
                                          LedgerViewTexts::serverCsv);
            auto *menu = new QMenu(menuButton);
            QObject::connect(menu->addAction(LedgerViewTexts::localCsv), &QAction::triggered, this, [self] {
                if (self) runDetached(self->exportCsv(ExportKind::local), QStringLiteral("transactions export"));
            });
            QObject::connect(menu->addAction(LedgerViewTexts::serverCsv), &QAction::triggered, this, [self] {
                if (self) runDetached(self->exportCsv(ExportKind::server), QStringLiteral("transactions export"));
            });
            QObject::connect(menuButton, &QAbstractButton::clicked, menu, [menuButton, menu] {
                // The point is the button's lower left corner in screen coordinates; popup returns
                // at once and does not wait for a choice.
                menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            });
            l->addWidget(menuButton);
        }
    }
    m_toolbarSlot->addWidget(row);
}

void SellerTransactionsScreen::setQuery(const QString &query) { m_flow->setQuery(query); }

void SellerTransactionsScreen::setNewestFirst(bool newestFirst) { m_flow->setNewestFirst(newestFirst); }

QCoro::Task<void> SellerTransactionsScreen::showSearchDialog() { return searchFlow(QPointer(this)); }
QCoro::Task<void> SellerTransactionsScreen::showFilterDialog() { return filterFlow(QPointer(this)); }

QCoro::Task<void> SellerTransactionsScreen::searchFlow(QPointer<SellerTransactionsScreen> self) {
    if (!self) co_return;
    auto dialog =
        showGlassDialog<QString>(self, transactionsSearchDialog(self->query()), GlassDialogOptions{true, 480});
    const std::optional<QString> text = co_await std::move(dialog);
    // No value means the dialog was closed without an answer and the query stays; an empty string
    // is an answer and clears the search.
    if (!self || !text) co_return;
    self->setQuery(*text);
}

QCoro::Task<void> SellerTransactionsScreen::filterFlow(QPointer<SellerTransactionsScreen> self) {
    if (!self) co_return;
    auto dialog = showGlassDialog<bool>(self, orderDialog(self->newestFirst()), GlassDialogOptions{true, 480});
    const std::optional<bool> newest = co_await std::move(dialog);
    // `!newest` tests whether there is an answer, not what it is: false is a valid answer and
    // selects oldest first.
    if (!self || !newest) co_return;
    self->setNewestFirst(*newest);
}

QCoro::Task<void> SellerTransactionsScreen::exportCsv(ExportKind kind) { return m_flow->exportCsv(kind); }

QCoro::Task<void> SellerTransactionsScreen::shareReceipt(Transaction transaction) {
    return m_flow->shareReceipt(std::move(transaction));
}

// ---- the hub ----------------------------------------------------------------------------------

SellerTransactionsHubScreen::SellerTransactionsHubScreen(ProviderContainer *container, QWidget *parent)
    : SellerTransactionsHubScreen(HubOptions{}, container, parent) {}

SellerTransactionsHubScreen::SellerTransactionsHubScreen(HubOptions options, ProviderContainer *container,
                                                         QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_options(std::move(options)) {
    setObjectName(QStringLiteral("SellerTransactionsHubScreen"));
    GlassAppBar::Options bar;
    bar.title = new StyledText(LedgerViewTexts::transactions, kitTextStyle(16, 700, kitMainTextColor()));
    bar.automaticallyImplyLeading = false;
    auto *column = new QWidget;
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // the list fills the page
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    QPointer<SellerTransactionsHubScreen> self(this);
    SoftUnderlineTabs::Options tabs;
    tabs.labels = {LedgerViewTexts::normalTab, LedgerViewTexts::quickTab};
    tabs.keys = m_options.tabKeys;
    tabs.onChanged = [self](int index) {
        if (self) self->setKind(index == 0 ? TxKind::normal : TxKind::quick);
    };
    auto *tabRow = new SoftUnderlineTabs(tabs);
    m_tabs = tabRow;
    c->addWidget(tabRow);
    auto *slot = new QWidget;
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    c->addWidget(slot, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));
    layout->addWidget(new ResponsiveContent(column, PageWidth::wide, QMargins()), 1);
    const TxKind first = m_options.initialKind;
    m_kind = first == TxKind::normal ? TxKind::quick : TxKind::normal; // so that the first setKind builds the list
    // setKind uses m_tabs and m_slot, so it comes after both are in place.
    setKind(first);
}

void SellerTransactionsHubScreen::setKind(TxKind kind) {
    // Choosing the current tab again keeps its list. A real change deletes the list along with its
    // query, order and page, since each SellerTransactionsScreen has a notifier of its own.
    if (kind == m_kind && m_content) return;
    m_kind = kind;
    if (auto *tabs = qobject_cast<SoftUnderlineTabs *>(m_tabs.data()))
        tabs->setSelectedIndex(kind == TxKind::normal ? 0 : 1);
    if (m_content) {
        m_slot->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    if (kind == TxKind::quick) {
        ProviderContainer *container = m_container;
        // The closure reads the API from the registry whenever it is called, and gives null
        // without a registry.
        m_content = new QuickTransactionListScreen(
            [container] { return container ? container->read(quickTransactionApiProvider) : nullptr; }, true);
    } else {
        m_content = new SellerTransactionsScreen(m_options.list, m_container);
    }
    m_slot->addWidget(m_content, 1);
}

SellerTransactionsScreen *SellerTransactionsHubScreen::transactionsList() const {
    // Null while the quick list is shown, so callers have to check.
    return qobject_cast<SellerTransactionsScreen *>(m_content.data());
}
