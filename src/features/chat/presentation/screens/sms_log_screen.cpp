/*
 * Shows a tabbed SMS log whose data lives in a shared history object, while the screen keeps only
 * what it needs to draw. Tabs, pull-to-refresh, the retry button and scrolling call the history,
 * and its change signal brings control back to render, which picks a loading, error, empty or list
 * body. Longer lists are extended in place; other changes rebuild the body. A tapped card leads
 * through openEntry to a detail sheet, and a resend from there runs as a detached coroutine that
 * may outlive the screen.
 */
#include "features/chat/presentation/screens/sms_log_screen.h"

#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/chat/presentation/providers/chat_sms_history.h"
#include "features/notifications/domain/sms_log_display.h"
#include "features/notifications/presentation/providers/sms_log_identity.h"
#include "features/notifications/presentation/widgets/sms_log_widgets.h"
#include "shared/responsive/breakpoints.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

// Defined here because the header only forward-declares QScrollArea, and QPointer needs the full
// type to cast its stored pointer. Null unless the list with cards is showing: the empty state has
// a scroll area too, but m_list is not set to it.
QScrollArea *SmsLogScreen::list() const { return m_list.data(); }

// Without a container argument the application's own is used, and that may be null as well. The
// history then gets a null API, no identity hashes are watched, and start receives false.
SmsLogScreen::SmsLogScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("SmsLogScreen"));
    m_history = std::make_shared<ChatSmsHistory>(m_container ? m_container->read(chatApiProvider) : nullptr);
    QPointer<SmsLogScreen> self(this);
    QStringList labels;
    for (SmsLogScope scope : sms_log_scope::kAll) labels << sms_log_scope::label(scope);
    // The labels follow the order of sms_log_scope::kAll, and a tap passes on only the index. The
    // selected tab is kept in the history's state, from which render sets the bar again.
    m_tabs = new GlassSegmentTabBar(labels, m_history->state().tab, [self](int i) {
        if (self) self->m_history->selectTab(i);
    });
    m_tabs->setObjectName(QStringLiteral("smsScopeTabs"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(QStringLiteral("سوابق پیامک"));
    auto *tabRow = new QWidget;
    auto *t = new QHBoxLayout(tabRow);
    t->setContentsMargins(16, 0, 16, 6);
    t->addWidget(m_tabs);
    bar.bottom = tabRow;
    bar.bottomHeight = 48;
    m_page = AppBarPage(this, std::move(bar));
    connect(m_history.get(), &NotifierBase::changed, this, [self] {
        if (self) self->render();
    });
    if (m_container) {
        // Read early so the cards know the user's hashes when the first page arrives.
        m_container->listen(
            userIdentityHashesProvider, this,
            [self](const AsyncValue<QSet<QString>> &) {
                if (!self) return;
                // Cards already built carry the old hashes. A count of zero rules out the append
                // path in render, so every card is built anew with the new ones.
                self->m_rowsShown = 0;
                self->render();
            },
            false);
    }
    // Started only after the change signal is connected, so a change raised during start already
    // reaches render. The call below draws the current state even when no change was raised.
    m_history->start(m_container && m_container->read(activeAccountIsSellerProvider));
    render();
}

SmsLogScreen::~SmsLogScreen() = default;

// Brings the widgets in line with the history's state, working on one copy of it throughout.
// Loading wins over an error, and an error gets its own body only when there are no items; with
// items present the list stays and the error text is not shown.
void SmsLogScreen::render() {
    const ChatSmsHistoryState s = m_history->state();
    m_tabs->setSelectedIndex(s.tab);
    QSet<QString> hashes;
    if (m_container) {
        const AsyncValue<QSet<QString>> known = m_container->read(userIdentityHashesProvider);
        if (known.hasValue()) hashes = *known.value();
    }
    QPointer<SmsLogScreen> self(this);
    // The builder itself captures by reference and is used only within this call. The tap handler
    // outlives it, so that one holds the guarded pointer and the index by value.
    const auto cardOf = [&](int i) {
        return sms_log_widgets::card(
            m_container, sms_log_display::SmsLogView::of(s.items.at(i)), hashes,
            [self, i] {
                if (self) self->openEntry(i);
            },
            true);
    };
    // More of the list already shown: add the new cards and keep the scroll position.
    if (!s.loading && m_shown == QLatin1String("list") && m_rows && m_rowsShown > 0 && m_rowsShown <= s.items.size()) {
        // The layout holds the cards first, then the spinner, then the stretch. Inserting at the
        // card's own index keeps that order: with 20 cards shown and 30 items, cards go in at 20
        // to 29 and the spinner moves from position 20 to 30.
        for (int i = m_rowsShown; i < s.items.size(); ++i) m_rows->insertWidget(i, cardOf(i));
        m_rowsShown = int(s.items.size());
        if (m_endSpinner) m_endSpinner->setVisible(s.loadingMore);
        if (!s.items.isEmpty()) return;
    }
    QWidget *body = nullptr;
    // Cleared before any branch runs, since only the list branch fills them again. In the other
    // states onScroll then returns early and the append path stays off.
    m_list = nullptr;
    m_rows = nullptr;
    m_endSpinner = nullptr;
    m_rowsShown = 0;
    if (s.loading) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        auto *spinner = new ProgressRing(kitMainTextColor(), 32);
        spinner->setObjectName(QStringLiteral("smsLogsLoading"));
        KitAccessibility::setBusy(spinner, true);
        l->addWidget(spinner, 0, Qt::AlignCenter);
        body = box;
        m_shown = QStringLiteral("loading");
    } else if (s.error && s.items.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("smsLogsError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new StyledText(*s.error, kitTextStyle(14, 500, kitMainTextColor())), 0, Qt::AlignHCenter);
        GlassFilledButton::Options retry;
        retry.label = QStringLiteral("تلاش مجدد");
        retry.icon = AppIcon::named(QStringLiteral("refresh"));
        retry.expand = false;
        retry.height = 44;
        retry.onTap = [self] {
            if (self) runDetached(self->m_history->refresh(), QStringLiteral("chat sms history"));
        };
        auto *button = new GlassFilledButton(std::move(retry));
        button->setObjectName(QStringLiteral("smsLogsRetry"));
        l->addWidget(button, 0, Qt::AlignHCenter);
        l->addStretch(1);
        body = box;
        m_shown = QStringLiteral("error");
    } else {
        // The empty state sits in a scroll area as well, so that pull-to-refresh can be attached
        // to both variants below.
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("smsLogsList"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        if (s.items.isEmpty()) {
            area->setWidget(sms_log_widgets::emptyState(sms_log_scope::emptyWord(s.scope()), 0.22));
            m_shown = QStringLiteral("empty");
        } else {
            auto *rows = new QWidget;
            m_rows = new QVBoxLayout(rows);
            m_rows->setContentsMargins(16, 12, 16, 12);
            m_rows->setSpacing(10);
            for (int i = 0; i < s.items.size(); ++i) m_rows->addWidget(cardOf(i));
            // Created with the list even when nothing is loading, so the append path only has to
            // switch its visibility.
            auto *spinner = new ProgressRing(kitMainTextColor(), 22);
            spinner->setObjectName(QStringLiteral("smsLogsMore"));
            KitAccessibility::setBusy(spinner, true);
            spinner->setVisible(s.loadingMore);
            m_rows->addWidget(spinner, 0, Qt::AlignHCenter);
            m_endSpinner = spinner;
            m_rows->addStretch(1);
            m_rowsShown = int(s.items.size());
            area->setWidget(rows);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
                if (self) self->onScroll();
            });
            m_list = area;
            m_shown = QStringLiteral("list");
        }
        // This lambda is not a coroutine itself: it checks the screen at once and returns a task,
        // either the history's refresh or one that is already finished when the screen is gone.
        new PullToRefresh(area, area, [self]() -> QCoro::Task<void> {
            if (!self) return []() -> QCoro::Task<void> { co_return; }();
            return self->m_history->refresh();
        });
        body = area;
    }
    m_page.setBody(body);
}

