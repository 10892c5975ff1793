#include "features/seller/presentation/widgets/add_transaction_dialog.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/exceptions/insufficient_balance.h"
#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"
#include "core/utils/number_format.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/import_texts.h"
#include "features/seller/presentation/providers/earlier_sales_text.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/providers/transaction_import_plan.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr QRgb kAddTransactionErrorRed = AppPalette::error;
constexpr int kTabViewHeight = 240;
// The JSON field squeezed under a long error: still a few lines to read and edit.
constexpr int kTabViewLeast = 120;
constexpr int kShownFailures = 3;

// One ledger transaction of the customer from a parsed row, as the form would build it.
Transaction transactionFor(const ImportedTransactionDraft &draft, const domain::Contact &customer) {
    const QDateTime now = Clock::instance().now();
    Transaction tx;
    tx.type = draft.type;
    tx.amount = draft.amount;
    tx.counterpartyHash = customer.hashId;
    tx.counterpartyName = customer.name;
    tx.createdByHash = QString();
    tx.description = draft.description;
    tx.businessType = draft.businessType;
    tx.transactionDate = draft.date;
    tx.status = TransactionStatus::pending;
    if (draft.installments.isEmpty()) {
        Installment whole;
        whole.number = 1;
        whole.amount = draft.amount;
        whole.dueDate = draft.date;
        tx.installments.append(whole);
    } else {
        for (const ImportedInstallmentDraft &parsed : draft.installments) {
            Installment installment;
            installment.number = parsed.number;
            installment.amount = parsed.amount;
            installment.dueDate = parsed.dueDate;
            tx.installments.append(installment);
        }
    }
    tx.createdAt = now;
    tx.updatedAt = now;
    return tx;
}

// A text that may run long (rows named one by one): as tall as it is at the width it has, and
// scrolled when the window leaves it less, so every line can be reached. It has no height for
// a width of its own: a column gives such a child at least that height, and would draw it over
// its siblings rather than let it scroll.
class ImportTextScroll : public QScrollArea {
public:
    explicit ImportTextScroll(StyledText *text) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(text);
        // After setWidget, which turns the content's own fill on.
        viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        text->installEventFilter(this);
    }
    QSize sizeHint() const override { return QSize(m_width, widget()->heightForWidth(m_width)); }
    // Squeezed, it still shows a few lines beside its scroll bar.
    QSize minimumSizeHint() const override {
        constexpr int kFewLines = 72;
        return QSize(0, qMin(kFewLines, sizeHint().height()));
    }

protected:
    // A new text inside reaches the dialog, which grows with it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    // Another width wraps the text over other lines: the height it asks for follows.
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        if (width() == m_width) return;
        m_width = width();
        updateGeometry();
    }

private:
    // Until it is laid out: the width of a dialog's text (340 less 20 on each side).
    int m_width = 300;
};

// The tabs' view: 240 high while the window has room, lower when the window leaves the
// dialog less (a long list of rows left out under it), down to what the shown page needs:
// the CSV page its button and columns line, the JSON field a few lines.
class ImportTabView : public QStackedWidget {
public:
    ImportTabView() {
        setMaximumHeight(kTabViewHeight);
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override { return QSize(QStackedWidget::sizeHint().width(), kTabViewHeight); }
    QSize minimumSizeHint() const override {
        int needed = kTabViewLeast;
        if (const QWidget *page = currentWidget())
            needed = qMax(needed,
                          page->hasHeightForWidth() ? page->heightForWidth(width()) : page->minimumSizeHint().height());
        return QSize(QStackedWidget::minimumSizeHint().width(), qMin(needed, kTabViewHeight));
    }
    // Its height is its own (above), whatever the width wraps the CSV page's columns line to.
    bool hasHeightForWidth() const override { return false; }

protected:
    // Another width wraps the columns line over other lines: the least height follows.
    void resizeEvent(QResizeEvent *event) override {
        QStackedWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) updateGeometry();
    }
};

