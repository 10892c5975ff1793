/*
 * Builds the seller's dashboard page from two watched providers, the wallet overview and the
 * dashboard data, and redraws it when either changes or the window crosses a layout width. Both
 * listeners only store what they receive and then call rebuild(), which replaces the body with a
 * skeleton, an error box or the scrolled content, and the header only when its shape changes. The
 * first show schedules one boot load, and pull-to-refresh and the retry button go through the same
 * refresh(). Taps and coroutines outlive single widgets, so they hold the screen through a
 * QPointer and check it before use.
 */
#include "features/seller/presentation/screens/seller_dashboard_screen.h"

#include "core/account/account_providers.h"
#include "core/account/linked_accounts_sync.h"
#include "core/async/detached.h"
#include "core/domain/semantic_status.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/presentation/widgets/create_transaction_sheet.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_shimmer.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/desktop_dashboard_summary.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/priority_installment_card.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Opaque ARGB values shared across the page: amber marks the reminders tile and the priority
// badge, while the inflow and outflow colours tint transaction rows. Inflow also accents the
// transactions tile, and outflow the error icon.
constexpr QRgb kDashboardAmber = 0xFFF59E0B;
constexpr QRgb kInflow = 0xFF22C55E;
constexpr QRgb kOutflow = 0xFFE74C3C;

// Adding a child to the layout makes the box its parent, so callers pass parentless widgets and
// need to delete only the returned box. The layout is a QVBoxLayout, which priorityBlock and
// recentBlock rely on when they cast it to add a stretch.
QWidget *dashboardColumn(const QList<QWidget *> &children, int spacing = 0, const QMargins &margins = {}) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return box;
}

// A gap is a widget rather than layout spacing so that it fits in the child lists of
// dashboardColumn. The column's own spacing is added on both sides: a gap of 16 in a column spaced
// by 8 separates its neighbours by 32.
QWidget *dashboardGap(int height) {
    auto *g = new QWidget;
    g->setFixedHeight(height);
    return g;
}

// Converts the plain number text, which has no group separators, so 1200 stays four digits in a
// row.
QString dashboardPersian(qint64 n) { return toPersianNumeral(QString::number(n)); }

// A section's title, an optional badge in a pill of the accent, then the secondary and the
// main action at the end.
QWidget *dashboardSectionHeader(const QString &title, const std::optional<QString> &badge, const QColor &accent,
                                const std::optional<QString> &action, std::function<void()> onAction,
                                const std::optional<QString> &secondary, std::function<void()> onSecondary,
                                const QString &name) {
    // The callbacks are called without a check, so a label given for an action needs a callable
    // function with it; an empty function is fine only where the label is absent. Child names
    // derive from the row's name, as in "priorityHeader-title".
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    // A long title wraps in a narrow window rather than push the actions out.
    auto *heading = new StyledText(title, kitTextStyle(15, 800, kitMainTextColor()));
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setMaxLines(0);
    l->addWidget(heading);
    if (badge) {
        auto *pill = new TessaroStatusPill(*badge, accent);
        pill->setObjectName(name + QStringLiteral("-badge"));
        l->addWidget(pill);
    }
    // The stretch takes the spare width, which keeps the title and badge at the start and the
    // buttons at the end.
    l->addStretch(1);
    if (secondary) {
        auto *b = new TextActionButton(*secondary, AppIcon::named(QStringLiteral("person_off_outlined")), 36);
        b->setObjectName(name + QStringLiteral("-secondary"));
        // The lambda copies the callback, since the parameter is gone by the time of a click.
        // Using the row as context ends the connection with the row.
        QObject::connect(b, &QAbstractButton::clicked, row, [onSecondary] { onSecondary(); });
        l->addWidget(b);
    }
    if (action) {
        auto *b = new TextActionButton(*action, std::nullopt, 36);
        b->setObjectName(name + QStringLiteral("-action"));
        QObject::connect(b, &QAbstractButton::clicked, row, [onAction] { onAction(); });
        l->addWidget(b);
    }
    return row;
}

