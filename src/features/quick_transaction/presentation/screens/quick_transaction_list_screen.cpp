#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"
#include "features/quick_transaction/presentation/widgets/quick_text_prompt_dialog.h"
#include "features/quick_transaction/presentation/widgets/quick_texts.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kCredit = 0xFF22C55E;
constexpr QRgb kDebit = 0xFFE74C3C;
constexpr QRgb kAmber = 0xFFF59E0B;

StyledText *label(const QString &value, qreal size = 13, QRgb color = AppPalette::text, int weight = 400) {
    return new StyledText(value, kitTextStyle(size, weight, QColor::fromRgba(color)));
}

QPushButton *button(const QString &text, const QString &tooltip = {}) {
    auto *b = new QPushButton(text);
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    return b;
}

bool isFolder(const QuickNode &node) { return std::holds_alternative<QuickFolder>(node); }
int sortOrderOf(const QuickNode &node) {
    return isFolder(node) ? std::get<QuickFolder>(node).sortOrder : std::get<QuickTransaction>(node).sortOrder;
}

QString persianTime(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    return toPersianNumeral(QStringLiteral("%1:%2").arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                                .arg(local.time().minute(), 2, 10, QLatin1Char('0')));
}

QString reminderBadgeText(const QuickReminder &reminder) {
    const QString when = formatJalali(JalaliDate::fromDateTime(reminder.remindAt.toLocalTime())) + QStringLiteral("، ") +
                         persianTime(reminder.remindAt);
    if (reminder.status == QStringLiteral("processing")) return QStringLiteral("در حال ارسال پیامک یادآور…");
    if (reminder.isSent()) return QStringLiteral("پیامک یادآور ارسال شد");
    if (reminder.isFailed()) return QStringLiteral("ارسال یادآور ناموفق بود؛ برای بررسی باز کنید");
    if (reminder.isPending() && reminder.attempts > 0) return QStringLiteral("تلاش مجدد: ") + when;
    return QStringLiteral("یادآور: ") + when;
}

} // namespace

QuickTransactionListScreen::QuickTransactionListScreen(ApiSource api, bool embedded, QWidget *parent)
    : QWidget(parent), m_api(std::move(api)), m_embedded(embedded) {
    m_stack = new QStackedLayout(this);
    m_listPage = new QWidget;
    m_stack->addWidget(m_listPage);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    if (!m_embedded) column->addWidget(label(QuickTexts::listTitle, 16, AppPalette::text, 700));
    column->addWidget(buildHeaderActions());
    m_top = new QVBoxLayout;
    column->addLayout(m_top);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    auto *add = button(QuickTexts::addRecord, QStringLiteral("ثبت دریافت یا پرداخت بدون نیاز به افزودن مخاطب"));
    add->setObjectName(QStringLiteral("quick-add"));
    connect(add, &QPushButton::clicked, this, [this] { openForm(); });
    m_organizeDisabled.append(add);
    column->addWidget(add, 0, Qt::AlignLeft);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &QuickTransactionListScreen::onScroll);
    rebuild();
    runDetached(reload(), QStringLiteral("quick list"));
}

QuickTransactionListScreen::~QuickTransactionListScreen() = default;

