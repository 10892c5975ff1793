/*
 * Builds the widgets that lie around or over the routed pages: passing notices, the announcement
 * banner, the lost-work card and the blocking update or maintenance page. Apart from the notice
 * listener, each one derives what it should show from shared state, compares that with what it
 * shows now, and rebuilds its card when the two differ. The banner and the blocking page read the
 * same version information and split it by the announcement's blocking flag. The lost-work card
 * follows the signed-in account, the route and the recorded losses instead.
 */
#include "app/global_layers.h"

#include "app/app_redirect.h"
#include "app/app_router.h"
#include "core/account/account_events.h"
#include "core/account/account_manager.h"
#include "core/account/unsent_work_loss.h"
#include "core/async/detached.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_notice.h"
#include "core/settings/runtime_settings.h"
#include "core/utils/number_format.h"
#include "core/version/upgrade_url.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Gives the widget a layout without margins, so the child fills it exactly. The layout makes the
// child belong to the widget; a null child leaves the layout empty.
void wrap(QWidget *self, QWidget *child) {
    auto *layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

namespace T {
const QString maintenance = QStringLiteral("تعمیرات");
const QString warning = QStringLiteral("هشدار");
const QString notice = QStringLiteral("اطلاعیه");
// The trailing space matters: the time is appended straight after it.
const QString until = QStringLiteral("تا ");
const QString maintenanceTitle = QStringLiteral("تعمیرات سیستم");
const QString updateTitle = QStringLiteral("به‌روزرسانی الزامی");
const QString maintenanceMessage = QStringLiteral("سیستم موقتاً در دسترس نیست. لطفاً بعداً تلاش کنید.");
const QString updateMessage = QStringLiteral("نسخه جدید Tessaro منتشر شده است.\nبرای ادامه لطفاً برنامه را "
                                             "به‌روزرسانی کنید.");
// Appended to a finished message, so it brings its own blank line.
const QString newVersion = QStringLiteral("\n\nنسخهٔ جدید: ");
const QString support = QStringLiteral("پشتیبانی");
const QString updateDownload = QStringLiteral("به‌روزرسانی / دانلود");
} // namespace T

// The icon is a name for AppIcon::named. The colours are written 0xAARRGGBB, but a QColor made
// from a QRgb ignores the alpha byte, so a translucent tone could not be expressed here by
// changing the first two digits.
struct ToneLook {
    QString label;
    QString icon;
    QRgb background, text, accent, iconBackground;
};

// A notice leaves the switch and takes the final return, so the function has a result on every
// path. With no default label the compiler can warn when a new tone is left without a look.
ToneLook lookOf(GlobalAnnouncementBanner::Tone tone) {
    switch (tone) {
    case GlobalAnnouncementBanner::Tone::maintenance:
        return {T::maintenance, QStringLiteral("handyman"), 0xFF0F2748, 0xFFEAF2FF, 0xFF5B9DFF, 0xFF1A3A66};
    case GlobalAnnouncementBanner::Tone::warning:
        return {T::warning, QStringLiteral("warning_amber"), 0xFF3D2A08, 0xFFFFF4DF, 0xFFF5A524, 0xFF5A3D0C};
    case GlobalAnnouncementBanner::Tone::notice: break;
    }
    return {T::notice, QStringLiteral("campaign"), 0xFF0C2F24, 0xFFE3F8EF, 0xFF2ECC87, 0xFF164A3A};
}

// The label is made without a parent; the caller hands it to a layout, which gives it its owner.
// The line setting made here can be overridden afterwards, as the banner's end time does with a
// limit of one.
StyledText *text(const QString &value, qreal size, int weight, QColor color) {
    TextStyle style;
    style.fontSize = size;
    style.weight = weight;
    style.color = color;
    auto *t = new StyledText(value, style);
    t->setMaxLines(0);
    return t;
}

// A rounded box in one colour.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    // Only the rounded shape is filled, so the corners keep whatever lies beneath the box.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

} // namespace

RealtimeNoticeListener::RealtimeNoticeListener(ProviderContainer *container, QWidget *child, QWidget *parent)
    : QWidget(parent), m_container(container) {
    setObjectName(QStringLiteral("RealtimeNoticeListener"));
    wrap(this, child);
    // Without a container the child is still shown, but no notice ever arrives.
    if (m_container)
        m_container->listen(realtimeNoticeProvider, this,
                            [this](const std::optional<QString> &notice) { show(notice); });
}

