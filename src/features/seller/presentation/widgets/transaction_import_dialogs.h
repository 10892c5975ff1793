#pragma once

#include "core/domain/ledger_models.h"

class QWidget;

// Opens the bulk import of one customer's transactions (pasted JSON or a CSV file).
void showAddTransactionDialog(QWidget *context, const domain::Contact &customer);
// Opens the guide to the accepted import fields with a JSON and a CSV sample.
void showTransactionImportSchemaDialog(QWidget *context);
