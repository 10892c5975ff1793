/*
 * Draws the account chip and its sheet, and carries out the account changes started from them.
 * Provider values flow into the chip's rebuild() and the sheet's showAccounts(), which replace the
 * old content whole instead of editing it. A tap on the chip opens the sheet; a choice there
 * closes the sheet first and then runs a detached coroutine that asks AccountHold before it
 * changes anything. Those coroutines can outlast the widgets, so they work on QPointers and on
 * copies, and report on the view that opened the sheet.
 */
#include "shared/widgets/account_switcher.h"

#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_switch.h"
#include "core/account/dual_account_rules.h"
#include "core/async/detached.h"
#include "core/auth/registration_session.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/profile/display_name_providers.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_coordinator.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kAccountSwitcherPrimary = 0xFF0047AB;
constexpr QRgb kAccountSwitcherGrey = 0xFF6B7280;

// An exact match: every other role, an empty one included, gets the buyer's label, icon and home
// page.
bool isSellerRole(const QString &role) { return role == QStringLiteral("seller"); }

QString roleLabel(const LocalAccount &account) { return isSellerRole(account.role) ? S::sellerRole : S::buyerRole; }

// The chip's avatar: a 32-px glass circle tinted primary with the role icon, and a green
// dot over its bottom-right corner.
class RoleAvatar : public QWidget {
public:
    explicit RoleAvatar(bool seller) : m_seller(seller) {
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TranslucentBackground);
        // Presses on the avatar fall through to the card around it, which holds the tap handler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath oval;
        // The half-pixel inset makes a 31-px circle in the 32-px box, so its smoothed edge is not
        // cut off by the widget's bounds.
        oval.addEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        // The clip must end with the glass. The dot covers 22 to 32 on both axes, centred almost
        // on the circle's edge, and would lose about half of itself to the clip.
        p.save();
        p.setClipPath(oval);
        paintGlassDecoration(p, box,
                             resolveGlassCard(withOpacity(QColor::fromRgba(kAccountSwitcherPrimary), 0.12), 16));
        p.restore();
        paintIcon(p, box,
                  AppIcon::named(m_seller ? QStringLiteral("storefront_rounded") : QStringLiteral("person_rounded")),
                  18, QColor::fromRgba(kAccountSwitcherPrimary), layoutDirection());
        // The dot: 10 across with a 2-px ring in the theme's surface colour.
        const QRectF dot(width() - 10, height() - 10, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(TessaroThemeContext::qivColors().surface);
        p.drawEllipse(dot);
        // Taking 2 px off each side of the 10-px ellipse leaves a 6-px green centre, and what
        // stays visible of the first ellipse is the ring.
        p.setBrush(QColor::fromRgba(0xFF22C55E));
        p.drawEllipse(dot.adjusted(2, 2, -2, -2));
    }

private:
    bool m_seller;
};

// Tells the user why the active account cannot change now; false when it can.
bool refusedAccountChange(const QPointer<QWidget> &context) {
    const std::optional<QString> refusal = AccountHold::refusal();
    if (!refusal) return false;
    // A refusal still counts when the view is gone; only the message is dropped.
    if (context) showSnackBar(context, *refusal);
    return true;
}

