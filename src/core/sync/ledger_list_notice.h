#pragma once

#include "core/sync/ledger_api.h"

#include <QList>
#include <QObject>

class AppDatabase;

// Tells who remembers a write of the account whose answer was lost that the server's ledger
// list has just come: whatever read brought it (a pull, a page, a dashboard), a record it
// shows settles what that write left unknown.
//
// One lives with each account's database (a child of it), for the life of the process; the
// list is handed on at once, by reference, to listeners connected directly.
class LedgerListNotice : public QObject {
    Q_OBJECT
public:
    static LedgerListNotice &of(AppDatabase *database);

Q_SIGNALS:
    void listArrived(const QList<LedgerTransactionDto> &records);

private:
    explicit LedgerListNotice(AppDatabase *database);
};