void RealtimeNoticeListener::show(const std::optional<QString> &notice) {
    if (!notice || notice->trimmed().isEmpty()) return;
    showSnackBar(this, *notice);
    // Cleared on the next turn, not while the registry delivers this value, and only when no
    // newer notice has come meanwhile.
    QPointer<ProviderContainer> container(m_container);
    // A copy, because the reference belongs to the delivery in progress and the queued call runs
    // after it has ended.
    const QString shown = *notice;
    // With this widget as context, Qt drops the queued call if the widget is destroyed first; the
    // notice then stays in the registry.
    QMetaObject::invokeMethod(
        this,
        [container, shown] {
            // If A was shown and B arrived before this turn, the read gives B, which differs from
            // A, and B is kept. The delivery of B queues its own clearing.
            if (container && container->read(realtimeNoticeProvider) == shown)
                realtimeNoticeProvider.set(*container, std::nullopt);
        },
        Qt::QueuedConnection);
}

// ---- GlobalAnnouncementBanner ----

GlobalAnnouncementBanner::GlobalAnnouncementBanner(ProviderContainer *container, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GlobalAnnouncementBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Sets both the minimum and the maximum height to 0, so show() has to lift both before a card
    // can be seen.
    setFixedHeight(0);
    if (container)
        container->listen(
            appVersionInfoProvider, this, [this](const std::optional<AppVersionInfo> &info) { show(info); }, true);
}

// " Warning " gives the warning tone, while an unknown word such as "critical" falls back to a
// notice, so its announcement is still displayed.
GlobalAnnouncementBanner::Tone GlobalAnnouncementBanner::toneOf(const QString &severity) {
    const QString s = severity.trimmed().toLower();
    if (s == QStringLiteral("maintenance")) return Tone::maintenance;
    if (s == QStringLiteral("warning")) return Tone::warning;
    return Tone::notice;
}

// The result carries the hour and minute but no date. For example, "2024-05-01T18:30:00Z" on a
// device at UTC+03:30 becomes 22:00, whereas a time written without an offset is taken as local
// and keeps its hour.
QString GlobalAnnouncementBanner::endsHint(const QString &endsAt) {
    const QString trimmed = endsAt.trimmed();
    if (trimmed.isEmpty()) return {};
    QDateTime at = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    // The second format is tried only when the first cannot read the text; if both fail, the
    // banner shows no end time.
    if (!at.isValid()) at = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!at.isValid()) return {};
    return T::until + toPersianNumeral(at.toLocalTime().toString(QStringLiteral("HH:mm")));
}

