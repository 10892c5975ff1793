#pragma once

#include <QString>

class ProviderContainer;

// What a ledger change touched; zero and empty texts mean "not known", which only
// narrows the flush less.
struct FinancialFlushScope {
    int transactionId = 0;
    QString counterpartyHash;
    QString sellerHash;
    QString buyerHash;
};

// After a ledger change: drops the cached financial views of the scope and raises both
// generation counters by one, so lists, totals and due installments read again.
void flushFinancialCaches(ProviderContainer &container, const FinancialFlushScope &scope = {});
// Raises the due-installments counter by one.
void bumpDutyInstallmentsGeneration(ProviderContainer &container);
