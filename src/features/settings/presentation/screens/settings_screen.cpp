/*
 * Builds the settings page as one scrolling column of sections and runs the flows behind its rows.
 * Parts that depend on stored state, such as the greeting, the account cards, the queue count, the
 * PIN removal row and the biometric switch, sit in slots that swap their view when a provider or a
 * finished read brings news. Row taps either push a route or start a coroutine that asks the user,
 * calls SettingsActions and then shows the outcome's message or moves to its route. Since these
 * flows wait on dialogs and storage, they hold the page by QPointer and test it again after
 * waiting. A change of the PIN bumps a shared revision, which makes the removal row and the
 * biometric switch read their state anew.
 */
#include "features/settings/presentation/screens/settings_screen.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/import/user_dossier_importer.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "core/utils/number_format.h"
#include "features/settings/presentation/providers/settings_actions.h"
#include "features/settings/presentation/settings_texts.h"
#include "features/settings/presentation/widgets/settings_dialogs.h"
#include "features/settings/presentation/widgets/settings_rows.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_update_actions.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>

using SettingsActions::Outcome;

namespace {

// Marks the destructive rows and the confirm button of destructive questions, so both carry the
// same red.
constexpr QRgb kSettingsDanger = 0xFFE74C3C;

// A slot that shows one view at a time and replaces it on every rebuild.
class Slot : public QWidget {
public:
    Slot() {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    // Takes over the new view and disposes of the old one; null just empties the slot. The old
    // view is hidden at once but deleted later, because the replacement may be set off by a
    // handler that belongs to that view, such as a tap on the row itself.
    void setView(QWidget *view) {
        if (m_view) {
            m_layout->removeWidget(m_view);
            m_view->hide();
            m_view->deleteLater();
        }
        m_view = view;
        if (view) m_layout->addWidget(view);
    }
    QWidget *view() const { return m_view; }

private:
    QVBoxLayout *m_layout;
    // A QPointer, so a view destroyed from elsewhere reads as null and is not removed a second
    // time.
    QPointer<QWidget> m_view;
};

// The avatar of the greeting: the name's first character on a light wash of the primary.
class SettingsInitialAvatar : public QWidget {
public:
    explicit SettingsInitialAvatar(const QString &name) {
        // Searches for the end of the first grapheme and not of the first QChar, so a letter with
        // combining marks or a surrogate pair is kept whole.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name.trimmed());
        const QString trimmed = name.trimmed();
        const qsizetype end = graphemes.toNextBoundary();
        // For "  Sara" the trimmed text is "Sara", the first boundary is at 1 and the initial is
        // "S". A name that is empty or only spaces gives the question mark.
        m_initial = trimmed.isEmpty() || end <= 0 ? QStringLiteral("؟") : trimmed.left(end);
        setFixedSize(56, 56);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle uses the primary colour at 15 % opacity and no outline. It is drawn before
        // the letter, which uses the same colour at full strength and must lie on top.
        QColor wash = QColor::fromRgba(AppPalette::primary);
        wash.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawEllipse(rect());
        QFont f = font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(AppPalette::primary));
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// The greeting with the user's name and role.
class ProfileHeader : public Slot {
public:
    // Name and role come from two providers that answer independently. Each listener stores its
    // own half and redraws the whole header, so a half that has not arrived shows its default text
    // until it does. Without a container both halves stay at their defaults.
    explicit ProfileHeader(ProviderContainer *container) {
        setObjectName(QStringLiteral("settingsHeader"));
        if (!container) {
            render();
            return;
        }
        container->listen(
            currentDisplayNameProvider, this,
            [this](const AsyncValue<QString> &v) {
                // A provider without a value, be it still loading or failed, counts as an empty
                // name, which render replaces with the default.
                m_name = v.hasValue() ? *v.value() : QString();
                render();
            },
            true);
        container->listen(
            currentRoleLabelProvider, this,
            [this](const AsyncValue<QString> &v) {
                m_role = v.hasValue() ? *v.value() : QString();
                render();
            },
            true);
    }

private:
    void render() {
        const QString name = m_name.isEmpty() ? SettingsTexts::defaultName : m_name;
        const QString role = m_role.isEmpty() ? SettingsTexts::defaultRole : m_role;
        // The avatar gets the raw m_name and not the default that replaced it. An unknown user
        // therefore sees the question mark, not the first letter of the default name.
        setView(new GlassGreetingHeader(SettingsTexts::greeting, name, new SettingsInitialAvatar(m_name), role));
    }
    QString m_name;
    QString m_role;
};

// The offline queue's row: with pending requests their number as subtitle and as a badge.
class OfflineQueueItem : public Slot {
public:
    // The tap handler is stored because the row is built anew for each new count and needs it
    // every time.
    OfflineQueueItem(ProviderContainer *container, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        if (container) {
            container->listen(
                offlinePendingCountProvider, this,
                [this](const AsyncValue<int> &v) {
                    // A count that is loading or has failed is treated as zero even if an older
                    // number is still held, so the row shows no badge that may be out of date.
                    const int n = v.hasValue() && !v.hasError() && !v.isLoading() ? *v.value() : 0;
                    // Rebuilds only for a different number, or when there is no row yet. Going
                    // from 3 to 3 leaves the row alone; going from 3 to 0 builds it without
                    // subtitle and badge.
                    if (n != m_count || !view()) render(n);
                },
                true);
        }
        // Makes sure the row exists when there is no container, or when the listener has not drawn
        // it by now.
        if (!view()) render(0);
    }

private:
    void render(int n) {
        m_count = n;
        SettingsItemOptions o{.icon = QStringLiteral("cloud_queue_rounded"),
                              .title = SettingsTexts::offlineQueue,
                              .subtitle = {},
                              .onTap = m_onTap,
                              .trailing = nullptr,
                              .color = std::nullopt,
                              .name = QStringLiteral("rowOfflineQueue")};
        // With n = 3 the subtitle holds the number and the queue text, and the badge gets 3 as
        // well. With zero both are left out and the row is a plain link.
        if (n >= 1) {
            o.subtitle = toPersianNumeralCount(n) + QLatin1Char(' ') + SettingsTexts::inQueue;
            o.trailing = settingsCountBadge(n);
            o.trailing->setObjectName(QStringLiteral("queueBadge"));
        }
        setView(settingsItem(o));
    }
    static QString toPersianNumeralCount(int n);
    std::function<void()> m_onTap;
    // -1 stands for nothing drawn yet and differs from any real count, zero included.
    int m_count = -1;
};

// The removal row: present only while a PIN is set; read again when the lock settings change.
class RemovePinItem : public Slot {
public:
    RemovePinItem(ProviderContainer *container, std::function<QCoro::Task<void>()> flow)
        : m_container(container), m_flow(std::move(flow)) {
        // Starts hidden, so the row does not flash up before the service has said whether a PIN
        // exists.
        setVisible(false);
        if (container) {
            container->listen(
                appLockSettingsRevisionProvider, this,
                [this](const int &) {
                    // The revision's number carries no meaning here; its change is only a sign to
                    // read again. While a read is under way, a change does not start another.
                    if (!m_loading) load();
                },
                false);
        }
        load();
    }
    void load() {
        // Set before the coroutine starts, because it runs at once and may finish within the call.
        // Set afterwards, the flag would undo the reset made in loadInto and block later reloads.
        m_loading = true;
        runDetached(loadInto(QPointer<RemovePinItem>(this), m_container), QStringLiteral("pin state"));
    }

private:
    // Static, with the row passed as a QPointer, so the coroutine can outlive the row without
    // touching it. The shared pointer keeps the lock service alive across the await.
    static QCoro::Task<void> loadInto(QPointer<RemovePinItem> self, QPointer<ProviderContainer> container) {
        if (!container) co_return;
        std::shared_ptr<AppLockService> lock = container->read(appLockServiceProvider);
        const bool has = co_await lock->hasPin();
        if (!self) co_return;
        self->m_loading = false;
        self->render(has);
    }
    // Runs the removal flow and then reads the PIN state again, whether the user went through with
    // it or backed out. The row thus follows what the service reports and does not guess from the
    // flow. The flow is a by-value parameter, so it stays alive in the frame while its task runs.
    static QCoro::Task<void> runAndReload(QPointer<RemovePinItem> self, std::function<QCoro::Task<void>()> flow) {
        QCoro::Task<void> run = flow();
        co_await std::move(run);
        if (self) self->load();
    }
    void render(bool hasPin) {
        // Without a PIN the slot is emptied and hidden as well, so no empty entry is left between
        // its neighbours in the section.
        if (!hasPin) {
            setView(nullptr);
            setVisible(false);
            return;
        }
        QPointer<RemovePinItem> self(this);
        // The handler gets its own copy of the flow and a guarded pointer, so it needs nothing
        // from the row object by the time it is tapped.
        std::function<QCoro::Task<void>()> flow = m_flow;
        setView(settingsItem(
            {.icon = QStringLiteral("lock_open_rounded"),
             .title = SettingsTexts::removePin,
             .subtitle = {},
             .onTap = [self, flow] { runDetached(runAndReload(self, flow), QStringLiteral("pin removal")); },
             .trailing = nullptr,
             .color = QColor::fromRgba(kSettingsDanger),
             .name = QStringLiteral("rowRemovePin")}));
        setVisible(true);
    }
    QPointer<ProviderContainer> m_container;
    std::function<QCoro::Task<void>()> m_flow;
    bool m_loading = false;
};

// The biometric row's switch: a ring while it loads, then the switch.
class BiometricSwitch : public Slot {
public:
    explicit BiometricSwitch(ProviderContainer *container) : m_container(container) {
        setObjectName(QStringLiteral("biometricSwitch"));
        if (container) {
            container->listen(
                appLockSettingsRevisionProvider, this,
                [this](const int &) {
                    // Same rule as in the removal row: a changed revision triggers a new read
                    // unless one is already running.
                    if (!m_loading) load();
                },
                false);
        }
        load();
    }
    // Null while the ring is shown, because the view is then a plain box and the cast fails.
    // Callers have to test the result.
    AppSwitch *control() const { return qobject_cast<AppSwitch *>(view()); }

private:
    // Puts the ring in place and starts the read. Flag and ring both come before the coroutine,
    // which may complete at once; in the other order the ring would replace the finished switch
    // and stay.
    void load() {
        m_loading = true;
        auto *box = new QWidget;
        box->setFixedSize(48, 24);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new ProgressRing(QColor::fromRgba(AppPalette::primary), 18), 0, Qt::AlignCenter);
        setView(box);
        runDetached(loadInto(QPointer<BiometricSwitch>(this), m_container), QStringLiteral("biometric state"));
    }
    static QCoro::Task<void> loadInto(QPointer<BiometricSwitch> self, QPointer<ProviderContainer> container) {
        const bool enabled = co_await SettingsActions::readBiometricEnabled(container.data());
        if (!self) co_return;
        self->m_loading = false;
        self->render(enabled);
    }
    // Applies the user's choice and then sets the switch to the state the action reports, not to
    // the one requested. If the user turns it on and the change is refused with enabled = false,
    // the switch goes back to off.
    static QCoro::Task<void> change(QPointer<BiometricSwitch> self, QPointer<ProviderContainer> container, bool on) {
        const SettingsActions::BiometricChange result = co_await SettingsActions::setBiometricEnabled(container, on);
        if (!self) co_return;
        if (!result.message.isEmpty()) showSnackBar(self, result.message);
        // A changed revision may have put the ring in the switch's place during the wait. There is
        // nothing to set then, as the running read will build a new switch.
        if (AppSwitch *s = self->control()) s->setOn(result.enabled);
    }
    // Builds a new switch for the state just read. Its callback hands the wanted value to change,
    // which runs detached and reports back through control().
    void render(bool on) {
        QPointer<BiometricSwitch> self(this);
        QPointer<ProviderContainer> container = m_container;
        auto *control = new AppSwitch(
            on,
            [self, container](bool value) {
                if (self) runDetached(change(self, container, value), QStringLiteral("biometric switch"));
            },
            SettingsTexts::biometric);
        control->setObjectName(QStringLiteral("biometricControl"));
        setView(control);
    }
    QPointer<ProviderContainer> m_container;
    bool m_loading = false;
};

QString OfflineQueueItem::toPersianNumeralCount(int n) { return toPersianNumeral(QString::number(n)); }

// One role's card in the accounts block.
ListRow *accountCard(const QString &roleLabel, const std::optional<LocalAccount> &account, const QString &actionLabel,
                     std::function<void()> action, const QString &name) {
    // This text stays when the role has no local account; the block below replaces it otherwise.
    QString subtitle = SettingsTexts::notRegistered;
    if (account) {
        // Both roles may be signed in; only the one in use reads as active.
        const bool inUse = AccountManager::instance().activeAccountId() == account->hashId;
        // Being signed out is tested first, so an account that is still the active one but no
        // longer logged in reads as signed out and not as active.
        subtitle = !account->isLoggedIn ? SettingsTexts::signedOut
                   : inUse              ? SettingsTexts::active
                                        : SettingsTexts::signedIn;
        const QString last = LocalAccount::lastLoginLabel(account->lastLoginAt);
        // The last login is appended only if there is a label for it, so no separator is left
        // dangling after the status.
        if (!last.isEmpty()) subtitle += QStringLiteral(" · ") + last;
    }
    // An existing account is managed whatever its sign-in state; the caller's label, such as the
    // one for creating an account, is used only when there is none.
    auto *button = new TextActionButton(account ? SettingsTexts::manage : actionLabel, std::nullopt, 36);
    button->setObjectName(name + QStringLiteral("Action"));
    QObject::connect(button, &QAbstractButton::clicked, button, [action] { action(); });
    return settingsItem({.icon = QStringLiteral("badge_outlined"),
                         .title = roleLabel,
                         .subtitle = subtitle,
                         .onTap = {},
                         .trailing = button,
                         .color = std::nullopt,
                         .name = name});
}

// A confirmation with "انصراف" and a filled confirm action (red for destructive ones).
QCoro::Task<bool> confirmOn(QWidget *context, QString title, QString message, QString confirmLabel, bool danger) {
    // The texts are taken by value and moved into the options, so the question does not depend on
    // strings of the caller while the coroutine waits for an answer.
    GlassConfirmOptions options{.title = std::move(title),
                                .message = std::move(message),
                                .cancelLabel = SettingsTexts::cancel,
                                .confirmLabel = std::move(confirmLabel),
                                .tone = danger ? GlassButtonTone::danger : GlassButtonTone::navy,
                                .confirmColor =
                                    danger ? std::optional<QColor>(QColor::fromRgba(kSettingsDanger)) : std::nullopt,
                                .cancelName = QStringLiteral("confirmCancel"),
                                .confirmName = QStringLiteral("confirmOk")};
    const bool confirmed = co_await showGlassConfirm(context, std::move(options));
    co_return confirmed;
}

} // namespace

// A null container means the application's own. The page is built once; later changes come in
// through the slots inside the sections and through updateWideRows.
SettingsScreen::SettingsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("SettingsScreen"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(SettingsTexts::title);
    bar.leading = new AppBackButton();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    column->setSpacing(16);
    column->addWidget(new ProfileHeader(m_container));
    column->addWidget(buildSections());
    auto *signOut = new AppButton({.label = SettingsTexts::signOut,
                                   .tooltip = std::nullopt,
                                   .onPressed = [this] { runDetached(confirmLogout(), QStringLiteral("sign-out")); },
                                   .variant = AppButtonVariant::outline,
                                   .loading = false,
                                   .icon = AppIcon::named(QStringLiteral("logout_rounded"))});
    signOut->setObjectName(QStringLiteral("signOutButton"));
    column->addWidget(signOut);
    auto *version =
        new StyledText(SettingsTexts::versionLine, kitTextStyle(12, 400, TessaroThemeColors::light().textSecondary));
    version->setObjectName(QStringLiteral("versionLine"));
    version->setAlignment(Qt::AlignHCenter);
    column->addWidget(version);
    column->addStretch(1);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(new ResponsiveContent(list, PageWidth::standard));
    layout->addWidget(area, 1);
    // Has to come after buildSections, which sets m_mobileRow; before that the call would have no
    // row to show or hide.
    updateWideRows();
}

// Creates the sections from top to bottom and returns them in one box. The handlers capture a
// QPointer to the page, since several are copied into callbacks and coroutines that may run on
// after the page has closed.
QWidget *SettingsScreen::buildSections() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QPointer<SettingsScreen> self(this);
    // Makes a tap handler for a route. The location is copied into the handler, because the
    // argument is gone by the time of the tap.
    const auto pushTo = [self](const QString &location) {
        return [self, location] {
            if (self) self->push(location);
        };
    };
    // Makes a tap handler for one of the page's own coroutine flows, given as a member pointer. A
    // new task is created on each tap, and the text names it for runDetached.
    const auto start = [self](QCoro::Task<void> (SettingsScreen::*flow)(), const QString &what) {
        return [self, flow, what] {
            if (self) runDetached((self.data()->*flow)(), what);
        };
    };

