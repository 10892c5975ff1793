#pragma once

#include "core/database/app_database_tables.h"
#include "core/domain/ledger_models.h"

// Local ledger rows as domain values, without what needs more than the row: a transaction's
// amount, installments, payments and counterparty name are left for the caller.

// Every other field of the transaction row; the status by its wire text, line items that
// cannot be read as none.
Transaction transactionFromRow(const LocalTransaction &row);
// The installment row with the amount the caller settled on.
Installment installmentFromRow(const LocalInstallment &row, double amount);