void GlobalAnnouncementBanner::show(const std::optional<AppVersionInfo> &info) {
    std::optional<AppAnnouncement> next;
    // A blocking announcement is left to ForceUpdateOverlay, so the same message does not appear
    // in both places.
    if (info && info->announcement.active && !info->announcement.message.isEmpty() && !info->announcement.blockApp)
        next = info->announcement;
    // A version check that brings the same announcement again ends here, and the existing card
    // stays untouched.
    if (next == m_shown) return;
    m_shown = next;
    // Deleting the card also deletes everything inside it and takes it out of the layout. The
    // pointer is cleared at once because the branch without an announcement returns before a new
    // card is made.
    delete m_card;
    m_card = nullptr;
    if (!m_shown) {
        setFixedHeight(0);
        return;
    }
    const ToneLook look = lookOf(toneOf(m_shown->severity));
    m_card = new RoundedBox(QColor(look.background), 14, this);
    m_card->setObjectName(QStringLiteral("announcementCard"));
    auto *row = new QHBoxLayout(m_card);
    // No margin on the left, top or bottom lets the accent bar run along the card's full edge; the
    // text column brings its own vertical margins.
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(10);
    // The radius is half of the bar's width of 4, which rounds its ends fully.
    auto *accent = new RoundedBox(QColor(look.accent), 2);
    accent->setFixedWidth(4);
    KitAccessibility::setDecorative(accent);
    row->addWidget(accent);
    auto *iconBox = new RoundedBox(QColor(look.iconBackground), 10);
    iconBox->setFixedSize(36, 36);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(new IconView(AppIcon::named(look.icon), 20, QColor(look.accent)), 0, Qt::AlignCenter);
    KitAccessibility::setDecorative(iconBox);
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *pill = new QLabel(look.label);
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 8px; "
                                       "font-size: 11px; font-weight: 700; }")
                            .arg(QColor(look.text).name(), QColor(look.iconBackground).name()));
    head->addWidget(pill);
    const QString hint = endsHint(m_shown->endsAt);
    // Either the end time or an empty stretch takes the spare width, so the label pill keeps its
    // natural size in both cases.
    if (!hint.isEmpty()) {
        StyledText *ends = text(hint, 11, 400, QColor(look.text));
        ends->setMaxLines(1);
        ends->setElide(true);
        ends->setObjectName(QStringLiteral("announcementEnds"));
        head->addWidget(ends, 1);
    } else {
        head->addStretch(1);
    }
    column->addLayout(head);
    StyledText *message = text(m_shown->message, 13, 500, QColor(look.text));
    message->setObjectName(QStringLiteral("announcementMessage"));
    column->addWidget(message);
    row->addLayout(column, 1);
    layout()->setContentsMargins(12, 8, 12, 4);
    layout()->addWidget(m_card);
    // Undoes the fixed height of 0: with both limits released, the layout sizes the banner by its
    // message again.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // A child created after its parent is already on screen is not shown along with it.
    m_card->show();
}

void GlobalAnnouncementBanner::paintEvent(QPaintEvent *) {}

// ---- UnsentWorkLossNotice ----

namespace {

// The account a loss belongs to, as the account switcher names it: its name and role.
QString lostAccountTitle(const LocalAccount &account) {
    QString name = account.displayName.trimmed();
    if (isPlaceholderDisplayName(name))
        name = account.phoneLast4.isEmpty() ? S::placeholderUserName : S::accountByPhoneEnding(account.phoneLast4);
    return S::accountTitle(name, roleLabelForRole(account.role));
}

} // namespace

UnsentWorkLossNotice::UnsentWorkLossNotice(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UnsentWorkLossNotice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(0);
    // These three signals match the three inputs of refresh(): the recorded losses, the active
    // account and the current page. An input added there needs its own signal here, or the card
    // goes stale.
    connect(&UnsentWorkLoss::instance(), &UnsentWorkLoss::changed, this, &UnsentWorkLossNotice::refresh);
    connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, this, &UnsentWorkLossNotice::refresh);
    connect(&appRouter(), &Router::locationChanged, this, &UnsentWorkLossNotice::refresh);
    // Losses may have been recorded before this widget existed, and no signal would repeat them.
    refresh();
}