    // The two local accounts and the deletion of the signed-in one.
    auto *accounts = new Slot;
    accounts->setObjectName(QStringLiteral("settingsAccounts"));
    if (m_container) {
        QPointer<Slot> slot(accounts);
        // The listener is bound to the accounts slot, not to the page, so it ends with the widget
        // it fills.
        m_container->listen(
            accountsListProvider, accounts,
            [self, slot, start](const AsyncValue<QList<LocalAccount>> &v) {
                if (!self || !slot) return;
                // While the list is loading or has failed, the whole block is taken away, and the
                // deletion row goes with it. Neither cards nor deletion are offered on the
                // strength of an unknown list.
                if (v.isLoading() || v.hasError() || !v.hasValue()) {
                    slot->setView(nullptr);
                    return;
                }
                std::optional<LocalAccount> seller;
                std::optional<LocalAccount> buyer;
                // Picks one account for each of the two roles. If several share a role, the last
                // in the list wins; other roles get no card.
                for (const LocalAccount &a : *v.value()) {
                    if (a.role == QLatin1String("seller")) seller = a;
                    if (a.role == QLatin1String("buyer")) buyer = a;
                }
                // Makes the action of one card: with an account it switches to it, without one it
                // starts setting up an account for that role. The account is captured by value, so
                // the card acts on the list it was drawn from.
                const auto actionFor = [self](const std::optional<LocalAccount> &account, const QString &role) {
                    return [self, account, role] {
                        if (!self) return;
                        QPointer<SettingsScreen> page = self;
                        QCoro::Task<Outcome> flow = account
                                                        ? SettingsActions::switchToAccount(page->m_container, *account)
                                                        : SettingsActions::startSecondAccount(role);
                        // The task and the page go in as parameters, because captures of this
                        // temporary lambda would not last through the await.
                        runDetached(
                            [](QPointer<SettingsScreen> p, QCoro::Task<Outcome> task) -> QCoro::Task<void> {
                                const Outcome outcome = co_await std::move(task);
                                if (!p) co_return;
                                // The outcome's three fields are independent, and an empty one is
                                // skipped. The message comes first, before a change of route can
                                // take the page away.
                                if (!outcome.message.isEmpty()) showSnackBar(p, outcome.message);
                                if (!outcome.push.isEmpty()) p->push(outcome.push);
                                if (!outcome.goTo.isEmpty()) p->go(outcome.goTo);
                            }(page, std::move(flow)),
                            QStringLiteral("account switch"));
                    };
                };
                auto *block = new QWidget;
                auto *c = new QVBoxLayout(block);
                c->setContentsMargins(0, 0, 0, 0);
                c->setSpacing(0);
                c->addWidget(settingsSection(
                    SettingsTexts::sectionMyAccounts,
                    {accountCard(SettingsTexts::seller, seller, SettingsTexts::createSeller,
                                 actionFor(seller, QStringLiteral("seller")), QStringLiteral("sellerCard")),
                     accountCard(SettingsTexts::buyer, buyer, SettingsTexts::createBuyer,
                                 actionFor(buyer, QStringLiteral("buyer")), QStringLiteral("buyerCard"))},
                    QStringLiteral("sectionMyAccounts")));
                // The layout's own spacing is zero, so this is the whole gap between the two
                // sections, narrower than the 16 between the other sections.
                c->addSpacing(8);
                c->addWidget(settingsSection(SettingsTexts::sectionPrivacy,
                                             {settingsItem({.icon = QStringLiteral("warning_amber_rounded"),
                                                            .title = SettingsTexts::deleteAll,
                                                            .subtitle = {},
                                                            .onTap = start(&SettingsScreen::confirmDeleteAccount,
                                                                           QStringLiteral("account deletion")),
                                                            .trailing = nullptr,
                                                            .color = QColor::fromRgba(kSettingsDanger),
                                                            .name = QStringLiteral("rowDeleteAll")})},
                                             QStringLiteral("sectionPrivacy")));
                slot->setView(block);
            },
            true);
    }
    column->addWidget(accounts);

