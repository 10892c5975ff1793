/*
 * Builds the seller's product page and runs its search, add, delete and CSV import. The
 * constructor lays out the widgets and then listens to remoteProductListProvider; each value it
 * delivers is kept in m_value and drawn by showList, filtered by m_query. The add, delete and
 * import flows never edit m_value: they call the repository and then invalidate the provider, so
 * the list changes through the listener. These flows are coroutines that may outlive the page, so
 * they hold it by QPointer and test it again after waiting, before touching a widget.
 */
#include "features/seller/presentation/screens/product_catalog_screen.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/exceptions/insufficient_balance.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/text_input_formatters.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "features/seller/presentation/product_texts.h"
#include "features/seller/presentation/providers/product_providers.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/connectivity_status_dot.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/styled_text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

constexpr QRgb kProductCatalogGrey = AppPalette::secondaryText;
constexpr QRgb kProductCatalogRed = AppPalette::error;

QString saveFailedText(const std::exception_ptr &error) {
    return ProductTexts::saveFailed + QStringLiteral(": ") + userFacingErrorMessage(error);
}

// The card with space around it.
QWidget *inset(QWidget *card, const QMargins &margins) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(card);
    return box;
}

// Builds a text field whose length is held to max by the formatter, with a counter below it that
// follows the typing. The name and description fields both come from here.
AppTextField *limitedField(const QString &label, const QString &hint, int max) {
    AppTextField::Options options;
    options.labelText = label;
    options.hintText = hint;
    options.maxLength = max;
    options.inputFormatters = {std::make_shared<RuneLengthFormatter>(max)};
    auto *field = new AppTextField(std::move(options));
    // The field is also the connection's context object, so the captured pointer cannot be used
    // after the field is destroyed.
    const auto count = [field, max](const QString &text) { field->setCounterText(lengthCounterText(text, max)); };
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, count);
    // An untouched field has sent no textChanged yet, so the counter is filled in once by hand for
    // the empty text.
    count(QString());
    return field;
}

} // namespace