// Used inside a section in place of its rows, so the section header and its actions stay visible
// above the message.
QWidget *dashboardEmptyState(const QString &message) {
    QColor muted = kitSecondaryTextColor();
    auto *icon = new IconView(AppIcon::named(QStringLiteral("inbox_rounded")), 40, muted);
    auto *text = new StyledText(message, kitTextStyle(13, 500, muted));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("dashboardEmpty"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 24, 0, 24);
    l->setSpacing(8);
    l->addWidget(icon, 0, Qt::AlignHCenter);
    l->addWidget(text, 0, Qt::AlignHCenter);
    return box;
}

// Three placeholders stacked like a quick tile: a square for the icon, then a longer and a shorter
// text line.
QWidget *skeletonCard() {
    auto *card = new QWidget;
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(14, 14, 14, 14);
    l->setSpacing(8);
    l->addWidget(new AppShimmer(36, 36, 10));
    l->addWidget(new AppShimmer(90, 12, 4));
    l->addWidget(new AppShimmer(60, 10, 4));
    return card;
}

// Mirrors a list row: a round avatar (40 wide with radius 20), two text lines, and an amount
// pushed to the end by the stretch.
QWidget *skeletonRow() {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(12);
    l->addWidget(new AppShimmer(40, 40, 20));
    l->addWidget(dashboardColumn({new AppShimmer(120, 12, 4), new AppShimmer(80, 10, 4)}, 6));
    l->addStretch(1);
    l->addWidget(new AppShimmer(70, 14, 4));
    return row;
}

QWidget *dashboardSkeleton() {
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(10);
    // Fills a grid of two columns row by row: card 2 goes to row 1, column 0, and card 3 to row 1,
    // column 1.
    for (int i = 0; i < 4; ++i) g->addWidget(skeletonCard(), i / 2, i % 2);
    QList<QWidget *> parts{grid, dashboardGap(16)};
    for (int i = 0; i < 5; ++i) parts.append(skeletonRow());
    auto *box = dashboardColumn(parts, 8, QMargins(16, 16, 16, 16));
    box->setObjectName(QStringLiteral("dashboardSkeleton"));
    auto *outer = new QWidget;
    auto *o = new QVBoxLayout(outer);
    o->setContentsMargins(0, 0, 0, 0);
    o->addWidget(box);
    // The trailing stretch absorbs the spare height, so in a tall window the placeholders stay at
    // the top instead of spreading out.
    o->addStretch(1);
    return outer;
}

// The QPointer is taken by value so that the coroutine frame keeps its own copy. The page is
// needed only to create the refresh task, which itself holds the notifier and not the page, so the
// page may go away during the wait.
QCoro::Task<void> dashboardRefreshPage(QPointer<SellerDashboardScreen> self) {
    if (!self) co_return;
    auto refresh = self->refresh();
    co_await std::move(refresh);
}

} // namespace

// ---- the dashboard ---------------------------------------------------------------------------

SellerDashboardScreen::SellerDashboardScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    // Listeners are registered before m_built is set, so a value delivered during registration is
    // only stored. The single rebuild() at the end then draws whatever has arrived. With no
    // container there is nothing to follow and the state stays at loading.
    setObjectName(QStringLiteral("SellerDashboardScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_form = formForWidth();
    if (m_container) {
        m_container->listen(
            walletOverviewProvider, this,
            [this](const AsyncValue<WalletOverview> &value) {
                std::optional<QString> text;
                if (value.hasValue()) text = formatCoinsFromToman(value.value()->balanceToman);
                // Compares the formatted text rather than the balance, so an update that would
                // read the same on screen does not rebuild the page. An overview without a value
                // clears the text, and summary() then shows its unknown label.
                if (text == m_walletText && m_built) return;
                m_walletText = text;
                if (m_built) rebuild();
            },
            true);
        m_container->listen(
            sellerDashboardProvider, this, [this](const AsyncValue<DashboardData> &value) { followState(value); },
            true);
    }
    // Set before the first rebuild(); from here on each callback that changes something redraws
    // the page at once.
    m_built = true;
    rebuild();
}

// Picks the text by which sums are above zero. With received 500 and paid 200 both amounts are
// named; with only one of them, that amount is followed by the currency. When rows exist but both
// sums are zero, the last line still runs and shows a zero amount.
QString SellerDashboardScreen::todaySubtitle(const TodayInstallmentHomeStats &stats) {
    if (stats.count == 0) return LedgerViewTexts::noInstallment;
    if (stats.received > 0 && stats.paid > 0)
        return formatAmount(stats.received) + LedgerViewTexts::received + formatAmount(stats.paid) +
               LedgerViewTexts::paid;
    if (stats.received > 0) return formatAmount(stats.received) + u' ' + LedgerViewTexts::toman;
    return formatAmount(stats.paid) + u' ' + LedgerViewTexts::toman;
}

// The desktop test comes first, so a window that satisfies both tests gets the desktop form.
SellerDashboardScreen::Form SellerDashboardScreen::formForWidth() const {
    if (BuildContextBreakpoints::isDesktop(this)) return desktop;
    if (BuildContextBreakpoints::useSideNav(this)) return sideNav;
    return narrow;
}

// Resizing within one form leaves the widgets alone and lets the layouts adapt; only crossing a
// breakpoint pays for a rebuild.
void SellerDashboardScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (formForWidth() != m_form) rebuild();
}

void SellerDashboardScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Measured again on each show, because the constructor measured the width before the page was
    // visible.
    if (formForWidth() != m_form) rebuild();
    // Show events repeat whenever the page becomes visible again. The flag is set before the timer
    // fires, so a second show in between cannot schedule a second boot load.
    if (m_bootScheduled) return;
    m_bootScheduled = true;
    // After the first frame, while the page is still there.
    QPointer<SellerDashboardScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) runDetached(bootLoad(self), QStringLiteral("seller dashboard"));
    });
}

// Static with a QPointer parameter, because the page can be destroyed while the refresh is
// awaited; each use after the wait comes behind a new check.
QCoro::Task<void> SellerDashboardScreen::bootLoad(QPointer<SellerDashboardScreen> self) {
    if (!self || !self->m_container) co_return;
    ProviderContainer *container = self->m_container;
    // Runs on its own and is not awaited, so m_bootDone says nothing about whether the account
    // sync has ended.
    runDetached(syncLinkedAccounts(*container), QStringLiteral("linked accounts"));
    co_await self->refresh();
    if (!self) co_return;
    // The contact, installment and transaction lists are invalidated only after the refresh has
    // ended. If the page is gone by then, or the refresh throws, they are left as they are and
    // m_bootDone stays false.
    container->invalidate(contactListProvider);
    counterpartyInstallmentsProvider.invalidateAll(*container);
    transactionListProvider.invalidateAll(*container);
    self->m_bootDone = true;
}

// The notifier is fetched at the call and passed to the inner coroutine as a parameter, which is
// copied into its frame and keeps the notifier alive. The lambda must not capture instead: the
// closure is a temporary, and its captures would be gone once the coroutine resumes. Without a
// container the task ends at once.
QCoro::Task<void> SellerDashboardScreen::refresh() {
    std::shared_ptr<SellerDashboardNotifier> notifier =
        m_container ? sellerDashboardProvider.notifier(*m_container) : std::shared_ptr<SellerDashboardNotifier>();
    return [](std::shared_ptr<SellerDashboardNotifier> n) -> QCoro::Task<void> {
        if (n) co_await n->refresh();
    }(notifier);
}

void SellerDashboardScreen::followState(const AsyncValue<DashboardData> &value) {
    m_state = value;
    // A failed reload keeps the data it had; the failure is said once, in a snack bar.
    if (value.hasError() && value.hasValue() && value.error() != m_reportedError) {
        m_reportedError = value.error();
        showSnackBar(this, LedgerViewTexts::serverError);
    }
    if (m_built) rebuild();
}

// Detail pages, the due installments and the wallet are opened with push, the contacts and
// transactions lists with go. Without a router around the page a tap does nothing.
void SellerDashboardScreen::open(const QString &location, bool push, const QVariant &extra) {
    Router *router = Router::of(this);
    if (!router) return;
    if (push)
        router->push(location, extra);
    else
        router->go(location, extra);
}

// The sheet's task is detached, so the tap handler returns at once and does not wait for the sheet
// to close.
void SellerDashboardScreen::openCreateSheet() {
    runDetached(showCreateTransactionSheet(this), QStringLiteral("new transaction"));
}

