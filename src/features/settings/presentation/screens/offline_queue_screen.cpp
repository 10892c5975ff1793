/*
 * Shows the offline queue as a page that is redrawn from two sources: the queue's provider and the
 * page notifier's syncing state. Both end in follow, which remembers the last value and builds a
 * new body for an error, for loading, for an empty queue or for a list of tiles. The bar's action
 * is drawn apart from the body, as a button or as a ring while a sync runs. Sync, retry and cancel
 * run as detached coroutines that hold the page through a QPointer, because the page can be closed
 * while they wait. Both slot layouts have to exist before the first drawing, so the constructor
 * builds the frame first and subscribes afterwards.
 */
#include "features/settings/presentation/screens/offline_queue_screen.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/settings/presentation/offline_queue_texts.h"
#include "features/settings/presentation/providers/offline_queue_page.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>

namespace {

constexpr QRgb kOfflineQueueDanger = 0xFFE74C3C;
// The one status this page treats specially. Whatever else a queued action's status says, its tile
// reads as waiting and gets no retry button.
const QString kFailed = QStringLiteral("failed_permanent");

// Wraps content for scrolling. The returned area has no parent yet but owns the wrapped content,
// so the caller must put it into a layout, as showBody does.
QScrollArea *scrollOf(QWidget *content, const QString &name) {
    auto *area = new QScrollArea;
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(new ResponsiveContent(content, PageWidth::standard));
    return area;
}

// A box 40 % of the window's height with `children` centred in a column.
QWidget *centredBox(QWidget *page, const QList<QWidget *> &children, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    // The children arrive without a parent; the layout hands them to the box, so they are deleted
    // together with it. Each one is followed by a gap of 12, the last one too.
    for (QWidget *c : children) {
        l->addWidget(c, 0, Qt::AlignHCenter);
        l->addSpacing(12);
    }
    l->addStretch(1);
    // The height is read once, while the body is built, and does not follow later resizes. A
    // window 800 high gives a minimum of 320; the fallback of 600 gives 240.
    const QWidget *window = page->window();
    box->setMinimumHeight(int((window ? window->height() : 600) * 0.4));
    return box;
}

// Finishes as soon as the provider is invalidated and does not wait for the new list, which
// reaches the page through the listener set up in the constructor. The QPointer is taken by value
// so that a container that has been destroyed is noticed and skipped.
QCoro::Task<void> refreshQueue(QPointer<ProviderContainer> container) {
    if (container) container->invalidate(offlineQueueListProvider);
    co_return;
}

} // namespace

// A null container means the application's own. m_container is declared before m_page and so is
// set first, which the notifier's construction relies on. The notifier is a child of the page and
// goes away with it.
OfflineQueueScreen::OfflineQueueScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_page(new OfflineQueuePageNotifier(m_container, this)) {
    setObjectName(QStringLiteral("OfflineQueueScreen"));
    auto *actions = new QWidget;
    m_actionSlot = new QVBoxLayout(actions);
    m_actionSlot->setContentsMargins(0, 0, 8, 0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(OfflineQueueTexts::title);
    bar.leading = new AppBackButton();
    bar.actions = {actions};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));
    auto *body = new QWidget;
    m_bodySlot = new QVBoxLayout(body);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);

    // The notifier's state affects the body as well as the bar: the empty page's button is
    // disabled during a sync. The queue itself has not changed here, so the body is rebuilt from
    // the remembered value.
    connect(m_page, &NotifierBase::changed, this, [this] {
        renderBar();
        follow(m_value);
    });
    connect(m_page, &OfflineQueuePageNotifier::syncFinished, this,
            [this](const QString &message) { showSnackBar(this, message); });
    renderBar();
    if (m_container) {
        m_container->listen(
            offlineQueueListProvider, this, [this](const AsyncValue<QList<QueuedAction>> &value) { follow(value); },
            true);
    } else {
        // Without a container there is no provider to follow. m_value starts as loading, so the
        // body is the skeleton.
        follow(m_value);
    }
}

