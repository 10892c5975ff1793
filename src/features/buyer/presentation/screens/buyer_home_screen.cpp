/*
 * Shows the buyer's home page: a header above a scroll area whose body is a skeleton, the
 * dashboard or an error with a retry. Container listeners store the wallet text, the
 * account-switching flag and the dashboard state, and rebuild() makes a whole new body from them.
 * The first show schedules bootLoad(), which checks the session, then either loads the dashboard
 * or signs out and leaves. The window's width selects one of three forms, which decide the header,
 * the summary and the columns. Callbacks and coroutines hold the screen through a QPointer, since
 * it may be destroyed before they run.
 */
#include "features/buyer/presentation/screens/buyer_home_screen.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/linked_accounts_sync.h"
#include "core/async/detached.h"
#include "core/auth/session_checker.h"
#include "core/credit/credit_defaults.h"
#include "core/domain/balance_perspective.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_providers.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/desktop_dashboard_summary.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/priority_installment_card.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kBuyerHomeRed = 0xFFE74C3C;
constexpr QRgb kBuyerHomeNavy = 0xFF002B5B;

// Spacing is zero and gaps are widgets of their own, so layout positions match the order of the
// list; priorityBlock relies on that. The new box becomes the parent of the children.
QWidget *buyerHomeColumn(const QList<QWidget *> &children, const QMargins &margins = {}) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    for (QWidget *c : children) l->addWidget(c);
    return box;
}

QWidget *buyerHomeGap(int height) {
    auto *g = new QWidget;
    g->setFixedHeight(height);
    return g;
}

QString persian(qint64 n) { return toPersianNumeral(QString::number(n)); }

// A section's title, an optional count on a pill of the accent, and an optional action.
QWidget *sectionHeader(const QString &title, const std::optional<QString> &count, const QColor &accent,
                       const std::optional<QString> &action, std::function<void()> onAction, const QString &name) {
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    // A long title wraps in a narrow window rather than push the action out.
    auto *heading = new StyledText(title, kitTextStyle(16, 700, kitMainTextColor()));
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setMaxLines(0);
    l->addWidget(heading);
    if (count) {
        // An invalid colour, which callers without an accent pass, falls back to a fixed blue.
        auto *pill = new TessaroStatusPill(*count, accent.isValid() ? accent : QColor::fromRgba(0xFF0047AB));
        pill->setObjectName(name + QStringLiteral("-count"));
        l->addWidget(pill);
    }
    l->addStretch(1);
    if (action) {
        auto *b = new TextActionButton(*action, std::nullopt, 36);
        b->setObjectName(name + QStringLiteral("-action"));
        // The row is the connection's context and the action is copied into the handler, so it
        // does not depend on the caller's variables.
        QObject::connect(b, &QAbstractButton::clicked, row, [onAction] { onAction(); });
        l->addWidget(b);
    }
    return row;
}

QWidget *emptyState() {
    const QColor muted = kitSecondaryTextColor();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("homeUpcomingEmpty"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 24, 0, 24);
    l->setSpacing(8);
    l->addWidget(new IconView(AppIcon::named(QStringLiteral("inbox_rounded")), 48, muted), 0, Qt::AlignHCenter);
    l->addWidget(new StyledText(BuyerTexts::noUpcoming, kitTextStyle(13, 500, muted)), 0, Qt::AlignHCenter);
    return box;
}

// The switch has no default case, so a compiler can warn when a status is added without a text. A
// value outside the listed ones reads as pending.
QString statusText(const QString &wire) {
    switch (InstallmentStatusUtil::fromWire(wire)) {
    case InstallmentStatus::pending: return BuyerTexts::statusPending;
    case InstallmentStatus::awaitingApproval: return BuyerTexts::statusAwaiting;
    case InstallmentStatus::paid: return BuyerTexts::statusPaid;
    case InstallmentStatus::overdue: return BuyerTexts::statusOverdue;
    }
    return BuyerTexts::statusPending;
}