// A null container falls back to the application's own. That one may be null too, which is why the
// repository, refresh and listening code all test m_container.
ProductCatalogScreen::ProductCatalogScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("product-catalog"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(ProductTexts::title);
    auto *gap = new QWidget;
    gap->setFixedWidth(8);
    bar.actions = {new ConnectivityStatusDot(m_container), gap};
    page->addWidget(new GlassAppBar(std::move(bar)));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks below capture this guarded pointer, which turns null when the page is
    // destroyed, so a late call does nothing.
    QPointer<ProductCatalogScreen> self(this);

    // Search card.
    AppTextField::Options search;
    search.hintText = ProductTexts::searchHint;
    search.prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
    search.textDirection = Qt::RightToLeft;
    m_search = new AppTextField(std::move(search));
    // The query is trimmed here, so typing a space before or after a word leaves m_query equal and
    // setQuery does not rebuild the list.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [self](const QString &text) {
        if (self) self->setQuery(text.trimmed());
    });
    m_search->setObjectName(QStringLiteral("product-search"));
    column->addWidget(inset(new GlassCard(m_search, QMargins(8, 4, 8, 4), 14), QMargins(12, 12, 12, 12)));

    // Add card.
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_name = limitedField(ProductTexts::nameLabel, ProductTexts::nameHint, AppTextLimits::kNameMax);
    m_name->setObjectName(QStringLiteral("product-name"));
    // Return moves on to the description, and Return there adds the product. m_desc is created
    // further down; the lambda reads it at the key press, when the constructor has finished.
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self) self->m_desc->lineEdit()->setFocus();
    });
    line->addWidget(m_name, 1);
    GlassFilledButton::Options add;
    add.icon = AppIcon::named(QStringLiteral("add"));
    add.tooltip = ProductTexts::addTooltip;
    add.expand = false;
    add.height = 48;
    add.color = QColor::fromRgba(AppPalette::navy);
    // A tap handler cannot await, so the coroutine is handed to runDetached with a label. The
    // import button, the delete buttons and Return in the description do the same.
    add.onTap = [self] {
        if (self) runDetached(self->addProduct(), QStringLiteral("product add"));
    };
    m_add = new GlassFilledButton(std::move(add));
    m_add->setObjectName(QStringLiteral("product-add"));
    line->addWidget(m_add);
    line->addSpacing(4);
    m_import = new CompactIconButton(AppIcon::named(QStringLiteral("upload_file")), ProductTexts::importTooltip, 24,
                                     QColor::fromRgba(AppPalette::primary), [self] {
                                         if (self) runDetached(self->importCsv(), QStringLiteral("product import"));
                                     });
    m_import->setObjectName(QStringLiteral("product-import"));
    m_import->setBackground(QColor::fromRgba(0xFFDCE6F5));
    line->addWidget(m_import);
    formColumn->addLayout(line);
    m_desc = limitedField(ProductTexts::descLabel, ProductTexts::descHint, AppTextLimits::kDescMax);
    m_desc->setObjectName(QStringLiteral("product-description"));
    connect(m_desc->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self) runDetached(self->addProduct(), QStringLiteral("product add"));
    });
    formColumn->addWidget(m_desc);
    column->addWidget(inset(new GlassCard(form, QMargins(12, 12, 12, 12), 14), QMargins(12, 0, 12, 0)));

    // Help lines.
    auto *help = new QWidget;
    auto *helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(16, 4, 16, 4);
    helpColumn->setSpacing(2);
    auto *csvHelp = new StyledText(ProductTexts::csvHelp, kitTextStyle(12, 400, kitMainTextColor()));
    csvHelp->setAlignment(Qt::AlignCenter);
    csvHelp->setMaxLines(0);
    helpColumn->addWidget(csvHelp);
    auto *cost = new StyledText(ProductTexts::costHelp, kitTextStyle(12, 400, QColor::fromRgba(kProductCatalogGrey)));
    cost->setAlignment(Qt::AlignCenter);
    helpColumn->addWidget(cost);
    column->addWidget(help);

    // The list.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("product-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    // The pull gesture needs a task to wait for, so when the page is gone it gets one that
    // finishes at once.
    new PullToRefresh(m_scroll, this, [self]() -> QCoro::Task<void> {
        return self ? self->refresh() : []() -> QCoro::Task<void> { co_return; }();
    });

    // The list fills the page below the cards.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    page->addWidget(new ResponsiveContent(body), 1);

    // This comes last because the callback ends in showList, which puts its content into m_scroll.
    // Listening before the scroll area exists could reach a null pointer.
    if (m_container) {
        m_container->listen(
            remoteProductListProvider, this,
            [self](const AsyncValue<QList<ApiProduct>> &value) {
                if (!self) return;
                self->m_value = value;
                self->showList();
            },
            true);
    } else {
        // Without a container no value will ever arrive, so the list area is drawn once from the
        // initial m_value.
        showList();
    }
}

QList<ProductCsvRow> ProductCatalogScreen::parseCsvRows(const QString &text) { return readProductCsvRows(text); }

QString ProductCatalogScreen::importCost(int count) {
    // The multiplication is done in 64-bit whole hundredths and divided only at the end, so no
    // rounding error builds up per row. At a price of 25 hundredths, 3 rows would give 75, and
    // 0.75 is formatted.
    const qint64 hundredths = qint64(count) * kCostCentiTolan;
    return formatCoins(double(hundredths) / 100.0);
}

// Keeps the products whose name or description contains the query, ignoring case and keeping the
// order: "pen" finds both "Pen" and "Open box". An empty query returns the list unchanged. The
// query is not trimmed here; the search field's handler has done that.
QList<ApiProduct> ProductCatalogScreen::filter(const QList<ApiProduct> &products, const QString &query) {
    if (query.isEmpty()) return products;
    const QString needle = query.toLower();
    QList<ApiProduct> out;
    for (const ApiProduct &p : products)
        if (p.name.toLower().contains(needle) || p.description.toLower().contains(needle)) out.append(p);
    return out;
}

std::shared_ptr<RemoteProductRepository> ProductCatalogScreen::repository() const {
    return m_container ? m_container->read(remoteProductRepoProvider) : std::shared_ptr<RemoteProductRepository>();
}

void ProductCatalogScreen::invalidateList() {
    if (m_container) m_container->invalidate(remoteProductListProvider);
}

// Drops the cached list and returns a task that ends when the new load does, so the pull indicator
// can last as long as the load. The new list itself reaches the page through the listener.
QCoro::Task<void> ProductCatalogScreen::refresh() {
    if (!m_container) return []() -> QCoro::Task<void> { co_return; }();
    m_container->invalidate(remoteProductListProvider);
    // The container is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension. The page is not used inside, so it may close during the load.
    return [](ProviderContainer *container) -> QCoro::Task<void> {
        try {
            co_await remoteProductListProvider.future(*container);
        } catch (...) {
            // The list shows the failure itself.
        }
    }(m_container);
}

