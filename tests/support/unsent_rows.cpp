/*
 * Fills a test database with work still waiting to be sent, timed by the shared Clock.
 */
#include "support/unsent_rows.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"

// Returns the new ids in insertion order: count 3 and amount 500 give sales of 500, 1000 and 1500;
// a count of 0 gives an empty list.
QList<qint64> addUnsentSales(AppDatabase &db, int count, const QString &customer, qint64 amount) {
    QList<qint64> ids;
    const QDateTime now = Clock::instance().now();
    for (int i = 0; i < count; ++i) {
        auto values =
            LocalTransactionsCompanion::insert(QStringLiteral("credit"), amount * (i + 1), customer, now, now, now);
        values.status = QStringLiteral("pending");
        const qint64 id = db.localTransactions().insert(values);
        // Needs the id of the sale just inserted, so the sale goes in first.
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 1, amount * (i + 1), now));
        ids << id;
    }
    return ids;
}

void addQueuedRequest(AppDatabase &db) {
    OfflineActionsQueueCompanion row;
    row.actionType = QStringLiteral("updateContact");
    row.payload = QStringLiteral("{\"hash_id\":\"c1\"}");
    row.endpoint = QStringLiteral("/api/v1/users/relations");
    row.method = QStringLiteral("POST");
    row.retryCount = qint64(0);
    row.createdAt = Clock::instance().now();
    // Together with a retry count of 0, this describes a request not yet tried.
    row.nextRetryAt = Clock::instance().now();
    row.status = QStringLiteral("pending");
    db.offlineActionsQueue().insert(row);
}
