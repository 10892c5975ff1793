/*
 * Runs three user actions as coroutines: a manual version check, sharing an install link, and a
 * dialog of mobile download links. The public functions turn their raw pointers into QPointers on
 * entry, so a view or container destroyed during a co_await reads as null afterwards and the
 * coroutine stops. Dialog buttons answer by closing their route with a value, which the awaiting
 * coroutine receives. The download dialog works in a cycle: load() marks it as loading and starts
 * a fetch, the fetch writes its outcome into the fields, and showState() rebuilds the body from
 * them.
 */
#include "shared/widgets/app_update_actions.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/device/share_sheet.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/settings/runtime_settings.h"
#include "core/version/app_version_service.h"
#include "core/version/upgrade_url.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/share_origin_rect.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/update_texts.h"

#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Fully opaque ARGB red, shared by the failed-load message and the one shown when no mobile link
// exists.
constexpr QRgb kAppUpdateActionsErrorRed = 0xFFE74C3C;

// `key` becomes the object name, by which the dialog constructor finds its close button again.
// Callers whose handler needs the button's own pointer pass an empty `onPressed` and set it once
// the button exists.
AppButton *dialogAction(const QString &label, const QString &key, AppButtonVariant variant,
                        std::function<void()> onPressed) {
    auto *button = new AppButton({.label = label,
                                  .tooltip = std::nullopt,
                                  .onPressed = std::move(onPressed),
                                  .variant = variant,
                                  .loading = false,
                                  .icon = std::nullopt});
    button->setObjectName(key);
    return button;
}

// Without a host the message is dropped, so callers can pass a QPointer whose window has since
// closed.
void showTimedSnackBar(OverlayHost *host, const QString &message, std::chrono::milliseconds duration = 4000ms) {
    if (!host) return;
    SnackBarData data;
    data.message = message;
    data.duration = duration;
    host->showSnackBar(data);
}

// Does nothing when `body` stands in no modal route.
void appUpdateActionsCloseRouteOf(QWidget *body, const QVariant &result = {}) {
    if (GlassModalRoute *route = GlassModalRoute::of(body)) route->close(result);
}

QWidget *updateDialog(bool forced, const QString &latestVersion) {
    // The actions close the route of the dialog they stand in.
    QList<QWidget *> actions;
    // A forced update gets no later button, leaving the accepting one as the only action handed to
    // the dialog.
    if (!forced) {
        AppButton *later = dialogAction(UpdateTexts::later, QStringLiteral("laterButton"), AppButtonVariant::text, {});
        later->setOnPressed([later] { appUpdateActionsCloseRouteOf(later, false); });
        actions << later;
    }
    AppButton *update =
        dialogAction(UpdateTexts::update, QStringLiteral("updateButton"), AppButtonVariant::primary, {});
    update->setOnPressed([update] { appUpdateActionsCloseRouteOf(update, true); });
    actions << update;
    auto *dialog =
        new GlassAlertDialog(forced ? UpdateTexts::forcedTitle : UpdateTexts::offeredTitle,
                             forced ? S::forceUpdateBody(latestVersion) : S::softUpdateBody(latestVersion), actions);
    dialog->setObjectName(QStringLiteral("appUpdateDialog"));
    return dialog;
}

// The QPointers are taken by value so they live in the coroutine frame across each suspension.
QCoro::Task<void> runUpdateCheck(QPointer<QWidget> context, QPointer<ProviderContainer> container) {
    if (!context || !container) co_return;
    // Looked up before the first suspension, while `context` is known to exist; it turns null by
    // itself if the host goes away during the check.
    QPointer<OverlayHost> host = OverlayHost::of(context);
    AppVersionService service(AccountWork::ofActive().client(*container));
    const std::optional<AppVersionInfo> info = co_await service.check();
    if (!context || !container) co_return;
    if (!info) {
        showTimedSnackBar(host, UpdateTexts::checkFailed);
        co_return;
    }
    // Stored ahead of the up-to-date test, so listeners of the provider get the result whether or
    // not there is an update.
    appVersionInfoProvider.set(*container, info);
    if (!info->forceUpdate && !info->softUpdate) {
        SnackBarData data;
        data.message = UpdateTexts::upToDate(runtime_settings::appVersion());
        if (host) host->showSnackBar(data);
        co_return;
    }
    // Trimming makes a link of blanks only count as missing in the isEmpty() test below.
    const QString upgradeUrl = info->upgradeUrl.trimmed();
    GlassDialogOptions options;
    options.maxWidth = 360;
    const std::optional<bool> accepted =
        co_await showGlassDialog<bool>(context, updateDialog(info->forceUpdate, info->latestVersion), options);
    // A dialog closed without a value counts as declined, the same as the later button's false.
    if (!accepted.value_or(false)) co_return;
    if (upgradeUrl.isEmpty()) {
        if (context) showTimedSnackBar(host, UpdateTexts::noUpgradeLink);
        co_return;
    }
    co_await openUpgradeUrl(upgradeUrl);
}