// Asks for more within kLoadMoreExtent of the end: with a maximum of 1000, from a value of 880 on.
// It runs on every scroll change in that stretch, so loadMore can be called several times in a
// row.
void SmsLogScreen::onScroll() {
    if (!m_list) return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->value() >= bar->maximum() - kLoadMoreExtent) m_history->loadMore();
}

// Looks the index up in the state at the time of the call, not the one the card was built from,
// and ignores an index outside the list. The hashes are read again for the same reason; they stay
// empty while none are known.
void SmsLogScreen::openEntry(int index) {
    const ChatSmsHistoryState s = m_history->state();
    if (index < 0 || index >= s.items.size()) return;
    const SmsLogItem item = s.items.at(index);
    QSet<QString> hashes;
    if (m_container) {
        const AsyncValue<QSet<QString>> known = m_container->read(userIdentityHashesProvider);
        if (known.hasValue()) hashes = *known.value();
    }
    QPointer<SmsLogScreen> self(this);
    // Stays an empty function when chatSmsCanResend refuses the item, which is how the sheet is
    // told that there is no resend action.
    std::function<void()> resend;
    if (chatSmsCanResend(item, hashes, s.scope())) {
        const qint64 id = item.id;
        std::shared_ptr<ChatSmsHistory> history = m_history;
        resend = [self, history, id] {
            if (self) runDetached(resendFlow(self, history, id), QStringLiteral("sms resend"));
        };
    }
    sms_log_widgets::openDetailSheet(this, m_container, sms_log_display::SmsLogView::of(item), hashes,
                                     std::move(resend));
}

// Static with by-value parameters, so the coroutine owns what it uses after the wait. The shared
// pointer keeps the history alive if the screen closes meanwhile; the guarded pointer then turns
// null and the result is dropped without a message.
QCoro::Task<void> SmsLogScreen::resendFlow(QPointer<SmsLogScreen> self, std::shared_ptr<ChatSmsHistory> history,
                                           qint64 id) {
    const bool sent = co_await history->resend(id);
    if (!self) co_return;
    showSnackBar(self, sent ? sms_log_widgets::kResent : sms_log_widgets::kResendFailed);
    // Only a successful resend reloads the log. The reload is detached, so this flow ends without
    // waiting for it.
    if (sent) runDetached(history->refresh(), QStringLiteral("chat sms history"));
}