    // Shorthand for the plain rows, with the default colour and nothing at the trailing end. Rows
    // that need a red colour or a control call settingsItem directly.
    const auto item = [](const QString &icon, const QString &title, std::function<void()> onTap, const QString &name,
                         const QString &subtitle = {}) {
        return settingsItem({.icon = icon,
                             .title = title,
                             .subtitle = subtitle,
                             .onTap = std::move(onTap),
                             .trailing = nullptr,
                             .color = std::nullopt,
                             .name = name});
    };

    column->addWidget(settingsSection(
        SettingsTexts::sectionAccount,
        {item(QStringLiteral("badge_outlined"), SettingsTexts::displayName,
              start(&SettingsScreen::editDisplayName, QStringLiteral("display name")),
              QStringLiteral("rowDisplayName")),
         item(QStringLiteral("account_balance_wallet_outlined"), SettingsTexts::wallet,
              pushTo(QStringLiteral("/settings/wallet")), QStringLiteral("rowWallet")),
         item(QStringLiteral("notifications_outlined"), SettingsTexts::notifications,
              pushTo(QStringLiteral("/settings/notifications")), QStringLiteral("rowNotifications")),
         item(
             QStringLiteral("sms_outlined"), SettingsTexts::smsLogs,
             [self] {
                 // The role is read at the moment of the tap and not when the page is built, so
                 // after an account switch the row leads to the logs of the account now in use.
                 if (!self || !self->m_container) return;
                 const bool seller = self->m_container->read(activeAccountIsSellerProvider);
                 self->push(seller ? QStringLiteral("/seller/sms-logs") : QStringLiteral("/buyer/sms-logs"));
             },
             QStringLiteral("rowSmsLogs")),
         item(QStringLiteral("inventory_2_outlined"), SettingsTexts::products,
              pushTo(QStringLiteral("/seller/products")), QStringLiteral("rowProducts")),
         item(QStringLiteral("smart_toy_outlined"), SettingsTexts::bots, pushTo(QStringLiteral("/settings/bots")),
              QStringLiteral("rowBots")),
         item(QStringLiteral("upload_file_outlined"), SettingsTexts::dossierImport,
              start(&SettingsScreen::importUserDossier, QStringLiteral("dossier import")),
              QStringLiteral("rowDossier"))},
        QStringLiteral("sectionAccount")));

