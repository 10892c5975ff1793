#pragma once

#include "core/profile/display_name_rules.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class AppDatabase;
class UserRelationsApi;

// The name to show for a counterparty: its local contact row, else the active relations
// (50 a page, at most 40 pages; a name found there is cached in the contacts table),
// else the fallback. `relations` may be null (then only the local row counts). A name
// found in the relations is stored with `counterpartyRole` (the role opposite to the
// signed-in account's).
QCoro::Task<CounterpartyDisplayResult> resolveCounterpartyDisplayResult(AppDatabase *database,
                                                                        std::shared_ptr<UserRelationsApi> relations,
                                                                        QString key, bool counterpartyIsSeller,
                                                                        QString counterpartyRole);

// Stores a name found for a counterparty in the contacts table: updates only the name,
// role and sync time of its row (found by hash id, else by user hash), or adds a row.
// Empty and unusable names (other than the sentinel) are not stored.
QCoro::Task<void> cacheCounterpartyName(AppDatabase *database, QString key, QString name, QString role);