// The container is read before the wait and not touched after it, so a raw pointer is enough here.
QCoro::Task<bool> checkStoredSession(ProviderContainer *container) {
    const QString base = container ? container->read(apiBaseUrlProvider) : QString();
    co_return co_await SessionChecker::isSessionValid(QUrl(base));
}

// A named coroutine rather than a capturing lambda: its parameter is copied into the coroutine
// frame, whereas a lambda's captures disappear with the lambda object.
QCoro::Task<void> refreshPage(QPointer<BuyerHomeScreen> self) {
    if (!self) co_return;
    auto refresh = self->refresh();
    co_await std::move(refresh);
}

// The shared pointer in the coroutine frame keeps the notifier alive until its refresh ends, even
// if the screen is gone by then. A null notifier completes at once.
QCoro::Task<void> refreshNotifier(std::shared_ptr<BuyerDashboardNotifier> notifier) {
    if (notifier) co_await notifier->refresh();
}

} // namespace

// ---- the home ------------------------------------------------------------------------------

BuyerHomeScreen::BuyerHomeScreen(ProviderContainer *container, Options options, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_options(std::move(options)) {
    setObjectName(QStringLiteral("BuyerHomeScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto *page = new QWidget;
    m_layout = new QVBoxLayout(page);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageAutoSync(page, QStringLiteral("buyer.home")));
    // Must come before buildHeader(), which reads m_form to decide whether the header carries the
    // payment button.
    m_form = formForWidth();
    m_header = buildHeader();
    m_layout->addWidget(m_header);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->addWidget(m_scroll, 1);
    QPointer<BuyerHomeScreen> self(this);
    m_pull = new PullToRefresh(m_scroll, this, [self] { return refreshPage(self); });
    m_pull->setParent(m_scroll);
    // The header is built before the scroll area exists, so the two are connected here. rebuild()
    // has to repeat this for a replacement header.
    if (auto *header = qobject_cast<HomeDashboardSliverAppBar *>(m_header.data())) header->attachScrollArea(m_scroll);
    if (m_container) {
        m_container->read(buyerHomeScrollControllerProvider)->attach(m_scroll);
        // Remembered at construction so that a later sign-out targets the account this page was
        // opened for, not whichever one is active by then.
        m_account = m_container->read(activeAccountHashProvider);
        // A listener that runs while the constructor is still working only stores its value,
        // because m_built is false; the single rebuild at the end then uses all three values.
        m_container->listen(
            walletOverviewProvider, this,
            [this](const AsyncValue<WalletOverview> &value) {
                std::optional<QString> text;
                if (value.hasValue()) text = formatCoinsFromToman(value.value()->balanceToman);
                // A rebuild replaces the whole body, so an unchanged text is dropped here. Without
                // a value the text is empty and summary() shows the unknown-wallet text instead.
                if (text == m_walletText) return;
                m_walletText = text;
                if (m_built) rebuild();
            },
            true);
        m_container->listen(
            accountSwitchingProvider, this,
            [this](bool switching) {
                if (switching == m_switching) return;
                m_switching = switching;
                if (m_built) rebuild();
            },
            true);
        m_container->listen(
            buyerDashboardProvider, this, [this](const AsyncValue<BuyerDashboard> &value) { followState(value); },
            true);
    }
    m_built = true;
    rebuild();
}

// Desktop is tested first, so a width that meets both conditions counts as desktop.
BuyerHomeScreen::Form BuyerHomeScreen::formForWidth() const {
    if (BuildContextBreakpoints::isDesktop(this)) return desktop;
    if (BuildContextBreakpoints::useSideNav(this)) return sideNav;
    return narrow;
}

void BuyerHomeScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Resizing within one form leaves the body alone; a rebuild happens only when the width
    // crosses into another form.
    if (formForWidth() != m_form) rebuild();
}

void BuyerHomeScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The form was worked out in the constructor, when the widget may not yet have had its final
    // window or size.
    if (formForWidth() != m_form) rebuild();
    // Booting happens once per screen: hiding the page and showing it again does not load it a
    // second time.
    if (m_bootScheduled) return;
    m_bootScheduled = true;
    setFocus(Qt::OtherFocusReason);
    // After the first frame, while the page is still there.
    QPointer<BuyerHomeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) runDetached(bootLoad(self), QStringLiteral("buyer home"));
    });
}