void OfflineQueueScreen::syncNow() {
    QPointer<OfflineQueueScreen> self(this);
    QCoro::Task<QString> sync = m_page->runFullSync();
    // The coroutine lambda takes the page and the task as parameters and captures nothing.
    // Parameters move into the coroutine's frame, while captures would stay in the temporary
    // lambda object, which is gone once this statement ends and before the sync has finished.
    runDetached(
        [](QPointer<OfflineQueueScreen> page, QCoro::Task<QString> task) -> QCoro::Task<void> {
            const QString message = co_await std::move(task);
            // The page may have been closed while the sync ran, and an empty message means there
            // is nothing to tell the user.
            if (page && !message.isEmpty()) showSnackBar(page, message);
        }(self, std::move(sync)),
        QStringLiteral("offline queue sync"));
}

// Swaps the bar's action for one that fits the current state. The old widget is removed with
// deleteLater, since it may be the very button whose click started the sync and is still being
// handled.
void OfflineQueueScreen::renderBar() {
    if (m_action) {
        m_actionSlot->removeWidget(m_action);
        m_action->deleteLater();
    }
    QWidget *action = nullptr;
    // The ring takes the button's place rather than standing beside it, so the bar offers no
    // second sync while one is running.
    if (m_page->state().syncing) {
        action = new ProgressRing(QColor::fromRgba(AppPalette::primary), 18);
        action->setObjectName(QStringLiteral("queueSyncing"));
    } else {
        auto *button = new CompactIconButton(AppIcon::named(QStringLiteral("sync_rounded")), OfflineQueueTexts::syncNow,
                                             22, kitMainTextColor(), [this] { syncNow(); });
        button->setObjectName(QStringLiteral("queueSync"));
        action = button;
    }
    m_action = action;
    m_actionSlot->addWidget(action);
}

// Replaces the body and takes over the new widget through the slot's layout. The old body lives on
// until the event loop gets to deleteLater, so it is hidden at once; otherwise it could stay on
// screen next to its successor.
void OfflineQueueScreen::showBody(QWidget *body) {
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_bodySlot->addWidget(body, 1);
}