// Takes its arguments by value because a coroutine's frame keeps copies of them, while the sheet
// and the row that started it may be deleted during the wait. Only a switch that ends in none of
// the three early results reaches the home page and the sync.
QCoro::Task<void> switchToAccount(QPointer<Router> router, QPointer<QWidget> context,
                                  QPointer<ProviderContainer> container, LocalAccount account) {
    if (!container || refusedAccountChange(context)) co_return;
    const bool seller = isSellerRole(account.role);
    QCoro::Task<AccountSwitchResult> switching = switchLocalAccount(*container, account);
    const AccountSwitchResult result = co_await std::move(switching);
    // The window may have closed during the wait, and without a router there is nowhere to go.
    if (!router) co_return;
    // Stayed: held (the reason is shown) or the user kept the account's unsent work.
    if (result == AccountSwitchResult::stayed) {
        // Called for its message alone. If the user chose to stay, no hold is in force and nothing
        // is shown.
        refusedAccountChange(context);
        co_return;
    }
    // The server's answer did not come: the user stays, signed in, and reads why.
    if (result == AccountSwitchResult::offline) {
        if (context) showSnackBar(context, ErrorTexts::connection());
        co_return;
    }
    if (result == AccountSwitchResult::noSession) {
        router->go(QStringLiteral("/login"));
        co_return;
    }
    router->go(seller ? QStringLiteral("/seller/home") : QStringLiteral("/buyer/home"));
    // The full sync runs on by itself (at most 20 s, errors ignored).
    if (container) runDetached(runConnectivitySync(container), QStringLiteral("account switch sync"));
}

// Prepares the sign-up of an account of the other role. The steps depend on their order: the hold
// is checked before anything is stored, and the role is stored before the sign-up page is pushed,
// so it is in place when that page opens.
QCoro::Task<void> startSecondAccount(QPointer<Router> router, QPointer<QWidget> context, AppSecretStorage storage) {
    if (refusedAccountChange(context)) co_return;
    // The active account is read only after the manager has finished its initialisation.
    co_await AccountManager::instance().init();
    const std::optional<LocalAccount> active = AccountManager::instance().activeAccount();
    // With no active account the role is worked out as if a seller were active.
    const QString role = DualAccountRules::oppositeRole(active ? active->role : QStringLiteral("seller"));
    co_await RegistrationSession::setSecondAccountRole(storage, role);
    if (context && router) router->push(QStringLiteral("/signup?secondAccount=1"));
}

// The result can still be null, so both constructors test m_container before they listen.
ProviderContainer *orApplicationRegistry(ProviderContainer *container) {
    return container ? container : AppContainer::instance().container;
}

} // namespace

// ---- AccountSwitcherWidget ----

