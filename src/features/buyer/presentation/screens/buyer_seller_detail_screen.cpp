/*
 * Builds the page of one seller from a fixed frame: a glass cover with his name, balance and tabs,
 * a sort button over a list area, and chat and report buttons below. The frame is laid out once;
 * afterwards provider and notifier changes refill the balance slot and the list area. Both tabs
 * share the one area, so a render serves the tab in m_tabIndex, and m_renderedNewest remembers the
 * order it was drawn in. Sorting, chat and report run as detached coroutines, which may outlast
 * the page, so what they touch after a wait is guarded.
 */
#include "features/buyer/presentation/screens/buyer_seller_detail_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"
#include "features/buyer/presentation/widgets/report_seller_dialog.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/widgets/ledger_list_state.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/ledger_transaction_list_tile.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QTimer>

using namespace ledger_list;

namespace {

QColor white(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

// The seller's circle and name: the name given by the list, else the one resolved for him.
QWidget *identity(const QString &hash, const std::optional<QString> &name, ProviderContainer *container) {
    // A name of blanks counts as missing: "  " trims to an empty string and the seller is then
    // named through his hash.
    const QString given = name.value_or(QString()).trimmed();
    auto *circle = new FilledBox(white(0.18), 34);
    // The side of 68 is twice the 34 given to the box above, which makes it round. Change the two
    // together.
    circle->setFixedSize(68, 68);
    circle->row()->setContentsMargins(0, 0, 0, 0);
    QWidget *initial = nullptr;
    QWidget *title = nullptr;
    if (!given.isEmpty()) {
        initial = new StyledText(given.left(1), kitTextStyle(26, 700, Qt::white));
        auto *text = new StyledText(given, kitTextStyle(16, 700, Qt::white));
        text->setMaxLines(2);
        text->setElide(true);
        title = text;
    } else {
        // Without a given name both the circle and the title are name widgets for the same hash,
        // one in the large style on one line, the other in the title's style on up to two.
        CounterpartyNameText::Options big;
        big.style = kitTextStyle(26, 700, Qt::white);
        big.maxLines = 1;
        initial = new CounterpartyNameText(hash, true, big, container);
        CounterpartyNameText::Options line;
        line.style = kitTextStyle(16, 700, Qt::white);
        line.maxLines = 2;
        title = new CounterpartyNameText(hash, true, line, container);
    }
    // Set after the branches, so the title has the same object name and width limit whichever way
    // it was made.
    title->setObjectName(QStringLiteral("sellerDetailName"));
    title->setMaximumWidth(240);
    circle->row()->addWidget(initial, 0, Qt::AlignCenter);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(circle);
    row->addWidget(title, 0, Qt::AlignVCenter);
    return box;
}

// One line under the net balance: the label takes the spare width and the amount a fixed column.
// The amount's object name is built from the row's, so "sellerMyDebt" gives "sellerMyDebtAmount".
QWidget *breakdownRow(const QString &label, double amount, const QString &name) {
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *text = new StyledText(label, kitTextStyle(12, 400, white(0.8)));
    text->setMaxLines(1);
    text->setElide(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label keeps its word on a narrow header: the seller's name gives way first.
    text->setMinimumWidth(text->sizeHint().width());
    h->addWidget(text, 1);
    auto *value = new StyledText(formatAmount(amount), kitTextStyle(12, 600, Qt::white));
    value->setObjectName(name + QStringLiteral("Amount"));
    // Amounts are read left to right even on a right-to-left page, so their digits and signs must
    // not follow the direction of the label.
    value->setTextDirection(Qt::LeftToRight);
    // The fixed width puts the amounts of the debt and claim rows under each other, however long
    // their numbers are.
    value->setFixedWidth(88);
    h->addWidget(value);
    return row;
}

QWidget *balanceSummary(const SellerBalanceSummary &summary) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("sellerBalance"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The caption wraps on a narrow header rather than lose its end.
    auto *caption = new StyledText(BuyerTexts::netLabel, kitTextStyle(11, 400, white(0.8)));
    caption->setObjectName(QStringLiteral("sellerNetCaption"));
    caption->setMaxLines(2);
    caption->setAlignment(Qt::AlignRight);
    column->addWidget(caption);
    auto *net = new StyledText(summary.netText(), kitTextStyle(18, 700, summary.netColor(), 1.3));
    net->setObjectName(QStringLiteral("sellerNet"));
    // A long net amount shrinks to the width left beside the seller's name, since a cut number
    // would be misread.
    net->setScaleDownToFit(true);
    net->setAccessibleName(summary.spokenNet()); // the colour's side in words
    column->addWidget(net, 0, Qt::AlignRight);
    // The summary itself decides whether debt and claim are listed; otherwise the net amount
    // stands alone.
    if (summary.showsBreakdown()) {
        column->addWidget(breakdownRow(BuyerTexts::myDebt, summary.myDebt, QStringLiteral("sellerMyDebt")));
        column->addWidget(breakdownRow(BuyerTexts::myClaim, summary.myClaim, QStringLiteral("sellerMyClaim")));
    }
    return box;
}

} // namespace

BuyerSellerDetailScreen::BuyerSellerDetailScreen(const QString &sellerHash, const std::optional<QString> &sellerName,
                                                 ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("BuyerSellerDetailScreen"));
    // Shared ownership lets a running refresh or chat opening hold the notifier until it ends,
    // even when the page is closed meanwhile.
    m_notifier = std::make_shared<BuyerSellerDetailNotifier>(m_container, sellerHash, sellerName);
    QPointer<BuyerSellerDetailScreen> self(this);

    // This box stays for the page's whole life and just its content is replaced, so the header can
    // be built before any balance is known.
    m_balanceSlot = new QWidget;
    auto *slot = new QVBoxLayout(m_balanceSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    auto *header = new CounterpartyHeaderRow(m_balanceSlot, identity(sellerHash, sellerName, m_container));

    SoftUnderlineTabs::Options tabOptions;
    tabOptions.labels = {BuyerTexts::tabTransactions, BuyerTexts::tabInstallments};
    tabOptions.keys = {QStringLiteral("sellerTabTransactions"), QStringLiteral("sellerTabInstallments")};
    tabOptions.onChanged = [this](int index) { selectTab(index); };
    m_tabs = new SoftUnderlineTabs(tabOptions);

    // The refresh needs the notifier alone, so its button captures a shared copy instead of the
    // page.
    std::shared_ptr<BuyerSellerDetailNotifier> n = m_notifier;
    auto *refresh = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), BuyerTexts::retry, 24, Qt::white,
                                          [n] { runDetached(n->refresh(), QStringLiteral("seller refresh")); });
    refresh->setObjectName(QStringLiteral("sellerRefresh"));
    auto *chat = new CompactIconButton(AppIcon::named(QStringLiteral("chat_bubble_outline")),
                                       BuyerTexts::chatWithSeller, 24, Qt::white, [self] {
                                           if (self) runDetached(self->openChat(), QStringLiteral("seller chat"));
                                       });
    chat->setObjectName(QStringLiteral("sellerChatAction"));
    auto *flag = new CompactIconButton(AppIcon::named(QStringLiteral("flag_outlined")), BuyerTexts::reportTooltip, 24,
                                       Qt::white, [self] {
                                           if (self) runDetached(self->report(), QStringLiteral("seller report"));
                                       });
    flag->setObjectName(QStringLiteral("sellerReportAction"));
    m_cover = new CounterpartyGlassCover(header, m_tabs, 200, {refresh, chat, flag});
    m_cover->setObjectName(QStringLiteral("sellerCover"));

