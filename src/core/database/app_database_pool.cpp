/*
 * Looks a name up in two process-wide maps; on a miss it wraps a connection in a new database and
 * stores both before handing out a reference.
 */
#include "core/database/app_database_pool.h"

#include <QHash>

#include <memory>

namespace {

struct PoolState {
    QHash<QString, std::shared_ptr<Database>> executors;
    QHash<QString, std::shared_ptr<AppDatabase>> databases;
};

PoolState &pool() {
    static PoolState state;
    return state;
}

} // namespace

AppDatabase &AppDatabasePool::open(const QString &name) {
    PoolState &p = pool();
    if (auto it = p.databases.constFind(name); it != p.databases.constEnd()) return **it;
    auto connection = p.executors.value(name);
    if (!connection) {
        connection = AppDatabase::openConnection();
        p.executors.insert(name, connection);
    }
    auto db = std::make_shared<AppDatabase>(connection);
    p.databases.insert(name, db);
    // Stays valid when the map grows, since only the shared pointers move.
    return *db;
}
