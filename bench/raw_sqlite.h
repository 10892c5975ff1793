#pragma once

// What the benchmarks' raw baselines share: an in-memory SQLite database with the account
// database's ledger tables and indexes, and small helpers over the C API.

#include "core/database/app_database.h"

#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace rawsqlite {

inline sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return s;
}

inline void bindText(sqlite3_stmt *s, int i, const QString &v) {
    sqlite3_bind_text16(s, i, v.constData(), int(v.size() * 2), SQLITE_TRANSIENT);
}

// A new in-memory database with the transactions and installments tables and their
// indexes, as the account database creates them.
inline sqlite3 *openLedgerDatabase() {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr);
    AppDatabase schema(AppDatabase::openConnection());
    for (const QString &sql :
         {schema.localTransactions().createTableStatement(), schema.localInstallments().createTableStatement(),
          AppDatabase::idxLocalTxCounterparty().statement, AppDatabase::idxLocalTxTransactionDate().statement,
          AppDatabase::idxLocalInstallmentsTxId().statement})
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    return db;
}

} // namespace rawsqlite
