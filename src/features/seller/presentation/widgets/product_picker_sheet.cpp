/*
 * Lets the seller search products page by page, pick one, or create a new one and have it picked
 * at once. The applied query and page form the key of a search provider; changing either replaces
 * the listener, and each answer goes through `render()`, which rebuilds the result area from the
 * stored state. Adding asks for a description, creates the product on the server, obtains the
 * local product by name and hands it to the same `pick()` a row tap uses. Work that outlives a
 * call holds guarded pointers, since the sheet can close at any wait.
 */
#include "features/seller/presentation/widgets/product_picker_sheet.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/number_format.h"
#include "core/validation/text_input_formatters.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/widgets/form_helpers.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Options are written with designated initialisers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The search key and the pager arithmetic share this size. If they differed, the page count and
// the next arrow would not match the pages fetched.
constexpr int kPageSize = ProductPage::kPageSize;

// The number of pages of `total` matches, held between 1 and 999.
int pageCount(int total) { return std::clamp((total + kPageSize - 1) / kPageSize, 1, 999); }

// The dialog that asks for a new product's optional description.
class ProductDescriptionDialog : public GlassAlertDialog {
public:
    ProductDescriptionDialog(const QString &productName, QWidget *field, const QList<QWidget *> &actions)
        : GlassAlertDialog(titleText(NewTxTexts::addProduct), body(productName, field), actions) {
        setLayoutDirection(Qt::RightToLeft);
    }

private:
    // Static because it runs while the base class's arguments are being evaluated, before the
    // dialog object exists, so it must not touch any member.
    static QWidget *body(const QString &productName, QWidget *field) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *name = new StyledText(productName, kitTextStyle(16, 700, kitMainTextColor()));
        name->setObjectName(QStringLiteral("product-description-name"));
        column->addWidget(name);
        column->addWidget(field);
        return box;
    }
};

} // namespace

// Builds the fixed frame (title, search field, result area, buttons) once. Only the result area is
// rebuilt later.
ProductPickerSheet::ProductPickerSheet(ProviderContainer *container, OnPicked onPicked, QWidget *parent)
    : QWidget(parent), m_container(container), m_onPicked(std::move(onPicked)) {
    setObjectName(QStringLiteral("product-picker-sheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto *title = new StyledText(NewTxTexts::pickerTitle, kitTextStyle(14, 700, kitMainTextColor()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto *searchBox = new QWidget;
    auto *searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 12, 12, 12);
    QPointer<ProductPickerSheet> self(this);
    // The search runs on submit or on the button, not on each keystroke, so the typed text and the
    // applied query can differ.
    m_search = new AppTextField({.hintText = NewTxTexts::searchProducts,
                                 .prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20,
                                                            fromArgb(AppPalette::secondaryText)),
                                 .onSubmitted =
                                     [self](const QString &) {
                                         if (self) self->search();
                                     },
                                 .inputFormatters = {std::make_shared<RuneLengthFormatter>(128)}});
    m_search->setObjectName(QStringLiteral("product-search"));
    // The counter's limit repeats the formatter's 128 above; change both together.
    showLengthCounter(m_search, 128);
    m_search->lineEdit()->setAccessibleName(NewTxTexts::searchProducts);
    searchRow->addWidget(m_search);
    column->addWidget(searchBox);

    m_resultBody = new QWidget;
    m_resultLayout = new QVBoxLayout(m_resultBody);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_resultBody, 1);

    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(12, 12, 12, 12);
    buttonRow->setSpacing(8);
    m_add = new AppButton({.label = NewTxTexts::addProduct,
                           .onPressed =
                               [self] {
                                   if (self) runDetached(self->addNew(), QStringLiteral("product add"));
                               },
                           .variant = AppButtonVariant::outline,
                           .icon = AppIcon::named(QStringLiteral("add"))});
    m_add->setObjectName(QStringLiteral("product-add"));
    buttonRow->addWidget(m_add, 1);
    auto *searchButton = new TextActionButton(NewTxTexts::search, std::nullopt, 40);
    searchButton->setObjectName(QStringLiteral("product-search-button"));
    connect(searchButton, &QAbstractButton::clicked, this, [this] { search(); });
    buttonRow->addWidget(searchButton);
    column->addWidget(buttons);

    // This renders straight away, so the result layout and the add button must exist by now.
    listenToSearch();
    // The server catalogue is read again each time the sheet opens; a search already
    // evaluated for its key keeps its page.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_container) self->m_container->invalidate(remoteProductListProvider);
    });
    if (m_container) {
        // The catalogue's state matters to the result area too: an empty search shows either its
        // error or the offer to add, so a change in it calls for a new render.
        m_container->listen(remoteProductListProvider, this, [self](const AsyncValue<QList<ApiProduct>> &) {
            if (self) self->render();
        });
    }
}

