#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class LedgerSyncService;
class ProviderContainer;

// What a ledger change touched; zero and empty texts mean "not known", which only
// narrows the flush less.
struct FinancialFlushScope {
    int transactionId = 0;
    QString counterpartyHash;
    QString sellerHash;
    QString buyerHash;
};

// After a ledger change: drops the ledger service's cached lists, the cached financial views
// of the scope (a counterparty hash stands for a missing seller or buyer hash) and those
// kept as a whole, and raises both generation counters by one, so lists, totals and due
// installments read again.
void flushFinancialCaches(ProviderContainer &container, const FinancialFlushScope &scope = {});
// The same without dropping the ledger service's lists.
void flushFinancialViews(ProviderContainer &container, const FinancialFlushScope &scope = {});
// Drops the cached lists of the active account's ledger service, when it was built.
void dropLedgerCaches(ProviderContainer &container);

// Drops the service's cached lists and pulls the ledger again; failures are ignored. Gives
// the service's cache generation right after the drop (0 without a service).
QCoro::Task<quint64> pullLedgerAfresh(std::shared_ptr<LedgerSyncService> service);
// flushFinancialCaches after pullLedgerAfresh: the lists `pulledBy` caches came with that pull
// unless something dropped them since `generation`, and then they stay, so the screens that
// read again are not served by a second fetch and mapping of the whole ledger. Any other
// service the container holds is dropped as flushFinancialCaches does.
void flushFinancialCachesAfterPull(ProviderContainer &container, const std::shared_ptr<LedgerSyncService> &pulledBy,
                                   quint64 generation, const FinancialFlushScope &scope = {});
// Drops the views of one counterparty pair and transaction: the transaction's detail and
// its installments (by buyer), the buyer-keyed and the seller-keyed views, and the buyer's
// seller list with every seller's transactions and installments. Hashes are trimmed.
void invalidateCounterpartyLedgerScope(ProviderContainer &container, const QString &buyerHash,
                                       const QString &sellerHash, int transactionId);
// Raises the due-installments counter by one.
void bumpDutyInstallmentsGeneration(ProviderContainer &container);