    // The row has no tap action of its own; only the switch at its end changes the setting.
    auto *biometricRow = settingsItem({.icon = QStringLiteral("fingerprint_rounded"),
                                       .title = SettingsTexts::biometric,
                                       .subtitle = SettingsTexts::biometricSubtitle,
                                       .onTap = {},
                                       .trailing = new BiometricSwitch(m_container),
                                       .color = std::nullopt,
                                       .name = QStringLiteral("rowBiometric")});
    // The removal row always gets a task it can await: the real flow, or one that ends at once if
    // the page is gone. The empty lambda captures nothing, so it may be a temporary.
    auto *removePin = new RemovePinItem(m_container, [self]() -> QCoro::Task<void> {
        return self ? self->runPinRemove() : []() -> QCoro::Task<void> { co_return; }();
    });
    column->addWidget(settingsSection(
        SettingsTexts::sectionSecurity,
        {item(QStringLiteral("lock_outline_rounded"), SettingsTexts::setPin,
              start(&SettingsScreen::showPinSetup, QStringLiteral("pin setup")), QStringLiteral("rowSetPin")),
         removePin, biometricRow},
        QStringLiteral("sectionSecurity")));

    auto *clear = settingsItem({.icon = QStringLiteral("delete_outline_rounded"),
                                .title = SettingsTexts::clearData,
                                .subtitle = {},
                                .onTap = start(&SettingsScreen::confirmClearData, QStringLiteral("clear data")),
                                .trailing = nullptr,
                                .color = QColor::fromRgba(kSettingsDanger),
                                .name = QStringLiteral("rowClearData")});
    column->addWidget(
        settingsSection(SettingsTexts::sectionData,
                        {new OfflineQueueItem(m_container, pushTo(QStringLiteral("/settings/offline-queue"))),
                         item(
                             QStringLiteral("import_export_rounded"), SettingsTexts::exportRow,
                             [self] {
                                 if (self) showSnackBar(self, SettingsTexts::exportSoon);
                             },
                             QStringLiteral("rowExport"), SettingsTexts::soon),
                         clear},
                        QStringLiteral("sectionData")));