// Takes a QPointer instead of running on this, because the screen can be destroyed during any
// wait; it is tested again before its members are used. A failed session check skips all loading
// and goes to sign-out.
QCoro::Task<void> BuyerHomeScreen::bootLoad(QPointer<BuyerHomeScreen> self) {
    if (!self || !self->m_container) co_return;
    ProviderContainer *container = self->m_container;
    bool valid = true;
    // A check supplied through the options replaces the stored-session check entirely.
    if (self->m_options.sessionCheck) {
        auto check = self->m_options.sessionCheck();
        valid = co_await std::move(check);
    } else {
        auto check = checkStoredSession(container);
        valid = co_await std::move(check);
    }
    if (!self) co_return;
    if (!valid) {
        co_await signOutAndLeave(self);
        if (self) self->m_bootDone = true;
        co_return;
    }
    // Runs detached, so the dashboard neither waits for the linked accounts nor fails with them.
    runDetached(syncLinkedAccounts(*container), QStringLiteral("linked accounts"));
    container->invalidate(currentDisplayNameProvider);
    container->invalidate(myProfileProvider);
    // The temporary shared pointer returned by notifier() lives until the whole co_await
    // expression ends, which keeps the notifier alive during the load.
    co_await buyerDashboardProvider.notifier(*container)->bootLoad();
    if (!self) co_return;
    // These two lists are dropped after the dashboard has loaded, unlike the names above, which
    // are dropped before it.
    container->invalidate(buyerAllInstallmentsProvider);
    container->invalidate(buyerSellerListProvider);
    self->m_bootDone = true;
}

// Not a coroutine: the notifier is looked up immediately and handed over, so the running refresh
// no longer needs this screen.
QCoro::Task<void> BuyerHomeScreen::refresh() {
    return refreshNotifier(m_container ? buyerDashboardProvider.notifier(*m_container)
                                       : std::shared_ptr<BuyerDashboardNotifier>());
}

// Signs out the account this home belongs to (another stored account keeps its session and
// data) and opens the sign-in page.
QCoro::Task<void> BuyerHomeScreen::signOutAndLeave(QPointer<BuyerHomeScreen> self) {
    // The flag is set before the first wait, so a second call arriving during the sign-out returns
    // without signing out or navigating again.
    if (!self || self->m_signingOut) co_return;
    self->m_signingOut = true;
    const std::optional<QString> account = self->m_account;
    // Without a known account there is nothing to sign out, but the page still leaves for sign-in.
    if (account && !account->isEmpty()) {
        // The session is over: what the account had not sent is named on the sign-in page as
        // its database is emptied.
        auto signOut = AccountManager::instance().signOut(*account);
        co_await std::move(signOut);
    }
    if (!self) co_return;
    self->open(QStringLiteral("/login"), false);
}

// m_state is stored first because clearing the switching flag can run its listener, which rebuilds
// from m_state. The first state that is not loading ends the switch, whether it is data or an
// error; otherwise the skeleton would stay in place of the error and its retry.
void BuyerHomeScreen::followState(const AsyncValue<BuyerDashboard> &value) {
    m_state = value;
    if (!value.isLoading() && m_container && m_container->read(accountSwitchingProvider))
        accountSwitchingProvider.set(*m_container, false);
    // An error, a 401 among them, is shown with its retry: a 401 reaches the page only when
    // the token could not be renewed for a reason other than the server's refusal (the token
    // stage signs the account out on that one), so nothing here ends the session.
    if (m_built) rebuild();
}

