#pragma once

#include "core/domain/ledger_models.h"
#include "core/sync/ledger_api.h"

#include <optional>

// The domain transaction for one record of the server's ledger. `counterpartyHash` is the
// buyer's hash for a seller (or an administrator), else the seller's; `counterpartyName`
// is the name the caller knows, if any. Line items and payments that cannot be read make
// the mapping fail (TypeError).
Transaction transactionFromLedgerDto(const LedgerTransactionDto &record, const QString &counterpartyHash,
                                     const std::optional<QString> &counterpartyName, qint64 localId);
