/*
 * Shows one customer to the seller: a header over tabs for transactions, installments, credit and
 * chat, with a menu that can ask for the relation's deletion. The provider's values enter through
 * follow(), which picks between a skeleton, an error, a not-found page and the body, and
 * showPage() swaps them in. m_contact holds the customer on show, and the tabs and actions start
 * from it. The three slow actions share one shape: a plain member checks the preconditions, then a
 * static coroutine runs with a QPointer to the page and its own copy of the contact. Since the
 * page can be destroyed during a wait, each coroutine tests that pointer before touching the page
 * again.
 */
#include "features/seller/presentation/screens/contact_detail_screen.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/utils/number_format.h"
#include "core/wallet/wallet_caches.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/widgets/contact_chat_tab.h"
#include "features/seller/presentation/widgets/contact_credit_tab.h"
#include "features/seller/presentation/widgets/contact_detail_header.h"
#include "features/seller/presentation/widgets/contact_ledger_tabs.h"
#include "features/wallet/presentation/providers/paid_action_cost.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

// The menu's style sheet in openMenu() spells the same red as #E74C3C, so a change here has to be
// made there too.
constexpr QRgb kContactDetailRed = 0xFFE74C3C;

// The equal stretches above and below the label hold it at mid height. The box has no parent until
// the caller puts it in a layout, which then owns it.
QWidget *centredMessage(const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    auto *label = new StyledText(text, kitTextStyle(15, 400, kitMainTextColor()));
    label->setObjectName(QStringLiteral("contactDetailMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setMaxLines(0);
    l->addWidget(label);
    l->addStretch(1);
    return box;
}

// Paints the named icon into a pixmap, because a menu action takes a QIcon. The direction is fixed
// to left-to-right, so the drawing does not depend on the page's layout direction. A new QPixmap
// has undefined content, hence the transparent fill before painting.
QIcon iconOf(const QString &name, const QColor &color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, QRectF(0, 0, size, size), AppIcon::named(name), size, color, Qt::LeftToRight);
    return QIcon(pixmap);
}

} // namespace

// A null container falls back to the application's own. If that is missing too, the skeleton stays
// up and nothing is subscribed, which is why later methods test m_container.
ContactDetailScreen::ContactDetailScreen(const QString &hash, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container), m_hash(hash) {
    setObjectName(QStringLiteral("ContactDetailScreen"));
    // The room with the customer, found or created on the chat server.
    m_resolveRoom = [registry = m_container](domain::Contact contact) {
        return resolveChatRoomForCounterparty(registry, std::move(contact));
    };
    // The layout has to exist before anything can call showPage(), which adds the page to
    // layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_container) {
        showPage(new SkeletonContactDetail, State::loading);
        return;
    }
    // Kept alive while the page shows; its value is read by the credit tab.
    m_container->listen(contactCreditEnsureProvider(m_hash), this,
                        [](const AsyncValue<std::optional<domain::Contact>> &) {});
    // The detail provider drives the page: its values, errors and loading states go through
    // follow().
    m_container->listen(
        contactDetailProvider(m_hash), this,
        [this](const AsyncValue<std::optional<domain::Contact>> &value) { follow(value); }, true);
}

// Null while no body is shown. The search finds the current header because follow() detaches the
// old one before adding its successor.
ContactHeader *ContactDetailScreen::header() const {
    return m_headerHost ? m_headerHost->findChild<ContactHeader *>() : nullptr;
}