// With push the location is opened through the router's push, otherwise through go. A navigate
// option takes over completely, and without a router the call does nothing.
void BuyerHomeScreen::open(const QString &location, bool push) {
    if (m_options.navigate) {
        m_options.navigate(location, push);
        return;
    }
    Router *router = Router::of(this);
    if (!router) return;
    if (push)
        router->push(location);
    else
        router->go(location);
}

// Builds a fresh body from the stored state and swaps it in, keeping the scroll position and
// keyboard focus. m_scroll and the header's layout must already exist.
void BuyerHomeScreen::rebuild() {
    const Form form = formForWidth();
    // Only a change between narrow and the wider forms replaces the header. Going from sideNav to
    // desktop compares false with false and keeps it; going from narrow to sideNav compares false
    // with true and replaces it.
    if ((form == narrow) != (m_form == narrow) && m_header) {
        // The header carries the payment button only beside the side navigation.
        m_form = form;
        m_layout->removeWidget(m_header);
        // Hidden at once because deleteLater() waits for the event loop, and the old header would
        // otherwise stay visible beside the new one until then.
        m_header->hide();
        m_header->deleteLater();
        m_header = buildHeader();
        m_layout->insertWidget(0, m_header);
        if (auto *header = qobject_cast<HomeDashboardSliverAppBar *>(m_header.data()))
            header->attachScrollArea(m_scroll);
    }
    m_form = form;
    // Read before the swap, while the scroll bar still describes the old body.
    const int scroll = m_scroll->verticalScrollBar()->value();
    QPointer<BuyerHomeScreen> self(this);
    QWidget *body = nullptr;
    // A running account switch wins over existing data, so the previous account's figures are not
    // left on show. A plain reload that still has a value keeps showing it instead of flashing the
    // skeleton.
    if (m_switching || (!m_state.hasValue() && m_state.isLoading())) {
        body = new SkeletonBuyerHome;
        body->setObjectName(QStringLiteral("homeSkeleton"));
        m_shown = QStringLiteral("skeleton");
    } else if (m_state.hasValue()) {
        body = buildContent(*m_state.value());
        m_shown = QStringLiteral("data");
    } else {
        auto *icon =
            new IconView(AppIcon::named(QStringLiteral("error_outline_rounded")), 48, QColor::fromRgba(kBuyerHomeRed));
        auto *text = new StyledText(BuyerTexts::connectionError, kitTextStyle(14, 500, kitMainTextColor()));
        auto *retry = new TextActionButton(BuyerTexts::retry, std::nullopt, 40);
        retry->setObjectName(QStringLiteral("homeRetry"));
        QObject::connect(retry, &QAbstractButton::clicked, this, [self] {
            if (self) runDetached(self->refresh(), QStringLiteral("buyer home"));
        });
        body = new QWidget;
        body->setObjectName(QStringLiteral("homeError"));
        auto *l = new QVBoxLayout(body);
        l->addStretch(1);
        l->addWidget(icon, 0, Qt::AlignHCenter);
        l->addSpacing(12);
        l->addWidget(text, 0, Qt::AlignHCenter);
        l->addSpacing(12);
        l->addWidget(retry, 0, Qt::AlignHCenter);
        l->addStretch(1);
        m_shown = QStringLiteral("error");
    }
    // Must be tested before setWidget(), which deletes the old body together with any focused
    // child. Focus then moves to the screen itself, so keyboard input stays on this page.
    const bool focusInside = m_scroll->widget() && m_scroll->widget()->isAncestorOf(QApplication::focusWidget());
    m_scroll->setWidget(body);
    if (focusInside) setFocus(Qt::OtherFocusReason);
    QPointer<QScrollArea> area(m_scroll);
    // Restored on the next pass of the event loop, when the new body can have been laid out;
    // before that the scroll bar's range may be too small and would clamp the value. A shorter
    // body still ends at its own maximum.
    QTimer::singleShot(0, m_scroll, [area, scroll] {
        if (area) area->verticalScrollBar()->setValue(scroll);
    });
}