// One try spans the fetch, the choice of link and the share sheet, so a failure in any of them
// ends in the same message. The early co_returns inside it leave without that message.
QCoro::Task<void> runShare(QPointer<QWidget> context, QPointer<ProviderContainer> container) {
    if (!context || !container) co_return;
    QPointer<OverlayHost> host = OverlayHost::of(context);
    bool failed = false;
    try {
        AppDownloadsApi api(AccountWork::ofActive().client(*container));
        const QList<AppDownloadLink> links = co_await api.fetch();
        const std::optional<QString> url = resolveShareUrl(links);
        // The fetch may have outlived the view, and the share origin below is computed from it.
        if (!context) co_return;
        if (!url || url->isEmpty()) {
            showTimedSnackBar(host, UpdateTexts::storeLinkMissing);
            co_return;
        }
        ShareRequest request;
        // The link goes on a line of its own after the invitation.
        request.text = UpdateTexts::installInvitation + u'\n' + *url;
        request.subject = UpdateTexts::shareSubject;
        request.origin = shareOriginRect(context);
        co_await ShareSheet::share(std::move(request));
    } catch (...) {
        failed = true;
    }
    if (failed && context) showTimedSnackBar(host, UpdateTexts::shareFailed);
}

// Builds the fixed intro and, below it, an empty container named "downloadState". showState()
// refills only that container and casts its layout to QVBoxLayout, so both the name and the layout
// type must stay as they are here.
QWidget *downloadDialogBody() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(GlassAlertDialog::contentText(UpdateTexts::mobileAppIntro));
    auto *state = new QWidget(body);
    state->setObjectName(QStringLiteral("downloadState"));
    auto *stateColumn = new QVBoxLayout(state);
    stateColumn->setContentsMargins(0, 0, 0, 0);
    stateColumn->setSpacing(10);
    column->addWidget(state);
    return body;
}

QCoro::Task<void> openDownloadDialog(QPointer<QWidget> context, QPointer<ProviderContainer> container) {
    if (!context || !container) co_return;
    GlassDialogOptions options;
    options.maxWidth = 420;
    // The dialog keeps this client, so a retry uses the one that was active when the dialog
    // opened.
    co_await showGlassDialog(context, new MobileDownloadDialog(AccountWork::ofActive().client(*container)), options);
}

} // namespace

QCoro::Task<void> checkForAppUpdate(QWidget *context, ProviderContainer *container) {
    return runUpdateCheck(context, container);
}

QCoro::Task<void> shareAppInstallLink(QWidget *context, ProviderContainer *container) {
    return runShare(context, container);
}

QCoro::Task<void> showMobileAppDownloadSheet(QWidget *context, ProviderContainer *container) {
    return openDownloadDialog(context, container);
}

// Delegates so that the body has a name: the private constructor must both hand it to the base
// class and search it for the state container.
MobileDownloadDialog::MobileDownloadDialog(std::shared_ptr<HttpClient> dio, QWidget *parent)
    : MobileDownloadDialog(std::move(dio), downloadDialogBody(), parent) {}

MobileDownloadDialog::MobileDownloadDialog(std::shared_ptr<HttpClient> dio, QWidget *body, QWidget *parent)
    : GlassAlertDialog(GlassAlertDialog::titleText(UpdateTexts::mobileAppTitle), body,
                       {dialogAction(UpdateTexts::close, QStringLiteral("closeButton"), AppButtonVariant::text, {})},
                       parent),
      m_dio(std::move(dio)), m_state(body->findChild<QWidget *>(QStringLiteral("downloadState"))) {
    setObjectName(QStringLiteral("mobileDownloadDialog"));
    // The lookup result is used untested, so the name must match the one given to the button in
    // the initialiser list.
    findChild<AppButton *>(QStringLiteral("closeButton"))->setOnPressed([this] { appUpdateActionsCloseRouteOf(this); });
    // Shows the progress state and starts the fetch at once; the bodyChanged of this first pass is
    // emitted before the creator of the dialog can connect to it.
    load();
}