// The order of the tests matters: an error wins over a value, and a state with neither leaves the
// current page alone. Both the error and the not-found branch drop m_contact, so the actions that
// need a customer become no-ops.
void ContactDetailScreen::follow(const AsyncValue<std::optional<domain::Contact>> &value) {
    if (value.hasError()) {
        m_contact.reset();
        showPage(centredMessage(userFacingErrorMessage(value.error()), QStringLiteral("contactDetailError")),
                 State::error);
        return;
    }
    if (!value.hasValue()) {
        // The skeleton appears only when nothing has been shown yet; a later reload does not
        // replace a page already on screen.
        if (m_state == State::none) showPage(new SkeletonContactDetail, State::loading);
        return;
    }
    const std::optional<domain::Contact> contact = *value.value();
    // A value that holds no contact means the lookup finished without finding one, unlike the
    // loading case above.
    if (!contact) {
        m_contact.reset();
        if (m_state != State::notFound) showPage(notFoundPage(), State::notFound);
        return;
    }
    // All three conditions are needed to keep the tabs. After an error page the state is no longer
    // body, so even the same hashId gets a whole new body; with the body up and only the credit
    // figures changed, just the header is replaced.
    const bool sameCustomer = m_state == State::body && m_contact && m_contact->hashId == contact->hashId;
    m_contact = contact;
    if (!sameCustomer) {
        showPage(new PageAutoSync(buildBody(*contact), QStringLiteral("seller.contact.") + m_hash), State::body);
        return;
    }
    // The same customer with new figures (a credit query): the header follows, the tabs stay.
    if (m_headerHost) {
        QLayout *host = m_headerHost->layout();
        while (QLayoutItem *item = host->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
                // deleteLater() leaves the old header alive until the event loop runs. Without a
                // parent it can no longer be found by header(), which would otherwise return it
                // instead of the new one.
                w->setParent(nullptr);
            }
            // takeAt() hands the layout item to the caller, and deleting the item does not delete
            // its widget.
            delete item;
        }
        host->addWidget(new ContactHeader(m_container, *contact));
    }
}

// Replaces the page on show and records its state. The old page is hidden at once and deleted
// later.
void ContactDetailScreen::showPage(QWidget *page, State state) {
    if (m_page) {
        layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    m_state = state;
    // The pointers into the body are cleared only for the other pages. For a body, buildBody() has
    // already run as the argument of this call and set them to the new widgets, so clearing them
    // here would lose those.
    if (state != State::body) {
        m_tabPage = nullptr;
        m_tabs = nullptr;
        m_headerHost = nullptr;
    }
    layout()->addWidget(page);
}

QWidget *ContactDetailScreen::notFoundPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("contactNotFound"));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    GlassAppBar::Options bar;
    l->addWidget(new GlassAppBar(bar));
    l->addWidget(centredMessage(ContactDetailTexts::notFound, QStringLiteral("contactNotFoundMessage")), 1);
    return page;
}

