#pragma once

#include <QString>

class AppDatabase;

// Names each account's local database.
class AccountDatabase {
public:
    // "tessaro_" followed by the hash id with every character outside a-z, A-Z and 0-9
    // replaced by "_".
    static QString fileName(const QString &hashId);
    // The account's database from the pool (created empty at its first use).
    static AppDatabase &forAccount(const QString &hashId);
};