QWidget *BuyerHomeScreen::buildHeader() {
    // The narrow header has no payment action because summary() puts a payment button of its own
    // in the narrow page.
    if (m_form == narrow) return new HomeDashboardSliverAppBar(72, std::nullopt, m_container);
    QPointer<BuyerHomeScreen> self(this);
    HomeHeaderPrimaryAction action{BuyerTexts::declarePayment, AppIcon::named(QStringLiteral("payments_rounded")),
                                   [self] {
                                       if (self) self->open(QStringLiteral("/buyer/payment-declaration"), true);
                                   }};
    return new HomeDashboardSliverAppBar(72, action, m_container);
}

// The summary and the content below it change at different widths. Narrow uses the hero card with
// the single column, sideNav the desktop summary with the same single column, and desktop the
// desktop summary with two columns.
QWidget *BuyerHomeScreen::buildContent(const BuyerDashboard &board) {
    const bool isDesktop = m_form == desktop;
    auto *inner = buyerHomeColumn(
        {summary(board), buyerHomeGap(isDesktop ? 28 : 16), isDesktop ? desktopContent(board) : mobileContent(board)},
        QMargins(0, 16, 0, isDesktop ? 32 : 24));
    inner->setObjectName(QStringLiteral("homeContent"));
    auto *outer = new QWidget;
    auto *o = new QVBoxLayout(outer);
    o->setContentsMargins(0, 0, 0, 0);
    o->addWidget(new ResponsiveContent(inner, PageWidth::wide));
    // Takes up spare height, so short content stays at the top instead of being spread over the
    // viewport.
    o->addStretch(1);
    return outer;
}

QWidget *BuyerHomeScreen::summary(const BuyerDashboard &board) {
    const QString wallet = m_walletText.value_or(BuyerTexts::walletUnknown);
    QPointer<BuyerHomeScreen> self(this);
    // Returns a handler that owns copies of the location and mode, so it stays valid after this
    // method returns. The sellers and credit tiles pass false and go to their page; the others
    // push theirs.
    const auto go = [self](const QString &location, bool push) {
        return [self, location, push] {
            if (self) self->open(location, push);
        };
    };
    // The icon and key pointers refer to string literals, which live as long as the program, so
    // storing raw pointers is sound.
    struct TileSpec {
        const char *icon;
        QString title;
        QString value;
        QString subtitle;
        QRgb accent;
        QRgb iconColor;
        std::function<void()> tap;
        const char *key;
    };
    const QList<TileSpec> specs{
        {"calendar_month_rounded", BuyerTexts::todayInstallment, persian(board.priorityCount),
         BuyerTexts::todaySubtitle, kAmber, kBuyerHomeRed, go(QStringLiteral("/buyer/duty-installments"), true),
         "tile-today"},
        {"notifications_active_rounded", BuyerTexts::reminders, persian(0), BuyerTexts::activeNotification, 0xFF3B82F6,
         kBuyerHomeRed, go(QStringLiteral("/settings/notifications"), true), "tile-reminders"},
        {"storefront_rounded", BuyerTexts::sellers, persian(board.sellerCount), BuyerTexts::active, 0xFF0047AB,
         kBuyerHomeNavy, go(QStringLiteral("/buyer/sellers"), false), "tile-sellers"},
        {"analytics_rounded", BuyerTexts::credit, persian(board.creditScore), board.creditGrade, 0xFF22C55E,
         kBuyerHomeNavy, go(QStringLiteral("/buyer/credit"), false), "tile-credit"},
    };
    QList<QWidget *> tiles;
    for (const TileSpec &s : specs) {
        auto *tile = new TessaroQuickTile(AppIcon::named(QString::fromLatin1(s.icon)), s.title, s.value, s.subtitle,
                                          QColor::fromRgba(s.accent), QColor::fromRgba(s.iconColor), s.tap);
        tile->setObjectName(QString::fromLatin1(s.key));
        tiles.append(tile);
    }
    // Both wider forms share this block. It takes the tiles as they are, while the narrow form
    // lays them out itself below.
    if (m_form != narrow) {
        auto *block = new DesktopDashboardSummary(board.totalDebit, board.totalCredit, wallet, tiles);
        block->setObjectName(QStringLiteral("homeSummary"));
        return block;
    }
    auto *hero = new TessaroHeroBalanceCard(board.totalDebit, board.totalCredit, BuyerTexts::thisMonth,
                                            BuyerTexts::financialSummary);
    hero->setObjectName(QStringLiteral("homeHero"));
    auto *strip = new TessaroWalletStrip(wallet, go(QStringLiteral("/settings/wallet"), true));
    strip->setObjectName(QStringLiteral("homeWallet"));
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setMinimumHeight(104); // taller when its subtitle wraps
        // Fills two columns row by row: tile 0 goes to row 0, column 0, and tile 3 to row 1,
        // column 1. The equal column stretches below keep both columns the same width.
        g->addWidget(tiles[i], i / 2, i % 2);
    }
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    auto *cta =
        new TessaroPrimaryCta(BuyerTexts::declarePayment, go(QStringLiteral("/buyer/payment-declaration"), true),
                              AppIcon::named(QStringLiteral("payments_rounded")));
    cta->setObjectName(QStringLiteral("homeDeclarePayment"));
    auto *block = buyerHomeColumn({hero, buyerHomeGap(12), strip, buyerHomeGap(12), grid, buyerHomeGap(16), cta});
    block->setObjectName(QStringLiteral("homeSummary"));
    return block;
}

