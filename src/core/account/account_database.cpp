/*
 * Turns an account's hash id into a database name and opens that name through the shared pool.
 */
#include "core/account/account_database.h"

#include "core/database/app_database_pool.h"

QString AccountDatabase::fileName(const QString &hashId) {
    QString safe = hashId;
    for (QChar &c : safe) {
        // Only ASCII passes: "é1" becomes "tessaro__1".
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!ok) c = QLatin1Char('_');
    }
    return QStringLiteral("tessaro_") + safe;
}

AppDatabase &AccountDatabase::forAccount(const QString &hashId) { return AppDatabasePool::open(fileName(hashId)); }