QWidget *QuickTransactionListScreen::buildHeaderActions() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->addStretch();
    auto *ai = button(QStringLiteral("✦"), QStringLiteral("آشنایی با تحلیل هوشمند درآمد و هزینه و شروع تحلیل"));
    ai->setObjectName(QStringLiteral("quick-ai-action"));
    connect(ai, &QPushButton::clicked, this, [this] { runDetached(openAIAnalysis(this)); });
    auto *report = button(QuickTexts::report, QStringLiteral("گزارش بستانکار، بدهکار و نمودار تراکنشها"));
    report->setObjectName(QStringLiteral("quick-report-action"));
    connect(report, &QPushButton::clicked, this, [this] { openReport(); });
    m_organizeToggle = button(QStringLiteral("⇅"), QStringLiteral("تغییر ترتیب تراکنشها و پوشهها با نگهداشتن و کشیدن دستگیرهها"));
    m_organizeToggle->setObjectName(QStringLiteral("quick-organize-action"));
    connect(m_organizeToggle, &QAbstractButton::clicked, this, [this] { runDetached(toggleOrganize()); });
    auto *folder = button(QStringLiteral("+📁"), QStringLiteral("ساخت پوشه برای دستهبندی تراکنشهای سریع"));
    folder->setObjectName(QStringLiteral("quick-new-folder-action"));
    folder->setAccessibleName(folder->toolTip());
    ai->setAccessibleName(ai->toolTip());
    m_organizeToggle->setAccessibleName(m_organizeToggle->toolTip());
    connect(folder, &QPushButton::clicked, this, [this] { runDetached(createFolder()); });
    for (QPushButton *b : {ai, report}) row->addWidget(b);
    row->addWidget(m_organizeToggle);
    row->addWidget(folder);
    m_organizeDisabled += {ai, report, folder};
    return bar;
}

std::optional<qint64> QuickTransactionListScreen::listFolderArgument() const { return m_currentFolderId.value_or(0); }

QList<QuickFolder> QuickTransactionListScreen::visibleFolders() const {
    QList<QuickFolder> out;
    for (const QuickFolder &folder : m_folders)
        if (folder.parentId == m_currentFolderId) out.append(folder);
    return out;
}

std::optional<QString> QuickTransactionListScreen::folderPathLabel(std::optional<qint64> folderId) const {
    if (!folderId) return std::nullopt;
    const QList<QuickFolder> path = folderPath(m_folders, folderId);
    if (path.isEmpty()) return std::nullopt;
    QStringList names;
    for (const QuickFolder &folder : path) names.append(folder.name);
    return names.join(QStringLiteral(" / "));
}

std::optional<QuickReminder> QuickTransactionListScreen::reminderFor(qint64 localId) const {
    for (const QuickReminder &reminder : m_reminders)
        if (reminder.localId == localId) return reminder;
    return std::nullopt;
}

bool QuickTransactionListScreen::compareNodes(const QuickNode &a, const QuickNode &b) {
    if (sortOrderOf(a) != sortOrderOf(b)) return sortOrderOf(a) < sortOrderOf(b);
    if (isFolder(a) != isFolder(b)) return isFolder(a);
    if (isFolder(a))
        return QStringView(std::get<QuickFolder>(a).name).compare(QStringView(std::get<QuickFolder>(b).name)) < 0;
    const QuickTransaction &x = std::get<QuickTransaction>(a), &y = std::get<QuickTransaction>(b);
    if (x.transactionDate != y.transactionDate) return x.transactionDate > y.transactionDate;
    return x.localId > y.localId;
}

QList<QuickNode> QuickTransactionListScreen::sortedNodes() const {
    QList<QuickNode> nodes;
    for (const QuickFolder &folder : visibleFolders()) nodes.append(folder);
    for (const QuickTransaction &record : m_items) nodes.append(record);
    std::stable_sort(nodes.begin(), nodes.end(), compareNodes);
    return nodes;
}

QCoro::Task<void> QuickTransactionListScreen::reload() {
    QPointer<QuickTransactionListScreen> self = this;
    QCoro::Task<void> folders = foldersFlow(self);
    QCoro::Task<void> reminders = remindersFlow(self);
    QCoro::Task<void> first = firstPageFlow(self);
    co_await folders;
    co_await reminders;
    co_await first;
}

QCoro::Task<void> QuickTransactionListScreen::loadFirstPage() { return firstPageFlow(this); }
QCoro::Task<void> QuickTransactionListScreen::loadMore() { return moreFlow(this); }
QCoro::Task<void> QuickTransactionListScreen::loadFolders() { return foldersFlow(this); }
QCoro::Task<void> QuickTransactionListScreen::loadReminders() { return remindersFlow(this); }