AccountSwitcherWidget::AccountSwitcherWidget(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(orApplicationRegistry(container)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (m_container) {
        // The account and the name arrive independently and in either order. Each listener stores
        // its own value and rebuilds the whole chip from both, so neither has to wait for the
        // other.
        m_container->listen(
            activeAccountProvider, this,
            [this](const AsyncValue<std::optional<LocalAccount>> &value) {
                m_account = value;
                rebuild();
            },
            true);
        m_container->listen(
            currentDisplayNameProvider, this,
            [this](const AsyncValue<QString> &value) {
                m_displayName = value;
                rebuild();
            },
            true);
    }
    // Without a container no listener is set, and this call puts up the ring, as m_account starts
    // out loading.
    rebuild();
}

// Throws away the current content and builds the one that fits m_account: nothing for an error or
// for no active account, the ring while there is no value yet, otherwise the card. m_displayName
// affects only the card's greeting and never the state.
void AccountSwitcherWidget::rebuild() {
    if (m_content) {
        // Gone from the layout at once; deleted once control is back in the event loop.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    // There are two levels here: hasValue() says that the provider has answered, and the inner
    // optional says whether an account is active. An answer of no account hides the chip, whereas
    // a missing answer leads to the ring below.
    if (m_account.hasError() || (m_account.hasValue() && !*m_account.value())) {
        m_state = State::hidden;
        updateGeometry();
        return;
    }
    // The test is for a missing value and not for isLoading(), so a reload that keeps its earlier
    // value leaves the card on screen.
    if (!m_account.hasValue()) {
        m_state = State::loading;
        auto *ring = new GlassSpinner(AppTheme::current().progress.color, 24, 2);
        m_content = ring;
        m_layout->addWidget(ring, 0, Qt::AlignLeading | Qt::AlignVCenter);
        return;
    }
    m_state = State::shown;
    const LocalAccount &account = **m_account.value();
    // The name kept with the account serves until the provider gives one, and also when the
    // provider fails. A placeholder kept there is replaced by the general user name; a real name
    // is only trimmed.
    const QString fallbackName =
        isPlaceholderDisplayName(account.displayName) ? S::placeholderUserName : account.displayName.trimmed();
    const QString name = m_displayName.hasValue() ? *m_displayName.value() : fallbackName;
    // Only the first load counts. A later reload that still carries a name is not treated as
    // loading.
    const bool nameLoading = m_displayName.isLoading() && !m_displayName.hasValue();

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(new RoleAvatar(isSellerRole(account.role)), 0, Qt::AlignVCenter);
    rowLayout->addSpacing(8);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    QWidget *first = nullptr;
    // Both conditions are needed. An account kept with a real name is greeted by it at once, even
    // while the provider loads, and after a failed load the fallback is shown as text, so the bar
    // does not stay for ever.
    if (nameLoading && isPlaceholderDisplayName(name)) {
        // A grey bar stands in for the greeting while the name loads.
        first = FilledBox::block(withOpacity(AppTheme::current().colorScheme.onSurface, 0.1), QSize(80, 12), 4);
        first->setObjectName(QStringLiteral("greetingPlaceholder"));
    } else {
        auto *greeting = new StyledText(S::greeting(name), kitTextStyle(13, 700, kitMainTextColor(), 1.2));
        greeting->setObjectName(QStringLiteral("greeting"));
        greeting->setMaxLines(1);
        greeting->setMinimumWidth(0);
        first = greeting;
    }
    lines->addWidget(first, 0, Qt::AlignLeading);
    auto *panel =
        new StyledText(isSellerRole(account.role) ? S::sellerPanel : S::buyerRole,
                       kitTextStyle(10, 400, AppTheme::current().colorScheme.onSurfaceVariantOrOnSurface(), 1.2));
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMaxLines(1);
    panel->setMinimumWidth(0);
    lines->addWidget(panel, 0, Qt::AlignLeading);
    // The stretch gives the spare width to the two lines and keeps the arrow at the far end.
    rowLayout->addLayout(lines, 1);
    rowLayout->addSpacing(2);
    rowLayout->addWidget(new IconView(AppIcon::named(QStringLiteral("expand_more_rounded")), 20,
                                      withOpacity(QColor::fromRgba(kAccountSwitcherPrimary), 0.85)),
                         0, Qt::AlignVCenter);

    // The card keeps a guarded pointer, so its callback does nothing once the chip is gone.
    QPointer<AccountSwitcherWidget> self(this);
    auto *card = new GlassCard(row, QMargins(8, 5, 8, 5), 22, std::nullopt, [self] {
        if (self) self->openSheet();
    });
    card->setObjectName(QStringLiteral("accountSwitcherChip"));
    // While the bar is shown there is no greeting to read out, so the panel line serves as the
    // name as well as the description.
    card->setAccessibleName(nameLoading && isPlaceholderDisplayName(name) ? panel->text() : S::greeting(name));
    card->setAccessibleDescription(panel->text());
    m_content = card;
    m_layout->addWidget(card, 0, Qt::AlignLeading | Qt::AlignVCenter);
    updateGeometry();
}

// Finds the label by the object name that rebuild() gave it; the two must change together. The
// result is empty for the ring, the grey bar and a hidden chip.
QString AccountSwitcherWidget::greetingText() const {
    auto *greeting = m_content ? m_content->findChild<StyledText *>(QStringLiteral("greeting")) : nullptr;
    return greeting ? greeting->text() : QString();
}

QString AccountSwitcherWidget::panelText() const {
    auto *panel = m_content ? m_content->findChild<StyledText *>(QStringLiteral("panel")) : nullptr;
    return panel ? panel->text() : QString();
}

bool AccountSwitcherWidget::showsGreetingPlaceholder() const {
    return m_content && m_content->findChild<QWidget *>(QStringLiteral("greetingPlaceholder"));
}

// The cast gives null while the content is the ring, and also when there is no content.
GlassCard *AccountSwitcherWidget::card() const { return qobject_cast<GlassCard *>(m_content.data()); }

// Runs detached so that the tap returns at once while the sheet's coroutine waits for the sheet to
// close.
void AccountSwitcherWidget::openSheet() {
    runDetached(showAccountSwitcherBottomSheet(this, m_container), QStringLiteral("account sheet"));
}

// ---- AccountSwitcherSheet ----

AccountSwitcherSheet::AccountSwitcherSheet(ProviderContainer *container, QWidget *context, QWidget *parent)
    : QWidget(parent), m_container(orApplicationRegistry(container)), m_context(context),
      m_router(context ? Router::of(context) : nullptr) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 24);
    column->setSpacing(0);
    auto *title = new StyledText(S::myAccounts, kitTextStyle(16, 700, kitMainTextColor(), 1.5));
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    column->addSpacing(16);
    auto *listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addWidget(listBox);
    if (m_container) {
        m_container->listen(
            accountsListProvider, this, [this](const AsyncValue<QList<LocalAccount>> &value) { showAccounts(value); },
            true);
    } else {
        // Without a container no list will ever arrive, so an empty list is shown in place of a
        // ring that would not end.
        showAccounts(AsyncValue<QList<LocalAccount>>::data({}));
    }
}

