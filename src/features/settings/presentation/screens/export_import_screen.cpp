/*
 * Builds the backup and CSV page as four cards and turns the notifier's state into button, bar and
 * status changes. A button starts a notifier coroutine detached; the notifier then calls back
 * through askPin, confirmCrossAccount or pickFile and waits for the answer, while its changed
 * signal drives render() and its notice signal drives showNotice(). No flow state is kept in the
 * widgets: render() derives the whole view from m_page->state(), so it can run at any time and in
 * any number. The PIN dialog validates its input itself and closes with a value only once that
 * input is accepted.
 */
#include "features/settings/presentation/screens/export_import_screen.h"

#include "core/async/detached.h"
#include "core/async/on_worker.h"
#include "core/export_import/export_files.h"
#include "core/providers/app_container.h"
#include "core/validation/persian_digits.h"
#include "features/settings/presentation/export_import_texts.h"
#include "features/settings/presentation/widgets/settings_dialogs.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>

using namespace settings_dialogs;

namespace {

// Written as ARGB with a full alpha byte, because fromRgba() takes the alpha from the value;
// without the leading FF the colour would be fully transparent.
constexpr QRgb kAccent = 0xFF0047AB;
constexpr QRgb kWarning = 0xFFF59E0B;
constexpr QRgb kDanger = 0xFFE74C3C;
constexpr QRgb kExportImportSuccess = 0xFF22C55E;

// The button starts idle; render() later switches its loading state. The object name is what lets
// the widget be found by name in the tree.
AppButton *exportImportActionButton(const QString &label, AppButtonVariant variant, const QString &icon,
                                    const QString &name, std::function<void()> onPressed) {
    auto *button = new AppButton({.label = label,
                                  .tooltip = std::nullopt,
                                  .onPressed = std::move(onPressed),
                                  .variant = variant,
                                  .loading = false,
                                  .icon = AppIcon::named(icon)});
    button->setObjectName(name);
    return button;
}

// One card: the icon tile with the title and description beside it, an optional amber
// warning, then the action.
QWidget *actionCard(const QString &icon, const QString &title, const QString &description, const QString &warning,
                    QWidget *action, const QString &name, QWidget *extra = nullptr) {
    // Widgets are created without a parent here and get one when they are added to a layout, so
    // the action and extra passed in end up owned by the card.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    // A copy of the accent at 10% opacity forms the tile behind the icon, which itself keeps the
    // full accent colour.
    QColor tileColor = QColor::fromRgba(kAccent);
    tileColor.setAlphaF(0.1f);
    auto *tile = new GlassIconTile(AppIcon::named(icon), 40, QColor::fromRgba(kAccent), tileColor, 12);
    tile->setFixedSize(40, 40);
    head->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleText = new StyledText(title, kitTextStyle(15, 700, kitMainTextColor()));
    titleText->setObjectName(name + QStringLiteral("Title"));
    texts->addWidget(titleText);
    auto *descriptionText =
        new StyledText(description, kitTextStyle(12, 400, TessaroThemeColors::light().textSecondary));
    // Zero lifts the line limit, so a long description wraps instead of being cut off.
    descriptionText->setMaxLines(0);
    texts->addWidget(descriptionText);
    head->addLayout(texts, 1);
    column->addLayout(head);

    // An empty warning adds no row at all, so the card has no stray gap; on this page only the
    // backup card passes one.
    if (!warning.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new IconView(AppIcon::named(QStringLiteral("warning_amber")), 16, QColor::fromRgba(kWarning)), 0,
                       Qt::AlignTop);
        auto *text = new StyledText(warning, kitTextStyle(12, 500, QColor::fromRgba(kWarning)));
        text->setObjectName(name + QStringLiteral("Warning"));
        text->setMaxLines(0);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    // The progress row sits between the texts and the button. The layout skips it while it is
    // hidden, so an idle card keeps its compact height.
    if (extra) column->addWidget(extra);
    column->addWidget(action);

    auto *card = new GlassCard(content, QMargins(16, 16, 16, 16), 20);
    card->setObjectName(name);
    return card;
}

// Text that may wrap over as many lines as it needs, used for messages, status lines and the
// buyers' names.
StyledText *plainLine(const QString &text, int size, int weight, const QColor &color) {
    auto *line = new StyledText(text, kitTextStyle(size, weight, color));
    line->setMaxLines(0);
    return line;
}

} // namespace

// ---- the PIN dialog --------------------------------------------------------------------