QCoro::Task<void> QuickTransactionListScreen::firstPageFlow(QPointer<QuickTransactionListScreen> self) {
    const quint64 generation = ++self->m_listGeneration;
    self->m_loading = true;
    self->m_error.reset();
    self->rebuild();
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    const std::optional<qint64> folder = self->listFolderArgument();
    try {
        QuickTransactionPage page = co_await api->list(1, kPageSize, folder);
        // A later load (another folder opened meanwhile) owns the list now.
        if (!self || self->m_listGeneration != generation) co_return;
        self->m_items = page.transactions;
        self->m_page = 1;
        self->m_hasMore = page.hasMore;
        self->m_loading = false;
    } catch (...) {
        if (!self || self->m_listGeneration != generation) co_return;
        self->m_error = mutationErrorMessage(std::current_exception());
        self->m_loading = false;
    }
    self->rebuild();
}

QCoro::Task<void> QuickTransactionListScreen::moreFlow(QPointer<QuickTransactionListScreen> self) {
    if (self->m_loadingMore || !self->m_hasMore || self->m_loading) co_return;
    self->m_loadingMore = true;
    const quint64 generation = self->m_listGeneration;
    // The next page starts after the records loaded so far; when some were deleted meanwhile
    // the server's pages have moved up, so the page holding that position is asked again and
    // what is already shown is skipped.
    const int loaded = int(self->m_items.size());
    const int pageNumber = loaded / kPageSize + 1;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        QuickTransactionPage page = co_await api->list(pageNumber, kPageSize, self->listFolderArgument());
        if (!self) co_return;
        self->m_loadingMore = false;
        if (self->m_listGeneration != generation) co_return;
        QSet<qint64> shown;
        for (const QuickTransaction &record : self->m_items) shown.insert(record.localId);
        for (const QuickTransaction &record : page.transactions)
            if (!shown.contains(record.localId)) self->m_items.append(record);
        self->m_page = pageNumber;
        self->m_hasMore = page.hasMore;
        self->rebuild();
    } catch (...) {
        if (!self) co_return;
        self->m_loadingMore = false;
        showSnackBar(self, mutationErrorMessage(std::current_exception()));
    }
}

QCoro::Task<void> QuickTransactionListScreen::foldersFlow(QPointer<QuickTransactionListScreen> self) {
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        QList<QuickFolder> folders = co_await api->listFolders();
        if (!self) co_return;
        self->m_folders = folders;
        self->rebuild();
    } catch (...) {
        // The previous list stays.
    }
}

QCoro::Task<void> QuickTransactionListScreen::remindersFlow(QPointer<QuickTransactionListScreen> self) {
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        QList<QuickReminder> reminders = co_await api->listReminders();
        if (!self) co_return;
        self->m_reminders = reminders;
        self->rebuild();
    } catch (...) {
    }
}

void QuickTransactionListScreen::openFolder(const QuickFolder &folder) {
    m_currentFolderId = folder.id;
    runDetached(loadFirstPage());
}

void QuickTransactionListScreen::goToBreadcrumb(std::optional<qint64> id) {
    m_currentFolderId = id;
    runDetached(loadFirstPage());
}

void QuickTransactionListScreen::onScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (m_organizing || m_loadingMore || !m_hasMore) return;
    if (bar->value() >= bar->maximum() - 200) runDetached(loadMore());
}

QCoro::Task<void> QuickTransactionListScreen::toggleOrganize() { return organizeFlow(this); }