// The question before the charged run, in the words of a glass confirmation; its message
// scrolls when the window is too low for every named row.
QCoro::Task<bool> askBeforeImport(QWidget *context, QString message) {
    auto *cancel = new TextActionButton(ImportTexts::cancel, std::nullopt, 44);
    cancel->setObjectName(QStringLiteral("import-confirm-cancel"));
    auto *ok = new GlassFilledButton({.onTap = {},
                                      .label = ImportTexts::submit,
                                      .tooltip = std::nullopt,
                                      .icon = std::nullopt,
                                      .loading = false,
                                      .expand = false,
                                      .height = 44,
                                      .tone = GlassButtonTone::navy,
                                      .color = std::nullopt});
    ok->setObjectName(QStringLiteral("import-confirm-run"));
    auto *text = GlassAlertDialog::contentText(message);
    text->setObjectName(QStringLiteral("import-confirm-message"));
    auto *scroll = new ImportTextScroll(text);
    scroll->setObjectName(QStringLiteral("import-confirm-scroll"));
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(ImportTexts::confirmTitle), scroll, {cancel, ok});
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(false);
    });
    ok->setOnTap([dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(true);
    });
    QCoro::Task<std::optional<bool>> asking = showGlassDialog<bool>(context, dialog);
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace

AddTransactionDialog::AddTransactionDialog(ProviderContainer *container, domain::Contact customer, QWidget *parent)
    : QWidget(parent), m_container(container), m_customer(std::move(customer)) {
    setObjectName(QStringLiteral("add-transaction-dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(10);

    auto *title = new StyledText(ImportTexts::title, kitTextStyle(16, 700, kitMainTextColor()));
    column->addWidget(title);
    auto *name = new StyledText(ImportTexts::customerLabel + QStringLiteral(": ") + m_customer.name,
                                kitTextStyle(12, 400, kitMainTextColor()));
    name->setObjectName(QStringLiteral("import-customer"));
    column->addWidget(name);

    QPointer<AddTransactionDialog> self(this);
    SoftUnderlineTabs::Options tabs;
    tabs.labels = {ImportTexts::jsonTab, ImportTexts::csvTab};
    tabs.keys = {QStringLiteral("import-tab-json"), QStringLiteral("import-tab-csv")};
    tabs.onChanged = [self](int index) {
        if (self) self->selectTab(index);
    };
    m_tabs = new SoftUnderlineTabs(std::move(tabs));
    column->addWidget(m_tabs);

    m_stack = new ImportTabView;
    m_json = new QPlainTextEdit;
    m_json->setObjectName(QStringLiteral("import-json"));
    m_json->setLayoutDirection(Qt::LeftToRight);
    m_json->setPlaceholderText(ImportTexts::jsonHint);
    m_json->setAccessibleName(ImportTexts::jsonTab);
    m_json->setAccessibleDescription(ImportTexts::jsonHint);
    m_json->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid #94A3B8; border-radius: 8px; padding: 6px; }"));
    m_stack->addWidget(m_json);

    auto *csvPage = new QWidget;
    auto *csvColumn = new QVBoxLayout(csvPage);
    csvColumn->setContentsMargins(0, 12, 0, 0);
    csvColumn->setSpacing(10);
    m_pick = new GlassOutlinedButton(
        [self] {
            if (self) runDetached(self->pickCsv(), QStringLiteral("import file"));
        },
        ImportTexts::pickCsv, AppIcon::named(QStringLiteral("upload")));
    m_pick->setObjectName(QStringLiteral("import-pick-csv"));
    csvColumn->addWidget(m_pick);
    auto *columns = new StyledText(ImportTexts::csvColumns, kitTextStyle(12, 400, kitSecondaryTextColor()));
    columns->setMaxLines(0);
    columns->setTextDirection(Qt::LeftToRight);
    csvColumn->addWidget(columns);
    csvColumn->addStretch();
    m_stack->addWidget(csvPage);
    column->addWidget(m_stack);

    m_error = new StyledText(QString(), kitTextStyle(12, 400, QColor::fromRgba(kAddTransactionErrorRed)));
    m_error->setObjectName(QStringLiteral("import-error"));
    m_error->setMaxLines(0);
    m_errorScroll = new ImportTextScroll(m_error);
    m_errorScroll->setObjectName(QStringLiteral("import-error-scroll"));
    m_errorScroll->hide();
    column->addWidget(m_errorScroll);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new TextActionButton(ImportTexts::cancel, std::nullopt, 40);
    cancel->setObjectName(QStringLiteral("import-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        if (GlassModalRoute *route = GlassModalRoute::of(self)) route->dismiss();
    });
    m_cancel = cancel;
    actions->addWidget(cancel);
    AppButton::Options submit;
    submit.label = ImportTexts::submit;
    submit.onPressed = [self] {
        if (self) runDetached(self->submit(), QStringLiteral("transaction import"));
    };
    m_submit = new AppButton(std::move(submit));
    m_submit->setObjectName(QStringLiteral("import-submit"));
    actions->addWidget(m_submit);
    column->addLayout(actions);
}

void AddTransactionDialog::selectTab(int index) {
    m_tab = index == kCsvTab ? kCsvTab : kJsonTab;
    m_tabs->setSelectedIndex(m_tab);
    m_stack->setCurrentIndex(m_tab);
}

QString AddTransactionDialog::errorText() const { return m_errorScroll->isHidden() ? QString() : m_error->text(); }

void AddTransactionDialog::setError(const QString &text) {
    m_error->setText(text);
    m_errorScroll->setVisible(!text.isEmpty());
}

void AddTransactionDialog::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setLoading(busy);
    m_submit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_pick->setEnabled(!busy);
}

QString AddTransactionDialog::errorMessage(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const FormatError &) {
        return ImportTexts::invalidJson;
    } catch (...) {
        // Server refusals, the connection check and the repository's own states, in Persian.
        return mutationErrorMessage(std::current_exception());
    }
}