    column->addWidget(settingsSection(
        SettingsTexts::sectionSupport,
        {item(QStringLiteral("support_agent_outlined"), SettingsTexts::support, pushTo(QStringLiteral("/support")),
              QStringLiteral("rowSupport"), SettingsTexts::supportSubtitle)},
        QStringLiteral("sectionSupport")));

    auto *mobile = item(
        QStringLiteral("smartphone_rounded"), SettingsTexts::mobileApp,
        [self] {
            if (self) runDetached(showMobileAppDownloadSheet(self, self->m_container), QStringLiteral("mobile app"));
        },
        QStringLiteral("rowMobileApp"), SettingsTexts::mobileAppSubtitle);
    // Kept so that updateWideRows can show or hide this row later without searching for it.
    m_mobileRow = mobile;
    column->addWidget(settingsSection(
        SettingsTexts::sectionInfo,
        {item(
             QStringLiteral("system_update_alt_rounded"), SettingsTexts::update,
             [self] {
                 if (self) runDetached(checkForAppUpdate(self, self->m_container), QStringLiteral("update check"));
             },
             QStringLiteral("rowUpdate"), SettingsTexts::updateSubtitle),
         item(
             QStringLiteral("share_rounded"), SettingsTexts::share,
             [self] {
                 if (self) runDetached(shareAppInstallLink(self, self->m_container), QStringLiteral("share link"));
             },
             QStringLiteral("rowShare"), SettingsTexts::shareSubtitle),
         mobile,
         item(
             QStringLiteral("info_outline_rounded"), SettingsTexts::about,
             [self] {
                 if (self) runDetached(showAboutDialog(self), QStringLiteral("about"));
             },
             QStringLiteral("rowAbout")),
         item(QStringLiteral("policy_outlined"), SettingsTexts::terms, pushTo(QStringLiteral("/settings/terms")),
              QStringLiteral("rowTerms")),
         item(QStringLiteral("privacy_tip_outlined"), SettingsTexts::privacy,
              pushTo(QStringLiteral("/settings/privacy")), QStringLiteral("rowPrivacy")),
         item(QStringLiteral("trending_up_rounded"), SettingsTexts::creditPolicy,
              pushTo(QStringLiteral("/settings/credit-policy")), QStringLiteral("rowCreditPolicy"))},
        QStringLiteral("sectionInfo")));
    return box;
}

