/*
 * Shows the wallet history a page at a time and exports it as CSV. The constructor builds the app
 * bar once and listens to walletHistoryProvider; a new value goes to render, which swaps the
 * widget in the body slot. The buttons never change the rows themselves: they start a coroutine
 * that asks the notifier to refresh or turn the page, and the new state comes back through the
 * listener. The coroutines are static and hold a QPointer, because the screen can be destroyed
 * while they are suspended.
 */
#include "features/wallet/presentation/screens/wallet_transactions_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/wallet/presentation/providers/wallet_history_notifier.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "features/wallet/presentation/widgets/wallet_page_frame.h"
#include "features/wallet/presentation/widgets/wallet_tx_row.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>

namespace {

constexpr QRgb kWalletHistoryRed = 0xFFE74C3C;

} // namespace

// The application's registry can be null too, which is why the code tests m_container before using
// it. Without a container render never runs, so the body stays empty and shownState gives an empty
// string.
WalletTransactionsScreen::WalletTransactionsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("WalletTransactionsScreen"));
    // The callbacks below capture this pointer instead of `this`; it turns null when the screen is
    // destroyed, so a late call does nothing.
    QPointer<WalletTransactionsScreen> self(this);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(WalletTexts::historyTitle);
    // The button and the spinner share one place in the bar: a stacked layout shows one child at a
    // time, and the first one added, the button, is current until setExporting swaps them.
    auto *exportSlot = new QWidget;
    auto *stack = new QStackedLayout(exportSlot);
    m_exportButton = new CompactIconButton(AppIcon::named(QStringLiteral("download")), WalletTexts::exportCsv, 22,
                                           kitMainTextColor(), [self] {
                                               if (self)
                                                   runDetached(self->exportCsv(), QStringLiteral("wallet export"));
                                           });
    m_exportButton->setObjectName(QStringLiteral("walletExport"));
    m_exportSpinner = new ProgressRing(kitMainTextColor(), 20);
    KitAccessibility::setBusy(m_exportSpinner, true);
    // The ring has no text, so it takes the button's label to stay recognisable to a screen reader
    // while the button is hidden.
    m_exportSpinner->setAccessibleName(WalletTexts::exportCsv);
    stack->addWidget(m_exportButton);
    stack->addWidget(m_exportSpinner);
    auto *refresh = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), WalletTexts::refreshHistory, 22,
                                          kitMainTextColor(), [self] {
                                              if (self) runDetached(refreshOf(self), QStringLiteral("wallet history"));
                                          });
    refresh->setObjectName(QStringLiteral("walletHistoryRefresh"));
    bar.actions = {exportSlot, refresh};
    m_bodySlot = wallet_page_frame::build(this, bar);
    // Comes after the frame is built, because render writes into m_bodySlot.
    if (m_container)
        m_container->listen(
            walletHistoryProvider, this,
            [self](const AsyncValue<WalletHistoryState> &v) {
                if (self) self->render(v);
            },
            true);
}

QScrollArea *WalletTransactionsScreen::rowList() const { return m_list; }

// The pointer is a by-value parameter, so it is copied into the coroutine frame and outlives the
// caller's lambda. Nothing touches `self` after the co_await, so one test at the start is enough.
QCoro::Task<void> WalletTransactionsScreen::refreshOf(QPointer<WalletTransactionsScreen> self) {
    if (!self || !self->m_container) co_return;
    // Holding the shared_ptr in the frame keeps the notifier alive until its refresh has finished.
    const std::shared_ptr<WalletHistoryNotifier> notifier = walletHistoryProvider.notifier(*self->m_container);
    co_await notifier->refresh();
}

// Does not check `page`. The pager keeps it in range by disabling the arrow that would step below
// 1 or past totalPages.
QCoro::Task<void> WalletTransactionsScreen::goToPageOf(QPointer<WalletTransactionsScreen> self, int page) {
    if (!self || !self->m_container) co_return;
    const std::shared_ptr<WalletHistoryNotifier> notifier = walletHistoryProvider.notifier(*self->m_container);
    co_await notifier->goToPage(page);
}

