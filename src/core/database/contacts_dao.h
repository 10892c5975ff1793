#pragma once

#include "core/database/app_database_tables.h"
#include "core/database/query_watch.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppDatabase;

// Queries on contacts, the account's counterparties as the last sync left them.
class ContactsDao {
public:
    explicit ContactsDao(AppDatabase &db) : m_db(db) {}

    AppDatabase &attachedDatabase() const { return m_db; }
    ContactsTable &contacts() const;

    // Every contact by display name; again after every change of the table.
    QueryWatch<QList<db::Contact>> watchAll();
    QCoro::Task<std::optional<db::Contact>> getByHashId(QString hashId);
    // The contact with that user hash; when several share it, the one with the lowest id.
    QCoro::Task<std::optional<db::Contact>> getByUserHash(QString userHash);
    // Inserts the contact, or updates the row with the same hash_id with the columns the
    // companion carries (the others keep their values).
    QCoro::Task<void> upsert(ContactsCompanion companion);

private:
    AppDatabase &m_db;
};
