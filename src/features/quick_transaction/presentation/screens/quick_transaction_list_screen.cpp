/*
 * Shows quick records and folders as one scrolling list, with breadcrumb, header actions, an
 * organize mode and a floating add button. The data sits in a shared notifier: user actions are
 * passed to it, and its changed signal leads to render(), which redraws only when the visible
 * state differs. The form opens as a second page in the same stack, and closing it reloads the
 * list. Actions that first ask in a dialog run as static coroutines, which test a guarded pointer
 * after the dialog and then hold their own reference to the notifier.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"

#include "core/async/detached.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/widgets/quick_reminder_sheet.h"
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/reorderable_list.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

StyledText *quickListLabel(const QString &value, qreal size = 13, QRgb color = AppPalette::text, int weight = 400) {
    auto *t = new StyledText(value, kitTextStyle(size, weight, QColor::fromRgba(color)));
    t->setMaxLines(0);
    return t;
}

// Ask this before std::get on a node, which throws when the variant holds the other type.
bool isFolder(const QuickNode &node) { return std::holds_alternative<QuickFolder>(node); }

const QString kOrganizeTooltip =
    QStringLiteral("تغییر ترتیب تراکنش‌ها و پوشه‌ها با نگهداشتن و کشیدن "
                   "دستگیره‌ها");
// Narrower than this, the header's report action shows its icon only.
constexpr int kQuickListNarrowHeader = 560;

const QString kOrganizeDoneTooltip = QStringLiteral("پایان چینش و بازگشت به فهرست");

} // namespace

// Builds the fixed frame once; later redraws replace only the strip in m_top and the body of the
// scroll area. The signals are connected before the first reload starts, so that no change is
// missed.
QuickTransactionListScreen::QuickTransactionListScreen(ApiSource api, bool embedded, QWidget *parent)
    : QWidget(parent), m_api(std::move(api)), m_embedded(embedded),
      m_list(std::make_shared<QuickTransactionListNotifier>(m_api)) {
    m_list->start();
    m_stack = new QStackedLayout(this);
    m_listPage = new QWidget;
    // The add button is in no layout, so resizes of the page must be watched to move it.
    m_listPage->installEventFilter(this);
    m_stack->addWidget(m_listPage);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Must run before the first render(), which enables, disables and relabels these buttons.
    const QList<QWidget *> actions = buildHeaderActions();
    if (!m_embedded) {
        column->addWidget(
            new GlassAppBar({.title = GlassAppBar::titleText(QuickTexts::listTitle), .actions = actions}));
    } else {
        // Embedded in a hub: the controls stand at the end of the first line.
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("quick-actions"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(12, 4, 12, 0);
        row->setSpacing(4);
        row->addStretch(1);
        for (QWidget *w : actions) row->addWidget(w);
        column->addWidget(bar);
    }
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    m_top = new QVBoxLayout;
    body->addLayout(m_top);
    column->addLayout(body);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    m_refresh = new PullToRefresh(m_scroll, this, [this] { return reload(); });

    m_add = new GlassFloatingActionButton({.onTap = [this] { openForm(); },
                                           .icon = AppIcon::named(QStringLiteral("add")),
                                           .label = QuickTexts::addRecord,
                                           .tooltip = QStringLiteral("ثبت دریافت یا پرداخت بدون نیاز به افزودن مخاطب"),
                                           .heroTag = QStringLiteral("quick-add"),
                                           .color = std::nullopt});
    m_add->setObjectName(QStringLiteral("quick-add"));
    // A child of the list page but outside its layout: it floats over the content, and disappears
    // with the page when the form is shown.
    m_add->setParent(m_listPage);
    m_add->show();
    m_organizeDisabled.append(m_add);
    placeAddButton();
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &QuickTransactionListScreen::onScroll);
    connect(m_list.get(), &NotifierBase::changed, this, &QuickTransactionListScreen::render);
    connect(m_list.get(), &QuickTransactionListNotifier::notice, this,
            [this](const QString &message) { showSnackBar(this, message); });
    // Draws the notifier's present state at once, without waiting for the first answer.
    render();
    runDetached(reload(), QStringLiteral("quick list"));
}

bool QuickTransactionListScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_listPage && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeAddButton();
        fitHeaderActions();
    }
    // The event is passed on, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void QuickTransactionListScreen::fitHeaderActions() {
    // The event filter is installed before the header is built, so an early event may find no
    // button yet.
    if (!m_reportAction) return;
    // At a phone's width the report keeps only its icon (its tooltip names it), so that the
    // title beside the actions is read whole.
    const QString label = m_listPage->width() < kQuickListNarrowHeader ? QString() : QuickTexts::report;
    // Stops when the label already fits the width, which spares a new layout pass on most resizes.
    // The limit itself counts as wide: 559 hides the text, 560 shows it.
    if (m_reportAction->text() == label) return;
    m_reportAction->setText(label);
    m_reportAction->updateGeometry();
}

void QuickTransactionListScreen::placeAddButton() {
    if (!m_add) return;
    // Over the content at the bottom-left corner: 16 from the side, 12 from the bottom when
    // embedded (16 on a page of its own).
    m_add->adjustSize();
    const QSize size = m_add->sizeHint();
    const int bottom = m_embedded ? 12 : 16;
    // In a page 800 high, a button 48 high gets y = 740 when embedded (800 - 48 - 12) and 736
    // otherwise.
    m_add->setGeometry(16, m_listPage->height() - size.height() - bottom, size.width(), size.height());
    // The scroll area is a sibling in the same page, so the button is put on top of it.
    m_add->raise();
}

QuickTransactionListScreen::~QuickTransactionListScreen() {
    // Answers still on their way are not shown on a page that is gone.
    disconnect(m_list.get(), nullptr, this, nullptr);
    // The flows below hold their own references, so the notifier can outlive this screen; it is
    // therefore disposed here and not left to the last reference. The disconnect comes first, so
    // that a signal sent during disposal cannot reach a screen being torn down.
    m_list->dispose();
}

// The order of the returned list is the order on screen, both in the app bar and in the embedded
// row.
QList<QWidget *> QuickTransactionListScreen::buildHeaderActions() {
    const QColor iconColor = QColor::fromRgba(AppPalette::primary);
    auto *ai = new CompactIconButton(AppIcon::named(QStringLiteral("auto_awesome")),
                                     QStringLiteral("آشنایی با تحلیل هوشمند درآمد و هزینه و شروع تحلیل"), 22, iconColor,
                                     [this] { runDetached(openAIAnalysis(this)); });
    ai->setObjectName(QStringLiteral("quick-ai-action"));
    auto *report = new TextActionButton(QuickTexts::report, AppIcon::named(QStringLiteral("bar_chart")), 40);
    report->setToolTip(
        QStringLiteral("گزارش بستانکار، بدهکار و نمودار تراکنش‌ها"));
    report->setObjectName(QStringLiteral("quick-report-action"));
    m_reportAction = report;
    connect(report, &QAbstractButton::clicked, this, [this] { openReport(); });
    m_organizeToggle = new CompactIconButton(AppIcon::named(QStringLiteral("swap_vert")), kOrganizeTooltip, 22,
                                             iconColor, [this] { runDetached(toggleOrganize()); });
    m_organizeToggle->setObjectName(QStringLiteral("quick-organize-action"));
    auto *folder = new CompactIconButton(
        AppIcon::named(QStringLiteral("create_new_folder")),
        QStringLiteral("ساخت پوشه برای دسته‌بندی تراکنش‌های سریع"), 22, iconColor,
        [this] { runDetached(createFolder()); });
    folder->setObjectName(QStringLiteral("quick-new-folder-action"));
    // The organize button is left out on purpose: it is also the way out of organize mode and must
    // stay usable there.
    m_organizeDisabled += {ai, report, folder};
    return {ai, report, m_organizeToggle, folder};
}

// These methods hand back the notifier's own task. The new state comes through its changed signal,
// not through the result of the task.
QCoro::Task<void> QuickTransactionListScreen::reload() { return m_list->reload(); }
QCoro::Task<void> QuickTransactionListScreen::loadFirstPage() { return m_list->loadFirstPage(); }
QCoro::Task<void> QuickTransactionListScreen::loadMore() { return m_list->loadMore(); }
QCoro::Task<void> QuickTransactionListScreen::loadFolders() { return m_list->loadFolders(); }
QCoro::Task<void> QuickTransactionListScreen::loadReminders() { return m_list->loadReminders(); }
QCoro::Task<void> QuickTransactionListScreen::toggleOrganize() { return m_list->toggleOrganize(); }
QCoro::Task<void> QuickTransactionListScreen::onReorder(int oldIndex, int newIndex) {
    return m_list->reorder(oldIndex, newIndex);
}

void QuickTransactionListScreen::openFolder(const QuickFolder &folder) { runDetached(m_list->openFolder(folder.id)); }

// An empty id means the top level, outside any folder.
void QuickTransactionListScreen::goToBreadcrumb(std::optional<qint64> id) { runDetached(m_list->openFolder(id)); }

// Loads the next page shortly before the end is reached. With a maximum of 1000 this starts at
// 800; a list that scrolls less than 200 in all asks at its first movement.
void QuickTransactionListScreen::onScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const QuickTransactionListState &s = listState();
    // The bar reports many values during one scroll, so a running request blocks further ones.
    // Nothing is loaded while the user arranges rows.
    if (s.organizing || s.loadingMore || !s.hasMore) return;
    if (bar->value() >= bar->maximum() - 200) runDetached(loadMore());
}

namespace {

// Asks with the glass alert: "انصراف" answers false, the red "حذف" true.
QCoro::Task<bool> confirmDelete(QWidget *context, QString title, QString text) {
    return showGlassConfirm(context, {.title = std::move(title),
                                      .message = std::move(text),
                                      .cancelLabel = QuickTexts::cancel,
                                      .confirmLabel = QuickTexts::remove,
                                      .tone = GlassButtonTone::danger,
                                      .confirmColor = QColor::fromRgba(0xFFE74C3C),
                                      .cancelName = QStringLiteral("quick-confirm-cancel"),
                                      .confirmName = QStringLiteral("quick-confirm-delete")});
}

// Shows the text dialog and gives back what was entered; callers treat an empty optional as
// cancelled.
QCoro::Task<std::optional<QString>> prompt(QWidget *context, QuickTextPromptDialog::Settings settings) {
    co_return co_await showGlassDialog<QString>(context, new QuickTextPromptDialog(std::move(settings)));
}

} // namespace

// The public methods pass this into a static flow as a QPointer. The record goes by value, because
// the card it came from may be rebuilt while the dialog is open.
QCoro::Task<void> QuickTransactionListScreen::deleteRecord(QuickTransaction record) {
    return deleteRecordFlow(this, std::move(record));
}

QCoro::Task<void> QuickTransactionListScreen::deleteRecordFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickTransaction record) {
    const bool yes = co_await confirmDelete(self, QuickTexts::deleteRecord, QuickTexts::deleteRecordText);
    // The guarded pointer is tested first: the screen may have been closed while the question was
    // showing.
    if (!self || !yes) co_return;
    // From here on only the notifier is used. The local reference keeps it alive until the step
    // ends, even if the screen goes away.
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step = list->deleteRecord(std::move(record));
    co_await step;
}

QCoro::Task<void> QuickTransactionListScreen::sendSms(QuickTransaction record) {
    return smsFlow(this, std::move(record));
}

QCoro::Task<void> QuickTransactionListScreen::smsFlow(QPointer<QuickTransactionListScreen> self,
                                                      QuickTransaction record) {
    // Explains in the dialog who receives the message; it reaches the dialog through
    // settings.block.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    // The number in Persian digits, kept left to right inside the sentence.
    const QString shownPhone = QChar(0x2066) + toPersianNumeral(record.phone.trimmed()) + QChar(0x2069);
    column->addWidget(quickListLabel(QuickTexts::smsTo + shownPhone, 12));
    column->addWidget(quickListLabel(QuickTexts::smsNote1, 11, AppPalette::secondaryText));
    column->addWidget(quickListLabel(QuickTexts::smsNote2, 11, AppPalette::secondaryText));
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::smsTitle;
    settings.label = QuickTexts::smsLabel;
    settings.hint = QuickTexts::smsHint;
    settings.confirmLabel = QuickTexts::smsSend;
    settings.maxLength = AppTextLimits::kSmsMax;
    settings.lines = 2;
    // An empty text is a valid answer here, so the test after the dialog stops only on cancel,
    // unlike the folder flows, which also stop on an empty name.
    settings.acceptEmpty = true;
    settings.block = block;
    const std::optional<QString> text = co_await prompt(self, settings);
    if (!self || !text) co_return;
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step = list->sendSms(std::move(record), *text);
    co_await step;
}

QCoro::Task<void> QuickTransactionListScreen::createFolder() { return createFolderFlow(this); }

QCoro::Task<void> QuickTransactionListScreen::createFolderFlow(QPointer<QuickTransactionListScreen> self) {
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::newFolderTitle;
    settings.label = QuickTexts::folderName;
    settings.hint = QuickTexts::newFolderHint;
    settings.confirmLabel = QuickTexts::create;
    const std::optional<QString> name = co_await prompt(self, settings);
    // An empty name ends the flow just as cancel does, without a message.
    if (!self || !name || name->isEmpty()) co_return;
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step = list->createFolder(*name);
    co_await step;
}

QCoro::Task<void> QuickTransactionListScreen::renameFolder(QuickFolder folder) {
    return renameFolderFlow(this, std::move(folder));
}

QCoro::Task<void> QuickTransactionListScreen::renameFolderFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickFolder folder) {
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::renameFolder;
    settings.label = QuickTexts::folderName;
    // The dialog starts with the current name, so the user edits it instead of typing it again.
    settings.initialValue = folder.name;
    settings.confirmLabel = QuickTexts::save;
    const std::optional<QString> name = co_await prompt(self, settings);
    if (!self || !name || name->isEmpty()) co_return;
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step = list->renameFolder(std::move(folder), *name);
    co_await step;
}

QCoro::Task<void> QuickTransactionListScreen::deleteFolder(QuickFolder folder) {
    return deleteFolderFlow(this, std::move(folder));
}

QCoro::Task<void> QuickTransactionListScreen::deleteFolderFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickFolder folder) {
    const bool yes = co_await confirmDelete(self, QuickTexts::deleteFolder, QuickTexts::deleteFolderText(folder.name));
    if (!self || !yes) co_return;
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step = list->deleteFolder(std::move(folder));
    co_await step;
}

QCoro::Task<void> QuickTransactionListScreen::openAIAnalysis(QPointer<QuickTransactionListScreen> self) {
    // The introduction dialog stands before the analysis; only "شروع تحلیل" leads on.
    auto *dialog = new QuickAIIntroDialog;
    GlassDialogOptions options;
    options.maxWidth = 440;
    const std::optional<bool> answer = co_await showGlassDialog<bool>(self, dialog, options);
    // Covers both ways of not going on: the dialog closed without an answer, and an answer of
    // false.
    if (!self || !answer.value_or(false)) co_return;
    if (Router *router = Router::of(self)) router->push(QStringLiteral("/quick-transactions/ai-analysis"));
}

// Opens the report for the folder being viewed: inside folder 12 the address ends in
// ?folder_id=12, and at the top level it has no query.
void QuickTransactionListScreen::openReport() {
    QString location = QStringLiteral("/quick-transactions/report");
    if (const std::optional<qint64> folder = currentFolderId())
        location += QStringLiteral("?folder_id=") + QString::number(*folder);
    if (Router *router = Router::of(this)) router->push(location);
}

void QuickTransactionListScreen::openForm(std::optional<QuickTransaction> existing) {
    // One form at a time; a second tap while a form is open does nothing.
    if (m_form) return;
    // A new record starts in the folder being viewed. An edited one gets no folder from here,
    // because the form takes it from the record.
    m_form = new QuickTransactionFormScreen(m_api, existing, existing ? std::nullopt : currentFolderId());
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
    // Pulling must not reload the list while the form covers it; rebuild() keeps it off as well
    // for as long as m_form is set.
    m_refresh->setEnabled(false);
    // The flag is ignored: the list is shown again and reloaded whether the form saved or was
    // left.
    connect(m_form, &QuickTransactionFormScreen::finished, this, [this](bool) {
        if (m_form) {
            m_stack->removeWidget(m_form);
            // Deleted later and not at once, since the signal comes from the form's own code,
            // which is still running. Clearing the pointer right away lets openForm() work again
            // without waiting for the deletion.
            m_form->deleteLater();
            m_form.clear();
        }
        m_stack->setCurrentWidget(m_listPage);
        m_refresh->setEnabled(!isOrganizing());
        runDetached(reload());
    });
}

// Finds a row by its object name, and gives null when it is not on screen. A redraw replaces the
// rows, so do not keep the result.
QWidget *QuickTransactionListScreen::rowFor(const QString &key) const {
    return m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(key) : nullptr;
}

QWidget *QuickTransactionListScreen::buildFolderTile(const QuickFolder &folder) {
    // The callbacks capture a copy of the folder, since the state that the reference points into
    // can be replaced while the tile still exists.
    return new QuickFolderTile(
        folder, isOrganizing(), [this, folder] { openFolder(folder); },
        [this, folder] { runDetached(renameFolder(folder)); }, [this, folder] { runDetached(deleteFolder(folder)); });
}

QWidget *QuickTransactionListScreen::buildRecordCard(const QuickTransaction &record) {
    QuickRecordCardActions actions;
    actions.onEdit = [this, record] { openForm(record); };
    actions.onDelete = [this, record] { runDetached(deleteRecord(record)); };
    // Without a phone number the callback stays unset, so the card has no message action to call.
    if (record.hasPhone()) actions.onSms = [this, record] { runDetached(sendSms(record)); };
    actions.onReminder = [this, record] { runDetached(editReminder(record)); };
    return new QuickRecordCard(record, reminderFor(record.localId), folderPathLabel(record.folderId), isOrganizing(),
                               actions);
}

// Null outside organize mode, even if the last list object still exists.
ReorderableList *QuickTransactionListScreen::reorderList() const { return isOrganizing() ? m_reorder.data() : nullptr; }

QCoro::Task<void> QuickTransactionListScreen::editReminder(QuickTransaction record) {
    return reminderFlow(this, std::move(record));
}

QCoro::Task<void> QuickTransactionListScreen::reminderFlow(QPointer<QuickTransactionListScreen> self,
                                                           QuickTransaction record) {
    // Read before the sheet opens and passed on to saveReminder(), so the notifier learns which
    // reminder the user was looking at.
    const std::optional<QuickReminder> reminder = self->reminderFor(record.localId);
    auto *sheet = new QuickReminderSheet(record, reminder);
    const std::optional<QVariantMap> answer = co_await showGlassModalBottomSheet<QVariantMap>(self, sheet);
    if (!self || !answer) co_return;
    const std::optional<QuickReminderResult> result = QuickReminderResult::fromVariant(QVariant(*answer));
    // An answer that cannot be read as a result changes nothing.
    if (!result) co_return;
    std::shared_ptr<QuickTransactionListNotifier> list = self->m_list;
    QCoro::Task<void> step =
        list->saveReminder(std::move(record), reminder, result->remove, result->remindAt, result->message);
    co_await step;
}

void QuickTransactionListScreen::render() {
    // A further page's busy flag shows nothing; everything else is drawn afresh.
    QuickTransactionListState shown = listState();
    shown.loadingMore = false;
    // When a further page starts loading only that flag differs, so the copy equals the last drawn
    // state and the cards are left in place. Once the new rows arrive, the states differ and the
    // list is rebuilt.
    if (m_rendered == shown) return;
    m_rendered = std::move(shown);
    rebuild();
}

// Redraws in three steps: the strip above the list, the state of the buttons, then the list body.
// While rows are being arranged the third step only exchanges the rows.
void QuickTransactionListScreen::rebuild() {
    const QuickTransactionListState &state = listState();
    // The strip above the list: the breadcrumb, or the organize hint.
    while (QLayoutItem *item = m_top->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (state.organizing) {
        auto *hint = new FilledBox(QColor::fromRgba(AppPalette::fieldFill), 14, QMargins(12, 10, 12, 10));
        hint->setObjectName(QStringLiteral("quick-organize-hint"));
        hint->row()->setSpacing(8);
        auto *drag =
            new IconView(AppIcon::named(QStringLiteral("drag_indicator")), 20, QColor::fromRgba(AppPalette::primary));
        KitAccessibility::setDecorative(drag);
        hint->row()->addWidget(drag);
        StyledText *hintText = quickListLabel(QuickTexts::organizeHint, 12, AppPalette::secondaryText);
        hintText->setMaxLines(0);
        hint->row()->addWidget(hintText, 1);
        if (state.savingOrder) hint->row()->addWidget(new GlassSpinner(QColor::fromRgba(AppPalette::primary), 16, 2));
        m_top->addWidget(hint);
    } else {
        m_top->addWidget(quickBreadcrumbBar(
            breadcrumb(), [this] { goToBreadcrumb(std::nullopt); }, [this](qint64 id) { goToBreadcrumb(id); }));
    }
    for (QWidget *w : std::as_const(m_organizeDisabled)) w->setEnabled(!state.organizing);
    if (m_organizeToggle) {
        // Organize mode cannot be left or entered while the new order is being saved.
        m_organizeToggle->setEnabled(!state.savingOrder);
        m_organizeToggle->setIcon(
            AppIcon::named(state.organizing ? QStringLiteral("check") : QStringLiteral("swap_vert")));
        m_organizeToggle->setToolTip(state.organizing ? kOrganizeDoneTooltip : kOrganizeTooltip);
        // The button has no text, so its accessible name follows the tooltip as its meaning
        // switches between start and finish.
        m_organizeToggle->setAccessibleName(m_organizeToggle->toolTip());
        KitAccessibility::notifyNameChanged(m_organizeToggle);
    }
    // The form test matters because the notifier can report changes while the form is open.
    m_refresh->setEnabled(!state.organizing && !m_form);

    // Organize mode keeps its list while rows move, so the keyboard focus stays on the moved row.
    if (state.organizing && m_reorder && m_scroll->widget() && m_scroll->widget()->isAncestorOf(m_reorder)) {
        m_reorder->setRows(reorderRows());
        return;
    }

    // Read before the body is replaced, since the new one would otherwise start at the top.
    const int keep = m_scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    // Room at the bottom for the floating add button.
    column->setContentsMargins(12, 8, 12, 88);
    column->setSpacing(10);
    // One of five views is chosen, the first that applies: loading, error, organizing, empty, or
    // the normal content. An error therefore hides rows that are still in the state.
    if (state.loading) {
        auto *spinner = new GlassSpinner(QColor::fromRgba(AppPalette::primary), 32, 3);
        spinner->setObjectName(QStringLiteral("quick-loading"));
        column->addSpacing(48);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (state.error) {
        column->addWidget(quickErrorView(*state.error, [this] { runDetached(reload()); }));
    } else if (state.organizing) {
        m_reorder = new ReorderableList([this](int from, int to) { runDetached(onReorder(from, to)); });
        m_reorder->setObjectName(QStringLiteral("quick-reorder-list"));
        m_reorder->setRows(reorderRows());
        column->addWidget(m_reorder);
    } else if (state.visibleFolders().isEmpty() && state.items.isEmpty()) {
        column->addWidget(quickEmptyView());
    } else {
        column->addWidget(
            quickContentHeader(int(state.visibleFolders().size()), int(state.items.size()), width() >= 400));
        for (const QuickNode &node : state.sortedNodes())
            column->addWidget(isFolder(node) ? buildFolderTile(std::get<QuickFolder>(node))
                                             : buildRecordCard(std::get<QuickTransaction>(node)));
        // Stays for as long as more pages exist, not only during a request. That is why render()
        // can ignore the loading flag.
        if (state.hasMore) {
            auto *spinner = new GlassSpinner(QColor::fromRgba(AppPalette::primary), 22, 2.5);
            spinner->setObjectName(QStringLiteral("quick-more-spinner"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
        }
    }
    column->addStretch();
    // A control rebuilt under the keyboard focus hands it to its replacement.
    QString focusKey;
    // Must happen before setWidget() below, which deletes the old body together with the focused
    // control.
    if (QWidget *focused = QApplication::focusWidget();
        focused && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focused))
        focusKey = focusPath(focused);
    // The bar's signals are held back during the exchange, so that a redraw is not taken for
    // scrolling and does not make onScroll() load a page.
    const QSignalBlocker block(m_scroll->verticalScrollBar());
    m_scroll->setWidget(body);
    // Set after the new body is in place, because the bar limits the value to its current range.
    m_scroll->verticalScrollBar()->setValue(keep);
    if (!focusKey.isEmpty()) restoreFocus(body, focusKey);
}

// Makes one row for each entry of nodeOrder in the same sequence, so a row's position is also its
// index there. The text beside each widget names the item being moved.
QList<QPair<QWidget *, QString>> QuickTransactionListScreen::reorderRows() {
    QList<QPair<QWidget *, QString>> rows;
    for (const QuickNode &node : listState().nodeOrder) {
        if (isFolder(node)) {
            const QuickFolder &folder = std::get<QuickFolder>(node);
            rows.append({buildFolderTile(folder), QStringLiteral("جابجایی پوشه ") + folder.name});
        } else {
            const QuickTransaction &record = std::get<QuickTransaction>(node);
            rows.append({buildRecordCard(record), QStringLiteral("جابجایی تراکنش ") + record.manualPersonName});
        }
    }
    return rows;
}

// Describes the focused control by names instead of pointers, so it can be found again after a
// rebuild. A control called x inside row folder-5 gives "folder-5/x"; outside any row it gives
// "/x".
QString QuickTransactionListScreen::focusPath(QWidget *focused) const {
    // The keyed row holding the control and the control's own key.
    QString row;
    // Climbs from the control towards the body and stops at the nearest row.
    for (QWidget *w = focused; w && w != m_scroll->widget(); w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name.startsWith(QStringLiteral("transaction-")) || name.startsWith(QStringLiteral("folder-"))) {
            row = name;
            break;
        }
    }
    return row + QLatin1Char('/') + focused->objectName();
}

// The counterpart of focusPath(): looks for the same row in the new body, then for the control
// inside it.
void QuickTransactionListScreen::restoreFocus(QWidget *body, const QString &key) {
    const QString row = key.section(QLatin1Char('/'), 0, 0);
    // Takes everything after the first slash, so a control name that contains a slash itself stays
    // whole.
    const QString control = key.section(QLatin1Char('/'), 1);
    QWidget *scope = row.isEmpty() ? body : body->findChild<QWidget *>(row);
    // The row may be gone, for example after a delete; the focus is then not restored.
    if (!scope) return;
    // A control without a name cannot be told from its neighbours, so none is chosen.
    QWidget *target = control.isEmpty() ? nullptr : scope->findChild<QWidget *>(control);
    // The replacement may no longer accept focus, and is then left alone.
    if (target && target->focusPolicy() != Qt::NoFocus) target->setFocus(Qt::OtherFocusReason);
}