// Refills the list for one of four cases: error, loading, no accounts, or a row for each account.
// The roles are gathered along the way, because they decide at the end whether the add button is
// offered.
void AccountSwitcherSheet::showAccounts(const AsyncValue<QList<LocalAccount>> &accounts) {
    clearRebuiltLayout(m_list);
    // Reset at once so that addButton() does not return the previous button when this pass adds
    // none.
    m_addButton = nullptr;
    QStringList roles;
    if (accounts.hasError()) {
        auto *error =
            new StyledText(userFacingErrorMessage(accounts.error()), kitTextStyle(14, 400, kitMainTextColor()));
        error->setMaxLines(0);
        m_list->addWidget(error);
    } else if (!accounts.hasValue()) {
        m_list->addWidget(new GlassSpinner(AppTheme::current().progress.color, 24, 2), 0, Qt::AlignHCenter);
    } else if (accounts.value()->isEmpty()) {
        auto *empty = new StyledText(S::noAccountsYet, kitTextStyle(14, 400, kitMainTextColor()));
        empty->setObjectName(QStringLiteral("noAccounts"));
        m_list->addWidget(empty);
    } else {
        // The mark comes from the account manager and not from the list's own data, and it is read
        // anew on each refill. Without an active id no row is marked.
        const std::optional<QString> activeId = AccountManager::instance().activeAccountId();
        for (const LocalAccount &account : *accounts.value()) {
            roles.append(account.role);
            const bool active = activeId && *activeId == account.hashId;
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            row->addWidget(new IconView(AppIcon::named(active ? QStringLiteral("radio_button_checked")
                                                              : QStringLiteral("radio_button_unchecked")),
                                        20, QColor::fromRgba(active ? kAccountSwitcherPrimary : kAccountSwitcherGrey)),
                           0, Qt::AlignVCenter);
            row->addSpacing(12);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *title = new StyledText(S::accountTitle(account.displayName, roleLabel(account)),
                                         kitTextStyle(14, 700, kitMainTextColor(), 1.5));
            title->setMinimumWidth(0);
            texts->addWidget(title);
            const QString subtitle = LocalAccount::lastLoginLabel(account.lastLoginAt);
            // An account without a last sign-in label gets a one-line row.
            if (!subtitle.isEmpty())
                texts->addWidget(new StyledText(subtitle, kitTextStyle(12, 400, kitMainTextColor())));
            row->addLayout(texts, 1);
            // The grey swap icon appears only on accounts that are kept here but not signed in.
            if (!account.isLoggedIn) {
                auto *swap = new IconView(AppIcon::named(QStringLiteral("swap_horiz_rounded")), 18,
                                          QColor::fromRgba(kAccountSwitcherGrey));
                swap->setObjectName(QStringLiteral("notSignedIn"));
                row->addWidget(swap, 0, Qt::AlignVCenter);
            }
            QPointer<AccountSwitcherSheet> self(this);
            // The callback owns a copy of the account, because the loop's reference ends with this
            // pass while the row stays tappable.
            auto *card = new GlassCard(
                content, QMargins(16, 16, 16, 16), 20,
                active ? std::optional<QColor>(withOpacity(QColor::fromRgba(kAccountSwitcherPrimary), 0.14))
                       : std::nullopt,
                [self, account] {
                    if (self) self->choose(account);
                });
            // rows() recognises the cards by this name, so a change here must be made there too.
            card->setObjectName(QStringLiteral("accountRow"));
            card->setProperty("hashId", account.hashId);
            card->setProperty("active", active);
            card->setAccessibleName(title->text());
            card->setAccessibleDescription(subtitle);
            m_list->addWidget(card);
            m_list->addSpacing(8);
        }
    }
    m_list->addSpacing(12);
    // While the list loads or has failed the rule sees no roles, so the button shows.
    if (DualAccountRules::canAddSecondAccount(roles)) {
        QPointer<AccountSwitcherSheet> self(this);
        auto *button = new GlassOutlinedButton(
            [self] {
                if (self) self->addSecondAccount();
            },
            S::createNewAccount, AppIcon::named(QStringLiteral("add_rounded")));
        button->setObjectName(QStringLiteral("addAccount"));
        m_addButton = button;
        m_list->addWidget(button);
    }
}

