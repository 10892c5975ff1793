#pragma once

#include "shared/domain/ledger_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

// How a save ended. The transaction is saved whenever a result comes back: `id` is its
// new local id, which is also its id on the server's ledger. `queued` tells that the
// server accepted the push for later (it waits locally as "queued"). `followUpError` holds
// the first step after the accepted push that failed (sending the wallet's installment
// schedules, recording product sales): the transaction stands, that step did not happen.
struct TransactionSaveResult {
    qint64 id = 0;
    bool queued = false;
    std::exception_ptr followUpError;

    bool complete() const { return !queued && !followUpError; }
};

// The seller's transactions as the screens read and change them. The ledger sync subsystem
// holds the one implementation; the operations join this interface as their callers land.
class TransactionRepository {
public:
    virtual ~TransactionRepository() = default;

    // The transaction with that local id (the server's detail when a ledger sync service
    // exists, else the local database), or none.
    virtual QCoro::Task<std::optional<Transaction>> getById(qint64 id) = 0;
    // The server's copy of the transaction with that local id, or none (also on any error).
    virtual QCoro::Task<std::optional<Transaction>> fetchDetailFromServer(qint64 id) = 0;

    // Records a sale on the server's ledger and in the local database. Fails with
    // OnlineRequiredException before anything is written when the device is offline, and
    // with the push's own error (no local row left) when the server refuses it.
    virtual QCoro::Task<TransactionSaveResult> save(Transaction tx) = 0;
    // Sends the transaction's new status; StateError "transaction_not_found" (nothing sent)
    // when neither the server nor the database has it.
    virtual QCoro::Task<void> updateStatus(qint64 id, TransactionStatus status) = 0;
    virtual QCoro::Task<void> requestTransactionDeletion(QString counterpartyHash, qint64 localTransactionId) = 0;
    virtual QCoro::Task<void> approveTransactionDeletion(QString counterpartyHash, qint64 localTransactionId) = 0;
    virtual QCoro::Task<void> rejectTransactionDeletion(QString counterpartyHash, qint64 localTransactionId) = 0;
};
