#pragma once

#include "core/domain/ledger_key.h"
#include "core/domain/ledger_models.h"
#include "core/providers/provider.h"
#include "features/seller/presentation/providers/installment_detail_bundle.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AccountWork;
class LedgerSyncService;
class ProviderContainer;

// The seller's views of the server's ledger, keyed as the screens hold their counterparty
// (a customer's hash id or user hash) or their transaction and installment. The stream
// views read again on every change of the sync generation; the detail futures watch it;
// the whole-ledger list is read again only when it is invalidated. The cache flush and
// the account switch drop them by name (CachedView).

// The counterparty's keys in the ledger: the given hash and the ledger's spelling of it,
// both trimmed, without empty ones.
QCoro::Task<QSet<QString>> counterpartyKeySet(std::shared_ptr<LedgerSyncService> service, QString hash);
// The transactions whose trimmed counterparty hash is one of `keys`, in list order.
QList<Transaction> transactionsOfCounterparty(const QList<Transaction> &ledger, const QSet<QString> &keys);
// Each customer's balance from the ledger read once: what is still owed to the customer
// less what the customer still owes (below 0 for a debtor), keyed by the hashes given.
QCoro::Task<QHash<QString, double>> customerBalances(std::shared_ptr<LedgerSyncService> service, QStringList hashes);

// One counterparty's transactions (under its hash or the ledger's spelling), newest first;
// `force` asks the ledger for a fresh list.
QCoro::Task<QList<Transaction>> counterpartyTransactions(std::shared_ptr<LedgerSyncService> service, QString hash,
                                                         bool force = false);
// One counterparty's installments with their transactions, one row per transaction and
// number, unpaid first, then by due date.
QCoro::Task<QList<InstallmentWithTransaction>> counterpartyInstallmentRows(std::shared_ptr<LedgerSyncService> service,
                                                                           QString hash, bool force = false);

// One counterparty's transactions, newest first.
extern StreamProviderFamily<QList<Transaction>, QString> transactionListProvider;
// One counterparty's installments with their transactions, one row per transaction and
// number, unpaid first, then by due date.
extern FutureProviderFamily<QList<InstallmentWithTransaction>, QString> counterpartyInstallmentsProvider;
// What is still owed on one counterparty's transactions.
extern StreamProviderFamily<LedgerTotals, QString> contactOutstandingProvider;
// The server's copy of one ledger transaction, or none.
extern FutureProviderFamily<std::optional<Transaction>, LedgerKey> transactionDetailProvider;
// The installments of one transaction, one per number (empty when it cannot be found).
extern FutureProviderFamily<QList<Installment>, LedgerKey> txInstallmentsProvider;
// What the installment detail shows, or none.
extern FutureProviderFamily<std::shared_ptr<const InstallmentDetailBundle>, InstallmentDetailKey>
    installmentDetailProvider;
// The whole ledger as the active role sees it.
extern StreamProvider<QList<Transaction>> allTransactionsStreamProvider;
// The listed customer of a hash (its hash id, or its user hash), or none.
// Every customer of the local contacts table, as it changes; no view watches it.
extern StreamProvider<QList<domain::Contact>> contactStreamProvider;
extern StreamProviderFamily<std::optional<domain::Contact>, QString> contactDetailProvider;
// The listed customer of a hash, kept while somebody shows it.
extern FutureProviderFamily<std::optional<domain::Contact>, QString> contactCreditEnsureProvider;
// The check before a customer is saved: online, a seller account active; gives its hash id.
extern Provider<std::function<QCoro::Task<QString>()>> prepareContactSaveProvider;

// The installment the key designates, with its payments and local receipt: the key's
// number within its transaction, or, without a transaction, a local installment id.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> loadInstallmentDetailBundle(ProviderContainer &container,
                                                                                        InstallmentDetailKey key);
// The bundle of installment `n` of a transaction the server gave: the installment of that
// number, else of that id, else the only one; none when nothing matches. Never another
// installment of a transaction that has several.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> bundleFromServerTx(ProviderContainer &container,
                                                                               Transaction transaction, qint64 n);

// The listed customer of a hash (waiting for the list's first load).
QCoro::Task<std::optional<domain::Contact>> ensureContactCredit(ProviderContainer &container, QString hash);
// The paid credit lookup of a listed customer: its grade and score replaced (balance 0),
// put first in the customer list, the relations cache and the wallet's caches dropped.
// Nothing is asked for a hash the list does not hold. Failures change nothing.
QCoro::Task<std::optional<domain::Contact>> lookupContactCredit(ProviderContainer *container, QString hash);
// The same for the work of that account: it stops (AccountChangedError) at its next wait once
// another account is active, before it asks or writes anything for the other account.
QCoro::Task<std::optional<domain::Contact>> lookupContactCredit(ProviderContainer *container, QString hash,
                                                                AccountWork work);
// The grade and score to keep from a lookup: CreditDefaults' effective pair when the score
// is above 0 or the grade is not blank, else none for both.
std::pair<std::optional<QString>, std::optional<int>> normalizedContactCredit(int score, const QString &grade);

// Ties a state holder to the sync generation: each change after the first value clears the
// server installment caches and starts `reload` (not awaited). Lives while `context` does.
void bindSilentSyncGeneration(ProviderContainer &container, QObject *context,
                              std::function<QCoro::Task<void>()> reload);