void UnsentWorkLossNotice::refresh() {
    const AccountManager &accounts = AccountManager::instance();
    // While the account manager is not open, nobody counts as signed in; a missing and an empty
    // account id are treated alike.
    const bool signedIn = accounts.isOpen() && !accounts.activeAccountId().value_or(QString()).isEmpty();
    // Only the path is compared: "/login?next=/home" is checked as "/login".
    const QString path = QUrl(appRouter().currentLocation()).path();
    QStringList lines;
    // An empty path means that no page is known yet, so nothing is shown.
    if (!signedIn && !path.isEmpty() && AppRedirect::isPublicPath(path))
        for (const UnsentWorkLossNote &note : UnsentWorkLoss::instance().notes())
            lines << S::unsentLostOnSessionEnd(note.lost.transactions, note.lost.requests,
                                               lostAccountTitle(note.account));
    const QString joined = lines.join(QLatin1Char('\n'));
    // The joined text serves as the card's identity. A changed count or account name changes the
    // text and rebuilds the card, while moving between two public pages leaves it alone.
    if (joined == m_shown) return;
    m_shown = joined;
    delete m_card;
    m_card = nullptr;
    if (m_shown.isEmpty()) {
        // The margins set for an earlier card stay in the layout, but the fixed height hides them.
        setFixedHeight(0);
        return;
    }
    const ToneLook look = lookOf(GlobalAnnouncementBanner::Tone::warning);
    m_card = new RoundedBox(QColor(look.background), 14, this);
    m_card->setObjectName(QStringLiteral("unsentLossCard"));
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(10);
    auto *accent = new RoundedBox(QColor(look.accent), 2);
    accent->setFixedWidth(4);
    KitAccessibility::setDecorative(accent);
    row->addWidget(accent);
    auto *icon = new IconView(AppIcon::named(look.icon), 20, QColor(look.accent));
    KitAccessibility::setDecorative(icon);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    for (const QString &line : lines) { // one account a line
        StyledText *message = text(line, 13, 500, QColor(look.text));
        message->setObjectName(QStringLiteral("unsentLossMessage"));
        column->addWidget(message);
    }
    row->addLayout(column, 1);
    auto *close = new CompactIconButton(AppIcon::named(QStringLiteral("close")), S::dismissUnsentLoss, 18,
                                        QColor(look.text), [] { UnsentWorkLoss::instance().dismiss(); });
    close->setObjectName(QStringLiteral("unsentLossDismiss"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    layout()->setContentsMargins(12, 8, 12, 4);
    layout()->addWidget(m_card);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_card->show();
}

// ---- ForceUpdateOverlay ----

std::optional<ForceUpdateOverlay::Content> ForceUpdateOverlay::contentFor(const std::optional<ForceUpdateGate> &gate,
                                                                          const std::optional<AppVersionInfo> &info) {
    // Three independent causes can raise the overlay: the gate, a blocking announcement and a
    // forced update. The version information may be absent, so each test on it checks that first.
    const bool blocked = info && info->announcement.active && info->announcement.blockApp;
    const bool forced = info && info->forceUpdate;
    if (!gate && !blocked && !forced) return std::nullopt;
    Content c;
    // The gate outranks a blocking announcement, because an update can be acted on: with both
    // present the page asks for the update. Without a gate, a blocking announcement outranks a
    // forced update and gives the maintenance page.
    c.maintenance = blocked && !gate;
    c.title = c.maintenance ? T::maintenanceTitle : T::updateTitle;
    const QString announced = info ? info->announcement.message.trimmed() : QString();
    if (gate)
        c.message = gate->message;
    else if (!announced.isEmpty())
        c.message = announced;
    else
        c.message = c.maintenance ? T::maintenanceMessage : T::updateMessage;
    QString latest;
    // Link and version come from the same source, so a gate's link is never paired with the
    // version number of an earlier check.
    if (gate) {
        c.upgradeUrl = gate->upgradeUrl;
        latest = gate->latestVersion;
    } else if (info) {
        c.upgradeUrl = info->upgradeUrl;
        latest = info->latestVersion;
    }
    // With a latest version of 1.4.0, an update message gains a blank line and the new version's
    // label and number. Maintenance has nothing to install, so its text stays as it is.
    if (!c.maintenance && !latest.isEmpty()) c.message += T::newVersion + toPersianNumeral(latest);
    // An address left here would also make refresh() see a change on a maintenance page that does
    // not show it.
    if (c.maintenance) c.upgradeUrl.clear();
    return c;
}

ForceUpdateOverlay::ForceUpdateOverlay(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container) {
    setObjectName(QStringLiteral("ForceUpdateOverlay"));
    // Lets the overlay itself hold the keyboard focus, which build() gives it.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (m_container) {
        // The content depends on both states together, so either change runs the same refresh,
        // which reads both anew.
        m_container->listen(appVersionInfoProvider, this, [this](const auto &) { refresh(); });
        m_container->listen(forceUpdateGateProvider, this, [this](const auto &) { refresh(); });
        // Covers a gate or version result that was already set before the overlay was created.
        refresh();
    }
}

// Needs a container; the constructor calls it, directly and through the listeners, only when there
// is one.
void ForceUpdateOverlay::refresh() {
    const auto next = contentFor(m_container->read(forceUpdateGateProvider), m_container->read(appVersionInfoProvider));
    // The title is not compared because it follows from the maintenance flag, and the version is
    // already part of the message. A field added to Content that can change by itself must be
    // added here too. Skipping equal content also keeps build() from taking the focus again.
    const bool same = next.has_value() == m_content.has_value() &&
                      (!next || (next->maintenance == m_content->maintenance && next->message == m_content->message &&
                                 next->upgradeUrl == m_content->upgradeUrl));
    if (same) return;
    m_content = next;
    build();
}

void ForceUpdateOverlay::build() {
    delete m_card;
    m_card = nullptr;
    // A widget holds only one layout, and Qt refuses a second one while the first is still set.
    delete layout();
    // Everything beneath is out of reach while the overlay shows.
    if (QWidget *host = parentWidget()) {
        // Covering the siblings stops the mouse but not the keyboard, so they are disabled as
        // well. The same loop enables them again when the content is gone, which is why it runs
        // before the early return. Children that are not widgets, such as layouts, fail the cast
        // and are passed over.
        for (QObject *child : host->children()) {
            auto *sibling = qobject_cast<QWidget *>(child);
            if (sibling && sibling != this) sibling->setEnabled(!m_content);
        }
    }
    if (!m_content) {
        hide();
        return;
    }
    // An update borrows the colours of the warning tone, but its icon is chosen separately below.
    const ToneLook look = lookOf(m_content->maintenance ? GlobalAnnouncementBanner::Tone::maintenance
                                                        : GlobalAnnouncementBanner::Tone::warning);
    auto *outer = new QVBoxLayout(this);
    m_card = new RoundedBox(QColor(0xFF151D2E), 20, this);
    m_card->setObjectName(QStringLiteral("forceUpdateCard"));
    m_card->setMaximumWidth(420);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(12);
    // A radius of 32 on a box of 64 by 64 makes a circle.
    auto *badge = new RoundedBox(QColor(look.iconBackground), 32);
    badge->setFixedSize(64, 64);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IconView(AppIcon::named(m_content->maintenance ? QStringLiteral("handyman")
                                                                              : QStringLiteral("system_update")),
                                        32, QColor(look.accent)),
                           0, Qt::AlignCenter);
    KitAccessibility::setDecorative(badge);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    StyledText *title = text(m_content->title, 20, 800, Qt::white);
    title->setObjectName(QStringLiteral("forceUpdateTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    StyledText *message = text(m_content->message, 14, 400, QColor(255, 255, 255, 210));
    message->setObjectName(QStringLiteral("forceUpdateMessage"));
    message->setAlignment(Qt::AlignHCenter);
    column->addWidget(message);
    StyledText *support = text(T::support, 11, 400, QColor(255, 255, 255, 150));
    support->setAlignment(Qt::AlignHCenter);
    column->addWidget(support);
    // The link target is only a marker: the label is not told to open links itself, so a click
    // emits linkActivated and the handler below opens the real address.
    auto *site = new QLabel(QStringLiteral("<a href=\"site\" style=\"color:%1; text-decoration:underline;\">%2</a>")
                                .arg(QColor(look.accent).name(), runtime_settings::kSupportSiteDomain));
    site->setTextFormat(Qt::RichText);
    site->setObjectName(QStringLiteral("forceUpdateSite"));
    site->setAlignment(Qt::AlignCenter);
    // Gives assistive technology the plain domain instead of the markup.
    site->setAccessibleName(runtime_settings::kSupportSiteDomain);
    connect(site, &QLabel::linkActivated, this,
            [] { runDetached(openExternalUrl(runtime_settings::supportSiteUrl()), QStringLiteral("support link")); });
    column->addWidget(site);
    if (!m_content->maintenance && !m_content->upgradeUrl.trimmed().isEmpty()) {
        // The handler keeps its own copy, independent of later changes to m_content.
        const QString url = m_content->upgradeUrl;
        AppButton::Options options;
        options.label = T::updateDownload;
        options.onPressed = [url] { runDetached(openUpgradeUrl(url), QStringLiteral("upgrade link")); };
        auto *button = new AppButton(options);
        button->setObjectName(QStringLiteral("forceUpdateButton"));
        column->addSpacing(4);
        column->addWidget(button);
    }
    // The equal stretches above and below keep the card centred vertically.
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();
    show();
    // Places the overlay above siblings that were created or raised after it.
    raise();
    // Must come before setFocus(), since a disabled widget does not accept the focus.
    setEnabled(true);
    setFocus();
}

// An opaque fill over the whole area, so the page beneath cannot be read around the card.
void ForceUpdateOverlay::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), QColor(0xFF0B1220)); }
