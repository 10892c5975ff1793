#include "features/buyer/presentation/providers/buyer_duty_installments_provider.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "features/wallet/data/installments_api.h"

#include <QSet>

namespace {

struct LoadedPage {
    QList<ServerInstallment> kept;
    int dropped = 0;
    int serverTotal = 0;
};

QString ledgerKey(qint64 localId, const QString &seller) {
    return seller.isEmpty() ? QString::number(localId) : QStringLiteral("%1|%2").arg(localId).arg(seller);
}

// The ledger's transactions, by local id and by local id with their seller (two sellers may
// use one local id); none when the ledger cannot be read.
QCoro::Task<std::optional<QSet<QString>>> ledgerKeys(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return std::nullopt;
    try {
        const QList<Transaction> list = co_await service->listTransactionsForUi(true);
        QSet<QString> keys;
        for (const Transaction &tx : list) {
            keys.insert(ledgerKey(tx.id, QString()));
            keys.insert(ledgerKey(tx.id, tx.counterpartyHash.trimmed()));
        }
        co_return keys;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<LoadedPage> fetchPage(std::shared_ptr<HttpClient> client, std::shared_ptr<LedgerSyncService> service,
                                  int page) {
    InstallmentsApi api(client);
    const int size = BuyerDutyInstallmentsNotifier::kPageSize;
    const DutyInstallmentsPage rows = co_await api.listDutyInstallments(size, (page - 1) * size);
    const std::optional<QSet<QString>> ledger = co_await ledgerKeys(service);
    LoadedPage out;
    out.serverTotal = rows.total;
    for (const ServerInstallment &row : rows.items) {
        // Without the ledger nothing can be checked: every row stays.
        if (row.localTransactionId >= 1 && ledger &&
            !ledger->contains(ledgerKey(row.localTransactionId, row.sellerHash.trimmed()))) {
            ++out.dropped;
            continue;
        }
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
        next.total = qMax(0, loaded->serverTotal - loaded->dropped);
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