// Besides returning the widget, this sets m_headerHost, m_tabs, m_tabIndex, m_tabSlot and
// m_tabPage, so its result must go straight to showPage() with State::body. A new body opens on
// the first tab.
QWidget *ContactDetailScreen::buildBody(const domain::Contact &contact) {
    m_headerHost = new QWidget;
    m_headerHost->setObjectName(QStringLiteral("contactHeaderHost"));
    auto *host = new QVBoxLayout(m_headerHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(new ContactHeader(m_container, contact));

    SoftUnderlineTabs::Options tabOptions;
    tabOptions.labels = {ContactDetailTexts::tabTransactions, ContactDetailTexts::tabInstallments,
                         ContactDetailTexts::tabCredit, ContactDetailTexts::tabChat};
    tabOptions.keys = {QStringLiteral("contactTabTransactions"), QStringLiteral("contactTabInstallments"),
                       QStringLiteral("contactTabCredit"), QStringLiteral("contactTabChat")};
    tabOptions.selectedIndex = 0;
    // A press on a tab and a call from code both go through selectTab(), which keeps the underline
    // and the page below it in step.
    tabOptions.onChanged = [this](int index) { selectTab(index); };
    m_tabs = new SoftUnderlineTabs(tabOptions);
    m_tabIndex = 0;

    auto *menu = new CompactIconButton(AppIcon::named(QStringLiteral("more_vert")), ContactDetailTexts::menuTooltip, 24,
                                       Qt::white, [this] { openMenu(); });
    menu->setObjectName(QStringLiteral("contactMenuButton"));
    auto *cover = new CounterpartyGlassCover(m_headerHost, m_tabs, 240, {menu});
    cover->setObjectName(QStringLiteral("contactCover"));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("contactDetailBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cover);
    m_tabSlot = new QWidget;
    auto *slot = new QVBoxLayout(m_tabSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabSlot, 1);
    // The first tab goes into the slot before the cover is told to follow the scroll areas inside
    // it.
    m_tabPage = buildTab(0);
    slot->addWidget(m_tabPage);
    // The cover collapses as the tab's list scrolls.
    cover->followScrollAreasIn(m_tabSlot);
    return body;
}

// Only creates the tab; the caller stores it in m_tabPage and places it in the slot. The busy
// flags are passed in so that a tab built while an action runs starts out showing it. The
// callbacks hold a QPointer, so a call after the page is gone does nothing.
QWidget *ContactDetailScreen::buildTab(int index) {
    const domain::Contact contact = m_contact.value_or(domain::Contact{});
    QPointer<ContactDetailScreen> self(this);
    switch (index) {
    case installmentsTab:
        return new ContactInstallmentsTab(m_container, contact.hashId, [self] {
            if (self) self->openNewTransaction();
        });
    case creditTab:
        return new ContactCreditTab(
            m_container, contact.hashId,
            [self] {
                if (self) runDetached(self->queryContactCredit(), QStringLiteral("credit query"));
            },
            m_creditBusy);
    case chatTab:
        return createContactChatTab(
            m_container, contact,
            [self] {
                if (self) runDetached(self->openChat(), QStringLiteral("open chat"));
            },
            m_chatBusy);
    default: return new ContactTransactionsTab(m_container, contact.hashId);
    }
}

void ContactDetailScreen::selectTab(int index) {
    // m_tabs is null while an error, loading or not-found page shows, so a selection then is
    // ignored, as is an index outside the tabs.
    if (!m_tabs || !m_tabSlot || index < 0 || index > chatTab) return;
    m_tabs->setSelectedIndex(index);
    // Choosing the tab already open keeps its widget, and with it whatever state it has built up.
    if (index == m_tabIndex && m_tabPage) return;
    m_tabIndex = index;
    // A tab leaving the screen is not kept: coming back starts it afresh.
    if (m_tabPage) {
        m_tabSlot->layout()->removeWidget(m_tabPage);
        m_tabPage->hide();
        m_tabPage->deleteLater();
    }
    m_tabPage = buildTab(index);
    m_tabSlot->layout()->addWidget(m_tabPage);
}

// Returns null when no customer is loaded. popup() does not wait for a choice, and the menu
// deletes itself on closing, so the returned pointer is good only while the menu is open.
QMenu *ContactDetailScreen::openMenu() {
    if (!m_contact) return nullptr;
    auto *anchor = findChild<QWidget *>(QStringLiteral("contactMenuButton"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contactDetailMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(layoutDirection());
    QAction *remove = menu->addAction(iconOf(QStringLiteral("person_remove"), QColor::fromRgba(kContactDetailRed), 18),
                                      ContactDetailTexts::requestDelete);
    remove->setObjectName(QStringLiteral("delete"));
    QPointer<ContactDetailScreen> self(this);
    connect(remove, &QAction::triggered, this, [self] {
        if (self) runDetached(self->requestDeleteUser(), QStringLiteral("relation deletion"));
    });
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:white;border:1px solid #E2E8F0;border-radius:10px;padding:4px;}"
                       "QMenu::item{min-height:40px;padding:0 18px;color:#E74C3C;border-radius:6px;}"
                       "QMenu::item:selected{background:#FDECEA;}"));
    // Opens below the menu button, or below the page itself if the button is not found.
    const QWidget *at = anchor ? anchor : this;
    menu->popup(at->mapToGlobal(at->rect().bottomLeft()));
    return menu;
}

void ContactDetailScreen::showSnack(const QString &message) {
    OverlayHost::of(this)->showSnackBar(SnackBarData{message, {}, {}, std::chrono::milliseconds(4000), {}});
}

// Hands the route a copy of the current contact. Without a contact or a router nothing happens.
void ContactDetailScreen::openNewTransaction() {
    if (!m_contact) return;
    if (Router *router = Router::of(this))
        router->push(QStringLiteral("/seller/new-transaction"), QVariant::fromValue(*m_contact));
}

// The flag is stored for credit tabs built later, while one on screen is told directly. The cast
// gives null for any other tab, so switching tabs during a query does no harm.
void ContactDetailScreen::setCreditBusy(bool busy) {
    m_creditBusy = busy;
    if (auto *tab = qobject_cast<ContactCreditTab *>(m_tabPage.data())) tab->setQuerying(busy);
}

// The flag must be set before the rebuild, since buildTab() reads it. The old tab goes through
// deleteLater() because this can run inside that tab's own callback, when a press starts
// openChat().
void ContactDetailScreen::setChatBusy(bool busy) {
    m_chatBusy = busy;
    if (m_tabIndex == chatTab) {
        // The chat tab shows the flag it was built with: build it again.
        m_tabPage->hide();
        m_tabSlot->layout()->removeWidget(m_tabPage);
        m_tabPage->deleteLater();
        m_tabPage = buildTab(chatTab);
        m_tabSlot->layout()->addWidget(m_tabPage);
    }
}

// ---- the credit query -----------------------------------------------------------------------------

QCoro::Task<void> ContactDetailScreen::queryContactCredit() {
    // The empty coroutine gives the caller a finished task when there is no customer, no container
    // or a query already running. It captures nothing, so it does not depend on the lambda object,
    // which is gone after this statement.
    if (!m_contact || m_creditBusy || !m_container) return []() -> QCoro::Task<void> { co_return; }();
    return creditFlow(QPointer<ContactDetailScreen>(this), *m_contact);
}

// Static, with its arguments copied into the coroutine frame, so it can outlive the page. A QCoro
// task starts at once, so the busy flag is up before the caller gets control back and a second
// press is turned away.
QCoro::Task<void> ContactDetailScreen::creditFlow(QPointer<ContactDetailScreen> self, domain::Contact contact) {
    self->setCreditBusy(true);
    QPointer<ProviderContainer> container(self->m_container);
    // The wallet before and after the query tells what it cost, the server charging for an
    // empty answer too. All of it is the account's active when the query starts: both
    // readings are of its wallet and the lookup is its own; once another account is active
    // the query ends at its next wait without a word (the page is the earlier account's).
    const AccountWork work = AccountWork::ofActive();
    const std::shared_ptr<HttpClient> dio = work.client(*container);
    auto balance = paid_action_cost::readBalance(dio);
    const std::optional<int> before = co_await std::move(balance);
    // Either object may have been destroyed during the wait, and both are used below.
    if (!self || !container) co_return;
    if (!work.isCurrent()) {
        self->setCreditBusy(false);
        co_return;
    }
    QString message;
    bool succeeded = false;
    bool walletTooLow = false;
    try {
        auto lookup = lookupContactCredit(container.data(), contact.hashId, work);
        const std::optional<domain::Contact> updated = co_await std::move(lookup);
        // Done before the page is tested, so the new credit reaches the cache even if the seller
        // has left the page.
        if (container) contactCreditEnsureProvider.invalidate(*container, contact.hashId);
        if (!self) co_return;
        if (container) invalidateWalletCaches(*container);
        // An answer without credit data is not an exception, yet it counts as a failed query in
        // the message.
        succeeded = updated && updated->hasCredit();
        if (succeeded)
            message = ContactDetailTexts::creditScorePrefix + QStringLiteral(": ") +
                      formatPersianInt(updated->creditScore.value_or(0)) + QStringLiteral(" — ") +
                      *updated->creditGrade;
        else
            message = ContactDetailTexts::creditQueryFailed;
    } catch (...) {
        // The handler only records the outcome. The second wallet reading has to come after it,
        // since C++ does not allow co_await inside a catch block.
        walletTooLow = isInsufficientBalance(std::current_exception());
        message = walletTooLow ? ContactDetailTexts::walletTooLow : ContactDetailTexts::creditQueryFailed;
    }
    if (!self) co_return;
    if (!work.isCurrent()) {
        self->setCreditBusy(false);
        co_return;
    }
    std::optional<int> charged;
    // Without a first reading nothing can be measured: no second wait.
    if (!walletTooLow && before) {
        auto reading = paid_action_cost::readBalance(dio);
        const std::optional<int> after = co_await std::move(reading);
        charged = paid_action_cost::taken(before, after);
        if (!self) co_return;
        if (!work.isCurrent()) {
            self->setCreditBusy(false);
            co_return;
        }
        if (charged && container) invalidateWalletCaches(*container);
    }
    self->showSnack(paid_action_cost::withCost(message, charged, succeeded));
    // Every way out that still has a page lowers the flag; one left up would block further queries
    // on this page.
    self->setCreditBusy(false);
}

// ---- the chat ---------------------------------------------------------------------------------------

QCoro::Task<void> ContactDetailScreen::openChat() {
    // Same guard as for the credit query: a finished task when no customer is loaded or a room is
    // already being looked up.
    if (!m_contact || m_chatBusy) return []() -> QCoro::Task<void> { co_return; }();
    return chatFlow(QPointer<ContactDetailScreen>(this), *m_contact);
}

QCoro::Task<void> ContactDetailScreen::chatFlow(QPointer<ContactDetailScreen> self, domain::Contact contact) {
    // Checked before the busy flag goes up, so this exit has nothing to undo.
    if (!contact.canMessage()) {
        self->showSnack(ContactDetailTexts::chatNeedsVerification);
        co_return;
    }
    self->setChatBusy(true);
    // A local copy, so the resolver stays alive through the wait even if the page that owns the
    // original is destroyed.
    const ChatRoomResolver resolve = self->m_resolveRoom;
    QString message;
    std::optional<qint64> room;
    try {
        if (resolve) {
            auto task = resolve(contact);
            room = co_await std::move(task);
        }
        // Reached with no room either because no resolver is set or because it found none.
        if (!room) message = ContactDetailTexts::chatNoRoom;
    } catch (...) {
        message = ContactDetailTexts::chatFailed;
    }
    if (!self) co_return;
    // An empty message stands for success. Both paths without a room fill it in, and the read of
    // *room below relies on that, so those texts must not be empty.
    if (!message.isEmpty())
        self->showSnack(message);
    else if (Router *router = Router::of(self))
        router->push(QStringLiteral("/chat/") + QString::number(*room),
                     QVariantMap{{QStringLiteral("name"), contact.name},
                                 {QStringLiteral("hash"), contact.userHash.value_or(QString())}});
    self->setChatBusy(false);
}

// ---- the request to delete the relation -------------------------------------------------------------

QCoro::Task<void> ContactDetailScreen::requestDeleteUser() {
    if (!m_contact || !m_container) return []() -> QCoro::Task<void> { co_return; }();
    return deleteFlow(QPointer<ContactDetailScreen>(this), *m_contact);
}

// Asks first, then sends the request. Success leaves the page; a refusal or a failed request keeps
// it open.
QCoro::Task<void> ContactDetailScreen::deleteFlow(QPointer<ContactDetailScreen> self, domain::Contact contact) {
    GlassConfirmOptions options;
    options.title = ContactDetailTexts::requestDelete;
    options.message = ContactDetailTexts::requestDeleteBefore + contact.name + ContactDetailTexts::requestDeleteAfter;
    options.cancelLabel = ContactDetailTexts::cancel;
    options.confirmLabel = ContactDetailTexts::sendRequest;
    options.tone = GlassButtonTone::danger;
    options.confirmColor = QColor::fromRgba(kContactDetailRed);
    options.cancelName = QStringLiteral("deleteRequestCancel");
    options.confirmName = QStringLiteral("deleteRequestSend");
    auto ask = showGlassConfirm(self, options);
    const bool confirmed = co_await std::move(ask);
    // The page can go away while the dialog is open, in which case no request is sent.
    if (!confirmed || !self) co_return;
    const QString userHash = contact.userHash.value_or(QString()).trimmed();
    // The user hash is preferred, with the contact's own hash as the fallback. A userHash of two
    // spaces trims to nothing, so hashId is sent; " ab " is sent as "ab".
    const QString target = userHash.isEmpty() ? contact.hashId : userHash;
    QPointer<ProviderContainer> container(self->m_container);
    try {
        const std::shared_ptr<UserRelationsApi> api = container->read(userRelationsApiProvider);
        auto request = api->requestRelationDeletion(target);
        co_await std::move(request);
    } catch (...) {
        // On failure the caches are left as they are and the page stays, so the seller can try
        // again.
        if (self) self->showSnack(mutationErrorMessage(std::current_exception()));
        co_return;
    }
    // Runs even if the page has closed meanwhile, because the contact list and the dashboard are
    // shown elsewhere and would keep their old data.
    if (container) {
        container->invalidate(contactListProvider);
        invalidateCachedView(*container, CachedView::sellerDashboard);
    }
    if (!self) co_return;
    // The message is shown before the pop, while the page is still in place for finding the
    // overlay host.
    self->showSnack(ContactDetailTexts::deletionRequested);
    if (Router *router = Router::of(self)) router->pop();
}
