/*
 * Finds or creates the single notice object kept among a database's children.
 */
#include "core/sync/ledger_list_notice.h"

#include "core/database/app_database.h"

LedgerListNotice::LedgerListNotice(AppDatabase *database) : QObject(database) {
    setObjectName(QStringLiteral("ledgerListNotice"));
}

LedgerListNotice &LedgerListNotice::of(AppDatabase *database) {
    auto *existing = database->findChild<LedgerListNotice *>(QString(), Qt::FindDirectChildrenOnly);
    // Passing the database as parent gives it ownership and lets later calls find this object.
    return existing ? *existing : *new LedgerListNotice(database);
}
