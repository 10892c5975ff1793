#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

// Empties the local databases of accounts that are signed out, removed or switched away
// from, or whose data the user clears. The databases stay in the pool (a database not yet
// open is created empty). Every account database is emptied here, never elsewhere: the
// unsent-work guard hears of each one first (UnsentWorkGuard::beforeWipe), so what goes with
// it is never lost in silence.
class LocalDataWipe {
public:
    // Empties the account's database; nothing for an empty hash id.
    static QCoro::Task<void> wipeAccount(QString hashId);
    // Empties each listed account's database in order, then "tessaro_prelogin" and
    // "tessaro_local".
    static QCoro::Task<void> wipeAllAccounts(QStringList hashIds);
};
