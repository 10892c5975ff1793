/*
 * Empties account databases one after another, reporting each to the unsent-work guard first.
 */
#include "core/account/local_data_wipe.h"

#include "core/account/account_database.h"
#include "core/account/unsent_work_guard.h"
#include "core/database/app_database.h"
#include "core/database/app_database_pool.h"

QCoro::Task<void> LocalDataWipe::wipeAccount(QString hashId) {
    if (hashId.isEmpty()) co_return;
    // Must come before the wipe: the guard counts rows still in the database and would find none
    // afterwards.
    UnsentWorkGuard::instance().beforeWipe(hashId);
    co_await AccountDatabase::forAccount(hashId).wipeAllLocalUserData();
}

QCoro::Task<void> LocalDataWipe::wipeAllAccounts(QStringList hashIds) {
    for (const QString &id : hashIds) co_await wipeAccount(id);
    // These two are not addressed by a hash id, so they bypass the guard.
    co_await AppDatabasePool::open(QStringLiteral("tessaro_prelogin")).wipeAllLocalUserData();
    co_await AppDatabasePool::open(QStringLiteral("tessaro_local")).wipeAllLocalUserData();
}
