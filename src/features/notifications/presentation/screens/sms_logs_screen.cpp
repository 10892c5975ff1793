/*
 * Shows one tab of the SMS log as spinner, error box, empty notice or list of cards, drawn from
 * the state its controller publishes. A tab change runs through setScope() and watchScope(), which
 * moves the listener to the other controller and draws; later state changes come back through that
 * listener to render(). Scrolling, pulling, retrying and resending start work on the controller
 * and leave the drawing to the listener. m_scope picks the controller, so it has to be set before
 * watchScope() runs, and m_shown with m_rowsShown tells render() whether it may append cards or
 * must rebuild the body.
 */
#include "features/notifications/presentation/screens/sms_logs_screen.h"

#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "features/notifications/domain/sms_log_display.h"
#include "features/notifications/presentation/providers/sms_log_identity.h"
#include "features/notifications/presentation/providers/sms_logs_controller.h"
#include "features/notifications/presentation/widgets/sms_log_widgets.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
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

// Null unless cards are shown: the empty notice sits in a scroll area too, but render() leaves
// m_list unset for it.
QScrollArea *SmsLogsScreen::list() const { return m_list.data(); }

namespace {

// The enum's number doubles as the tab index, while labels and taps go through kAll. The enum and
// kAll must therefore keep the same order, or the highlighted tab and the loaded scope would
// differ.
int indexOf(SmsLogScope scope) { return int(scope); }

QStringList tabLabels() {
    QStringList labels;
    for (SmsLogScope scope : sms_log_scope::kAll) labels << sms_log_scope::label(scope);
    return labels;
}

} // namespace

