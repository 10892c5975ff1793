#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class ProviderContainer;

// The cached views that ledger and wallet changes make stale, by name. A view's owner (the
// screen area that keeps it) installs the step that drops it; the sync layer names what to
// drop, for one key or as a whole. A view whose owner has not installed a step keeps
// nothing, so there is nothing of it to drop.
enum class CachedView {
    // customers and dashboards of the seller
    contactList,
    contactStream,
    contactOutstanding,       // by counterparty hash
    contactDetail,            // by counterparty hash
    transactionList,          // by counterparty hash
    counterpartyInstallments, // by counterparty hash
    transactionDetail,        // by transaction id
    installmentDetail,
    txInstallments, // by transaction id and buyer hash
    sellerDashboard,
    // buyer workspace
    buyerSellerList,
    buyerPendingDeletions,
    buyerAllInstallments,
    buyerSellerTransactions, // by seller hash
    buyerSellerInstallments, // by seller hash
    buyerDashboard,
    // products
    remoteProductList,
    pickerProductSearch, // by page and query
    // wallet
    walletOverview,
    walletBalance,
    walletData,
    walletHistory,
};

// Which entries of a view to drop: all of them, or the one of a hash, a transaction id, or
// a transaction id with a buyer hash.
struct CachedViewKey {
    enum class Kind { all, hash, transactionId, transactionAndHash };

    Kind kind = Kind::all;
    QString hash;
    qint64 transactionId = 0;

    static CachedViewKey all() { return {}; }
    static CachedViewKey forHash(QString hash) { return {Kind::hash, std::move(hash), 0}; }
    static CachedViewKey forTransaction(qint64 id) { return {Kind::transactionId, {}, id}; }
    static CachedViewKey forTransactionAndHash(qint64 id, QString hash) {
        return {Kind::transactionAndHash, std::move(hash), id};
    }

    bool operator==(const CachedViewKey &) const = default;
};

using CachedViewInvalidator = std::function<void(ProviderContainer &container, const CachedViewKey &key)>;

// Installs the step that drops `view` (process-wide); an empty step removes it.
void setCachedViewInvalidator(CachedView view, CachedViewInvalidator invalidator);
// Drops the entries of `view` that `key` names, through its installed step.
void invalidateCachedView(ProviderContainer &container, CachedView view,
                          const CachedViewKey &key = CachedViewKey::all());