BackupPinDialog::BackupPinDialog(const ExportImportPrompts::PinRequest &request, QWidget *parent) : QWidget(parent) {
    // Builds the fields first and the buttons after them, because the Enter shortcut depends on
    // which fields exist. The result leaves through closeWith(), which askPin() is waiting for.
    setObjectName(QStringLiteral("backupPinDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *message = plainLine(request.message, 12, 400, kitMainTextColor());
    message->setObjectName(QStringLiteral("backupPinMessage"));
    column->addWidget(message);
    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    m_pin = pinEntryField(ExportImportTexts::pinLabel, ExportImportTexts::showPin, ExportImportTexts::hidePin,
                          QStringLiteral("backupPin"));
    fieldColumn->addWidget(m_pin);
    // Without confirm, m_repeat stays null, and that null is what submit() and the Enter shortcut
    // test to know that a single field was asked for.
    if (request.confirm) {
        m_repeat = pinEntryField(ExportImportTexts::repeatLabel, ExportImportTexts::showRepeat,
                                 ExportImportTexts::hideRepeat, QStringLiteral("backupPinRepeat"));
        fieldColumn->addWidget(m_repeat);
    }
    column->addWidget(fields);
    m_error = plainLine(QString(), 12, 400, QColor::fromRgba(kDanger));
    m_error->setObjectName(QStringLiteral("backupPinError"));
    // Hidden explicitly, not just left empty, so it takes no space and errorText() reports no
    // error before the first submit.
    m_error->hide();
    column->addWidget(m_error);

    auto *cancel = textAction(ExportImportTexts::cancel, QStringLiteral("backupPinCancel"));
    auto *ok = filledAction(ExportImportTexts::ok, QStringLiteral("backupPinOk"));
    // An invalid QVariant carries no PIN, which keeps cancelling distinct from any text that was
    // entered.
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeWith(this, QVariant()); });
    ok->setOnTap([this] { submit(); });
    // Enter submits from the last field only: the repeat field when there is one, otherwise the
    // PIN field. Enter in the first of two fields therefore does not report a missing repeat too
    // early.
    QLineEdit *last = (m_repeat ? m_repeat : m_pin)->lineEdit();
    connect(last, &QLineEdit::returnPressed, this, [this] { submit(); });
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(request.title), content, {cancel, ok});
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(dialog);
}

// isHidden() reflects the explicit hide or show of the label itself. isVisible() would also be
// false while the dialog is not on screen, and would lose an error that has been set.
QString BackupPinDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void BackupPinDialog::submit() {
    // nullopt means that no repeat was asked for, while an empty string means that the repeat
    // field was left blank; pinError() needs the difference to decide whether to compare the two.
    const std::optional<QString> repeat = m_repeat ? std::optional<QString>(m_repeat->text()) : std::nullopt;
    const QString error = ExportImportNotifier::pinError(m_pin->text(), repeat);
    m_error->setText(error);
    // Runs on each submit, so an error from an earlier attempt disappears once the input passes.
    m_error->setVisible(!error.isEmpty());
    // The dialog stays open on an error. On success the PIN is handed over in ASCII digits, so a
    // PIN typed as ۱۲۳۴ and one typed as 1234 give the same value.
    if (error.isEmpty()) closeWith(this, asciiDigitsOnly(m_pin->text()));
}

// ---- the page --------------------------------------------------------------------------