ProductPickerSheet::~ProductPickerSheet() { m_searchListener.close(); }

// The sheet asks for at least 72% of the window's height, so 720 pixels in a window of 1000. The
// awaited result is dropped because the choice is reported through `onPicked`.
QCoro::Task<void> ProductPickerSheet::show(QWidget *context, ProviderContainer *container, OnPicked onPicked) {
    auto *sheet = new ProductPickerSheet(container, std::move(onPicked));
    if (QWidget *window = context ? context->window() : nullptr) sheet->setMinimumHeight(int(window->height() * 0.72));
    QCoro::Task<std::optional<QVariant>> shown = showGlassModalBottomSheet(context, sheet);
    co_await std::move(shown);
}

// Serves both to subscribe and to recognise late answers, so whatever affects the result of a
// search belongs in this key.
ProductSearchParams ProductPickerSheet::params() const { return ProductSearchParams{m_query, m_page, kPageSize}; }

QString ProductPickerSheet::messageText() const {
    return m_message && !m_message->isHidden() ? m_message->text() : QString();
}

// A search starts at page 1: submitting " rice " while on page 3 asks for "rice", page 1.
void ProductPickerSheet::search() { setSearch(m_search->text().trimmed(), 1); }

// Pages through the applied query, not the text now in the field, so half-typed words don't change
// the results while browsing. Anything below 1 becomes page 1.
void ProductPickerSheet::goToPage(int page) { setSearch(m_query, qMax(1, page)); }

void ProductPickerSheet::setSearch(const QString &query, int page) {
    // Repeating the same search keeps the current result and listener, with no return to the
    // progress ring.
    if (query == m_query && page == m_page) return;
    m_query = query;
    m_page = page;
    // The new query and page must be stored first, because the listener builds its key from them.
    listenToSearch();
}

void ProductPickerSheet::listenToSearch() {
    // The previous listener is closed and its result forgotten before the new one starts, so rows
    // of the old query are never shown under the new one. Without a container there is nothing to
    // listen to, and the ring is drawn.
    m_searchListener.close();
    m_result.reset();
    m_loading = true;
    if (!m_container) {
        render();
        return;
    }
    QPointer<ProductPickerSheet> self(this);
    const ProductSearchParams key = params();
    m_searchListener = m_container->listen(
        pickerProductSearchProvider(key), this,
        [self, key](const AsyncValue<ProductPage> &value) {
            // Drops an answer whose key is no longer current, such as page 2 arriving after the
            // user moved on to page 3.
            if (!self || !(self->params() == key)) return;
            self->m_result = value;
            self->m_loading = value.isLoading() && !value.hasValue();
            self->render();
        },
        true);
}