QCoro::Task<void> QuickTransactionListScreen::organizeFlow(QPointer<QuickTransactionListScreen> self) {
    if (self->m_organizing) {
        self->m_organizing = false;
        self->m_nodeOrder.clear();
        co_await self->reload();
        co_return;
    }
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    const std::optional<qint64> folder = self->listFolderArgument();
    QList<QuickTransaction> all;
    bool more = true;
    try {
        int pageNumber = 1;
        while (more && all.size() <= kOrganizeMax) {
            QuickTransactionPage page = co_await api->list(pageNumber++, kOrganizePageSize, folder);
            all += page.transactions;
            more = page.hasMore;
        }
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    if (more || all.size() > kOrganizeMax) {
        showSnackBar(self, QuickTexts::organizeLimit);
        co_return;
    }
    QList<QuickNode> nodes;
    for (const QuickFolder &f : self->visibleFolders()) nodes.append(f);
    for (const QuickTransaction &record : all) nodes.append(record);
    std::stable_sort(nodes.begin(), nodes.end(), compareNodes);
    if (nodes.size() > kOrganizeMax) {
        showSnackBar(self, QuickTexts::organizeLimit);
        co_return;
    }
    self->m_nodeOrder = nodes;
    self->m_organizing = true;
    self->rebuild();
}

QCoro::Task<void> QuickTransactionListScreen::onReorder(int oldIndex, int newIndex) {
    return reorderFlow(this, oldIndex, newIndex);
}

QCoro::Task<void> QuickTransactionListScreen::reorderFlow(QPointer<QuickTransactionListScreen> self, int oldIndex,
                                                          int newIndex) {
    if (self->m_savingOrder) co_return;
    if (oldIndex < newIndex) newIndex -= 1;
    if (oldIndex < 0 || oldIndex >= self->m_nodeOrder.size()) co_return;
    newIndex = std::clamp(newIndex, 0, int(self->m_nodeOrder.size()) - 1);
    self->m_nodeOrder.move(oldIndex, newIndex);
    self->m_savingOrder = true;
    self->rebuild();
    QList<QuickOrderEntry> entries;
    for (const QuickNode &node : self->m_nodeOrder) {
        if (isFolder(node)) entries.append({QStringLiteral("folder"), std::get<QuickFolder>(node).id});
        else entries.append({QStringLiteral("transaction"), std::get<QuickTransaction>(node).localId});
    }
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    bool failed = false;
    try {
        co_await api->reorder(entries, self->m_currentFolderId);
    } catch (...) {
        failed = true;
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
    }
    if (!self) co_return;
    if (failed) {
        self->m_savingOrder = false;
        co_await self->toggleOrganize();
        if (!self) co_return;
    }
    self->m_savingOrder = false;
    self->rebuild();
}

namespace {

// Asks with the glass alert: "انصراف" answers false, the red "حذف" true.
QCoro::Task<bool> confirmDelete(QWidget *context, QString title, QString text) {
    auto *cancel = new QPushButton(QuickTexts::cancel);
    cancel->setObjectName(QStringLiteral("quick-confirm-cancel"));
    auto *ok = new QPushButton(QuickTexts::remove);
    ok->setObjectName(QStringLiteral("quick-confirm-delete"));
    ok->setStyleSheet(QStringLiteral("background:#E74C3C;color:white;border-radius:8px;padding:6px 14px;"));
    auto *dialog = new GlassAlertDialog(title, text, {cancel, ok});
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(false);
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(true);
    });
    const std::optional<bool> answer = co_await showGlassDialog<bool>(context, dialog);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QString>> prompt(QWidget *context, QuickTextPromptDialog::Settings settings) {
    co_return co_await showGlassDialog<QString>(context, new QuickTextPromptDialog(std::move(settings)));
}

} // namespace

QCoro::Task<void> QuickTransactionListScreen::deleteRecord(QuickTransaction record) {
    return deleteRecordFlow(this, std::move(record));
}

QCoro::Task<void> QuickTransactionListScreen::deleteRecordFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickTransaction record) {
    const bool yes = co_await confirmDelete(self, QuickTexts::deleteRecord, QuickTexts::deleteRecordText);
    if (!self || !yes) co_return;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        co_await api->remove(record.localId);
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    self->m_items.removeIf([&record](const QuickTransaction &r) { return r.localId == record.localId; });
    self->rebuild();
    showSnackBar(self, QuickTexts::recordDeleted);
}

QCoro::Task<void> QuickTransactionListScreen::sendSms(QuickTransaction record) { return smsFlow(this, std::move(record)); }

