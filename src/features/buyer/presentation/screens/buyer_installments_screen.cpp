/*
 * Builds two buyer pages: the full list of installments with a choice of sort order, and the list
 * of due installments with a pager. Each constructor lays out the app bar and an empty body slot,
 * then listens to its provider; a delivered state is stored in m_state and rebuild() swaps the
 * whole body for the one that fits it. Refreshes, retries and page turns go to the container or
 * the notifier, and their results come back through the listener. The sort order is kept in the
 * screen itself and applied when the list is built. With no container there is nothing to listen
 * to, so the body is built once from the initial state.
 */
#include "features/buyer/presentation/screens/buyer_installments_screen.h"

#include "core/async/detached.h"
#include "core/domain/ledger_order.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "core/sync/user_refresh.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"
#include "features/seller/presentation/widgets/duty_installment_tile.h"
#include "features/wallet/data/installments_api.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QScrollArea>

#include <algorithm>

namespace {

// The stretches at both ends centre the group vertically. The spacing follows each child, the last
// one too: three children at 12 add 36 px, of which 12 lie below the last, so the group sits a
// little above the exact middle. The box comes back without a parent; the caller has to place it.
QWidget *buyerInstallmentsCentred(const QList<QWidget *> &children, int spacing, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    for (QWidget *c : children) {
        l->addWidget(c, 0, Qt::AlignHCenter);
        l->addSpacing(spacing);
    }
    l->addStretch(1);
    return box;
}

QWidget *titleText(const QString &title) { return new StyledText(title, kitTextStyle(16, 700, kitMainTextColor())); }

// The guarded pointer is taken by value, so the coroutine frame holds its own copy while
// suspended. The container may be destroyed during the refresh, hence the second check after the
// await. The provider is invalidated last, so that it recomputes from data already refreshed.
QCoro::Task<void> refreshAll(QPointer<ProviderContainer> container) {
    if (!container) co_return;
    co_await refreshUserData(container.data());
    if (container) container->invalidate(buyerAllInstallmentsProvider);
}

// For the empty page's pull: it leaves buyerAllInstallmentsProvider alone, so new rows reach the
// page only when that provider delivers a value by itself.
QCoro::Task<void> refreshOnly(QPointer<ProviderContainer> container) {
    if (!container) co_return;
    co_await refreshUserData(container.data());
}

} // namespace

// ---- the installments ----------------------------------------------------------------------

BuyerInstallmentsScreen::BuyerInstallmentsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("BuyerInstallmentsScreen"));
    // The sort button's callback checks this guard before using the screen. A click handler cannot
    // await, so the coroutine is started detached.
    QPointer<BuyerInstallmentsScreen> self(this);
    auto *sort = new CompactIconButton(AppIcon::named(QStringLiteral("swap_vert")), BuyerTexts::sort, 24,
                                       kitMainTextColor(), [self] {
                                           if (self) runDetached(self->chooseOrder(), QStringLiteral("sort"));
                                       });
    sort->setObjectName(QStringLiteral("installmentsSort"));
    GlassAppBar::Options bar;
    bar.title = titleText(BuyerTexts::installmentsTitle);
    bar.leading = new AppBackButton();
    bar.actions = {sort};
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));
    auto *body = new QWidget;
    m_bodySlot = new QVBoxLayout(body);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageAutoSync(page));
    // Listening comes after the layout is complete, because a delivered value leads straight to
    // rebuild(), which needs m_bodySlot.
    if (m_container)
        m_container->listen(
            buyerAllInstallmentsProvider, this,
            [this](const AsyncValue<QList<InstallmentWithTransaction>> &value) { follow(value); }, true);
    else
        rebuild();
}

// The state is stored first because rebuild() and sortedRows() read m_state, not the argument.
void BuyerInstallmentsScreen::follow(const AsyncValue<QList<InstallmentWithTransaction>> &value) {
    m_state = value;
    rebuild();
}

// Picking the order already in use changes nothing. Without this return the list would be replaced
// by a new widget and the reader would lose his place.
void BuyerInstallmentsScreen::setNewestFirst(bool newestFirst) {
    if (m_newestFirst == newestFirst) return;
    m_newestFirst = newestFirst;
    rebuild();
}

// Sorts on each call and leaves m_state in the provider's order, so the choice can be switched
// back and forth. With no value yet it gives an empty list.
QList<InstallmentWithTransaction> BuyerInstallmentsScreen::sortedRows() const {
    return installmentRowsInLedgerOrder(m_state.valueOr({}), m_newestFirst);
}

// The page can be closed while the picker is open, so the guard is made before the first
// suspension and checked before any member is touched again.
QCoro::Task<void> BuyerInstallmentsScreen::chooseOrder() {
    QPointer<BuyerInstallmentsScreen> self(this);
    // The values are the booleans setNewestFirst() takes, and the current m_newestFirst is passed
    // in the same form: choosing the second option yields false, oldest first.
    const QList<GlassOption> options{{QVariant(true), BuyerTexts::newestFirst, std::nullopt, 0},
                                     {QVariant(false), BuyerTexts::oldestFirst, std::nullopt, 0}};
    auto pick = showGlassOptionPicker(this, BuyerTexts::sort, options, QVariant(m_newestFirst), QString());
    const std::optional<QVariant> chosen = co_await std::move(pick);
    // No choice, as opposed to a choice of false, leaves the order as it was.
    if (!self || !chosen) co_return;
    self->setNewestFirst(chosen->toBool());
}

