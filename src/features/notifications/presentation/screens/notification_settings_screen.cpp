/*
 * Builds the notification settings page: an SMS card, the seller's copy switches, a messenger card
 * and the list of connected messengers. The constructor lays out the fixed parts and leaves empty
 * slots, then listens to the price, copies and bot account providers. Each listener calls a render
 * method that reads its provider again and updates texts or replaces the slot's body. A tapped
 * switch goes through changeCopy to the shared SellerCopySwitches, whose changed signal brings the
 * new position back through renderSwitches.
 */
#include "features/notifications/presentation/screens/notification_settings_screen.h"

#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/notifications/presentation/providers/notification_settings_providers.h"
#include "features/settings/domain/messenger_presentation.h"
#include "features/settings/presentation/providers/bot_providers.h"
#include "features/settings/presentation/widgets/messenger_avatar.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace {

constexpr QRgb kNotificationSettingsNavy = 0xFF0047AB;
constexpr QRgb kNotificationSettingsGreen = 0xFF22C55E;
const QString kNotificationSettingsConnectionError = QStringLiteral("خطا در اتصال به اینترنت");
const QString kBots = QStringLiteral("/settings/bots");

// The caller creates the subtitle and the badge and may keep the pointers to change them later;
// the card's layouts take both over as child widgets. The name becomes the card's object name.
QWidget *channelCard(const QString &icon, QRgb color, const QString &title, StyledText *subtitle, StyledText *badge,
                     const QString &name) {
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Masking out the top byte and setting a new one keeps the colour and changes only its alpha:
    // 0xFF0047AB becomes 0x220047AB, about 13% opaque. The card below does the same with 0x0F,
    // about 6%.
    row->addWidget(new GlassIconTile(AppIcon::named(icon), 44, QColor::fromRgba(color),
                                     QColor::fromRgba((color & 0x00FFFFFF) | 0x22000000), 22));
    auto *texts = new QVBoxLayout;
    auto *head = new QHBoxLayout;
    head->addWidget(new StyledText(title, kitTextStyle(14, 700, kitMainTextColor())));
    head->addWidget(badge);
    head->addStretch(1);
    texts->addLayout(head);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("lock")), 18, QColor::fromRgba(0xFFADB5BD)));
    auto *card = new GlassCard(body, QMargins(14, 12, 14, 12), 18, QColor::fromRgba((color & 0x00FFFFFF) | 0x0F000000));
    card->setObjectName(name);
    return card;
}

StyledText *badgeText(const QString &text, QRgb color) {
    auto *badge = new StyledText(text, kitTextStyle(11, 700, QColor::fromRgba(color)));
    badge->setContentsMargins(8, 2, 8, 2);
    return badge;
}

// The row is the context object of the connection, so the handler goes away together with the row.
QWidget *retryRow(const QString &name, std::function<void()> onRetry) {
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *l = new QHBoxLayout(row);
    l->addWidget(new StyledText(kNotificationSettingsConnectionError, kitTextStyle(13, 400, kitSecondaryTextColor())),
                 1);
    auto *retry = new TextActionButton(QStringLiteral("تلاش مجدد"), std::nullopt, 36);
    QObject::connect(retry, &QAbstractButton::clicked, row, std::move(onRetry));
    l->addWidget(retry);
    return row;
}

// The switches are held by shared_ptr, so a change under way can finish after the screen is
// closed. The screen is only a QPointer and is tested after the await, because the message needs a
// living widget. A failed save is reported here, while the switch itself has already been moved
// back by SellerCopySwitches.
QCoro::Task<void> changeCopy(QPointer<NotificationSettingsScreen> screen, std::shared_ptr<SellerCopySwitches> switches,
                             QString category, bool value) {
    const bool saved = co_await switches->change(category, value);
    if (!saved && screen) showSnackBar(screen, kNotificationSettingsConnectionError);
}

// Without a router around the widget the tap does nothing.
void pushBots(QWidget *from) {
    if (Router *router = Router::of(from)) router->push(kBots);
}

} // namespace