QCoro::Task<void> QuickTransactionListScreen::smsFlow(QPointer<QuickTransactionListScreen> self, QuickTransaction record) {
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label(QuickTexts::smsTo + record.phone, 12));
    column->addWidget(label(QuickTexts::smsNote1, 11, AppPalette::secondaryText));
    column->addWidget(label(QuickTexts::smsNote2, 11, AppPalette::secondaryText));
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::smsTitle;
    settings.label = QuickTexts::smsLabel;
    settings.hint = QuickTexts::smsHint;
    settings.confirmLabel = QuickTexts::smsSend;
    settings.maxLength = AppTextLimits::kSmsMax;
    settings.lines = 2;
    settings.acceptEmpty = true;
    settings.block = block;
    const std::optional<QString> text = co_await prompt(self, settings);
    if (!self || !text) co_return;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        co_await api->sendSms(record.localId, AppTextLimits::clampSmsOptional(*text));
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (self) showSnackBar(self, QuickTexts::smsSent);
}

QCoro::Task<void> QuickTransactionListScreen::createFolder() { return createFolderFlow(this); }

QCoro::Task<void> QuickTransactionListScreen::createFolderFlow(QPointer<QuickTransactionListScreen> self) {
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::newFolderTitle;
    settings.label = QuickTexts::folderName;
    settings.hint = QuickTexts::newFolderHint;
    settings.confirmLabel = QuickTexts::create;
    const std::optional<QString> name = co_await prompt(self, settings);
    if (!self || !name || name->isEmpty()) co_return;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        co_await api->createFolder(*name, self->m_currentFolderId);
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    co_await self->loadFolders();
    if (self) showSnackBar(self, QuickTexts::folderCreated);
}

QCoro::Task<void> QuickTransactionListScreen::renameFolder(QuickFolder folder) {
    return renameFolderFlow(this, std::move(folder));
}

QCoro::Task<void> QuickTransactionListScreen::renameFolderFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickFolder folder) {
    QuickTextPromptDialog::Settings settings;
    settings.title = QuickTexts::renameFolder;
    settings.label = QuickTexts::folderName;
    settings.initialValue = folder.name;
    settings.confirmLabel = QuickTexts::save;
    const std::optional<QString> name = co_await prompt(self, settings);
    if (!self || !name || name->isEmpty()) co_return;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        co_await api->updateFolder(folder.id, *name, folder.parentId);
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (self) co_await self->loadFolders();
}

QCoro::Task<void> QuickTransactionListScreen::deleteFolder(QuickFolder folder) {
    return deleteFolderFlow(this, std::move(folder));
}

QCoro::Task<void> QuickTransactionListScreen::deleteFolderFlow(QPointer<QuickTransactionListScreen> self,
                                                               QuickFolder folder) {
    const bool yes = co_await confirmDelete(self, QuickTexts::deleteFolder, QuickTexts::deleteFolderText(folder.name));
    if (!self || !yes) co_return;
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        co_await api->deleteFolder(folder.id);
    } catch (...) {
        if (self) showSnackBar(self, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    if (self->m_currentFolderId == folder.id) self->m_currentFolderId = folder.parentId;
    co_await self->reload();
}

QCoro::Task<void> QuickTransactionListScreen::openAIAnalysis(QPointer<QuickTransactionListScreen> self) {
    // The introduction dialog stands before the analysis; only "شروع تحلیل" leads on.
    auto *close = new QPushButton(QStringLiteral("بستن"));
    auto *start = new QPushButton(QStringLiteral("شروع تحلیل"));
    auto *dialog = new GlassAlertDialog(
        QStringLiteral("تحلیل هوشمند هزینهها"),
        QStringLiteral("الگوی هزینهها و فرصتهای پسانداز را از تراکنشهای ثبتشده پیدا کنید.\n"
                       "مبلغ، تاریخ، دستهبندی، نام طرف حساب و توضیحات برای تحلیل بررسی میشوند. "
                       "شماره تماس و شناسههای داخلی ارسال نمیشوند."),
        {close, start});
    dialog->setObjectName(QStringLiteral("quick-ai-intro-dialog"));
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(false);
    });
    QObject::connect(start, &QPushButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(true);
    });
    GlassDialogOptions options;
    options.maxWidth = 440;
    const std::optional<bool> answer = co_await showGlassDialog<bool>(self, dialog, options);
    if (!self || !answer.value_or(false)) co_return;
    if (Router *router = Router::of(self)) router->push(QStringLiteral("/quick-transactions/ai-analysis"));
}