void SellerDashboardScreen::rebuild() {
    const Form form = formForWidth();
    // Has to be worked out before m_form is overwritten. Only the step between narrow and the
    // other forms changes the header, so going from sideNav to desktop keeps it: both sides of the
    // comparison are false.
    const bool headerStale = !m_header || (form == narrow) != (m_form == narrow);
    m_form = form;
    // Read before the old body is dropped, so the new scroll area can return to the same place. It
    // is 0 when a skeleton or error box was showing.
    int scroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (headerStale) {
        if (m_header) {
            m_layout->removeWidget(m_header);
            m_header->hide();
            // Deletion is left to the event loop, because a rebuild may begin inside a handler of
            // the widget being replaced. It is hidden first so that it does not stay on screen
            // until then.
            m_header->deleteLater();
        }
        m_header = buildHeader();
        // Inserted at index 0 because the old body is still in the layout here, and a plain add
        // would put the header below it.
        m_layout->insertWidget(0, m_header);
    }
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    QPointer<SellerDashboardScreen> self(this);
    // The value is tested before the error, so a failed reload that still carries data keeps
    // showing the data. The error box appears only when there is nothing else to show.
    if (m_state.hasValue()) {
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("dashboardScroll"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(buildContent(*m_state.value()));
        auto *pull = new PullToRefresh(area, this, [self] { return dashboardRefreshPage(self); });
        // Owned by the scroll area, so the helper goes away with it and does not pile up over
        // repeated rebuilds.
        pull->setParent(area);
        if (m_container) m_container->read(sellerHomeScrollControllerProvider)->attach(area);
        // A header can survive many rebuilds while the scroll area is new each time, so it is
        // attached again on every pass.
        if (auto *header = qobject_cast<HomeDashboardSliverAppBar *>(m_header.data())) header->attachScrollArea(area);
        m_scroll = area;
        m_body = area;
        m_shown = QStringLiteral("data");
        // The new area has no scroll range until it has been laid out, and a position set now
        // would be clamped to that range. With the area as context, the call is dropped if the
        // area is deleted first.
        QTimer::singleShot(0, area, [area, scroll] { area->verticalScrollBar()->setValue(scroll); });
    } else if (m_state.hasError()) {
        auto *icon =
            new IconView(AppIcon::named(QStringLiteral("error_outline_rounded")), 48, QColor::fromRgba(kOutflow));
        auto *text = new StyledText(LedgerViewTexts::serverError, kitTextStyle(14, 500, kitMainTextColor()));
        GlassFilledButton::Options o;
        o.label = LedgerViewTexts::retry;
        o.expand = false;
        o.height = 44;
        o.onTap = [self] {
            if (self) runDetached(self->refresh(), QStringLiteral("seller dashboard"));
        };
        auto *button = new GlassFilledButton(o);
        button->setObjectName(QStringLiteral("dashboardRetry"));
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("dashboardError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(icon, 0, Qt::AlignHCenter);
        l->addSpacing(12);
        l->addWidget(text, 0, Qt::AlignHCenter);
        l->addSpacing(16);
        l->addWidget(button, 0, Qt::AlignHCenter);
        l->addStretch(1);
        // Cleared by hand, since the old area still exists until its deferred deletion and the
        // pointer would go on naming it.
        m_scroll = nullptr;
        m_body = box;
        m_shown = QStringLiteral("error");
    } else {
        m_scroll = nullptr;
        m_body = dashboardSkeleton();
        m_shown = QStringLiteral("skeleton");
    }
    // The stretch factor gives the body the height that the header leaves.
    m_layout->addWidget(m_body, 1);
}

// Depends on m_form, which rebuild() updates before calling this. The narrow header has no primary
// action because summary() puts the new-transaction button in the page there.
QWidget *SellerDashboardScreen::buildHeader() {
    if (m_form == narrow) return new HomeDashboardSliverAppBar(64, std::nullopt, m_container);
    QPointer<SellerDashboardScreen> self(this);
    HomeHeaderPrimaryAction action{LedgerViewTexts::newTransaction, AppIcon::named(QStringLiteral("add_rounded")),
                                   [self] {
                                       if (self) self->openCreateSheet();
                                   }};
    return new HomeDashboardSliverAppBar(72, action, m_container);
}

QWidget *SellerDashboardScreen::buildContent(const DashboardData &shown) {
    const bool isDesktop = m_form == desktop;
    // True for sideNav as well as desktop, so both get the lists side by side; between these two
    // only the spacing differs, such as 28 against 20 below the summary.
    const bool wide = m_form != narrow; // desktop space: the two lists side by side
    auto *inner = dashboardColumn(
        {summary(shown), dashboardGap(isDesktop ? 28 : 20), wide ? desktopRow(shown) : mobileColumn(shown)}, 0,
        QMargins(0, 16, 0, isDesktop ? 32 : 24));
    inner->setObjectName(QStringLiteral("dashboardContent"));
    auto *outer = new QWidget;
    auto *o = new QVBoxLayout(outer);
    o->setContentsMargins(0, 0, 0, 0);
    o->addWidget(new ResponsiveContent(inner, PageWidth::wide));
    o->addStretch(1);
    return outer;
}

QWidget *SellerDashboardScreen::summary(const DashboardData &shown) {
    const QString wallet = m_walletText.value_or(LedgerViewTexts::walletUnknown);
    // Computed from the due rows at hand, while the reminders tile shows dutyTotal, so the two
    // tiles may carry different numbers.
    const TodayInstallmentHomeStats today = todayInstallmentHomeStats(shown.dutyItems);
    QPointer<SellerDashboardScreen> self(this);
    // Makes a tap handler for a route. Location and mode are copied into the handler, which runs
    // long after this function has returned.
    const auto go = [self](const QString &location, bool push) {
        return [self, location, push] {
            if (self) self->open(location, push);
        };
    };
    const QColor value = kitMainTextColor();
    struct TileSpec {
        const char *icon;
        QString title;
        QString badge;
        QString subtitle;
        QRgb accent;
        std::function<void()> tap;
        const char *key;
    };
    // The order here is the order on screen. The transactions badge is capped at 5 to match the
    // rows recentBlock() shows: with 12 recent transactions it reads 5, with 3 it reads 3.
    const QList<TileSpec> specs{
        {"calendar_month_rounded", LedgerViewTexts::todayInstallment, dashboardPersian(today.count),
         todaySubtitle(today), 0xFF0EA5E9, go(QStringLiteral("/seller/duty-installments"), true), "tile-today"},
        {"notifications_active_rounded", LedgerViewTexts::activeReminders, dashboardPersian(shown.dutyTotal),
         dashboardPersian(shown.dutyTotal) + LedgerViewTexts::activeSuffix, kDashboardAmber,
         go(QStringLiteral("/seller/duty-installments"), true), "tile-reminders"},
        {"groups_rounded", LedgerViewTexts::customers, dashboardPersian(shown.customers),
         LedgerViewTexts::activeCustomer, 0xFF8B5CF6, go(QStringLiteral("/seller/contacts"), false), "tile-customers"},
        {"swap_horiz_rounded", LedgerViewTexts::transactions, dashboardPersian(qMin<qsizetype>(shown.recent.size(), 5)),
         LedgerViewTexts::thisMonthTransactions, kInflow, go(QStringLiteral("/seller/transactions"), false),
         "tile-transactions"},
    };
    QList<QWidget *> tiles;
    for (const TileSpec &s : specs) {
        auto *tile = new TessaroQuickTile(AppIcon::named(QString::fromLatin1(s.icon)), s.title, s.badge, s.subtitle,
                                          QColor::fromRgba(s.accent), value, s.tap);
        tile->setObjectName(QString::fromLatin1(s.key));
        tiles.append(tile);
    }
    // The wider forms hand the totals, wallet text and tiles to one combined block and return
    // here; the hero card, wallet strip and button below belong to the narrow form only.
    if (m_form != narrow) {
        auto *block = new DesktopDashboardSummary(shown.totalCredit, shown.totalDebit, wallet, tiles);
        block->setObjectName(QStringLiteral("dashboardSummary"));
        return block;
    }
    auto *hero = new TessaroHeroBalanceCard(shown.totalCredit, shown.totalDebit, LedgerViewTexts::thisMonth,
                                            LedgerViewTexts::financialSummary);
    auto *strip = new TessaroWalletStrip(wallet, go(QStringLiteral("/settings/wallet"), true));
    strip->setObjectName(QStringLiteral("dashboardWallet"));
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(10);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setMinimumHeight(104); // taller when its subtitle wraps
        g->addWidget(tiles[i], i / 2, i % 2);
    }
    auto *cta = new TessaroPrimaryCta(
        LedgerViewTexts::newTransaction,
        [self] {
            if (self) self->openCreateSheet();
        },
        AppIcon::named(QStringLiteral("add_rounded")));
    cta->setObjectName(QStringLiteral("dashboardNewTransaction"));
    auto *block = dashboardColumn({hero, dashboardGap(12), strip, dashboardGap(12), grid, dashboardGap(16), cta});
    block->setObjectName(QStringLiteral("dashboardSummary"));
    return block;
}

// In the wide layout this block is present even without rows, whereas mobileColumn() leaves it out
// when there are none.
QWidget *SellerDashboardScreen::priorityBlock(const DashboardData &shown, bool wide) {
    QPointer<SellerDashboardScreen> self(this);
    std::optional<QString> badge;
    // A wide block hides a badge of zero and, below, drops the "view all" action when it has no
    // rows; the narrow one keeps both.
    if (!wide || shown.dutyTotal != 0) badge = dashboardPersian(shown.dutyTotal);
    std::optional<QString> action;
    if (!wide || !shown.dutyItems.isEmpty()) action = LedgerViewTexts::viewAll;
    QList<QWidget *> parts{dashboardSectionHeader(
                               LedgerViewTexts::priorityInstallments, badge, QColor::fromRgba(kDashboardAmber), action,
                               [self] {
                                   if (self) self->open(QStringLiteral("/seller/duty-installments"), true);
                               },
                               std::nullopt, {}, QStringLiteral("priorityHeader")),
                           dashboardGap(8)};
    if (shown.dutyItems.isEmpty()) {
        parts.append(dashboardEmptyState(LedgerViewTexts::noDueToday));
    } else {
        // Takes the first three rows in the order given. The badge still counts them all, so a
        // total of 8 can stand above three cards.
        for (const InstallmentWithTransaction &row : shown.dutyItems.mid(0, 3)) parts.append(installmentTile(row));
    }
    auto *box = dashboardColumn(parts, 0);
    box->layout()->setSpacing(0);
    static_cast<QVBoxLayout *>(box->layout())->addStretch(1);
    return box;
}

// The main action leads to the contacts page and the secondary one to the transactions list.
QWidget *SellerDashboardScreen::recentBlock(const DashboardData &shown) {
    QPointer<SellerDashboardScreen> self(this);
    QList<QWidget *> parts{dashboardSectionHeader(
                               LedgerViewTexts::recentTransactions, std::nullopt, QColor(), LedgerViewTexts::viewAll,
                               [self] {
                                   if (self) self->open(QStringLiteral("/seller/contacts"), false);
                               },
                               LedgerViewTexts::quickTransaction,
                               [self] {
                                   if (self) self->open(QStringLiteral("/seller/transactions"), false);
                               },
                               QStringLiteral("recentHeader")),
                           dashboardGap(8)};
    if (shown.recent.isEmpty()) parts.append(dashboardEmptyState(LedgerViewTexts::noTransactions));
    // At most five rows, the same limit as the transactions tile's badge. For an empty list the
    // loop adds nothing and the message above stands alone.
    for (const Transaction &tx : shown.recent.mid(0, 5)) parts.append(transactionTile(tx));
    auto *box = dashboardColumn(parts, 0);
    static_cast<QVBoxLayout *>(box->layout())->addStretch(1);
    return box;
}

QWidget *SellerDashboardScreen::mobileColumn(const DashboardData &shown) {
    QList<QWidget *> parts;
    // The gap is added together with the block, so without due rows the recent list follows the
    // summary with no doubled space.
    if (!shown.dutyItems.isEmpty()) {
        parts.append(priorityBlock(shown, false));
        parts.append(dashboardGap(20));
    }
    parts.append(recentBlock(shown));
    return dashboardColumn(parts);
}

QWidget *SellerDashboardScreen::desktopRow(const DashboardData &shown) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(24);
    // Equal stretch factors split the width in half, and top alignment lets each list keep its own
    // height when the other is longer.
    l->addWidget(priorityBlock(shown, true), 1, Qt::AlignTop);
    l->addWidget(recentBlock(shown), 1, Qt::AlignTop);
    return row;
}

