#pragma once

#include "core/domain/ledger_models.h"

#include <QList>
#include <QString>

class ProviderContainer;

// The parties of a transaction as the server names them (empty when not known).
struct TransactionParties {
    QString sellerHash;
    QString buyerHash;
    QString createdByHash;
};

// Whether the detail of a transaction is shown from the seller's side: the active account
// is its seller (true) or its buyer (false); a transaction whose parties are not known is
// seen from the seller's side by the account that recorded it; otherwise the active
// account's role decides. The location of the page plays no part.
bool isSellerView(ProviderContainer &container, const TransactionParties &parties);

// Whether the payment review (confirm or reject) applies: every status but paid, with or
// without recorded payments.
bool accountCanReviewInstallment(const Installment &installment, const QList<InstallmentPaymentRecord> &payments);

// "/seller/installment/<number>?tx=<local id>&cp=<counterparty hash>", or the buyer's: the
// installment of that number within the ledger transaction `transaction`.
QString installmentDetailLocation(int installmentNumber, const LedgerKey &transaction, bool sellerView);
// "/seller/transaction/<local id>?cp=<counterparty hash>" or "/buyer/transaction/...": the
// ledger knows a transaction by both.
QString transactionDetailLocation(const LedgerKey &transaction, bool sellerView);