// Each change of query rebuilds all cards, so an equal query returns early. No request is sent;
// the products already in m_value are filtered again.
void ProductCatalogScreen::setQuery(const QString &query) {
    if (query == m_query) return;
    m_query = query;
    showList();
}

// The flag and the button change together. Disabling the button is not enough by itself, because
// Return in the description field also starts an add; addFlow tests the flag for that case.
void ProductCatalogScreen::setAdding(bool adding) {
    m_adding = adding;
    m_add->setLoading(adding);
    m_add->setEnabled(!adding);
}

// Set from before the file picker opens until the import ends, so a second picker or a second run
// cannot start meanwhile.
void ProductCatalogScreen::setImporting(bool importing) {
    m_importing = importing;
    m_import->setEnabled(!importing);
}

QWidget *ProductCatalogScreen::productCard(const ApiProduct &product) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new StyledText(product.name, kitTextStyle(16, 400, kitMainTextColor()));
    name->setObjectName(QStringLiteral("product-card-name"));
    texts->addWidget(name);
    if (!product.description.isEmpty())
        texts->addWidget(oneLineText(product.description, kitTextStyle(12, 400, kitSecondaryTextColor())));
    layout->addLayout(texts, 1);
    QPointer<ProductCatalogScreen> self(this);
    // The id is copied out because the delete callback runs long after the list that product
    // refers to has gone.
    const qint64 id = product.id;
    auto *remove = new CompactIconButton(AppIcon::named(QStringLiteral("delete_outline")), ProductTexts::deleteTooltip,
                                         22, QColor::fromRgba(kProductCatalogGrey), [self, id] {
                                             if (self)
                                                 runDetached(self->deleteProduct(id), QStringLiteral("product delete"));
                                         });
    remove->setObjectName(QStringLiteral("product-delete-%1").arg(id));
    layout->addWidget(remove);
    auto *card = new GlassCard(row, QMargins(), 12);
    card->setObjectName(QStringLiteral("product-card"));
    return card;
}

// Rebuilds the whole content from m_value and m_query and swaps it into the scroll area. An error
// is tested first and wins over a value; the ring appears when there is neither, so a reload that
// still carries its old value keeps the cards on screen.
void ProductCatalogScreen::showList() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(8);
    const auto notice = [&](const QString &text, const QColor &color) {
        auto *label = new StyledText(text, kitTextStyle(14, 400, color));
        label->setObjectName(QStringLiteral("product-notice"));
        label->setAlignment(Qt::AlignCenter);
        label->setMaxLines(0);
        // The notice takes 30% of the page height but at least 120 pixels: a page 800 high gives
        // 240, while one 300 high gives 90 and so uses 120.
        label->setMinimumHeight(qMax(120, int(height() * 0.3)));
        column->addWidget(label);
    };
    if (m_value.hasError()) {
        notice(userFacingErrorMessage(m_value.error()), kitMainTextColor());
    } else if (!m_value.hasValue()) {
        auto *ring = new ProgressRing(QColor::fromRgba(AppPalette::primary), 28);
        ring->setObjectName(QStringLiteral("product-loading"));
        column->addWidget(ring, 0, Qt::AlignHCenter);
    } else {
        const QList<ApiProduct> shown = filter(*m_value.value(), m_query);
        if (shown.isEmpty())
            notice(m_query.isEmpty() ? ProductTexts::empty : ProductTexts::noMatch,
                   QColor::fromRgba(kProductCatalogGrey));
        for (const ApiProduct &product : shown) column->addWidget(productCard(product));
    }
    column->addStretch();
    // The old content is deleted later, not now, because this method can run while one of its
    // widgets is still handling an event.
    if (m_listContent) m_listContent->deleteLater();
    // setWidget deletes the widget the scroll area still owns, so the old content is taken out
    // first. Without this step it would be destroyed at once and the deferred deletion above would
    // be pointless.
    m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_listContent = content;
}

// Reads the names back from the cards on screen, so the result reflects the filter. It searches
// m_listContent rather than the page, which leaves out replaced content; the search is recursive
// because the labels sit inside the cards.
QStringList ProductCatalogScreen::shownProductNames() const {
    QStringList out;
    if (!m_listContent) return out;
    for (const StyledText *name :
         m_listContent->findChildren<StyledText *>(QStringLiteral("product-card-name"), Qt::FindChildrenRecursively))
        out << name->text();
    return out;
}

