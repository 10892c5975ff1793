#pragma once
#include "shared/domain/ledger_models.h"   // adjust to wherever domain::Contact is declared
class QWidget;
// Opens the bulk import of transactions for one customer and returns at once.
void showAddTransactionDialog(QWidget *context, const domain::Contact &customer);
// Opens the guide to the import format and returns at once.
void showTransactionImportSchemaDialog(QWidget *context);
