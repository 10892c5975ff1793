#pragma once

#include "shared/domain/ledger_models.h"

#include <QCoro/QCoroTask>

#include <optional>

// The seller's transactions as the screens read and change them. The ledger sync subsystem
// holds the one implementation; the operations join this interface as their callers land.
class TransactionRepository {
public:
    virtual ~TransactionRepository() = default;

    // The transaction with that local id (the server's detail when a ledger sync service
    // exists, else the local database), or none.
    virtual QCoro::Task<std::optional<Transaction>> getById(qint64 id) = 0;
};