    auto *tabPage = new QWidget;
    auto *tabColumn = new QVBoxLayout(tabPage);
    tabColumn->setContentsMargins(24, 12, 24, 8);
    tabColumn->setSpacing(8);
    m_sort = new TextActionButton(BuyerTexts::newestFirst, AppIcon::named(QStringLiteral("swap_vert")), 36);
    m_sort->setObjectName(QStringLiteral("sellerSort"));
    connect(m_sort, &QAbstractButton::clicked, this, [self] {
        if (self) runDetached(self->chooseOrder(), QStringLiteral("seller sort"));
    });
    tabColumn->addWidget(m_sort, 0, Qt::AlignRight); // the end of a right-to-left line
    m_area = new QWidget;
    auto *areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // The area must claim the free height itself, as the list put into it changes with the tab and
    // the state.
    m_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tabColumn->addWidget(m_area, 1);

    GlassFilledButton::Options chatButton;
    chatButton.label = BuyerTexts::chatWithSeller;
    chatButton.icon = AppIcon::named(QStringLiteral("chat_bubble_outline"));
    chatButton.onTap = [self] {
        if (self) runDetached(self->openChat(), QStringLiteral("seller chat"));
    };
    auto *chatFilled = new GlassFilledButton(chatButton);
    chatFilled->setObjectName(QStringLiteral("sellerChat"));
    auto *reportButton =
        new TextActionButton(BuyerTexts::reportToSupport, AppIcon::named(QStringLiteral("flag_outlined")), 40);
    reportButton->setObjectName(QStringLiteral("sellerReport"));
    connect(reportButton, &QAbstractButton::clicked, this, [self] {
        if (self) runDetached(self->report(), QStringLiteral("seller report"));
    });
    auto *bottom = new QWidget;
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(16, 8, 16, 12);
    bottomColumn->setSpacing(8);
    bottomColumn->addWidget(chatFilled);
    bottomColumn->addWidget(reportButton, 0, Qt::AlignHCenter);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_cover);
    column->addWidget(tabPage, 1);
    column->addWidget(bottom);
    // The lists are put under the tab page later by renderTab, so the cover is given the whole tab
    // page and not one scroll area.
    m_cover->followScrollAreasIn(tabPage);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The key contains the hash, so two sellers don't share one: hash "abc" gives
    // "buyer.seller.abc".
    outer->addWidget(new PageAutoSync(page, QStringLiteral("buyer.seller.") + sellerHash));

    // Only a new order lays the list out again; the chat button turns while the room is sought.
    QPointer<GlassFilledButton> chatGuard(chatFilled);
    connect(m_notifier.get(), &NotifierBase::changed, this, [this, chatGuard] {
        const BuyerSellerDetailState &s = m_notifier->state();
        if (chatGuard) chatGuard->setLoading(s.openingChat);
        // The order compared is that of the shown tab. A change to the hidden tab's order draws
        // nothing now, because selectTab renders that tab when it is opened.
        const bool newest = m_tabIndex == 0 ? s.transactionsNewestFirst : s.installmentsNewestFirst;
        if (newest != m_renderedNewest) renderTab();
    });
    // With neither a given container nor an application one there is nothing to follow. The frame
    // stands, but its balance and list stay unfilled.
    if (!m_container) return;
    m_container->listen(
        contactOutstandingProvider(sellerHash), this, [this](const AsyncValue<LedgerTotals> &) { renderBalance(); },
        true);
    m_container->listen(
        buyerSellerTransactionsProvider(sellerHash), this,
        [this](const AsyncValue<QList<Transaction>> &) {
            // Data for the hidden tab is not drawn on arrival; otherwise transactions would
            // replace the installments in the shared area. selectTab renders them later. The
            // installments listener below keeps the same rule.
            if (m_tabIndex == 0) renderTab();
        },
        true);
    m_container->listen(
        buyerSellerInstallmentsProvider(sellerHash), this,
        [this](const AsyncValue<QList<InstallmentWithTransaction>> &) {
            if (m_tabIndex == 1) renderTab();
        },
        false);
}

