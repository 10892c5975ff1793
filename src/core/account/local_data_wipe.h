#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

// Empties the local databases of accounts that are signed out, removed or switched away
// from. The databases stay in the pool (a database not yet open is created empty).
class LocalDataWipe {
public:
    // Empties the account's database; nothing for an empty hash id.
    static QCoro::Task<void> wipeAccount(QString hashId);
    // Empties each listed account's database in order, then "tessaro_prelogin" and
    // "tessaro_local".
    static QCoro::Task<void> wipeAllAccounts(QStringList hashIds);
};