// The pill shows the board's priorityCount, which is read separately from the list of cards drawn
// under it. Callers leave this block out when that list is empty.
QWidget *BuyerHomeScreen::priorityBlock(const BuyerDashboard &board) {
    QPointer<BuyerHomeScreen> self(this);
    QList<QWidget *> parts{sectionHeader(
                               BuyerTexts::priorityInstallments, persian(board.priorityCount), QColor::fromRgba(kAmber),
                               BuyerTexts::viewAll,
                               [self] {
                                   if (self) self->open(QStringLiteral("/buyer/duty-installments"), true);
                               },
                               QStringLiteral("homePriorityHeader")),
                           buyerHomeGap(8)};
    for (const BuyerInstallmentItem &item : board.priorityItems) parts.append(installmentTile(item));
    auto *box = buyerHomeColumn(parts);
    static_cast<QVBoxLayout *>(box->layout())->setSpacing(0);
    // Position 0 is the header, 1 the gap and 2 the first card, which the gap already separates.
    // From position 3 on, a card gets 8 pixels of top margin: with three items the layout holds
    // five widgets, and positions 3 and 4 are changed. Adding a widget before the cards means
    // moving this start.
    for (int i = 3; i < box->layout()->count(); ++i) box->layout()->itemAt(i)->widget()->setContentsMargins(0, 8, 0, 0);
    return box;
}

QWidget *BuyerHomeScreen::creditBlock(const BuyerDashboard &board, bool desktopLayout) {
    QPointer<BuyerHomeScreen> self(this);
    // Only the header's action depends on the layout; the tile from creditTile() opens the same
    // page in both.
    const QString target = desktopLayout ? QStringLiteral("/credit") : QStringLiteral("/buyer/credit");
    return buyerHomeColumn({sectionHeader(
                                BuyerTexts::myCreditScore, std::nullopt, QColor(), BuyerTexts::viewAll,
                                [self, target] {
                                    if (self) self->open(target, true);
                                },
                                QStringLiteral("homeCreditHeader")),
                            buyerHomeGap(8), creditTile(board.creditScore, board.creditGrade)});
}