// Gives the error, empty or no-match text now shown, or an empty string while cards or the loading
// ring are shown.
QString ProductCatalogScreen::listNotice() const {
    if (!m_listContent) return {};
    const auto *notice = m_listContent->findChild<StyledText *>(QStringLiteral("product-notice"));
    return notice ? notice->text() : QString();
}

QCoro::Task<void> ProductCatalogScreen::addProduct() { return addFlow(QPointer<ProductCatalogScreen>(this)); }

// Works through the guarded pointer and not through this, since the page can be destroyed while
// the request is pending. The pointer and the repository's shared pointer live in the coroutine's
// frame, so both remain usable after the wait.
QCoro::Task<void> ProductCatalogScreen::addFlow(QPointer<ProductCatalogScreen> self) {
    if (!self || self->m_adding) co_return;
    // Trimming comes before the test, so a name made of spaces counts as missing and no request is
    // sent.
    const QString name = self->m_name->text().trimmed();
    if (name.isEmpty()) {
        showSnackBar(self, ProductTexts::nameRequired);
        co_return;
    }
    const std::shared_ptr<RemoteProductRepository> repo = self->repository();
    if (!repo) co_return;
    self->setAdding(true);
    // The failure is stored and handled after the catch block, so success and failure share one
    // check that the page still exists.
    std::exception_ptr failure;
    try {
        QCoro::Task<ApiProduct> create = repo->create(name, self->m_desc->text().trimmed());
        co_await std::move(create);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        // The fields are cleared on success only; after a failure the text stays so that the
        // seller can try again.
        self->m_name->setText(QString());
        self->m_desc->setText(QString());
        self->invalidateList();
        // Every product is shown again; the search field keeps its text.
        self->setQuery(QString());
        WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
        showSnackBar(self, ProductTexts::added);
    } else if (isInsufficientBalance(failure)) {
        showSnackBar(self, ProductTexts::insufficientBalance, QColor::fromRgba(kProductCatalogRed));
    } else {
        showSnackBar(self, saveFailedText(failure));
    }
    self->setAdding(false);
}

QCoro::Task<void> ProductCatalogScreen::deleteProduct(qint64 id) {
    return deleteFlow(QPointer<ProductCatalogScreen>(this), id);
}