// A null container falls back to the application's own. If that is null as well, the page still
// gets its fixed parts but listens to nothing.
NotificationSettingsScreen::NotificationSettingsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("NotificationSettingsScreen"));
    // No QObject parent is passed, because the shared_ptr owns the notifier; a parent would delete
    // it a second time.
    m_switches = std::make_shared<SellerCopySwitches>(m_container);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(QStringLiteral("تنظیمات اعلان"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(std::move(bar)));
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    c->setSpacing(12);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(new ResponsiveContent(column, PageWidth::standard));
    layout->addWidget(area, 1);
    // The callbacks below capture this pointer and test it, so one that runs after the screen is
    // gone does nothing.
    QPointer<NotificationSettingsScreen> self(this);

    auto *banner = new GlassInfoBanner(
        QStringLiteral(
            "اعلان‌های پیامک و پیام‌رسان برای همه رویدادها به‌صورت "
            "خودکار ارسال "
            "می‌شوند و نیازی به تنظیم "
            "ندارند."),
        AppIcon::named(QStringLiteral("info_outline")), QColor::fromRgba(kNotificationSettingsNavy));
    banner->setObjectName(QStringLiteral("mandatoryBanner"));
    c->addWidget(banner);

    // Starts empty; renderPrice writes the whole sentence, with or without a price.
    m_smsSubtitle = new StyledText(QString(), kitTextStyle(12, 400, kitSecondaryTextColor()));
    m_smsSubtitle->setObjectName(QStringLiteral("smsChannelSubtitle"));
    c->addWidget(channelCard(QStringLiteral("sms"), kNotificationSettingsNavy, QStringLiteral("پیامک"), m_smsSubtitle,
                             badgeText(QStringLiteral("اجباری"), kNotificationSettingsNavy),
                             QStringLiteral("smsChannel")));

    // The role is read once, while the page is built, so a later change of role neither adds nor
    // removes this section on an open screen. m_copiesSlot is created only here and thereby marks
    // that the section exists.
    if (m_container && m_container->read(activeAccountIsSellerProvider)) {
        auto *section = new QWidget;
        auto *s = new QVBoxLayout(section);
        s->setContentsMargins(0, 0, 0, 0);
        s->addWidget(
            new StyledText(QStringLiteral("پیامک برای من هم بیاید؟"), kitTextStyle(14, 700, kitMainTextColor())));
        auto *note = new StyledText(
            QStringLiteral(
                "خاموش کردن هر مورد فقط پیامک شما را قطع می‌کند؛ مشتری "
                "همچنان "
                "پیامک می‌گیرد و هزینه همان یک "
                "پیامک از کیف‌پول شما کسر می‌شود."),
            kitTextStyle(12, 400, kitSecondaryTextColor()));
        note->setObjectName(QStringLiteral("sellerCopyNote"));
        note->setMaxLines(0);
        s->addWidget(note);
        m_copiesSlot = new QVBoxLayout;
        s->addLayout(m_copiesSlot);
        auto *card = new GlassCard(section, QMargins(14, 12, 14, 12), 18);
        card->setObjectName(QStringLiteral("sellerCopySection"));
        c->addWidget(card);
    }

    // Both pointers are kept because renderAccounts changes the subtitle's text and the badge's
    // colour.
    m_chatSubtitle = new StyledText(QString(), kitTextStyle(12, 400, kitSecondaryTextColor()));
    m_chatSubtitle->setObjectName(QStringLiteral("chatChannelSubtitle"));
    m_chatBadge = badgeText(QStringLiteral("اجباری"), kNotificationSettingsNavy);
    c->addWidget(channelCard(QStringLiteral("forum"), 0xFF2CA5E0, QStringLiteral("پیام‌رسان"), m_chatSubtitle,
                             m_chatBadge, QStringLiteral("chatChannel")));

    auto *header = new QHBoxLayout;
    header->addWidget(new StyledText(QStringLiteral("پیام‌رسان‌های متصل"),
                                     kitTextStyle(14, 700, kitMainTextColor())),
                      1);
    auto *manage = new TextActionButton(QStringLiteral("مدیریت"), AppIcon::named(QStringLiteral("settings")), 36);
    manage->setObjectName(QStringLiteral("manageBots"));
    connect(manage, &QAbstractButton::clicked, this, [self] {
        if (self) pushBots(self);
    });
    header->addWidget(manage);
    c->addLayout(header);
    m_accountsSlot = new QVBoxLayout;
    c->addLayout(m_accountsSlot);
    // Takes up the spare height, so the cards stay together at the top of a tall window.
    c->addStretch(1);

    // Covers each change of the switch states: the move at the tap, its end or return, and a new
    // map from the server.
    connect(m_switches.get(), &NotifierBase::changed, this, [self] {
        if (self) self->renderSwitches();
    });
    // The listeners are added last because the render methods write to the widgets and slots
    // created above. They ignore the value handed to them and read the provider through
    // m_container, which therefore must not be null.
    if (!m_container) return;
    m_container->listen(
        smsCostTomanProvider, this,
        [self](const AsyncValue<int> &) {
            if (self) self->renderPrice();
        },
        true);
    // Without the seller section there is no slot to fill, and renderCopies would use a null
    // layout.
    if (m_copiesSlot)
        m_container->listen(
            sellerSmsCopiesProvider, this,
            [self](const AsyncValue<QMap<QString, bool>> &) {
                if (self) self->renderCopies();
            },
            true);
    m_container->listen(
        botAccountsProvider, this,
        [self](const AsyncValue<QList<BotAccount>> &) {
            if (self) self->renderAccounts();
        },
        true);
}