QWidget *SellerDashboardScreen::installmentTile(const InstallmentWithTransaction &row) {
    PriorityInstallmentCard::Options o;
    CounterpartyNameText::Options nameOptions;
    nameOptions.style = kitTextStyle(14, 800, Qt::white);
    nameOptions.maxLines = 1;
    nameOptions.elide = true;
    o.titleView = new CounterpartyNameText(row.transaction.counterpartyHash, false, nameOptions, m_container);
    o.subtitle = row.installmentOfTotalLabel() + QStringLiteral(" · ") + LedgerViewTexts::due + QStringLiteral(": ") +
                 formatJalali(dateTimeToJalali(row.installment.dueDate));
    o.amount = row.installment.amount;
    o.sideText = row.balanceSideLabel(BalancePerspective::seller);
    o.sideTint = row.balanceSideColor(BalancePerspective::seller);
    o.hintText = row.balanceSideHint(BalancePerspective::seller);
    o.statusText = row.installment.statusLabel();
    // The direction follows the parent transaction's type, so each installment of a credit counts
    // as inflow.
    o.isInflow = row.transaction.type == TransactionType::credit;
    QPointer<SellerDashboardScreen> self(this);
    // Built now and copied into the tap handler, so the handler does not depend on the row, whose
    // data the next state may replace.
    const QString location = installmentDetailLocation(row.installment.number, row.transaction.key(), true);
    o.onTap = [self, location] {
        if (self) self->open(location, true);
    };
    auto *card = new PriorityInstallmentCard(o);
    card->setObjectName(QStringLiteral("priorityInstallment"));
    return card;
}