// Redraws the whole result area from `m_result`. The pointers to its widgets are cleared along
// with the layout, and each branch sets again just those it creates, so outside a given state they
// are null.
void ProductPickerSheet::render() {
    clearRebuiltLayout(m_resultLayout);
    m_rows.clear();
    m_pager = nullptr;
    m_pagerText = nullptr;
    m_prev = nullptr;
    m_next = nullptr;
    m_emptyAdd = nullptr;
    m_message = nullptr;
    // This button sits outside the rebuilt area, so its enabled state has to be updated by hand.
    m_add->setEnabled(!m_adding);

    // The ring appears only with nothing to show; a reload that still carries a value keeps its
    // rows on screen.
    if (!m_result || (m_result->isLoading() && !m_result->hasValue())) {
        auto *ring = new ProgressRing(fromArgb(AppPalette::primary), 28);
        m_resultLayout->addStretch(1);
        m_resultLayout->addWidget(ring, 0, Qt::AlignCenter);
        m_resultLayout->addStretch(1);
        return;
    }
    auto centredMessage = [this](const QString &text) {
        m_message = new StyledText(text, kitTextStyle(14, 400, kitSecondaryTextColor()));
        m_message->setObjectName(QStringLiteral("product-picker-message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setMaxLines(0);
        m_message->setContentsMargins(24, 0, 24, 0);
        m_resultLayout->addWidget(m_message);
    };
    // As with loading, an error that comes with an earlier value does not replace the rows.
    if (m_result->hasError() && !m_result->hasValue()) {
        m_resultLayout->addStretch(1);
        centredMessage(userFacingErrorMessage(m_result->error()));
        m_resultLayout->addStretch(1);
        return;
    }
    const ProductPage page = *m_result->value();
    QPointer<ProductPickerSheet> self(this);
    if (page.items.isEmpty()) {
        m_resultLayout->addStretch(1);
        // An empty page can mean that nothing matched or that the server catalogue could not be
        // read. A catalogue error gets its message and a retry; otherwise the user is offered to
        // add the product. Without a container an empty list stands in, which leads to the offer.
        const AsyncValue<QList<ApiProduct>> server =
            m_container ? m_container->read(remoteProductListProvider) : AsyncValue<QList<ApiProduct>>::data({});
        if (server.hasError()) {
            centredMessage(userFacingErrorMessage(server.error()));
            m_resultLayout->addSpacing(12);
            auto *retry = new TextActionButton(NewTxTexts::retry, AppIcon::named(QStringLiteral("refresh")), 40);
            retry->setObjectName(QStringLiteral("product-retry"));
            connect(retry, &QAbstractButton::clicked, this, [self] {
                // Retry only invalidates the catalogue; the listener set up in the constructor
                // redraws the area when its state changes.
                if (self && self->m_container) self->m_container->invalidate(remoteProductListProvider);
            });
            m_resultLayout->addWidget(retry, 0, Qt::AlignCenter);
        } else {
            auto *add = new TextActionButton(NewTxTexts::notFoundAdd, AppIcon::named(QStringLiteral("add")), 40);
            add->setObjectName(QStringLiteral("product-empty-add"));
            add->setEnabled(!m_adding);
            connect(add, &QAbstractButton::clicked, this, [self] {
                if (self) runDetached(self->addNew(), QStringLiteral("product add"));
            });
            m_emptyAdd = add;
            m_resultLayout->addWidget(add, 0, Qt::AlignCenter);
        }
        m_resultLayout->addStretch(1);
        return;
    }

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const SellerProduct &product : page.items) {
        const QString stats = NewTxTexts::soldCount + QStringLiteral(": ") + formatAmount(product.totalSoldQty) +
                              QStringLiteral(" · ") + NewTxTexts::accumulatedProfit + QStringLiteral(": ") +
                              formatAmount(product.totalRevenueToman) + QLatin1Char(' ') + NewTxTexts::toman;
        // The row keeps its own copy of the product, since the page it came from is local to this
        // render.
        auto *row = new ListRow({.title = product.name, .subtitle = stats, .onTap = [self, product] {
                                     if (self) self->pick(product);
                                 }});
        row->subtitleText()->setTextStyle(kitTextStyle(12, 400, kitSecondaryTextColor()));
        m_rows.append(row);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_resultLayout->addWidget(scroll, 1);

    // With a page size of 20 and 45 matches, pages 1 and 2 have more (20 and 40 are below 45) and
    // page 3 does not (60). The product is computed in 64 bits so that a large page number cannot
    // overflow.
    const bool more = qint64(page.page) * kPageSize < page.total;
    // Past page 1 the pager stays even when nothing follows, as it is the way back. A single page
    // of results shows none.
    if (more || m_page > 1) {
        m_pager = new QWidget;
        m_pager->setObjectName(QStringLiteral("product-pager"));
        auto *pager = new QHBoxLayout(m_pager);
        pager->setContentsMargins(0, 4, 0, 4);
        pager->addStretch(1);
        m_prev = new PagerArrowButton(PagerArrowButton::Direction::previous);
        m_prev->setToolTip(NewTxTexts::previousPage);
        m_prev->setAccessibleName(NewTxTexts::previousPage);
        m_prev->setEnabled(m_page >= 2);
        connect(m_prev, &QAbstractButton::clicked, this, [this] { goToPage(m_page - 1); });
        m_next = new PagerArrowButton(PagerArrowButton::Direction::next);
        m_next->setToolTip(NewTxTexts::nextPage);
        m_next->setAccessibleName(NewTxTexts::nextPage);
        m_next->setEnabled(more);
        connect(m_next, &QAbstractButton::clicked, this, [this] { goToPage(m_page + 1); });
        m_pagerText = new StyledText(toPersianNumeral(QString::number(page.page) + QStringLiteral(" / ") +
                                                      QString::number(pageCount(page.total))),
                                     kitTextStyle(13, 500, kitMainTextColor()));
        // The sheet runs right to left; a fixed direction keeps the current page before the total
        // in "2 / 3".
        m_pagerText->setTextDirection(Qt::LeftToRight);
        pager->addWidget(m_prev);
        pager->addWidget(m_pagerText);
        pager->addWidget(m_next);
        pager->addStretch(1);
        m_resultLayout->addWidget(m_pager);
    }
}

void ProductPickerSheet::pick(const SellerProduct &product) {
    // One sheet hands on one product at most. The flag is set before the route closes, so a second
    // tap during closing has no effect.
    if (m_picked) return;
    m_picked = true;
    // The callback is copied to a local because closing the route may take the sheet, and its
    // member, with it. The route is closed first, so the callback runs with the picker already on
    // its way out.
    OnPicked handOn = m_onPicked;
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close();
    if (handOn) handOn(product);
}

QCoro::Task<void> ProductPickerSheet::addNew() {
    const QString name = m_search->text().trimmed();
    // A blank name or an add already under way is ignored without a message. The search text
    // doubles as the new product's name.
    if (name.isEmpty() || m_adding) co_return;
    QPointer<ProductPickerSheet> self(this);
    co_await runAdd(self, name);
}

// Expects a live sheet on entry, as it is used before the first wait; after each wait the pointer
// is checked again. Pointer and name are taken by value so they last as long as the coroutine.
QCoro::Task<void> ProductPickerSheet::runAdd(QPointer<ProductPickerSheet> self, QString name) {
    // Set before the first wait, so a second tap finds it and is refused; the render then disables
    // the add buttons.
    self->m_adding = true;
    self->render();
    QPointer<ProviderContainer> container = self->m_container;
    std::optional<QString> failure;
    bool lowBalance = false;
    try {
        QCoro::Task<std::optional<QString>> asked = askDescription(self, name);
        const std::optional<QString> description = co_await std::move(asked);
        // Cancelling the dialog gives no description, which skips creation and falls through to
        // the reset at the end. An empty but saved description still creates the product.
        if (description && self && container) {
            const std::shared_ptr<RemoteProductRepository> remote = container->read(remoteProductRepoProvider);
            co_await remote->create(name, *description);
            if (!self || !container) co_return;
            container->invalidate(remoteProductListProvider);
            // Creation can be refused for low balance, so the wallet is told that its figure may
            // be out of date.
            WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
            const std::shared_ptr<ProductRepository> products = container->read(productRepoProvider);
            // The server call must succeed before this step; `pick()` needs the local product,
            // which the name leads to.
            const SellerProduct product = co_await products->addByExactName(name);
            if (!self || !container) co_return;
            // Pages cached for any query may lack the new product, so all search keys are dropped,
            // not just the current one.
            pickerProductSearchProvider.invalidateAll(*container);
            self->m_adding = false;
            self->pick(product);
            co_return;
        }
    } catch (const InsufficientBalanceException &) {
        // Handled ahead of the broader exceptions to give a message of its own, shown in the error
        // colour instead of the usual one.
        failure = NewTxTexts::lowBalance;
        lowBalance = true;
    } catch (const TessaroException &error) {
        failure = NewTxTexts::saveFailed + QStringLiteral(": ") + error.toString();
    } catch (const std::exception &error) {
        failure = NewTxTexts::saveFailed + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (failure && lowBalance)
        showSnackBar(self, *failure, fromArgb(AppPalette::error));
    else if (failure)
        showSnackBar(self, *failure);
    // Reached after a cancel as well as a failure: the add buttons become usable again and the
    // typed name is still in the field for another try.
    self->m_adding = false;
    self->render();
}

// Returns the trimmed text on save, which may be empty, and no value on cancel. The caller relies
// on that difference to tell "no description" from "don't add".
QCoro::Task<std::optional<QString>> ProductPickerSheet::askDescription(QWidget *context, QString productName) {
    auto *field = new AppTextField({.labelText = NewTxTexts::descriptionOptional,
                                    .hintText = NewTxTexts::productDescriptionHint,
                                    .inputFormatters = {std::make_shared<RuneLengthFormatter>(512)}});
    field->setObjectName(QStringLiteral("product-description"));
    showLengthCounter(field, 512);
    field->lineEdit()->setAccessibleName(NewTxTexts::descriptionOptional);
    field->lineEdit()->setAccessibleDescription(NewTxTexts::productDescriptionHint);
    auto *cancel = new TextActionButton(NewTxTexts::cancel, std::nullopt, 40);
    cancel->setObjectName(QStringLiteral("product-description-cancel"));
    // The save button is created before the dialog that contains it, so its handler finds the
    // route through the field. Cancel is connected later and can use the dialog itself.
    QPointer<AppTextField> answer(field);
    auto *save = new GlassFilledButton({.onTap =
                                            [answer] {
                                                if (!answer) return;
                                                if (GlassModalRoute *route = GlassModalRoute::of(answer))
                                                    route->close(answer->text().trimmed());
                                            },
                                        .label = NewTxTexts::save,
                                        .expand = false,
                                        .height = 40});
    save->setObjectName(QStringLiteral("product-description-save"));
    auto *dialog = new ProductDescriptionDialog(productName, field, {cancel, save});
    dialog->setObjectName(QStringLiteral("product-description-dialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] {
        // Dismissing closes the route without a result, unlike save, which passes the text to
        // `close()`.
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->dismiss();
    });
    QCoro::Task<std::optional<QString>> shown = showGlassDialog<QString>(context, dialog);
    co_return co_await std::move(shown);
}