void QuickTransactionListScreen::openReport() {
    QString location = QStringLiteral("/quick-transactions/report");
    if (m_currentFolderId) location += QStringLiteral("?folder_id=") + QString::number(*m_currentFolderId);
    if (Router *router = Router::of(this)) router->push(location);
}

void QuickTransactionListScreen::openForm(std::optional<QuickTransaction> existing) {
    if (m_form) return;
    m_form = new QuickTransactionFormScreen(m_api, existing, existing ? std::nullopt : m_currentFolderId);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
    connect(m_form, &QuickTransactionFormScreen::finished, this, [this](bool) {
        if (m_form) {
            m_stack->removeWidget(m_form);
            m_form->deleteLater();
            m_form.clear();
        }
        m_stack->setCurrentWidget(m_listPage);
        runDetached(reload());
    });
}

QWidget *QuickTransactionListScreen::rowFor(const QString &key) const {
    return m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(key) : nullptr;
}

QWidget *QuickTransactionListScreen::buildBreadcrumb() {
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("quick-breadcrumb"));
    strip->setLayoutDirection(Qt::LeftToRight);
    strip->setFixedHeight(46);
    auto *row = new QHBoxLayout(strip);
    const QList<QuickFolder> path = breadcrumb();
    auto *root = button(QuickTexts::root);
    root->setObjectName(QStringLiteral("quick-breadcrumb-root"));
    root->setCheckable(true);
    root->setChecked(path.isEmpty());
    connect(root, &QPushButton::clicked, this, [this] { goToBreadcrumb(std::nullopt); });
    row->addWidget(root);
    for (int i = 0; i < path.size(); ++i) {
        row->addWidget(label(QStringLiteral("›"), 13, AppPalette::secondaryText));
        auto *step = button(path[i].name);
        step->setObjectName(QStringLiteral("quick-breadcrumb-") + QString::number(path[i].id));
        step->setCheckable(true);
        step->setChecked(i == path.size() - 1);
        const qint64 id = path[i].id;
        connect(step, &QPushButton::clicked, this, [this, id] { goToBreadcrumb(id); });
        row->addWidget(step);
    }
    row->addStretch();
    return strip;
}

QWidget *QuickTransactionListScreen::buildFolderTile(const QuickFolder &folder) {
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("folder-") + QString::number(folder.id));
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setAccessibleName(QStringLiteral("پوشه ") + folder.name);
    auto *row = new QHBoxLayout(tile);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(folder.name, 14, AppPalette::text, 700));
    texts->addWidget(label(QuickTexts::folderSubtitle, 12, AppPalette::secondaryText));
    row->addLayout(texts, 1);
    if (m_organizing) {
        row->addWidget(label(QStringLiteral("≡")));
        return tile;
    }
    auto *open = button(QStringLiteral("‹"), QStringLiteral("برای باز کردن لمس کنید"));
    open->setObjectName(QStringLiteral("quick-folder-open"));
    open->setAccessibleName(tile->accessibleName());
    connect(open, &QPushButton::clicked, this, [this, folder] { openFolder(folder); });
    auto *menuButton = new QToolButton;
    menuButton->setText(QStringLiteral("⋮"));
    menuButton->setToolTip(QStringLiteral("گزینههای پوشه"));
    menuButton->setAccessibleName(menuButton->toolTip());
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    menu->addAction(QuickTexts::renameFolder, this, [this, folder] { runDetached(renameFolder(folder)); });
    menu->addAction(QuickTexts::deleteFolder, this, [this, folder] { runDetached(deleteFolder(folder)); });
    menuButton->setMenu(menu);
    row->addWidget(menuButton);
    row->addWidget(open);
    return tile;
}