NotificationSettingsScreen::~NotificationSettingsScreen() = default;

// A price below 1 counts as unknown, because fetchSmsCostToman gives 0 for any failure. The
// sentence then ends by saying that the cost comes from the wallet. The same wording stands while
// the price is loading or has failed.
void NotificationSettingsScreen::renderPrice() {
    const AsyncValue<int> price = m_container->read(smsCostTomanProvider);
    const bool known = price.hasValue() && !price.hasError() && !price.isLoading() && *price.value() >= 1;
    m_smsSubtitle->setText(
        QStringLiteral("با هر اعلان، پیامک ارسال می‌شود — ") +
        (known ? formatPriceCoinsFromToman(*price.value()) : QStringLiteral("از کیف‌پول")));
}

// Replaces the whole body of the slot with one of three: the switches, a retry row or a spinner. A
// value without an error is tested first and loading is not asked about, so a reload that still
// carries the old value keeps the switches on screen.
void NotificationSettingsScreen::renderCopies() {
    const AsyncValue<QMap<QString, bool>> copies = m_container->read(sellerSmsCopiesProvider);
    // The old body leaves the layout at once but is deleted later from the event loop, since it
    // may contain the very button whose click is still being handled.
    if (m_copiesBody) {
        m_copiesSlot->removeWidget(m_copiesBody);
        m_copiesBody->deleteLater();
    }
    QPointer<NotificationSettingsScreen> self(this);
    if (copies.hasValue() && !copies.hasError()) {
        // Must come before the switches are built: they take their position from the notifier's
        // state, which now holds the server's values except for switches that are busy.
        m_switches->follow(*copies.value());
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("copySwitches"));
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 4, 0, 0);
        for (const SellerSmsCopyCategory &category : seller_sms_copies::categories()) {
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->addWidget(new StyledText(category.title, kitTextStyle(13, 600, kitMainTextColor())));
            texts->addWidget(new StyledText(category.subtitle, kitTextStyle(11, 400, kitSecondaryTextColor())));
            row->addLayout(texts, 1);
            // A copy of the key, so that the callback does not depend on the loop's reference.
            const QString key = category.key;
            auto *toggle = new AppSwitch(
                m_switches->state().value(key).value,
                [self, key](bool on) {
                    if (!self) return;
                    // The switch callback cannot await, so the save runs detached. changeCopy gets
                    // its own shared_ptr to the notifier for the time it takes.
                    runDetached(changeCopy(self, self->m_switches, key, on), QStringLiteral("seller sms copy"));
                },
                category.title);
            // copySwitch finds the switch again by this name, so the prefix must be the same in
            // both places.
            toggle->setObjectName(QStringLiteral("copy-") + key);
            row->addWidget(toggle);
            l->addLayout(row);
        }
        m_copiesBody = box;
        // Each switch was built with its position only; this pass also disables the busy ones. It
        // needs m_copiesBody to be set already, because copySwitch searches inside it.
        renderSwitches();
    } else if (copies.hasError()) {
        // Invalidating the provider asks for the map again, and the listener then draws the
        // result.
        m_copiesBody = retryRow(QStringLiteral("copiesRetry"), [self] {
            if (self) self->m_container->invalidate(sellerSmsCopiesProvider);
        });
    } else {
        auto *spinner = new ProgressRing(kitMainTextColor(), 22);
        spinner->setObjectName(QStringLiteral("copiesLoading"));
        m_copiesBody = spinner;
    }
    m_copiesSlot->addWidget(m_copiesBody);
}

// Gives null when there is no body yet, and also for the spinner and the retry row, which contain
// no such switch.
AppSwitch *NotificationSettingsScreen::copySwitch(const QString &category) const {
    return m_copiesBody ? m_copiesBody->findChild<AppSwitch *>(QStringLiteral("copy-") + category) : nullptr;
}

// Categories without a switch on screen are skipped, so a change may end while the spinner is
// showing. Take a switch turned off whose save fails: it is first shown off and disabled, then on
// and enabled again.
void NotificationSettingsScreen::renderSwitches() {
    const QMap<QString, CopySwitchState> states = m_switches->state();
    for (auto it = states.begin(); it != states.end(); ++it)
        if (AppSwitch *toggle = copySwitch(it.key())) {
            toggle->setOn(it->value);
            toggle->setEnabled(!it->busy);
        }
}