void BuyerInstallmentsScreen::rebuild() {
    // The old body leaves the layout and is hidden at once, but is deleted only from the event
    // loop, since a rebuild may be started by a widget inside that very body.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // The pointer refers into the body being discarded; only the list branch below sets it again.
    m_list = nullptr;
    QPointer<ProviderContainer> container(m_container);
    QWidget *body = nullptr;
    // A held value wins over loading and error: a reload keeps the rows on screen, and the
    // skeleton appears only when there is nothing to show.
    if (!m_state.hasValue() && m_state.isLoading()) {
        body = new SkeletonListPage(SkeletonListPage::Options{8, true, true});
        m_shown = QStringLiteral("skeleton");
    } else if (!m_state.hasValue()) {
        // The general message stands for anything thrown that is not a std::exception; the second
        // catch only keeps it from escaping.
        QString message = userFacingErrorMessage();
        try {
            // A stored exception can be examined only by throwing it again, so it is rethrown and
            // caught on the spot.
            std::rethrow_exception(m_state.error());
        } catch (const std::exception &e) {
            message = userFacingErrorMessage(e);
        } catch (...) {
        }
        body = buyerInstallmentsCentred({new StyledText(message, kitTextStyle(14, 400, kitMainTextColor()))}, 0,
                                        QStringLiteral("installmentsError"));
        m_shown = QStringLiteral("error");
    } else if (m_state.value()->isEmpty()) {
        auto *text = new StyledText(BuyerTexts::noUpcoming, kitTextStyle(14, 400, kitSecondaryTextColor()));
        auto *box = buyerInstallmentsCentred({text}, 0, QStringLiteral("installmentsEmpty"));
        // At least 160 px, otherwise 40% of the page height at the time of building: a height of
        // 800 gives 320, a height of 300 gives 160 instead of 120.
        box->setMinimumHeight(qMax(160, int(height() * 0.4)));
        // The single text sits in a scroll area so that the pull gesture has something to act on
        // even with no rows.
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(box);
        auto *pull = new PullToRefresh(area, this, [container] { return refreshOnly(container); });
        // Owned by the area, the pull object goes away with this body; under a longer-lived owner
        // one more would pile up with each rebuild.
        pull->setParent(area);
        body = area;
        m_shown = QStringLiteral("empty");
    } else {
        ProviderContainer *c = m_container;
        PaginatedListViewBase::Options o;
        o.pageSize = 10;
        o.padding = QMargins(0, 8, 0, 8);
        o.extraBottomPadding = 8;
        // A separator of zero height leaves no gap between the tiles.
        o.separator = [] {
            auto *none = new QWidget;
            none->setFixedHeight(0);
            return none;
        };
        o.scrollToTop = true;
        // The rows are put in order before the list splits them into pages of ten, so the order
        // runs through the whole list and not just within a page.
        auto *list = new PaginatedListView<InstallmentWithTransaction>(
            sortedRows(),
            [c](const InstallmentWithTransaction &row) -> QWidget * {
                InstallmentListTile::Options t;
                t.item = row;
                t.perspective = BalancePerspective::buyer;
                t.showCounterpartyName = true;
                t.counterpartyIsSeller = true;
                return new InstallmentListTile(t, c);
            },
            o);
        list->setObjectName(QStringLiteral("installmentsList"));
        auto *pull = new PullToRefresh(list->scrollArea(), this, [container] { return refreshAll(container); });
        pull->setParent(list);
        m_list = list;
        body = list;
        m_shown = QStringLiteral("list");
    }
    m_body = body;
    m_bodySlot->addWidget(body, 1);
}

// ---- the due installments ------------------------------------------------------------------

BuyerDutyInstallmentsScreen::BuyerDutyInstallmentsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("BuyerDutyInstallmentsScreen"));
    GlassAppBar::Options bar;
    bar.title = titleText(BuyerTexts::dutyTitle);
    bar.leading = new AppBackButton();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));
    auto *body = new QWidget;
    m_bodySlot = new QVBoxLayout(body);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);
    // The body slot has to exist by now, since the callback rebuilds into it.
    if (m_container)
        m_container->listen(
            buyerDutyInstallmentsProvider, this,
            [this](const BuyerDutyInstallmentsState &state) {
                m_state = state;
                rebuild();
            },
            true);
    else
        rebuild();
}

namespace {

// A free coroutine that shares ownership of the notifier, which keeps it alive until the page has
// loaded even if the screen is gone. A null notifier finishes at once.
QCoro::Task<void> loadDutyPage(std::shared_ptr<BuyerDutyInstallmentsNotifier> notifier, int page) {
    if (notifier) co_await notifier->loadPage(page);
}

} // namespace

