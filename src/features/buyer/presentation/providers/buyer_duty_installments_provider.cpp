#include "features/buyer/presentation/providers/buyer_duty_installments_provider.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/wallet/data/installments_api.h"

#include <QHash>
#include <QSet>

namespace {

struct LoadedPage {
    QList<ServerInstallment> kept;
    int serverTotal = 0;
};

// The buyer's ledger: each transaction by its key (local id and seller: two sellers may use
// one local id), and the local ids it lists.
struct BuyerDutyLedger {
    QHash<LedgerKey, Transaction> byKey;
    QSet<qint64> ids;
};

// None when the ledger cannot be read.
QCoro::Task<std::optional<BuyerDutyLedger>> buyerDutyLedger(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return std::nullopt;
    try {
        const QList<Transaction> list = co_await service->listTransactionsForUi(true);
        BuyerDutyLedger ledger;
        for (const Transaction &tx : list) {
            ledger.ids.insert(tx.id);
            ledger.byKey.insert(tx.key(), tx);
        }
        co_return ledger;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Whether the row stays on the page: its transaction is in the ledger, and the ledger does
// not hold the installment as paid (the rule every figure of what is due reads), whatever
// the wallet's copy says. A row that names no seller is matched by its local id alone.
bool buyerDutyRowStays(const ServerInstallment &row, const BuyerDutyLedger &ledger) {
    const QString seller = row.sellerHash.trimmed();
    if (seller.isEmpty()) return ledger.ids.contains(row.localTransactionId);
    const auto tx = ledger.byKey.constFind(LedgerKey(row.localTransactionId, seller));
    if (tx == ledger.byKey.constEnd()) return false;
    return !TransactionRepository::isDutyInstallmentSettledInLedger(*tx, row.installmentNumber);
}

QCoro::Task<LoadedPage> fetchPage(std::shared_ptr<HttpClient> client, std::shared_ptr<LedgerSyncService> service,
                                  int page) {
    InstallmentsApi api(client);
    const int size = BuyerDutyInstallmentsNotifier::kPageSize;
    const DutyInstallmentsPage rows = co_await api.listDutyInstallments(size, (page - 1) * size);
    const std::optional<BuyerDutyLedger> ledger = co_await buyerDutyLedger(service);
    LoadedPage out;
    out.serverTotal = rows.total;
    for (const ServerInstallment &row : rows.items) {
        // Without the ledger nothing can be checked: every row stays.
        if (row.localTransactionId >= 1 && ledger && !buyerDutyRowStays(row, *ledger)) continue;
        out.kept.append(row);
    }
    co_return out;
}

} // namespace

int BuyerDutyInstallmentsState::totalPages() const {
    return (total + BuyerDutyInstallmentsNotifier::kPageSize - 1) / BuyerDutyInstallmentsNotifier::kPageSize;
}

BuyerDutyInstallmentsNotifier::BuyerDutyInstallmentsNotifier(ProviderContainer *container, QObject *parent)
    : Notifier(BuyerDutyInstallmentsState{}, parent), m_container(container) {
    if (!m_container) return;
    QPointer<BuyerDutyInstallmentsNotifier> self(this);
    m_container->listen(
        dutyInstallmentsGenerationProvider, this,
        [self](int) {
            if (self) runDetached(self->loadPage(1), QStringLiteral("due installments"));
        },
        false);
}

QCoro::Task<void> BuyerDutyInstallmentsNotifier::loadPage(int page) { return loadFlow(QPointer(this), page); }

void BuyerDutyInstallmentsNotifier::previousPage() {
    if (state().page >= 2) runDetached(loadPage(state().page - 1), QStringLiteral("due installments"));
}

void BuyerDutyInstallmentsNotifier::nextPage() {
    if (state().page < state().totalPages())
        runDetached(loadPage(state().page + 1), QStringLiteral("due installments"));
}

void BuyerDutyInstallmentsNotifier::retry() { runDetached(loadPage(state().page), QStringLiteral("due installments")); }

QCoro::Task<void> BuyerDutyInstallmentsNotifier::loadFlow(QPointer<BuyerDutyInstallmentsNotifier> self, int page) {
    if (!self) co_return;
    BuyerDutyInstallmentsState starting = self->state();
    starting.loading = true;
    starting.error.reset();
    self->setState(starting);
    if (!self->m_container) co_return;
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
    BuyerDutyInstallmentsState next = self->state();
    if (loaded) {
        next.page = page;
        next.items = loaded->kept;
        // The pages are the server's: a row left out of this page says nothing of the rows on
        // the server's later pages, so the count stays the server's and every page stays
        // reachable.
        next.total = qMax(0, loaded->serverTotal);
    } else {
        next.error = failure;
    }
    next.loading = false;
    self->setState(next);
}

NotifierProvider<BuyerDutyInstallmentsNotifier> buyerDutyInstallmentsProvider(
    "buyerDutyInstallmentsProvider",
    [](Ref &ref) {
        auto notifier = std::make_shared<BuyerDutyInstallmentsNotifier>(&ref.container());
        runDetached(notifier->loadPage(1), QStringLiteral("due installments"));
        return notifier;
    },
    ProviderLifetime::AutoDispose);