QList<QWidget *> AccountSwitcherSheet::rows() const {
    QList<QWidget *> out;
    // The layout also holds spacers, whose widget() is null, and widgets that are not rows, such
    // as the add button or the ring. Both are passed over.
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget *w = m_list->itemAt(i)->widget();
        if (w && w->objectName() == QStringLiteral("accountRow")) out.append(w);
    }
    return out;
}

void AccountSwitcherSheet::close() {
    // A sheet that is not inside a modal route has nothing to close, and the caller simply goes
    // on.
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close();
}

void AccountSwitcherSheet::choose(const LocalAccount &account) {
    // The members are copied before close(), since the sheet may be deleted while the switch is
    // still running. Messages then appear on the view that opened the sheet, not on the sheet.
    QPointer<Router> router = m_router;
    QPointer<QWidget> context = m_context;
    QPointer<ProviderContainer> container = m_container;
    close();
    runDetached(switchToAccount(router, context, container, account), QStringLiteral("account switch"));
}

void AccountSwitcherSheet::addSecondAccount() {
    QPointer<Router> router = m_router;
    QPointer<QWidget> context = m_context;
    // The storage is fetched while the sheet and its container are still at hand, then passed on
    // by value. Without a container the application's default secure storage is used.
    const AppSecretStorage storage = m_container ? *m_container->read(secureStorageProvider) : kAppSecureStorage();
    close();
    runDetached(startSecondAccount(router, context, storage), QStringLiteral("second account"));
}

QCoro::Task<void> showAccountSwitcherBottomSheet(QWidget *context, ProviderContainer *container) {
    // The sheet can stay open for a long time, so the container is held by a guarded pointer and
    // tested again before the providers are invalidated.
    QPointer<ProviderContainer> registry = orApplicationRegistry(container);
    auto *sheet = new AccountSwitcherSheet(registry, context);
    sheet->setObjectName(QStringLiteral("accountSwitcherSheet"));
    co_await showGlassModalBottomSheet(context, sheet);
    if (registry) {
        registry->invalidate(accountsListProvider);
        registry->invalidate(activeAccountProvider);
    }
}