// Only verified accounts count. With three accounts of which two are verified, the subtitle says
// two, the badge turns green and two rows are drawn.
void NotificationSettingsScreen::renderAccounts() {
    const AsyncValue<QList<BotAccount>> accounts = m_container->read(botAccountsProvider);
    QList<BotAccount> verified;
    if (accounts.hasValue() && !accounts.hasError())
        for (const BotAccount &a : *accounts.value())
            if (a.isVerified) verified.append(a);
    const qsizetype n = verified.size();
    m_chatSubtitle->setText(
        n == 0 ? QStringLiteral("هنوز پیام‌رسانی متصل نشده")
               : formatPersianInt(n) +
                     QStringLiteral(" پیام‌رسان متصل — اعلان‌ها ارسال می‌شوند"));
    m_chatBadge->setTextStyle(
        kitTextStyle(11, 700, QColor::fromRgba(n > 0 ? kNotificationSettingsGreen : kNotificationSettingsNavy)));

    // As in renderCopies, deletion waits for the event loop because a button inside the old body
    // may have led here.
    if (m_accountsBody) {
        m_accountsSlot->removeWidget(m_accountsBody);
        m_accountsBody->deleteLater();
    }
    QPointer<NotificationSettingsScreen> self(this);
    // The order of the tests matters: an error wins over any value, and loading comes before the
    // empty case, so the invitation to connect appears only once a finished answer holds no
    // verified account. Unlike the copy switches, a reload here shows the skeleton even when an
    // old value is still there.
    if (accounts.hasError()) {
        m_accountsBody = retryRow(QStringLiteral("accountsRetry"), [self] {
            if (self) self->m_container->invalidate(botAccountsProvider);
        });
    } else if (!accounts.hasValue() || accounts.isLoading()) {
        m_accountsBody = new SkeletonCardList(2, 52);
    } else if (verified.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("emptyPlatforms"));
        auto *l = new QVBoxLayout(box);
        l->addWidget(new IconView(AppIcon::named(QStringLiteral("link_off")), 36, kitSecondaryTextColor()), 0,
                     Qt::AlignHCenter);
        auto *text = new StyledText(QStringLiteral("هنوز به هیچ پیام‌رسانی متصل نشده‌اید.\nبا اتصال، "
                                                   "اعلان‌ها "
                                                   "از "
                                                   "طریق "
                                                   "پیام‌رسان هم ارسال می‌شوند."),
                                    kitTextStyle(13, 400, kitSecondaryTextColor()));
        text->setAlignment(Qt::AlignHCenter);
        l->addWidget(text);
        GlassFilledButton::Options connectButton;
        connectButton.label = QStringLiteral("اتصال پیام‌رسان");
        connectButton.icon = AppIcon::named(QStringLiteral("add_link"));
        connectButton.color = QColor::fromRgba(kNotificationSettingsNavy);
        connectButton.height = 48;
        connectButton.onTap = [self] {
            if (self) pushBots(self);
        };
        auto *button = new GlassFilledButton(std::move(connectButton));
        button->setObjectName(QStringLiteral("connectMessenger"));
        l->addWidget(button);
        m_accountsBody = box;
    } else {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("platformRows"));
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        // The check mark and the "connected" label are fixed texts, which holds because the list
        // was filtered to verified accounts above.
        for (const BotAccount &account : verified) {
            const MessengerPresentation p = MessengerPresentation::forId(account.messenger);
            auto *rowBody = new QWidget;
            auto *r = new QHBoxLayout(rowBody);
            r->setContentsMargins(0, 0, 0, 0);
            r->addWidget(new MessengerAvatar(p, 18, 22));
            auto *name = new StyledText(p.name, kitTextStyle(13, 600, kitMainTextColor()));
            name->setObjectName(QStringLiteral("platformName"));
            r->addWidget(name, 1);
            r->addWidget(new IconView(AppIcon::named(QStringLiteral("check_circle")), 18,
                                      QColor::fromRgba(kNotificationSettingsGreen)));
            r->addWidget(new StyledText(QStringLiteral("متصل"),
                                        kitTextStyle(12, 600, QColor::fromRgba(kNotificationSettingsGreen))));
            // The same green as the check mark, with alpha 0x0D, about 5% opaque.
            auto *row = new GlassCard(rowBody, QMargins(14, 10, 14, 10), 16, QColor::fromRgba(0x0D22C55E));
            row->setObjectName(QStringLiteral("platformRow"));
            l->addWidget(row);
        }
        m_accountsBody = box;
    }
    // Each branch above has set a new body, so the slot holds exactly one widget after every call.
    m_accountsSlot->addWidget(m_accountsBody);
}