// An error wins over a value: when a state carries both, the retry button replaces the rows. The
// skeleton appears only when there is neither.
void WalletTransactionsScreen::render(const AsyncValue<WalletHistoryState> &value) {
    // The old body leaves the layout at once but is deleted later, since a click on a button
    // inside it may still be in progress when this runs.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // The old list lives on until its deferred deletion, so the QPointer would not be null by
    // itself. It stays null unless pageBody builds a new list.
    m_list = nullptr;
    QPointer<WalletTransactionsScreen> self(this);
    if (value.hasValue() && !value.hasError()) {
        m_body = pageBody(*value.value());
        m_shownState = QStringLiteral("data");
    } else if (value.hasError()) {
        auto *retry = new TextActionButton(WalletTexts::retry, std::nullopt, 40);
        retry->setObjectName(QStringLiteral("walletHistoryRetry"));
        connect(retry, &QAbstractButton::clicked, this, [self] {
            if (self) runDetached(refreshOf(self), QStringLiteral("wallet history"));
        });
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("walletHistoryError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch(1);
        m_body = box;
        m_shownState = QStringLiteral("error");
    } else {
        m_body = new SkeletonListPage();
        m_shownState = QStringLiteral("loading");
    }
    m_bodySlot->addWidget(m_body, 1);
    m_body->show(); // at once, not on the next turn of the event loop
}

// Gives a widget without a parent, which render then hands to the body slot. An empty state gives
// the message alone, with neither count nor pager.
QWidget *WalletTransactionsScreen::pageBody(const WalletHistoryState &state) {
    QPointer<WalletTransactionsScreen> self(this);
    if (state.items.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("walletHistoryEmpty"));
        auto *l = new QVBoxLayout(box);
        auto *empty = new StyledText(WalletTexts::noTransactions, kitTextStyle(14, 400, kitSecondaryTextColor()));
        l->addStretch(1);
        l->addWidget(empty, 0, Qt::AlignCenter);
        l->addStretch(1);
        return box;
    }
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 12, 0, 8);
    c->setSpacing(8);
    auto *count = new StyledText(formatPersianInt(state.total) + QStringLiteral(" ") + WalletTexts::transactionWord,
                                 kitTextStyle(13, 600, kitMainTextColor()));
    count->setObjectName(QStringLiteral("walletHistoryCount"));
    c->addWidget(new ResponsiveContent(count, PageWidth::standard));
    // While another page loads, only the rows give way to the spinner. The count and the pager
    // stay in place, with both arrows disabled so that they cannot start a second request.
    if (state.loading) {
        auto *spinner = new ProgressRing(kitMainTextColor(), 28);
        spinner->setObjectName(QStringLiteral("walletHistoryPageLoading"));
        KitAccessibility::setBusy(spinner, true);
        c->addStretch(1);
        c->addWidget(spinner, 0, Qt::AlignCenter);
        c->addStretch(1);
    } else {
        auto *rows = new QWidget;
        auto *r = new QVBoxLayout(rows);
        r->setContentsMargins(BuildContextBreakpoints::pageScrollInsets(4));
        r->setSpacing(8);
        for (const WalletTx &tx : state.items) r->addWidget(new WalletTxRow(tx, WalletTxRow::Look::tile));
        // Keeps a few rows at the top when the viewport is taller than they are.
        r->addStretch(1);
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("walletHistoryList"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(new ResponsiveContent(rows, PageWidth::standard));
        (new PullToRefresh(area, this, [self] { return refreshOf(self); }))->setParent(area);
        m_list = area;
        c->addWidget(area, 1);
    }
    if (state.totalPages > 1) {
        auto *pager = new QWidget;
        pager->setObjectName(QStringLiteral("walletHistoryPager"));
        auto *p = new QHBoxLayout(pager);
        p->setContentsMargins(8, 4, 8, 4);
        p->addStretch(1);
        auto *prev = new PagerArrowButton(PagerArrowButton::Direction::previous);
        prev->setObjectName(QStringLiteral("walletHistoryPrev"));
        prev->setToolTip(WalletTexts::previousPage);
        prev->setEnabled(state.page >= 2 && !state.loading);
        // Copied because `state` is a reference that may be gone by the time of the click; the
        // arrows count from the page that was drawn.
        const int page = state.page;
        connect(prev, &QAbstractButton::clicked, this, [self, page] {
            if (self) runDetached(goToPageOf(self, page - 1), QStringLiteral("wallet history"));
        });
        auto *next = new PagerArrowButton(PagerArrowButton::Direction::next);
        next->setObjectName(QStringLiteral("walletHistoryNext"));
        next->setToolTip(WalletTexts::nextPage);
        next->setEnabled(state.page < state.totalPages && !state.loading);
        connect(next, &QAbstractButton::clicked, this, [self, page] {
            if (self) runDetached(goToPageOf(self, page + 1), QStringLiteral("wallet history"));
        });
        // For page 2 of 3 with 45 rows in all, the label reads "page 2 of 3 (45 items)" in
        // Persian.
        auto *label = new StyledText(QStringLiteral("صفحه ") + formatPersianInt(state.page) + QStringLiteral(" از ") +
                                         formatPersianInt(state.totalPages) + QStringLiteral(" (") +
                                         formatPersianInt(state.total) + QStringLiteral(" مورد)"),
                                     kitTextStyle(12, 400, kitMainTextColor()));
        label->setObjectName(QStringLiteral("walletHistoryPageLabel"));
        p->addWidget(prev);
        p->addWidget(label);
        p->addWidget(next);
        p->addStretch(1);
        c->addWidget(new ResponsiveContent(pager, PageWidth::standard));
    }
    return column;
}

void WalletTransactionsScreen::setExporting(bool exporting) {
    m_exporting = exporting;
    // Finds the stack through the button's parent, so the button must remain a direct child of the
    // slot made in the constructor.
    auto *stack = static_cast<QStackedLayout *>(m_exportButton->parentWidget()->layout());
    stack->setCurrentWidget(exporting ? m_exportSpinner : static_cast<QWidget *>(m_exportButton));
    m_exportButton->setEnabled(!exporting);
}

QCoro::Task<void> WalletTransactionsScreen::exportCsv() { return exportOf(QPointer(this)); }

QCoro::Task<void> WalletTransactionsScreen::exportOf(QPointer<WalletTransactionsScreen> self) {
    // A second call during an export ends here. The flag is set before the first co_await, so no
    // other call can slip in between.
    if (!self || self->m_exporting || !self->m_container) co_return;
    self->setExporting(true);
    const std::shared_ptr<WalletHistoryNotifier> notifier = walletHistoryProvider.notifier(*self->m_container);
    const WalletExportResult result = co_await exportWalletHistory(notifier);
    // The screen may have been closed during the export; its flag and spinner went with it, so
    // there is nothing to reset.
    if (!self) co_return;
    // A result that is neither saved nor failed shows no message and only brings the button back.
    if (result == WalletExportResult::saved)
        showSnackBar(self, WalletTexts::csvReady);
    else if (result == WalletExportResult::failed)
        showSnackBar(self, WalletTexts::exportFailed, QColor::fromRgba(kWalletHistoryRed),
                     std::chrono::milliseconds(4000));
    self->setExporting(false);
}
