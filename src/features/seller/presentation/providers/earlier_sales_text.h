#pragma once

#include "features/seller/domain/transaction_repository.h"

#include <QList>
#include <QString>

// How a save that stopped for earlier sales whose answers were lost names them.

// One earlier sale as the user reads it: its amount in Toman, its date and, when it has one,
// its description.
QString earlierSaleLabel(const EarlierSale &sale);
// The new-transaction form's question: each earlier sale with what the server shows of it,
// then what to do.
QString earlierSalesQuestion(const QList<EarlierSale> &earlier);
// The bulk import's reason for a row it did not send (without the row's number).
QString earlierSalesRowNotSent(const QList<EarlierSale> &earlier);
