/*
 * Shows a seller's due installments one server page at a time and hides those the ledger already
 * counts as settled. A load runs from loadPage through loadFlow to fetchPage, which filters the
 * server's rows against the ledger; loadFlow stores the outcome in the members and calls rebuild,
 * which draws the loading, error, empty or list view from them. The pager, the retry button and
 * the generation listener start the same path again. Since a load suspends, the flow holds the
 * widget through a QPointer and checks it after the wait.
 */
#include "features/seller/presentation/screens/seller_duty_installments_screen.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "core/utils/number_format.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "features/seller/presentation/widgets/duty_installment_tile.h"
#include "features/wallet/data/installments_api.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QHash>
#include <QScrollArea>

namespace {

// What one fetch gives back. `received` counts the server's rows before filtering and `kept` holds
// those left, so received minus kept.size() is the number dropped from this page.
struct LoadedPage {
    QList<ServerInstallment> kept;
    int received = 0;
    int serverTotal = 0;
};

// The seller's ledger by each record's key, or none when it cannot be read.
QCoro::Task<std::optional<QHash<LedgerKey, Transaction>>> authoritativeLedger(
    std::shared_ptr<LedgerSyncService> service) {
    // A missing service and a failed read both end as nullopt, so the page still loads without the
    // settled filter. An empty hash means something else: the ledger was read and has no records.
    if (!service) co_return std::nullopt;
    try {
        const QList<Transaction> list = co_await service->listTransactionsForUi(true);
        QHash<LedgerKey, Transaction> byKey;
        for (const Transaction &tx : list) byKey.insert(tx.key(), tx);
        co_return byKey;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Both pointers come by value: the coroutine's frame then owns its copies while it is suspended.
// An exception from the installments request is not caught here and reaches loadFlow, unlike a
// failed ledger read.
QCoro::Task<LoadedPage> fetchPage(std::shared_ptr<HttpClient> client, std::shared_ptr<LedgerSyncService> service,
                                  int page) {
    InstallmentsApi api(client);
    // Pages count from 1 while the service takes an offset: page 3 asks for 10 rows from offset
    // 20.
    const DutyInstallmentsPage rows = co_await api.listDutyInstallments(
        SellerDutyInstallmentsScreen::kPageSize, (page - 1) * SellerDutyInstallmentsScreen::kPageSize);
    const std::optional<QHash<LedgerKey, Transaction>> ledger = co_await authoritativeLedger(service);
    LoadedPage out;
    out.received = int(rows.items.size());
    out.serverTotal = rows.total;
    for (const ServerInstallment &row : rows.items) {
        // A row without a local id of at least 1 cannot be looked up, so it is kept unchecked.
        if (row.localTransactionId >= 1 && ledger) {
            // The record is filed under the party that is not the account (local ids repeat
            // across counterparties): the buyer of the account's sale, the seller of its purchase.
            auto tx = ledger->constFind(LedgerKey(row.localTransactionId, row.buyerHash));
            if (tx == ledger->constEnd()) tx = ledger->constFind(LedgerKey(row.localTransactionId, row.sellerHash));
            // The ledger was read but holds this record under neither party, so the row is dropped
            // as well.
            if (tx == ledger->constEnd()) continue;
            if (TransactionRepository::isDutyInstallmentSettledInLedger(*tx, row.installmentNumber)) continue;
        }
        // Without the ledger nothing can be shown as settled: every row stays.
        out.kept.append(row);
    }
    co_return out;
}

// Equal stretches above and below centre the children. The spacing follows the last child too:
// three children at 12 get 36 in all, 12 of it beneath the third.
QWidget *dutyInstallmentsCentred(const QList<QWidget *> &children, int spacing, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    for (QWidget *c : children) {
        l->addWidget(c, 0, Qt::AlignHCenter);
        l->addSpacing(spacing);
    }
    l->addStretch(1);
    return box;
}

} // namespace

SellerDutyInstallmentsScreen::SellerDutyInstallmentsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("SellerDutyInstallmentsScreen"));
    GlassAppBar::Options bar;
    bar.title = new StyledText(LedgerViewTexts::dutyTitle, kitTextStyle(16, 700, kitMainTextColor()));
    bar.leading = new AppBackButton();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));
    auto *body = new QWidget;
    m_bodySlot = new QVBoxLayout(body);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);
    rebuild();
    if (m_container) {
        QPointer<SellerDutyInstallmentsScreen> self(this);
        m_container->listen(
            dutyInstallmentsGenerationProvider, this,
            [self](int) {
                if (self) runDetached(self->loadPage(1), QStringLiteral("due installments"));
            },
            false);
    }
    runDetached(loadPage(1), QStringLiteral("due installments"));
}

// Not a coroutine itself: the static flow receives a guarded pointer, so nothing in it relies on
// `this` once the widget may be gone.
QCoro::Task<void> SellerDutyInstallmentsScreen::loadPage(int page) { return loadFlow(QPointer(this), page); }