QWidget *SellerDashboardScreen::transactionTile(const Transaction &tx) {
    // This one flag drives the arrow, the colour and the sign together: credit gets a green down
    // arrow and "+", any other type a red up arrow and "-".
    const bool credit = tx.type == TransactionType::credit;
    const QColor color = QColor::fromRgba(credit ? kInflow : kOutflow);
    GlassActivityRow::Options o;
    o.icon = AppIcon::named(credit ? QStringLiteral("arrow_downward_rounded") : QStringLiteral("arrow_upward_rounded"));
    o.iconColor = color;
    CounterpartyNameText::Options nameOptions;
    nameOptions.style = kitTextStyle(13, 700, kitMainTextColor());
    nameOptions.maxLines = 1;
    nameOptions.elide = true;
    o.name = new CounterpartyNameText(tx.counterpartyHash, false, nameOptions, m_container);
    o.subtitle = formatJalali(dateTimeToJalali(tx.transactionDate));
    // The sign is put in front by hand and the amount comes from transactionEffectiveAmount(), so
    // a credit with an effective 250 shows as "+" and the formatted 250.
    o.amountText = (credit ? QStringLiteral("+") : QStringLiteral("-")) + formatAmount(transactionEffectiveAmount(tx));
    o.amountColor = color;
    o.statusBadge = new SemanticStatusBadge(statusLabel(tx.status), SemanticStatusStyles::transactionTone(tx.status));
    QPointer<SellerDashboardScreen> self(this);
    const QString location = transactionDetailLocation(tx.key(), true);
    // A copy of the transaction travels with the route, so the tap still has it after a reload has
    // replaced the list.
    const QVariant extra = QVariant::fromValue(tx);
    o.onTap = [self, location, extra] {
        if (self) self->open(location, true, extra);
    };
    auto *row = new GlassActivityRow(o);
    row->setObjectName(QStringLiteral("recentTransaction"));
    return row;
}

// ---- the home tab ------------------------------------------------------------------------------

SellerHomeTab::SellerHomeTab(ProviderContainer *container, QWidget *parent)
    : PerAccountPage(
          container, [](ProviderContainer *c) -> QWidget * { return new SellerDashboardScreen(c); }, parent) {
    // The factory given to the base class captures nothing and creates a fresh screen on each
    // call, so every dashboard starts with its own boot flags and listeners.
    setObjectName(QStringLiteral("SellerHomeTab"));
}