// The layout class can change with the size, so the rows that depend on it are checked again after
// each resize.
void SettingsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateWideRows();
}

// Shows the mobile app row only where the breakpoints call for side navigation. The row is hidden
// and not removed, so it returns when the window grows.
void SettingsScreen::updateWideRows() {
    if (m_mobileRow) m_mobileRow->setVisible(BuildContextBreakpoints::useSideNav(this));
}

// Finds a row by its object name, or gives null. A name can match twice for a moment, as a
// replaced view stays a child until its deferred deletion; such a view is hidden, so isVisibleTo
// passes over it. While the page itself is not on screen, it is enough that the row is not hidden.
ListRow *SettingsScreen::row(const QString &name) const {
    for (ListRow *r : findChildren<ListRow *>(name))
        if (r->isVisibleTo(this) || (!isVisible() && !r->isHidden())) return r;
    return nullptr;
}

// Lists the titles a user would see in one section; an unknown section gives an empty list.
QStringList SettingsScreen::rowTitles(const QString &sectionName) const {
    QStringList titles;
    auto *section = findChild<QWidget *>(sectionName);
    if (!section) return titles;
    for (ListRow *r : section->findChildren<ListRow *>()) {
        bool shown = true;
        // Walks from the row up to the section, which is itself not tested. One hidden widget on
        // the way is enough to leave the title out, so rows in a hidden slot are not listed.
        for (QWidget *w = r; w && w != section; w = w->parentWidget())
            if (w->isHidden()) shown = false;
        if (shown) titles << r->titleText()->text();
    }
    return titles;
}

