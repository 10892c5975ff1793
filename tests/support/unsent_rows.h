#pragma once

#include <QList>
#include <QString>

class AppDatabase;

// What an account holds that never reached the server, written straight into its database.

// Sales written while the server could not take them: "pending", one installment each, the
// n-th of n × `amount`.
QList<qint64> addUnsentSales(AppDatabase &db, int count, const QString &customer, qint64 amount);

// A request of the offline queue that never reached the server.
void addQueuedRequest(AppDatabase &db);