ExportImportScreen::ExportImportScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent),
      m_page(new ExportImportNotifier(container ? container : AppContainer::instance().container, this, this)) {
    // By now the notifier exists. It receives this screen both as the ExportImportPrompts it asks
    // and as its parent, so it is destroyed with the screen. A null container falls back to the
    // application's own.
    setObjectName(QStringLiteral("ExportImportScreen"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(ExportImportTexts::title);
    bar.leading = new AppBackButton();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));

    // The buttons and progress rows are made before the cards, since actionCard() places finished
    // widgets. They are kept as members because render() updates them.
    m_export =
        exportImportActionButton(ExportImportTexts::backupButton, AppButtonVariant::outline, QStringLiteral("download"),
                                 QStringLiteral("backupExport"), [this] { startExport(); });
    m_import = exportImportActionButton(ExportImportTexts::restoreButton, AppButtonVariant::primary,
                                        QStringLiteral("folder_open"), QStringLiteral("backupImport"),
                                        [this] { startImport(); });
    m_csvExport =
        exportImportActionButton(ExportImportTexts::csvExportButton, AppButtonVariant::outline,
                                 QStringLiteral("table_chart"), QStringLiteral("csvExport"), [this] { exportCsv(); });
    m_csvImport =
        exportImportActionButton(ExportImportTexts::csvImportButton, AppButtonVariant::primary,
                                 QStringLiteral("folder_open"), QStringLiteral("csvImport"), [this] { importCsv(); });

    // The restore has its own progress block instead of a workRow(), because it also shows a
    // status text and its bar can run without a known percentage.
    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("restoreProgress"));
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    m_importBar = new QProgressBar;
    m_importBar->setObjectName(QStringLiteral("restoreBar"));
    // A range of 0 to 0 puts the bar in Qt's busy mode, which shows activity without a value.
    // render() switches to 0 to 100 when a percentage is available.
    m_importBar->setRange(0, 0);
    m_importBar->setTextVisible(false);
    m_importBar->setFixedHeight(4);
    m_importBar->setAccessibleName(ExportImportTexts::importing);
    progressColumn->addWidget(m_importBar);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_status = plainLine(QString(), 12, 400, kitMainTextColor());
    m_status->setObjectName(QStringLiteral("restoreStatus"));
    statusRow->addWidget(m_status, 1);
    auto *importCancel = textAction(ExportImportTexts::cancelWork, QStringLiteral("restoreCancel"));
    connect(importCancel, &QAbstractButton::clicked, this, [this] { m_page->cancelImport(); });
    m_importCancel = importCancel;
    statusRow->addWidget(m_importCancel);
    progressColumn->addLayout(statusRow);
    m_exportWork =
        workRow(QStringLiteral("backupProgress"), ExportImportTexts::exportWorking, [this] { m_page->cancelExport(); });
    m_csvWork = workRow(QStringLiteral("csvExportProgress"), ExportImportTexts::csvWorking,
                        [this] { m_page->cancelCsvExport(); });

    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    c->setSpacing(20);
    c->addWidget(actionCard(QStringLiteral("upload_file"), ExportImportTexts::backupTitle,
                            ExportImportTexts::backupDescription, ExportImportTexts::backupWarning, m_export,
                            QStringLiteral("backupCard"), m_exportWork.row));
    c->addWidget(actionCard(QStringLiteral("download"), ExportImportTexts::restoreTitle,
                            ExportImportTexts::restoreDescription, QString(), m_import, QStringLiteral("restoreCard"),
                            m_progress));
    c->addWidget(actionCard(QStringLiteral("table_chart"), ExportImportTexts::csvExportTitle,
                            ExportImportTexts::csvExportDescription, QString(), m_csvExport,
                            QStringLiteral("csvExportCard"), m_csvWork.row));
    // This card has no progress row; a running contacts import shows only in its button's loading
    // state.
    c->addWidget(actionCard(QStringLiteral("upload"), ExportImportTexts::csvImportTitle,
                            ExportImportTexts::csvImportDescription, QString(), m_csvImport,
                            QStringLiteral("csvImportCard")));
    // Takes up the spare height on a tall window, so the cards stay at the top instead of
    // spreading apart.
    c->addStretch(1);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("exportImportScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(new ResponsiveContent(column, PageWidth::standard));
    layout->addWidget(area, 1);

    // The first render() is called by hand because changed fires only on later changes. It hides
    // the restore block, which is built visible, and brings the buttons in line with the starting
    // state.
    connect(m_page, &NotifierBase::changed, this, [this] { render(); });
    connect(m_page, &ExportImportNotifier::notice, this, [this](const ExportImportNotice &n) { showNotice(n); });
    render();
}

// Makes the bar and cancel button of one long action and returns pointers to them. The row has no
// parent until actionCard() takes it in, so every row made here must be placed in a card.
ExportImportScreen::WorkRow ExportImportScreen::workRow(const QString &name, const QString &label,
                                                        std::function<void()> onCancel) {
    WorkRow work;
    work.row = new QWidget;
    work.row->setObjectName(name);
    auto *row = new QHBoxLayout(work.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    work.bar = new QProgressBar;
    work.bar->setObjectName(name + QStringLiteral("Bar"));
    work.bar->setRange(0, 100);
    work.bar->setTextVisible(false);
    work.bar->setFixedHeight(4);
    work.bar->setAccessibleName(label);
    row->addWidget(work.bar, 1, Qt::AlignVCenter);
    auto *cancel = textAction(ExportImportTexts::cancelWork, name + QStringLiteral("Cancel"));
    // The callback is moved into the connection and lives as long as it does; using the screen as
    // context drops the connection when the screen is destroyed.
    connect(cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] { onCancel(); });
    work.cancel = cancel;
    row->addWidget(work.cancel);
    // Stays hidden until render() sees the action running with progress to show.
    work.row->hide();
    return work;
}