QCoro::Task<void> SellerDutyInstallmentsScreen::loadFlow(QPointer<SellerDutyInstallmentsScreen> self, int page) {
    if (!self) co_return;
    self->m_loading = true;
    self->m_error.reset();
    self->rebuild();
    if (!self->m_container) co_return;
    // Fetched before the wait and held here as shared pointers, so both objects last until the
    // request ends, even if the screen is closed meanwhile.
    std::shared_ptr<HttpClient> client = AccountWork::ofActive().client(*self->m_container);
    std::shared_ptr<LedgerSyncService> service = self->m_container->read(ledgerSyncServiceProvider);
    std::optional<LoadedPage> loaded;
    QString failure;
    try {
        loaded = co_await fetchPage(client, service, page);
    } catch (const std::exception &e) {
        failure = userFacingErrorMessage(e);
    } catch (...) {
        failure = userFacingErrorMessage();
    }
    if (!self) co_return;
    if (loaded) {
        // The page number changes only with a successful load; a failed one leaves page, rows and
        // totals as they were.
        self->m_page = page;
        self->m_items = loaded->kept;
        self->m_serverTotal = loaded->serverTotal;
        // The server's total less the rows dropped from this page: 25 in all with 10 received and
        // 7 kept gives 22, which totalPages turns into 3 pages.
        self->m_total = loaded->serverTotal + int(loaded->kept.size()) - loaded->received;
    } else {
        self->m_error = failure.isEmpty() ? LedgerViewTexts::connectionError : failure;
    }
    self->m_loading = false;
    self->rebuild();
}

void SellerDutyInstallmentsScreen::rebuild() {
    // The retry and pager buttons sit inside the old body, and a click on one can lead here while
    // its signal is still being delivered. Deletion is therefore left to the event loop, and
    // hiding takes the old view off the screen at once.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_pagerShown = false;
    QPointer<SellerDutyInstallmentsScreen> self(this);
    QWidget *body = nullptr;
    // The order matters: loadFlow clears m_error but keeps the old rows while loading, so testing
    // m_loading first keeps stale rows from showing.
    if (m_loading) {
        body = dutyInstallmentsCentred({new ProgressRing(kitMainTextColor(), 32)}, 0, QStringLiteral("dutyLoading"));
    } else if (m_error) {
        auto *icon = new IconView(AppIcon::named(QStringLiteral("wifi_off")), 48, QColor::fromRgba(0xFFADB5BD));
        auto *text = new StyledText(LedgerViewTexts::connectionError, kitTextStyle(14, 400, kitMainTextColor()));
        auto *retry = new TextActionButton(LedgerViewTexts::retry, std::nullopt, 40);
        retry->setObjectName(QStringLiteral("dutyRetry"));
        QObject::connect(retry, &QAbstractButton::clicked, this, [self] {
            if (self) runDetached(self->loadPage(self->m_page), QStringLiteral("due installments"));
        });
        body = dutyInstallmentsCentred({icon, text, retry}, 12, QStringLiteral("dutyError"));
    } else if (m_items.isEmpty() && m_serverTotal <= 0) {
        // Both tests are needed: when all 10 rows of page 1 are settled but the server counts 25,
        // the list branch is taken instead, so its pager can lead to page 2.
        body = dutyInstallmentsCentred(
            {new StyledText(LedgerViewTexts::noDuty, kitTextStyle(14, 400, kitMainTextColor()))}, 0,
            QStringLiteral("dutyEmpty"));
    } else {
        // The rows, and the pager while the server counts more than the rows shown.
        QWidget *area = dutyInstallmentList(m_items, BalancePerspective::seller, m_container);
        auto *column = new QWidget;
        auto *c = new QVBoxLayout(column);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(area, 1);
        if (m_serverTotal > m_items.size()) {
            const int pages = totalPages();
            auto *pager = new QWidget;
            pager->setObjectName(QStringLiteral("dutyPager"));
            auto *p = new QHBoxLayout(pager);
            p->setContentsMargins(8, 4, 8, 4);
            p->addStretch(1);
            auto *prev = new PagerArrowButton(PagerArrowButton::Direction::previous);
            prev->setObjectName(QStringLiteral("dutyPrev"));
            prev->setEnabled(m_page >= 2);
            QObject::connect(prev, &QAbstractButton::clicked, this, [self] {
                if (self && self->m_page >= 2)
                    runDetached(self->loadPage(self->m_page - 1), QStringLiteral("due installments"));
            });
            auto *next = new PagerArrowButton(PagerArrowButton::Direction::next);
            next->setObjectName(QStringLiteral("dutyNext"));
            next->setEnabled(m_page < pages);
            QObject::connect(next, &QAbstractButton::clicked, this, [self] {
                if (self && self->m_page < self->totalPages())
                    runDetached(self->loadPage(self->m_page + 1), QStringLiteral("due installments"));
            });
            auto *label = new StyledText(QStringLiteral("صفحه ") + toPersianNumeral(QString::number(m_page)) +
                                             QStringLiteral(" از ") + toPersianNumeral(QString::number(pages)) +
                                             QStringLiteral(" (") + toPersianNumeral(QString::number(m_total)) +
                                             QStringLiteral(" مورد)"),
                                         kitTextStyle(12, 400, kitMainTextColor()));
            label->setObjectName(QStringLiteral("dutyPageLabel"));
            p->addWidget(prev);
            p->addWidget(label);
            p->addWidget(next);
            p->addStretch(1);
            c->addWidget(new ResponsiveContent(pager, PageWidth::standard));
            m_pagerShown = true;
        }
        body = column;
    }
    m_body = body;
    m_bodySlot->addWidget(body, 1);
}