void SettingsScreen::push(const QString &location) {
    // A page that is not inside a router has nowhere to go, so the call does nothing then.
    if (Router *router = Router::of(this)) router->push(location);
}

void SettingsScreen::go(const QString &location) {
    if (Router *router = Router::of(this)) router->go(location);
}

// Fetches the draft, lets the user edit it and saves the result. The page is tested after each
// wait, because the next step needs it as the dialog's parent or for its container.
QCoro::Task<void> SettingsScreen::editDisplayName() {
    QPointer<SettingsScreen> self(this);
    const QString draft = co_await SettingsActions::displayNameDraft(m_container);
    if (!self) co_return;
    const std::optional<QString> typed = co_await askDisplayName(self, draft);
    // Only a dismissed dialog gives no value. An empty text is still a value and is passed on to
    // saveDisplayName.
    if (!typed || !self) co_return;
    const Outcome outcome = co_await SettingsActions::saveDisplayName(self->m_container, *typed);
    if (self && !outcome.message.isEmpty()) showSnackBar(self, outcome.message);
}

// Signs out after a yes. The outcome's message is shown before its route is followed, and an empty
// field skips its step.
QCoro::Task<void> SettingsScreen::confirmLogout() {
    QPointer<SettingsScreen> self(this);
    const bool confirmed =
        co_await confirmOn(this, SettingsTexts::signOut, SettingsTexts::signOutMessage, SettingsTexts::yes, false);
    if (!confirmed || !self) co_return;
    const Outcome outcome = co_await SettingsActions::signOut(self->m_container);
    if (self && !outcome.message.isEmpty()) showSnackBar(self, outcome.message);
    if (self && !outcome.goTo.isEmpty()) self->go(outcome.goTo);
}

QCoro::Task<void> SettingsScreen::confirmClearData() {
    QPointer<SettingsScreen> self(this);
    const bool confirmed =
        co_await confirmOn(this, SettingsTexts::clearData, SettingsTexts::clearDataMessage, SettingsTexts::yes, true);
    if (!confirmed || !self) co_return;
    // Of the outcome only the message is used here; the page stays where it is after the data is
    // cleared.
    const Outcome outcome = co_await SettingsActions::clearLocalData(self->m_container);
    if (self && !outcome.message.isEmpty()) showSnackBar(self, outcome.message);
}