TransactionImportResult AddTransactionDialog::collectDrafts() const {
    if (m_tab == kCsvTab) return TransactionImportParser::readCsv(m_csvText.value_or(QString()));
    return TransactionImportParser::readJson(m_json->toPlainText());
}

QCoro::Task<void> AddTransactionDialog::pickCsv() { return pickFlow(QPointer<AddTransactionDialog>(this)); }

QCoro::Task<void> AddTransactionDialog::pickFlow(QPointer<AddTransactionDialog> self) {
    if (self->m_busy) co_return;
    const QStringList extensions{QStringLiteral("csv"), QStringLiteral("txt")};
    QCoro::Task<std::optional<QString>> picking = TextFilePicker::instance().pickFile(self, extensions);
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path) co_return;
    std::optional<QByteArray> content;
    try {
        content = readSmallFile(*path, kMaxFileBytes);
    } catch (...) {
        self->setError(errorMessage(std::current_exception()));
        co_return;
    }
    if (!content) {
        // An earlier chosen file stays chosen.
        self->setError(ImportTexts::fileTooLarge);
        co_return;
    }
    if (content->isEmpty()) co_return;
    std::optional<QString> text = TransactionImportParser::decodeFileText(*content);
    if (!text) {
        // Read in another meaning it would reach the ledger as other words: refused, and an
        // earlier chosen file stays chosen.
        self->setError(ImportTexts::fileNotText);
        co_return;
    }
    self->m_csvText = std::move(*text);
    self->m_csvFileName = QFileInfo(*path).fileName();
    self->m_pick->setLabel(*self->m_csvFileName);
    self->setError(QString());
}

QCoro::Task<void> AddTransactionDialog::submit() { return submitFlow(QPointer<AddTransactionDialog>(this)); }