// Reads the current balance from the container instead of taking it from the listener. A value is
// tested before loading, so a reload that still carries one keeps the figures on screen. The ring
// appears while there is no value yet, and a failure without a value leaves the slot empty.
void BuyerSellerDetailScreen::renderBalance() {
    const AsyncValue<LedgerTotals> value = m_container->read(contactOutstandingProvider(m_notifier->sellerHash()));
    clearRebuiltLayout(m_balanceSlot->layout());
    QWidget *view = nullptr;
    if (value.hasValue())
        view = balanceSummary(SellerBalanceSummary::of(*value.value()));
    else if (value.isLoading())
        view = new ProgressRing(Qt::white, 24);
    if (view) m_balanceSlot->layout()->addWidget(view);
}

// Ignores the tab already shown and indexes other than 0 and 1. m_tabIndex is set before the tabs
// are told, so if they answer through onChanged, that second call ends at the first test.
void BuyerSellerDetailScreen::selectTab(int index) {
    if (index == m_tabIndex || index < 0 || index > 1) return;
    m_tabIndex = index;
    m_tabs->setSelectedIndex(index);
    // The old tab's list must leave the shared area before the new tab is rendered into it.
    clearRebuiltLayout(m_area->layout());
    renderTab();
}

// Draws the shown tab in its own order. It records that order first, and the notifier's change
// handler compares against it: after drawing newest first, a change that only starts the chat
// finds true equal to true and leaves the list alone.
void BuyerSellerDetailScreen::renderTab() {
    if (!m_container) return;
    const BuyerSellerDetailState &s = m_notifier->state();
    const bool newest = m_tabIndex == 0 ? s.transactionsNewestFirst : s.installmentsNewestFirst;
    m_renderedNewest = newest;
    m_sort->setText(newest ? BuyerTexts::newestFirst : BuyerTexts::oldestFirst);
    // The two order labels differ in width, so the layout has to ask the button for its size
    // again.
    m_sort->updateGeometry();
    // The container, hash and notifier are copied into locals so that the builders below capture
    // these and not the page.
    ProviderContainer *container = m_container;
    const QString hash = m_notifier->sellerHash();
    std::shared_ptr<BuyerSellerDetailNotifier> n = m_notifier;
    if (m_tabIndex == 0) {
        const LedgerListSpec<Transaction, decltype(buyerSellerTransactionsProvider)> spec{
            buyerSellerTransactionsProvider,
            [n](QList<Transaction> list, bool) { return n->sortedTransactions(std::move(list)); },
            BuyerTexts::noTransactions,
            DesktopLedgerTable::headerLabels(),
            QStringLiteral("sellerTransactionList"),
            [container](const Transaction &tx) -> QWidget * {
                return new LedgerTransactionListTile(
                    tx, BalancePerspective::buyer,
                    [tx, container] { return QList<QWidget *>{reviewButton(tx, container)}; }, container);
            },
            true};
        // Besides filling the area, this call is handed m_shownTransactions, which the lines below
        // read as the rows now shown.
        showLedgerState(spec, container, hash, newest, m_area, m_shownTransactions, this);
        // With no rows there are no reviews to ask about, so no request is sent.
        if (m_shownTransactions.isEmpty()) return;
        QList<qint64> ids;
        for (const Transaction &tx : std::as_const(m_shownTransactions)) ids.append(tx.id);
        QPointer<ProviderContainer> guard(container);
        // The sync waits for the next turn of the event loop, because this render may itself be
        // running inside a provider's notification. The timer is tied to the page and dropped with
        // it, and the ids are copied, so a later render cannot change them.
        QTimer::singleShot(0, this, [guard, ids] {
            if (guard)
                runDetached(reviewedTransactionIdsProvider.notifier(*guard)->syncFromServer(ids),
                            QStringLiteral("reviewed transactions"));
        });
        return;
    }
    const LedgerListSpec<InstallmentWithTransaction, decltype(buyerSellerInstallmentsProvider)> spec{
        buyerSellerInstallmentsProvider,
        [n](QList<InstallmentWithTransaction> list, bool) { return n->sortedInstallments(std::move(list)); },
        BuyerTexts::noInstallments,
        {},
        QStringLiteral("sellerInstallmentList"),
        [container](const InstallmentWithTransaction &item) -> QWidget * {
            InstallmentListTile::Options o;
            o.item = item;
            o.perspective = BalancePerspective::buyer;
            // Every row here belongs to the same seller, whose name is already in the header.
            o.showCounterpartyName = false;
            o.counterpartyIsSeller = false;
            return new InstallmentListTile(o, container);
        },
        false};
    showLedgerState(spec, container, hash, newest, m_area, m_shownInstallments, this);
}