void ExportImportScreen::render() {
    const ExportImportState &s = m_page->state();
    // Both conditions are needed: an action that runs but has nothing to show yet keeps its row
    // hidden, and so does leftover progress from a finished one. The cancel button may follow
    // cancellable alone, since a hidden row hides it too.
    const auto showWork = [](const WorkRow &work, bool running, const ExportImportProgress &progress) {
        work.row->setVisible(running && progress.shown);
        work.bar->setValue(progress.percent);
        work.cancel->setVisible(progress.cancellable);
    };
    showWork(m_exportWork, s.exporting, s.exportProgress);
    showWork(m_csvWork, s.exportingCsv, s.csvProgress);
    // With progress shown at 40 percent the bar gets the range 0 to 100 and the value 40. In any
    // other phase it returns to the busy range, so a stale percentage is not left standing.
    if (s.importing && s.importProgress.shown) {
        m_importBar->setRange(0, 100);
        m_importBar->setValue(s.importProgress.percent);
    } else {
        m_importBar->setRange(0, 0);
    }
    // Tests all three flags, unlike the rows above, because this block can be visible with only a
    // status text, before there is progress to cancel.
    m_importCancel->setVisible(s.importing && s.importProgress.shown && s.importProgress.cancellable);
    // Each button follows its own flag, so a running restore, for example, does not put the CSV
    // buttons into their loading state.
    m_export->setLoading(s.exporting);
    m_import->setLoading(s.importing);
    m_import->setEnabled(!s.importing);
    m_csvExport->setLoading(s.exportingCsv);
    m_csvExport->setEnabled(!s.exportingCsv);
    m_csvImport->setLoading(s.importingCsv);
    m_csvImport->setEnabled(!s.importingCsv);
    // The block depends on the status text, not on progress.shown: a restore without a status
    // shows no bar, even if it already reports a percentage.
    const bool showStatus = s.importing && !s.importStatus.isEmpty();
    m_status->setText(s.importStatus);
    m_progress->setVisible(showStatus);
}

// Success and danger set a background; with another tone the bar keeps the default from
// SnackBarData.
void ExportImportScreen::showNotice(const ExportImportNotice &notice) {
    SnackBarData bar;
    bar.message = notice.message;
    bar.duration = std::chrono::milliseconds(notice.durationMs);
    if (notice.tone == ExportImportNotice::Tone::success) bar.background = QColor::fromRgba(kExportImportSuccess);
    if (notice.tone == ExportImportNotice::Tone::danger) bar.background = QColor::fromRgba(kDanger);
    // Only a notice that names files gets a share action.
    if (!notice.sharePaths.isEmpty()) {
        bar.actionLabel = ExportImportTexts::share;
        // Copied because the action may be tapped after the notice reference has expired. The
        // callback does not capture the screen, so it does not depend on the page still being
        // open.
        const QStringList paths = notice.sharePaths;
        const QString mime = notice.shareMimeType;
        const QString subject = notice.shareSubject;
        bar.onAction = [paths, mime, subject] {
            runDetached(ExportFiles::instance().share(paths, mime, subject), QStringLiteral("export share"));
        };
    }
    OverlayHost::of(this)->showSnackBar(bar);
}

// A button click cannot await a coroutine, so these four start their flow detached and return at
// once, with a text that names the flow. Results come back through the state and notices.
void ExportImportScreen::startExport() { runDetached(m_page->startExport(), QStringLiteral("backup export")); }
void ExportImportScreen::startImport() { runDetached(m_page->startImport(), QStringLiteral("backup import")); }
void ExportImportScreen::exportCsv() { runDetached(m_page->exportCsv(), QStringLiteral("csv export")); }
void ExportImportScreen::importCsv() { runDetached(m_page->importCsv(), QStringLiteral("csv import")); }