SmsLogsScreen::SmsLogsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("SmsLogsScreen"));
    // A seller starts on what he sent, a buyer on what he received; the tab stays if the
    // role changes later.
    if (m_container && m_container->read(activeAccountIsSellerProvider)) m_scope = SmsLogScope::sent;
    // Callbacks hold this guarded pointer, which turns null when the screen is destroyed, so one
    // that runs late returns without touching it.
    QPointer<SmsLogsScreen> self(this);
    m_tabs = new GlassSegmentTabBar(tabLabels(), indexOf(m_scope), [self](int index) {
        if (self && index >= 0 && index < 3) self->setScope(sms_log_scope::kAll[index]);
    });
    m_tabs->setObjectName(QStringLiteral("smsScopeTabs"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(QStringLiteral("سوابق پیامک"));
    bar.bottom = new ResponsiveContent(m_tabs, PageWidth::wide, QMargins(16, 0, 16, 6));
    bar.bottomHeight = 48;
    m_page = AppBarPage(this, std::move(bar));
    if (m_container)
        m_container->listen(
            userIdentityHashesProvider, this,
            [self](const AsyncValue<QSet<QString>> &value) {
                if (!self) return;
                // A state without a value empties the set instead of keeping the hashes of an
                // earlier one.
                self->m_hashes = value.hasValue() ? *value.value() : QSet<QString>();
                // Zero also keeps render() out of its append branch. With 20 cards up and 20
                // entries loaded that branch would add nothing and the old cards would keep their
                // old direction and party. The price is a new scroll area that starts at the top.
                self->m_rowsShown = 0; // the cards name the parties again
                self->render();
            },
            false);
    if (m_container) {
        const AsyncValue<QSet<QString>> hashes = m_container->read(userIdentityHashesProvider);
        if (hashes.hasValue()) m_hashes = *hashes.value();
    }
    // Comes last because it draws at once, and drawing needs the page, the scope and the hashes
    // set above.
    watchScope();
}

// Looked up by the current m_scope at each call, so a pointer kept across a tab change still
// belongs to the former tab. Empty when there is no container.
std::shared_ptr<SmsLogsController> SmsLogsScreen::controller() const {
    if (!m_container) return {};
    return smsLogsControllerProvider(m_scope).notifier(*m_container);
}

// m_scope changes first, since both the new listener and render() read it. Choosing the tab
// already shown returns early and reloads nothing.
void SmsLogsScreen::setScope(SmsLogScope scope) {
    if (scope == m_scope) return;
    m_scope = scope;
    m_tabs->setSelectedIndex(indexOf(scope));
    watchScope();
}

void SmsLogsScreen::watchScope() {
    m_listener.close(); // the tab left behind is no longer watched and goes away
    // m_shown may still say "list" from the former tab. If 20 cards were up and the new tab
    // already had 25 entries, render() would otherwise keep those 20 and append five from the
    // other list.
    m_rowsShown = 0;
    if (!m_container) return;
    QPointer<SmsLogsScreen> self(this);
    m_listener = m_container->listen(
        smsLogsControllerProvider(m_scope), this,
        [self](const AsyncValue<notifications::SmsLogsPage> &) {
            if (self) self->render();
        },
        false);
    // Draws the present state at once; the listener covers the changes after it.
    render();
}

void SmsLogsScreen::render() {
    const std::shared_ptr<SmsLogsController> c = controller();
    if (!c) return;
    const AsyncValue<notifications::SmsLogsPage> state = c->state();
    QPointer<SmsLogsScreen> self(this);
    // A state that is loading or has failed does not count as loaded even if it still carries a
    // value, so the spinner or the error box replaces the list.
    const bool loaded = state.hasValue() && !state.isLoading() && !state.hasError();
    // Pages count from 1: with 20 a page and a total of 45, page 2 gives 40 < 45 and more is to
    // come, page 3 gives 60 and the end is reached. A total of exactly 40 ends at page 2.
    const bool hasMore = loaded && qint64(state.value()->page) * state.value()->pageSize < state.value()->total;

    // More entries of the list already shown: add their cards and keep the scroll position.
    if (loaded && m_shown == QLatin1String("list") && m_rows && m_rowsShown > 0 &&
        m_rowsShown <= state.value()->items.size()) {
        // The test above compares counts alone, so the first m_rowsShown entries are taken as
        // unchanged and their cards stay as they are. A loading or error state in between sets the
        // count to 0 and so forces a rebuild.
        const QList<notifications::SmsLogItem> &items = state.value()->items;
        // The spinner and the stretch follow the cards in the layout. With 20 cards the spinner is
        // at position 20, so inserting at 20 puts the new card before it and pushes it down.
        for (int i = m_rowsShown; i < items.size(); ++i) {
            m_rows->insertWidget(i, sms_log_widgets::card(m_container, sms_log_display::SmsLogView::of(items.at(i)),
                                                          m_hashes, [self, i] {
                                                              if (self) self->openEntry(i);
                                                          }));
        }
        m_rowsShown = int(items.size());
        if (m_endSpinner) m_endSpinner->setVisible(hasMore);
        return;
    }

    QWidget *body = nullptr;
    // Cleared by hand because the old body still exists until setBody() below. In the states
    // without cards they stay null, which stops onScroll() and the append branch.
    m_list = nullptr;
    m_rows = nullptr;
    m_endSpinner = nullptr;
    m_rowsShown = 0;
    if (state.hasError()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("smsLogsError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new IconView(AppIcon::named(QStringLiteral("error_outline")), 48, QColor::fromRgba(0xFFE74C3C)), 0,
                     Qt::AlignHCenter);
        l->addWidget(new StyledText(QStringLiteral("خطا در بارگذاری"), kitTextStyle(14, 500, kitMainTextColor())), 0,
                     Qt::AlignHCenter);
        GlassFilledButton::Options retry;
        retry.label = QStringLiteral("تلاش مجدد");
        retry.icon = AppIcon::named(QStringLiteral("refresh"));
        retry.expand = false;
        retry.height = 44;
        // The controller is looked up at the tap, not when the button is built.
        retry.onTap = [self] {
            if (self && self->controller()) runDetached(self->controller()->loadFirst(), QStringLiteral("sms logs"));
        };
        auto *button = new GlassFilledButton(std::move(retry));
        button->setObjectName(QStringLiteral("smsLogsRetry"));
        l->addWidget(button, 0, Qt::AlignHCenter);
        l->addStretch(1);
        body = box;
        m_shown = QStringLiteral("error");
    } else if (!loaded) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        auto *spinner = new ProgressRing(kitMainTextColor(), 32);
        spinner->setObjectName(QStringLiteral("smsLogsLoading"));
        KitAccessibility::setBusy(spinner, true);
        l->addWidget(spinner, 0, Qt::AlignCenter);
        body = box;
        m_shown = QStringLiteral("loading");
    } else {
        // Entries and the empty notice share this scroll area, so either can be pulled to refresh.
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("smsLogsList"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        const QList<notifications::SmsLogItem> &items = state.value()->items;
        if (items.isEmpty()) {
            area->setWidget(sms_log_widgets::emptyState(sms_log_scope::emptyWord(m_scope), 0.25));
            m_shown = QStringLiteral("empty");
        } else {
            auto *rows = new QWidget;
            m_rows = new QVBoxLayout(rows);
            m_rows->setContentsMargins(BuildContextBreakpoints::pageScrollInsets(12));
            m_rows->setSpacing(10);
            for (int i = 0; i < items.size(); ++i)
                m_rows->addWidget(sms_log_widgets::card(m_container, sms_log_display::SmsLogView::of(items.at(i)),
                                                        m_hashes, [self, i] {
                                                            if (self) self->openEntry(i);
                                                        }));
            // Built even when no page is left, so the append branch has a widget to show or hide.
            // It marks that more entries exist, not that a request is running.
            auto *spinner = new ProgressRing(kitMainTextColor(), 22);
            spinner->setObjectName(QStringLiteral("smsLogsMore"));
            KitAccessibility::setBusy(spinner, true);
            m_rows->addWidget(spinner, 0, Qt::AlignHCenter);
            m_endSpinner = spinner;
            spinner->setVisible(hasMore);
            m_rows->addStretch(1);
            m_rowsShown = int(items.size());
            area->setWidget(new ResponsiveContent(rows, PageWidth::wide));
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
                if (self) self->onScroll();
            });
            m_list = area;
            m_shown = QStringLiteral("list");
        }
        // The callback has to hand back a task, so without a screen or controller it returns one
        // that finishes immediately.
        new PullToRefresh(area, area, [self]() -> QCoro::Task<void> {
            if (!self || !self->controller()) return []() -> QCoro::Task<void> { co_return; }();
            return self->controller()->loadFirst();
        });
        body = area;
    }
    m_page.setBody(body);
}