// Remembers the value and rebuilds the whole body from it. The order of the tests matters: an
// error wins even if an older list is still held, and the skeleton appears only when there is
// neither an error nor a list. As nothing is reused, the scroll position and opened payloads start
// afresh after each call.
void OfflineQueueScreen::follow(const AsyncValue<QList<QueuedAction>> &value) {
    m_value = value;
    if (value.hasError()) {
        auto *text = new StyledText(userFacingErrorMessage(value.error()), kitTextStyle(14, 400, kitMainTextColor()));
        text->setMaxLines(0);
        auto *column = new QWidget;
        auto *c = new QVBoxLayout(column);
        c->addWidget(centredBox(this, {text}, QStringLiteral("queueError")));
        c->addStretch(1);
        QScrollArea *area = scrollOf(column, QStringLiteral("queueList"));
        // The error page can be pulled as well, which gives the user a way to load the queue
        // again. The lambda copies the QPointer and not the page, so it does not depend on the
        // page's lifetime.
        new PullToRefresh(area, this, [container = m_container] { return refreshQueue(container); });
        showBody(area);
        return;
    }
    if (!value.hasValue()) {
        auto *skeleton = new SkeletonCardList(4, 120);
        skeleton->setObjectName(QStringLiteral("queueLoading"));
        showBody(skeleton);
        return;
    }
    const QList<QueuedAction> &items = *value.value();
    const bool syncing = m_page->state().syncing;
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    c->setSpacing(12);
    if (items.isEmpty()) {
        auto *text =
            new StyledText(OfflineQueueTexts::empty, kitTextStyle(14, 400, TessaroThemeColors::light().textSecondary));
        text->setObjectName(QStringLiteral("queueEmptyText"));
        auto *button = new AppButton({.label = OfflineQueueTexts::syncNow,
                                      .tooltip = std::nullopt,
                                      .onPressed = [this] { syncNow(); },
                                      .variant = AppButtonVariant::primary,
                                      .loading = false,
                                      .icon = AppIcon::named(QStringLiteral("sync"))});
        button->setObjectName(QStringLiteral("queueEmptySync"));
        // A sync already running blocks a second one from here too. The button comes back when the
        // notifier reports its next change, because that rebuilds the body.
        button->setEnabled(!syncing);
        button->setFixedWidth(220);
        c->addWidget(centredBox(this, {text, button}, QStringLiteral("queueEmpty")));
    } else {
        // One failed entry is enough to offer the button: with three waiting and one failed it
        // appears, with four waiting it does not.
        const bool anyFailed =
            std::any_of(items.begin(), items.end(), [](const QueuedAction &a) { return a.status == kFailed; });
        if (anyFailed) {
            QPointer<OfflineQueueScreen> self(this);
            auto *retryAll = new AppButton({.label = OfflineQueueTexts::retryAll,
                                            .tooltip = std::nullopt,
                                            .onPressed =
                                                [self] {
                                                    // The click only starts the work. The page is
                                                    // checked here, again inside the coroutine and once
                                                    // more after the await, since it can disappear at
                                                    // the wait.
                                                    if (!self) return;
                                                    runDetached(
                                                        [](QPointer<OfflineQueueScreen> page) -> QCoro::Task<void> {
                                                            if (!page) co_return;
                                                            const QString message =
                                                                co_await page->m_page->retryAllFailed();
                                                            if (page && !message.isEmpty()) showSnackBar(page, message);
                                                        }(self),
                                                        QStringLiteral("offline queue retry"));
                                                },
                                            .variant = AppButtonVariant::outline,
                                            .loading = false,
                                            .icon = AppIcon::named(QStringLiteral("refresh_rounded"))});
            retryAll->setObjectName(QStringLiteral("queueRetryAll"));
            c->addWidget(retryAll);
        }
        for (const QueuedAction &action : items) c->addWidget(tile(action));
    }
    // The stretch takes up the spare height, so a short list stays at the top and the tiles are
    // not pulled apart.
    c->addStretch(1);
    QScrollArea *area = scrollOf(column, QStringLiteral("queueList"));
    new PullToRefresh(area, this, [container = m_container] { return refreshQueue(container); });
    showBody(area);
}

