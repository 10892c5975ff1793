/*
 * Decides from which side a transaction is seen and builds the page locations for that side, with
 * the counterparty added last.
 */
#include "features/seller/presentation/providers/seller_view_context.h"

#include "core/account/account_providers.h"
#include "core/domain/ledger_record_location.h"
#include "core/providers/provider_container.h"

bool isSellerView(ProviderContainer &container, const TransactionParties &parties) {
    const QString me = container.read(activeAccountHashProvider).value_or(QString()).trimmed();
    // An unknown own hash must skip the comparisons: empty would equal an empty seller hash and
    // make every transaction with no named seller a sale.
    if (!me.isEmpty()) {
        const QString seller = parties.sellerHash.trimmed();
        const QString buyer = parties.buyerHash.trimmed();
        if (me == seller) return true;
        if (me == buyer) return false;
        // The recorder counts only when both parties are unknown; with one named party that is not
        // this account, the role decides.
        if (seller.isEmpty() && buyer.isEmpty() && me == parties.createdByHash.trimmed()) return true;
    }
    return container.read(activeAccountIsSellerProvider);
}

bool accountCanReviewInstallment(const Installment &installment, const QList<InstallmentPaymentRecord> &) {
    return installment.status != InstallmentStatus::paid;
}

QString installmentDetailLocation(int installmentNumber, const LedgerKey &transaction, bool sellerView) {
    // Number 3 of local id 42 on the buyer's side gives "/buyer/installment/3?tx=42" before the
    // counterparty is added.
    const QString location = (sellerView ? QStringLiteral("/seller") : QStringLiteral("/buyer")) +
                             QStringLiteral("/installment/%1?tx=%2").arg(installmentNumber).arg(transaction.localId());
    return ledger_location::withCounterparty(location, transaction.counterpartyHash());
}

QString transactionDetailLocation(const LedgerKey &transaction, bool sellerView) {
    const QString location =
        (sellerView ? QStringLiteral("/seller/transaction/") : QStringLiteral("/buyer/transaction/")) +
        QString::number(transaction.localId());
    return ledger_location::withCounterparty(location, transaction.counterpartyHash());
}