QWidget *QuickTransactionListScreen::buildRecordCard(const QuickTransaction &record) {
    const bool credit = record.isCredit();
    const QRgb color = credit ? kCredit : kDebit;
    const QString side = credit ? QuickTexts::credit : QuickTexts::debit;
    const QString name = record.manualPersonName.isEmpty() ? QuickTexts::noName : record.manualPersonName;
    const QString amount = formatAmount(record.amountRials / 10);
    const QString date = formatJalali(JalaliDate::fromDateTime(record.transactionDate));

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("transaction-") + QString::number(record.localId));
    card->setStyleSheet(QStringLiteral("#%1{border:1px solid #E2E8F0;border-radius:14px;border-right:4px solid %2;}")
                            .arg(card->objectName(), QColor::fromRgba(color).name()));
    card->setAccessibleName(QStringLiteral("تراکنش ") + name + QStringLiteral("، ") + amount + QStringLiteral(" تومان، ") +
                            side + QStringLiteral("، ") + date);
    auto *column = new QVBoxLayout(card);

    auto *header = new QHBoxLayout;
    auto *who = new QVBoxLayout;
    who->addWidget(label(name, 14, AppPalette::text, 700));
    auto *tags = new QHBoxLayout;
    if (!record.manualCompanyName.isEmpty()) tags->addWidget(label(record.manualCompanyName, 12, AppPalette::secondaryText));
    tags->addWidget(label(QuickTexts::noProfile, 11, kAmber));
    tags->addStretch();
    who->addLayout(tags);
    header->addLayout(who, 1);
    if (m_organizing) {
        header->addWidget(label(QStringLiteral("≡")));
    } else {
        auto *menuButton = new QToolButton;
        menuButton->setText(QStringLiteral("⋮"));
        menuButton->setToolTip(QStringLiteral("گزینههای تراکنش"));
        menuButton->setAccessibleName(menuButton->toolTip());
        menuButton->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(menuButton);
        menu->addAction(QuickTexts::deleteRecord, this, [this, record] { runDetached(deleteRecord(record)); });
        menuButton->setMenu(menu);
        header->addWidget(menuButton);
    }
    column->addLayout(header);

    auto *band = new QHBoxLayout;
    band->addWidget(label(credit ? QStringLiteral("↙") : QStringLiteral("↗"), 16, color));
    band->addWidget(label(amount + QuickTexts::toman, 16, color, 700));
    band->addStretch();
    band->addWidget(label(side, 12, color, 700));
    column->addLayout(band);

    auto *meta = new QHBoxLayout;
    const auto chip = [meta](const QString &text, bool ltr = false) {
        StyledText *t = label(text, 12, AppPalette::secondaryText);
        t->setObjectName(QStringLiteral("quick-meta"));
        t->setMaximumWidth(180);
        if (ltr) t->setLayoutDirection(Qt::LeftToRight);
        meta->addWidget(t);
    };
    chip(date);
    if (const std::optional<QString> path = folderPathLabel(record.folderId)) chip(*path);
    if (record.hasPhone()) chip(record.phone.trimmed(), true);
    if (record.installments.size() > 1)
        chip(QString::number(record.installments.size()) + QuickTexts::installmentsSuffix);
    meta->addStretch();
    column->addLayout(meta);

    if (!record.description.isEmpty()) column->addWidget(label(record.description, 12, AppPalette::secondaryText));
    const std::optional<QuickReminder> reminder = reminderFor(record.localId);
    if (reminder) {
        StyledText *badge = label(reminderBadgeText(*reminder), 12, AppPalette::text);
        badge->setObjectName(QStringLiteral("quick-reminder-badge"));
        column->addWidget(badge);
    }
    if (!m_organizing) {
        auto *actions = new QHBoxLayout;
        if (record.hasPhone()) {
            auto *sms = button(QuickTexts::sms, QStringLiteral("باز کردن فرم ارسال پیامک به شماره ثبتشده در این تراکنش"));
            sms->setObjectName(QStringLiteral("quick-sms"));
            connect(sms, &QPushButton::clicked, this, [this, record] { runDetached(sendSms(record)); });
            actions->addWidget(sms);
        }
        auto *edit = button(QuickTexts::edit, QStringLiteral("ویرایش مبلغ، تاریخ و مشخصات این تراکنش سریع"));
        edit->setObjectName(QStringLiteral("quick-edit"));
        connect(edit, &QPushButton::clicked, this, [this, record] { openForm(record); });
        actions->addWidget(edit);
        actions->addStretch();
        column->addLayout(actions);
    }
    return card;
}