// Builds one card from a snapshot of the action and returns it without a parent, for the caller's
// layout to adopt. A card is not updated later; a change in the queue makes follow build new ones.
// Whether the action failed decides the icon, the colours, the status text and the retry button.
QWidget *OfflineQueueScreen::tile(const QueuedAction &action) {
    const bool failed = action.status == kFailed;
    const TessaroThemeColors colors = TessaroThemeColors::light();
    auto *box = new QWidget;
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(
        new IconView(AppIcon::named(failed ? QStringLiteral("error_outline") : QStringLiteral("cloud_upload")), 22,
                     QColor::fromRgba(failed ? kOfflineQueueDanger : AppPalette::primary)));
    auto *type = new StyledText(queuedActionTypeLabel(action.type), kitTextStyle(14, 700, kitMainTextColor()));
    head->addWidget(type, 1);
    StyledText *status = nullptr;
    if (failed) {
        status =
            new StyledText(OfflineQueueTexts::failed, kitTextStyle(12, 700, QColor::fromRgba(kOfflineQueueDanger)));
    } else {
        status = new StyledText(OfflineQueueTexts::waiting, kitTextStyle(12, 400, colors.textSecondary));
    }
    status->setObjectName(QStringLiteral("queueStatus"));
    head->addWidget(status);
    c->addLayout(head);

    auto *endpoint = new StyledText(action.endpoint, kitTextStyle(12, 400, colors.textSecondary));
    endpoint->setMaxLines(2);
    c->addWidget(endpoint);
    // The stored time is turned into local time before it is formatted, so the user sees their own
    // clock. The pattern pads with zeros and uses 24 hours, as in 2024/03/05 14:07, and the digits
    // are converted last.
    const QString when = toPersianNumeral(action.createdAt.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    c->addWidget(
        new StyledText(action.method + QStringLiteral(" · ") + when, kitTextStyle(12, 400, colors.textSecondary)));

    QLabel *details = plainLabel(QString::fromUtf8(QJsonDocument(action.payload).toJson(QJsonDocument::Indented)));
    details->setObjectName(QStringLiteral("queuePayload"));
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A fixed-width font keeps the JSON's indentation aligned, and the explicit direction keeps it
    // reading left to right even where the page runs right to left.
    details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    details->setLayoutDirection(Qt::LeftToRight);
    details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    details->setWordWrap(true);
    // Hidden explicitly, so the payload stays closed when the card is shown and opens only through
    // the toggle.
    details->hide();
    auto *toggle = new TextActionButton(OfflineQueueTexts::details, AppIcon::named(QStringLiteral("expand_more")), 36);
    toggle->setObjectName(QStringLiteral("queueDetails"));
    // The label is the connection's context object, so the handler is disconnected once the label
    // is destroyed and the captured pointer is not used after that.
    connect(toggle, &QAbstractButton::clicked, details, [details] { details->setVisible(!details->isVisible()); });
    c->addWidget(toggle, 0, Qt::AlignLeading);
    c->addWidget(details);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPointer<OfflineQueueScreen> self(this);
    // The id is copied because the handlers run long after this call, when the list entry behind
    // the reference may be gone.
    const qint64 id = action.id;
    if (failed) {
        auto *retry = new TextActionButton(OfflineQueueTexts::retry, std::nullopt, 36);
        retry->setObjectName(QStringLiteral("queueRetry"));
        connect(retry, &QAbstractButton::clicked, this, [self, id] {
            if (self) runDetached(self->m_page->retry(id), QStringLiteral("offline queue retry"));
        });
        buttons->addWidget(retry);
    }
    auto *cancel = new TextActionButton(OfflineQueueTexts::cancel, std::nullopt, 36);
    cancel->setObjectName(QStringLiteral("queueCancel"));
    connect(cancel, &QAbstractButton::clicked, this, [self, id] {
        if (self) self->cancelAction(id);
    });
    buttons->addWidget(cancel);
    c->addLayout(buttons);

    auto *card = new GlassMaterialCard(box, GlassMaterialCard::Options{.margin = std::nullopt,
                                                                       .padding = QMargins(16, 14, 16, 10),
                                                                       .radius = 20,
                                                                       .onTap = {},
                                                                       .tint = std::nullopt,
                                                                       .shape = std::nullopt});
    card->setObjectName(QStringLiteral("queueTile"));
    // Ties the card to its queue entry, since the object name is the same for every tile.
    card->setProperty("actionId", id);
    return card;
}

// Asks first and drops the request only after a yes. The page and the id are passed as parameters,
// so they live in the coroutine's frame while the dialog is open.
void OfflineQueueScreen::cancelAction(qint64 id) {
    runDetached(
        [](QPointer<OfflineQueueScreen> self, qint64 actionId) -> QCoro::Task<void> {
            if (!self) co_return;
            GlassConfirmOptions options{.title = OfflineQueueTexts::cancelTitle,
                                        .message = OfflineQueueTexts::cancelMessage,
                                        .cancelLabel = OfflineQueueTexts::dismiss,
                                        .confirmLabel = OfflineQueueTexts::cancel,
                                        .tone = GlassButtonTone::danger,
                                        .confirmColor = QColor::fromRgba(kOfflineQueueDanger),
                                        .cancelName = QStringLiteral("cancelDismiss"),
                                        .confirmName = QStringLiteral("cancelConfirm")};
            const bool confirmed = co_await showGlassConfirm(self, std::move(options));
            // The page can be closed while the dialog waits, so the confirmation alone is not
            // enough to go on to the notifier.
            if (!confirmed || !self) co_return;
            co_await self->m_page->cancel(actionId);
        }(QPointer(this), id),
        QStringLiteral("offline queue cancel"));
}