// Not a coroutine itself: the notifier is looked up before the task starts, so nothing touches the
// screen after a suspension. Without a container the caller still gets a task it can await.
QCoro::Task<void> BuyerDutyInstallmentsScreen::loadPage(int page) {
    return loadDutyPage(m_container ? buyerDutyInstallmentsProvider.notifier(*m_container)
                                    : std::shared_ptr<BuyerDutyInstallmentsNotifier>(),
                        page);
}

void BuyerDutyInstallmentsScreen::rebuild() {
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // Only the last branch, the one with the pager, sets this again.
    m_pagerShown = false;
    QPointer<ProviderContainer> container(m_container);
    // The notifier is looked up at the moment of the click, so the handlers hold just a guarded
    // container pointer and do not keep the notifier alive. A container that is gone makes the
    // click do nothing.
    const auto holder = [container]() -> std::shared_ptr<BuyerDutyInstallmentsNotifier> {
        return container ? buyerDutyInstallmentsProvider.notifier(*container)
                         : std::shared_ptr<BuyerDutyInstallmentsNotifier>();
    };
    QWidget *body = nullptr;
    // Loading is tested first, so the ring replaces rows already held, and an error in turn hides
    // them.
    if (m_state.loading) {
        body = buyerInstallmentsCentred({new ProgressRing(kitMainTextColor(), 32)}, 0, QStringLiteral("dutyLoading"));
    } else if (m_state.error) {
        auto *icon = new IconView(AppIcon::named(QStringLiteral("wifi_off_rounded")), 48, QColor::fromRgba(0xFFADB5BD));
        auto *text = new StyledText(BuyerTexts::connectionError, kitTextStyle(14, 400, kitMainTextColor()));
        auto *retry = new TextActionButton(BuyerTexts::retry, std::nullopt, 40);
        retry->setObjectName(QStringLiteral("dutyRetry"));
        QObject::connect(retry, &QAbstractButton::clicked, this, [holder] {
            if (const auto n = holder()) n->retry();
        });
        // Nothing to show and no other page to turn to. An empty page out of three goes to the
        // branch below instead, where the pager lets the buyer move on.
        body = buyerInstallmentsCentred({icon, text, retry}, 12, QStringLiteral("dutyError"));
    } else if (m_state.items.isEmpty() && totalPages() <= 1) {
        body = buyerInstallmentsCentred({new StyledText(BuyerTexts::noDuty, kitTextStyle(14, 400, kitMainTextColor()))},
                                        0, QStringLiteral("dutyEmpty"));
    } else {
        // A page the ledger left nothing of still carries the pager to the server's other pages.
        QWidget *area = m_state.items.isEmpty()
                            ? buyerInstallmentsCentred(
                                  {new StyledText(BuyerTexts::noDutyOnPage, kitTextStyle(14, 400, kitMainTextColor()))},
                                  0, QStringLiteral("dutyPageEmpty"))
                            : dutyInstallmentList(m_state.items, BalancePerspective::buyer, m_container);
        auto *column = new QWidget;
        auto *c = new QVBoxLayout(column);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(area, 1);
        // A total of zero pages is shown as one, so the label never reads page 1 of 0.
        const int pages = qMax(1, totalPages());
        auto *pager = new QWidget;
        pager->setObjectName(QStringLiteral("dutyPager"));
        auto *p = new QHBoxLayout(pager);
        p->setContentsMargins(8, 4, 8, 4);
        p->addStretch(1);
        auto *prev = new PagerArrowButton(PagerArrowButton::Direction::previous);
        prev->setObjectName(QStringLiteral("dutyPrev"));
        // Going back starts from page 2. With three pages, page 1 allows only next, page 2 both,
        // page 3 only previous.
        prev->setEnabled(m_state.page >= 2);
        QObject::connect(prev, &QAbstractButton::clicked, this, [holder] {
            if (const auto n = holder()) n->previousPage();
        });
        auto *next = new PagerArrowButton(PagerArrowButton::Direction::next);
        next->setObjectName(QStringLiteral("dutyNext"));
        next->setEnabled(m_state.page < pages);
        QObject::connect(next, &QAbstractButton::clicked, this, [holder] {
            if (const auto n = holder()) n->nextPage();
        });
        // The count in brackets is the total of the state, not the number of rows on this page:
        // page 2 of 5 with a total of 47 shows 2, 5 and 47.
        auto *label = new StyledText(QStringLiteral("صفحه ") + toPersianNumeral(QString::number(m_state.page)) +
                                         QStringLiteral(" از ") + toPersianNumeral(QString::number(pages)) +
                                         QStringLiteral(" (") + toPersianNumeral(QString::number(m_state.total)) +
                                         QStringLiteral(" مورد)"),
                                     kitTextStyle(12, 400, kitMainTextColor()));
        label->setObjectName(QStringLiteral("dutyPageLabel"));
        p->addWidget(prev);
        p->addWidget(label);
        p->addWidget(next);
        p->addStretch(1);
        c->addWidget(new ResponsiveContent(pager, PageWidth::standard));
        m_pagerShown = true;
        body = column;
    }
    m_body = body;
    m_bodySlot->addWidget(body, 1);
}