QWidget *BuyerHomeScreen::upcomingBlock(const BuyerDashboard &board) {
    QPointer<BuyerHomeScreen> self(this);
    QList<QWidget *> parts{sectionHeader(
                               BuyerTexts::nextSevenDays, std::nullopt, QColor(), BuyerTexts::viewAll,
                               [self] {
                                   if (self) self->open(QStringLiteral("/buyer/installments"), true);
                               },
                               QStringLiteral("homeUpcomingHeader")),
                           buyerHomeGap(8)};
    // The section keeps its header when nothing is due and shows the empty notice; the loop below
    // then adds nothing.
    if (board.upcomingItems.isEmpty()) parts.append(emptyState());
    for (const BuyerInstallmentItem &item : board.upcomingItems) {
        parts.append(installmentTile(item));
        parts.append(buyerHomeGap(8));
    }
    return buyerHomeColumn(parts);
}

QWidget *BuyerHomeScreen::mobileContent(const BuyerDashboard &board) {
    QList<QWidget *> parts;
    // The block and the gap after it are left out together, so an empty priority list leaves no
    // hole above the credit section.
    if (!board.priorityItems.isEmpty()) {
        parts.append(priorityBlock(board));
        parts.append(buyerHomeGap(20));
    }
    parts.append(creditBlock(board, false));
    parts.append(buyerHomeGap(20));
    parts.append(upcomingBlock(board));
    auto *box = buyerHomeColumn(parts);
    box->setObjectName(QStringLiteral("homeMobileContent"));
    return box;
}

QWidget *BuyerHomeScreen::desktopContent(const BuyerDashboard &board) {
    // The column starts with 8 pixels and each section adds 20 before itself, so the first one
    // begins 28 pixels down whether or not there are priority items.
    QList<QWidget *> first{buyerHomeGap(8)};
    if (!board.priorityItems.isEmpty()) {
        first.append(buyerHomeGap(20));
        first.append(priorityBlock(board));
    }
    first.append(buyerHomeGap(20));
    first.append(upcomingBlock(board));
    auto *firstColumn = buyerHomeColumn(first);
    QPointer<BuyerHomeScreen> self(this);
    const auto go = [self](const QString &location, bool push) {
        return [self, location, push] {
            if (self) self->open(location, push);
        };
    };
    auto *actions = new BuyerHomeQuickActions(
        go(QStringLiteral("/buyer/payment-declaration"), true), go(QStringLiteral("/buyer/sellers"), false),
        go(QStringLiteral("/buyer/quick-transactions?kind=quick"), true), BuyerTexts::declarePayment,
        BuyerTexts::mySellers, BuyerTexts::quickTransactions);
    actions->setObjectName(QStringLiteral("homeQuickActions"));
    auto *secondColumn = buyerHomeColumn({actions, buyerHomeGap(20), creditBlock(board, true)});
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("homeDesktopContent"));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(24);
    // Equal stretches share the width evenly, and top alignment keeps the shorter column from
    // being stretched to the height of the longer one.
    l->addWidget(firstColumn, 1, Qt::AlignTop);
    l->addWidget(secondColumn, 1, Qt::AlignTop);
    return row;
}