void MobileDownloadDialog::load() {
    m_loading = true;
    m_failed = false;
    showState();
    // Each load takes a new generation number. If load 1 is still running when load 2 starts, its
    // reply finds 1 != 2 in loadInto() and is thrown away.
    runDetached(loadInto(this, m_dio, ++m_generation), QStringLiteral("download links"));
}

// Static and given a weak `self`, because the fetch can outlast the dialog; `this` must not be
// relied on after the co_await. The shared `dio` parameter keeps the client alive meanwhile.
QCoro::Task<void> MobileDownloadDialog::loadInto(QPointer<MobileDownloadDialog> self, std::shared_ptr<HttpClient> dio,
                                                 int generation) {
    AppDownloadsApi api(dio);
    QList<AppDownloadLink> links;
    bool failed = false;
    try {
        links = co_await api.fetch();
    } catch (...) {
        failed = true;
    }
    // Nothing is written when the dialog is gone or a newer load has taken over.
    if (!self || self->m_generation != generation) co_return;
    self->m_loading = false;
    self->m_failed = failed;
    // After a failure `links` is still empty, so entries from an earlier load do not linger.
    self->m_links = links;
    self->showState();
}

QCoro::Task<void> MobileDownloadDialog::openAndClose(QPointer<MobileDownloadDialog> self, QString url) {
    co_await openExternalUrl(url);
    // The link is opened first and the dialog may be destroyed while that is awaited, hence the
    // test.
    if (self) appUpdateActionsCloseRouteOf(self);
}

void MobileDownloadDialog::showState() {
    auto *column = static_cast<QVBoxLayout *>(m_state->layout());
    // takeAt() gives up ownership of the item but not of its widget, which remains a child of the
    // container, so each is deleted separately. The widget needs deleteLater(): a retry reaches
    // this loop from inside the retry button's own handler.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const QColor red = QColor::fromRgba(kAppUpdateActionsErrorRed);
    if (m_loading) {
        auto *spinner = new GlassSpinner(QColor::fromRgba(AppPalette::primary));
        spinner->setObjectName(QStringLiteral("downloadProgress"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_failed) {
        auto *message = GlassAlertDialog::contentText(UpdateTexts::downloadLinksFailed, red);
        message->setObjectName(QStringLiteral("downloadError"));
        column->addWidget(message);
        column->addWidget(dialogAction(UpdateTexts::retry, QStringLiteral("retryButton"), AppButtonVariant::text,
                                       [this] { load(); }));
    } else {
        // Counts buttons rather than entries, so a list holding only other platforms ends in the
        // same message as an empty list.
        int shown = 0;
        for (const AppDownloadLink &link : std::as_const(m_links)) {
            const bool android = link.platform == QLatin1String("android");
            if (!android && link.platform != QLatin1String("ios")) continue;
            const QString url = link.preferredUrl().value_or(QString());
            QPointer<MobileDownloadDialog> self(this);
            auto *button = new AppButton(
                {.label = android ? UpdateTexts::downloadAndroid : UpdateTexts::downloadIos,
                 .tooltip = std::nullopt,
                 .onPressed = [self, url] { runDetached(openAndClose(self, url), QStringLiteral("download link")); },
                 .variant = AppButtonVariant::outline,
                 .loading = false,
                 .icon = AppIcon::named(android ? QStringLiteral("android") : QStringLiteral("phone_iphone"))});
            button->setObjectName(android ? QStringLiteral("androidDownload") : QStringLiteral("iosDownload"));
            column->addWidget(button);
            ++shown;
        }
        if (shown == 0) {
            auto *message = GlassAlertDialog::contentText(UpdateTexts::noMobileLink, red);
            message->setObjectName(QStringLiteral("downloadError"));
            column->addWidget(message);
        }
    }
    Q_EMIT bodyChanged();
}
