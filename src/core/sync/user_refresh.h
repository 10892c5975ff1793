#pragma once

#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ProviderContainer;

// The pull-to-refresh of the dashboards and the buyer's lists: drops the ledger caches,
// pulls and merges the ledger, runs a forced full sync (at most 20 s), then flushes the
// financial caches and the wallet's. Failures of the pull and the sync are ignored; it
// checks neither connectivity nor the background sync.
QCoro::Task<void> triggerUserRefreshSync(ProviderContainer *container);
QCoro::Task<void> refreshUserData(ProviderContainer *container);

// After a change of one transaction: drops the ledger caches, pulls and merges the ledger
// (errors ignored), lets the transaction's page sync again and flushes the caches of the
// transaction and its two parties (the active account on its side, the counterparty on
// the other).
QCoro::Task<void> refreshTransactionScope(ProviderContainer *container, Transaction transaction);
// The same after a deletion, then the local contacts list and the due installments.
QCoro::Task<void> refreshAfterTransactionDeletion(ProviderContainer *container, Transaction transaction);

// The buyer hash that keys the wallet's installment schedules of a transaction: the active
// hash for a buyer account that has one, else the transaction's counterparty.
QString walletBuyerHashFor(const Transaction &transaction, const std::optional<QString> &activeHash, bool isSeller);