void QuickTransactionListScreen::rebuild() {
    // The strip above the list: the breadcrumb, or the organize hint.
    while (QLayoutItem *item = m_top->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_organizing) {
        auto *hint = new QWidget;
        auto *row = new QHBoxLayout(hint);
        row->addWidget(label(QuickTexts::organizeHint, 12, AppPalette::secondaryText));
        m_top->addWidget(hint);
    } else {
        m_top->addWidget(buildBreadcrumb());
    }
    for (QAbstractButton *b : m_organizeDisabled) b->setEnabled(!m_organizing);
    if (m_organizeToggle) {
        m_organizeToggle->setEnabled(!m_savingOrder);
        m_organizeToggle->setText(m_organizing ? QStringLiteral("✓") : QStringLiteral("⇅"));
        m_organizeToggle->setToolTip(m_organizing ? QStringLiteral("پایان چینش و بازگشت به فهرست")
                                                  : QStringLiteral("تغییر ترتیب تراکنشها و پوشهها با نگهداشتن و کشیدن دستگیرهها"));
        m_organizeToggle->setAccessibleName(m_organizeToggle->toolTip());
    }

    const int keep = m_scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);
    if (m_loading) {
        column->addWidget(label(QStringLiteral("…")), 0, Qt::AlignCenter);
    } else if (m_error) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("quick-error"));
        error->setAccessibleName(QStringLiteral("اطلاعات آفلاین است. امکان بروزرسانی وجود ندارد."));
        auto *col = new QVBoxLayout(error);
        col->addWidget(label(mapApiError(*m_error)), 0, Qt::AlignCenter);
        auto *retry = button(QuickTexts::retry);
        connect(retry, &QPushButton::clicked, this, [this] { runDetached(reload()); });
        col->addWidget(retry, 0, Qt::AlignCenter);
        column->addWidget(error);
    } else if (m_organizing) {
        for (const QuickNode &node : m_nodeOrder)
            column->addWidget(isFolder(node) ? buildFolderTile(std::get<QuickFolder>(node))
                                             : buildRecordCard(std::get<QuickTransaction>(node)));
    } else if (visibleFolders().isEmpty() && m_items.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("quick-empty"));
        auto *col = new QVBoxLayout(empty);
        col->addWidget(label(QuickTexts::emptyTitle, 15, AppPalette::text, 700), 0, Qt::AlignCenter);
        col->addWidget(label(QuickTexts::emptyText, 12, AppPalette::secondaryText), 0, Qt::AlignCenter);
        column->addWidget(empty);
    } else {
        const int folderCount = int(visibleFolders().size());
        const int recordCount = int(m_items.size());
        QStringList parts;
        if (folderCount > 0) parts.append(QString::number(folderCount) + QStringLiteral(" پوشه"));
        if (recordCount > 0) parts.append(QString::number(recordCount) + QStringLiteral(" تراکنش"));
        const QString summary = width() >= 400 ? parts.join(QStringLiteral("  •  "))
                                               : QString::number(folderCount + recordCount) + QStringLiteral(" مورد");
        auto *header = new QHBoxLayout;
        header->addWidget(label(QuickTexts::contentTitle, 14, AppPalette::text, 700));
        header->addStretch();
        StyledText *count = label(summary, 12, AppPalette::secondaryText);
        count->setObjectName(QStringLiteral("quick-summary"));
        header->addWidget(count);
        column->addLayout(header);
        for (const QuickNode &node : sortedNodes())
            column->addWidget(isFolder(node) ? buildFolderTile(std::get<QuickFolder>(node))
                                             : buildRecordCard(std::get<QuickTransaction>(node)));
        if (m_hasMore) {
            StyledText *spinner = label(QStringLiteral("…"));
            spinner->setObjectName(QStringLiteral("quick-more-spinner"));
            column->addWidget(spinner, 0, Qt::AlignCenter);
        }
    }
    column->addStretch();
    const QSignalBlocker block(m_scroll->verticalScrollBar());
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(keep);
}
