#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

// Offers the save dialog for the wallet history's CSV export ("wallet_transactions.csv")
// and writes the bytes there; true when a file was written, false when the dialog was
// cancelled. A failed write throws (see saveDesktopFile).
QCoro::Task<bool> shareWalletCsv(QByteArray bytes);
