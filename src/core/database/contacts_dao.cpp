/*
 * Looks up, watches and upserts contacts through the database's table object, with hash_id
 * deciding between insert and update.
 */
#include "core/database/contacts_dao.h"

#include "core/database/app_database.h"

ContactsTable &ContactsDao::contacts() const { return m_db.contacts(); }

// The lambda is run again after this call has returned, so it holds a pointer to the table, which
// must stay valid as long as the watch.
QueryWatch<QList<db::Contact>> ContactsDao::watchAll() {
    ContactsTable *t = &contacts();
    return QueryWatch<QList<db::Contact>>(&m_db, DbTable::Contacts,
                                          [t] { return t->select({}, {t->displayName.asc()}); });
}

QCoro::Task<std::optional<db::Contact>> ContactsDao::getByHashId(QString hashId) {
    auto &t = contacts();
    co_return t.selectSingleOrNull(t.hashId.equals(hashId));
}

QCoro::Task<std::optional<db::Contact>> ContactsDao::getByUserHash(QString userHash) {
    auto &t = contacts();
    co_return t.selectFirst(t.userHash.equals(userHash), {t.id.asc()});
}

QCoro::Task<void> ContactsDao::upsert(ContactsCompanion companion) {
    auto &t = contacts();
    t.insertOnConflictUpdate(companion, t.hashId);
    co_return;
}