// Offers the two orders with the current one marked and hands the pick to the notifier. The picked
// value travels as a bool in a QVariant: choosing oldest first on the transactions tab ends in
// setTransactionsNewestFirst(false).
QCoro::Task<void> BuyerSellerDetailScreen::chooseOrder() {
    QPointer<BuyerSellerDetailScreen> self(this);
    // Remembered before the wait, so the pick goes to the list the sheet was opened for, even if
    // another tab is shown by then.
    const bool transactions = m_tabIndex == 0;
    const bool current =
        transactions ? m_notifier->state().transactionsNewestFirst : m_notifier->state().installmentsNewestFirst;
    const QList<GlassOption> options{{QVariant(true), BuyerTexts::newestFirst, std::nullopt, 0},
                                     {QVariant(false), BuyerTexts::oldestFirst, std::nullopt, 0}};
    auto pick = showGlassOptionPicker(this, BuyerTexts::sort, options, QVariant(current), QString());
    const std::optional<QVariant> chosen = co_await std::move(pick);
    // The page may be gone by now, or the sheet closed without a pick; either way the order stays
    // as it was.
    if (!self || !chosen) co_return;
    clearRebuiltLayout(self->m_area->layout());
    if (transactions)
        self->m_notifier->setTransactionsNewestFirst(chosen->toBool());
    else
        self->m_notifier->setInstallmentsNewestFirst(chosen->toBool());
}

// Asks the notifier for the chat and then acts on its answer. A message comes first and is shown
// without navigating; otherwise a non-empty location is pushed with its extra data. With neither,
// nothing happens.
QCoro::Task<void> BuyerSellerDetailScreen::openChat() {
    QPointer<BuyerSellerDetailScreen> self(this);
    // This copy keeps the notifier alive through the wait, as the page that owns it may be
    // destroyed before the answer comes.
    std::shared_ptr<BuyerSellerDetailNotifier> n = m_notifier;
    auto opening = n->openChat();
    const SellerChatOpening result = co_await std::move(opening);
    if (!self) co_return;
    if (result.message) {
        showSnackBar(self, *result.message);
    } else if (!result.location.isEmpty()) {
        // The router is looked up after the wait, from the page as it is placed then, and may be
        // missing.
        if (Router *router = Router::of(self)) router->push(result.location, result.extra);
    }
}

QCoro::Task<void> BuyerSellerDetailScreen::report() {
    auto reporting =
        reportSellerNotUpdatingStatus(this, m_container, m_notifier->sellerHash(), m_notifier->sellerName());
    // Nothing of the page is used after this wait, so unlike openChat no guard on the page is
    // needed.
    co_await std::move(reporting);
}