QCoro::Task<void> AddTransactionDialog::submitFlow(QPointer<AddTransactionDialog> self) {
    if (self->m_busy) co_return;
    TransactionImportResult input;
    try {
        input = self->collectDrafts();
    } catch (...) {
        self->setError(errorMessage(std::current_exception()));
        co_return;
    }
    // Rows left out are named in the question, so the seller can cancel and mend the file.
    const TransactionImportPlan plan = transactionImportPlan(input);
    const QList<ImportedTransactionDraft> &kept = plan.drafts;
    const QList<int> &positions = plan.positions;
    if (kept.isEmpty()) {
        // What was left out is named here too: the seller learns why nothing can be saved.
        self->setError(transactionImportRefusal(plan));
        co_return;
    }

    // Each row is a charged request: the seller sees how many before anything is sent.
    const domain::Contact customer = self->m_customer;
    self->setBusy(true);
    QCoro::Task<bool> asking = askBeforeImport(self, transactionImportConfirmation(plan, customer.name));
    const bool go = co_await std::move(asking);
    if (!self) co_return;
    if (!go) {
        self->setBusy(false);
        co_return;
    }
    self->setError(QString());

    // The registry and the window outlive a dialog dismissed during the run.
    ProviderContainer *container = self->m_container;
    QPointer<QWidget> host = self->window();
    int saved = 0;
    QStringList failures;
    std::optional<QString> stopLine;
    try {
        co_await ensureOnlineForMutation();
        const std::shared_ptr<TransactionRepository> repo =
            container ? container->read(transactionRepoProvider) : std::shared_ptr<TransactionRepository>();
        if (!repo) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        // Each row is a sale of its own, however alike two rows are; a sale this customer was
        // sold elsewhere whose answer was lost is not one of them, and nobody is here to be
        // asked whether a row repeats it: such a row is named and not sent.
        const QString run = SaleOrigin::fresh().source;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            std::exception_ptr failure;
            try {
                QCoro::Task<TransactionSaveResult> save =
                    repo->save(transactionFor(kept.at(i), customer), SaleSave{SaleOrigin{run, positions.at(i)}});
                co_await std::move(save);
                ++saved;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) continue;
            const QString reason = asksToSendSaleAgain(failure) ? earlierSalesRowNotSent(earlierSalesNamedBy(failure))
                                                                : errorMessage(failure);
            const QString line =
                ImportTexts::rowPrefix + formatPersianInt(positions.at(i)) + QStringLiteral(": ") + reason;
            failures.append(line);
            // Without balance every further row would be refused too: stop here.
            if (isInsufficientBalance(failure)) {
                stopLine = line;
                break;
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            self->setError(errorMessage(failure));
            self->setBusy(false);
        }
        co_return;
    }

    if (container) {
        scheduleBackgroundSync(container);
        transactionListProvider.invalidate(*container, customer.hashId);
        counterpartyInstallmentsProvider.invalidate(*container, customer.hashId);
        syncGenerationProvider.update(*container, [](int value) { return value + 1; });
    }
    if (!self) co_return;
    self->setBusy(false);
    if (GlassModalRoute *route = GlassModalRoute::of(self)) route->close();
    if (!host) co_return;
    // Rows after a refusal for lack of balance were not tried: they count as not saved.
    const int failed = int(kept.size()) - saved;
    if (failed == 0) {
        showSnackBar(host, formatAmount(saved) + ImportTexts::savedSuffix);
        co_return;
    }
    showSnackBar(host,
                 formatAmount(saved) + ImportTexts::succeededSuffix + formatAmount(failed) + ImportTexts::failedSuffix);
    QStringList shown = failures.mid(0, kShownFailures);
    if (stopLine && !shown.contains(*stopLine)) shown.last() = *stopLine;
    showSnackBar(host, shown.join(QLatin1Char('\n')), QColor::fromRgba(AppPalette::amber), std::chrono::seconds(8));
}