// Static, with the controller passed by value: the coroutine's own copy keeps it alive through the
// wait, even if the tab or the screen goes away meanwhile.
QCoro::Task<void> SmsLogsScreen::loadMoreQuietly(std::shared_ptr<SmsLogsController> controller) {
    try {
        co_await controller->loadMore();
    } catch (...) {
        // The end row keeps its spinner; the next scroll near the end asks again.
    }
}

void SmsLogsScreen::onScroll() {
    if (!m_list) return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    // With a maximum of 1000 and an extent of 200, a value of 800 still returns and 801 asks for
    // the next page.
    if (bar->value() <= bar->maximum() - kLoadMoreExtent) return;
    if (const std::shared_ptr<SmsLogsController> c = controller())
        runDetached(loadMoreQuietly(c), QStringLiteral("sms logs"));
}

// The index comes from a card built earlier, so it is checked against the entries of this moment;
// one out of range does nothing. A non-null controller also proves that m_container is set, which
// the read below relies on.
void SmsLogsScreen::openEntry(int index) {
    const std::shared_ptr<SmsLogsController> c = controller();
    if (!c || !c->state().hasValue() || index < 0 || index >= c->state().value()->items.size()) return;
    // A copy, so the entry stays whole if the controller replaces its list.
    const notifications::SmsLogItem item = c->state().value()->items.at(index);
    QSet<QString> hashes;
    const AsyncValue<QSet<QString>> known = m_container->read(userIdentityHashesProvider);
    if (known.hasValue()) hashes = *known.value();
    QPointer<SmsLogsScreen> self(this);
    // Left empty when the entry may not be resent, and the sheet then has no resend button.
    std::function<void()> resend;
    if (notificationSmsCanResend(item, hashes, m_scope)) {
        const qint64 id = item.id;
        // Keeps the controller of the tab the sheet was opened from, and the entry's id rather
        // than its index, so a tab change or reload does not redirect the resend.
        resend = [self, c, id] {
            if (self) runDetached(resendFlow(self, c, id), QStringLiteral("sms resend"));
        };
    }
    sms_log_widgets::openDetailSheet(this, m_container, sms_log_display::SmsLogView::of(item), hashes,
                                     std::move(resend));
}

QCoro::Task<void> SmsLogsScreen::resendFlow(QPointer<SmsLogsScreen> self, std::shared_ptr<SmsLogsController> controller,
                                            qint64 id) {
    const bool sent = co_await controller->resendAndReload(id);
    // The screen may have been destroyed during the wait, and the snack bar needs it as host.
    if (!self) co_return;
    showSnackBar(self, sent ? sms_log_widgets::kResent : sms_log_widgets::kResendFailed);
}