// Resolves to the accepted PIN, or to nothing when the dialog is cancelled. The request is taken
// by value, so a coroutine that suspends does not depend on the caller's object.
QCoro::Task<std::optional<QString>> ExportImportScreen::askPin(PinRequest request) {
    auto *dialog = new BackupPinDialog(request);
    GlassDialogOptions options;
    // A tap outside must not close the dialog and lose a half-typed PIN; leaving takes an explicit
    // button.
    options.barrierDismissible = false;
    // A QPointer turns null if the route is destroyed, so the wait is not handed a dangling
    // pointer.
    QPointer<GlassModalRoute> route(OverlayHost::of(this)->openDialog(dialog, options));
    if (auto *field = dialog->findChild<QLineEdit *>()) field->setFocus();
    co_return co_await glass_overlay_detail::awaitRouteAs<QString>(route);
}

// Asks whether to go on with data of another account, naming some of its buyers. Only the continue
// button gives true.
QCoro::Task<bool> ExportImportScreen::confirmCrossAccount(QList<ImportedBuyer> buyers) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("crossAccountContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(plainLine(ExportImportTexts::crossText, 12, 400, kitMainTextColor()));
    // Without buyers the heading and list are left out and just the explanation remains.
    if (!buyers.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(plainLine(ExportImportTexts::crossBuyers, 12, 700, kitMainTextColor()));
        // The list stops at crossBuyersShown names. If that limit were 3 and there were 5 buyers,
        // three lines would appear and crossMore() would receive 2; with exactly 3 there would be
        // no extra line.
        for (qsizetype i = 0; i < buyers.size() && i < ExportImportTexts::crossBuyersShown; ++i) {
            auto *line = plainLine(QStringLiteral("• ") + buyers.at(i).displayName, 12, 400, kitMainTextColor());
            line->setObjectName(QStringLiteral("crossBuyer"));
            column->addWidget(line);
        }
        if (buyers.size() > ExportImportTexts::crossBuyersShown) {
            auto *more =
                plainLine(ExportImportTexts::crossMore(int(buyers.size()) - ExportImportTexts::crossBuyersShown), 12,
                          400, TessaroThemeColors::light().textSecondary);
            more->setObjectName(QStringLiteral("crossMore"));
            column->addWidget(more);
        }
    }
    // The text wraps to the dialog's width; only a long list of buyers scrolls.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content would otherwise paint their own background over the glass
    // dialog; the child selectors reach exactly those two levels.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->setWidget(content);
    area->setMinimumWidth(420);
    // Fits short content and caps long content: a height hint of 200 gives 208, while a hint of
    // 500 gives 360 and the rest scrolls.
    area->setMinimumHeight(qMin(content->sizeHint().height() + 8, 360));
    auto *cancel = textAction(ExportImportTexts::cancel, QStringLiteral("confirmCancel"));
    auto *go = filledAction(ExportImportTexts::crossContinue, QStringLiteral("confirmOk"));
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(ExportImportTexts::crossTitle), area, {cancel, go});
    dialog->setObjectName(QStringLiteral("crossAccountDialog"));
    // The dialog is the context and the captured object here, so the handler cannot outlive what
    // it closes.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeWith(dialog, false); });
    go->setOnTap([dialog] { closeWith(dialog, true); });
    GlassDialogOptions options;
    options.barrierDismissible = false;
    // Leaves 40 pixels beyond the scroll area's minimum width of 420; a lower limit than that
    // minimum would conflict with it.
    options.maxWidth = 460;
    QPointer<GlassModalRoute> route(OverlayHost::of(this)->openDialog(dialog, options));
    // A route that ends without an answer counts as a refusal, so nothing goes ahead without
    // consent.
    const std::optional<bool> answer = co_await glass_overlay_detail::awaitRouteAs<bool>(route);
    co_return answer.value_or(false);
}

// Returns nothing when no file was chosen, and a PickedFile with its name but no content when
// reading failed, so the caller can tell the two apart.
QCoro::Task<std::optional<PickedFile>> ExportImportScreen::pickFile(QStringList extensions, qint64 maxBytes) {
    auto picking = TextFilePicker::instance().pickFile(this, extensions);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || path->isEmpty()) co_return std::nullopt;
    PickedFile file;
    // Only the last path component is kept; the full path is used just for reading.
    file.name = QFileInfo(*path).fileName();
    // Read on a worker: a backup of many sales is megabytes.
    const QString chosen = *path;
    try {
        // The lambda holds its own copies of the path and limit, so the worker thread touches
        // neither the widget nor this coroutine's variables.
        auto reading = onWorker([chosen, maxBytes] { return readSmallFile(chosen, maxBytes); });
        file.content = co_await std::move(reading);
    } catch (...) {
        // Any exception from the read ends here as missing content instead of escaping into the
        // import flow.
        file.content.reset();
    }
    co_return file;
}