QWidget *BuyerHomeScreen::installmentTile(const BuyerInstallmentItem &item) {
    PriorityInstallmentCard::Options o;
    o.title = item.sellerName;
    o.subtitle = BuyerTexts::installmentPrefix + persian(item.installmentNumber) + QStringLiteral(" · ") +
                 BuyerTexts::due + QStringLiteral(": ") + formatJalali(dateTimeToJalali(item.dueDate));
    o.amount = item.amount;
    o.isInflow = BalancePerspectiveX::amountIsInflowForCreditTx(BalancePerspective::buyer, item.isCredit);
    o.sideText = item.isCredit ? BuyerTexts::debtSide : BuyerTexts::creditSide;
    o.sideTint = BalancePerspectiveX::sideColorForCreditTx(item.isCredit);
    o.hintText = BalancePerspectiveX::sideHintForCreditTx(item.isCredit);
    o.statusText = statusText(item.status);
    QPointer<BuyerHomeScreen> self(this);
    // Ids below 1 count as absent, and either id is enough to give the card a tap handler. The
    // location needs the transaction id, since the ledger key is made from it and the seller's
    // hash; the handler ignores an empty location.
    const bool tappable = item.localInstallmentId >= 1 || item.localTransactionId >= 1;
    const QString location = item.localTransactionId >= 1
                                 ? installmentDetailLocation(item.installmentNumber,
                                                             LedgerKey(item.localTransactionId, item.sellerHash), false)
                                 : QString();
    std::function<void()> onTap;
    if (tappable) {
        onTap = [self, location] {
            if (self && !location.isEmpty()) self->open(location, true);
        };
    }
    o.onTap = onTap;
    // The button appears only on a pending installment that has a local id. It shares the card's
    // handler, so it opens the installment's detail page and announces nothing by itself.
    if (InstallmentStatusUtil::fromWire(item.status) == InstallmentStatus::pending && item.localInstallmentId >= 1) {
        GlassFilledButton::Options b;
        b.label = BuyerTexts::announcePayment;
        b.expand = false;
        b.height = 36;
        b.color = QColor(255, 255, 255, 46);
        b.onTap = onTap;
        auto *button = new GlassFilledButton(b);
        button->setObjectName(QStringLiteral("homeAnnouncePayment"));
        auto *footer = new QWidget;
        auto *f = new QHBoxLayout(footer);
        f->setContentsMargins(0, 0, 0, 0);
        f->addWidget(button);
        // Takes the remaining width, so the button keeps its own size at the leading edge.
        f->addStretch(1);
        o.footer = footer;
    }
    auto *card = new PriorityInstallmentCard(o);
    card->setObjectName(QStringLiteral("homeInstallment"));
    return card;
}

QWidget *BuyerHomeScreen::creditTile(int score, const QString &grade) {
    // The badge and the score line both read the effective values, not the raw arguments, so the
    // letter, its colour and the number agree.
    const CreditDefaults::Effective effective = CreditDefaults::effective(score, grade);
    const QColor gradeColor = AppColors::gradeColor(effective.grade);
    QColor badgeFill = gradeColor;
    // A copy of the grade's colour at 14% opacity fills the badge, while the grade's text keeps
    // the full colour.
    badgeFill.setAlphaF(0.14);
    auto *badge = new FilledBox(badgeFill, 14);
    badge->setFixedSize(42, 42);
    badge->row()->addWidget(new StyledText(effective.grade, kitTextStyle(14, 800, gradeColor)), 0, Qt::AlignCenter);
    auto *texts = buyerHomeColumn({new StyledText(BuyerTexts::myCreditScore, kitTextStyle(14, 700, kitMainTextColor())),
                                   buyerHomeGap(4),
                                   new StyledText(BuyerTexts::scorePrefix + persian(effective.score),
                                                  kitTextStyle(12, 400, kitSecondaryTextColor()))});
    auto *content = new QWidget;
    auto *l = new QHBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(badge);
    l->addWidget(texts, 1);
    l->addWidget(new QivForwardChevron(20, kitSecondaryTextColor()));
    QPointer<BuyerHomeScreen> self(this);
    auto *card = new GlassCard(content, QMargins(16, 16, 16, 16), 20, std::nullopt, [self] {
        if (self) self->open(QStringLiteral("/credit"), true);
    });
    card->setObjectName(QStringLiteral("homeCreditTile"));
    // The card is a single clickable surface made of several texts, so it is given one name for
    // screen readers.
    card->setAccessibleName(BuyerTexts::myCreditScore);
    return card;
}

// ---- the home tab --------------------------------------------------------------------------

BuyerHomeTab::BuyerHomeTab(ProviderContainer *container, QWidget *parent)
    : PerAccountPage(
          container, [](ProviderContainer *c) -> QWidget * { return new BuyerHomeScreen(c); }, parent) {
    // The base class receives a factory rather than a finished screen. A BuyerHomeScreen records
    // its account when it is constructed, so another account needs a new screen, not a reused one.
    setObjectName(QStringLiteral("BuyerHomeTab"));
}
