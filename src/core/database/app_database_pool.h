#pragma once

#include "core/database/app_database.h"

#include <QString>

// Hands out one database per database name for the life of the process. Databases are
// never closed or removed; the first open of a name creates it (empty, in memory).
class AppDatabasePool {
public:
    // The database of the time before any account is active.
    static QString preloginName() { return QStringLiteral("tessaro_prelogin"); }
    // A further name that is only ever wiped.
    static QString localName() { return QStringLiteral("tessaro_local"); }

    // The database of that name; the same name always gives the same object.
    static AppDatabase &open(const QString &name);
};
