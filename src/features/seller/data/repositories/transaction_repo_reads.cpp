// The transaction repository's list reads, totals and due installments, from the server's
// ledger (through the ledger service's cached list) and the user's active relations.

#include "features/seller/data/repositories/transaction_repo_internal.h"

#include "core/domain/ledger_order.h"
#include "core/domain/relation_filter.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_sync_service.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/wallet/data/installments_api.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace transaction_repo;

namespace {

// The `false` goes to the ledger service with every list read here, so summary, totals and
// installments start from the same call.
QCoro::Task<QList<Transaction>> listFromServer(PartsPtr parts) {
    co_return co_await parts->ledger->listTransactionsForUi(false);
}

// Without a relations service the list is empty, and callers go on to filter by the keys of an
// empty list.
QCoro::Task<QList<UserRelationItem>> activeRelations(PartsPtr parts) {
    if (!parts->relations) co_return QList<UserRelationItem>();
    co_return co_await parts->relations->fetchAllMyRelations();
}

// `parts` is taken by value, so the coroutine frame holds its own pointer across both awaits.
QCoro::Task<QList<Transaction>> listForActiveRelations(PartsPtr parts) {
    const QList<Transaction> all = co_await listFromServer(parts);
    const QList<UserRelationItem> relations = co_await activeRelations(parts);
    co_return transactionsForActiveRelations(all, activeRelationCounterpartyKeys(relations));
}

} // namespace

// Keeps one installment per number. A kept id of 0 gives way to the next duplicate; after that
// only a smaller positive id replaces it. For one number, ids 0, 7, 5 end as 5, and 5 followed by
// 0 stays 5.
QList<Installment> TransactionRepository::dedupeByInstallmentNumber(const QList<Installment> &installments) {
    QList<Installment> kept;
    for (const Installment &installment : installments) {
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&installment](const Installment &k) { return k.number == installment.number; });
        if (same == kept.end())
            kept.append(installment);
        else if (same->id == 0 || (installment.id > 0 && installment.id < same->id))
            *same = installment;
    }
    // Replacement happens in place, so until here the rows stand in the order their numbers first
    // appeared.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Installment &a, const Installment &b) { return a.number < b.number; });
    return kept;
}

QueryWatch<QList<Transaction>> TransactionRepositoryImpl::watchAll() { return m_parts->local->watchAllTransactions(); }

// Takes what the watch holds at this moment; nothing is awaited.
QCoro::Task<QList<Transaction>> TransactionRepository::readAllForTotals() {
    const QueryWatch<QList<Transaction>> all = watchAll();
    co_return all.current();
}

// Not a coroutine: the local store's task is handed straight to the caller.
QCoro::Task<QList<Transaction>> TransactionRepositoryImpl::readAllForTotals() {
    return m_parts->local->readTransactionsForTotals();
}

QCoro::Task<QList<Transaction>> TransactionRepositoryImpl::getRecent(int limit) {
    const QList<Transaction> list = co_await listForActiveRelations(m_parts);
    // The cut comes after the relation filter, so rows filtered out do not use up the limit. A
    // negative limit becomes 0 and gives an empty list, where `mid` would read -1 as "to the end".
    co_return list.mid(0, std::max(0, limit));
}

// Does the steps of listForActiveRelations itself because it also needs the relations, whose full
// count goes into the summary.
QCoro::Task<TransactionSummary> TransactionRepositoryImpl::getSummary() {
    const PartsPtr parts = m_parts;
    const QList<Transaction> all = co_await listFromServer(parts);
    const QList<UserRelationItem> relations = co_await activeRelations(parts);
    const LedgerTotals totals = OutstandingBalance::totalsFromLedgerTransactions(
        transactionsForActiveRelations(all, activeRelationCounterpartyKeys(relations)));
    const TransactionSummary summary{totals.totalCredit, totals.totalDebit, int(relations.size())};
    co_return summary;
}

QCoro::Task<LedgerTotals> TransactionRepositoryImpl::getOutstandingTotals() {
    const QList<Transaction> list = co_await listForActiveRelations(m_parts);
    co_return OutstandingBalance::totalsFromLedgerTransactions(list);
}

// Matches by hash alone, without the relation filter, so the totals do not depend on the contact's
// relation being active.
QCoro::Task<LedgerTotals> TransactionRepositoryImpl::getContactOutstandingTotals(QString counterpartyHash) {
    const PartsPtr parts = m_parts;
    const QString resolved = co_await parts->ledger->resolveCounterpartyHashForUi(counterpartyHash);
    QSet<QString> keys;
    // Rows may be filed under the given hash or the resolved one. Blank keys are dropped, or rows
    // with a blank hash would match.
    for (const QString &key : {counterpartyHash.trimmed(), resolved.trimmed()})
        if (!key.isEmpty()) keys.insert(key);
    const QList<Transaction> all = co_await listFromServer(parts);
    QList<Transaction> own;
    for (const Transaction &tx : all)
        if (keys.contains(tx.counterpartyHash.trimmed())) own.append(tx);
    co_return OutstandingBalance::totalsFromLedgerTransactions(own);
}

// `limit` bounds the rows asked of the server, before the skips below, so fewer may come back.
QCoro::Task<DutyInstallmentsOverview> TransactionRepositoryImpl::getDutyInstallmentsOverview(int limit) {
    const PartsPtr parts = m_parts;
    const DutyInstallmentsPage page = co_await parts->installments->listDutyInstallments(limit, 0);
    const QList<Transaction> list = co_await listForActiveRelations(parts);
    // Positions in the list, not copies of its rows, by each record's key.
    QHash<LedgerKey, qsizetype> byKey;
    byKey.reserve(list.size());
    // When two rows share a key, the later position wins.
    for (qsizetype i = 0; i < list.size(); ++i) byKey.insert(list.at(i).key(), i);
    DutyInstallmentsOverview overview;
    QSet<QPair<LedgerKey, int>> seen;
    for (const ServerInstallment &row : page.items) {
        // The record is filed under the party that is not the account: the buyer of the
        // account's sale, the seller of its purchase.
        auto position = byKey.constFind(LedgerKey(row.localTransactionId, row.buyerHash));
        if (position == byKey.constEnd()) position = byKey.constFind(LedgerKey(row.localTransactionId, row.sellerHash));
        // No row for either party, for instance because the relation filter removed it.
        if (position == byKey.constEnd()) continue;
        const Transaction *tx = &list.at(*position);
        // The ledger record decides this, not the row's own status.
        if (isDutyInstallmentSettledInLedger(*tx, row.installmentNumber)) continue;
        const QPair<LedgerKey, int> key(tx->key(), row.installmentNumber);
        // The first unsettled row for a transaction and number is kept.
        if (seen.contains(key)) continue;
        seen.insert(key);
        Installment installment;
        installment.id = row.id;
        installment.transactionId = tx->id;
        installment.number = row.installmentNumber;
        // Rials to Toman: 1255 becomes 125.5.
        installment.amount = row.amountRials / 10.0;
        installment.dueDate = row.dueDate;
        installment.status = InstallmentStatusUtil::fromWire(row.status);
        if (row.id >= 1) installment.serverInstallmentId = row.id;
        overview.items.append(InstallmentWithTransaction{installment, *tx});
    }
    sortInstallmentRowsByDue(overview.items);
    // Counts the rows kept, not those the server holds.
    overview.total = int(overview.items.size());
    co_return overview;
}