// Removes one product by id. Success is shown by the reloaded list alone, while a failure gives a
// snack bar and leaves the list as it is.
QCoro::Task<void> ProductCatalogScreen::deleteFlow(QPointer<ProductCatalogScreen> self, qint64 id) {
    const std::shared_ptr<RemoteProductRepository> repo = self ? self->repository() : nullptr;
    if (!repo) co_return;
    std::exception_ptr failure;
    try {
        co_await repo->remove(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        showSnackBar(self, saveFailedText(failure));
    else
        self->invalidateList();
}

QCoro::Task<void> ProductCatalogScreen::importCsv() { return importFlow(QPointer<ProductCatalogScreen>(this)); }

namespace {

// The rows of the chosen file, or the snack bar that refuses it (too large, not UTF-8).
struct ImportFileReading {
    QList<ProductCsvRow> rows;
    QString refusal;
    // Left invalid when the refusal should use the snack bar's default colour, as for a file that
    // is not UTF-8. importFlow tests isValid to choose the call.
    QColor refusalColor;
};

// Reads, decodes and parses in that order and stops at the first refusal. An empty refusal means
// the rows are usable, though there may be none.
ImportFileReading readImportFile(const QString &path, qint64 maxBytes) {
    ImportFileReading reading;
    const std::optional<QByteArray> content = readSmallFile(path, maxBytes);
    if (!content) {
        reading.refusal = ProductTexts::fileTooLarge;
        reading.refusalColor = QColor::fromRgba(kProductCatalogRed);
        return reading;
    }
    // Stateless makes a character cut off at the end of the file an error. A decoder with state
    // would hold the partial bytes and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the work. The type must
    // stay QString here: with auto, hasError below would be asked before anything was decoded.
    const QString text = decoder.decode(*content);
    if (decoder.hasError()) {
        reading.refusal = ProductTexts::saveFailed + QStringLiteral(": ") + ProductTexts::notUtf8;
        return reading;
    }
    reading.rows = ProductCatalogScreen::parseCsvRows(text);
    return reading;
}

// Names the created count and, if rows failed, their count and one reason. The reason must be set
// when failed is above zero; importFlow ensures this, because the loop falls short only after an
// exception.
QString importSummary(int created, int failed, const std::exception_ptr &reason) {
    QString text = formatAmount(created) + ProductTexts::importedSuffix;
    if (failed == 0) return text;
    return text + QStringLiteral("، ") + formatAmount(failed) + ProductTexts::failedSuffix + QStringLiteral(" — ") +
           userFacingErrorMessage(reason);
}

GlassConfirmOptions importConfirmation(int count) {
    GlassConfirmOptions confirm;
    confirm.title = ProductTexts::importConfirmTitle;
    // The count fills the lowest-numbered placeholder of the message and the cost the next one.
    confirm.message =
        ProductTexts::importConfirmMessage.arg(formatAmount(count)).arg(ProductCatalogScreen::importCost(count));
    confirm.cancelLabel = ProductTexts::cancel;
    confirm.confirmLabel = ProductTexts::importConfirm;
    confirm.cancelName = QStringLiteral("product-import-cancel");
    confirm.confirmName = QStringLiteral("product-import-run");
    return confirm;
}

} // namespace

// Runs pick, read, confirm and create as one sequence. The inner catch handles a single row so the
// next can go on; the outer one handles exceptions from the other steps, such as the picker or the
// confirmation.
QCoro::Task<void> ProductCatalogScreen::importFlow(QPointer<ProductCatalogScreen> self) {
    if (!self || self->m_importing) co_return;
    const std::shared_ptr<RemoteProductRepository> repo = self->repository();
    if (!repo) co_return;
    self->setImporting(true);
    try {
        const QStringList extensions{QStringLiteral("csv"), QStringLiteral("txt")};
        QCoro::Task<std::optional<QString>> picking = TextFilePicker::instance().pickFile(self, extensions);
        const std::optional<QString> path = co_await std::move(picking);
        if (!self) co_return;
        // A cancelled picker gives no path and so an empty reading. Neither branch below then
        // runs, and the flow just releases the import button.
        const ImportFileReading reading = path ? readImportFile(*path, kMaxFileBytes) : ImportFileReading();
        if (!reading.refusal.isEmpty()) {
            if (reading.refusalColor.isValid())
                showSnackBar(self, reading.refusal, reading.refusalColor);
            else
                showSnackBar(self, reading.refusal);
        } else if (path) {
            const QList<ProductCsvRow> rows = reading.rows;
            // A file without rows skips the question and the loop, and ends with a summary of zero
            // created products.
            bool go = true;
            if (!rows.isEmpty()) {
                // Every row is a charged request: the number and the cost are confirmed first.
                QCoro::Task<bool> asking = showGlassConfirm(self, importConfirmation(int(rows.size())));
                go = co_await std::move(asking);
                if (!self) co_return;
            }
            if (go) {
                int created = 0;
                std::exception_ptr reason;
                // Rows are sent one at a time, each after the answer to the one before. The loop
                // does not look at the page, so confirmed rows go on being sent if the page
                // closes.
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    std::exception_ptr failure;
                    try {
                        QCoro::Task<ApiProduct> create = repo->create(rows.at(i).name, rows.at(i).description);
                        co_await std::move(create);
                        ++created;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!failure) continue;
                    // The first failure is kept as the reason, since the summary has room for one.
                    if (!reason) reason = failure;
                    // Without balance every further row would be refused too.
                    if (isInsufficientBalance(failure)) {
                        // Lack of balance replaces an earlier reason, because it is what stopped
                        // the import.
                        reason = failure;
                        break;
                    }
                }
                // Sent before the page is tested, because the rows may have been charged even if
                // the page has closed meanwhile.
                WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
                if (!self) co_return;
                self->invalidateList();
                self->m_search->setText(QString());
                self->setQuery(QString());
                // Rows never sent count as failed too: with 10 rows, 4 created and the fifth
                // refused for lack of balance, the loop stops and failed is 6.
                const int failed = int(rows.size()) - created;
                if (failed == 0)
                    showSnackBar(self, importSummary(created, failed, reason));
                else
                    showSnackBar(self, importSummary(created, failed, reason), QColor::fromRgba(kProductCatalogRed));
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) showSnackBar(self, saveFailedText(failure));
    }
    // Reached after a cancelled picker, a refused file, a declined question, a finished run and an
    // exception, so the button comes back in each case. The early returns above skip it only when
    // the page no longer exists.
    if (self) self->setImporting(false);
}