// Asks twice with different texts, and both answers must be yes. The second question appears only
// after the first is confirmed, so declining either one leaves the account untouched.
QCoro::Task<void> SettingsScreen::confirmDeleteAccount() {
    QPointer<SettingsScreen> self(this);
    const bool sure =
        co_await confirmOn(this, SettingsTexts::deleteTitle, SettingsTexts::deleteMessage, SettingsTexts::yes, true);
    if (!sure || !self) co_return;
    const bool verySure = co_await confirmOn(self, SettingsTexts::deleteSureTitle, SettingsTexts::deleteSureMessage,
                                             SettingsTexts::deleteConfirm, true);
    if (!verySure || !self) co_return;
    const Outcome outcome = co_await SettingsActions::deleteAccount(self->m_container);
    // One test covers both steps below, as there is no wait between them.
    if (!self) co_return;
    if (!outcome.message.isEmpty()) showSnackBar(self, outcome.message);
    if (!outcome.goTo.isEmpty()) self->go(outcome.goTo);
}

QCoro::Task<void> SettingsScreen::showPinSetup() {
    QPointer<SettingsScreen> self(this);
    if (!m_container) co_return;
    std::shared_ptr<AppLockService> lock = m_container->read(appLockServiceProvider);
    // Read before the dialog opens, because the answer shapes the dialog and later decides which
    // message fits. After saving, a PIN would exist in either case.
    const bool hasPin = co_await lock->hasPin();
    if (!self) co_return;
    const std::optional<bool> saved = co_await showGlassDialog<bool>(self, new PinSetupDialog(lock, hasPin));
    // The revision is raised even if the dialog was closed without saving. That costs the PIN and
    // biometric rows one more read and spares this flow from judging whether anything changed.
    if (self && self->m_container) bumpAppLockSettingsRevision(*self->m_container);
    // No value means the dialog was closed, false that nothing was saved; both stay silent. After
    // a save, hasPin = true gives the text for a changed PIN and false the one for a new PIN.
    if (self && saved && *saved) showSnackBar(self, hasPin ? SettingsTexts::pinChanged : SettingsTexts::pinSet);
}

// Removes the PIN in two steps, a general question and then the removal dialog, and goes on only
// if the dialog reports success. RemovePinItem awaits this flow and reads the PIN state again
// afterwards.
QCoro::Task<void> SettingsScreen::runPinRemove() {
    QPointer<SettingsScreen> self(this);
    const bool confirmed = co_await confirmOn(this, SettingsTexts::removePin, SettingsTexts::removePinMessage,
                                              SettingsTexts::removePin, true);
    if (!confirmed || !self || !self->m_container) co_return;
    std::shared_ptr<AppLockService> lock = self->m_container->read(appLockServiceProvider);
    const std::optional<bool> removed = co_await showGlassDialog<bool>(self, new PinRemoveDialog(lock));
    // A closed dialog and a result of false both end here, so the lock state and the biometric
    // setting are changed only after a real removal.
    if (!removed || !*removed || !self || !self->m_container) co_return;
    ProviderContainer *container = self->m_container;
    // With the PIN gone, the lock state is opened before the rows are told to read their state
    // again.
    appLockProvider.notifier(*container)->unlock();
    bumpAppLockSettingsRevision(*container);
    // Without a PIN there is no biometric unlock either.
    co_await SettingsActions::setBiometricEnabled(container, false);
    if (self) showSnackBar(self, SettingsTexts::lockDisabled);
}

QCoro::Task<void> SettingsScreen::importUserDossier() {
    QPointer<SettingsScreen> self(this);
    // An import needs an active account. A missing container, no hash and an empty hash are
    // treated alike and end with the request to sign in.
    const std::optional<QString> hash = m_container ? m_container->read(activeAccountHashProvider) : std::nullopt;
    if (!hash || hash->isEmpty()) {
        showSnackBar(this, SettingsTexts::signInFirst);
        co_return;
    }
    const std::optional<QString> path = co_await TextFilePicker::instance().pickFile(this, QStringList());
    // No path means the user cancelled the picker, which needs no message.
    if (!path || path->isEmpty() || !self) co_return;
    // The picker is given an empty list, so the file name is checked here, before anything is read
    // from the disk.
    if (!SettingsActions::isDossierFileName(QFileInfo(*path).fileName())) {
        showSnackBar(self, SettingsTexts::dossierType);
        co_return;
    }
    std::optional<QByteArray> content;
    try {
        // The importer's own limit is passed on to the reading. A refusal without a value and an
        // exception both end in the same message below, while an empty file still counts as
        // content and goes to the importer.
        content = readSmallFile(*path, UserDossierImporter::kMaxBytes);
    } catch (...) {
        content.reset();
    }
    if (!content) {
        showSnackBar(self, SettingsTexts::readFailed);
        co_return;
    }
    // The content is already in memory, so the import no longer needs the file. Its message is
    // shown without a test for empty text, unlike in the other flows.
    const QString message = co_await SettingsActions::importDossier(self->m_container, *content);
    if (self) showSnackBar(self, message);
}
