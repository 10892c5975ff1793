#pragma once

#include "core/database/query_watch.h"
#include "core/domain/ledger_models.h"

#include <QCoro/QCoroTask>

#include <optional>

// The seller's counterparties as the local contacts table holds them.
class ContactRepository {
public:
    virtual ~ContactRepository() = default;

    // Every contact by display name, again after every change.
    virtual QueryWatch<QList<domain::Contact>> watchAll() = 0;
    // The contact of a hash id, else of a user hash.
    virtual QCoro::Task<std::optional<domain::Contact>> getByHash(QString hash) = 0;
};
