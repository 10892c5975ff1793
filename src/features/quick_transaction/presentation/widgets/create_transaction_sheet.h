#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// The sheet with which the seller chooses between a normal ledger transaction and a quick
// record; the choice opens "/seller/new-transaction" or "/quick-transactions". Completes
// when the sheet closes.
QCoro::Task<void> showCreateTransactionSheet(QWidget *context);
